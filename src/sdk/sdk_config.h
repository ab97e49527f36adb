// The behaviour of the SDK stand-ins: defaults, a JSON file (--sdk-config)
// and single settings (--sdk KEY=VALUE). docs/ads_and_hints.md lists the keys.
#pragma once

#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/status.h"
#include "platform/mobile_ads.h"
#include "platform/rate_prompt.h"

namespace knack {

/// How a shown video of the video-ads service ends.
enum class VideoOutcome {
    Watch,  ///< plays to the end (Finished) unless the player clicks it away (Skipped)
    Skip,   ///< the player skips it when it has played (Skipped)
    Fail,   ///< it fails at once (Failed)
};

struct PushMessageAt {
    double at = 0;       ///< seconds of real time after start
    std::string from;    ///< sender
};

struct SdkConfig {
    // Video ads.
    bool videoRewardedFill = true;       ///< "rewardedVideo" gets videos
    bool videoDefaultFill = true;        ///< the default placement gets videos
    std::string videoDefaultPlacement = "video";
    double videoReadyDelay = 3;          ///< s until a placement is ready, and again after each show
    double videoLength = 5;              ///< s a video plays
    VideoOutcome videoOutcome = VideoOutcome::Watch;

    // Mobile ads. The ids are the ad network's public test ids.
    AdIds ids{"ca-app-pub-3940256099942544~3347511713", "ca-app-pub-3940256099942544/6300978111",
              "ca-app-pub-3940256099942544/1033173712", "ca-app-pub-3940256099942544/5224354917"};
    bool fullScreenFill = true;
    double fullScreenLoadDelay = 2;
    double fullScreenLength = 5;         ///< s before the ad ends by itself; 0: only a click closes it
    bool rewardedFill = true;
    double rewardedLoadDelay = 2;
    std::string rewardedFailMessage = "No fill";
    double rewardedLength = 5;           ///< s of video before the reward
    double rewardedEndCard = 3;          ///< s the end card stays; 0: only a click closes it
    std::string rewardType = "coins";
    double rewardAmount = 10;

    // Push messages.
    std::string pushToken = "stand-in-registration-token-0001";  ///< secret: never logged
    double pushTokenDelay = 1;
    std::vector<PushMessageAt> pushMessages;

    // Rate prompt.
    RatePromptSettings rate{3, "https://play.example/store/apps/details?id=games.knack.trickpuzzle",
                            "feedback@knack.example"};
};

/// The defaults, then the file named by `options.sdkConfig` (if any), then
/// `options.sdkSets`; or a one-line message naming the file or option, the
/// key and what is expected.
Result<SdkConfig> ReadSdkConfig(const Options& options);
/// Applies the settings of a configuration file's text to `out` (on top of
/// what it holds); `name` starts every message. Fails when the text is not a
/// valid settings file.
Status ApplySdkConfigText(const std::string& text, const std::string& name, SdkConfig& out);

/// The keys the stand-ins understand, for messages and docs.
std::vector<std::string> SdkConfigKeys();

}  // namespace knack
