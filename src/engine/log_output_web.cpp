#include "engine/log_output.h"

#include <emscripten.h>

#include <cstdio>

// Emscripten's standard output hands a line to the console (its `out`) one
// character at a time through its terminal emulation: a write call, a
// stream look-up and a call per byte, every line. The log hands the whole
// line to the same `out` in one call instead: the console gets the same
// message.
//
// A console message costs the browser a record of the call stack it was
// written from, and deep inside a frame that stack is the whole frame's
// (every WebAssembly function between the page's animation frame and the
// component that wrote it). So a line written during a frame is held and
// handed to the console as the frame ends (Emscripten's postMainLoop, still
// within the same animation frame, from its shallow stack), in the order
// written; a line written outside a frame goes at once. A frame that fails
// hands its held lines over when the page hears of the error, so none is lost.
EM_JS(void, knack_console_line, (const char* text, int size), {
    var held = Module.knackHeldLines;
    if (!held) {
        held = Module.knackHeldLines = { open: false, lines: [] };
        var toConsole = out, toErrors = err;
        var handOver = function() {
            var lines = held.lines;
            held.lines = [];
            for (var i = 0; i < lines.length; ++i) toConsole(lines[i]);
        };
        // Anything else written to standard output or errors during a
        // frame follows the lines held before it.
        out = function(text) { handOver(); toConsole(text); };
        err = function(text) { handOver(); toErrors(text); };
        var pre = Module["preMainLoop"], post = Module["postMainLoop"];
        Module["preMainLoop"] = function() {
            if (pre && pre() === false) return false;
            handOver();  // left from a frame that failed before it ended
            held.open = true;
        };
        var frameEnds = function() {
            handOver();
            held.open = false;
        };
        Module["postMainLoop"] = function() {
            frameEnds();
            if (post) post();
        };
        if (typeof addEventListener === "function") addEventListener("error", frameEnds);
    }
    var line = UTF8ToString(text, size);
    if (held.open) held.lines.push(line);
    else out(line);  // hands over what is held first
});

namespace knack {

void EchoLogLine(std::string_view text) {
    // Whatever else was written to standard output comes first.
    std::fflush(stdout);
    // A newline inside the text ends a console message there, as it would
    // through standard output.
    for (;;) {
        const size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        knack_console_line(piece.data(), static_cast<int>(piece.size()));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace knack
