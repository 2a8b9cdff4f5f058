// The redirect check of the title scene: it reads a small JSON file from the settings'
// URL (at most one successful download per run; none configured: no check) that can mark
// this app as suspended and name a target app by its package id. The target is then
// started at once (when the move is forced and the target is installed), or a dialog
// shows the file's message with a button that opens the target's store page and, unless
// the move is forced, one that closes it. The title routes the back key here while the
// dialog shows.
//
// A file larger than MAX_FILE_BYTES, that is not a JSON object, or whose known keys are of
// the wrong kind is ignored with a log line.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Component.h"
#include "platform/Task.h"

namespace kaz {

class App;
class Node;
class Text;

class GameRedirectSystem : public Component {
public:
    static constexpr std::size_t MAX_FILE_BYTES = 64U * 1024U;
    static constexpr float DIALOG_TIME = 0.3F;
    static constexpr const char* STORE_PATH = "/store/apps/details?id=";

    explicit GameRedirectSystem(Node& node);

    // The screen, set by the layout.
    Node* loader = nullptr;
    Node* dialog = nullptr;
    Node* downloadButton = nullptr;
    Node* downloadLaterButton = nullptr;
    Text* dialogMessageText = nullptr;

    // From the file.
    std::string androidBundleID;
    bool suspended = false;
    bool forceupdate = false;
    std::string dialogMessage;

    // Class-level flags, for the run.
    [[nodiscard]] static bool& showingRedirectDilaog(App& app);
    [[nodiscard]] static bool& downloadedConfig(App& app);

    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void DownloadNow();
    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void DownloadLater();
    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void CloseRedirectSystem();
    // Whether the target was started (only when forced and installed).
    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    bool TryLaunchApplication(const std::string& appBundleID);
    // Reads the file's text; false (with a log line) when it is to be ignored.
    bool processConfig(const std::string& text);

protected:
    void start() override;

private:
    Task downloadRoutine();
};

}  // namespace kaz
