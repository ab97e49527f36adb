/*
 * Keeps the latest log lines in a bounded queue and passes each new one to the echo, an open file
 * and a listener, and draws random numbers from one shared engine. OpenFile first writes out the
 * lines still held, then Line appends to the file until CloseFile.
 */
#include "platform/runtime.h"

#include "engine/log_output.h"
#include "engine/output_file.h"

#include <algorithm>
#include <cmath>

namespace knack {

// At least one line is kept, because Line pops the front of a full queue and reads the back.
Log::Log(size_t kept) : kept_(kept == 0 ? 1 : kept) {}
Log::~Log() = default;
Log::Log(Log&&) noexcept = default;
Log& Log::operator=(Log&&) noexcept = default;

void Log::Line(std::string_view text) {
    if (lines_.size() == kept_) lines_.pop_front();
    lines_.emplace_back(text);
    ++count_;
    if (echo_) EchoLogLine(text);
    if (file_) {
        std::string line(text);
        line += '\n';
        file_->Write(line);
    }
    if (listener_) listener_(lines_.back());
}

std::vector<std::string> Log::Since(uint64_t mark) const {
    // With count_ 10, mark 7 and two lines held, three are new but only two can be returned.
    uint64_t after = count_ > mark ? count_ - mark : 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(after, lines_.size()));
    return std::vector<std::string>(lines_.end() - static_cast<long>(n), lines_.end());
}

Status Log::OpenFile(const std::string& path) {
    auto file = std::make_unique<OutputFile>();
    if (Status st = file->Open(path, "the log file"); !st) return st;
    // The file is opened once the run's inputs were read; what was said
    // while reading them goes first.
    for (const std::string& line : lines_) {
        file->Write(line);
        file->Write("\n");
    }
    file_ = std::move(file);
    return Status::Ok();
}

Status Log::CloseFile() {
    if (!file_) return Status::Ok();
    Status st = file_->Close();
    file_.reset();
    return st;
}

float Random::Value() {
    // The distribution excludes its upper bound, so the next float above 1 lets 1 itself be drawn.
    return std::uniform_real_distribution<float>(0.0f, std::nextafter(1.0f, 2.0f))(engine_);
}

float Random::Range(float lo, float hi) {
    return lo + (hi - lo) * Value();
}

int Random::RangeInt(int lo, int hiExclusive) {
    if (hiExclusive <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hiExclusive - 1)(engine_);
}

}  // namespace knack
