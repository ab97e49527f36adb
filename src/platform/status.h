// The one convention for operations that can fail, in the engine and in the
// game alike: a fallible function returns a Status (nothing, or the one-line
// message a player or a maintainer reads) or a Result<T> (a value, or that
// message). engine/status.h tells how messages are written and adds the
// process exit codes.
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

}  // namespace knack
