// The controller of a table scene: it drives the round and keeps its picture in step.
// The round itself is `round` (RoundState.h: the piles, the hands, the colour and rank to
// match, whose turn it is, the direction of play), whose rules decide; the picture is
// `view` (TableView.h: the nodes the layout built). The scene owns the round's card
// objects and runs the flows: seating and the shared card order, the deal, turns and the
// turn timers, played cards and their effects, draws and recycling, the one-card call and
// its catch, the round's end and the next round, the back key and the table's dialogs.
// Its partner on the same object is the session `PhotonManager`, which decides whose turn
// comes next and relays moves; in a local game the session calls straight back into the
// table.
//
// TableScene.cpp puts the scene, the session and the view together before the table
// starts. The operations are public: the session, the buttons and tools call them. Inputs
// that come at the wrong moment are ignored.
//
// The flows live in files of their own: GameScene.cpp (state, start, dialogs),
// GameSceneDeal.cpp, GameSceneTurn.cpp, GameScenePlay.cpp, GameSceneDraw.cpp,
// GameSceneCall.cpp, GameSceneRound.cpp, GameSceneProgress.cpp, GameSceneSeating.cpp and
// GameSceneNetwork.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "cards/KAZ.h"
#include "cards/Player.h"
#include "data/Progress.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Math.h"
#include "platform/SoundList.h"
#include "platform/Task.h"
#include "session/SessionTable.h"
#include "table/RoundState.h"
#include "table/TableView.h"

namespace kaz {

class AdHelper;
class Card;
class Deck;
class Node;
class PhotonManager;
class SoundManager;
struct MatchSummary;
struct ShareRequest;
struct RoomMember;

class GameScene : public Component, public SessionTable, public TableControls {
public:
    static constexpr std::int32_t DIRECTION_CLOCKWISE = RoundState::CLOCKWISE;
    static constexpr std::int32_t DIRECTION_ANTICLOCKWISE = RoundState::ANTICLOCKWISE;
    static constexpr std::int32_t MAX_SEATS = 4;
    static constexpr std::int32_t CARDS_PER_HAND = 7;
    static constexpr std::size_t RECYCLE_AT = 10;   // a draw at this many cards or fewer recycles
    static constexpr std::size_t RECYCLE_KEEP = 2;  // the newest discards stay on the pile
    static constexpr std::array<float, 5> DROP_TILTS{90.0F, 10.0F, 80.0F, 100.0F, 50.0F};
    static constexpr std::array<double, 5> AI_THINK_TIMES{0.8, 0.4, 0.5, 1.7, 1.0};

    explicit GameScene(Node& node);
    ~GameScene() override;

    // --- The round ----------------------------------------------------------------------
    // What the round is: the piles, the hands, whose turn it is and what to match. The
    // flows below drive it; the picture follows it.
    RoundState round;
    // The scene's own: how far apart the cards of a hand lie (the own hand, the others'),
    // what it shows, and whether the seats came from a finished round.
    float cardGapPlayer = 70.85F;
    float cardGapComputer = 30.35F;
    bool mIsTavInfoShown = false;
    bool mIsShowingQuitDlg = false;
    bool mIsFakeAIGameStarted = false;
    bool mIsResetForNewGame = false;
    // A table that plays a kept round back (ReplayPlayer.h): nobody plays at it (its inputs
    // do nothing and no session acts), it keeps no progress, shows no advert, and leaving
    // it goes to the scene `leaveTo`.
    bool playback = false;
    std::string leaveTo = "TitleScene";
    // Shows at once the card still on its way to the discard pile (a turn began here
    // before this device had shown the last one).
    void landNow();
    // A delayed step of the turn under way; it lapses if another turn has begun by then.
    void invokeInTurn(std::string name, double delay, std::function<void()> fn);
    std::vector<std::string> mPlayerNames;

    // --- Collaborators ---------------------------------------------------------------
    KAZ mKAZ;
    PhotonManager* mPhotonMgr = nullptr;
    SoundManager* mSoundMgr = nullptr;  // "SoundMgr"; null when there is none
    AdHelper* mAdHelper = nullptr;      // "AdHelper"; null when there is none
    Node* mFacebookMgr = nullptr;       // "FBManager"; null when there is none
    Deck* mCardMgr = nullptr;           // the deck ("CardMgr")

    // --- The picture ------------------------------------------------------------------
    // The nodes the layout built; the table moves, shows and hides them.
    TableView view;

    // --- Start, state and dialogs (GameScene.cpp) ------------------------------------
    void onBgSoundStateChanged(bool val);
    void enableDeck(bool val);
    void updateBgColor(CARD_COLORS color);
    void hideAllProfiles();
    void resetCardPlaceHolders();
    void cacheCardPlaceHoldersInitPos();
    void onBackPressed();
    void showMenuDlg() override;
    void hideMenuDlg() override;
    void onShowQuitDlg() override;
    void showQuitDlg();
    void hideQuitDlg();
    void onQuitDlgHideComplete();
    void onChatButtonTap() override;
    // The seat record at position `seat` of mPlayers; null when there is none.
    [[nodiscard]] Player* seatPlayer(std::int32_t seat) const;
    // The first seat record with that participant number; null when there is none.
    [[nodiscard]] Player* playerById(std::int32_t id) const override;

    // --- Hand order (GameSceneDeal.cpp) ----------------------------------------------
    void sortCards(Player& player);
    void shiftPlaceHolderCard(std::int32_t playerIndex);

    // --- Dealing (GameSceneDeal.cpp) -------------------------------------------------
    void onCardsGenerated(const std::vector<Card*>& cards);
    Task dealCardsEx();
    [[nodiscard]] std::int32_t getAnOpenCard() const;
    void openACard(Card& card);
    Task dealNumOfCards(std::int32_t howMany, std::int32_t toPlayer, bool sendFinish, bool isPlusF);
    // A penalty deal hands out its cards half a second apart. Anything else that takes from
    // the pile or begins a turn meanwhile (as a device hears it when the calls of several
    // seconds come at once, after a stall) gives the cards still to come first, so every
    // device hands the same cards to the same seats.
    void givePenaltyNow() override;
    // Moves the top of the draw pile into the seat's hand; false when both piles are empty
    // and no card could be taken.
    bool onAddNewCard(std::int32_t pIndex);

    // --- Turns (GameSceneTurn.cpp) ---------------------------------------------------
    void setTurn();
    void onMyTurn();
    void onAiTurn();
    Task playAI(Player* player);
    // A computer seat's card, told to the session's listeners as a step of the computer game.
    void noteComputerDrop(const Player& player, const Card& card);
    // A computer seat's one-card call, told likewise.
    void noteComputerCall(const Player& player);
    [[nodiscard]] Player* getNextPlayerEx(std::int32_t curPlayerID, bool skipNext);
    [[nodiscard]] Player* getNextPlayer(std::int32_t curPlayerID, bool skipNext) override;
    void setTurnOver(std::int32_t playerSeat, bool isSkipNextPlayer);
    void setTurnFinish();
    void startTimer(std::int32_t playerSeat);
    void stopTimer(std::int32_t whichPlayer);
    void stopTimerForOthers(std::int32_t curIndex);
    void dehighlightPlayerCards();
    void highlightDropableCards(Player& player, const std::vector<Card*>& droppableCards);
    void onPlayTimerAboutToEnd(std::int32_t id);
    void onPlayTimeOutEx(std::int32_t playerSeat);
    void onPlayTimeOut(std::int32_t playerID) override;
    void invokeSetTurnOnTimeout();
    void onPassByplayer() override;
    void hideAllPassButtons();

    // --- The seat's own moves, kept until the turn ends (GameScenePlay.cpp) -------------
    void noteSeatMove() override;
    void takeBackSeatMoves(std::size_t kept) override;

    // --- Playing a card (GameScenePlay.cpp) ------------------------------------------
    void onCardSelected(Card& card);
    void dropACard(std::int32_t playerSeatId, Card& card);
    void onCardDropComplete(std::int32_t index);
    // The landing itself: the card's effect begins.
    void landCard(std::int32_t index);
    void showColorPicker();
    void hideColorPicker();
    void onColorButton(
        std::int32_t color) override;  // a picker button: only while the picker waits
    void onColorSelected(std::int32_t color);
    void onColorChangedByOther(std::int32_t color) override;
    [[nodiscard]] Card* getLastDroppedCard() const;
    void showSkipAnimation(std::int32_t playerSeatIndex);
    void hideSkipAnim();
    void showPlusCardAnimation(std::int32_t playerIndex, const std::string& image);
    void hidePlusCardAnim();
    void showPlayDirection();
    void onPlayDirRotationComplete();
    void showWildCardAnim();
    void hideWildCardAnim();
    void showColorChangeAnim();
    void hideColorChangeAnim();
    [[nodiscard]] Color getDroppedColor() const;

    // --- Drawing (GameSceneDraw.cpp) -------------------------------------------------
    void onPlayerDeckTap() override;
    void onNewCardTakenByPlayer();
    void showTakeFromDeck();
    void onOtherPlayerDeckTap(std::int32_t whichPlayer) override;
    void notifyCardTaken();
    Task onDeckEmpty();

    // --- One-card call (GameSceneCall.cpp) -------------------------------------------
    void showAnnounceKAZ();
    void announceKAZ(std::int32_t playerIndex);
    void makeKAZAnnouncement(std::int32_t playerSeat) override;
    void onPlayerHitKaz() override;
    void onCatch(std::int32_t playerSeat) override;
    void showTAVinfo();
    void hideTAVinfo();

    // --- Round end (GameSceneRound.cpp) ----------------------------------------------
    void onGameOver();
    void showResult(const std::vector<std::int32_t>& winOrder) override;
    void announceOwedResult() override;
    // The master's part of a round's end: the result to every device and on its own screen.
    void announceResult();
    void playWinSound();
    void playLoseSound();
    void onContinueGame() override;
    void resetForNewGame() override;
    void createNewCards();
    void onQuitGameYes() override;
    void onQuitGameNo() override;
    void onQuitGame();
    void showInterstitialAds();
    void showScoreBoard();
    void hideScoreBoard();
    void onScoreBoardHidden();
    void showScores();
    [[nodiscard]] Player* getWinner() const;

    // --- The match (GameSceneMatch.cpp) ------------------------------------------------
    // The table's match, decided at its first seating: a local game's choice or the local
    // match kept from an earlier visit, a private room's target; every seat joins it.
    void takeUpMatch();
    // A local match is kept in the store while it goes on and cleared at its end.
    void keepLocalMatch();
    // Continue in a local match: the next round with the same seats, or after the last
    // round the match result and then the title. False when the table does not go on so.
    bool continueMatch();
    [[nodiscard]] MatchSummary matchSummary() const;
    // The round's finishing order goes to the match once: at this device's own end of the
    // round or at the result heard from the master, whichever comes first.
    void scoreMatchRound(const std::vector<Player*>& order);
    bool mMatchRoundScored = false;
    bool mMatchDecided = false;
    bool mMatchResultShown = false;

    // --- The player's own progress (GameSceneProgress.cpp) ----------------------------
    // What the local player did in the round, counted as it goes on this device's own
    // table, and handed to the progress store once at its end: by the device's own end of
    // the round, or by the result when it comes first (a round the master ended early).
    RoundOutcome mRoundFacts;
    double mRoundStartedAt = -1.0;
    bool mProgressStored = false;
    void beginRoundFacts();
    void storeRoundProgress(const std::vector<Player*>& order);
    // The player leaves a round under way: it is stored as lost, in last place.
    void storeLeftRound();

    // --- The session's view of the table (GameScene.cpp) -------------------------------
    [[nodiscard]] const std::vector<Player*>& seats() const override { return round.seats; }
    [[nodiscard]] std::int32_t curPlayerIndex() const override { return round.turn; }
    [[nodiscard]] ACTION_CARDS lastAction() const override { return round.lastAction; }
    [[nodiscard]] bool isPlayable(const Card& card) const override;
    [[nodiscard]] float turnTimeLeft() const override;
    [[nodiscard]] bool isRoundOver() const override { return round.over; }
    void onComputerGameStarted() override { mIsFakeAIGameStarted = true; }
    void beginTurn(std::int32_t seat) override;
    void playCardOfOther(std::int32_t seat, Card& card) override;
    void reloadDrawPile() override;
    void setPlayDirection(std::int32_t direction) override { round.direction = direction; }

    // --- Seating (GameSceneSeating.cpp) ----------------------------------------------
    void updateJoinedPlayers(const std::vector<std::shared_ptr<RoomMember>>& players) override;
    void updatePlayerPics();
    void updateProfileNames();
    void loadPlayerPicFromResource();
    void showAllProfiles();
    [[nodiscard]] std::vector<std::int32_t> getShuffledCardIndices() override;
    void updateCardIndices(const std::vector<std::int32_t>& inList) override;

    // --- The networked table (GameSceneNetwork.cpp) ------------------------------------
    void updateProfileInfo(std::int32_t playerID, std::int32_t localPicID, const std::string& name,
                           const std::string& url) override;
    void onPlayerDisconnected(std::int32_t playerID) override;
    void onPlayerAway(std::int32_t playerID, bool away) override;
    [[nodiscard]] std::int32_t getActivePlayersCount() const;
    void showPlayerLeft(std::int32_t seatId);
    void showPlayerLeftDlg(const std::string& message);
    void onFindNewPlayer() override;
    void onPrivateRoomCreated(const std::string& roomCode) override;
    void showPrivateRoomShareDlg();
    // The status pill's words while a room waits for its players.
    void showWaitingForPlayers();
    void hidePrivateRoomShareDlg() override;
    void hidePrivateRoomShareDlgEx() override;
    void sharePrivateRoom() override;
    // Copies the join link of the room (the browser build's page on the same server, with
    // the room's code) through the share sheet.
    void copyPrivateRoomLink() override;
    [[nodiscard]] std::string privateRoomLink() const;
    // Shares through the share sheet and says in the share dialog how it went.
    struct ShareWords {
        const char* copied;
        const char* sent;
        const char* failed;
    };
    void shareFromDialog(const ShareRequest& request, const ShareWords& words);
    void onJoinPrivateRoomFalied() override;
    void onConnectionLost() override;
    void onForceEndGame();
    std::string mRoomCode;
    // The invitation's settings: the store's details page, the app's store identifier
    // and its display name.
    std::string storeDetailsUrl = "https://play.google.com/store/apps/details";
    std::string packageName = "com.kaz.cardgame";
    std::string appName = "KAZ";
    // The invitation text for the room code, as the share sheet receives it.
    [[nodiscard]] std::string invitationText(const std::string& roomCode) const;

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update(float dt) override;

private:
    // Sound through the manager when there is one.
    void playSfx(Sfx clip) const;
    void playSfxEx(Sfx clip) const;
    void playSfxEx2(Sfx clip) const;
    [[nodiscard]] bool isSideSeat(std::int32_t seat) const;  // seats 1 and 3 of 3-4 seats
    void removeFromHand(Player& player, const Card& card);
    void passTurnAfterDraw();
    void setProfilePicture(std::int32_t seat, const std::string& picture);
    void setProfileName(std::int32_t seat, const std::string& name);

    // The three jobs of seating a room's members (GameSceneSeating.cpp): the seats, with
    // the device's own player at seat 0 (false with no member to seat); the pictures,
    // kept from the seats for a new round of the same table or shown afresh; and the own
    // player's name and picture told to the others.
    bool seatMembers(const std::vector<std::shared_ptr<RoomMember>>& players);
    void keepSeatPictures();
    struct OwnPicture {
        std::int32_t avatar = 0;  // the avatar number, or -1 with a picture link
        std::string link;
    };
    OwnPicture showSeatPictures();
    void announceOwnProfile(const OwnPicture& picture);

    // What the table was before each own move of the seat whose turn it is.
    struct BeforeSeatMove {
        std::vector<Card*> pile;
        std::vector<Card*> discards;
        std::vector<std::vector<Card*>> hands;  // by seat
        CARD_COLORS color = CARD_COLORS::COLOR_RED;
        std::int32_t rank = 0;
        std::int32_t direction = 0;
        ACTION_CARDS last = ACTION_CARDS::None;
        std::int32_t penaltySeat = -1;
        std::int32_t penaltyLeft = 0;
        std::int32_t recycleMark = -1;
    };
    std::vector<BeforeSeatMove> mBeforeSeatMoves;
    std::vector<std::unique_ptr<Player>> mPlayerRecords;  // owns the seat records
    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
