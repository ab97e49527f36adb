// Rich-text labels: <b>, <i>, <color=#rrggbb[aa]> and <size=N> tags split a
// label's text into styled runs. A tag that is unknown, has a bad value or has
// no partner is kept as plain text, so a typo shows on screen instead of
// swallowing words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/transform.h"

namespace knack {

struct TextStyle {
    float size = 32;     ///< pixels
    bool bold = false;
    bool italic = false;
    Color color{1, 1, 1, 1};
    bool operator==(const TextStyle&) const = default;
};

struct TextRun {
    std::string text;
    TextStyle style;
    bool operator==(const TextRun&) const = default;
};

/// Splits `text` into runs of one style each, starting from `base`.
/// Adjacent runs of the same style are merged; empty runs are dropped.
std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base);

/// Reads "#rrggbb" or "#rrggbbaa" (or a few colour names); false when it is neither.
bool ParseColorValue(std::string_view value, Color& out);

}  // namespace knack
