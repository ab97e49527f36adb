// The engine's one convention for operations that can fail: a fallible
// function returns a Status (nothing, or the one-line message a player or a
// maintainer reads) or a Result<T> (a value, or that message); both are in
// platform/status.h, where game code sees them too. Messages name the file
// and what is wrong in it, and are printed as they stand. No function says
// a failure any other way: no empty-string returns, no error out-parameters,
// no error field beside a result.
//
//   Status Replay::Load(const std::string& path);
//   if (auto st = replay.Load(path); !st) { Print(st.message()); return ExitCode::Refused; }
//
// Exceptions stay inside the function that parses (JSON, numbers) and are
// turned into a Status there; they never cross a frame.
#pragma once

#include "platform/status.h"

namespace knack {

/// The game's process exit codes, as `--help` and the README list them.
enum class ExitCode : int {
    Ok = 0,           ///< ran to its end: frames done, --until-scene reached, window closed
    NotReached = 1,   ///< no display to open a window on, or --until-scene's scene not reached in time
    Refused = 2,      ///< options, scene files, store or replay refused before the first frame
    RunError = 3,     ///< an error found during play (a replay line naming no object, ...)
    OutputError = 4,  ///< an output (screenshot, state dump, log file, recording) could not be written whole
};

inline int ToInt(ExitCode c) { return static_cast<int>(c); }

}  // namespace knack
