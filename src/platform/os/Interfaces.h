// What the device says of its network interfaces. The desktop asks the kernel for an
// interface other than loopback that is up, running and has an address; the browser's tab
// has no such list and answers with what the browser says (navigator.onLine).
#pragma once

namespace kaz {

[[nodiscard]] bool hasNetworkInterface();

}  // namespace kaz
