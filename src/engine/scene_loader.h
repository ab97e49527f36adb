// Reads scene files and the build list, checks everything, and builds the
// objects of a scene without touching the running world until all is well.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"
#include "platform/scene.h"

namespace knack {

/// The objects of a scene, built and wired but not yet in the world.
struct BuiltScene {
    std::string name;
    std::vector<std::unique_ptr<Object>> objects;  ///< parents before children
};

/// The name of `names` nearest to `name` by edit distance, when fewer than
/// `maxEdits` edits apart; empty when none is. A name whose length alone
/// differs from `name`'s by `maxEdits` or more cannot be that near and is
/// skipped without comparing, so a huge unknown name costs a length check
/// per declared name. `compared`, when given, counts the names compared.
std::string NearestName(std::string_view name, const std::vector<std::string>& names, size_t maxEdits = 4,
                        size_t* compared = nullptr);

/// Texts of a scene, prefab or build file (ids, types, keys, labels, the
/// "about") are at most this long as written in the file; the longest the
/// game's scenes hold is an "about" of under 2 kB.
inline constexpr size_t kMaxSceneTextBytes = 16384;

class SceneLoader {
public:
    /// `folder` holds one <name>.json per scene, build.json and prefabs/.
    explicit SceneLoader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    /// Reads build.json: the scene names in build order, when the list is
    /// sound ("1" to "20" consecutive, "LAST" right after "20", every scene
    /// file present); otherwise one message saying what is wrong.
    Result<std::vector<std::string>> ReadBuildList() const;

    /// Reads, checks and builds scene `name` for `world`. On any problem it
    /// fails with one message naming the file, the object and the field.
    /// When the scene and every prefab it places read as at an earlier load
    /// that passed every check, the objects are made from what that load kept.
    Result<BuiltScene> Build(const std::string& name, World& world) const;

    /// Builds a scene from JSON text (tests use this); `file` names it in errors.
    Result<BuiltScene> BuildFromText(const std::string& text, const std::string& file, World& world) const;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace knack
