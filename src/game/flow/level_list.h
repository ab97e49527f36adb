// The menu's level list: a panel of twenty tiles, one per level, each
// showing what the player has done with it (locked, new, reached, skipped,
// solved), and a press on an open tile plays that level. The tiles are made
// by this component inside the authored panel, laid out in `grid`, so the
// twenty of them cannot drift apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/flow/journey.h"
#include "platform/scene.h"
#include "platform/transform.h"
#include "platform/ui.h"

namespace game {

class LevelList : public knack::Component {
public:
    knack::ObjRef panel;             ///< the list's panel; the tiles become its children
    knack::Ref<knack::Label> summary;  ///< a line under the title: "5 solved · 1 skipped · 14 to go"
    knack::Rect grid{150, 80, 980, 500};  ///< where the tiles go (game-view pixels)
    int columns = 5;

    /// Shows the list with the states as stored now.
    void Open();
    /// Hides it (its Back control, or Escape).
    void Close();
    /// Plays level `level` when the list lets the player start it; else nothing.
    void Play(int level);

    void BeforeFirstFrame() override;
    void EveryFrame() override;

    /// The id of a level's tile object ("levelTile7"): a Button, then the
    /// number's Label, then the state's Label.
    static std::string TileId(int level) { return "levelTile" + std::to_string(level); }
    /// The caption of a tile's state.
    static const char* StateCaption(LevelState state, bool playable);

private:
    void MakeTiles();
    void Refresh();
    /// The store as the open list last showed it: a wipe while it is open
    /// (Shift+R, Shift+K) shows at once.
    std::map<std::string, int32_t> shown_;
};

}  // namespace game
