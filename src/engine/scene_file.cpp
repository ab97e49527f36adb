#include "engine/scene_file.h"

#include "engine/scene_loader.h"

namespace knack::scene_file {

using nlohmann::json;

[[noreturn]] void Fail(const Where& w, const std::string& what) { throw LoadError{w.Text() + ": " + what}; }

std::string ReadFile(const std::filesystem::path& path, const std::string& shown, const std::string& missing) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw LoadError{missing};
    Result<std::string> text = ReadTextFile(path.string(), shown);
    if (!text) throw LoadError{text.message()};
    return std::move(*text);
}

json Parse(const std::string& text, const Where& w) {
    // Deep nesting is refused before anything walks it: the parser's result
    // is copied and destroyed recursively.
    if (Status st = CheckJsonNesting(text); !st) Fail(w, st.message() + "; no scene needs that many");
    if (Status st = CheckJsonTextLengths(text, kMaxSceneTextBytes); !st) Fail(w, st.message());
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        // A syntax error or a number out of range (1e99999); nlohmann's
        // message gives the line and column.
        Fail(w, std::string("not valid JSON: ") + e.what());
    }
}

}  // namespace knack::scene_file
