// The store file's text format on its own, apart from the file handling:
// what Store::Save writes and what opening a store accepts (docs/store.md).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/status.h"

namespace knack {

/// The complete file text for `entries`: header, escaped key=value lines,
/// and the checksum line.
std::string SerializeStore(const std::map<std::string, int32_t>& entries);

/// Reads `text` as a store file: its entries when it is exactly what
/// SerializeStore writes, otherwise a short description of what is wrong.
Result<std::map<std::string, int32_t>> ParseStoreText(std::string_view text);

}  // namespace knack
