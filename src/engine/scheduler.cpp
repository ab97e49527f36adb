#include "engine/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/runtime.h"

namespace knack {

namespace {
// Clock sums of 1/60 s land a hair short of round numbers; this keeps a
// 0.5 s wait from slipping by a frame.
constexpr double kTimeSlack = 1e-7;
}  // namespace

void Routine::promise_type::unhandled_exception() { throw; }

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

Scheduler::~Scheduler() {
    for (auto& e : entries_) Destroy(*e);
}

void Scheduler::Destroy(Entry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
}

void Scheduler::Start(Component& owner, Routine routine) {
    auto entry = std::make_unique<Entry>();
    entry->handle = routine.Release();
    entry->owner = &owner;
    entry->owner_life = owner.Life();
    if (!entry->handle) return;
    Entry* raw = entry.get();
    entries_.push_back(std::move(entry));
    if (!Resume(*raw)) {
        Destroy(*raw);
        std::erase_if(entries_, [raw](const auto& e) { return e.get() == raw; });
    }
}

bool Scheduler::Resume(Entry& e) {
    e.running = true;
    try {
        e.handle.resume();
    } catch (...) {
        // A routine that throws has ended (it stands at its final suspend
        // point); the rest of the game goes on.
        e.running = false;
        Report(*e.owner, std::current_exception());
        return false;
    }
    e.running = false;
    if (e.cancelled || e.handle.done()) return false;
    Park(e);
    return true;
}

void Scheduler::Report(const Component& owner, std::exception_ptr error) {
    std::string what = "an exception that is not a std::exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    owner.log().Line("error: a routine of " + owner.ClassName() + " on object '" + owner.object().Id() +
                     "' failed: " + what + "; that routine has ended");
}

void Scheduler::Park(Entry& e) {
    auto& p = e.handle.promise();
    e.suspendedInFrame = clock_.frame;
    if (p.wait == Routine::WaitKind::GameSeconds) p.wakeAt = clock_.gameTime + p.seconds;
    if (p.wait == Routine::WaitKind::RealSeconds) p.wakeAt = clock_.realTime + p.seconds;
}

void Scheduler::StopRoutines(const Component& owner) {
    for (auto& e : entries_) {
        if (e->owner != &owner || e->cancelled) continue;
        e->cancelled = true;
        // A running routine is destroyed by whoever resumed it, once it
        // suspends; entries are swept at the end of RunDue.
        if (!e->running) Destroy(*e);
    }
}

void Scheduler::Forget(const Component& owner) {
    StopRoutines(owner);
    for (auto& c : calls_) {
        if (c.target.get() == &owner) c.cancelled = true;
    }
}

void Scheduler::RunDue(bool paused) {
    // Routines started while this runs have already run to their first wait
    // and are parked for a later frame, so a plain index walk is safe.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (e.cancelled || !e.handle) continue;
        if (!LifeTable::Alive(e.owner_life)) {
            e.cancelled = true;
            Destroy(e);
            continue;
        }
        if (clock_.frame <= e.suspendedInFrame) continue;
        const auto& p = e.handle.promise();
        if (paused && p.wait != Routine::WaitKind::RealSeconds) continue;
        bool due = false;
        switch (p.wait) {
            case Routine::WaitKind::Frame: due = true; break;
            case Routine::WaitKind::GameSeconds: due = clock_.gameTime + kTimeSlack >= p.wakeAt; break;
            case Routine::WaitKind::RealSeconds: due = clock_.realTime + kTimeSlack >= p.wakeAt; break;
            case Routine::WaitKind::None: due = true; break;
        }
        if (!due) continue;
        if (!Resume(e)) {
            e.cancelled = true;
            Destroy(e);
        }
    }
    std::erase_if(entries_, [](const auto& e) { return e->cancelled && !e->handle; });

    // Timed calls wait in game time, which stands still while paused.
    if (paused) return;
    // Timed calls: collect the due ones first, since a call may add or cancel
    // others.
    std::vector<size_t> due;
    for (size_t i = 0; i < calls_.size(); ++i) {
        const Call& c = calls_[i];
        if (!c.cancelled && c.target && clock_.gameTime + kTimeSlack >= c.dueAt) due.push_back(i);
    }
    for (size_t i : due) {
        if (calls_[i].cancelled || !calls_[i].target) continue;
        Handle<Component> target = calls_[i].target;
        std::string op = calls_[i].op;
        if (calls_[i].period > 0) {
            calls_[i].dueAt += calls_[i].period;
        } else {
            calls_[i].cancelled = true;
        }
        target->CallOperation(op);
    }
    std::erase_if(calls_, [](const Call& c) { return c.cancelled || !c.target; });
}

void Scheduler::AddCall(Component& owner, const std::string& op, float delay, float period) {
    calls_.push_back(Call{Handle<Component>(&owner), op, clock_.gameTime + std::max(0.0f, delay), period});
}

void Scheduler::CancelCalls(const Component& owner, const std::string& op) {
    for (auto& c : calls_) {
        if (c.target.get() == &owner && (op.empty() || c.op == op)) c.cancelled = true;
    }
}

bool Scheduler::CallPending(const Component& owner, const std::string& op) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return !c.cancelled && c.target.get() == &owner && c.op == op;
    });
}

size_t Scheduler::RoutineCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const auto& e) { return !e->cancelled && e->handle; }));
}

}  // namespace knack
