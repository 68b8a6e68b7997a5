// The coroutine support types under their standard names. Standard libraries that predate
// <coroutine> (libc++ 13, the browser build's) ship them as the Coroutines TS in
// <experimental/coroutine>; their names are brought into std so the engine spells them one way.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
