// The system's way of handing a text to another app: the phone's share sheet. Each app
// has one (`app.global<ShareSheet>()`); the desktop window installs one that copies the
// text to the clipboard. With none installed nothing can be shared and `share` says so.
#pragma once

#include <functional>
#include <string>

namespace kaz {

struct ShareRequest {
    std::string subject;
    std::string chooserTitle;
    std::string text;
};

// How a share went, for what the game tells the player.
enum class ShareOutcome : unsigned char {
    Unavailable,  // nothing installed that can share
    Failed,       // the system refused
    Shared,       // handed to the share sheet
    Copied,       // copied to the clipboard (the desktop's share)
};

struct ShareSheet {
    std::function<ShareOutcome(const ShareRequest&)> handler;

    [[nodiscard]] ShareOutcome share(const ShareRequest& request) const {
        return handler ? handler(request) : ShareOutcome::Unavailable;
    }
};

}  // namespace kaz
