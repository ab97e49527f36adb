// Time, random numbers and the log: the small services every component uses.
#pragma once

#include <cstdint>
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
/// goes to standard output and, when a file is open, to that file.
class Log {
public:
    Log();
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
    /// Every line written so far, oldest first.
    const std::vector<std::string>& Lines() const { return lines_; }
    /// Called with each new line (the recorder and tests listen here).
    void SetListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

private:
    bool echo_ = true;
    std::unique_ptr<OutputFile> file_;
    std::vector<std::string> lines_;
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
