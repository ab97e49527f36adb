// Classes: LevelLoader, StartOverControl (described in level_loader.h).
#include "game/flow/level_loader.h"

#include <array>
#include <string>

#include "platform/declare.h"
#include "platform/store.h"

namespace game {

namespace {
const char* const kLevelKey = "level";
constexpr int kLastValue = 21;  // the value stored for "LAST"

/// The scene of each stored value 1 to 21: "1" to "20", then "LAST".
const std::string& SceneOf(int n) {
    static const std::array<std::string, kLastValue> names = [] {
        std::array<std::string, kLastValue> a;
        for (int i = 1; i <= kLastValue; ++i) a[static_cast<size_t>(i - 1)] = i == kLastValue ? "LAST" : std::to_string(i);
        return a;
    }();
    return names[static_cast<size_t>(n - 1)];
}
}  // namespace

void LevelLoader::Created() {
    // The newest loader records from now on; the one of an earlier menu visit
    // goes with its object. Both would write the same values, so nothing is lost.
    for (LevelLoader* older : world().FindAll<LevelLoader>()) {
        if (older != this) world().Remove(&older->object());
    }
}

void LevelLoader::BeforeFirstFrame() {
    if (begin) authoredCaption_ = begin->text;
    ShowProgress();
    log().Line(std::to_string(store().Get(kLevelKey)));
}

void LevelLoader::ShowProgress() {
    if (!begin) return;  // the menu's caption goes with the menu
    static const std::string kContinue = "Continue";
    const std::string& caption = store().Get(kLevelKey) >= 2 ? kContinue : authoredCaption_;
    if (begin->text != caption) begin->text = caption;
}

void LevelLoader::EveryFrame() {
    // A scene is handled on the first frame it is the active one, so only a
    // change of the active scene can bring one to handle.
    if (world().ActiveSceneName() != seenScene_) {
        seenScene_ = world().ActiveSceneName();
        HandleLoadedScenes();
    }

    world().KeepAcrossLoads(&object());

    // Shift+R wipes the whole store. A plain r turns draggable objects, so
    // the wipe asks for the capital letter: a player turning a word must not
    // lose every saved key.
    if (input().KeyWentDown(knack::Key::R) && input().ShiftHeld()) {
        store().DeleteAll();
        (void)store().Save();
        knack::ShowNotice(world(), "Saved progress wiped");
    }
    // A wipe (this one, or the rate prompt's Shift+K) leaves nothing to
    // continue, so the caption must not promise it.
    ShowProgress();
}

void LevelLoader::HandleLoadedScenes() {
    for (int n = 1; n <= kLastValue; ++n) {
        bool& handled = handled_[static_cast<size_t>(n - 1)];
        if (handled || !world().IsSceneLoaded(SceneOf(n))) continue;
        handled = true;
        if (n == 1) {
            log().Line("Added 1");
            continue;
        }
        log().Line(std::to_string(store().Get(kLevelKey)));
        // Saving an unchanged value would only cost a rename and two flushes.
        if (store().Get(kLevelKey) != n) {
            store().Set(kLevelKey, n);
            (void)store().Save();
        }
    }
}

void LevelLoader::Begin(int /*lvl*/) {
    // One read and one comparison per stored value; at most one matches.
    if (store().Get(kLevelKey) == 0) world().LoadScene("1");
    for (int n = 2; n <= 20; ++n) {
        if (store().Get(kLevelKey) == n) world().LoadScene(std::to_string(n));
    }
    if (store().Get(kLevelKey) == kLastValue) world().LoadScene("LAST");
}

void LevelLoader::StartOver() { ResetProgress(*this); }

void LevelLoader::ResetProgress(knack::Component& from) {
    from.store().Set(kLevelKey, 0);
    (void)from.store().Save();
    from.world().LoadScene("Menu");
}

namespace {
const auto kDeclared = knack::Declare<LevelLoader>("LevelLoader")
    .Field("begin", &LevelLoader::begin)
    .Field("beginButton", &LevelLoader::beginButton)
    .Op("Begin", &LevelLoader::Begin)
    .Op("StartOver", &LevelLoader::StartOver);
const auto kStartOverDeclared = knack::Declare<StartOverControl>("StartOverControl")
    .Op("StartOver", &StartOverControl::StartOver);
}  // namespace

}  // namespace game
