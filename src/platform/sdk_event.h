// The events through which the phone SDKs (and our stand-ins for them) tell
// the game that something happened. Handlers are called on the main thread,
// from the frame's SDK step, in the order they subscribed.
#pragma once

#include <functional>
#include <vector>

namespace knack {

/// An SDK event with arguments `Args`. Subscriptions are never removed: a
/// handler that refers to a component must hold a handle and check it.
template <class... Args>
class SdkEvent {
public:
    using Handler = std::function<void(Args...)>;
    void Subscribe(Handler handler) { handlers_.push_back(std::move(handler)); }
    /// Calls every handler (a copy of the list, so handlers may subscribe more).
    void Raise(Args... args) const {
        auto copy = handlers_;
        for (const auto& h : copy) h(args...);
    }
    size_t Count() const { return handlers_.size(); }

private:
    std::vector<Handler> handlers_;
};

}  // namespace knack
