// The saved-data file. A save never edits the file in place: it writes a
// complete new file next to it, forces it to disk, renames it over the old one
// and forces the folder entry to disk. Readers therefore only ever see a whole
// old file or a whole new one; anything else on disk is damage from outside
// (a bad disk, a hand edit, a copy cut short) and is moved aside, not trusted.
#include "platform/store.h"
#include "engine/store_format.h"
#include "engine/store_platform.h"
#include "engine/text_file.h"

#include "platform/runtime.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace knack {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "knack-store 1";
constexpr std::string_view kChecksumTag = "crc32 ";
constexpr std::string_view kFileName = "store.txt";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kDamagedSuffix = ".damaged-";
// Saved data is a few hundred bytes; a file far larger than that is not ours.
constexpr size_t kMaxFileBytes = size_t{16} << 20;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

std::string ErrorText(int error) { return ErrnoText(error); }

// Why a save was refused, as the player reads it after "Progress can't be
// saved: ".
std::string PlayerReason(int error) {
    switch (error) {
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        case EROFS: return "the disk is read-only";
        case EACCES:
        case EPERM: return "the folder may not be written";
        default: break;
    }
    std::string text = ErrorText(error);
    // "Is a directory" reads as part of the sentence.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Keys are written with every byte outside printable ASCII, the space, '%'
// and '=' replaced by %XX, so a key is always one line without '=' in it.
bool NeedsEscape(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '%' || c == '=';
}

void AppendEscapedKey(std::string& out, const std::string& key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes %XX escapes. Bytes that the writer would have escaped may not
// appear raw: they mean the line is not something Save wrote.
std::optional<std::string> UnescapeKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            key += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (NeedsEscape(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        } else {
            key += ch;
        }
    }
    return key;
}

}  // namespace

std::string SerializeStore(const std::map<std::string, int32_t>& entries) {
    std::string text;
    text += kHeader;
    text += '\n';
    for (const auto& [key, value] : entries) {
        AppendEscapedKey(text, key);
        text += '=';
        text += std::to_string(value);
        text += '\n';
    }
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(Crc32(text)));
    text += kChecksumTag;
    text += checksum;
    text += '\n';
    return text;
}

Result<std::map<std::string, int32_t>> ParseStoreText(std::string_view text) {
    using Entries = std::map<std::string, int32_t>;
    auto refused = [](std::string why) { return Result<Entries>::Fail(std::move(why)); };
    if (text.empty()) return refused("the file is empty");
    if (text.back() != '\n') return refused("the file does not end with a complete line");
    std::string_view withoutLastNewline = text.substr(0, text.size() - 1);
    size_t lastLineStart = withoutLastNewline.rfind('\n');
    if (lastLineStart == std::string_view::npos) return refused("the checksum line is missing");
    ++lastLineStart;
    std::string_view checksumLine = withoutLastNewline.substr(lastLineStart);
    std::string_view covered = text.substr(0, lastLineStart);

    if (!checksumLine.starts_with(kChecksumTag) || checksumLine.size() != kChecksumTag.size() + 8)
        return refused("the last line is not a checksum line");
    uint32_t stored = 0;
    for (char c : checksumLine.substr(kChecksumTag.size())) {
        int v = HexValue(c);
        if (v < 0) return refused("the last line is not a checksum line");
        stored = stored << 4 | static_cast<uint32_t>(v);
    }
    if (stored != Crc32(covered)) return refused("the checksum does not match the contents");

    size_t pos = covered.find('\n');
    if (covered.substr(0, pos) != kHeader) return refused("the first line is not \"" + std::string(kHeader) + "\"");
    pos += 1;
    int lineNumber = 1;
    Entries entries;
    while (pos < covered.size()) {
        ++lineNumber;
        size_t end = covered.find('\n', pos);
        std::string_view line = covered.substr(pos, end - pos);
        pos = end + 1;
        const std::string where = "line " + std::to_string(lineNumber);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return refused(where + " is not key=value");
        std::optional<std::string> key = UnescapeKey(line.substr(0, equals));
        if (!key) return refused(where + " has a malformed key");
        std::string_view digits = line.substr(equals + 1);
        int32_t value = 0;
        auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || next != digits.data() + digits.size())
            return refused(where + " does not hold a 32-bit integer value");
        if (!entries.emplace(std::move(*key), value).second) return refused(where + " repeats an earlier key");
    }
    return entries;
}

namespace {

// What reading the store file gave.
struct FileRead {
    bool exists = false;
    std::string bytes;
    std::string unreadable;  ///< why the file could not be read; empty when it was
    std::string tooLarge;    ///< set when it was read but is far larger than any save
};

// Reads the whole file the way every text file of the game is read (only a
// regular file, opened without blocking), in the store's words.
FileRead ReadFile(const fs::path& path) {
    using Outcome = FileBytes::Outcome;
    FileBytes file = ReadWholeFile(path.string(), kMaxFileBytes);
    FileRead r;
    r.exists = file.outcome != Outcome::Missing;
    r.bytes = std::move(file.bytes);
    switch (file.outcome) {
        case Outcome::Read:
        case Outcome::Missing: break;
        case Outcome::OpenFailed: r.unreadable = "it could not be opened (" + ErrorText(file.error) + ")"; break;
        case Outcome::StatFailed:
        case Outcome::Folder:
        case Outcome::NotRegular: r.unreadable = "it is not a regular file"; break;
        case Outcome::ReadFailed: r.unreadable = "it could not be read (" + ErrorText(file.error) + ")"; break;
        case Outcome::TooLarge: r.tooLarge = "the file is far too large"; break;
    }
    return r;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Forces the entries of `folder` (creations, renames) to disk. Returns 0 or
// an errno value.
int SyncFolder(const fs::path& folder) {
    const fs::path& target = folder.empty() ? fs::path(".") : folder;
    int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (result == 0) SaveFolderSynced();
    return result;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

Store::Store(std::filesystem::path folder, Log* log)
    : folder_(std::move(folder)), path_(folder_ / kFileName), log_(log) {
    std::error_code ec;
    bool created = !folder_.empty() && fs::create_directories(folder_, ec);
    // A folder that is not one, or cannot be made, would let a whole session
    // play and keep nothing: the store refuses, and the start stops on it.
    std::error_code kindError;
    if (!ec && !folder_.empty() && !fs::is_directory(folder_, kindError)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        const bool exists = fs::exists(fs::symlink_status(folder_, kindError));
        problem_ = "The saved-data folder " + folder_.string() + " cannot be used: " +
                   (exists && !fs::is_directory(folder_, kindError) ? std::string("it is not a folder")
                                                                   : "it could not be created (" + ec.message() + ")") +
                   "; give --store a folder the game can write.";
        return;
    }
    // A new folder only lasts a power cut once its parent's entry is on disk.
    if (created) {
        fs::path named = folder_.has_filename() ? folder_ : folder_.parent_path();
        SyncFolder(named.parent_path());
    }
    // One process at a time owns the folder: two writing the same temporary
    // file, or one removing the other's, would lose a save. The lock goes
    // with the process, however it ends. A file system without locks leaves
    // the store usable as before.
    const fs::path& lockTarget = folder_.empty() ? fs::path(".") : folder_;
    lockFd_ = ::open(lockTarget.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(lockFd_);
        lockFd_ = -1;
        ownedElsewhere_ = true;
        problem_ = "The game is already running with the saved data in " + lockTarget.string() +
                   "; close it first (this run does not save).";
        FileRead file = ReadFile(path_);
        if (file.unreadable.empty() && file.tooLarge.empty()) {
            if (auto read = ParseStoreText(file.bytes)) entries_ = std::move(*read);
        }
        return;
    }
    // A temporary file is only ever a save that did not finish; the real
    // file still holds the previous save.
    ::unlink((path_.string() + std::string(kTempSuffix)).c_str());
    Load();
}

Store::~Store() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

void Store::Load() {
    FileRead file = ReadFile(path_);
    if (!file.exists) return;
    if (!file.unreadable.empty()) {
        // Not read is not damaged: the file may hold good progress, so it
        // stays where it is and nothing replaces it.
        problem_ = "The saved data in " + path_.string() + " cannot be used: " + file.unreadable +
                   ". It was left as it is; fix or move it and start again.";
        return;
    }
    std::string problem = file.tooLarge;
    if (problem.empty()) {
        auto read = ParseStoreText(file.bytes);
        if (read) {
            entries_ = std::move(*read);
            return;
        }
        problem = read.message();
    }

    // Keep the damaged file under a name nothing else uses, so the next save
    // cannot destroy what might still be recovered by hand.
    const std::string base = path_.string() + std::string(kDamagedSuffix) + std::to_string(std::time(nullptr));
    std::string keptAs;
    int error = EEXIST;
    for (int n = 1; n <= 1000 && error == EEXIST; ++n) {
        keptAs = n == 1 ? base : base + "-" + std::to_string(n);
        error = RenameNoReplace(path_, keptAs);
    }
    if (error == 0) {
        SyncFolder(folder_);
        Report("The saved data in " + path_.string() + " is damaged (" + problem +
               "); the game starts with empty saved data and the damaged file was moved to " + keptAs + ".");
    } else {
        Report("The saved data in " + path_.string() + " is damaged (" + problem +
               ") and could not be moved aside (" + ErrorText(error) +
               "); the game starts with empty saved data and the next save replaces that file.");
    }
}

void Store::Report(const std::string& line) const {
    if (log_) log_->Line(line);
}

int32_t Store::Get(const std::string& key, int32_t fallback) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? fallback : it->second;
}

bool Store::Has(const std::string& key) const {
    return entries_.count(key) != 0;
}

void Store::Set(const std::string& key, int32_t value) {
    auto [it, inserted] = entries_.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value) return;
        it->second = value;
    }
    dirty_ = true;
}

void Store::DeleteAll() {
    if (entries_.empty()) return;
    entries_.clear();
    dirty_ = true;
}

Status Store::Save() {
    if (!problem_.empty()) {
        const std::string line = "Could not save: " + problem_;
        if (!saveFailureReported_) Report(line);
        saveFailureReported_ = true;
        return Status::Fail(line);
    }
    const std::string text = SerializeStore(entries_);
    const std::string temp = path_.string() + std::string(kTempSuffix);
    // A full or read-only disk refuses every save: it is said once, and again
    // only after a save has gone through in between.
    auto fail = [&](const char* step, int error, bool replaced) {
        if (!replaced) ::unlink(temp.c_str());
        const std::string line = "Could not save " + path_.string() + ": " + step + " failed (" + ErrorText(error) +
                                 "); " +
                                 (replaced ? "the new data is in place but may not survive a power cut."
                                           : "the file keeps the previous saved data.");
        Refused(line, PlayerReason(error));
        return Status::Fail(line);
    };

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("creating the temporary file", errno, false);
    if (!WriteAll(fd, text)) {
        int error = errno;
        ::close(fd);
        return fail("writing the temporary file", error, false);
    }
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        return fail("flushing the temporary file to disk", error, false);
    }
    if (::close(fd) != 0) return fail("closing the temporary file", errno, false);
    if (::rename(temp.c_str(), path_.c_str()) != 0) return fail("replacing the file", errno, false);
    if (int error = SyncFolder(folder_); error != 0) return fail("flushing the folder to disk", error, true);
    dirty_ = false;
    // Where a save is kept only once a copy made after it ends (the
    // browser's, see NoteBrowserCopy), that copy says whether it went through.
    if (SaveKeptWhenSynced()) saveFailureReported_ = false;
    return Status::Ok();
}

void Store::Refused(const std::string& line, const std::string& reason) {
    if (saveFailureReported_) return;
    saveFailureReported_ = true;
    Report(line);
    if (refusalListener_) refusalListener_(reason);
}

void Store::NoteBrowserCopy(bool kept, const std::string& reason) {
    if (kept) {
        saveFailureReported_ = false;
        return;
    }
    Refused("Could not keep the saved data in the browser (" + reason + "); it lasts until the page is closed.", reason);
}

}  // namespace knack
