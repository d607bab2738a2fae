#pragma once

#include "core/Result.hpp"
#include "store/Store.hpp"

namespace zorvane::server {

// The answers every store gives for the same failures, worded once.

template <class T>
Result<T> unknownPlayer()
{
    return Result<T>::fail(Failure::unknownPlayer, "unknown device");
}

template <class T>
Result<T> databaseError()
{
    return Result<T>::fail(Failure::internal, "database error");
}

template <class T>
Result<T> tooManyRequests()
{
    return Result<T>::fail(Failure::rateLimited, kTooManyRequests);
}

} // namespace zorvane::server
