// A TCP proxy in front of the server that can fail the network of one device on command:
// each device connects through a gate of its own (a port on 127.0.0.1), and a gate's
// fault applies to its connections until it is cleared.
//
//   Cut        the connections are reset at once, both ways (a router that drops them);
//   Blackhole  nothing gets through either way and nobody is told; when the fault clears,
//              what is left of the connections is reset (the far side has forgotten them);
//   Stall      nothing gets through for now; when the fault clears, all of it arrives.
//
// While a gate has a fault, new connections through it are refused. The proxy reads the
// WebSocket frames it carries so that it can say how many data frames it has thrown away
// or holds: a harness that balances frames written against frames read counts them as on
// their way (held) or gone (lost). What the far ends had already written to a connection
// the proxy resets is read first and counted as lost with it. One thread serves every gate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kaz {

class FaultProxy {
public:
    enum class Fault : std::uint8_t { None, Cut, Blackhole, Stall };

    // Data frames the proxy has thrown away or holds, by direction, and the server-side
    // connections it keeps open while their device can no longer reach them.
    struct Counts {
        std::uint64_t upLost = 0;  // client to server
        std::uint64_t upHeld = 0;
        std::uint64_t downLost = 0;  // server to client
        std::uint64_t downHeld = 0;
        std::uint64_t stale = 0;
    };

    FaultProxy(std::string upstreamHost, std::uint16_t upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // A new gate; its number.
    int addGate();
    [[nodiscard]] std::uint16_t port(int gate) const;
    [[nodiscard]] std::string url(int gate) const;  // ws://127.0.0.1:PORT/
    void setFault(int gate, Fault fault);
    [[nodiscard]] Fault fault(int gate) const;
    [[nodiscard]] Counts counts() const;
    // Connections the gate has passed to the server since it was made.
    [[nodiscard]] std::uint64_t connectionsMade(int gate) const;
    // Connections of the gate whose device end is open: a device that counts a link up
    // through a gate with none has yet to notice that the proxy reset it.
    [[nodiscard]] std::uint64_t openConnections(int gate) const;
    // Data frames the gate has written whole to its device's connections: once the device
    // and the gate have closed them all, what the device did not read of these went with
    // its connections.
    [[nodiscard]] std::uint64_t framesToDevice(int gate) const;
    // Data frames the gate has read from its device's connections (whatever became of them).
    [[nodiscard]] std::uint64_t framesFromDevice(int gate) const;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

}  // namespace kaz
