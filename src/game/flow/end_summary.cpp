/*
 * Fits the end scene's words and controls to the player's stored progress as the scene starts. The
 * level found waiting then is kept in one number, which decides the headline, the button with its
 * caption and the shift of the controls below, and later names the scene the button loads.
 */
#include "game/flow/end_summary.h"

#include "platform/declare.h"
#include "platform/store.h"

namespace game {

namespace {
std::string Riddles(int n) { return std::to_string(n) + (n == 1 ? " riddle" : " riddles"); }
}  // namespace

// With 14 solved, 1 skipped and 5 waiting: "14 riddles solved and 1 skipped. 5 more wait for you."
std::string EndSummary::SummaryOf(const Journey& j) {
    int solved = j.Count(LevelState::Solved), skipped = j.Count(LevelState::Skipped), waiting = j.Waiting();
    std::string line = Riddles(solved) + " solved";
    if (skipped > 0) line += " and " + std::to_string(skipped) + " skipped";
    line += ".";
    if (waiting == 0) return line + " Thank you for playing.";
    return line + " " + std::to_string(waiting) + (waiting == 1 ? " more waits for you." : " more wait for you.");
}

void EndSummary::BeforeFirstFrame() {
    // The move here (the solve of 15 or 20, or a skip of 20) is counted first:
    // this may run before the recorder's own frame.
    JourneyRecorder::ObserveAll(world());
    Journey j = Journey::Of(store());
    next_ = j.FirstWaiting();
    // Not the same as nothing waiting: after skips, next_ can be 0 while the summary still needs
    // rewriting.
    bool allSolved = j.Count(LevelState::Solved) == kLevelCount;
    // All solved: the scene's own words ("Every riddle solved. ...") are true.
    if (!allSolved && summary) summary->text = SummaryOf(j);
    if (next_ > 0 && headline) headline->text = "The end? Not yet!";
    if (playNextCaption && next_ > 0) playNextCaption->text = "Play level " + std::to_string(next_);
    if (playNext) playNext->SetActive(next_ > 0);
    if (next_ == 0) return;
    for (const knack::ObjRef& o : below) {
        if (!o) continue;
        // The shift is relative, so a second run, or an object listed twice, would move the
        // controls by `room` again.
        for (knack::UiElement* e : o->GetAll<knack::UiElement>()) e->rect.y -= room;
    }
}

void EndSummary::PlayNext() {
    // Scenes of levels are named by their bare number, such as "16".
    if (next_ > 0) world().LoadScene(std::to_string(next_));
}

namespace {
const auto kDeclared = knack::Declare<EndSummary>("EndSummary")
    .Field("headline", &EndSummary::headline)
    .Field("summary", &EndSummary::summary)
    .Field("playNext", &EndSummary::playNext)
    .Field("playNextCaption", &EndSummary::playNextCaption)
    .Field("below", &EndSummary::below)
    .Field("room", &EndSummary::room)
    .Op("PlayNext", &EndSummary::PlayNext);
}  // namespace

}  // namespace game
