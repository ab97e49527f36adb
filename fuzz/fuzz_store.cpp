// Fuzzes the store file reader: any bytes either read as a store or are
// refused with a reason; whatever reads is saved again and reads back to the
// same entries.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/store_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, int32_t> entries;
    std::string problem = knack::ParseStoreText(text, entries);
    if (!problem.empty()) {
        if (!entries.empty()) std::abort();  // a refused file must leave nothing behind
        return 0;
    }
    std::string again = knack::SerializeStore(entries);
    std::map<std::string, int32_t> reread;
    if (!knack::ParseStoreText(again, reread).empty() || reread != entries) std::abort();
    return 0;
}
