// Command-line options of the game: one table parses them and prints --help.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/status.h"

namespace knack {

/// Every field has a default, so tests can name only what they set:
/// Options{.scene = "3", .storeDir = dir}.
struct Options {
    bool headless = false;
    long frames = -1;                  ///< stop after this many frames (-1: run until quit)
    std::string untilScene{};            ///< stop once this scene has been loaded
    double dt = 1.0 / 60.0;            ///< fixed frame time of headless runs, seconds
    uint64_t seed = 1;                 ///< seed of the random numbers (see seedGiven)
    bool seedGiven = false;            ///< --seed was given: it wins over a replay's seed and the clock
    std::string scene = "Menu";        ///< first scene
    std::string replay{};                ///< replay file to read input from
    std::string record{};                ///< file to record input into
    std::string storeDir{};              ///< store folder ("" = the per-user folder)
    std::vector<std::pair<std::string, int32_t>> sets{};  ///< --set KEY=VALUE
    bool printStore = false;
    std::string logFile{};
    std::string dumpState{};             ///< write the observable state as JSON at exit
    std::string screenshot{};            ///< write a PNG of the last frame
    std::string scenesDir{};             ///< folder of scene files ("" = the game's own)
    std::string sdkConfig{};             ///< config file of the SDK stand-ins
    std::vector<std::pair<std::string, std::string>> sdkSets{};  ///< --sdk KEY=VALUE
    bool help = false;
};

/// Parses argv; a bad option fails with a one-line message.
Result<Options> ParseOptions(int argc, char** argv);
/// The --help text: every option, then the exit codes.
const std::string& UsageText();

}  // namespace knack
