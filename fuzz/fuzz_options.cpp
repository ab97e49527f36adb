// Fuzzes the command line: the input's bytes, split at NUL bytes, are the
// arguments after the program's name. Every command line is parsed or
// refused; nothing else may happen. What counts as a finding:
// - a refusal that is not one printable line of bounded length (names are
//   quoted clipped, so a megabyte argument still makes a short message);
// - an accepted line that gives a single option twice, leaves a text
//   option it names empty, or holds a number out of its range;
// - an accepted line that, written back as arguments from what was parsed,
//   does not parse to the same options.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/options.h"
#include "option_parse.h"
#include "platform/number_text.h"

namespace {


/// The options --help lists, and whether each takes a value.
struct Listed {
    std::string name;
    bool takesValue = false;
    bool repeats = false;
};

const std::vector<Listed>& ListedOptions() {
    static const std::vector<Listed> listed = [] {
        std::vector<Listed> out;
        std::istringstream help(knack::UsageText());
        std::string line;
        while (std::getline(help, line)) {
            std::istringstream words(line);
            std::string name, value;
            words >> name;
            if (name.rfind("--", 0) != 0) continue;
            Listed l{name};
            if (words >> value) l.takesValue = value == "N" || value == "S" || value == "NAME" || value == "FILE" ||
                                              value == "DIR" || value == "KEY=VALUE";
            l.repeats = line.find("(repeatable") != std::string::npos;
            out.push_back(l);
        }
        return out;
    }();
    return listed;
}


/// The arguments that ask for `o` again.
std::vector<std::string> Arguments(const knack::Options& o) {
    std::vector<std::string> a;
    auto text = [&](const char* name, const std::string& v, const std::string& unset) {
        if (v != unset) a.insert(a.end(), {name, v});
    };
    if (o.headless) a.push_back("--headless");
    if (o.frames >= 0) a.insert(a.end(), {"--frames", std::to_string(o.frames)});
    text("--until-scene", o.untilScene, "");
    if (o.dt != 1.0 / 60.0) a.insert(a.end(), {"--dt", knack::ShortestText(o.dt)});
    if (o.seedGiven) a.insert(a.end(), {"--seed", std::to_string(o.seed)});
    text("--scene", o.scene, "Menu");
    text("--replay", o.replay, "");
    text("--record", o.record, "");
    text("--store", o.storeDir, "");
    for (const auto& [k, v] : o.sets) a.insert(a.end(), {"--set", k + "=" + std::to_string(v)});
    if (o.printStore) a.push_back("--print-store");
    text("--log", o.logFile, "");
    text("--dump-state", o.dumpState, "");
    text("--screenshot", o.screenshot, "");
    text("--scenes", o.scenesDir, "");
    text("--sdk-config", o.sdkConfig, "");
    for (const auto& [k, v] : o.sdkSets) a.insert(a.end(), {"--sdk", k + "=" + v});
    if (o.help) a.push_back("--help");
    return a;
}

bool Same(const knack::Options& a, const knack::Options& b) {
    return a.headless == b.headless && a.frames == b.frames && a.untilScene == b.untilScene && a.dt == b.dt &&
           a.seed == b.seed && a.seedGiven == b.seedGiven && a.scene == b.scene && a.replay == b.replay &&
           a.record == b.record && a.storeDir == b.storeDir && a.sets == b.sets && a.printStore == b.printStore &&
           a.logFile == b.logFile && a.dumpState == b.dumpState && a.screenshot == b.screenshot &&
           a.scenesDir == b.scenesDir && a.sdkConfig == b.sdkConfig && a.sdkSets == b.sdkSets && a.help == b.help;
}

/// The value of text option `name` in `o`, or null for other options.
const std::string* TextOf(const knack::Options& o, std::string_view name) {
    if (name == "--until-scene") return &o.untilScene;
    if (name == "--scene") return &o.scene;
    if (name == "--replay") return &o.replay;
    if (name == "--record") return &o.record;
    if (name == "--store") return &o.storeDir;
    if (name == "--log") return &o.logFile;
    if (name == "--dump-state") return &o.dumpState;
    if (name == "--screenshot") return &o.screenshot;
    if (name == "--scenes") return &o.scenesDir;
    if (name == "--sdk-config") return &o.sdkConfig;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (args.size() == 64) break;  // longer command lines say nothing new
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();

    knack::Result<knack::Options> parsed = fuzzing::ParseArgs(args);
    if (!parsed) {
        fuzzing::CheckRefusal(parsed.message());
        return 0;
    }
    const knack::Options& o = *parsed;
    // Every argument that spells an option is one: a value that does is refused.
    for (const Listed& l : ListedOptions()) {
        size_t count = 0;
        for (const std::string& a : args) count += a == l.name;
        if (count > 1 && !l.repeats) std::abort();
        if (count > 0 && l.takesValue) {
            if (const std::string* v = TextOf(o, l.name); v && v->empty()) std::abort();
        }
    }
    if (o.frames < -1 || !(o.dt > 0 && o.dt <= 1.0 / 3.0)) std::abort();
    for (const auto& [k, v] : o.sets) {
        if (k.empty()) std::abort();
    }
    for (const auto& [k, v] : o.sdkSets) {
        if (k.empty()) std::abort();
    }
    knack::Result<knack::Options> again = fuzzing::ParseArgs(Arguments(o));
    if (!again || !Same(o, *again)) std::abort();
    return 0;
}
