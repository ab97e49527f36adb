// The start's step marks, header-only so that the bare SDL2 program the
// benches compare the game with writes them exactly as the game does while
// linking nothing of the game.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace knack {

/// With KNACK_START_MARKS set, writes "start-mark STEP NS" (CLOCK_MONOTONIC)
/// to standard error; otherwise nothing.
inline void WriteStartMark(const char* step) {
    static const bool marks = std::getenv("KNACK_START_MARKS") != nullptr;
    if (!marks) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "start-mark %s %lld\n", step,
                 static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec));
}

}  // namespace knack
