// The one owner of the mobile-ads SDK: it loads a full-screen ad and a
// rewarded video when it starts; the restart button and AdOnOpen show the
// full-screen ad through `instance`, and a granted reward opens the hint
// panel of the loaded level. No banner is ever created.
// Classes: Admanager, AdOnOpen, AdRemove, AdController, Admobmanager.
#pragma once

#include <memory>
#include <string>

#include "platform/mobile_ads.h"
#include "platform/scene.h"

namespace game {

class Admanager : public knack::Component {
public:
    /// The one ad manager; empty once it is gone.
    static knack::Ref<Admanager> instance;

    // The account's ids, from the game's configuration.
    std::string appID;
    std::shared_ptr<knack::BannerView> bannerView;  ///< stays empty
    std::string BannerID;
    std::shared_ptr<knack::FullScreenAd> fullScreenAd;
    std::string fullScreenAdID;
    knack::RewardedVideo* rewardedAd = nullptr;     ///< the SDK's shared object
    std::string rewardedAdID;

    void ShowFullScreenAd();
    void RequestFullScreenAd();
    void ShowRewardedAd();
    void RequestRewardedAd();
    void HideBanner();

    void HandleRewardBasedVideoLoaded(knack::RewardedVideo& sender);
    void HandleRewardBasedVideoFailedToLoad(knack::RewardedVideo& sender, const knack::AdFailedToLoadArgs& args);
    void HandleRewardBasedVideoRewarded(knack::RewardedVideo& sender, const knack::Reward& args);
    void HandleRewardBasedVideoClosed(knack::RewardedVideo& sender);

    void Created() override;
    void BeforeFirstFrame() override;

    /// True for a second manager that stood down for the first.
    bool StoodDown() const { return removed_; }

private:
    bool removed_ = false;
};

/// Shows the full-screen ad when its scene starts.
class AdOnOpen : public knack::Component {
public:
    void BeforeFirstFrame() override;
};

/// Hides an ad display on request.
class AdRemove : public knack::Component {
public:
    knack::ObjRef ad;
    void RemoveAd();
};

/// A test hook for ad controls.
class AdController : public knack::Component {
public:
    void AdTest();
};

/// No behaviour.
class Admobmanager : public knack::Component {};

}  // namespace game
