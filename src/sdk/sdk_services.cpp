#include "sdk/sdk_services.h"

#include "platform/scene.h"
#include "sdk/standins.h"

namespace knack {

Result<std::unique_ptr<SdkServices>> MakeSdkServices(const Options& options, World& world) {
    Result<SdkConfig> config = ReadSdkConfig(options);
    if (!config) return config.status();
    return std::unique_ptr<SdkServices>(std::make_unique<StandIns>(std::move(*config), world.time()));
}

}  // namespace knack
