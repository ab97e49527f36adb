// Box2D's profiling clock, made free in the native game.
//
// Box2D 2.4 times the parts of every step for its profile (b2World::GetProfile):
// each step and each island it solves starts and reads a b2Timer, and on
// Linux every start and every read is a gettimeofday call. With six swords
// falling in level 10 that is about sixty clock reads a step, 26 ns each on
// this machine: more time than the library's own solving of those swords.
// The game never reads the profile, and the library has no switch for it.
//
// The system's libbox2d calls its timer through its exported symbols, so the
// program's own definitions below take their place, for the library's calls
// as for any other (the way a program's own malloc replaces the C library's).
// The profile then reads all zeros; nothing in the simulation depends on it,
// so every body moves exactly as before. The web build links Box2D from its
// own sources and keeps the library's timer (this file is native only).
#include <box2d/b2_timer.h>

#if defined(__linux__) || defined(__APPLE__)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
#else
b2Timer::b2Timer() = default;
#endif

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const { return 0.0f; }
