#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zorvane::server {

// Why an operation did not do what was asked. Each maps to one kind of answer
// at the HTTP edge; `internal` never reaches a player as "Failed".
enum class Failure {
    invalid,        // malformed or out-of-range input
    unknownPlayer,  // no player for this identifier
    notFound,       // some other thing that was named does not exist
    conflict,       // the request is well-formed but the state forbids it
    noneLeft,       // a turn store with no turn left
    limited,        // a fraud control refused it (daily ceiling, rate limit)
    rateLimited,    // a rate limit the store keeps refused it
    busy,           // overloaded: try later
    internal,       // our own fault (database error, ...)
};

struct Done {};

template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result fail(Failure failure, std::string message) { return Result(failure, std::move(message)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    const T& operator*() const { return *value_; }
    Failure failure() const { return failure_; }
    const std::string& message() const { return message_; }

    template <class U>
    Result<U> as() const { return Result<U>::fail(failure_, message_); }

private:
    explicit Result(T value) : value_(std::move(value)) {}
    Result(Failure failure, std::string message) : failure_(failure), message_(std::move(message)) {}

    std::optional<T> value_;
    Failure failure_ = Failure::internal;
    std::string message_;
};

} // namespace zorvane::server
