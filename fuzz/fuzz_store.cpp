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
    auto read = knack::ParseStoreText(text);
    if (!read) {
        if (read.message().empty()) std::abort();  // a refusal always says why
        return 0;
    }
    std::string again = knack::SerializeStore(*read);
    auto reread = knack::ParseStoreText(again);
    if (!reread || *reread != *read) std::abort();
    return 0;
}
