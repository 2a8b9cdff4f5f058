// The tab cannot list the device's interfaces: the browser's own word on whether it is
// online stands for them.
#include <emscripten/emscripten.h>

#include "platform/os/Interfaces.h"

// clang-format off
EM_JS(int, kaz_page_online, (), { return navigator.onLine ? 1 : 0; });
// clang-format on

namespace kaz {

bool hasNetworkInterface() {
    return kaz_page_online() != 0;
}

}  // namespace kaz
