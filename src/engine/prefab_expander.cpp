/*
 * Flattens a scene's nested object list into one vector of nodes, each with its JSON entry and its
 * parent's index. Expand walks a list and hands entries with a "prefab" key to ExpandPrefab, which
 * reads that file, calls Expand on its objects one level deeper, then applies "set", "add" and
 * "addChildren" in that order to the nodes just appended. Both append to the caller's vector, so
 * an instance is found by the index where it started. The setIn map of a node records who wrote a
 * field, and At reads it back for messages.
 */
#include "engine/prefab_expander.h"

#include <algorithm>

namespace knack::scene_file {

using nlohmann::json;

/// Where a field of a node was written: the file of the override that set
/// it, else the node's own file.
Where At(const Node& n, std::string_view field, std::string_view sub) {
    if (n.setIn.empty()) return Where{n.file, n.id, field, sub};
    // The key is spelled as ApplyOverride and "add" store it: field "Label" with sub "text" looks
    // up "Label.text", field "position" alone looks up "position".
    std::string key(field);
    if (!sub.empty()) key.append(".").append(sub);
    auto it = n.setIn.find(key);
    return Where{it == n.setIn.end() ? n.file : it->second, n.id, field, sub};
}

namespace {

// Searches only from `first` on, so objects placed before this prefab are out of reach. With
// prefix "left_", the key "hero.Label.text" sets "text" in the Label component of "left_hero".
void ApplyOverride(std::vector<Node>& nodes, size_t first, const std::string& key, const json& value,
                   const std::string& prefix, const Where& w) {
    // "objectId.field" (transform, tag, active) or "objectId.Component.field".
    auto dot = key.find('.');
    if (dot == std::string::npos) Fail(w, "override '" + Clipped(key) + "' must read objectId.Component.field");
    std::string id = prefix + key.substr(0, dot);
    std::string rest = key.substr(dot + 1);
    for (size_t i = first; i < nodes.size(); ++i) {
        if (nodes[i].id != id) continue;
        json& entry = nodes[i].entry;
        auto dot2 = rest.find('.');
        if (dot2 == std::string::npos) {
            entry[rest] = value;
            nodes[i].setIn[rest] = std::string(w.file);
            return;
        }
        // Only the first dot splits: "Label.a.b" sets a key literally named "a.b", not a nested
        // value.
        std::string type = rest.substr(0, dot2), field = rest.substr(dot2 + 1);
        // Asking contains first matters: operator[] on a json that is not const would insert a
        // null "components".
        if (entry.contains("components") && entry["components"].is_array()) {
            for (json& c : entry["components"]) {
                if (c.is_object() && c.value("type", "") == type) {
                    c[field] = value;
                    nodes[i].setIn[rest] = std::string(w.file);
                    return;
                }
            }
        }
        Fail(w, "override '" + Clipped(key) + "': object '" + Clipped(id) + "' has no component " + Clipped(type));
    }
    Fail(w, "override '" + Clipped(key) + "': the prefab has no object '" + Clipped(id) + "'");
}

}  // namespace

void Expander::Expand(const json& list, int parent, const std::string& prefix, const std::string& file, int depth) {
    Where w{file, "", ""};
    if (!list.is_array()) Fail(w, "\"objects\" must be a list of objects");
    for (const json& entry : list) {
        if (!entry.is_object()) Fail(w, "every entry of \"objects\" must be a JSON object");
        if (entry.contains("prefab")) {
            // A placement makes no node of its own; the prefab's objects hang directly under
            // `parent`.
            ExpandPrefab(entry, parent, prefix, file, depth);
            continue;
        }
        if (!entry.contains("id") || !entry["id"].is_string() || entry["id"].get<std::string>().empty()) {
            Fail(w, "an object has no \"id\" (every object needs a unique text id)");
        }
        Node n;
        n.id = prefix + entry["id"].get<std::string>();
        // The entry without its children: they become nodes of their own,
        // so copying them here would copy each subtree once per level.
        n.entry = json::object();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() != "children") n.entry[it.key()] = it.value();
        }
        n.parent = parent;
        n.prefix = prefix;
        n.file = file;
        // Children refer to their parent by index, since the vector may move its nodes as it
        // grows.
        int index = static_cast<int>(nodes_.size());
        nodes_.push_back(std::move(n));
        // Recursion is bounded: the file's nesting was checked when read.
        if (entry.contains("children")) Expand(entry["children"], index, prefix, file, depth);
    }
}

void Expander::ExpandPrefab(const json& entry, int parent, const std::string& prefix, const std::string& file,
                            int depth) {
    Where w{file, "", ""};
    if (!entry["prefab"].is_string()) Fail(w, "\"prefab\" must name a file of scenes/prefabs/");
    std::string name = entry["prefab"];
    // Only entering a prefab raises the depth, not going into children. A prefab that places
    // itself is stopped when a placement is met at depth 9.
    if (depth > 8) Fail(w, "prefab '" + Clipped(name) + "' nests more than 8 deep (does it include itself?)");
    if (name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
        Fail(w, "prefab name '" + Clipped(name) + "' must be a plain file name of scenes/prefabs/");
    }
    std::string prefabFile = "prefabs/" + name + ".json";
    // Messages name the file with the name clipped, as every quoted name is.
    std::string shownFile = "prefabs/" + Clipped(name) + ".json";
    // Messages show only the last part of the folder: for a folder ending in "scenes", the prefab
    // "hero" reads scenes/prefabs/hero.json. This is also the file name its nodes carry.
    std::string shown = (folder_.filename() / shownFile).string();
    std::string text = ReadFile(folder_ / prefabFile, shown, w.Text() + ": prefab '" + Clipped(name) + "' not found at " + shownFile);
    std::string path = (folder_ / prefabFile).string();
    auto kept = ParsedOnce(path, text, [&] { return Parse(text, Where{shown, "", ""}); });
    if (std::none_of(sources_.begin(), sources_.end(), [&](const SourceText& s) { return s.path == path; })) {
        sources_.push_back(SourceText{path, text});
    }
    // `doc` refers into what `kept` holds, so `kept` has to stay in scope while the recursion
    // below reads it.
    const json& doc = *kept;
    if (!doc.is_object() || !doc.contains("objects")) {
        Fail(Where{shown, "", ""}, "a prefab file must be an object with an \"objects\" list");
    }
    // Prefixes add up through nesting: "gun_" placed inside "left_" turns the id "trigger" into
    // "left_gun_trigger".
    std::string inner = prefix + entry.value("prefix", std::string());
    // From here to the end of the vector lies this instance, nested prefabs included. An index is
    // kept because an iterator would not survive the growth.
    size_t first = nodes_.size();
    Expand(doc["objects"], parent, inner, shown, depth + 1);
    if (entry.contains("set")) {
        if (!entry["set"].is_object()) Fail(w, "\"set\" of prefab '" + Clipped(name) + "' must be an object");
        // Nested prefabs have already applied their own "set" during Expand, so the outer
        // placement writes last and wins. Components from "add" come later and are out of its
        // reach.
        for (auto& [key, value] : entry["set"].items()) ApplyOverride(nodes_, first, key, value, inner, w);
    }
    // "add": {"objectId": [components]} appends components to a prefab
    // object (a level's controller on the shared character).
    if (entry.contains("add")) {
        if (!entry["add"].is_object()) Fail(w, "\"add\" of prefab '" + Clipped(name) + "' must map object ids to component lists");
        for (auto& item : entry["add"].items()) {
            const std::string& id = item.key();  // a name the lambdas below can capture
            auto& list = item.value();
            if (!list.is_array()) Fail(w, "\"add\" of '" + Clipped(id) + "' must be a list of components");
            auto it = std::find_if(nodes_.begin() + static_cast<long>(first), nodes_.end(),
                                   [&](const Node& n) { return n.id == inner + id; });
            if (it == nodes_.end()) Fail(w, "\"add\": the prefab has no object '" + Clipped(inner + id) + "'");
            if (!it->entry.contains("components")) it->entry["components"] = json::array();
            for (const json& c : list) {
                it->entry["components"].push_back(c);
                // Problems in them are the placing file's.
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
                // A component {"type": "Label", "text": "Hi"} records the keys "Label",
                // "Label.type" and "Label.text", so a problem with the whole component or with one
                // field names the placing file.
                std::string type = c["type"];
                it->setIn[type] = std::string(w.file);
                for (auto f = c.begin(); f != c.end(); ++f) it->setIn[type + "." + f.key()] = std::string(w.file);
            }
        }
    }
    // "addChildren": {"objectId": [objects]} places the scene's own objects
    // under a prefab object (a gun in the shared character's hand).
    if (entry.contains("addChildren")) {
        if (!entry["addChildren"].is_object()) Fail(w, "\"addChildren\" of prefab '" + Clipped(name) + "' must map object ids to object lists");
        for (auto& item : entry["addChildren"].items()) {
            const std::string& id = item.key();  // a name the lambdas below can capture
            auto& list = item.value();
            auto it = std::find_if(nodes_.begin() + static_cast<long>(first), nodes_.end(),
                                   [&](const Node& n) { return n.id == inner + id; });
            if (it == nodes_.end()) Fail(w, "\"addChildren\": the prefab has no object '" + Clipped(inner + id) + "'");
            // The parent is looked up under the inner prefix, but the new objects get the placing
            // file's own prefix and name. The iterator becomes an index before the call, as Expand
            // may reallocate the vector.
            Expand(list, static_cast<int>(it - nodes_.begin()), prefix, file, depth);
        }
    }
}

}  // namespace knack::scene_file
