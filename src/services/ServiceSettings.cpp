/*
 * Registers four settings groups in one call, so that its callers need not include the login,
 * launcher and web headers.
 */
#include "services/ServiceSettings.h"

#include "platform/os/AppLauncher.h"
#include "platform/social/LoginService.h"
#include "platform/web/WebRequests.h"

namespace kaz {

void declareServiceSettings(Settings& settings) {
    settings.declare<LoginSettings>();
    settings.declare<ServiceSettings>();
    settings.declare<AppLaunchSettings>();
    settings.declare<WebSettings>();
}

}  // namespace kaz
