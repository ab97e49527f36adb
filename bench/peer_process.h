// Peer programs run beside the game: another engine's program started as a
// child process (no shell: the arguments go to the program as they are), its
// output read back, its CPU time and wall time measured, stopped when it runs
// past a time limit. A peer that is not installed is reported with how to
// install it, and the benchmark goes on with its other figures.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace bench {

/// The full path of `program` on PATH, or "" when it is not there.
inline std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string dir = dirs.substr(from, to - from);
        std::string full = (dir.empty() ? "." : dir) + "/" + program;
        if (access(full.c_str(), X_OK) == 0) return full;
        from = to + 1;
    }
    return "";
}

/// The peer's program, or "" after printing that it is missing and how to
/// install it.
inline std::string FindPeer(const std::string& program, const std::string& package) {
    std::string found = FindOnPath(program);
    if (found.empty()) {
        std::printf("peer %s: not installed (sudo apt-get install %s, or bash scripts/setup.sh --bench); "
                    "its figures are left out\n",
                    program.c_str(), package.c_str());
    }
    return found;
}

/// CPU seconds (user + system, all threads) a running process has used so
/// far, from /proc; -1 when it cannot be read. Clock ticks: 10 ms steps.
inline double CpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // the name may hold spaces and brackets
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14 || i == 15) ticks += std::strtod(f.c_str(), nullptr);  // utime, stime
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;      ///< -1 when it ended by a signal
    std::string out;        ///< its standard output
    double wallSeconds = 0;
    double cpuSeconds = 0;  ///< user + system time of the child
    long maxRssKb = 0;
    /// CPU seconds used by each time asked for (seconds after the start), -1
    /// where it had ended by then.
    std::vector<double> cpuAt;
    /// CPU seconds per wall second between the first and the last time asked
    /// for: the cost once running, its start left out; -1 when not known.
    double RunningRate(const std::vector<double>& sampleAt) const {
        if (cpuAt.size() < 2 || cpuAt.front() < 0 || cpuAt.back() < 0) return -1;
        return (cpuAt.back() - cpuAt.front()) / (sampleAt.back() - sampleAt.front());
    }
};

/// Runs `args` (args[0] a full path) to its end or for at most
/// `timeoutSeconds` (then it is killed), with `extraEnv` ("NAME=value") added
/// to this process's environment. Its standard output is kept, its errors
/// thrown away. Its CPU time so far is read at each of `sampleAt` (seconds
/// after the start, rising).
inline ChildRun RunChild(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& extraEnv = {}, const std::vector<double>& sampleAt = {}) {
    using Clock = std::chrono::steady_clock;
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFd[2];
    if (pipe(pipeFd) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    auto t0 = Clock::now();
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (failed != 0) {
        close(pipeFd[0]);
        return run;
    }
    run.started = true;
    auto deadline = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    char buf[4096];
    bool open = true;
    auto sampleTime = [&](size_t i) {
        return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sampleAt[i]));
    };
    for (;;) {
        auto now = Clock::now();
        while (open && run.cpuAt.size() < sampleAt.size() && now >= sampleTime(run.cpuAt.size())) {
            run.cpuAt.push_back(CpuSecondsOf(pid));
        }
        if (!open) {  // ended: the samples still to come are marked as missed
            run.cpuAt.resize(sampleAt.size(), -1);
            break;
        }
        auto until = deadline;
        if (run.cpuAt.size() < sampleAt.size()) until = std::min(until, sampleTime(run.cpuAt.size()));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        if (now >= deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            open = false;
            continue;
        }
        pollfd p{pipeFd[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 1)));
        if (ready < 0) {
            if (errno != EINTR) open = false;
        } else if (ready > 0) {
            ssize_t n = read(pipeFd[0], buf, sizeof buf);
            if (n <= 0) {
                open = false;  // end of its output: it is ending
            } else {
                run.out.append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(pipeFd[0]);
    // Its output has ended; it may still take a moment to exit, not past the limit.
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, WNOHANG, &use) == 0) {
        if (Clock::now() >= deadline && !run.timedOut) {
            run.timedOut = true;
            kill(pid, SIGKILL);
        }
        usleep(5000);
    }
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                     static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    run.maxRssKb = use.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The number after "key=" in a line of `out` that starts with `prefix`
/// ("figure busiest", "check player_x"), or nothing.
inline std::optional<double> PeerValue(const std::string& out, const std::string& prefix, const std::string& key) {
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.rfind(prefix + " ", 0) != 0 && line.rfind(prefix + "=", 0) != 0) continue;
        size_t k = line.find(key + "=");
        if (k == std::string::npos) continue;
        const char* from = line.c_str() + k + key.size() + 1;
        char* stop = nullptr;
        double v = std::strtod(from, &stop);
        if (stop != from) return v;
    }
    return std::nullopt;
}

/// A checked value a peer printed ("check NAME=VALUE").
inline std::optional<double> PeerCheck(const std::string& out, const std::string& name) {
    return PeerValue(out, "check " + name, name);
}

/// The median microseconds of a timed figure a peer printed, or nothing.
inline std::optional<double> PeerMedian(const std::string& out, const std::string& name) {
    return PeerValue(out, "figure " + name, "median_us");
}

/// Where the peer programs are (bench/peers in the source tree).
inline std::string PeerDir(const std::string& name) { return std::string(KNACK_SOURCE_DIR) + "/bench/peers/" + name; }

/// Runs a LÖVE peer program headless and returns its output, or nothing
/// (after saying why) when love is missing or the run failed.
inline std::optional<std::string> RunLovePeer(const std::string& name, const std::vector<std::string>& options,
                                              double timeoutSeconds) {
    std::string love = FindPeer("love", "love");
    if (love.empty()) return std::nullopt;
    std::vector<std::string> args = {love, PeerDir(name)};
    args.insert(args.end(), options.begin(), options.end());
    ChildRun run = RunChild(args, timeoutSeconds);
    if (!run.started || run.timedOut || run.exitCode != 0) {
        std::printf("peer love %s: %s\n", name.c_str(),
                    !run.started ? "could not be started"
                    : run.timedOut ? "ran past its time limit and was stopped"
                                   : "did not end cleanly");
        return std::nullopt;
    }
    return run.out;
}

/// "1 round", "7 rounds".
inline std::string RoundsText(size_t n) { return std::to_string(n) + (n == 1 ? " round" : " rounds"); }

/// Runs `game(round)` and `peer(round)` back to back `rounds` times, the game
/// first in even rounds and the peer first in odd ones: the machine's speed
/// drifts, and neither side should always run on the one the other warmed.
inline void InTurns(int rounds, const std::function<void(int)>& game, const std::function<void(int)>& peer) {
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            game(i);
            peer(i);
        } else {
            peer(i);
            game(i);
        }
    }
}

/// The figures of a game and a peer measured in rounds (see InTurns): the
/// values from both sides that show the two simulations went the same way,
/// and frame times, compared as game / peer within each round so that the
/// machine's drift between rounds stays out of the ratio.
class PeerRounds {
  public:
    explicit PeerRounds(std::string peer) : peer_(std::move(peer)) {}

    /// Starts recording round `round` (counted from 0).
    void BeginRound(int round) { rounds_.push_back({round, {}}); }

    /// A value of this round from both sides (nothing when the peer printed none).
    void Check(std::string what, double game, std::optional<double> peer) {
        rounds_.back().checks.push_back({std::move(what), game, peer});
    }

    /// Median microseconds of a frame of this round, from both sides; a round
    /// where the peer printed no figure is left out of this one.
    void Time(const std::string& what, double game, std::optional<double> peer) {
        auto it = std::find_if(times_.begin(), times_.end(), [&](const Times& t) { return t.what == what; });
        if (it == times_.end()) it = times_.insert(times_.end(), Times{what, {}, {}});
        if (!peer) return;
        it->game.push_back(game);
        it->peer.push_back(*peer);
    }

    /// The first round's checks, then any check of a later round that differs
    /// from the first round's (the same input and seeds make the same runs).
    void PrintChecks() const {
        if (rounds_.empty()) return;
        const Round& first = rounds_.front();
        std::printf(" the two simulations (values from both sides, round %d):\n", first.round);
        for (const CheckValue& c : first.checks) Print(c);
        bool same = true;
        for (const Round& r : rounds_) {
            for (size_t i = 0; i < r.checks.size() && i < first.checks.size(); ++i) {
                if (r.checks[i] == first.checks[i]) continue;
                std::printf("  round %d differs from round %d:\n", r.round, first.round);
                Print(r.checks[i]);
                same = false;
            }
        }
        if (same) std::printf("  the same in every round (%s)\n", RoundsText(rounds_.size()).c_str());
    }

    /// Each frame time: the median of each side over the rounds, and the ratio
    /// game / peer of each round, min / median / max.
    void PrintTimes() const {
        std::printf(" frame times, logic and physics: medians over the rounds; game / %s round by round, "
                    "min / median / max:\n",
                    peer_.c_str());
        for (const Times& t : times_) {
            if (t.peer.empty()) {
                std::printf("  %-34s %s printed no figure\n", t.what.c_str(), peer_.c_str());
                continue;
            }
            std::vector<double> ratio;
            for (size_t i = 0; i < t.game.size(); ++i) ratio.push_back(t.game[i] / t.peer[i]);
            std::sort(ratio.begin(), ratio.end());
            std::printf("  %-34s game %7.2f us, %s %7.2f us: %.2f / %.2f / %.2fx (goal <= 1.0), %s\n",
                        t.what.c_str(), Median(t.game), peer_.c_str(), Median(t.peer), ratio.front(),
                        Median(ratio), ratio.back(), RoundsText(ratio.size()).c_str());
        }
    }

  private:
    struct CheckValue {
        std::string what;
        double game = 0;
        std::optional<double> peer;
        bool operator==(const CheckValue&) const = default;
    };
    struct Round {
        int round = 0;
        std::vector<CheckValue> checks;
    };
    struct Times {
        std::string what;
        std::vector<double> game, peer;  // one of each a round
    };

    void Print(const CheckValue& c) const {
        auto text = [](double v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, v == std::floor(v) ? "%.0f" : "%.3f", v);
            return std::string(buf);
        };
        std::printf("  %-46s game %9s   %s %9s\n", c.what.c_str(), text(c.game).c_str(), peer_.c_str(),
                    c.peer ? text(*c.peer).c_str() : "(not printed)");
    }

    std::string peer_;
    std::vector<Round> rounds_;
    std::vector<Times> times_;
};

/// The game's runs and a LÖVE peer's outputs, one of each a round (an output
/// is missing where that run failed); with LÖVE missing, one run of the game.
template <class Run>
struct BesideLove {
    bool withLove = false;
    std::vector<Run> game;
    std::vector<std::optional<std::string>> love;

    /// Says whether `key` of every game run is the first run's, whose the peer got.
    template <class Key>
    const char* EveryRound(const Key& key) const {
        bool same = std::all_of(game.begin(), game.end(), [&](const Run& r) { return key(r) == key(game.front()); });
        return same ? "the same every round" : "NOT the same every round (LOVE got round 0's)";
    }

    /// Prints what the peer runs beside the game and, with LÖVE missing, how
    /// to install it; whether it ran.
    bool Introduce(const std::string& what) const {
        std::printf("beside LOVE (love.physics, its own Box2D), %s", what.c_str());
        if (!withLove) {
            std::printf(":\n");
            FindPeer("love", "love");
            return false;
        }
        std::printf(", %s in turns:\n", RoundsText(game.size()).c_str());
        return true;
    }

    /// The figures of every round where the peer ran, as `compare(table, the
    /// game's run, the peer's output)` records them.
    PeerRounds Compare(const std::function<void(PeerRounds&, const Run&, const std::string&)>& compare) const {
        PeerRounds table("LOVE");
        for (size_t i = 0; i < love.size(); ++i) {
            if (!love[i]) continue;
            table.BeginRound(static_cast<int>(i));
            compare(table, game[i], *love[i]);
        }
        return table;
    }
};

/// Runs `play()` and the LÖVE peer `name` in turns `rounds` times (see
/// InTurns); the peer gets `options(first)`, made from the game's first run,
/// every round (round 0 plays the game first), since the same seeds and input
/// make the same runs. Without LÖVE the game runs once.
template <class Run>
BesideLove<Run> PlayBesideLove(int rounds, const std::string& name, const std::function<Run()>& play,
                               const std::function<std::vector<std::string>(const Run&)>& options) {
    BesideLove<Run> r;
    r.withLove = !FindOnPath("love").empty();
    InTurns(
        r.withLove ? rounds : 1, [&](int) { r.game.push_back(play()); },
        [&](int) {
            if (r.withLove) r.love.push_back(RunLovePeer(name, options(r.game.front()), 120));
        });
    return r;
}

/// Prints "what  min median max" of `v` (nothing when empty).
inline void PrintMinMedianMax(const std::string& what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("  %-58s %8.4f %8.4f %8.4f\n", what.c_str(), v.front(), v[v.size() / 2], v.back());
}

/// CPU seconds per wall second of the game and of a peer, each run in its own
/// process for the same seconds, in turn, round by round.
struct CpuRates {
    std::vector<double> game, peer, ratio;                       // whole runs, start included
    std::vector<double> gameRunning, peerRunning, ratioRunning;  // from 2 s to 1 s before the end, the start left out
};

/// Runs `game(round)` and `peer(round)` (full argument lists) `rounds` times,
/// which one first taking turns: the run just after a window closed starts a
/// little slower. Each should end on its own after about `seconds` (at least
/// 4); the CPU time from 2 s to `seconds` - 1 after the start is the running
/// cost. `gameEnv` is added to the game's environment.
inline CpuRates MeasureCpuRates(const std::function<std::vector<std::string>(int)>& game,
                                const std::function<std::vector<std::string>(int)>& peer, int seconds, int rounds,
                                const std::vector<std::string>& gameEnv = {}) {
    CpuRates r;
    const std::vector<double> window = {2.0, static_cast<double>(std::max(seconds, 4) - 1)};
    std::vector<ChildRun> games(static_cast<size_t>(rounds)), peers(static_cast<size_t>(rounds));
    InTurns(
        rounds, [&](int i) { games[static_cast<size_t>(i)] = RunChild(game(i), seconds + 60.0, gameEnv, window); },
        [&](int i) { peers[static_cast<size_t>(i)] = RunChild(peer(i), seconds + 60.0, {}, window); });
    for (int i = 0; i < rounds; ++i) {
        const ChildRun& g = games[static_cast<size_t>(i)];
        const ChildRun& p = peers[static_cast<size_t>(i)];
        if (g.exitCode != 0 || p.exitCode != 0) {
            std::printf("  round %d: %s did not end cleanly; left out\n", i, g.exitCode != 0 ? "the game" : "the peer");
            continue;
        }
        double gw = g.cpuSeconds / g.wallSeconds, pw = p.cpuSeconds / p.wallSeconds;
        double gr = g.RunningRate(window), pr = p.RunningRate(window);
        std::printf("  round %d: game %.2f CPU s in %.2f s (%.4f; running %.4f), peer %.2f CPU s in %.2f s (%.4f; "
                    "running %.4f)",
                    i, g.cpuSeconds, g.wallSeconds, gw, gr, p.cpuSeconds, p.wallSeconds, pw, pr);
        if (auto frames = PeerCheck(p.out, "frames")) std::printf(", %.0f peer frames", *frames);
        std::printf("\n");
        r.game.push_back(gw);
        r.peer.push_back(pw);
        r.ratio.push_back(gw / pw);
        if (gr >= 0 && pr > 0) {
            r.gameRunning.push_back(gr);
            r.peerRunning.push_back(pr);
            r.ratioRunning.push_back(gr / pr);
        }
    }
    return r;
}

/// The figures of MeasureCpuRates, min / median / max, with the goal of the ratio.
inline void PrintCpuRates(const CpuRates& r, const std::string& peerName, const std::string& goal) {
    if (r.ratio.empty()) return;
    std::printf("  CPU s per wall s, %zu rounds (min / median / max):\n", r.ratio.size());
    PrintMinMedianMax("game, whole run (start included)", r.game);
    PrintMinMedianMax(peerName + ", whole run (start included)", r.peer);
    PrintMinMedianMax("game / " + peerName + ", round by round (" + goal + ")", r.ratio);
    PrintMinMedianMax("game, running (2 s from the start to 1 s before the end)", r.gameRunning);
    PrintMinMedianMax(peerName + ", running (the same span)", r.peerRunning);
    PrintMinMedianMax("game / " + peerName + ", running, round by round (" + goal + ")", r.ratioRunning);
}

}  // namespace bench
