// The engine's side of the stand-ins for the phone SDKs (video ads, mobile
// ads, push messages, rate prompt).
#pragma once

#include <memory>
#include <string>

#include "engine/options.h"
#include "platform/input.h"
#include "platform/runtime.h"

namespace knack {

class World;

struct SdkServices {
    virtual ~SdkServices() = default;
    /// Once a frame, after input is read: delivers the callbacks that are due
    /// on the main thread. Returns true while an ad covers the game (the
    /// game's controls then see no pointer).
    virtual bool Tick(const InputState& input, const Clock& clock) = 0;
    /// What covers the game now, for the renderer ("" when nothing).
    virtual std::string Cover() const = 0;
};

/// The stand-ins configured by --sdk-config and --sdk; null when there are
/// none. Sets `error` for a bad configuration.
std::unique_ptr<SdkServices> MakeSdkServices(const Options& options, World& world, std::string& error);

}  // namespace knack
