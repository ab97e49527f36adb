#include "game/hints_ads/hint_script.h"

#include <array>
#include <string>

#include "game/flow/feedback.h"
#include "game/flow/journey.h"
#include "game/hints_ads/play_video_ad.h"
#include "platform/declare.h"

namespace game {

knack::Ref<HintScript> HintScript::instance;

namespace {

/// What the first press of the hint button does in a level.
enum class FirstPress {
    Hint,   ///< shows the level's hint text
    Skip,   ///< the level has no hint: it is skipped at once
    Solve,  ///< asking for help is the level's riddle: the press solves it
};

struct HintRow {
    const char* scene;
    const char* text;  // null: the level has no hint text
    FirstPress press = FirstPress::Hint;
};

// Walked in this order by OpenHint.
constexpr std::array<HintRow, 20> kHints{{
    {"1", "The words 'I love myself' are able to be dragged."},
    {"2", "Draw under the player, till he reaches the door."},
    {"3", "The letter 'I' in 'SURVIVE' is draggable."},
    {"4", "Put the crosshair on the enemy, then click 'SURVIVE'."},
    {"5", "Walk and the number will appear somewhere."},
    {"6", "One of the words in the question is clickable."},
    {"7", "The flowers are in the crosshair."},
    {"8", nullptr, FirstPress::Skip},
    {"9", "Shake the phone. (Make sure to have gyroscope turned on)"},
    {"10", nullptr, FirstPress::Skip},
    {"11", "Hold the screen."},
    {"12", "Rotate your phone 180 degrees."},
    {"13", "Shake your phone."},
    {"14", "Put all fruits then the words 'healthy food' from the question."},
    {"15", "Force (No capitalization)"},
    {"16", "How do you flip a piece of paper?"},
    {"17", "Move each box in opposite direction."},
    {"18", nullptr, FirstPress::Solve},
    {"19", "Slide your finger to the left under the question."},
    {"20", nullptr, FirstPress::Skip},
}};

/// The row of the loaded scene, or null.
const HintRow* RowOf(const knack::World& world) {
    for (const HintRow& row : kHints) {
        if (world.IsSceneLoaded(row.scene)) return &row;
    }
    return nullptr;
}

const char* const kOpenHintKey = "OpenHint";
const char* const kSkipButtonKey = "SkipButton";

}  // namespace

const char* HintScript::HintFor(const std::string& scene) {
    for (const HintRow& row : kHints) {
        if (scene == row.scene) return row.text ? row.text : "";
    }
    return nullptr;
}

void HintScript::Created() {
    instance = this;
    if (hintButton) hintButton->interactable = true;
}

void HintScript::BeforeFirstFrame() {
    if (closeHint) closeHint->SetActive(false);
    if (hintPanel) hintPanel->SetActive(false);
    if (hintText) hintText->text = "";
    if (hintButton) hintButton->interactable = false;
    SetButtonHandler(kSkipButtonKey, kOpenHintKey);
    // A level without a hint says from the start what its button does.
    if (hintButtonText && SkipsAtOnce()) hintButtonText->text = "SKIP";
}

bool HintScript::SkipsAtOnce() const {
    const HintRow* row = RowOf(world());
    return row && row->press == FirstPress::Skip;
}

const char* HintScript::RestingCaption() const { return skipping_ || SkipsAtOnce() ? "SKIP" : "HINT"; }

void HintScript::SetButtonHandler(const std::string& remove, const std::string& add) {
    if (!hintButton) return;
    knack::Ref<HintScript> self(this);
    auto handler = [self, add] {
        if (!self) return;
        if (add == kOpenHintKey) self->OpenHint();
        else self->SkipButton();
    };
    // Remove first, so that a handler is never present twice.
    if (remove == kSkipButtonKey) {
        hintButton->onPress.Remove(remove);
        hintButton->onPress.Add(add, handler);
    } else {
        hintButton->onPress.Add(add, handler);
        hintButton->onPress.Remove(remove);
    }
}

void HintScript::OpenHint() {
    skipping_ = true;
    if (hintButtonText) hintButtonText->text = "SKIP";
    SetButtonHandler(kOpenHintKey, kSkipButtonKey);
    // Every row is tested; a load takes effect after the frame, so at most
    // one row matches.
    for (const HintRow& row : kHints) {
        if (!world().IsSceneLoaded(row.scene)) continue;
        if (row.text) {
            if (hintPanel) hintPanel->SetActive(true);
            if (hintText) hintText->text = row.text;
            if (closeHint) closeHint->SetActive(true);
        } else {
            if (hintText) hintText->text = "";
            if (hintPanel) hintPanel->SetActive(false);
            StartRoutine(LeaveLevel(row.press == FirstPress::Solve));
        }
    }
}

knack::Routine HintScript::LeaveLevel(bool solved) {
    PromiseNextScene();
    // The player sees what the press did before the next level replaces it.
    if (solved) {
        PlayCue(world(), "chime");
        Celebrate(world());
    } else {
        ShowSkipped(world());
    }
    co_await knack::WaitSeconds{kLeaveMoment};
    // The press that leaves may also have started a video, which covers the
    // game: the moment is shown again once it has ended. A video that never
    // reports back holds the level no longer than kVideoWaitCap.
    if (VideoShowing()) {
        // A do-while, not a for with the check in its condition: Debian's
        // clang 14 (the web build's compiler) crashes splitting a coroutine
        // whose loop condition makes this call.
        float waited = 0;
        do {
            co_await knack::NextFrame{};
            waited += time().Delta();
        } while (waited < kVideoWaitCap && VideoShowing());
        co_await knack::WaitSeconds{kLeaveMoment};
    }
    if (!solved) JourneyRecorder::NoteSkip(world());
    world().LoadScene(world().ActiveSceneIndex() + 1);
}

void HintScript::PromiseNextScene() {
    // The level is left: nothing it does during the moment (a restart) may
    // load another scene instead.
    const auto& scenes = world().BuildList();
    const int next = world().ActiveSceneIndex() + 1;
    if (next > 0 && next < static_cast<int>(scenes.size())) world().PromiseLoad(scenes[static_cast<size_t>(next)]);
}

bool HintScript::VideoShowing() const {
    for (PlayVideoAd* poller : world().FindAll<PlayVideoAd>()) {
        if (poller->Showing()) return true;
    }
    return false;
}

void HintScript::AvailableAd() {
    if (hintButton) hintButton->interactable = true;
}

void HintScript::FailAd() { StartRoutine(AdFail()); }

knack::Routine HintScript::AdFail() {
    knack::Ref<knack::Label> caption;
    if (hintButton) caption = hintButton->object().Get<knack::Label>();
    if (caption) caption->text = "Ad Fail.";
    co_await knack::WaitSeconds{5};
    // When the notice shares its label with the skip caption (as in the level
    // frame), a button that now skips must say so, not "HINT".
    bool sharesSkipCaption = caption && hintButtonText && caption.get() == hintButtonText.get();
    if (caption) caption->text = sharesSkipCaption ? RestingCaption() : "HINT";
}

void HintScript::SkipButton() { StartRoutine(Skip()); }

knack::Routine HintScript::Skip() {
    PromiseNextScene();
    ShowSkipped(world());
    co_await knack::WaitSeconds{1};
    // A video started by this press: wait it out, as LeaveLevel does.
    if (VideoShowing()) {
        float waited = 0;  // a do-while, as in LeaveLevel
        do {
            co_await knack::NextFrame{};
            waited += time().Delta();
        } while (waited < kVideoWaitCap && VideoShowing());
        co_await knack::WaitSeconds{kLeaveMoment};
    }
    if (hintText) hintText->text = "";
    if (hintPanel) hintPanel->SetActive(false);
    JourneyRecorder::NoteSkip(world());
    world().LoadScene(world().ActiveSceneIndex() + 1);
}

void HintScript::OpenLevel5Hint() { StartRoutine(WaitOpen5()); }
void HintScript::OpenLevel7Hint() { StartRoutine(WaitOpen7()); }
void HintScript::OpenLevel12Hint() { StartRoutine(WaitOpen12()); }
void HintScript::OpenLevel16Hint() { StartRoutine(WaitOpen16()); }

knack::Routine HintScript::WaitOpen5() { return WaitOpen(5); }
knack::Routine HintScript::WaitOpen7() { return WaitOpen(7); }
knack::Routine HintScript::WaitOpen12() { return WaitOpen(12); }
knack::Routine HintScript::WaitOpen16() { return WaitOpen(16); }

knack::Routine HintScript::WaitOpen(int level) {
    co_await knack::WaitSeconds{5};
    if (hintPanel) hintPanel->SetActive(true);
    if (closeHint) closeHint->SetActive(true);
    if (hintText) hintText->text = HintFor(std::to_string(level));
}

void HintScript::CloseLevel5Hint() {
    if (hintPanel) hintPanel->SetActive(false);
    if (closeHint) closeHint->SetActive(false);
    if (hintText) hintText->text = "";
}

void HintScript::CloseLevel7Hint() { CloseLevel5Hint(); }

namespace {
const auto kDeclared = knack::Declare<HintScript>("HintScript")
    .Field("hintText", &HintScript::hintText)
    .Field("hintPanel", &HintScript::hintPanel)
    .Field("hintButton", &HintScript::hintButton)
    .Field("hintButtonText", &HintScript::hintButtonText)
    .Field("closeHint", &HintScript::closeHint)
    .Op("OpenHint", &HintScript::OpenHint)
    .Op("AvailableAd", &HintScript::AvailableAd)
    .Op("FailAd", &HintScript::FailAd)
    .Op("SkipButton", &HintScript::SkipButton)
    .Op("OpenLevel5Hint", &HintScript::OpenLevel5Hint)
    .Op("OpenLevel7Hint", &HintScript::OpenLevel7Hint)
    .Op("OpenLevel12Hint", &HintScript::OpenLevel12Hint)
    .Op("OpenLevel16Hint", &HintScript::OpenLevel16Hint)
    .Op("CloseLevel5Hint", &HintScript::CloseLevel5Hint)
    .Op("CloseLevel7Hint", &HintScript::CloseLevel7Hint);
}  // namespace

}  // namespace game
