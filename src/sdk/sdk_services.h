// The engine's side of the stand-ins for the phone SDKs (video ads, mobile
// ads, push messages, rate prompt).
#pragma once

#include <memory>
#include <string>

#include "engine/options.h"
#include "engine/status.h"
#include "platform/input.h"
#include "platform/runtime.h"

namespace knack {

class World;

struct SdkServices {
    virtual ~SdkServices() = default;
    /// Once a frame, after input is read and real time has moved on: ends the
    /// ad whose time is over or that the player clicked away. Returns true
    /// when an ad covered the game as this step began: the game stays paused
    /// for the whole frame (it resumes on the frame after the ad closes), and
    /// the click that closed it belongs to the ad.
    virtual bool StepCover(const InputState& input, const Clock& clock) = 0;
    /// Then, once the game's clock has moved on too: delivers the callbacks
    /// that are due, on the main thread.
    virtual void Deliver(const Clock& clock) = 0;
    /// Both steps at once; true as StepCover says.
    bool Tick(const InputState& input, const Clock& clock) {
        bool paused = StepCover(input, clock);
        Deliver(clock);
        return paused;
    }
    /// What covers the game now, for the renderer ("" when nothing).
    virtual std::string Cover() const = 0;
};

/// The stand-ins configured by --sdk-config and --sdk, or the message of a
/// bad configuration.
Result<std::unique_ptr<SdkServices>> MakeSdkServices(const Options& options, World& world);

}  // namespace knack
