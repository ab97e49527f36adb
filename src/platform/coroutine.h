// The C++20 coroutine library under one name. Standard libraries that came
// before C++20 was final (the web build's libc++) have it only as
// <experimental/coroutine>, in std::experimental; the compiler finds it
// there by itself, so only the names the routines use need choosing.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace knack::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace knack::coro
#else
#include <experimental/coroutine>
namespace knack::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace knack::coro
#endif
