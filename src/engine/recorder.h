// Recording: every frame, the input the game read is compared with the frame
// before and the differences are written as replay lines, so the file played
// back headless gives the game the same input, frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/output_file.h"
#include "engine/replay.h"
#include "engine/status.h"
#include "platform/input.h"

namespace knack {

class Recorder {
public:
    /// Starts a recording file (replacing it); fails when it cannot be written.
    Status Open(const std::string& path);
    /// Names the session's random seed in the file (before its first frame).
    void WriteSeed(uint64_t seed);
    /// Records what changed since the last observed frame (the engine's input observer).
    void Observe(uint64_t frame, const InputState& input);
    /// Finishes the file; fails (and removes the partial file) when a line
    /// could not be written.
    Status Close();
    bool IsOpen() const { return out_.IsOpen(); }

    /// The replay events that take `before` to `now` in `frame`, in the order
    /// that leaves every key, pointer and finger as it is in `now`.
    static std::vector<ReplayEvent> Diff(uint64_t frame, const InputState& before, const InputState& now);

private:
    OutputFile out_;
    std::string path_;
    InputState last_;
};

}  // namespace knack
