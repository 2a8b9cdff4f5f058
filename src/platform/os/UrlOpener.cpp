/*
 * Passes http and https links to the installed handler, or to SDL when there is none, and refuses
 * others before either sees them.
 */
#include "platform/os/UrlOpener.h"

#include <SDL.h>

#include "platform/App.h"

namespace kaz {

UrlOpener& UrlOpener::of(App& app) {
    return app.global<UrlOpener>();
}

bool UrlOpener::open(const std::string& url) const {
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return false;
    }
    return mHandler ? mHandler(url) : openWithSystem(url);
}

bool UrlOpener::openWithSystem(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace kaz
