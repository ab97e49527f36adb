// Box2D's profiling clock, left out of the native game's steps unless asked for.
//
// Box2D 2.4 times the parts of every step for its profile (b2World::GetProfile):
// each step and each island it solves starts and reads a b2Timer, and on
// Linux every start and every read is a gettimeofday call. In level 10's
// busiest frame, with six or seven swords falling at once, those reads cost
// more than the library's solving of the swords (bench_sword_rain_bench
// prints the frame both ways). The game never reads the profile, and the
// library has no switch for it.
//
// The system's libbox2d calls its timer through its exported symbols, so the
// program's own definitions below take their place, for the library's calls
// as for any other (the way a program's own malloc replaces the C library's).
// While profiling is off (the default) the profile reads all zeros; nothing
// in the simulation depends on it, so every body moves exactly as with the
// library's timer. SetLibraryProfiling(true) hands the timer back to the
// library's own code. The web build's Box2D has an empty timer of its own
// (physics_timer_web.cpp; this file is native only).
#include <box2d/b2_timer.h>
#include <dlfcn.h>

#include "engine/physics_world.h"

namespace {

bool profiling = false;

/// The library's own timer functions, looked up in the loaded libbox2d
/// itself (not in the program, whose definitions are these).
struct LibraryTimer {
    void (*reset)(b2Timer*) = nullptr;
    float (*read)(const b2Timer*) = nullptr;
};

LibraryTimer FindLibraryTimer() {
    LibraryTimer t;
    void* lib = dlopen("libbox2d.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return t;
    void* reset = dlsym(lib, "_ZN7b2Timer5ResetEv");
    void* read = dlsym(lib, "_ZNK7b2Timer15GetMillisecondsEv");
    if (!reset || !read) return t;
    t.reset = reinterpret_cast<void (*)(b2Timer*)>(reset);
    t.read = reinterpret_cast<float (*)(const b2Timer*)>(read);
    return t;
}

const LibraryTimer& Library() {
    static const LibraryTimer t = FindLibraryTimer();
    return t;
}

}  // namespace

namespace knack::physics {

bool SetLibraryProfiling(bool on) {
    if (on && !Library().reset) return false;
    profiling = on;
    return true;
}

}  // namespace knack::physics

b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {
    if (profiling) Reset();
}

void b2Timer::Reset() {
    if (profiling) Library().reset(this);
}

float b2Timer::GetMilliseconds() const { return profiling ? Library().read(this) : 0.0f; }
