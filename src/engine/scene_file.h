// What the scene loader and the prefab expander share: the error that stops
// a load, the place a problem is named by (file, object, field), and reading
// and parsing a scene, prefab or build file within the limits of docs/scenes.md.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/text_file.h"

namespace knack::scene_file {

/// Thrown inside the loader only; Build turns it into the scene's error.
struct LoadError {
    std::string message;
};

/// Where a problem is: views of texts that outlive it (the node's strings,
/// the loader's locals), so naming a place costs nothing until a load fails.
/// A field of a component is `field` "." `sub` ("Label" and "text").
struct Where {
    std::string_view file;
    std::string_view object;
    std::string_view field;
    std::string_view sub = {};
    std::string Text() const {
        std::string s(file);
        if (!object.empty()) s.append(": object '").append(Clipped(object)).append("'");
        if (!field.empty()) {
            s.append(", field '").append(Clipped(field));
            if (!sub.empty()) s.append(".").append(Clipped(sub));
            s.append("'");
        }
        return s;
    }
};

[[noreturn]] void Fail(const Where& w, const std::string& what);

/// The text of a scene, prefab or build file, or why it cannot be read (a
/// folder, a FIFO, unreadable), in a message that starts with `shown`.
/// `missing` is the whole message for a missing file.
std::string ReadFile(const std::filesystem::path& path, const std::string& shown, const std::string& missing);

/// The JSON of a file's text; too deep a nesting, too long a text or bad
/// syntax fails naming `w`.
nlohmann::json Parse(const std::string& text, const Where& w);

}  // namespace knack::scene_file
