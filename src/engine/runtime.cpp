#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace knack {

void Log::Line(std::string_view text) {
    if (lines_.size() == kept_) lines_.pop_front();
    lines_.emplace_back(text);
    ++count_;
    if (echo_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (file_.is_open()) {
        file_ << text << '\n';
        file_.flush();
    }
    if (listener_) listener_(lines_.back());
}

std::vector<std::string> Log::Since(uint64_t mark) const {
    uint64_t after = count_ > mark ? count_ - mark : 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(after, lines_.size()));
    return std::vector<std::string>(lines_.end() - static_cast<long>(n), lines_.end());
}

bool Log::OpenFile(const std::string& path) {
    file_.open(path, std::ios::out | std::ios::trunc);
    return file_.is_open();
}

float Random::Value() {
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
