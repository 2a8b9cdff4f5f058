// Opening a web page with the system: the desktop's opener (xdg-open, through SDL) for
// http and https links; any other kind of link is refused. Each app has one; a test puts
// its own handler in to see what would have been opened.
#pragma once

#include <functional>
#include <string>

namespace kaz {

class App;

class UrlOpener {
public:
    using Handler = std::function<bool(const std::string& url)>;

    [[nodiscard]] static UrlOpener& of(App& app);

    // True when the system took the link.
    bool open(const std::string& url) const;
    void setHandler(Handler handler) { mHandler = std::move(handler); }

    // The desktop's opener.
    static bool openWithSystem(const std::string& url);

private:
    Handler mHandler;
};

}  // namespace kaz
