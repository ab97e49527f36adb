// The saved-data store: values survive a save and reopen, awkward keys are
// kept intact, damaged files are reported once and kept aside, and a writer
// killed at any moment leaves one whole save behind.
#include "platform/runtime.h"
#include "platform/store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. RunWriterAndKill passes it to
// posix_spawn, so the writer starts with the same environment as the tests.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, int32_t>;

// Binary mode keeps carriage returns and NUL bytes as they are. A file that cannot be opened reads
// as an empty string, so a test that cares whether the file exists has to ask separately.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters when a shorter text replaces a longer one: the old tail would otherwise stay
// behind it. The ASSERT returns from this helper alone; the calling test runs on with the failure
// recorded.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Lists every entry of the folder itself, subfolders included, without descending. Directory order
// is unspecified, so the names are sorted and can be compared with a fixed list.
std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `body` followed by a correct checksum line, as Save would end it.
std::string WithChecksum(const std::string& body) {
    // Eight digits and the terminator fit in 16 bytes. The width in the format keeps leading
    // zeros, and the sum covers the whole body with its last newline.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(knack::Crc32(body)));
    return body + "crc32 " + hex + "\n";
}

// Gives each test an empty folder of its own, so leftover, kept-aside and temporary files of one
// test cannot be counted by another.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place with a unique suffix and creates the folder, which
        // is why the pattern is a mutable string and is copied into root_ only afterwards.
        std::string pattern = (fs::temp_directory_path() / "knack-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        root_ = pattern;
    }
    void TearDown() override {
        // The error_code overload does not throw on an operating system error, so a failed cleanup
        // does not fail a test that passed. Symbolic links such as those to /dev/full are removed
        // themselves, not followed.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The lines are still collected, because the tests count and read them; they are just not
    // echoed into the test output.
    static knack::Log QuietLog() {
        knack::Log log;
        log.SetEcho(false);
        return log;
    }

    fs::path root_;
};

TEST_F(StoreTest, ValuesSurviveSaveAndReopen) {
    // Both ends of the int32_t range catch a parser that overflows or loses the sign, and the zero
    // catches one that mistakes a stored 0 for a missing key.
    const Entries values = {
        {"level", 12}, {"gameOpenCounter", -3}, {"isAppRated", 1}, {"zero", 0},
        {"lowest", INT32_MIN}, {"highest", INT32_MAX},
    };
    knack::Log log = QuietLog();
    {
        // The inner block ends this store's life before the next one opens the folder, so the
        // values compared below can have come only from the file.
        knack::Store store(root_ / "save", &log);
        EXPECT_EQ(store.FilePath(), root_ / "save" / "store.txt");
        for (const auto& [key, value] : values) store.Set(key, value);
        ASSERT_TRUE(store.Save());
    }
    knack::Store store(root_ / "save", &log);
    EXPECT_EQ(store.Entries(), values);
    EXPECT_EQ(store.Get("lowest"), INT32_MIN);
    EXPECT_EQ(store.Get("highest", 5), INT32_MAX);
    EXPECT_FALSE(store.Has("absent"));
    EXPECT_EQ(store.Get("absent"), 0);
    EXPECT_EQ(store.Get("absent", -42), -42);
    // A stored zero is a value: Has reports it, and Get returns 0 instead of the fallback 7.
    EXPECT_TRUE(store.Has("zero"));
    EXPECT_EQ(store.Get("zero", 7), 0);

    store.DeleteAll();
    EXPECT_TRUE(store.Entries().empty());
    ASSERT_TRUE(store.Save());
    // Saving after DeleteAll leaves a valid file with no entries, not a missing file. This reopen
    // would otherwise see the old values, or the exists check below would fail.
    knack::Store emptied(root_ / "save", &log);
    EXPECT_TRUE(emptied.Entries().empty());
    EXPECT_FALSE(emptied.Has("level"));
    EXPECT_TRUE(fs::exists(emptied.FilePath()));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(StoreTest, MissingFolderAndFileReadAsEmptyWithoutALogLine) {
    knack::Log log = QuietLog();
    knack::Store store(root_ / "a" / "b" / "c", &log);
    // The constructor creates the whole chain of missing folders, not just the last one.
    EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
    EXPECT_TRUE(store.Entries().empty());
    // Having no file yet does not count as an unsaved change.
    EXPECT_FALSE(store.Dirty());
    EXPECT_TRUE(log.Lines().empty());
    // An empty store is saved as a valid file and reopens empty.
    ASSERT_TRUE(store.Save());
    knack::Store reopened(root_ / "a" / "b" / "c", &log);
    EXPECT_TRUE(reopened.Entries().empty());
    EXPECT_TRUE(log.Lines().empty());
    // The temporary file must be gone after a successful save, so the store file stands alone.
    EXPECT_EQ(FileNames(root_ / "a" / "b" / "c"), std::vector<std::string>{"store.txt"});
}

TEST_F(StoreTest, DirtyMeansUnsavedChanges) {
    // A store works without a log. The tests that do not look at log lines pass null.
    knack::Store store(root_, nullptr);
    EXPECT_FALSE(store.Dirty());
    store.Set("level", 1);
    EXPECT_TRUE(store.Dirty());
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(store.Dirty());
    // Set compares with the value already held. Only a real change makes the store dirty, as the
    // step from 1 to 2 below does.
    store.Set("level", 1);  // unchanged
    EXPECT_FALSE(store.Dirty());
    store.Set("level", 2);
    EXPECT_TRUE(store.Dirty());
    ASSERT_TRUE(store.Save());
    store.DeleteAll();
    EXPECT_TRUE(store.Dirty());
    ASSERT_TRUE(store.Save());
    // The same rule for DeleteAll: with nothing to delete, nothing has changed.
    store.DeleteAll();  // already empty
    EXPECT_FALSE(store.Dirty());
}

TEST_F(StoreTest, AwkwardKeysRoundTripAsOneLineEach) {
    // The keys hold what the format itself uses: equals signs, line breaks, percent signs that
    // look like escapes, and copies of the header and checksum lines. The NUL key needs its length
    // of 8, since a plain literal would end after "nul". The last literal is split because d and e
    // are hex digits and would be read as part of the escape before them.
    const std::vector<std::string> keys = {
        "", "=", "a=b", "==", "line\nbreak", "\n", "\r\n", "tab\there", " leading", "trailing ",
        "%", "%3D", "%%41", "100%", "a", "A", "knack-store 1", "crc32 00000000",
        "level=1\ncrc32 deadbeef", std::string("nul\0byte", 8), "\xff\xfe", "\xc3\xbcnic\xc3\xb6" "de",
    };
    Entries values;
    int32_t value = -1000;
    // Each key gets a different number, from -923 for the first up to 694 for the 22nd, so two
    // keys whose values were swapped would show in the comparison.
    for (const std::string& key : keys) values[key] = value += 77;
    // The map would silently merge equal keys. Equal sizes prove that the list has no duplicate,
    // which the line count below relies on.
    ASSERT_EQ(values.size(), keys.size());

    knack::Log log = QuietLog();
    knack::Store store(root_, &log);
    for (const auto& [key, v] : values) store.Set(key, v);
    ASSERT_TRUE(store.Save());

    // Header, one line per key, checksum: no key may spill onto another line.
    std::string text = ReadBytes(store.FilePath());
    // For the 22 keys this is 24 newlines. A raw line break in a key would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(keys.size() + 2)) << text;

    knack::Store reopened(root_, &log);
    EXPECT_EQ(reopened.Entries(), values);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(StoreTest, FileFormatIsTheDocumentedPlainText) {
    // Published CRC-32 check values.
    EXPECT_EQ(knack::Crc32(""), 0u);
    EXPECT_EQ(knack::Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(knack::Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

    knack::Log log = QuietLog();
    knack::Store store(root_, &log);
    store.Set("level", 3);
    store.Set("a=b c", -1);
    ASSERT_TRUE(store.Save());
    // The lines come in key order, though "level" was set first, so the same entries give the same
    // bytes. Inside a key, '=' is written as %3D and a space as %20, which leaves one raw '=' to
    // part key from value.
    EXPECT_EQ(ReadBytes(store.FilePath()), WithChecksum("knack-store 1\na%3Db%20c=-1\nlevel=3\n"));

    // A file written by hand: lowercase escapes, uppercase checksum digits.
    std::string body = "knack-store 1\nisAppRated=1\nname%3dx=-7\n";
    char hex[16];
    // WithChecksum writes lowercase digits, so this sum is formatted here to show that the reader
    // takes uppercase too.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(knack::Crc32(body)));
    WriteBytes(store.FilePath(), body + "crc32 " + hex + "\n");
    knack::Store handWritten(root_, &log);
    EXPECT_EQ(handWritten.Entries(), (Entries{{"isAppRated", 1}, {"name=x", -7}}));
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// Starts from one valid save and derives many broken ones, then puts each through the same steps:
// open, read as empty, keep the bytes under another name, log one line, save again. A new kind of
// damage needs only another entry in the list.
TEST_F(StoreTest, DamagedFilesReadAsEmptyWithOneLineAndAreKeptAside) {
    std::string valid;
    {
        knack::Store store(root_ / "valid", nullptr);
        store.Set("level", 12);
        store.Set("gameOpenCounter", -3);
        store.Set("isAppRated", 1);
        ASSERT_TRUE(store.Save());
        valid = ReadBytes(store.FilePath());
    }
    // The cases below search for this text and replace it. If the format changed, the search would
    // find nothing and replace would throw, so the test stops here with a clear message instead.
    ASSERT_NE(valid.find("level=12\n"), std::string::npos);

    std::vector<std::pair<std::string, std::string>> cases;  // description, bytes
    // Covers every cut from 0 bytes to all but the last. The valid file has 70 bytes, which makes
    // 70 cases. The empty file counts as damaged, and so does the one that lacks just its final
    // newline.
    for (size_t n = 0; n < valid.size(); ++n) cases.emplace_back("cut to " + std::to_string(n) + " bytes", valid.substr(0, n));
    cases.emplace_back("zero-filled, same length", std::string(valid.size(), '\0'));
    cases.emplace_back("zero-filled, one block", std::string(4096, '\0'));
    {
        // A fixed seed gives the same garbage in each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::string garbage(300, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        cases.emplace_back("random bytes", garbage);
    }
    {
        std::string changed = valid;
        // The replacement has the same 8 characters in length, so the checksum is the only thing
        // that can tell the file was changed.
        changed.replace(changed.find("level=12"), 8, "level=13");
        cases.emplace_back("value changed, checksum kept", changed);
        std::string checksum = valid;
        // The last byte is the newline, so size - 2 is the last hex digit. A '0' becomes '1' and
        // anything else becomes '0', which guarantees a different digit that is still valid hex.
        checksum[checksum.size() - 2] = checksum[checksum.size() - 2] == '0' ? '1' : '0';
        cases.emplace_back("checksum digit changed", checksum);
    }
    cases.emplace_back("bytes after the checksum line", valid + "level=99\n");
    // Each half is valid alone. The reader must not stop content at the first checksum line and
    // take the rest as harmless.
    cases.emplace_back("two saves back to back", valid + valid);
    cases.emplace_back("space after the checksum", valid.substr(0, valid.size() - 1) + " \n");
    // Read only up to the limit, yet kept aside whole.
    cases.emplace_back("far larger than any save", valid + std::string(size_t{17} << 20, 'x'));
    // Files whose checksum is right but whose contents Save never writes.
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"newer version", "knack-store 2\nlevel=1\n"},
        {"no header", "level=1\n"},
        {"header with carriage return", "knack-store 1\r\nlevel=1\n"},
        {"above INT32_MAX", "knack-store 1\nlevel=2147483648\n"},
        {"below INT32_MIN", "knack-store 1\nlevel=-2147483649\n"},
        {"huge number", "knack-store 1\nlevel=99999999999999999999\n"},
        {"word value", "knack-store 1\nlevel=abc\n"},
        {"digits then letters", "knack-store 1\nlevel=12abc\n"},
        {"empty value", "knack-store 1\nlevel=\n"},
        {"plus sign", "knack-store 1\nlevel=+5\n"},
        {"space before value", "knack-store 1\nlevel= 5\n"},
        {"fraction", "knack-store 1\nlevel=1.5\n"},
        {"hex value", "knack-store 1\nlevel=0x10\n"},
        {"carriage return after value", "knack-store 1\nlevel=1\r\n"},
        {"no equals sign", "knack-store 1\nlevel\n"},
        {"blank line", "knack-store 1\n\nlevel=1\n"},
        {"repeated key", "knack-store 1\nlevel=1\nlevel=2\n"},
        {"repeated key through an escape", "knack-store 1\na=1\n%61=2\n"},
        {"escape cut short", "knack-store 1\na%4=1\n"},
        {"escape with a non-hex digit", "knack-store 1\na%G1=1\n"},
        {"raw space in key", "knack-store 1\na b=1\n"},
    };
    // With a correct checksum on each body, the checksum test cannot refuse these files; the
    // reading of the header, keys and values has to.
    for (const auto& [what, body] : bodies) cases.emplace_back(what, WithChecksum(body));

    int index = 0;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A folder for each case keeps the count of one file and one log line exact, whatever the
        // cases before it left behind.
        const fs::path folder = root_ / ("case" + std::to_string(index++));
        fs::create_directories(folder);
        WriteBytes(folder / "store.txt", bytes);

        knack::Log log = QuietLog();
        knack::Store store(folder, &log);
        EXPECT_TRUE(store.Entries().empty());
        // Reading as empty is not a change by the player, so a damaged file alone does not make
        // the store dirty.
        EXPECT_FALSE(store.Dirty());
        ASSERT_EQ(log.Lines().size(), 1u);
        // One name in the folder means that the damaged file was moved, not copied: store.txt
        // itself is gone until the next save.
        const std::vector<std::string> names = FileNames(folder);
        ASSERT_EQ(names.size(), 1u);
        // Only the prefix is compared, because what follows it depends on the time of the run.
        ASSERT_TRUE(names[0].starts_with("store.txt.damaged-")) << names[0];
        const fs::path kept = folder / names[0];
        // The whole content must survive, including what lies beyond the part the store reads.
        EXPECT_EQ(ReadBytes(kept), bytes);
        EXPECT_NE(log.Lines()[0].find(store.FilePath().string()), std::string::npos) << log.Lines()[0];
        EXPECT_NE(log.Lines()[0].find(kept.string()), std::string::npos) << log.Lines()[0];

        // Saving afterwards writes a fresh file and leaves the kept bytes alone.
        store.Set("level", 1);
        ASSERT_TRUE(store.Save());
        // A separate log, so that the line about the damage does not hide a new one from this
        // reopen.
        knack::Log again = QuietLog();
        knack::Store reopened(folder, &again);
        EXPECT_EQ(reopened.Entries(), (Entries{{"level", 1}}));
        EXPECT_TRUE(again.Lines().empty());
        EXPECT_EQ(ReadBytes(kept), bytes);
    }
}

TEST_F(StoreTest, KeptAsideFilesAreNeverReplaced) {
    // Names a damaged file could get over the next half minute are already
    // taken, so the store must find free names without replacing these.
    const std::time_t now = std::time(nullptr);
    // Remembers the bytes under each taken name, to prove at the end that none was overwritten.
    std::map<fs::path, std::string> decoys;
    // From two seconds back to thirty ahead, 33 names are taken. The margin covers clock ticks
    // while the test runs.
    for (std::time_t t = now - 2; t <= now + 30; ++t) {
        fs::path name = root_ / ("store.txt.damaged-" + std::to_string(t));
        decoys[name] = "earlier damaged file " + std::to_string(t);
        WriteBytes(name, decoys[name]);
    }
    // Three files damaged one after the other, most likely within the same second, so the kept
    // files must also avoid each other's names. The empty one is kept like the rest.
    const std::vector<std::string> damaged = {"first damaged file", "knack-store 1\nlevel=", ""};
    for (const std::string& bytes : damaged) {
        WriteBytes(root_ / "store.txt", bytes);
        knack::Log log = QuietLog();
        knack::Store store(root_, &log);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    for (const auto& [path, bytes] : decoys) EXPECT_EQ(ReadBytes(path), bytes) << path;

    // Nothing is saved in this test, so whatever is not a decoy must be a kept file. The new names
    // are unknown, so both lists of contents are sorted and compared: a lost, doubled or altered
    // file would break the equality.
    std::vector<std::string> keptBytes;
    for (const std::string& name : FileNames(root_)) {
        if (!decoys.count(root_ / name)) keptBytes.push_back(ReadBytes(root_ / name));
    }
    std::vector<std::string> expected = damaged;
    std::sort(keptBytes.begin(), keptBytes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keptBytes, expected);
}

TEST_F(StoreTest, LeftoverTemporaryFileIsIgnoredAndRemoved) {
    // The name that Save writes to before the result takes the place of store.txt. The tests below
    // use it both to imitate an interrupted save and to make a save fail.
    const fs::path temp = root_ / "store.txt.tmp";
    knack::Log log = QuietLog();
    {
        // A save interrupted before the very first save finished.
        WriteBytes(temp, "knack-store 1\nlev");
        // With no store.txt beside it, the half-written file must not be taken for the saved data,
        // nor reported as damage.
        knack::Store store(root_, &log);
        EXPECT_TRUE(store.Entries().empty());
        EXPECT_FALSE(fs::exists(temp));
        store.Set("level", 5);
        ASSERT_TRUE(store.Save());
    }
    // A save interrupted after an earlier one: the earlier one stands.
    WriteBytes(temp, WithChecksum("knack-store 1\nlevel=6\n").substr(0, 20));
    // The 20 bytes left in the temporary file are the 14 of the header line and the 6 of "level=",
    // so it stops just before its 6. The store must still read 5 from the finished save.
    knack::Store store(root_, &log);
    EXPECT_EQ(store.Entries(), (Entries{{"level", 5}}));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(StoreTest, RefusedSaveReturnsFalseLogsOnceAndKeepsTheOldFile) {
    // Each refusal is a pair: refuse makes the next Save fail, and allow removes the obstacle so
    // that the same store can try again.
    struct Refusal {
        const char* what;
        std::function<void(const fs::path& folder)> refuse;
        std::function<void(const fs::path& folder)> allow;
    };
    // The obstacles are things of the wrong kind in the way, not missing permissions, because
    // permissions would not hold back root.
    const std::vector<Refusal> refusals = {
        {"a folder where the temporary file goes",
         [](const fs::path& folder) { fs::create_directory(folder / "store.txt.tmp"); },
         [](const fs::path& folder) { fs::remove(folder / "store.txt.tmp"); }},
        {"a folder where the store file goes",
         [](const fs::path& folder) {
             fs::remove(folder / "store.txt");
             // The folder is given a child, so it is not empty. A plain remove would fail on it,
             // which is why allow uses remove_all here.
             fs::create_directories(folder / "store.txt" / "inside");
         },
         [](const fs::path& folder) { fs::remove_all(folder / "store.txt"); }},
        {"a plain file where the folder was",
         [](const fs::path& folder) {
             // The folder goes together with its store.txt and a file takes its name, so no path
             // below it can be opened.
             fs::remove_all(folder);
             WriteBytes(folder, "not a folder");
         },
         [](const fs::path& folder) {
             fs::remove(folder);
             // Only an empty folder comes back. The next Save has to write everything from memory.
             fs::create_directory(folder);
         }},
    };
    int index = 0;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const fs::path folder = root_ / ("case" + std::to_string(index++));
        knack::Log log = QuietLog();
        knack::Store store(folder, &log);
        store.Set("level", 1);
        ASSERT_TRUE(store.Save());
        const std::string before = ReadBytes(store.FilePath());

        store.Set("level", 2);
        refusal.refuse(folder);
        EXPECT_FALSE(store.Save());
        // A refused save must leave the store dirty, or the change would pass for saved and no one
        // would try again.
        EXPECT_TRUE(store.Dirty());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].find(store.FilePath().string()), std::string::npos) << log.Lines()[0];
        // Holds in the first case alone: in the second the path is a folder, and in the third
        // nothing can exist below a plain file. There the old file was removed by the refusal
        // itself.
        if (fs::is_regular_file(store.FilePath())) {
            EXPECT_EQ(ReadBytes(store.FilePath()), before);
        }

        refusal.allow(folder);
        EXPECT_TRUE(store.Save());
        EXPECT_FALSE(store.Dirty());
        // The successful retry adds no line, so the count stays at the one refusal.
        EXPECT_EQ(log.Lines().size(), 1u);
        knack::Store reopened(folder, &log);
        EXPECT_EQ(reopened.Get("level"), 2);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

// What tests/tools/store_writer.cpp saves for counter `i` (keep in step).
Entries WholeSave(int32_t i) {
    // All values follow from the counter, so entries mixed from two saves cannot match. The
    // product is taken unsigned because it wraps, which would be undefined for signed numbers: for
    // i = 1 the scrambled value is -1640531535.
    Entries save = {
        {"counter", i},
        {"negated", -i},
        {"scrambled", static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u)},
        {"awkward = key\nwith a newline", i % 1000},
    };
    // This key comes and goes with each save, so a key left over from the save before, or one that
    // was lost, also shows.
    if (i % 2 != 0) save["odd"] = 1;
    return save;
}

struct WriterRun {
    std::optional<int32_t> lastReported;  // the last "saved i" line, if any
    bool killed = false;                  // ended by our SIGKILL, not by itself
    std::string errors;                   // its standard error
};

// Makes one read, which blocks while the pipe is empty but still open. A result of 0 means that
// every write end is closed. An interrupted read leaves `open` true, so the caller's loop tries
// again; any other error ends it.
void ReadAvailable(int fd, std::string& into, bool& open) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) open = false;
}

// Starts the writer on `folder`, lets it run until `runFor` has passed (or,
// when `untilSaved`, until it has reported one save), runs `meanwhile` while
// it is still saving, then kills it.
WriterRun RunWriterAndKill(const fs::path& folder, std::chrono::microseconds runFor, bool untilSaved,
                           const std::function<void()>& meanwhile = {}) {
    WriterRun run;
    // Index 0 of each pair is the reading end kept here, index 1 the writing end for the child.
    // Close-on-exec keeps the original descriptors out of the writer, while the copies made by
    // adddup2 stay open in it as its standard output and error.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        // The returned run has `killed` still false, so a caller that asserts on it stops as well.
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // argv needs writable char pointers, so the texts are held in strings that outlive the spawn
    // call.
    std::string tool = TOOL_store_writer;
    std::string folderText = folder.string();
    char* argv[] = {tool.data(), folderText.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number and does not promise to set errno, hence the
    // strerror(spawned) below. It takes the path as given and does not search PATH.
    int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    // The parent's writing ends are closed right after this. While they were open, the reads that
    // follow the kill would never see the end of the pipe and would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << tool << ": " << std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    // Keep the pipe drained while waiting so the writer never blocks on it.
    std::string output;
    bool outOpen = true;
    // The steady clock is not moved by changes to the system time. Callers that wait for a save
    // pass a zero `runFor`, and the deadline then plays no part.
    const auto deadline = std::chrono::steady_clock::now() + runFor;
    // The loop also ends when the pipe closes, which means that the writer stopped by itself;
    // `killed` then comes out false.
    while (outOpen) {
        if (untilSaved) {
            // A newline marks a complete report; half a line does not count as a save.
            if (output.find('\n') != std::string::npos) break;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        int waitMs = 1000;
        if (!untilSaved) {
            const auto left = deadline - std::chrono::steady_clock::now();
            // The cast rounds down: with 2.7 ms left, poll waits 2 ms, and a later round sees 0.7
            // ms as 0 and sleeps it off. A deadline already passed gives a negative value, the
            // sleep returns at once, and the next round leaves the loop.
            waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (waitMs <= 0) {
                // Under a millisecond to go: poll cannot wait that precisely.
                std::this_thread::sleep_for(left);
                continue;
            }
        }
        pollfd p{out[0], POLLIN, 0};
        // A positive result means data or a hang-up, and both are settled by a read. A timeout or
        // an interrupted poll goes round again.
        if (::poll(&p, 1, waitMs) > 0) ReadAvailable(out[0], output, outOpen);
    }
    // The writer goes on saving until this returns, so the last save it reports can be well after
    // the one that ended the wait.
    if (meanwhile) meanwhile();
    ::kill(pid, SIGKILL);
    while (outOpen) ReadAvailable(out[0], output, outOpen);
    // Standard error is read only now that the writer is dead. The loop runs until the pipe
    // closes, so the whole text is collected.
    for (bool errOpen = true; errOpen;) ReadAvailable(err[0], run.errors, errOpen);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    // Waiting removes the dead process and makes sure it has ended before the caller looks at the
    // folder. A signal that interrupts the wait just repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tells our kill from a normal exit or a crash, which would mean that the writer had failed
    // before the kill reached it.
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "saved " has 6 characters, so "saved 41" yields 41. Each later line replaces the one
        // before, which leaves the last report.
        if (line.rfind("saved ", 0) == 0) run.lastReported = static_cast<int32_t>(std::stol(line.substr(6)));
    }
    return run;
}

TEST_F(StoreTest, WriterKilledAtRandomMomentsLeavesAWholeSave) {
    // The seed differs between runs to reach different moments, and is shown on failure so that
    // the same delays can be used again. The exact moment of a kill still depends on scheduling.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // From no delay at all, which can hit the writer before its first save, up to 20 ms.
    std::uniform_int_distribution<int> delayMicros(0, 20'000);
    const fs::path folder = root_ / "killed";

    int32_t lastSeen = 0;  // counter read after the previous kill (0: none yet)
    int unfinishedSaves = 0;  // kills that left a temporary file behind
    constexpr int kRuns = 80;
    // 80 kills at random moments and an 81st after a reported save. All share one folder, so each
    // writer starts from what the last kill left there.
    for (int run = 0; run <= kRuns; ++run) {
        // The last run waits for one reported save, so a save surely happened.
        const bool untilSaved = run == kRuns;
        SCOPED_TRACE("run " + std::to_string(run));
        WriterRun writer = RunWriterAndKill(folder, std::chrono::microseconds(delayMicros(random)), untilSaved);
        ASSERT_TRUE(writer.killed) << "the writer ended by itself: " << writer.errors;
        EXPECT_EQ(writer.errors, "");
        if (untilSaved) {
            ASSERT_TRUE(writer.lastReported.has_value());
        }

        // This has to come before the store is opened, because opening removes the temporary file.
        if (fs::exists(folder / "store.txt.tmp")) ++unfinishedSaves;
        knack::Log log;
        log.SetEcho(false);
        knack::Store store(folder, &log);
        ASSERT_TRUE(log.Lines().empty()) << log.Lines().front();
        // The store holds the last reported save or the one after it, which
        // the writer may have finished but not yet reported.
        const int32_t reported = writer.lastReported.value_or(lastSeen);
        const int32_t counter = store.Get("counter", 0);
        // The counter must not go back: a save that was whole after an earlier kill cannot be lost
        // by a later one.
        ASSERT_GE(counter, lastSeen);
        ASSERT_TRUE(counter == reported || counter == reported + 1)
            << "counter " << counter << ", last reported " << reported;
        // Zero means that no save has finished yet, and then no other key may be there either.
        if (counter == 0) {
            ASSERT_TRUE(store.Entries().empty());
        } else {
            ASSERT_EQ(store.Entries(), WholeSave(counter));
        }
        // Opening cleared any unfinished temporary file; nothing else is there.
        const std::vector<std::string> names = FileNames(folder);
        // An empty folder is possible as long as no save has finished.
        ASSERT_TRUE(names.empty() || names == std::vector<std::string>{"store.txt"}) << names.size() << " files";
        lastSeen = counter;
    }
    // The last run waited for a report, so the counter has reached at least 1 unless saves are
    // lost.
    EXPECT_GT(lastSeen, 0);
    // How much of the crash window the random kills reached, for the record.
    RecordProperty("saves", lastSeen);
    RecordProperty("killsDuringASave", unfinishedSaves);
}

// A second process on a folder that a running game owns says so in one line
// and changes nothing; the owner's saves go on whole.
TEST_F(StoreTest, ASecondProcessOnARunningStoreStopsAndLosesNothing) {
    const fs::path folder = root_ / "shared";
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing_support::RunResult game, writer;
        // Both games run inside the callback, while the owner is known to be alive and to have
        // saved at least once.
        WriterRun owner = RunWriterAndKill(folder, {}, true, [&] {
            game = testing_support::RunGame({"--headless", "--frames", "3", "--store", folder.string()});
            // This one tries to write as well. Had it got through, the key "level" would be in the
            // store and the comparison with WholeSave below would fail.
            writer = testing_support::RunGame({"--headless", "--frames", "3", "--set", "level=7", "--store", folder.string()});
        });
        ASSERT_TRUE(owner.killed) << owner.errors;
        EXPECT_EQ(owner.errors, "") << "the owner's saves were disturbed";
        for (const auto* second : {&game, &writer}) {
            EXPECT_EQ(second->exitCode, knack::ExitCode::Refused);
            EXPECT_NE(second->err.find("already running with the saved data in " + folder.string()), std::string::npos)
                << second->err;
            EXPECT_EQ(std::count(second->err.begin(), second->err.end(), '\n'), 1) << second->err;
        }
        knack::Log log = QuietLog();
        knack::Store store(folder, &log);
        ASSERT_TRUE(log.Lines().empty()) << log.Lines().front();
        const int32_t counter = store.Get("counter", 0);
        // The owner may have finished one more save than it reported, so a greater counter is fine
        // and a smaller one means a loss.
        ASSERT_GE(counter, owner.lastReported.value_or(1));
        ASSERT_EQ(store.Entries(), WholeSave(counter)) << "a key was lost or mixed in";
    }
    // Printing the store of a running game only reads it, so it is allowed.
    RunWriterAndKill(folder, {}, true, [&] {
        auto printed = testing_support::RunGame({"--print-store", "--store", folder.string()});
        // The owner is saving at this moment, yet the printout must contain the counter that each
        // of its saves holds.
        EXPECT_EQ(printed.exitCode, knack::ExitCode::Ok) << printed.err;
        EXPECT_NE(printed.out.find("counter="), std::string::npos) << printed.out;
    });
}

// A store file that exists but cannot be read is not damaged: it may hold good
// progress. The start stops with one line, and the file stays where it is.
TEST_F(StoreTest, AFileThatCannotBeReadStopsTheStartAndStaysWhereItIs) {
    // `make` puts something at the path of store.txt that exists but cannot be read as a file.
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO, which would block the start", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"a file without read permission",
         [](const fs::path& f) {
             // The content is a valid save, so treating the file as damaged or replacing it would
             // throw away a real level 9.
             WriteBytes(f, WithChecksum("knack-store 1\nlevel=9\n"));
             fs::permissions(f, fs::perms::none);
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = root_ / ("unreadable" + std::to_string(index++));
        fs::create_directories(folder);
        c.make(folder / "store.txt");
        if (std::string(c.what).find("permission") != std::string::npos && ::geteuid() == 0) continue;  // root reads it

        knack::Log log = QuietLog();
        {
            knack::Store store(folder, &log);
            // The constructor does not throw; the store carries the reason in Usable, and the
            // message names the file.
            EXPECT_NE(store.Usable().message().find(store.FilePath().string()), std::string::npos) << store.Usable().message();
            EXPECT_TRUE(log.Lines().empty()) << "nothing is logged as damage";
            store.Set("level", 3);
            // Saving must be refused too, or it would replace a file whose contents nobody has
            // seen.
            EXPECT_FALSE(store.Save());
            EXPECT_FALSE(store.Save());
            EXPECT_EQ(log.Lines().size(), 1u) << "a refused save is said once";
        }
        auto r = testing_support::RunGame({"--headless", "--frames", "3", "--store", folder.string()});
        EXPECT_EQ(r.exitCode, knack::ExitCode::Refused);
        EXPECT_NE(r.err.find("cannot be used"), std::string::npos) << r.err;
        // The single name shows that no kept-aside copy, temporary file or fresh store was made,
        // by the store or by the game.
        EXPECT_EQ(FileNames(folder), std::vector<std::string>{"store.txt"}) << "moved or replaced";
    }
}

// A disk that refuses saves (full, read-only) is reported once, and again only
// once a save has gone through in between.
TEST_F(StoreTest, RepeatedRefusedSavesAreSaidOnceUntilOneSucceeds) {
    const fs::path folder = root_ / "full";
    knack::Log log = QuietLog();
    knack::Store store(folder, &log);
    // Can be called only once the store exists, because its constructor creates the folder that
    // this one goes into.
    auto refuse = [&] { fs::create_directory(folder / "store.txt.tmp"); };
    auto allow = [&] { fs::remove(folder / "store.txt.tmp"); };
    refuse();
    knack::Status last;
    for (int i = 0; i < 5; ++i) {
        // The value changes each time, from 2 to 6, so every round has something new to save.
        store.Set("level", i + 2);
        last = store.Save();
        EXPECT_FALSE(last);
    }
    EXPECT_EQ(log.Lines().size(), 1u);
    // Said once, yet every refused save fails with that line.
    EXPECT_EQ(last.message(), log.Lines().at(0));
    allow();
    EXPECT_TRUE(store.Save());
    refuse();
    store.Set("level", 20);
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.Save());
    // The success in between ended the first run of refusals, so the second run adds one line,
    // though it has two refused saves.
    EXPECT_EQ(log.Lines().size(), 2u);
}

// A --store that names no usable folder would play a whole session and keep
// nothing: the store refuses, and the game stops at start with one line.
TEST_F(StoreTest, AFolderThatCannotHoldTheStoreStopsTheStart) {
    // `make` prepares the case below its root and returns the path to use as the store folder;
    // `says` is the reason the messages must give.
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> make;
        const char* says;
    };
    // Two kinds of failure: the path exists but is no folder, or it is missing and cannot be
    // created. Not even root can make a folder under /proc.
    const std::vector<Case> cases = {
        {"a plain file",
         [](const fs::path& root) {
             WriteBytes(root / "file", "my notes");
             return root / "file";
         },
         "it is not a folder"},
        {"a FIFO",
         [](const fs::path& root) {
             EXPECT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
             return root / "fifo";
         },
         "it is not a folder"},
        {"/dev/null", [](const fs::path&) { return fs::path("/dev/null"); }, "it is not a folder"},
        {"a folder under a file",
         [](const fs::path& root) {
             WriteBytes(root / "file", "my notes");
             return root / "file" / "save";
         },
         "it could not be created"},
        {"a folder under /proc", [](const fs::path&) { return fs::path("/proc/self/knack-save"); }, "it could not be created"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = root_ / ("case" + std::to_string(index++));
        fs::create_directories(root);
        const fs::path folder = c.make(root);
        {
            knack::Log log = QuietLog();
            knack::Store store(folder, &log);
            EXPECT_NE(store.Usable().message().find(folder.string()), std::string::npos) << store.Usable().message();
            EXPECT_NE(store.Usable().message().find(c.says), std::string::npos) << store.Usable().message();
            store.Set("level", 3);
            EXPECT_FALSE(store.Save());
        }
        // Playing, setting a value and printing are separate ways to start, and each must refuse
        // before it does any work.
        for (std::vector<std::string> args : {std::vector<std::string>{"--headless", "--frames", "3"},
                                              {"--headless", "--frames", "3", "--set", "level=4"},
                                              {"--print-store"}}) {
            // Taken before --store is added, so the trace shows what tells the three starts apart:
            // "3", "level=4" or "--print-store".
            SCOPED_TRACE(args.back());
            args.insert(args.end(), {"--store", folder.string()});
            auto r = testing_support::RunGame(args);
            EXPECT_EQ(r.exitCode, knack::ExitCode::Refused);
            EXPECT_NE(r.err.find("The saved-data folder " + folder.string() + " cannot be used: " + c.says),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // Nothing on standard output and a single line on standard error: the refusal comes
            // before the game prints anything.
            EXPECT_EQ(r.out, "") << "the game played";
        }
        // True for the plain file case, where the store path is the notes file itself. The FIFO
        // also lies directly in the root, but there is no "file" beside it.
        if (folder.parent_path() == root && fs::is_regular_file(root / "file")) {
            EXPECT_EQ(ReadBytes(root / "file"), "my notes");
        }
        // The root may hold just what `make` put there: one entry for the files and the FIFO, none
        // for the paths under /dev and /proc.
        EXPECT_EQ(FileNames(root).size(), fs::exists(root / "file") || fs::exists(root / "fifo") ? 1u : 0u);
    }
}

// The player is told when saves start to fail: once, and again only after a
// save went through. In a browser the page's copy to IndexedDB is what keeps
// a save, so its outcome counts instead.
TEST_F(StoreTest, TheRefusalListenerHearsEachRunOfRefusedSavesOnce) {
    const fs::path folder = root_ / "listened";
    knack::Log log = QuietLog();
    knack::Store store(folder, &log);
    std::vector<std::string> heard;
    store.SetRefusalListener([&](const std::string& reason) { heard.push_back(reason); });
    // Writes to /dev/full fail with "no space left", which imitates a full disk without filling
    // one. The refused save leaves the name free again, so a folder can take it below.
    fs::create_symlink("/dev/full", folder / "store.txt.tmp");  // a full disk, for one save
    store.Set("level", 2);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(heard, std::vector<std::string>{"the disk is full"});
    fs::create_directory(folder / "store.txt.tmp");  // and then refusing every save
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.Save());
    // The reason has changed from a full disk to a folder in the way, but no save went through in
    // between, so it is the same run and is not told again.
    EXPECT_EQ(heard.size(), 1u);
    fs::remove(folder / "store.txt.tmp");
    EXPECT_TRUE(store.Save());
    fs::create_directory(folder / "store.txt.tmp");
    store.Set("level", 3);
    EXPECT_FALSE(store.Save());
    // The save that succeeded ended the first run, so this refusal is heard, now with its own
    // reason.
    EXPECT_EQ(heard, (std::vector<std::string>{"the disk is full", "is a directory"}));
    EXPECT_EQ(log.Lines().size(), 2u) << "the log says it by the same rule";
    fs::remove(folder / "store.txt.tmp");
    EXPECT_TRUE(store.Save());

    // The page's copies: a refusal is heard once, a kept copy ends the run.
    heard.clear();
    store.NoteBrowserCopy(false, "the browser's storage is full");
    store.NoteBrowserCopy(false, "the browser's storage is full");
    EXPECT_EQ(heard, std::vector<std::string>{"the browser's storage is full"});
    // A copy that was kept ends the run just as a successful Save does; the reason is empty
    // because there is none to tell.
    store.NoteBrowserCopy(true, "");
    store.NoteBrowserCopy(false, "the browser does not keep it");
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(log.Lines().back(),
              "Could not keep the saved data in the browser (the browser does not keep it); it lasts until the page is "
              "closed.");
}

// A save refused during play (entering a level on a full disk) keeps the old
// file and the game going, and the player sees it in the level itself.
TEST_F(StoreTest, ASaveRefusedInALevelIsShownInThatLevel) {
    const fs::path folder = root_ / "level";
    testing_support::TempDir dir;
    // Presses the start button on frame 10 and lets go on frame 12.
    const std::string start = dir.Write("start.replay", "10 pointer down @startButton\n12 pointer up @startButton\n");
    auto e = testing_support::StartEngine({.replay = start, .storeDir = folder.string(), .sets = {{"level", 3}}});
    ASSERT_TRUE(e);
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "3"));
    testing_support::RunFrames(*e, 2);
    // Gives an empty text when the object is missing or hidden, so the checks below ask what the
    // player can see, not what the label still holds.
    auto notice = [&]() -> std::string {
        knack::Object* o = e->world().FindById("notice");
        return o && o->ActiveInHierarchy() ? o->Get<knack::Label>()->text : "";
    };
    EXPECT_EQ(notice(), "");

    // The disk refuses from now on (a folder where the temporary file goes:
    // root writes on a read-only folder); the player goes on to level 4,
    // whose entry is saved.
    const std::string before = ReadBytes(folder / "store.txt");
    fs::create_directory(folder / "store.txt.tmp");
    e->world().LoadScene("4");
    ASSERT_TRUE(testing_support::RunUntilScene(*e, "4"));
    testing_support::RunFrames(*e, 2);
    EXPECT_EQ(e->world().ActiveSceneName(), "4");
    EXPECT_EQ(notice(), "Progress can't be saved: is a directory");
    EXPECT_EQ(ReadBytes(folder / "store.txt"), before) << "the old file is kept";
    // Memory and file now differ on purpose: the level stays at 4 here, so a later save can still
    // bring it to disk.
    EXPECT_EQ(e->store().Get("level"), 4) << "and the progress is still in memory";
    // The notice time in frames at 60 a second, with 10 frames more so that the check does not
    // fall on the very edge.
    testing_support::RunFrames(*e, static_cast<int>(knack::Engine::kSaveNoticeSeconds * 60) + 10);
    EXPECT_EQ(notice(), "") << "the notice goes after a while";

    // Still refused: not said again. Once a save went through, a new refusal is.
    e->store().Set("x", 1);
    // Belongs to the run of refusals that the player has already been told about, so the notice
    // stays hidden.
    EXPECT_FALSE(e->store().Save());
    testing_support::RunFrames(*e, 1);
    EXPECT_EQ(notice(), "");
    fs::remove(folder / "store.txt.tmp");
    EXPECT_TRUE(e->store().Save());
    fs::create_symlink("/dev/full", folder / "store.txt.tmp");  // now the disk is full
    e->store().Set("x", 2);
    EXPECT_FALSE(e->store().Save());
    // The notice is looked for one frame after the refused save.
    testing_support::RunFrames(*e, 1);
    EXPECT_EQ(notice(), "Progress can't be saved: the disk is full");
}

}  // namespace
