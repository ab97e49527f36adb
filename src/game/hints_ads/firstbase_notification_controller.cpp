/*
 * Turns push events into log lines: two subscriptions made before the first frame pass each token
 * or message to a static handler, and no state is kept in the component.
 */
#include "game/hints_ads/firstbase_notification_controller.h"

#include "platform/declare.h"

namespace game {

void FirstbaseNotificationController::BeforeFirstFrame() {
    knack::Push& push = knack::PushOf(world());
    // The lambdas copy this pointer, so the log must live as long as the push service can raise
    // events.
    knack::Log* out = &log();
    push.tokenReceived.Subscribe([out](knack::Push& s, const std::string& t) { OnTokenReceived(*out, s, t); });
    push.messageReceived.Subscribe([out](knack::Push& s, const knack::PushMessage& m) { OnMessageReceived(*out, s, m); });
}

void FirstbaseNotificationController::OnTokenReceived(knack::Log& log, knack::Push&, const std::string&) {
    // The token is the device's secret: only its arrival is written down.
    log.Line("Received Registration Token: ");
}

// Only the sender is read; the rest of the message is ignored.
void FirstbaseNotificationController::OnMessageReceived(knack::Log& log, knack::Push&, const knack::PushMessage& e) {
    log.Line("Received a new message from: " + e.from);
}

namespace {
const auto kDeclared = knack::Declare<FirstbaseNotificationController>("FirstbaseNotificationController");
}  // namespace

}  // namespace game
