// Scene and prefab files parsed once per process: a load that finds a file's
// text unchanged since its last parse reuses that tree instead of lexing the
// text again. The text is still read each time, so an edited file is seen.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace knack {

/// The tree of `text`, which was read from `key` (a file path). Calls `parse`
/// only when `key` is new or its text changed; whatever `parse` throws goes
/// to the caller and nothing is kept. The tree stays valid while held.
std::shared_ptr<const nlohmann::json> ParsedOnce(const std::string& key, const std::string& text,
                                                 const std::function<nlohmann::json()>& parse);

/// Forgets every kept tree (the memory goes back; the next loads parse again).
void ForgetParsedFiles();

}  // namespace knack
