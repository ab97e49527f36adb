#include "engine/text_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace knack {

Result<std::string> ReadTextFile(const std::string& path, const std::string& shownAs) {
    const std::string& name = shownAs.empty() ? path : shownAs;
    auto failed = [&](const std::string& why) { return Result<std::string>::Fail(name + ": " + why); };
    auto reason = [](int error) { return std::error_code(error, std::generic_category()).message(); };

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return failed("no such file");
        return failed("cannot be opened (" + reason(errno) + ")");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return failed("cannot be read (" + reason(error) + ")");
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed("is a folder, not a file");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed("is not a regular file");
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return failed("cannot be read (" + reason(error) + ")");
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxTextFileBytes) {
            ::close(fd);
            return failed("is far too large (over 64 MiB)");
        }
    }
    ::close(fd);
    return bytes;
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
            if (++depth > maxDepth)
                return Status::Fail("line " + std::to_string(line) + ": nested deeper than " +
                                    std::to_string(maxDepth) + " levels");
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return Status::Ok();
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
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
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

}  // namespace knack
