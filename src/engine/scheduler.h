// The one scheduler for routines and timed calls. Routines resume, and timed
// calls fire, in step 5 of the frame.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace knack {

class Scheduler {
public:
    explicit Scheduler(const Clock& clock) : clock_(clock) {}
    ~Scheduler();

    /// Runs `routine` at once up to its first wait, then keeps it until it ends.
    void Start(Component& owner, Routine routine);
    /// Ends every routine of `owner` (a routine that is running ends as soon as
    /// it next waits).
    void StopRoutines(const Component& owner);
    /// Adds a call of `op` on `owner` after `delay` seconds of game time, then
    /// every `period` seconds when `period` > 0.
    void AddCall(Component& owner, const std::string& op, float delay, float period);
    /// Cancels `owner`'s pending calls of `op` (all when `op` is empty).
    void CancelCalls(const Component& owner, const std::string& op);
    bool CallPending(const Component& owner, const std::string& op) const;
    /// Forgets everything that belongs to `owner` (it is being removed).
    void Forget(const Component& owner);

    /// Resumes the routines whose wait is over, then fires the timed calls
    /// that are due. While the game is `paused` (an ad covers it) only the
    /// routines that wait in real time resume; every other wait and every
    /// timed call holds until the game runs again.
    void RunDue(bool paused = false);
    size_t RoutineCount() const;

private:
    struct Entry {
        Routine::HandleType handle;
        const Component* owner;
        LifeId owner_life;
        uint64_t suspendedInFrame = 0;
        bool cancelled = false;
        bool running = false;  // on the stack: destroy only once it suspends
    };
    struct Call {
        Handle<Component> target;
        std::string op;
        double dueAt;
        float period;
        bool cancelled = false;
    };
    /// Resumes one entry; returns false when it has ended, by finishing or by
    /// throwing (which is logged, and ends only that routine).
    bool Resume(Entry& entry);
    static void Report(const Component& owner, std::exception_ptr error);
    void Park(Entry& entry);
    static void Destroy(Entry& entry);

    const Clock& clock_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Call> calls_;
};

}  // namespace knack
