// Scene and prefab files parsed once per process: a load that finds a file's
// text unchanged since its last parse reuses that tree instead of lexing the
// text again. The text is still read each time, so an edited file is seen.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace knack {

/// The tree of `text`, which was read from `key` (a file path). Calls `parse`
/// only when `key` is new or its text changed; whatever `parse` throws goes
/// to the caller and nothing is kept. The tree stays valid while held.
std::shared_ptr<const nlohmann::json> ParsedOnce(const std::string& key, const std::string& text,
                                                 const std::function<nlohmann::json()>& parse);

/// A file some kept work was made from, and its text at the time.
struct SourceText {
    std::string path;
    std::string text;
};

/// Keeps `work` made from `sources` under `key`, replacing what was kept there.
void KeepWork(const std::string& key, std::vector<SourceText> sources, std::shared_ptr<const void> work);

/// The work kept under `key` when its first source's text is `first` and
/// every other source still holds the text it had (`read` gives a file's
/// text now, or false when it cannot be read); else null.
std::shared_ptr<const void> KeptWork(const std::string& key, const std::string& first,
                                     const std::function<bool(const std::string& path, std::string& text)>& read);

/// Forgets every kept tree and every kept work (the memory goes back; the next loads parse again).
void ForgetParsedFiles();

}  // namespace knack
