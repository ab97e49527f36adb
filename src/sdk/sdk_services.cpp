#include "sdk/sdk_services.h"

namespace knack {

std::unique_ptr<SdkServices> MakeSdkServices(const Options&, World&, std::string&) { return nullptr; }

}  // namespace knack
