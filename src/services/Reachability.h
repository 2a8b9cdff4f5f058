// Whether the network is reachable, as the device reports it: the machine has a route
// out (a default route in the kernel's routing table, or else an interface other than
// loopback that is up and has an address). No connection is attempted. One per app, so
// that a test can stand the device offline or online with `setProbe`.
#pragma once

#include <functional>
#include <string_view>

namespace kaz {

class App;

class Reachability {
public:
    using Probe = std::function<bool()>;

    // The app's reachability.
    [[nodiscard]] static Reachability& of(App& app);

    [[nodiscard]] bool isReachable() const;
    // Replaces how the answer is found; an empty probe restores the machine's own report.
    void setProbe(Probe probe) { mProbe = std::move(probe); }

    // The machine's report.
    [[nodiscard]] static bool systemReachable();
    // Whether the text of /proc/net/route names a default route on an interface that is up.
    [[nodiscard]] static bool hasDefaultRoute(std::string_view routeTable);
    // Whether an interface other than loopback is up, running and has an address.
    [[nodiscard]] static bool hasNonLoopbackInterface();

private:
    Probe mProbe;
};

}  // namespace kaz
