// The saved data: integers by key (level reached, counters, yes/no flags),
// kept in one small human-readable file that survives a crash at any moment.
// docs/store.md describes the file format and what happens to damaged files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace knack {

class Log;

/// CRC-32 (the zlib/PNG polynomial, reflected, initial and final value
/// 0xFFFFFFFF) of `bytes`; the checksum on the last line of a store file.
/// May be called at any time.
uint32_t Crc32(std::string_view bytes);

/// Integers by key, saved durably to one file in a folder.
///
/// The file is `<folder>/store.txt`. Saving writes `<folder>/store.txt.tmp`
/// and renames it over the file, so one process at a time may own a folder:
/// a Store holds an advisory lock on its folder for its whole life. A second
/// Store on a locked folder reads the file but never writes or removes
/// anything there; Usable() says so.
/// Not thread-safe: use each Store from one thread.
class Store {
public:
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store();

    /// Opens (reads) the store file in `folder`; creates the folder if needed. `log` may be null.
    /// A `folder` that is not a folder (a file, a FIFO, a device) or cannot
    /// be created leaves the store empty and refusing every save (Usable()).
    /// A missing file reads as empty. A damaged file reads as empty, is moved
    /// aside to `store.txt.damaged-<unix time>` and is reported in one log
    /// line. A leftover `store.txt.tmp` from an interrupted save is removed.
    /// `log`, when not null, must outlive the Store.
    Store(std::filesystem::path folder, Log* log);

    /// The value under `key`, or `fallback` when the key is absent.
    int32_t Get(const std::string& key, int32_t fallback = 0) const;
    /// True when `key` holds a value.
    bool Has(const std::string& key) const;
    /// Writes `value` under `key` in memory; Save() makes it durable.
    /// Any string is a valid key, including the empty string.
    void Set(const std::string& key, int32_t value);
    /// Removes every key (in memory; Save() makes it durable).
    void DeleteAll();
    /// Writes the whole store durably. Fails with the line it logs when the
    /// disk (or Usable()) refuses; the file then keeps its previous contents
    /// and Dirty() stays true. Callers in the game may leave the result: the
    /// refusal listener tells the player.
    Status Save();
    /// Called with a short reason ("the disk is full") when saves
    /// start to fail: at the first refused save, and at the first one after
    /// a save went through (the same rule as the log line). The engine shows
    /// it to the player.
    void SetRefusalListener(std::function<void(const std::string& reason)> listener) {
        refusalListener_ = std::move(listener);
    }
    /// The web build keeps a save once the page has copied the folder to
    /// IndexedDB (in the background); the page reports how each copy ended.
    /// A refused copy (quota, a private window) counts as a refused save,
    /// said by the same rule; a finished one as a save that went through.
    void NoteBrowserCopy(bool kept, const std::string& reason);
    /// True when there are writes not yet saved (a Set that changes nothing
    /// does not count).
    bool Dirty() const { return dirty_; }
    /// Every key and value, sorted by key.
    const std::map<std::string, int32_t>& Entries() const { return entries_; }
    /// The path of the store file.
    const std::filesystem::path& FilePath() const { return path_; }
    /// Ok while this store may save. Otherwise one line saying why every
    /// save is refused: another process owns the folder, or the file exists
    /// but cannot be read (it is then left exactly where it is, since it may
    /// hold good progress), or the folder is not one.
    Status Usable() const { return problem_.empty() ? Status::Ok() : Status::Fail(problem_); }
    /// True when the only problem is that another process owns the folder:
    /// the entries were read, so printing them is still right.
    bool OwnedElsewhere() const { return ownedElsewhere_; }

private:
    void Load();
    void Report(const std::string& line) const;
    /// Logs `line` and tells the listener `reason`, unless a refusal was
    /// already said and no save went through since.
    void Refused(const std::string& line, const std::string& reason);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    Log* log_ = nullptr;
    std::map<std::string, int32_t> entries_;
    bool dirty_ = false;
    int lockFd_ = -1;                    ///< the folder, locked while this store owns it
    std::string problem_;                ///< why saves are refused; empty when they are not
    bool saveFailureReported_ = false;   ///< a failed save was logged and none has succeeded since
    bool ownedElsewhere_ = false;
    std::function<void(const std::string&)> refusalListener_;
};

}  // namespace knack
