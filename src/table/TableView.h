// The table's picture: the nodes the layout builds (`buildTable` fills a view), which the
// table scene moves, shows and hides as the round goes, and the taps those nodes hand on.
// The view decides nothing: what the round is lives in `RoundState`, what happens next in
// `GameScene`; the layout knows only this header, so the picture can be rebuilt without
// the controller.
//
// Per-seat parts are indexed by the seat on this device (0 is the device's own player).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Math.h"

namespace kaz {

class ChatComp;
class Deck;
class Image;
class Node;
class ResultScreen;
class Text;
class Timer;

// What the table's buttons ask for. The table scene answers; the layout wires each button
// to one of these.
class TableControls {
public:
    virtual ~TableControls() = default;
    virtual void onPlayerDeckTap() = 0;            // the draw pile
    virtual void onPassByplayer() = 0;             // seat 0's pass button
    virtual void onPlayerHitKaz() = 0;             // the call button
    virtual void onColorButton(std::int32_t) = 0;  // a colour of the picker, 0 to 3
    virtual void onChatButtonTap() = 0;
    virtual void showMenuDlg() = 0;
    virtual void hideMenuDlg() = 0;
    virtual void onShowQuitDlg() = 0;
    virtual void onQuitGameYes() = 0;  // also every online dialog's way home
    virtual void onQuitGameNo() = 0;
    virtual void onContinueGame() = 0;  // the result screen's continue
    virtual void onFindNewPlayer() = 0;
    virtual void sharePrivateRoom() = 0;
    virtual void copyPrivateRoomLink() = 0;
    virtual void hidePrivateRoomShareDlg() = 0;

protected:
    TableControls() = default;
    TableControls(const TableControls&) = default;
    TableControls& operator=(const TableControls&) = default;
};

struct TableView {
    static constexpr std::size_t SEATS = 4;
    template <class T>
    using PerSeat = std::array<T*, SEATS>;

    // The table's own object (the controller, the session and the deck live on it).
    Node* tableObject = nullptr;
    Deck* deck = nullptr;

    // Per seat.
    PerSeat<Node> handAnchors{};                 // the seat's cards are its children
    std::array<Vec2, SEATS> handAnchorStarts{};  // where each anchor stands with seven cards
    PerSeat<Timer> timers{};
    PerSeat<Node> profileGlows{};
    PerSeat<Node> profiles{};       // the badge panels
    PerSeat<Node> profileImages{};  // children "Image" (avatar) and "fb"
    PerSeat<Text> profileNames{};
    PerSeat<Node> passButtons{};
    PerSeat<Node> skipBadges{};
    PerSeat<Node> plusBadges{};
    PerSeat<Node> callBadges{};  // each with a ClipPlayer
    PerSeat<Node> caughtBadges{};
    PerSeat<Text> scores{};
    PerSeat<Node> playerLeftMarks{};
    PerSeat<Node> reconnectingMarks{};  // a seat whose device is coming back

    // The centre of the table.
    Image* background = nullptr;
    bool multipleBackgrounds = false;  // one of the felts "BG1" to "BG3", chosen at start
    Node* colorLayer = nullptr;
    std::array<Node*, 2> directions{};  // clockwise, anticlockwise
    Node* drawPile = nullptr;
    Node* drawPileTap = nullptr;
    Node* drawHint = nullptr;
    Node* discardPile = nullptr;
    Node* cardRoot = nullptr;
    std::array<std::string, 2> plusBadgePictures;  // draw two, draw four
    Node* wildAnim = nullptr;                      // with a ClipPlayer
    Node* colorChangeAnim = nullptr;               // with a ClipPlayer

    // The local player's controls and notices.
    Node* callButton = nullptr;
    Node* callHint = nullptr;
    Node* notification = nullptr;
    Text* notificationText = nullptr;
    Node* chatButton = nullptr;
    ChatComp* chat = nullptr;

    // Dialogs.
    Node* colorPicker = nullptr;
    std::array<Node*, 4> colorButtons{};
    Node* menuDialog = nullptr;
    Node* quitDialog = nullptr;
    Node* scoreBoard = nullptr;
    ResultScreen* resultScreen = nullptr;
    Node* playerLeftDialog = nullptr;
    Node* shareDialog = nullptr;
    Node* joinFailedDialog = nullptr;
    Node* connectionLostDialog = nullptr;
};

}  // namespace kaz
