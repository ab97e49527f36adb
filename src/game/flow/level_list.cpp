/*
 * Builds one tile per level inside the panel and keeps the tiles' colours, captions and
 * pressability in step with the stored journey. MakeTiles runs before the first frame and binds
 * each tile's press to Play; Refresh later finds the tiles again by id and fills in their state.
 * Opening refreshes first, and while the panel is active each frame compares the store with the
 * snapshot in shown_ to catch changes made elsewhere. The store is only read here.
 */
#include "game/flow/level_list.h"

#include <algorithm>

#include "platform/declare.h"
#include "platform/input.h"
#include "platform/store.h"

namespace game {

namespace {

constexpr float kGap = 20;  // pixels between tiles

knack::Color Rgb(int hex) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
            static_cast<float>(hex & 0xff) / 255.0f, 1};
}

knack::Color BodyOf(LevelState state, bool playable) {
    switch (state) {
        case LevelState::Solved: return Rgb(0x16a34a);
        case LevelState::Skipped: return Rgb(0xc2410c);
        case LevelState::Reached: return Rgb(0x3b82f6);
        case LevelState::NotReached: break;
    }
    return playable ? Rgb(0x6366f1) : Rgb(0x334155);
}

}  // namespace

// `playable` matters only for a level never reached: "New" for level 1 or once the game is
// finished, otherwise "Locked". BodyOf picks its colours by the same split, so change both
// together.
const char* LevelList::StateCaption(LevelState state, bool playable) {
    switch (state) {
        case LevelState::Solved: return "Solved";
        case LevelState::Skipped: return "Skipped";
        case LevelState::Reached: return "Reached";
        case LevelState::NotReached: break;
    }
    return playable ? "New" : "Locked";
}

void LevelList::BeforeFirstFrame() {
    MakeTiles();
    Close();
}

void LevelList::MakeTiles() {
    // Fewer than one column would divide by zero below.
    if (!panel || columns < 1) return;
    // Rounds up so a part-filled last row still counts: 20 levels in 5 columns give 24 / 5 = 4
    // rows. The default 980 by 500 grid then yields tiles of (980 - 80) / 5 = 180 by (500 - 60) /
    // 4 = 110.
    const int rows = (kLevelCount + columns - 1) / columns;
    const float w = (grid.w - kGap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const float h = (grid.h - kGap * static_cast<float>(rows - 1)) / static_cast<float>(rows);
    knack::Ref<LevelList> self(this);
    for (int n = 1; n <= kLevelCount; ++n) {
        if (world().FindById(TileId(n))) continue;  // made already
        // Level 7 in five columns gets column 1, row 1; in the default grid that is x = 150 + 200
        // = 350 and y = 80 + 500 - 110 - 130 = 340.
        int col = (n - 1) % columns, row = (n - 1) / columns;
        // Level 1 at the top left, reading order.
        knack::Rect r{grid.x + static_cast<float>(col) * (w + kGap),
                      grid.y + grid.h - h - static_cast<float>(row) * (h + kGap), w, h};
        knack::Object* tile = world().CreateObject(TileId(n), panel.get());
        auto* button = tile->Add<knack::Button>();
        button->rect = r;
        button->onPress.Add("play", [self, n] {
            if (self) self->Play(n);
        });
        // The number's label is added before the caption's because Refresh tells the two apart
        // only by their index.
        auto* number = tile->Add<knack::Label>();
        number->rect = {r.x, r.y + h * 0.38f, r.w, h * 0.58f};
        number->text = std::to_string(n);
        number->fontSize = std::min(48.0f, h * 0.42f);
        number->bold = true;
        auto* caption = tile->Add<knack::Label>();
        caption->rect = {r.x, r.y + h * 0.08f, r.w, h * 0.34f};
        caption->fontSize = std::min(24.0f, h * 0.22f);
    }
}

void LevelList::Refresh() {
    shown_ = store().Entries();
    // Of, not Read: a store holding only "level" = 7 shows levels 1 to 6 solved and 7 reached,
    // without writing any journey key.
    Journey j = Journey::Of(store());
    for (int n = 1; n <= kLevelCount; ++n) {
        knack::Object* tile = world().FindById(TileId(n));
        if (!tile) continue;
        bool playable = j.Playable(n);
        if (auto* button = tile->Get<knack::Button>()) {
            button->interactable = playable;
            button->color = BodyOf(j.State(n), playable);
        }
        auto labels = tile->GetAll<knack::Label>();
        if (labels.size() >= 2) {
            labels[1]->text = StateCaption(j.State(n), playable);
            // A locked tile's words fade with its body.
            labels[0]->color.a = labels[1]->color.a = playable ? 1.0f : 0.45f;
        }
    }
    if (summary) {
        // Reached levels count as "to go", so the three numbers add up to 20.
        summary->text = std::to_string(j.Count(LevelState::Solved)) + " solved · " +
                        std::to_string(j.Count(LevelState::Skipped)) + " skipped · " + std::to_string(j.Waiting()) +
                        " to go";
    }
}

void LevelList::Open() {
    Refresh();
    if (panel) panel->SetActive(true);
}

void LevelList::Close() {
    if (panel) panel->SetActive(false);
}

void LevelList::Play(int level) {
    // The tile is locked when not playable, but a binding could still ask.
    if (!Journey::Of(store()).Playable(level)) return;
    world().LoadScene(std::to_string(level));
}

void LevelList::EveryFrame() {
    // Escape goes back, as on every desktop.
    if (panel && panel->ActiveSelf() && input().KeyWentDown(knack::Key::Escape)) Close();
    if (panel && panel->ActiveSelf() && store().Entries() != shown_) Refresh();
}

namespace {
const auto kDeclared = knack::Declare<LevelList>("LevelList")
    .Field("panel", &LevelList::panel)
    .Field("summary", &LevelList::summary)
    .Field("grid", &LevelList::grid)
    .Field("columns", &LevelList::columns)
    .Op("Open", &LevelList::Open)
    .Op("Close", &LevelList::Close)
    .Op("Play", &LevelList::Play)
    .Check([](const LevelList& l) -> knack::Status {
        if (l.columns < 1 || l.columns > kLevelCount) return knack::Status::Fail("columns must lie between 1 and 20");
        if (l.grid.w <= 0 || l.grid.h <= 0) return knack::Status::Fail("grid needs a width and a height above 0");
        return knack::Status::Ok();
    });
}  // namespace

}  // namespace game
