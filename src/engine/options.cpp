#include "engine/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace knack {

namespace {
template <class T>
bool Number(std::string_view s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

const char* UsageText() {
    return "usage: puzzle [options]\n"
           "  --headless            run without a window or audio device\n"
           "  --frames N            stop after N frames\n"
           "  --until-scene NAME    stop (exit 0) once scene NAME has been loaded; fail if --frames runs out first\n"
           "  --dt S                fixed frame time of headless runs in seconds (default 1/60)\n"
           "  --seed N              seed of the random numbers\n"
           "  --scene NAME          start at scene NAME instead of \"Menu\"\n"
           "  --replay FILE         read input from a replay file\n"
           "  --record FILE         write all input read into a replay file\n"
           "  --store DIR           keep the saved progress in DIR\n"
           "  --set KEY=VALUE       write an integer into the store before starting (repeatable)\n"
           "  --print-store         print every stored KEY=VALUE and exit\n"
           "  --log FILE            also write the log to FILE\n"
           "  --dump-state FILE     write what a player could observe at exit, as JSON\n"
           "  --screenshot FILE     write a PNG of the last frame\n"
           "  --scenes DIR          read scene files from DIR\n"
           "  --sdk-config FILE     behaviour of the ad, push and rate-prompt stand-ins\n"
           "  --sdk KEY=VALUE       one setting of the stand-ins (repeatable; overrides the file)\n"
           "  --help                show this text\n";
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string_view v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--print-store") {
            o.printStore = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            if (!Number(v, o.frames) || o.frames < 0) {
                error = "--frames needs a whole number of frames, 0 or more";
                return false;
            }
        } else if (a == "--until-scene") {
            if (!value(v)) return false;
            o.untilScene = v;
        } else if (a == "--dt") {
            if (!value(v)) return false;
            if (!Number(v, o.dt) || !(o.dt > 0) || o.dt > 1.0 / 3.0 || !std::isfinite(o.dt)) {
                error = "--dt needs a frame time in seconds, above 0 and at most 1/3";
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (!Number(v, o.seed)) {
                error = "--seed needs a whole number";
                return false;
            }
        } else if (a == "--scene") {
            if (!value(v)) return false;
            o.scene = v;
        } else if (a == "--replay") {
            if (!value(v)) return false;
            o.replay = v;
        } else if (a == "--record") {
            if (!value(v)) return false;
            o.record = v;
        } else if (a == "--store") {
            if (!value(v)) return false;
            o.storeDir = v;
        } else if (a == "--set") {
            if (!value(v)) return false;
            auto eq = v.find('=');
            int32_t n = 0;
            if (eq == std::string_view::npos || eq == 0 || !Number(v.substr(eq + 1), n)) {
                error = "--set needs KEY=VALUE with a 32-bit whole number, as in --set level=5";
                return false;
            }
            o.sets.emplace_back(std::string(v.substr(0, eq)), n);
        } else if (a == "--log") {
            if (!value(v)) return false;
            o.logFile = v;
        } else if (a == "--dump-state") {
            if (!value(v)) return false;
            o.dumpState = v;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            o.screenshot = v;
        } else if (a == "--scenes") {
            if (!value(v)) return false;
            o.scenesDir = v;
        } else if (a == "--sdk-config") {
            if (!value(v)) return false;
            o.sdkConfig = v;
        } else if (a == "--sdk") {
            if (!value(v)) return false;
            auto eq = v.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                error = "--sdk needs KEY=VALUE, as in --sdk video.fill=0";
                return false;
            }
            o.sdkSets.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
        } else {
            error = "unknown option '" + std::string(a) + "' (see --help)";
            return false;
        }
    }
    return true;
}

}  // namespace knack
