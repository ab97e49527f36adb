/*
 * Simulates ads and push messages on a clock. One hub holds at most one Screen covering the game,
 * plus a mailbox of callbacks with due times. Showing an ad puts up a Screen with a `finish`
 * function; StepCover ends it on a click or at its time, and `finish` updates the ad and posts
 * results or puts up a further Screen. Deliver, which belongs after StepCover in a frame, raises
 * push events and then runs the due callbacks, so game code hears of results there and not inside
 * Show.
 */
#include "sdk/standins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene.h"

namespace knack {

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();

bool Clicked(const InputState& in) {
    if (in.PointerWentDown()) return true;
    for (const Touch& t : in.Touches()) {
        if (t.phase == TouchPhase::Began) return true;
    }
    return false;
}

std::string SecondsLeft(double until, double now) {
    // Rounds up, so 2.3 s left reads "3 s", and a time already past reads "0 s".
    return std::to_string(static_cast<int>(std::ceil(std::max(0.0, until - now)))) + " s";
}
}  // namespace

// --- Mailbox -------------------------------------------------------------

void Mailbox::Deliver(double now) {
    // Collect first: what is delivered may post more.
    std::vector<std::function<void()>> due;
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->due <= now + 1e-7) {
            due.push_back(std::move(it->fn));
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs in the order items_ holds, not by due time. Whatever these post waits for the next
    // Deliver, even when due now.
    for (auto& fn : due) fn();
}

// --- Video ads -----------------------------------------------------------

bool VideoAdsStandIn::Fill(const std::string& placement) const {
    if (auto it = fillOverride_.find(placement); it != fillOverride_.end()) return it->second;
    const SdkConfig& c = hub_.config();
    if (placement == "rewardedVideo") return c.videoRewardedFill;
    if (placement == c.videoDefaultPlacement) return c.videoDefaultFill;
    return false;  // a placement the network does not know
}

void VideoAdsStandIn::SetFill(const std::string& placement, bool fill) { fillOverride_[placement] = fill; }

bool VideoAdsStandIn::IsReady() const { return IsReady(hub_.config().videoDefaultPlacement); }

bool VideoAdsStandIn::IsReady(const std::string& placement) const {
    if (!Fill(placement)) return false;
    auto it = readyAt_.find(placement);
    // With no entry the delay counts from time 0: with videoReadyDelay 3 the first video is ready
    // at 3, and after one that closes at 20 the next is ready at 23.
    double at = it == readyAt_.end() ? hub_.config().videoReadyDelay : it->second;
    return hub_.Now() + 1e-7 >= at;
}

void VideoAdsStandIn::Show(const ShowOptions& options) { Show(hub_.config().videoDefaultPlacement, options); }

void VideoAdsStandIn::Show(const std::string& placement, const ShowOptions& options) {
    // Copied, because the result comes after this call has returned and `options` may be gone.
    // `report` posts it instead of calling it, and posts nothing for an empty callback.
    auto callback = options.resultCallback;
    auto report = [this, callback](ShowResult r) {
        if (callback) hub_.mailbox().Post(hub_.Now(), [callback, r] { callback(r); });
    };
    const SdkConfig& c = hub_.config();
    // A refused show still reports Failed but leaves the ready time alone, so a placement blocked
    // only by another ad stays ready.
    if (!IsReady(placement) || hub_.Covered()) {
        report(ShowResult::Failed);
        return;
    }
    if (c.videoOutcome == VideoOutcome::Fail) {
        // The fill is spent on the failed attempt; a new one comes later.
        readyAt_[placement] = hub_.Now() + c.videoReadyDelay;
        report(ShowResult::Failed);
        return;
    }
    readyAt_[placement] = kNever;  // nothing else to show while this one plays
    Screen s;
    s.kind = Screen::Kind::Video;
    s.endsAt = hub_.Now() + std::max(c.videoLength, 0.001);
    bool skipsItself = c.videoOutcome == VideoOutcome::Skip;
    s.finish = [this, placement, report, skipsItself](bool clicked) {
        readyAt_[placement] = hub_.Now() + hub_.config().videoReadyDelay;
        report(clicked || skipsItself ? ShowResult::Skipped : ShowResult::Finished);
    };
    hub_.Cover(std::move(s));
}

// --- Full-screen ads -----------------------------------------------------

void FullScreenAdStandIn::Load(const AdRequest&) {
    auto& ads = hub_.ads();
    ads.CountFullScreenLoad();
    if (state_ == State::Showing) return;
    if (!ads.Initialized()) {
        state_ = State::Failed;
        return;
    }
    state_ = State::Loading;
    // Each load gets a number, and a posted result with an older one is ignored. Loads at 0 and 1
    // with a delay of 2 finish once, at 3.
    int gen = ++loadGeneration_;
    // Weak, so a pending load does not keep an ad alive that its owner has dropped.
    std::weak_ptr<FullScreenAdStandIn> self = shared_from_this();
    hub_.mailbox().Post(hub_.Now() + hub_.config().fullScreenLoadDelay, [self, gen] {
        auto ad = self.lock();
        if (!ad || ad->loadGeneration_ != gen || ad->state_ != State::Loading) return;
        ad->state_ = ad->hub_.config().fullScreenFill ? State::Loaded : State::Failed;
    });
}

void FullScreenAdStandIn::Show() {
    if (state_ != State::Loaded || hub_.Covered()) return;
    state_ = State::Showing;
    Screen s;
    s.kind = Screen::Kind::FullScreen;
    double len = hub_.config().fullScreenLength;
    // 0 tells StepCover that there is no end time, so only a click closes the ad.
    s.endsAt = len > 0 ? hub_.Now() + len : 0;
    auto keep = shared_from_this();  // the ad lives while it is on screen
    s.finish = [keep](bool) { keep->state_ = State::Shown; };
    hub_.Cover(std::move(s));
}

// --- Rewarded video ------------------------------------------------------

void RewardedVideoStandIn::Load(const AdRequest&, const std::string&) {
    ++loads_;
    if (state_ == State::Showing) return;
    int gen = ++loadGeneration_;
    if (!hub_.ads().Initialized()) {
        state_ = State::Failed;
        hub_.mailbox().Post(hub_.Now(), [this, gen] {
            if (loadGeneration_ == gen) failedToLoad.Raise(*this, AdFailedToLoadArgs{"The SDK is not initialised"});
        });
        return;
    }
    state_ = State::Loading;
    hub_.mailbox().Post(hub_.Now() + hub_.config().rewardedLoadDelay, [this, gen] {
        if (loadGeneration_ != gen || state_ != State::Loading) return;
        if (hub_.config().rewardedFill) {
            // Set before the event is raised, so a handler of `loaded` can call Show at once.
            state_ = State::Loaded;
            loaded.Raise(*this);
        } else {
            state_ = State::Failed;
            failedToLoad.Raise(*this, AdFailedToLoadArgs{hub_.config().rewardedFailMessage});
        }
    });
}

void RewardedVideoStandIn::Show() {
    if (state_ != State::Loaded || hub_.Covered()) return;
    state_ = State::Showing;
    const SdkConfig& c = hub_.config();
    Screen s;
    s.kind = Screen::Kind::Rewarded;
    s.endsAt = hub_.Now() + std::max(c.rewardedLength, 0.001);
    // Runs when the video part is over. Shown at 10 with a length of 5 and an end card of 3, it
    // posts the reward at 15, keeps the card until 18 and then posts `closed`; a click before 15
    // goes straight to `closed`. The state stays Showing throughout, so loads are ignored.
    s.finish = [this](bool clicked) {
        auto close = [this] {
            state_ = State::Empty;
            hub_.mailbox().Post(hub_.Now(), [this] { closed.Raise(*this); });
        };
        if (clicked) {
            close();  // closed before the end: no reward
            return;
        }
        Reward r{hub_.config().rewardType, hub_.config().rewardAmount};
        hub_.mailbox().Post(hub_.Now(), [this, r] { rewarded.Raise(*this, r); });
        Screen card;
        card.kind = Screen::Kind::Rewarded;
        card.endCard = true;
        double len = hub_.config().rewardedEndCard;
        card.endsAt = len > 0 ? hub_.Now() + len : 0;
        card.finish = [close](bool) { close(); };
        // Succeeds because StepCover has already emptied the screen before calling `finish`.
        hub_.Cover(std::move(card));
    };
    hub_.Cover(std::move(s));
}

// --- Mobile ads ----------------------------------------------------------

MobileAdsStandIn::MobileAdsStandIn(StandIns& hub) : hub_(hub), rewarded_(hub) {}

void MobileAdsStandIn::Initialize(const std::string& appId) {
    // Must come before Load: a load made earlier fails and is not retried here.
    initialized_ = true;
    appId_ = appId;
}

std::shared_ptr<FullScreenAd> MobileAdsStandIn::CreateFullScreenAd(const std::string& unitId) {
    return std::make_shared<FullScreenAdStandIn>(hub_, unitId);
}

const AdIds& MobileAdsStandIn::ConfiguredIds() const { return hub_.config().ids; }

// --- Push ----------------------------------------------------------------

void PushStandIn::Tick(double now) {
    // Like the real SDK, events wait until someone listens.
    if (!tokenSent_ && now + 1e-7 >= hub_.config().pushTokenDelay && tokenReceived.Count() > 0) {
        tokenSent_ = true;
        tokenReceived.Raise(*this, hub_.config().pushToken);
    }
    const auto& list = hub_.config().pushMessages;
    // Sends everything due in one go and stops at the first message that is not, which relies on
    // the list being sorted by time. The listener count is tested on each round, as a handler may
    // unsubscribe.
    while (nextMessage_ < list.size() && now + 1e-7 >= list[nextMessage_].at && messageReceived.Count() > 0) {
        PushMessage m{list[nextMessage_].from, "A message for the players"};
        ++nextMessage_;
        messageReceived.Raise(*this, m);
    }
}

// --- The hub -------------------------------------------------------------

StandIns::StandIns(SdkConfig config, const Clock& clock)
    : config_(std::move(config)), clock_(clock), video_(*this), ads_(*this), push_(*this) {
    // Without the sort, a message at 5 listed before one at 2 would hold that one back until 5.
    // Equal times keep their given order.
    std::stable_sort(config_.pushMessages.begin(), config_.pushMessages.end(),
                     [](const PushMessageAt& a, const PushMessageAt& b) { return a.at < b.at; });
}

bool StandIns::Cover(Screen screen) {
    // A refused screen is dropped and its `finish` never runs, so the ads test Covered() before
    // they change state.
    if (Covered()) return false;
    screen_ = std::move(screen);
    return true;
}

bool StandIns::StepCover(const InputState& input, const Clock& clock) {
    if (!Covered()) return false;
    double now = clock.realTime;
    bool click = Clicked(input);
    bool ends = screen_.endsAt > 0 && now + 1e-7 >= screen_.endsAt;
    if (click || ends) {
        // Moved out and cleared before `finish` runs, since `finish` may call Cover, which refuses
        // while a screen is up.
        Screen done = std::move(screen_);
        screen_ = Screen{};
        // A rewarded video that ran to its end puts its end card up here.
        if (done.finish) done.finish(click && !ends);
    }
    // Covered as the frame began: the game waits out this frame too.
    return true;
}

void StandIns::Deliver(const Clock& clock) {
    double now = clock.realTime;
    push_.Tick(now);
    mailbox_.Deliver(now);
}

std::string StandIns::Cover() const {
    double now = clock_.realTime;
    switch (screen_.kind) {
        case Screen::Kind::None: return "";
        case Screen::Kind::Video:
            return "Test video ad - ends in " + SecondsLeft(screen_.endsAt, now) + "\nClick to skip \u2715";
        case Screen::Kind::FullScreen:
            return "Test ad - full-screen advertisement\nClick to close \u2715";
        case Screen::Kind::Rewarded:
            if (screen_.endCard) return "Test ad - reward granted\nClick to close \u2715";
            return "Test rewarded video - reward in " + SecondsLeft(screen_.endsAt, now) +
                   "\nClick to close \u2715 (no reward)";
    }
    return "";
}

// --- Accessors -----------------------------------------------------------

StandIns* StandInsOf(World& world) { return dynamic_cast<StandIns*>(world.sdk()); }

namespace {
/// For worlds built outside the engine: stand-ins that are never ticked, so
/// nothing becomes ready and nothing is delivered.
StandIns& Idle() {
    static const Clock clock;
    static StandIns idle(SdkConfig{}, clock);
    return idle;
}
}  // namespace

VideoAds& VideoAdsOf(World& world) {
    // Null when the world has no SDK services or they are of another type; the shared idle set
    // answers then.
    StandIns* s = StandInsOf(world);
    return s ? s->video() : Idle().video();
}

MobileAds& MobileAdsOf(World& world) {
    StandIns* s = StandInsOf(world);
    return s ? s->ads() : Idle().ads();
}

Push& PushOf(World& world) {
    StandIns* s = StandInsOf(world);
    return s ? s->push() : Idle().push();
}

const RatePromptSettings& RatePromptSettingsOf(World& world) {
    StandIns* s = StandInsOf(world);
    return s ? s->config().rate : Idle().config().rate;
}

}  // namespace knack
