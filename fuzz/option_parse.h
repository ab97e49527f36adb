// What the command-line fuzz targets share: parsing a list of arguments as
// the game's command line, and the rule for a refusal's message.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/options.h"

namespace fuzzing {

// Messages quote at most 80 characters of a name (each at most a 4-byte
// escape) besides their own words.
constexpr size_t kLongestMessage = 800;

/// The arguments parsed as `puzzle ARGS...`.
inline knack::Result<knack::Options> ParseArgs(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::string program = "puzzle";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    return knack::ParseOptions(static_cast<int>(argv.size()), argv.data());
}

/// A refusal is one short line of printable characters; anything else is a finding.
inline void CheckRefusal(const std::string& m) {
    if (m.empty() || m.size() > kLongestMessage) std::abort();
    for (char c : m) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
}

}  // namespace fuzzing
