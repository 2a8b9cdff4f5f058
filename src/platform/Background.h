// Work that may leave the frame's thread. Where the platform has threads (the desktop), a
// piece of work runs on a thread of its own and its future is ready once it is done; where
// it has none (the browser tab, built with KAZ_NO_THREADS), the work runs at once on the
// calling thread and the future comes back ready. Callers poll the future the same way on
// both, so nothing above the platform knows which it got.
#pragma once

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kaz {

#ifdef KAZ_NO_THREADS
inline constexpr bool PLATFORM_HAS_THREADS = false;
#else
inline constexpr bool PLATFORM_HAS_THREADS = true;
#endif

// How many threads a job that wants `wanted` of them may use, counting the caller's.
[[nodiscard]] constexpr unsigned workerThreads(unsigned wanted) {
    return PLATFORM_HAS_THREADS ? std::max(wanted, 1U) : 1U;
}

// Runs `work` on `threads` threads at once (the calling thread one of them) and returns when
// every run has returned; each run takes its share of a job from state the work shares.
template <class Work>
void shareWork(unsigned threads, const Work& work) {
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < workerThreads(threads); ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

template <class Work>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<Work>>> inBackground(Work&& work) {
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    if constexpr (PLATFORM_HAS_THREADS) {
        return std::async(std::launch::async, std::forward<Work>(work));
    } else {
        std::promise<Result> done;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                done.set_value();
            } else {
                done.set_value(work());
            }
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
}

}  // namespace kaz
