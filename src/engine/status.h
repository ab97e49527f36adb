// The engine's one convention for operations that can fail: a fallible
// function returns a Status (nothing, or the one-line message a player or a
// maintainer reads) or a Result<T> (a value, or that message). Messages name
// the file and what is wrong in it, and are printed as they stand.
//
//   Status Replay::Load(const std::string& path);
//   if (auto st = replay.Load(path); !st) { Print(st.message()); return ExitCode::Refused; }
//
// Exceptions stay inside the function that parses (JSON, numbers) and are
// turned into a Status there; they never cross a frame.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace knack {

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Ok() { return Status(); }
    static Status Fail(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !message_.has_value(); }
    explicit operator bool() const { return ok(); }
    /// The error's message; empty for success.
    const std::string& message() const {
        static const std::string kNone;
        return message_ ? *message_ : kNone;
    }

private:
    explicit Status(std::string message) : message_(std::move(message)) {}
    std::optional<std::string> message_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT: a value converts implicitly
    Result(Status failed) : v_(std::move(failed)) {}  // NOLINT: so does a failed Status
    static Result Fail(std::string message) { return Result(Status::Fail(std::move(message))); }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T* operator->() { return &value(); }
    T& operator*() { return value(); }
    const std::string& message() const {
        static const std::string kNone;
        return ok() ? kNone : std::get<1>(v_).message();
    }
    Status status() const { return ok() ? Status::Ok() : std::get<1>(v_); }

private:
    std::variant<T, Status> v_;
};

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
