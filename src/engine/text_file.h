// Reading the game's own text files (scenes, the build list, replays, the
// stand-in settings) safely: only regular files are read, so a FIFO or a
// device cannot hang the start, a folder is named as a folder, and JSON is
// checked for nesting before it reaches code that walks it recursively.
#pragma once

#include <string>
#include <string_view>

#include "engine/status.h"

namespace knack {

/// Files larger than this are not ours (a scene is a few kilobytes).
inline constexpr size_t kMaxTextFileBytes = size_t{64} << 20;
/// Deeper JSON than this is refused: no scene or setting needs more than a
/// handful of levels, and walking deeper ones could exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

/// What reading a whole file found, before any message is made of it: the
/// store and ReadTextFile open, check and read alike and say it in their
/// own words.
struct FileBytes {
    enum class Outcome {
        Read,        ///< `bytes` holds the whole file
        Missing,     ///< there is no such file
        OpenFailed,  ///< it exists but could not be opened (`error`)
        StatFailed,  ///< opened, but what it is could not be read (`error`)
        Folder,      ///< a folder, not a file
        NotRegular,  ///< a FIFO, a device, a socket
        ReadFailed,  ///< reading it failed part way (`error`)
        TooLarge,    ///< longer than the limit; `bytes` holds what was read
    };
    Outcome outcome = Outcome::Missing;
    int error = 0;  ///< the errno value of the *Failed outcomes
    std::string bytes;
};

/// Reads the whole of `path`. Only a regular file is read: it is opened
/// without blocking and checked before the first read, so a FIFO cannot
/// hang the caller. Stops once more than `maxBytes` were read.
FileBytes ReadWholeFile(const std::string& path, size_t maxBytes);

/// The text of an errno value ("No such file or directory").
std::string ErrnoText(int error);

/// The whole file, or a message that starts with `shownAs` (the name to print;
/// `path` when empty) and says what is wrong: missing, a folder, not a
/// regular file, unreadable, too large.
Result<std::string> ReadTextFile(const std::string& path, const std::string& shownAs = "");

/// Fails when arrays and objects in `json` nest deeper than `maxDepth`,
/// naming the line where the limit is passed. Brackets inside strings do not
/// count.
Status CheckJsonNesting(std::string_view json, int maxDepth = kMaxJsonDepth);

/// Fails when a text (a string or a key) in `json` is longer than
/// `maxBytes` as written (escapes counted as written), naming the line where
/// it starts and its length. Run before parsing: a name of megabytes would
/// otherwise be copied, compared and quoted all through the loader.
Status CheckJsonTextLengths(std::string_view json, size_t maxBytes);

/// `text` made safe to print as one line: control characters (a NUL, a line
/// break, an escape, ...) are written as \0, \n, \t, \r or \xNN, so a name
/// taken from a file can neither cut a message short nor split it. Text that
/// has none is returned as it is.
std::string Printable(std::string_view text);

/// How many characters of a name taken from outside input (a component
/// type, an object id, an option) a message quotes.
inline constexpr size_t kClipChars = 80;

/// `text` as a message quotes it: Printable, and when longer than
/// `maxChars` characters (UTF-8 sequences count as one), its first
/// `maxChars` followed by "…". A 10 MiB name in a file then still makes a
/// short one-line message.
std::string Clipped(std::string_view text, size_t maxChars = kClipChars);

}  // namespace knack
