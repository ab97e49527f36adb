// Numbers in the game's texts (options, replay lines, scene markup, shown
// amounts): read from a whole string, and written in the shortest form that
// reads back to the same value ("50", "63.5"); and the whole seconds a
// countdown shows.
//
// Standard libraries without floating-point <charconv> (the web build's
// libc++) use the C library instead, with the same rules: no leading space
// or plus sign, no hexadecimal, the whole string a number.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace knack {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define KNACK_FLOAT_CHARCONV 1
#else
#define KNACK_FLOAT_CHARCONV 0
#endif

/// Reads `text` as a number of type T; false unless the whole text is one.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    if constexpr (std::is_floating_point_v<T> && !KNACK_FLOAT_CHARCONV) {
        if (text.empty() || text.front() == ' ' || text.front() == '+' || text.front() == '\t' ||
            text.find_first_of("xX") != std::string_view::npos) {
            return false;
        }
        std::string copy(text);
        char* end = nullptr;
        long double v = std::strtold(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size()) return false;
        out = static_cast<T>(v);
        return true;
    } else {
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && p == text.data() + text.size();
    }
}

/// The shortest text that reads back as the same value.
template <class T>
std::string ShortestText(T v) {
    static_assert(std::is_floating_point_v<T>);
#if KNACK_FLOAT_CHARCONV
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
#else
    char buf[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (static_cast<T>(std::strtod(buf, nullptr)) == v) break;
    }
    return buf;
#endif
}

/// `seconds` rounded to the nearest whole second, halves away from zero (9.6
/// is 10, -0.3 is 0): what a countdown shows.
inline long WholeSeconds(float seconds) { return std::lround(seconds); }

/// WholeSeconds as text ("10", "0", "-1"); an integer has no "-0".
inline std::string WholeSecondsText(float seconds) { return std::to_string(WholeSeconds(seconds)); }

}  // namespace knack
