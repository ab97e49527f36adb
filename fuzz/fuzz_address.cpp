// Fuzzes the page's address options: the input is the query of the page's
// address (what follows "?"). It is read the way the browser reads it for
// web/page.js (pairs split at "&", key and value at the first "=", "+" a
// space, %XX a byte, text that is not UTF-8 turned into U+FFFD), turned into
// arguments the way web/page.js turns them for a developer (a player's page
// ignores every address option), and handed to the option table
// (ParseOptions) as the page hands them to the game. What counts as a finding:
// - a refusal that is not one printable line of bounded length;
// - an accepted address that reaches an option it does not name: the store
//   folder is always the page's own, and no output, scene folder, settings
//   file, window switch or --help can be set from an address;
// - an accepted address whose scene, seed, frames, set.* or sdk.* options
//   do not arrive as given (each set.* and sdk.* pair once, in order).
// Keep the reading below in step with web/page.js.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/options.h"
#include "option_parse.h"
#include "platform/number_text.h"

namespace {

const std::string kSave = "/save";
const std::string kReplayFile = "/tmp/input.replay";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Bytes that are not UTF-8 become U+FFFD, as the browser's decoder does.
std::string ValidUtf8(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
        for (size_t k = 1; ok && k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            ok = (d >> 6) == 0x2;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (ok) {
            ok = !((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
                   (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff);
        }
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

/// One part of a query, decoded as URLSearchParams decodes it. The game
/// gets its arguments as C strings, so a decoded NUL ends the text there.
std::string Decode(std::string_view part) {
    std::string bytes;
    for (size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < part.size() && HexDigit(part[i + 1]) >= 0 && HexDigit(part[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(part[i + 1]) * 16 + HexDigit(part[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    std::string text = ValidUtf8(bytes);
    if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

struct Address {
    std::vector<std::string> args{"--store", kSave};
    std::optional<std::string> scene, seed, frames;
    bool replay = false;
    std::vector<std::pair<std::string, std::string>> sets, sdkSets;
};

/// KEY=VALUE split at its first "=", as the game splits --set and --sdk: a
/// key from the address that holds "=" (as %3D) ends there, and the rest
/// goes to the value.
std::pair<std::string, std::string> Split(const std::string& kv) {
    size_t eq = kv.find('=');
    return {kv.substr(0, eq), kv.substr(eq + 1)};
}

/// The arguments web/page.js builds for a developer from the query.
Address Read(std::string_view query) {
    Address a;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string key = Decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
        if (key == "scene" || key == "seed" || key == "frames") {
            a.args.insert(a.args.end(), {"--" + key, value});
            (key == "scene" ? a.scene : key == "seed" ? a.seed : a.frames) = value;
        } else if (key == "replay") {
            a.replay = true;
        } else if (key.rfind("sdk.", 0) == 0) {
            a.args.insert(a.args.end(), {"--sdk", key.substr(4) + "=" + value});
            a.sdkSets.push_back(Split(a.args.back()));
        } else if (key.rfind("set.", 0) == 0) {
            a.args.insert(a.args.end(), {"--set", key.substr(4) + "=" + value});
            a.sets.push_back(Split(a.args.back()));
        }
    }
    if (a.replay) a.args.insert(a.args.end(), {"--replay", kReplayFile});
    return a;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // longer addresses say nothing new
    const Address a = Read(std::string_view(reinterpret_cast<const char*>(data), size));
    knack::Result<knack::Options> parsed = fuzzing::ParseArgs(a.args);
    if (!parsed) {
        fuzzing::CheckRefusal(parsed.message());
        return 0;
    }
    const knack::Options& o = *parsed;
    // What an address cannot reach.
    if (o.storeDir != kSave || o.headless || o.printStore || o.help || !o.record.empty() || !o.logFile.empty() ||
        !o.dumpState.empty() || !o.screenshot.empty() || !o.scenesDir.empty() || !o.sdkConfig.empty() ||
        !o.untilScene.empty() || o.dt != 1.0 / 60.0) {
        std::abort();
    }
    if (o.replay != (a.replay ? kReplayFile : "")) std::abort();
    // What it names arrives as given.
    if (o.scene != a.scene.value_or("Menu")) std::abort();
    if (o.seedGiven != a.seed.has_value()) std::abort();
    if (a.seed) {
        uint64_t seed = 0;
        if (!knack::ParseNumber(*a.seed, seed) || seed != o.seed) std::abort();
    }
    if (a.frames) {
        long frames = -1;
        if (!knack::ParseNumber(*a.frames, frames) || frames != o.frames) std::abort();
    } else if (o.frames != -1) {
        std::abort();
    }
    if (o.sets.size() != a.sets.size() || o.sdkSets != a.sdkSets) std::abort();
    for (size_t i = 0; i < a.sets.size(); ++i) {
        int32_t n = 0;
        if (o.sets[i].first != a.sets[i].first || !knack::ParseNumber(a.sets[i].second, n) || n != o.sets[i].second) {
            std::abort();
        }
    }
    return 0;
}
