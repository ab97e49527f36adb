#include "engine/output_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/text_file.h"

namespace knack {

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The path with every symlink followed, the last one too when it points at
// nothing yet (an output written through it would create its target).
fs::path Resolved(fs::path p) {
    std::error_code ec;
    p = fs::absolute(p, ec);
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

// Only a regular file, or one that is not there yet, can be replaced by an
// output: two outputs on one terminal, pipe or /dev/null lose nothing.
bool Replaceable(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    return !fs::exists(st) || fs::is_regular_file(st);
}

bool Collide(const fs::path& a, const fs::path& b) {
    return Replaceable(a) && Replaceable(b) && SameFile(a, b);
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::Open(const std::string& path, std::string what) {
    what_ = std::move(what);
    path_ = path;
    error_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) return Status::Fail(Printable("cannot write " + what_ + " " + path + ": " + ErrorText(errno)));
    struct stat st {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return Status::Ok();
}

void OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0 || error_ != 0) return;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

Status OutputFile::Close() {
    if (fd_ < 0) return Status::Ok();
    // A full disk may only say so when the data goes to it.
    if (error_ == 0 && regular_ && ::fsync(fd_) != 0 && errno != EINVAL) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    fd_ = -1;
    if (error_ == 0) return Status::Ok();
    std::string message = "cannot write " + what_ + " " + path_ + ": " + ErrorText(error_);
    if (regular_) {
        // Through symlinks to the file itself, which alone holds the partial data.
        std::error_code ec;
        if (fs::remove(Resolved(path_), ec)) message += "; the partial file was removed";
    }
    return Status::Fail(Printable(message));
}

Status WriteWholeFile(const std::string& path, std::string_view bytes, const std::string& what) {
    OutputFile out;
    if (Status st = out.Open(path, what); !st) return st;
    out.Write(bytes);
    return out.Close();
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    bool hasA = fs::exists(a, ea), hasB = fs::exists(b, eb);
    if (hasA && hasB) {
        std::error_code ec;
        bool same = fs::equivalent(a, b, ec);
        return same && !ec;
    }
    if (hasA != hasB) return false;
    return Resolved(a) == Resolved(b);
}

Status CheckOutputsApart(const std::vector<RunInput>& inputs, const std::vector<RunOutput>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const RunOutput& out = outputs[i];
        auto refuse = [&](const std::string& other, const char* why = "an output never overwrites an input") {
            return Status::Fail(Printable(out.option + " " + out.path + " is the same file as " + other + "; " + why));
        };
        for (const RunInput& in : inputs) {
            if (!in.names) {
                if (!in.file.empty() && Collide(out.path, in.file)) return refuse(in.what);
                continue;
            }
            // A file of the folder, there already or not yet.
            fs::path resolved = Resolved(out.path);
            if (in.names(resolved.filename().string()) && SameFile(resolved.parent_path(), in.file)) {
                return refuse(in.what + " (" + resolved.string() + ")");
            }
            // A hard link elsewhere to one of its files.
            std::error_code ec;
            if (!fs::is_regular_file(out.path, ec)) continue;
            for (fs::directory_iterator it(in.file, ec), end; !ec && it != end; it.increment(ec)) {
                if (in.names(it->path().filename().string()) && Collide(out.path, it->path())) {
                    return refuse(in.what + " (" + it->path().string() + ")");
                }
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (Collide(out.path, outputs[j].path)) {
                return refuse(outputs[j].option + " " + outputs[j].path, "each output needs a file of its own");
            }
        }
    }
    return Status::Ok();
}

}  // namespace knack
