// A still screen's cost beside Godot 3's low-processor mode: the game on a
// static level screen (scene 3) and a Godot 3 project showing one label with
// low-processor mode on (bench/peers/godot_static), each in its own window
// and process for the same seconds, in turn; CPU seconds (user + system, all
// threads) per wall second, of the whole run and once running. Printed, never
// asserted. Needs a display (DISPLAY=:N); without Godot 3 it says how to
// install it. Arguments: [seconds a run, default 10, at least 4] [rounds, default 3].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sdl_backend.h"
#include "peer_process.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf("static level screen (scene 3) beside Godot 3 in low-processor mode, %d s a run:\n", seconds);
    if (knack::Status display = knack::DisplayAvailable(); !display) {
        std::printf("  skipped (%s)\n", display.message().c_str());
        return 0;
    }
    std::string godot = bench::FindPeer("godot3", "godot3");
    if (godot.empty()) return 0;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "knack-idle-bench";
    std::filesystem::remove_all(dir);
    std::string game = (std::filesystem::path(argv[0]).parent_path().parent_path() / "puzzle").string();
    auto gameRun = [&](int round) {
        std::string store = (dir / ("store" + std::to_string(round))).string();
        return std::vector<std::string>{game, "--scene", "3", "--frames", std::to_string(seconds * 60),
                                        "--store", store};
    };
    auto peerRun = [&](int) {
        return std::vector<std::string>{godot, "--path", bench::PeerDir("godot_static"),
                                        "seconds=" + std::to_string(seconds)};
    };
    // No sound device for the game: the Godot project plays nothing either.
    bench::CpuRates rates = bench::MeasureCpuRates(gameRun, peerRun, seconds, rounds, {"SDL_AUDIODRIVER=none"});
    bench::PrintCpuRates(rates, "Godot", "goal <= 1.0");
    std::filesystem::remove_all(dir);
    return 0;
}
