// Push-message registration: logs that a registration token arrived (never
// the token itself) and the sender of each message.
#pragma once

#include <string>

#include "platform/push.h"
#include "platform/runtime.h"
#include "platform/scene.h"

namespace game {

class FirstbaseNotificationController : public knack::Component {
public:
    void BeforeFirstFrame() override;

    // The SDK keeps these subscriptions after the component is gone, so the
    // handlers take the log rather than the component.
    static void OnTokenReceived(knack::Log& log, knack::Push& sender, const std::string& token);
    static void OnMessageReceived(knack::Log& log, knack::Push& sender, const knack::PushMessage& e);
};

}  // namespace game
