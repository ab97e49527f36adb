// Time, random numbers and the log: the small services every component uses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace knack {

class OutputFile;
class Status;

/// The game's diagnostic log: plain lines, no levels, no prefixes. Each line
/// goes to standard output and, when a file is open, to that file. The most
/// recent lines are also kept in memory for whatever reads them back (tests,
/// the support tools); older ones leave memory, as the arena's line a frame
/// would otherwise grow it for as long as the game runs.
class Log {
public:
    /// How many recent lines are kept in memory by default.
    static constexpr size_t kKeptLines = 10000;

    explicit Log(size_t kept = kKeptLines);
    ~Log();
    Log(Log&&) noexcept;
    Log& operator=(Log&&) noexcept;

    /// Writes one line (a newline is added).
    void Line(std::string_view text);
    /// Also writes the log to `path` (emptied first): the lines so far, then
    /// every later one. Fails when the file cannot be opened.
    Status OpenFile(const std::string& path);
    /// Closes the log file; fails (and removes the partial file) when a line
    /// could not be written to it.
    Status CloseFile();
    /// Turns echoing to standard output on or off (tests switch it off).
    void SetEcho(bool echo) { echo_ = echo; }
    /// The most recent lines (at most the kept count), oldest first.
    const std::deque<std::string>& Lines() const { return lines_; }
    /// How many lines were written since the start, kept or not: a mark
    /// for `Since`.
    uint64_t Count() const { return count_; }
    /// The lines written after `Count()` read `mark`, as far as they are
    /// still kept.
    std::vector<std::string> Since(uint64_t mark) const;
    /// Called with each new line (the recorder and tests listen here).
    void SetListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

private:
    size_t kept_;
    uint64_t count_ = 0;
    bool echo_ = true;
    std::unique_ptr<OutputFile> file_;
    std::deque<std::string> lines_;
    std::function<void(const std::string&)> listener_;
};

/// Game time and real time, in seconds. Game time advances by the frame time;
/// nothing in the game scales it.
struct Clock {
    double gameTime = 0;     ///< seconds of game time since start
    double realTime = 0;     ///< seconds of real (unscaled) time since start
    float deltaTime = 0;     ///< seconds of game time of the current frame
    float realDelta = 0;     ///< seconds of real time of the current frame
    static constexpr float kFixedStep = 0.02f;  ///< seconds of one physics step
    uint64_t frame = 0;      ///< frames completed since start
    bool inFixedStep = false;  ///< true while fixed-step callbacks run
    /// The frame time seen by the caller: the fixed step inside fixed-step
    /// callbacks, the frame time everywhere else.
    float Delta() const { return inFixedStep ? kFixedStep : deltaTime; }
};

/// Seeded random numbers; one generator for the whole game so a seed
/// reproduces a run.
class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }
    /// A uniform float in [0, 1].
    float Value();
    /// A uniform float in [lo, hi].
    float Range(float lo, float hi);
    /// A uniform integer in [lo, hi) (lo when the range is empty).
    int RangeInt(int lo, int hiExclusive);

private:
    std::mt19937_64 engine_;
};

}  // namespace knack
