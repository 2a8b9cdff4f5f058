// One WebSocket connection of the multiplayer client (binary frames), run on an IoLoop
// that its owner polls: nothing here blocks, and every handler runs inside the loop's
// poll. The network library stays inside the .cpp; kaz-load runs thousands of links on
// one loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kaz {

class IoLoop {
public:
    IoLoop();
    ~IoLoop();
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    // Runs the handlers that are ready; never waits.
    std::size_t poll();
    // Runs handlers for up to `seconds`, waiting for them (tools and tests only).
    std::size_t runFor(double seconds);
    // Waits up to `seconds` until a handler is ready, then runs every ready one: a loop
    // that many connections share rests here until one of them has something.
    std::size_t waitFor(double seconds);

    struct Impl;
    Impl& impl() { return *mImpl; }

private:
    std::unique_ptr<Impl> mImpl;
};

struct LinkSettings {
    double connectTimeout = 10.0;  // address, TCP and WebSocket handshake together
    double silenceTimeout = 0.0;   // 0: none; else pings at half and fails at the full time
    std::size_t maxMessageBytes = 1024 * 1024;
    // wss: trusted certificates (PEM); empty: the system's. The server's certificate is
    // always checked, its name included.
    std::string tlsCaFile;
    // The local address the connection leaves from (a device with several); empty: any.
    std::string localAddress;
};

class WireLink {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(std::string_view frame)> message;
        // The link has ended: `cause` says why; `wasOpen` whether it had opened.
        std::function<void(const std::string& cause, bool wasOpen)> closed;
    };

    WireLink(IoLoop& loop, Handlers handlers);
    // Drops the connection at once; no handler runs after.
    ~WireLink();
    WireLink(const WireLink&) = delete;
    WireLink& operator=(const WireLink&) = delete;

    // "ws://HOST:PORT/PATH" or "wss://...". A bad URL fails through `closed`, from the
    // loop. Once per link.
    void open(const std::string& url, const LinkSettings& settings);
    // Queues one binary frame; nothing happens when the link is not open.
    void send(std::string frame);
    // Closes with a close frame after the queued frames; `closed` follows.
    void close(const std::string& reason);
    void setSilenceTimeout(double seconds);
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] std::size_t queuedBytes() const;
    // The code of the close frame the server sent (1001: it is going away); 0 when none
    // came. Valid in and after `closed`.
    [[nodiscard]] std::uint16_t closeCode() const;

    struct State;

private:
    IoLoop& mLoop;
    Handlers mHandlers;
    std::shared_ptr<State> mState;
};

}  // namespace kaz
