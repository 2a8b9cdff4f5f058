// The player's progress on the title: beside the badge the level, the way to the next one
// and the coins (the coins only while the ad corner, which shows them, is hidden); on the
// profile screen the same line and a RECORDS button that opens the lifetime records by
// mode; the note of a level reached that the player has not been told of yet (once, with
// its sound); and the entry check before a random or friends' game: a player who cannot
// pay the entry is told so and offered the rewarded video, whose reward arrives through
// the ad service's reward path (the ad corner adds the coins).
//
// `TitleProgress::build(titleScreen, profileScreen)` makes the nodes:
//   on the title screen       ProgressBadge (-380, 266): Level, Bar/Fill, Xp, Coins
//                             LevelUpNote (0, 300), hidden
//                             EntryDlg: full-screen dialog, dlg/EntryMessage, dlg/EntryOffer,
//                             dlg/EntryVideoBtn, dlg/EntryCloseBtn
//   on the profile screen     ProfileProgress (-360, -180): Level, Bar/Fill, Xp
//                             RecordsBtn (-360, -245); RecordsDlg: dlg/Row<field>/<mode>,
//                             dlg/RecordsCloseBtn
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Progress.h"
#include "data/ProgressStore.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class Node;
class Text;

class TitleProgress : public Component {
public:
    static constexpr const char* OBJECT_NAME = "TitleProgress";
    static constexpr const char* BADGE = "ProgressBadge";
    static constexpr const char* LEVEL_UP_NOTE = "LevelUpNote";
    static constexpr const char* ENTRY_DIALOG = "EntryDlg";
    static constexpr const char* ENTRY_MESSAGE = "EntryMessage";
    static constexpr const char* ENTRY_OFFER = "EntryOffer";
    static constexpr const char* ENTRY_VIDEO = "EntryVideoBtn";
    static constexpr const char* ENTRY_CLOSE = "EntryCloseBtn";
    static constexpr const char* PROFILE_PROGRESS = "ProfileProgress";
    static constexpr const char* RECORDS_BUTTON = "RecordsBtn";
    static constexpr const char* RECORDS_DIALOG = "RecordsDlg";
    static constexpr const char* RECORDS_CLOSE = "RecordsCloseBtn";
    static constexpr double LEVEL_NOTE_TIME = 3.0;

    explicit TitleProgress(Node& node);

    static TitleProgress& build(Node& titleScreen, Node& profileScreen);
    // The live one of the app; null when there is none.
    [[nodiscard]] static TitleProgress* instance(App& app);

    // Whose balance plays now: the login's while someone is logged in, else the guest's.
    [[nodiscard]] static Purse purse(App& app);

    // Before a game of `mode`: true when the player can pay its entry; otherwise the entry
    // dialog says so, offers the video, and the game is not started.
    bool checkEntry(PlayMode mode);
    void onEntryVideo();
    void closeEntryDialog();
    void showRecords();
    void closeRecords();
    // Reads the stored progress again into the badge and the profile line.
    void refresh();

    // One line of the records dialog: a field's caption and its value by mode.
    [[nodiscard]] static std::vector<
        std::pair<std::string, std::array<std::string, PLAY_MODE_COUNT>>>
    recordLines(App& app);

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;

private:
    struct LevelLine {
        Text* level = nullptr;
        Text* xp = nullptr;
        Node* fill = nullptr;
        float barWidth = 0.0F;
    };
    static LevelLine buildLevelLine(Node& parent, float barWidth);
    static void fillLevelLine(const LevelLine& line, std::int64_t xp);
    void showLevelUp(std::int32_t level);

    LevelLine mBadgeLine;
    LevelLine mProfileLine;
    Text* mCoins = nullptr;
    Text* mLevelUpNote = nullptr;
    Node* mEntryDialog = nullptr;
    Text* mEntryMessage = nullptr;
    Text* mEntryOffer = nullptr;
    Node* mRecordsDialog = nullptr;
    std::vector<std::array<Text*, PLAY_MODE_COUNT>> mRecordCells;
    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
