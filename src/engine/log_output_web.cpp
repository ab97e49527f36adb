#include "engine/log_output.h"

#include <emscripten.h>

#include <cstdio>

// Emscripten's standard output hands a line to the console (its `out`) one
// character at a time through its terminal emulation: a write call, a
// stream look-up and a call per byte, every line. The log hands the whole
// line to the same `out` in one call instead: the console gets the same
// message.
EM_JS(void, knack_console_line, (const char* text, int size), { out(UTF8ToString(text, size)); });

namespace knack {

void EchoLogLine(std::string_view text) {
    // Whatever else was written to standard output comes first.
    std::fflush(stdout);
    // A newline inside the text ends a console message there, as it would
    // through standard output.
    for (;;) {
        const size_t end = text.find('\n');
        const std::string_view part = text.substr(0, end);
        knack_console_line(part.data(), static_cast<int>(part.size()));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace knack
