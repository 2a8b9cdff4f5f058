// The "Replays" screen, opened from the title: the kept rounds of this device (the replays
// folder, ReplayRecorder.h), newest first, each a row with its date, mode, players and
// winner. Choosing one opens the playback scene with it (`ReplayShelf`); back returns to
// the title. A file that cannot be read is listed with the reason and cannot be chosen.
//
// The names of its nodes, and of the playback's controls, are in `ReplaysLayout`, for the
// tools and tests that tap them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Replay.h"
#include "platform/Component.h"

namespace kaz {

class App;
class Text;

struct ReplaysLayout {
    static constexpr std::string_view SCENE = "ReplaysScene";
    static constexpr std::string_view PLAYBACK_SCENE = "ReplayTable";
    static constexpr std::string_view FOLDER = "replays";  // in the app's data folder
    // The title's button that opens the screen.
    static constexpr std::string_view TITLE_BUTTON = "ReplaysBtn";

    // The list.
    static constexpr std::string_view SCREEN = "ReplaysScreen";
    static constexpr std::string_view TITLE = "ReplaysTitle";
    static constexpr std::string_view LIST = "ReplaysList";
    static constexpr std::string_view ROW = "ReplayRow";  // + 0, 1, ... newest first
    static constexpr std::string_view EMPTY = "ReplaysEmpty";
    static constexpr std::string_view BACK = "ReplaysBack";
    static constexpr std::string_view MORE = "ReplaysMore";  // the next page of rows
    static constexpr std::string_view LESS = "ReplaysLess";  // the page before

    // The playback's controls, over the table.
    static constexpr std::string_view CONTROLS = "ReplayControls";
    static constexpr std::string_view PAUSE = "ReplayPause";  // pause, or play again
    static constexpr std::string_view STEP = "ReplayStep";
    static constexpr std::string_view SPEED = "ReplaySpeed";  // + 1, 2, 4, 8
    static constexpr std::string_view POSITION = "ReplayPosition";
    static constexpr std::string_view LEAVE = "ReplayLeave";
    static constexpr std::string_view MESSAGE = "ReplayMessage";  // a digest that differs

    static constexpr std::size_t ROWS_PER_PAGE = 6;

    [[nodiscard]] static std::string numbered(std::string_view base, std::size_t n) {
        return std::string(base).append(std::to_string(n));
    }
};

// The app's shelf of replays: the folder they are kept in (none: the data folder's
// "replays"; a tool or test may name another), the replay chosen on the screen for the
// playback scene, and where leaving the playback goes.
struct ReplayShelf {
    std::optional<std::filesystem::path> folder;
    std::optional<Replay> chosen;
    std::string leaveTo = std::string(ReplaysLayout::SCENE);

    // The folder in use; none when the app keeps no files.
    [[nodiscard]] static std::optional<std::filesystem::path> folderOf(App& app);
};

// One row of the list, as shown.
struct ReplayRowText {
    std::string date;     // "2027-01-04 06:21" (UTC)
    std::string mode;     // "Computers", "Online", "Friends"
    std::string players;  // the names, the own first
    std::string winner;   // "Winner: NAME", or why the file cannot be played
};

[[nodiscard]] ReplayRowText replayRowText(const Replay& replay);

class ReplaysScreen : public Component {
public:
    explicit ReplaysScreen(Node& node);

    // Reads the folder again and shows the first page.
    void refresh();
    void nextPage();
    void previousPage();
    // Opens the playback of the row's replay (0: the newest); false for one that cannot be
    // read.
    bool choose(std::size_t row);
    void back();

    struct Entry {
        std::filesystem::path file;
        std::optional<Replay> replay;
        std::string error;
    };
    [[nodiscard]] const std::vector<Entry>& entries() const { return mEntries; }

protected:
    void start() override;
    void update(float dt) override;  // the back key: to the title

private:
    void showPage();

    std::vector<Entry> mEntries;  // newest first
    std::size_t mPage = 0;
};

// Adds "ReplaysScene" to an app's scene list.
void registerReplaysScene(App& app);

}  // namespace kaz
