// Fuzzes the stand-in settings reader: any text is applied or refused with a
// message that names the file; nothing else may happen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/sdk_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    knack::SdkConfig config;
    knack::Status st = knack::ApplySdkConfigText(text, "fuzz.json", config);
    if (!st && st.message().rfind("fuzz.json: ", 0) != 0) std::abort();
    return 0;
}
