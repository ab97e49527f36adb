// The files a run writes for the person who started it: the log file, the
// recording, the screenshot and the state dump. Every write and the close are
// checked; a file that could not be written whole is removed rather than left
// cut short, and the run says which file failed and why.
//
// Before anything is opened, the run checks that no output is one of its
// inputs (the replay, the stand-ins' config, the saved data, the scene
// files) or another output: "--record x --replay x" would empty the replay
// before it was read, and "--log <store>/store.txt" would replace the
// player's progress with log lines.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"

namespace knack {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    /// Closes the file without checking (a run that ends without Close()).
    ~OutputFile();

    /// Creates or empties `path`. `what` names it in messages ("the log
    /// file"). Fails with "cannot write <what> <path>: <reason>".
    Status Open(const std::string& path, std::string what);
    bool IsOpen() const { return fd_ >= 0; }
    /// Writes all of `bytes` now (nothing is held back in a buffer, so a
    /// crash keeps what was written). After a failure it writes nothing more.
    void Write(std::string_view bytes);
    /// True once a write failed.
    bool Failed() const { return error_ != 0; }
    /// Forces a regular file to disk and closes it. When a write, the flush
    /// or the close failed, a regular file is removed (a device or a pipe is
    /// left alone) and the status names the file and the reason.
    Status Close();

private:
    int fd_ = -1;
    int error_ = 0;         ///< errno of the first failure
    bool regular_ = false;  ///< a regular file: flushed to disk, removed when partial
    std::string path_;
    std::string what_;
};

/// Writes `bytes` as the whole of `path` with the checks of OutputFile.
Status WriteWholeFile(const std::string& path, std::string_view bytes, const std::string& what);

/// True when `a` and `b` name the same file: the same inode for files that
/// exist (hard links and symlinks included), else the same path once every
/// symlink on the way is followed.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// What a run reads, for the check that no output replaces it.
struct RunInput {
    std::string what;              ///< "the replay (--replay x)", "the saved data"
    std::filesystem::path file;    ///< one file; or, with `names`, a folder
    /// When set, every file of the folder `file` whose name it accepts is an
    /// input, those not there yet included (a store file not saved yet).
    std::function<bool(const std::string& name)> names;
};

/// A file the run writes.
struct RunOutput {
    std::string option;  ///< "--log"
    std::string path;
};

/// Fails with one line when an output is the same file as an input or as
/// another output.
Status CheckOutputsApart(const std::vector<RunInput>& inputs, const std::vector<RunOutput>& outputs);

}  // namespace knack
