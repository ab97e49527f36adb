// Runs a program and reports its wall time and peak resident memory, for the
// start benches. A process started straight from a bench inherits the
// bench's own size as its peak (Linux keeps the larger of the peaks before
// and after exec), so the start benches start programs through this small
// one, linked with nothing of the game.
//
//   bench_measured_run PROGRAM [ARGUMENTS...]
//
// It writes "measured-run START_NS END_NS PEAK_KB EXIT" to standard error
// (CLOCK_MONOTONIC nanoseconds around the program's whole run; EXIT is -1
// when it ended by a signal) and exits with the program's exit code.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    long long start = NowNs();
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) return 127;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return 127;
    long long end = NowNs();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::fprintf(stderr, "measured-run %lld %lld %ld %d\n", start, end, use.ru_maxrss, code);
    return code < 0 ? 1 : code;
}
