/*
 * Turns argv into an Options value and builds the help text. Both walk kOptions, where a row ties
 * a spelling to a handler that checks the value text and writes one field or adds one setting.
 * ParseOptions finds the row, decides from it whether the next argument is a value, and calls the
 * handler; the first failure ends the parse and its message comes back in place of the options.
 * Each option is checked alone here, with no rule about which ones may be combined.
 */
#include "engine/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/text_file.h"
#include "platform/number_text.h"

namespace knack {

namespace {

/// Splits "KEY=VALUE" with a non-empty key; false when there is no such split.
bool KeyValue(std::string_view v, std::string& key, std::string_view& value) {
    // The split is at the first '=', so the value may hold more of them: "a=b=c" gives key "a" and
    // value "b=c". An empty value passes, so "--sdk a=" stores an empty string. The value is a
    // view into `v`, so a handler that keeps it must copy it.
    auto eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    key = std::string(v.substr(0, eq));
    value = v.substr(eq + 1);
    return true;
}

/// Stores the option's value as text in the member.
template <std::string Options::*Member>
Status Text(Options& o, std::string_view v) {
    o.*Member = std::string(v);
    return Status::Ok();
}

/// Sets a flag that takes no value.
template <bool Options::*Member>
Status Flag(Options& o, std::string_view) {
    // The ignored argument is an empty view: ParseOptions takes no value for a row whose `value`
    // is null.
    o.*Member = true;
    return Status::Ok();
}

Status Frames(Options& o, std::string_view v) {
    // In Options a negative count means no limit, so "--frames -1" is refused here rather than
    // quietly running until quit. 0 is accepted.
    if (!ParseNumber(v, o.frames) || o.frames < 0) {
        return Status::Fail("--frames needs a whole number of frames from 0 to " +
                            std::to_string(std::numeric_limits<long>::max()));
    }
    return Status::Ok();
}

Status FrameTime(Options& o, std::string_view v) {
    // Written as !(dt > 0) rather than dt <= 0 so that NaN is refused too, since comparisons with
    // NaN are false. The upper bound is inclusive.
    if (!ParseNumber(v, o.dt) || !(o.dt > 0) || o.dt > 1.0 / 3.0 || !std::isfinite(o.dt)) {
        return Status::Fail("--dt needs a frame time in seconds, above 0 and at most 1/3");
    }
    return Status::Ok();
}

Status Seed(Options& o, std::string_view v) {
    if (!ParseNumber(v, o.seed)) return Status::Fail("--seed needs a whole number");
    // The default seed is 1 as well, so without this flag "--seed 1" could not be told from no
    // --seed at all.
    o.seedGiven = true;
    return Status::Ok();
}

Status StoreSet(Options& o, std::string_view v) {
    std::string key;
    std::string_view value;
    int32_t n = 0;
    if (!KeyValue(v, key, value) || !ParseNumber(value, n)) {
        return Status::Fail("--set needs KEY=VALUE with a 32-bit whole number, as in --set level=5");
    }
    // Pairs are kept in the order given, and a repeated key is not merged: "--set level=1 --set
    // level=5" leaves both, with 5 last.
    o.sets.emplace_back(std::move(key), n);
    return Status::Ok();
}

Status SdkSet(Options& o, std::string_view v) {
    std::string key;
    std::string_view value;
    if (!KeyValue(v, key, value)) return Status::Fail("--sdk needs KEY=VALUE, as in --sdk video.fill=0");
    o.sdkSets.emplace_back(std::move(key), std::string(value));
    return Status::Ok();
}

// One row of the table. A non-null `value` does more than label the help: it makes ParseOptions
// consume the next argument. `apply` is a plain function pointer, which is why Text and Flag take
// their member as a template argument instead of capturing it.
struct OptionDecl {
    const char* name;
    const char* alias;  ///< a second spelling, or null
    const char* value;  ///< what the value is called in --help; null for a flag
    const char* help;
    Status (*apply)(Options&, std::string_view);
    bool repeats = false;  ///< may be given more than once (each adds a setting)
};

// In the order --help lists them.
const OptionDecl kOptions[] = {
    {"--headless", nullptr, nullptr, "run without a window or audio device", Flag<&Options::headless>},
    {"--frames", nullptr, "N", "stop after N frames (a headless --replay without it: 60 s after its last event)",
     Frames},
    {"--until-scene", nullptr, "NAME",
     "stop (exit 0) once scene NAME has been loaded; fail if --frames runs out first", Text<&Options::untilScene>},
    {"--dt", nullptr, "S", "fixed frame time of headless runs in seconds (default 1/60)", FrameTime},
    {"--seed", nullptr, "N",
     "seed of the random numbers (default: a replay's own seed, else 1 headless and the clock in a window)", Seed},
    {"--scene", nullptr, "NAME", "start at scene NAME instead of \"Menu\"", Text<&Options::scene>},
    {"--replay", nullptr, "FILE", "read input from a replay file", Text<&Options::replay>},
    {"--record", nullptr, "FILE", "write all input read into a replay file", Text<&Options::record>},
    {"--store", nullptr, "DIR", "keep the saved progress in DIR", Text<&Options::storeDir>},
    {"--set", nullptr, "KEY=VALUE", "write an integer into the store before starting (repeatable)", StoreSet, true},
    {"--print-store", nullptr, nullptr, "print every stored KEY=VALUE and exit", Flag<&Options::printStore>},
    {"--log", nullptr, "FILE", "also write the log to FILE", Text<&Options::logFile>},
    {"--dump-state", nullptr, "FILE", "write what a player could observe at exit, as JSON", Text<&Options::dumpState>},
    {"--screenshot", nullptr, "FILE", "write a PNG of the last frame", Text<&Options::screenshot>},
    {"--scenes", nullptr, "DIR", "read scene files from DIR", Text<&Options::scenesDir>},
    {"--sdk-config", nullptr, "FILE", "behaviour of the ad, push and rate-prompt stand-ins", Text<&Options::sdkConfig>},
    {"--sdk", nullptr, "KEY=VALUE", "one setting of the stand-ins (repeatable; overrides the file)", SdkSet, true},
    {"--help", "-h", nullptr, "show this text", Flag<&Options::help>},
};

struct ExitCodeDoc {
    ExitCode code;
    const char* meaning;
};

// Read by BuildUsage alone, so a new exit code needs a row added by hand before --help shows it.
const ExitCodeDoc kExitCodes[] = {
    {ExitCode::Ok, "ran to its end: frames done (a headless replay: 60 s after its last event), --until-scene reached, or the window closed"},
    {ExitCode::NotReached, "no display to open a window on, or --until-scene's scene not reached in time"},
    {ExitCode::Refused, "options, scene files, store or replay refused before the first frame"},
    {ExitCode::RunError, "an error during play (a replay line naming no object, ...)"},
    {ExitCode::OutputError, "an output (--screenshot, --dump-state, --log, --record) could not be written whole"},
};

// The whole argument must match, so "--seed=5" and shortened names are unknown. The result points
// into the static table and is the same for both spellings, which lets ParseOptions spot repeats
// by comparing pointers: "--help -h" counts as given twice.
const OptionDecl* Find(std::string_view arg) {
    for (const OptionDecl& d : kOptions) {
        if (arg == d.name || (d.alias && arg == d.alias)) return &d;
    }
    return nullptr;
}

std::string BuildUsage() {
    constexpr size_t kColumn = 22;
    std::string out = "usage: puzzle [options]\n";
    for (const OptionDecl& d : kOptions) {
        std::string left = d.name;
        if (d.value) left += std::string(" ") + d.value;
        // Pads the left part to kColumn characters: "--sdk-config FILE" has 17, so 5 spaces
        // follow. A left part of 22 or more gets one space; without that case the unsigned
        // subtraction would wrap around to a huge count.
        out += "  " + left + std::string(left.size() < kColumn ? kColumn - left.size() : 1, ' ') + d.help + "\n";
    }
    out += "exit codes:\n";
    for (const ExitCodeDoc& e : kExitCodes) out += "  " + std::to_string(ToInt(e.code)) + "  " + e.meaning + "\n";
    return out;
}

}  // namespace

const std::string& UsageText() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::string text = BuildUsage();
    return text;
}

Result<Options> ParseOptions(int argc, char** argv) {
    Options o;
    std::vector<const OptionDecl*> given;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const OptionDecl* d = Find(arg);
        if (!d) return Result<Options>::Fail("unknown option '" + Clipped(arg) + "' (see --help)");
        // A second --frames or --store would silently win over the first;
        // which one the caller meant is not ours to guess.
        if (!d->repeats && std::find(given.begin(), given.end(), d) != given.end()) {
            return Result<Options>::Fail(std::string(d->name) + " is given twice; give it once");
        }
        given.push_back(d);
        std::string_view value;
        if (d->value) {
            std::string needs = std::string(arg) + " needs a value (" + d->value + ")";
            if (i + 1 >= argc) return Result<Options>::Fail(needs);
            // Moving `i` here keeps the loop from reading the value as an option. Values beginning
            // with a dash are let through unless they spell an option exactly: "--frames -5"
            // reaches Frames, which refuses it, and a file named "--log" can still be given as
            // "./--log".
            value = argv[++i];
            // "--store --headless": the value was forgotten, and taking the
            // next option as a folder name would run with a surprising store.
            if (Find(value)) return Result<Options>::Fail(needs + ", not the option " + std::string(value));
            // An empty value reads as "not given" further on: --store "" would
            // play on the player's own save folder, --log "" log nowhere.
            if (value.empty()) return Result<Options>::Fail(needs + ", not an empty one");
        }
        // For a flag `value` is still the empty view. Handler messages pass through Printable
        // here, so a new handler need not do it itself.
        if (Status st = d->apply(o, value); !st) return Status::Fail(Printable(st.message()));
    }
    // --help sets its flag without ending the loop, so "--help --bogus" still fails.
    return o;
}

}  // namespace knack
