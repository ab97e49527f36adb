// The push-messaging SDK: it tells the game its registration token and the
// messages that arrive. The token is a secret of the device: never log it,
// store it or show it.
#pragma once

#include <string>

#include "platform/sdk_event.h"

namespace knack {

class World;

struct PushMessage {
    std::string from;   ///< the sender ("" when the message names none)
    std::string body;
};

class Push {
public:
    virtual ~Push() = default;
    SdkEvent<Push&, const std::string&> tokenReceived;
    SdkEvent<Push&, const PushMessage&> messageReceived;
};

/// The push service of the running game (one that raises nothing when the
/// world was built outside the engine).
Push& PushOf(World& world);

}  // namespace knack
