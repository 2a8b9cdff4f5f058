// Looks at a table after every frame, as a referee at the side of it: it checks that each
// of the 54 cards lies in exactly one of the draw pile, a hand and the discard pile and that
// the turn index is -1 or a seat, counts what happened (rounds, turns, catches, recycles,
// time-outs), and, when asked, tells every move as a readable line: who played what, draws,
// effects, calls, catches, colour choices and the result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"

namespace kaz {

class App;
class Card;
class ClipPlayer;
class GameScene;

struct WatchCounts {
    std::uint64_t rounds = 0;
    std::uint64_t turns = 0;
    std::uint64_t catches = 0;
    std::uint64_t recycles = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t calls = 0;
    std::uint64_t invariantViolations = 0;  // frames on which an invariant failed
};

class TableWatch {
public:
    using LineSink = std::function<void(std::string_view)>;

    // `say` receives the readable lines; without one the watch only checks and counts.
    TableWatch(App& app, LineSink say = nullptr);
    TableWatch(const TableWatch&) = delete;
    TableWatch& operator=(const TableWatch&) = delete;

    // Call once after every frame.
    void afterFrame();
    // Give it every log line of the app: the session logs each turn decision.
    void onLogLine(std::string_view line);

    [[nodiscard]] const WatchCounts& counts() const { return mCounts; }
    // The first invariant failures, described (at most a few are kept).
    [[nodiscard]] const std::vector<std::string>& failures() const { return mFailures; }
    // The table of the current scene; null between tables.
    [[nodiscard]] GameScene* table() const { return mTable; }

private:
    // Where a card lies: the draw pile, a hand (by seat) or the discard pile.
    enum Place : std::int8_t { Nowhere = -1, Pile = 0, Hand0 = 1, Discard = 5 };

    void attach();
    void forgetRound();
    bool indexCards();
    void check();
    [[nodiscard]] bool listsUnchanged();
    void observe();
    void observeMoves(const std::array<std::int8_t, 54>& before);
    void observeSeats();
    void sayResult();
    void say(const std::string& line);
    void fail(std::string what);
    [[nodiscard]] int indexOf(const Card* card) const;
    [[nodiscard]] static std::size_t slotOf(const Card* card);
    [[nodiscard]] std::string seatName(int seat) const;
    [[nodiscard]] int handSize(int seat) const;

    App& mApp;
    LineSink mSay;
    WatchCounts mCounts;
    std::vector<std::string> mFailures;
    Subscription mTimeOuts;

    GameScene* mTable = nullptr;
    std::uint64_t mScene = 0;
    // The round's 54 cards: by index, and an open-addressing table from address to index
    // (the check runs after every frame, so a lookup must cost a few instructions).
    static constexpr std::size_t kSlots = 128;
    std::array<const Card*, 54> mCardAt{};
    std::array<const Card*, kSlots> mSlotCard{};
    std::array<std::int8_t, kSlots> mSlotIndex{};
    std::array<const ClipPlayer*, 4> mCallClips{};
    std::array<std::int8_t, 54> mPlace{};
    // The lists as the last full check saw them: their cards one after another, and each
    // list's length (and each hand's seat). A frame that leaves them exactly as they were
    // has the verdict of that check.
    struct Lists {
        std::vector<const Card*> cards;
        std::vector<int> shape;
        bool operator==(const Lists&) const = default;
    };
    Lists mLastLists;
    Lists mLists;
    bool mLastOk = true;
    bool mIndexed = false;

    // Last frame's view, to see what changed.
    bool mGameOver = false;
    bool mDealt = false;  // the first turn of the round has begun
    bool mRecycling = false;
    int mTurnSeat = -1;
    int mDirection = 0;
    int mColor = -1;
    std::array<bool, 4> mCallAnim{};
    std::array<bool, 4> mCaught{};
    std::array<bool, 4> mSkipped{};
    bool mCallOffered = false;
};

// "red 7", "green skip", "wild draw four".
[[nodiscard]] std::string cardName(const Card& card);
[[nodiscard]] std::string_view colorName(int color);

}  // namespace kaz
