// Prefabs: the objects of a scene file with every prefab it places expanded
// into one flat list of object entries, its overrides ("set"), added
// components ("add") and placed children ("addChildren") applied, each entry
// remembering which file wrote which of its fields, so that a problem found
// later names the right file. docs/scenes.md describes the format.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parsed_files.h"
#include "engine/scene_file.h"

namespace knack::scene_file {

/// One object entry after prefabs are expanded.
struct Node {
    nlohmann::json entry;  // the object's entry of its file, overrides applied
    std::string id;
    int parent = -1;
    std::string prefix;   // id prefix of the prefab instance it came from
    std::string file;     // the file that authored it
    std::map<std::string, std::string> setIn;  // field ("position", "Label.text") -> the file whose "set" gave it
};

/// Where a field of a node was written: the file of the override that set
/// it, else the node's own file.
Where At(const Node& n, std::string_view field, std::string_view sub = {});

/// Expands the "objects" list of a scene file into `nodes`, parents before
/// their children, reading each prefab file once.
class Expander {
public:
    Expander(const std::filesystem::path& folder, std::vector<Node>& nodes) : folder_(folder), nodes_(nodes) {}

    /// Every prefab file read, once each, with the text it had.
    std::vector<SourceText>& Sources() { return sources_; }

    void Expand(const nlohmann::json& list, int parent, const std::string& prefix, const std::string& file, int depth);

private:
    void ExpandPrefab(const nlohmann::json& entry, int parent, const std::string& prefix, const std::string& file,
                      int depth);

    const std::filesystem::path& folder_;
    std::vector<Node>& nodes_;
    std::vector<SourceText> sources_;
};

}  // namespace knack::scene_file
