// Our stand-ins for the phone SDKs. They behave, as far as the game can tell,
// like the real networks: ads become ready after a delay, a shown ad covers
// the game until it ends or the player clicks it away, and every callback is
// delivered from Tick, on the main thread. All delays are real time on the
// engine's clock, so headless runs are deterministic.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mobile_ads.h"
#include "platform/push.h"
#include "platform/rate_prompt.h"
#include "platform/video_ads.h"
#include "sdk/sdk_config.h"
#include "sdk/sdk_services.h"

namespace knack {

class StandIns;

/// Work the stand-ins deliver on a later Tick.
class Mailbox {
public:
    void Post(double due, std::function<void()> fn) { items_.push_back({due, std::move(fn)}); }
    /// Runs, in posting order, everything due at `now`.
    void Deliver(double now);
    bool Empty() const { return items_.empty(); }

private:
    struct Item {
        double due;
        std::function<void()> fn;
    };
    std::vector<Item> items_;
};

/// What covers the game, if anything.
struct Screen {
    enum class Kind { None, Video, FullScreen, Rewarded } kind = Kind::None;
    double endsAt = 0;        ///< when it ends by itself (0: only a click)
    bool endCard = false;     ///< rewarded video: the reward is granted, waiting for close
    std::function<void(bool clicked)> finish;  ///< called once when it ends
};

class VideoAdsStandIn : public VideoAds {
public:
    explicit VideoAdsStandIn(StandIns& hub) : hub_(hub) {}
    bool IsReady() const override;
    bool IsReady(const std::string& placement) const override;
    void Show(const ShowOptions& options) override;
    void Show(const std::string& placement, const ShowOptions& options) override;

    /// Changes whether a placement gets videos (tests and tools).
    void SetFill(const std::string& placement, bool fill);

private:
    bool Fill(const std::string& placement) const;
    StandIns& hub_;
    std::map<std::string, double> readyAt_;      // placement -> when it is ready again
    std::map<std::string, bool> fillOverride_;
};

class FullScreenAdStandIn : public FullScreenAd, public std::enable_shared_from_this<FullScreenAdStandIn> {
public:
    FullScreenAdStandIn(StandIns& hub, std::string unitId) : hub_(hub), unitId_(std::move(unitId)) {}
    void Load(const AdRequest& request) override;
    bool IsLoaded() const override { return state_ == State::Loaded; }
    void Show() override;
    const std::string& UnitId() const { return unitId_; }
    enum class State { Empty, Loading, Loaded, Failed, Showing, Shown };
    State state() const { return state_; }

private:
    StandIns& hub_;
    std::string unitId_;
    State state_ = State::Empty;
    int loadGeneration_ = 0;
};

class RewardedVideoStandIn : public RewardedVideo {
public:
    explicit RewardedVideoStandIn(StandIns& hub) : hub_(hub) {}
    void Load(const AdRequest& request, const std::string& unitId) override;
    bool IsLoaded() const override { return state_ == State::Loaded; }
    void Show() override;
    enum class State { Empty, Loading, Loaded, Failed, Showing };
    State state() const { return state_; }
    /// How many loads were asked for (tests read it).
    int Loads() const { return loads_; }

private:
    StandIns& hub_;
    State state_ = State::Empty;
    int loads_ = 0;
    int loadGeneration_ = 0;
};

class MobileAdsStandIn : public MobileAds {
public:
    explicit MobileAdsStandIn(StandIns& hub);
    void Initialize(const std::string& appId) override;
    std::shared_ptr<FullScreenAd> CreateFullScreenAd(const std::string& unitId) override;
    RewardedVideo& SharedRewardedVideo() override { return rewarded_; }
    const AdIds& ConfiguredIds() const override;

    bool Initialized() const { return initialized_; }
    const std::string& InitializedWith() const { return appId_; }
    /// Full-screen loads asked for so far (tests read it).
    int FullScreenLoads() const { return fullScreenLoads_; }
    void CountFullScreenLoad() { ++fullScreenLoads_; }
    RewardedVideoStandIn& Rewarded() { return rewarded_; }

private:
    StandIns& hub_;
    bool initialized_ = false;
    std::string appId_;
    int fullScreenLoads_ = 0;
    RewardedVideoStandIn rewarded_;
};

class PushStandIn : public Push {
public:
    explicit PushStandIn(StandIns& hub) : hub_(hub) {}
    /// Raises what is due: the token once there is a subscriber, then the
    /// configured messages at their times.
    void Tick(double now);
    /// Raises a message now (tests and tools).
    void Deliver(const PushMessage& message) { messageReceived.Raise(*this, message); }

private:
    StandIns& hub_;
    bool tokenSent_ = false;
    size_t nextMessage_ = 0;
};

/// Every stand-in, and the engine's hook into them.
class StandIns : public SdkServices {
public:
    StandIns(SdkConfig config, const Clock& clock);
    bool StepCover(const InputState& input, const Clock& clock) override;
    void Deliver(const Clock& clock) override;
    std::string Cover() const override;

    const SdkConfig& config() const { return config_; }
    /// Real time now, seconds.
    double Now() const { return clock_.realTime; }
    Mailbox& mailbox() { return mailbox_; }
    /// Puts `screen` over the game; false when something covers it already.
    bool Cover(Screen screen);
    bool Covered() const { return screen_.kind != Screen::Kind::None; }

    VideoAdsStandIn& video() { return video_; }
    MobileAdsStandIn& ads() { return ads_; }
    PushStandIn& push() { return push_; }

private:
    SdkConfig config_;
    const Clock& clock_;
    Mailbox mailbox_;
    Screen screen_;
    VideoAdsStandIn video_;
    MobileAdsStandIn ads_;
    PushStandIn push_;
};

/// The stand-ins of a world (null when it has none).
StandIns* StandInsOf(World& world);

}  // namespace knack
