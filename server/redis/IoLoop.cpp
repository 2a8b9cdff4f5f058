// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <thread>

#include "redis/IoLoop.h"

namespace kaz::server {

// Drives a private io_context from the calling thread alone, either until a condition holds or for
// a fixed time, so handlers run only inside these two calls.
IoLoop::IoLoop() : mIo(std::make_unique<boost::asio::io_context>(1)) {}

IoLoop::~IoLoop() = default;

boost::asio::io_context& IoLoop::io() {
    return *mIo;
}

bool IoLoop::runUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // A context that ran out of work stays stopped, and each later run would return 0 at once.
        // The 2 ms limit below brings the loop back to check the condition and the deadline.
        mIo->restart();
        if (mIo->run_one_for(std::chrono::milliseconds(2)) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing to wait on
        }
    }
    return true;
}

void IoLoop::runFor(double seconds) {
    mIo->restart();
    mIo->run_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

}  // namespace kaz::server
