// An I/O context of its own for the Redis layer where no server runs one (tests and tools),
// so that they wait for replies without including Asio.
#pragma once

#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace kaz::server {

class IoLoop {
public:
    IoLoop();
    ~IoLoop();
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    [[nodiscard]] boost::asio::io_context& io();
    // Runs handlers until `done` holds or `seconds` of real time have passed; true when done.
    bool runUntil(const std::function<bool()>& done, double seconds);
    // Runs handlers for this long of real time.
    void runFor(double seconds);

private:
    std::unique_ptr<boost::asio::io_context> mIo;
};

}  // namespace kaz::server
