/*
 * Reads whole regular files and turns each failure into a one-line message, scans raw JSON for
 * limits before it is parsed, and makes outside text fit to print. ReadWholeFile does the system
 * calls and reports an outcome with an errno value; ReadTextFile calls it and words that outcome.
 * The two JSON checks are single passes that build no tree and do not validate the syntax. Clipped
 * cuts by characters first and then hands the rest to Printable. The functions share no state.
 */
#include "engine/text_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace knack {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

FileBytes ReadWholeFile(const std::string& path, size_t maxBytes) {
    using Outcome = FileBytes::Outcome;
    FileBytes r;
    auto failed = [&](Outcome outcome, int error) {
        r.outcome = outcome;
        r.error = error;
        return r;
    };
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one. The type is checked on the open
    // descriptor, so the file checked is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? failed(Outcome::Missing, 0) : failed(Outcome::OpenFailed, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        int error = errno;
        ::close(fd);
        return failed(Outcome::StatFailed, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(S_ISDIR(st.st_mode) ? Outcome::Folder : Outcome::NotRegular, 0);
    }
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return failed(Outcome::ReadFailed, error);
        }
        if (n == 0) break;
        r.bytes.append(buffer, static_cast<size_t>(n));
        // The limit is tested on the bytes that arrived, not on the size from fstat, so a file
        // that grows meanwhile is still stopped. Exactly maxBytes is accepted; past it, at most
        // one buffer extra is held.
        if (r.bytes.size() > maxBytes) {
            ::close(fd);
            return failed(Outcome::TooLarge, 0);
        }
    }
    ::close(fd);
    r.outcome = Outcome::Read;
    return r;
}

Result<std::string> ReadTextFile(const std::string& path, const std::string& shownAs) {
    using Outcome = FileBytes::Outcome;
    const std::string& name = shownAs.empty() ? path : shownAs;
    auto failed = [&](const std::string& why) { return Result<std::string>::Fail(name + ": " + why); };
    FileBytes file = ReadWholeFile(path, kMaxTextFileBytes);
    switch (file.outcome) {
        case Outcome::Read: return std::move(file.bytes);
        case Outcome::Missing: return failed("no such file");
        case Outcome::OpenFailed: return failed("cannot be opened (" + ErrnoText(file.error) + ")");
        case Outcome::StatFailed:
        case Outcome::ReadFailed: return failed("cannot be read (" + ErrnoText(file.error) + ")");
        case Outcome::Folder: return failed("is a folder, not a file");
        case Outcome::NotRegular: return failed("is not a regular file");
        // The figure in this message is written out by hand and has to change together with
        // kMaxTextFileBytes.
        case Outcome::TooLarge: return failed("is far too large (over 64 MiB)");
    }
    return failed("cannot be read");
}

Status CheckJsonNesting(std::string_view json, int maxDepth) {
    int depth = 0;
    int line = 1;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (c == '\n') ++line;
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With maxDepth 2, "[[[" fails at the third bracket, where depth becomes 3.
            if (++depth > maxDepth)
                return Status::Fail("line " + std::to_string(line) + ": nested deeper than " +
                                    std::to_string(maxDepth) + " levels");
        } else if (c == ']' || c == '}') {
            // A stray closing bracket is ignored, so depth never drops below zero.
            if (depth > 0) --depth;
        }
    }
    return Status::Ok();
}

Status CheckJsonTextLengths(std::string_view json, size_t maxBytes) {
    int line = 1;
    int startLine = 0;
    size_t start = 0;  // where the open string's text begins
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (c == '\n') ++line;
        if (!inString) {
            if (c == '"') {
                inString = true;
                start = i + 1;
                startLine = line;
            }
            continue;
        }
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = false;
            // Skips the length test, so the closing quote is not counted and a text of exactly
            // maxBytes passes.
            continue;
        }
        if (i + 1 - start > maxBytes) {
            // Measured to its end (or the file's), so the message says how long it is.
            size_t end = i + 1;
            // Starts with the escape state left by byte i, so an escaped quote right after it does
            // not end the text. For "abcdef" with maxBytes 3, start is 1, the limit is passed at i
            // = 4, and end stops at 7, giving 6 bytes.
            for (bool esc = escaped; end < json.size(); ++end) {
                if (esc) esc = false;
                else if (json[end] == '\\') esc = true;
                else if (json[end] == '"') break;
            }
            return Status::Fail("line " + std::to_string(startLine) + ": a text of " + std::to_string(end - start) +
                                " bytes; texts are at most " + std::to_string(maxBytes) + " bytes");
        }
    }
    return Status::Ok();
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged instead of comparing
        // as negative.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        switch (c) {
            case 0: out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char* hex = "0123456789abcdef";
                out += "\\x";
                // The high four bits, then the low four: 0x1b becomes \x1b.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

std::string Clipped(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that does not continue a UTF-8 sequence.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls where character maxChars + 1 starts, so no UTF-8 sequence is split: "abc"
        // with maxChars 2 gives "ab" and the ellipsis. Escaping comes after the cut, so no escape
        // is split either, but the result can be longer than maxChars.
        if (chars++ == maxChars) return Printable(text.substr(0, i)) + "\u2026";
    }
    return Printable(text);
}

}  // namespace knack
