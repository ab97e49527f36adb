// Where the log's lines are echoed: standard output on a desktop or phone,
// the page's console in the browser.
#pragma once

#include <string_view>

namespace knack {

/// Writes one line of the log (a newline is added) where the platform shows
/// its output, at once.
void EchoLogLine(std::string_view text);

}  // namespace knack
