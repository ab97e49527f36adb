#include "game/flow/journey.h"

#include <algorithm>
#include <charconv>

#include "platform/declare.h"
#include "platform/store.h"

namespace game {

namespace {
const char* const kLevelKey = "level";
constexpr int kLastValue = 21;         // "level" once "LAST" was entered
constexpr int kLevelBeforeLast = 15;   // the level whose solve loads "LAST"

LevelState Clamped(int32_t stored) {
    // A value the game never writes (hand-edited, or from a later version)
    // reads as the nearest state it knows.
    return static_cast<LevelState>(std::clamp<int32_t>(stored, 0, static_cast<int32_t>(LevelState::Solved)));
}
}  // namespace

std::string LevelStateKey(int level) { return "levelState" + std::to_string(level); }

int LevelOfScene(const std::string& scene) {
    int n = 0;
    auto [end, error] = std::from_chars(scene.data(), scene.data() + scene.size(), n);
    // Only the scene names themselves: "7", not "07" or "7x".
    if (error != std::errc() || end != scene.data() + scene.size() || n < 1 || n > kLevelCount) return 0;
    return std::to_string(n) == scene ? n : 0;
}

bool HasJourneyKeys(const knack::Store& store) {
    if (store.Has(kGameFinishedKey)) return true;
    for (int n = 1; n <= kLevelCount; ++n) {
        if (store.Has(LevelStateKey(n))) return true;
    }
    return false;
}

Journey Journey::Read(const knack::Store& store) {
    Journey j;
    for (int n = 1; n <= kLevelCount; ++n) j.states[static_cast<size_t>(n - 1)] = Clamped(store.Get(LevelStateKey(n)));
    j.finished = store.Get(kGameFinishedKey) != 0;
    return j;
}

Journey Journey::FromSavedLevel(const knack::Store& store) {
    Journey j;
    int saved = store.Get(kLevelKey);
    if (saved >= 2 && saved <= kLevelCount) {
        for (int n = 1; n < saved; ++n) j.Raise(n, LevelState::Solved);
        j.Raise(saved, LevelState::Reached);
    } else if (saved == kLastValue) {
        for (int n = 1; n <= kLevelBeforeLast; ++n) j.Raise(n, LevelState::Solved);
        j.finished = true;
    }
    return j;
}

Journey Journey::Of(const knack::Store& store) {
    return HasJourneyKeys(store) ? Read(store) : FromSavedLevel(store);
}

bool Journey::WriteTo(knack::Store& store) const {
    bool changed = false;
    for (int n = 1; n <= kLevelCount; ++n) {
        int32_t value = static_cast<int32_t>(State(n));
        // Absent reads as not reached, so a level never reached writes no key.
        if (store.Get(LevelStateKey(n)) == value) continue;
        store.Set(LevelStateKey(n), value);
        changed = true;
    }
    if (finished && store.Get(kGameFinishedKey) != 1) {
        store.Set(kGameFinishedKey, 1);
        changed = true;
    }
    return changed;
}

bool Journey::Raise(int level, LevelState to) {
    if (level < 1 || level > kLevelCount) return false;
    LevelState& s = states[static_cast<size_t>(level - 1)];
    if (static_cast<int>(to) <= static_cast<int>(s)) return false;
    s = to;
    return true;
}

bool Journey::Playable(int level) const {
    if (level < 1 || level > kLevelCount) return false;
    return level == 1 || finished || State(level) != LevelState::NotReached;
}

int Journey::Count(LevelState s) const { return static_cast<int>(std::count(states.begin(), states.end(), s)); }

int Journey::FirstWaiting() const {
    for (int n = 1; n <= kLevelCount; ++n) {
        if (State(n) != LevelState::Solved && State(n) != LevelState::Skipped) return n;
    }
    return 0;
}

// --- The recorder -------------------------------------------------------------

void JourneyRecorder::Created() {
    // A store from before the journey was kept: write down the road its saved
    // level implies once, before this session's first move changes "level".
    if (!HasJourneyKeys(store()) && Journey::FromSavedLevel(store()).WriteTo(store())) (void)store().Save();
}

void JourneyRecorder::EveryFrame() { Observe(); }

void JourneyRecorder::Observe() {
    const std::string& now = world().ActiveSceneName();
    if (now == seenScene_) return;
    const std::string from = seenScene_;
    seenScene_ = now;
    const bool skipped = !skippedScene_.empty() && skippedScene_ == from;
    skippedScene_.clear();

    Journey j = Journey::Read(store());
    bool changed = false;
    int left = LevelOfScene(from);
    int entered = LevelOfScene(now);
    // A level is left for a later scene only by solving it or by a skip; the
    // menu, a restart and the level list go elsewhere.
    if (left > 0 && (now == "LAST" || entered > left)) {
        changed |= j.Raise(left, skipped ? LevelState::Skipped : LevelState::Solved);
    }
    if (entered > 0) changed |= j.Raise(entered, LevelState::Reached);
    if (now == "LAST" && !j.finished) {
        j.finished = true;
        changed = true;
    }
    if (changed && j.WriteTo(store())) (void)store().Save();
}

void JourneyRecorder::NoteSkip(knack::World& world) {
    if (world.LoadPending()) return;
    for (JourneyRecorder* r : world.FindAll<JourneyRecorder>()) r->NoteSkip(world.ActiveSceneName());
}

void JourneyRecorder::ObserveAll(knack::World& world) {
    for (JourneyRecorder* r : world.FindAll<JourneyRecorder>()) r->Observe();
}

namespace {
const auto kDeclared = knack::Declare<JourneyRecorder>("JourneyRecorder");
}  // namespace

}  // namespace game
