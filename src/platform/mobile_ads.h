// The mobile-ads SDK: initialisation by app id, full-screen ads and the one
// shared rewarded-video object with its events. Loading takes time; an ad
// that is shown covers the game until it ends or the player closes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sdk_event.h"

namespace knack {

class World;

/// What an ad load asks for. The game always sends the default request.
struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::string> testDevices;
};

/// A full-screen ad for one unit id. Its loading is observed through IsLoaded.
class FullScreenAd {
public:
    virtual ~FullScreenAd() = default;
    virtual void Load(const AdRequest& request) = 0;
    /// True while a loaded ad can be shown.
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded ad over the game (nothing when not loaded).
    virtual void Show() = 0;
};

/// A banner slot. The game never creates one; the type exists for its field.
class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void Hide() = 0;
};

class RewardedVideo;

struct AdFailedToLoadArgs {
    std::string message;   ///< the network's reason
};

struct Reward {
    std::string type;
    double amount = 0;
};

/// The SDK's one rewarded-video object.
class RewardedVideo {
public:
    virtual ~RewardedVideo() = default;
    /// Starts loading a video for `unitId`; the loaded or failed-to-load event follows.
    virtual void Load(const AdRequest& request, const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded video (nothing when not loaded).
    virtual void Show() = 0;

    SdkEvent<RewardedVideo&> loaded;
    SdkEvent<RewardedVideo&, const AdFailedToLoadArgs&> failedToLoad;
    SdkEvent<RewardedVideo&, const Reward&> rewarded;
    SdkEvent<RewardedVideo&> closed;
};

/// The ad account's ids, from the game's configuration.
struct AdIds {
    std::string appId;
    std::string bannerId;
    std::string fullScreenId;
    std::string rewardedId;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;
    /// Readies the SDK for the loads that follow.
    virtual void Initialize(const std::string& appId) = 0;
    /// A new, empty full-screen ad for `unitId`.
    virtual std::shared_ptr<FullScreenAd> CreateFullScreenAd(const std::string& unitId) = 0;
    /// The shared rewarded-video object.
    virtual RewardedVideo& SharedRewardedVideo() = 0;
    /// The configured ids.
    virtual const AdIds& ConfiguredIds() const = 0;
};

/// The mobile-ads service of the running game. Without one (a world built
/// outside the engine) a service whose ads never load.
MobileAds& MobileAdsOf(World& world);

}  // namespace knack
