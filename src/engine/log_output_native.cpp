/*
 * Writes each log line to standard output and flushes it immediately.
 */
#include "engine/log_output.h"

#include <cstdio>

namespace knack {

void EchoLogLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace knack
