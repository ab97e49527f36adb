// Recording: every frame, the input the game read is compared with the frame
// before and the differences are written as replay lines, so the file played
// back headless gives the game the same input, frame by frame.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/input.h"

namespace knack {

class Recorder {
public:
    /// Starts a recording file (replacing it); false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    /// Records what changed since the last observed frame (the engine's input observer).
    void Observe(uint64_t frame, const InputState& input);
    /// Finishes the file.
    void Close();
    bool IsOpen() const { return out_.is_open(); }

    /// The replay lines that take `before` to `now` in `frame`. Numbers are
    /// written in their shortest exact form, so they read back bit for bit.
    static std::vector<std::string> Diff(uint64_t frame, const InputState& before, const InputState& now);

private:
    std::ofstream out_;
    std::string path_;
    InputState last_;
};

}  // namespace knack
