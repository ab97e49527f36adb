#include "sdk/sdk_services.h"

#include "platform/scene.h"
#include "sdk/standins.h"

namespace knack {

std::unique_ptr<SdkServices> MakeSdkServices(const Options& options, World& world, std::string& error) {
    SdkConfig config;
    if (!ReadSdkConfig(options, config, error)) return nullptr;
    return std::make_unique<StandIns>(std::move(config), world.time());
}

}  // namespace knack
