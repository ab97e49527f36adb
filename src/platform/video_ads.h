// The video-ads SDK: named placements that are ready or not, and a show with
// a result callback. The SDK initialises itself; the game only asks and shows.
#pragma once

#include <functional>
#include <string>

namespace knack {

class World;

/// How a shown video ended.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

/// The settings of one show; the game uses only the result callback, which
/// arrives on the main thread once the video has ended (or failed).
struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
};

class VideoAds {
public:
    virtual ~VideoAds() = default;
    /// True when the default placement can show a video now.
    virtual bool IsReady() const = 0;
    /// True when `placement` can show a video now.
    virtual bool IsReady(const std::string& placement) const = 0;
    /// Shows the default placement; the result comes through `options`.
    virtual void Show(const ShowOptions& options) = 0;
    /// Shows `placement`; the result comes through `options`.
    virtual void Show(const std::string& placement, const ShowOptions& options) = 0;
};

/// The video-ads service of the running game. Without one (a world built
/// outside the engine) a service that is never ready and fails every show.
VideoAds& VideoAdsOf(World& world);

}  // namespace knack
