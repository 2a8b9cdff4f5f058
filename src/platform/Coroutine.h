// The C++20 coroutine library, from wherever the platform's standard library keeps it: the
// desktop's in <coroutine>; the browser build's (Emscripten's older libc++) still under
// std::experimental, which the compiler accepts for C++20 coroutines all the same.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
// NOLINTBEGIN(cert-dcl58-cpp): the names C++20 gives these, for a library that predates them
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
   // NOLINTEND(cert-dcl58-cpp)
#endif
