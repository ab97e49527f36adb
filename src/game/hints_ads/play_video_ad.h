// Connects a level to the video-ads SDK: polls whether a rewarded video can
// be shown and reports it through scene events; shows a video on request.
#pragma once

#include <string>

#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/video_ads.h"

namespace game {

class PlayVideoAd : public knack::Component {
public:
    /// The component's event type: argument-less, bound in the scene.
    using mEvent = knack::Event;

    /// The placement of rewarded videos.
    std::string placement = "rewardedVideo";
    mEvent onAdAvailable;   ///< a video became available
    mEvent onAdSuccess;     ///< a shown video was watched to the end
    mEvent onAdFail;        ///< no video could be shown, or it failed or was skipped
    knack::Ref<knack::Button> watchAdButton;  ///< enabled only while a video is available (may be empty)
    bool rewardedAd = true;  ///< true: "rewardedVideo"; false: the SDK's default placement

    /// Shows a video now.
    void showAd();

    void BeforeFirstFrame() override;

    bool AdvertisementAvailable() const { return advertisementAvailable; }

private:
    void showRewardedAd();
    void showDefaultAd();
    void HandleShowResult(knack::ShowResult result);
    knack::Routine testForAdvertisement();
    knack::ShowOptions Options();

    bool advertisementAvailable = false;
};

}  // namespace game
