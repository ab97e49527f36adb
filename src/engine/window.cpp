#include "engine/window.h"
#include "engine/start_mark.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace knack {

Letterbox LetterboxFor(int outW, int outH) {
    Letterbox b;
    if (outW <= 0 || outH <= 0) return b;
    b.scale = std::min(static_cast<float>(outW) / kViewWidth, static_cast<float>(outH) / kViewHeight);
    b.w = kViewWidth * b.scale;
    b.h = kViewHeight * b.scale;
    b.x = (static_cast<float>(outW) - b.w) / 2;
    b.y = (static_cast<float>(outH) - b.h) / 2;
    return b;
}

Vec2 WindowToGameView(Vec2 p, int outW, int outH) {
    Letterbox b = LetterboxFor(outW, outH);
    Vec2 logical{(p.x - b.x) / b.scale, (p.y - b.y) / b.scale};
    return LogicalToGameView(logical);
}

// Read and written without C++ streams: the first stream a process makes
// sets up its locale, some 600 kB of library pages, and the window's start
// needs none.
std::optional<WindowState> ParseWindowState(const std::string& text) {
    // Five whole numbers apart by white space; what follows them is not read.
    long v[5] = {};
    const char* p = text.c_str();
    for (long& n : v) {
        char* end = nullptr;
        errno = 0;
        n = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || n < INT_MIN || n > INT_MAX) return std::nullopt;
        p = end;
    }
    WindowState s;
    s.x = static_cast<int>(v[0]);
    s.y = static_cast<int>(v[1]);
    s.w = static_cast<int>(v[2]);
    s.h = static_cast<int>(v[3]);
    const long fs = v[4];
    if (s.w < 160 || s.h < 90 || s.w > 16384 || s.h > 16384 || (fs != 0 && fs != 1)) return std::nullopt;
    s.fullscreen = fs == 1;
    return s;
}

std::string FormatWindowState(const WindowState& s) {
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %d %d\n", s.x, s.y, s.w, s.h, s.fullscreen ? 1 : 0);
    return line;
}

WindowState ClampToDisplays(WindowState s, const std::vector<DisplayArea>& displays) {
    if (displays.empty()) return s;
    auto overlap = [&s](const DisplayArea& d) {
        long w = std::min(s.x + s.w, d.x + d.w) - std::max(s.x, d.x);
        long h = std::min(s.y + s.h, d.y + d.h) - std::max(s.y, d.y);
        return w > 0 && h > 0 ? w * h : 0L;
    };
    const DisplayArea* best = &displays.front();
    for (const DisplayArea& d : displays) {
        if (overlap(d) > overlap(*best)) best = &d;
    }
    const DisplayArea& d = *best;
    s.w = std::min(s.w, d.w);
    s.h = std::min(s.h, d.h);
    if (s.x == 0 && s.y == 0) return s;  // centred on opening
    s.x = std::clamp(s.x, d.x, d.x + d.w - s.w);
    s.y = std::clamp(s.y, d.y, d.y + d.h - s.h);
    return s;
}

WindowDrawing ChooseWindowDrawing(const DisplayFacts& facts) {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    if (!facts.renderDriverHint.empty()) {
        return lower(facts.renderDriverHint) == "software" ? WindowDrawing::Software : WindowDrawing::Accelerated;
    }
    // Mesa reads the variable as a boolean.
    std::string soft = lower(facts.alwaysSoftwareGl);
    if (soft == "1" || soft == "true" || soft == "yes" || soft == "y") return WindowDrawing::Software;
    if (facts.videoDriver == "x11" && facts.directRendering == false) return WindowDrawing::Software;
    return WindowDrawing::Accelerated;
}

void MarkStartStep(const char* step) { WriteStartMark(step); }

void PagesAhead::Start(void* data, size_t bytes) {
    Wait();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!data || bytes == 0) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    // The whole pages the block touches (madvise takes a page-aligned start).
    const auto size = static_cast<uintptr_t>(page);
    const uintptr_t from = reinterpret_cast<uintptr_t>(data) / size * size;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes + size - 1) / size * size;
    try {
        // Writable and present, as a write would make them, with nothing
        // written: the drawing thread may write the same pages meanwhile.
        // From the last piece back to the first: the first frame's clear
        // writes from the first row on, and the two meet once, not at every page.
        thread_ = std::thread([from, to, size] {
            const uintptr_t piece = 16 * size;
            for (uintptr_t end = to; end > from;) {
                const uintptr_t begin = end - from > piece ? end - piece : from;
                if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0) return;
                end = begin;
            }
        });
        // Started on this thread's processor, it would wait there until the
        // system moves it: it goes to the others this process may use.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int here = ::sched_getcpu();
        const size_t cpu = here >= 0 ? static_cast<size_t>(here) : CPU_SETSIZE;
        if (cpu < CPU_SETSIZE && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_ISSET(cpu, &allowed) &&
            CPU_COUNT(&allowed) > 1) {
            CPU_CLR(cpu, &allowed);
            (void)::pthread_setaffinity_np(thread_.native_handle(), sizeof allowed, &allowed);
        }
    } catch (const std::system_error&) {
        // No thread to be had: the pages come on first use.
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void PagesAhead::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace knack
