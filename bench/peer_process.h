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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;      ///< -1 when it ended by a signal
    std::string out;        ///< its standard output
    double wallSeconds = 0;
    double cpuSeconds = 0;  ///< user + system time of the child
    long maxRssKb = 0;
};

/// Runs `args` (args[0] a full path) to its end or for at most
/// `timeoutSeconds` (then it is killed), with `extraEnv` ("NAME=value") added
/// to this process's environment. Its standard output is kept, its errors
/// thrown away.
inline ChildRun RunChild(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& extraEnv = {}) {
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
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFd[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0) break;
        if (ready == 0) continue;
        ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) break;  // end of its output: it is ending
        run.out.append(buf, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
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

/// A timed figure a peer printed ("figure NAME median_us=... mean_us=...").
struct PeerFigure {
    double median = 0, mean = 0;
};
inline std::optional<PeerFigure> PeerFigureOf(const std::string& out, const std::string& name) {
    auto median = PeerValue(out, "figure " + name, "median_us");
    auto mean = PeerValue(out, "figure " + name, "mean_us");
    if (!median || !mean) return std::nullopt;
    return PeerFigure{*median, *mean};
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

}  // namespace bench
