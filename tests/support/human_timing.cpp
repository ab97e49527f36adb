#include "support/human_timing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::vector<ReplayLine> ParseReplay(const std::string& text) {
    std::vector<ReplayLine> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t end = line.find_first_not_of("0123456789", start);
        if (end == start || end == std::string::npos || line[end] != ' ') {
            throw std::invalid_argument("line " + std::to_string(number) + " has no frame number: " + line);
        }
        std::string event = line.substr(end + 1);
        while (!event.empty() && (event.back() == '\r')) event.pop_back();
        out.push_back({std::stoull(line.substr(start, end - start)), event});
    }
    return out;
}

std::string FormatReplay(const std::vector<ReplayLine>& events) {
    std::string out;
    for (const ReplayLine& e : events) out += std::to_string(e.frame) + " " + e.event + "\n";
    return out;
}

DeviceUse UseOf(const std::string& event) {
    std::istringstream in(event);
    std::string what, a, b;
    in >> what >> a >> b;
    DeviceUse use;
    auto kindOf = [](const std::string& verb) {
        return verb == "down" ? DeviceUse::Press : verb == "up" ? DeviceUse::Release : DeviceUse::Other;
    };
    if (what == "key") {  // key down Left
        use.kind = kindOf(a);
        use.device = use.hand = "key " + b;
    } else if (what == "pointer") {  // pointer down 640 360
        use.kind = kindOf(a);
        use.device = "pointer";
        use.hand = "hand";
    } else if (what == "touch") {  // touch 1 down 100 200
        use.kind = kindOf(b);
        use.device = "touch " + a;
        use.hand = "hand";
    } else if (what == "right") {  // right down 640 360: the mouse's two fingers
        use.kind = kindOf(a);
        use.device = "right";
        use.hand = "hand";
    } else {  // accel, gyro, text
        use.device = use.hand = what;
    }
    return use;
}

std::vector<Action> ActionsOf(const std::vector<ReplayLine>& events) {
    // Where each event's action reaches at least: a press reaches the
    // device's release, or its last event when it is never released.
    std::vector<size_t> reach(events.size());
    std::map<std::string, size_t> heldSince;
    for (size_t i = 0; i < events.size(); ++i) {
        reach[i] = i;
        DeviceUse use = UseOf(events[i].event);
        auto held = heldSince.find(use.device);
        if (held != heldSince.end()) reach[held->second] = i;
        if (use.kind == DeviceUse::Press) heldSince[use.device] = i;
        if (use.kind == DeviceUse::Release) heldSince.erase(use.device);
    }
    std::vector<Action> actions;
    for (size_t i = 0; i < events.size(); ++i) {
        bool joins = !actions.empty() &&
                     (i <= actions.back().last || events[i].frame <= events[actions.back().last].frame + 1);
        if (!joins) actions.push_back({i, i});
        actions.back().last = std::max({actions.back().last, i, reach[i]});
    }
    return actions;
}

namespace {

/// A uniform number in [lo, hi] from the generator's raw output, so the same
/// seed gives the same variant whichever standard library runs it.
double Uniform(std::mt19937& random, double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(random()) / 4294967295.0);
}

}  // namespace

std::vector<ReplayLine> HumanVariant(const std::vector<ReplayLine>& replay, const HumanSpread& spread,
                                      uint32_t seed) {
    std::mt19937 random(seed);
    const double scale = spread.outFps / spread.fps;  // variant frames per replay frame
    std::vector<ReplayLine> out = replay;
    std::map<std::string, int64_t> busyUntil;  // last frame each device was used in
    int64_t lastStart = -1;
    for (const Action& action : ActionsOf(replay)) {
        const double shift = Uniform(random, -spread.shiftMs, spread.shiftMs) * spread.outFps / 1000;
        const double factor = Uniform(random, 1 - spread.stretch, 1 + spread.stretch);
        const uint64_t from = replay[action.first].frame;
        int64_t start = 0;
        if (from > 0) {
            start = std::max<int64_t>(0, std::llround(static_cast<double>(from) * scale + shift));
            start = std::max(start, lastStart + 1);
            for (size_t i = action.first; i <= action.last; ++i) {
                auto busy = busyUntil.find(UseOf(replay[i].event).hand);
                if (busy != busyUntil.end()) start = std::max(start, busy->second + 1);
            }
        }
        lastStart = start;
        int64_t previous = start;
        for (size_t i = action.first; i <= action.last; ++i) {
            int64_t at = start + std::llround(static_cast<double>(replay[i].frame - from) * scale * factor);
            bool laterFrame = i > action.first && replay[i].frame > replay[i - 1].frame;
            at = std::max(at, previous + (laterFrame ? 1 : 0));
            out[i].frame = static_cast<uint64_t>(at);
            previous = at;
            busyUntil[UseOf(replay[i].event).hand] = at;
        }
    }
    // A long action of one hand may still run when the next one, of another
    // device, starts: the lines interleave, each device's own order kept.
    std::stable_sort(out.begin(), out.end(),
                     [](const ReplayLine& a, const ReplayLine& b) { return a.frame < b.frame; });
    return out;
}

}  // namespace testing_support
