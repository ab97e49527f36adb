// What the native and the web entry share: reading the options, answering
// --help, and saying on standard error why a run was refused.
#pragma once

#include "engine/options.h"
#include "engine/status.h"

namespace knack::app {

/// Prints the message of `st` as one line on standard error; returns `code`
/// as the process exit code.
int PrintRefusal(const Status& st, ExitCode code);

/// How an entry runs the game once the options were read.
struct Entry {
    /// Says why the run was refused (PrintRefusal, and whatever else the
    /// platform shows); returns the exit code.
    int (*refuse)(const Status& st, ExitCode code);
    /// Runs the game with the options; returns the exit code.
    int (*run)(const Options& options);
};

/// Reads the options of `argv`: a refusal goes to `entry.refuse` with
/// ExitCode::Refused, --help prints the usage; otherwise `entry.run`.
int Main(int argc, char** argv, const Entry& entry);

}  // namespace knack::app
