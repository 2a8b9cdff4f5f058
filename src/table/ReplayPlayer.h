// Plays a kept round back on a fresh table: the seating and the card order of the replay,
// then each call of the round handed to the table as its sender's, one after the other at
// the table's own pace (the next once the table has shown the last: a card landed, a
// penalty dealt, the deal done). Nobody plays at that table: no computer player, no input
// and no session acts; every hand lies face up. At each of the replay's checks the
// table's digest hash is held against the kept one, and one that differs stops the
// playback there, with the call and the turn where it parted.
//
// A call goes to the table as the receiving side of a networked table takes it (a card
// from a seat's hand, a draw, a colour, a turn begun, a catch, a recycling, the result),
// so a local round and every device's replay of a networked round play back alike. The
// own seat's colour is that seat's own choice (what its picker would have done).
//
// It lives on the table's object of the scene PLAYBACK_SCENE (ReplaysScreen.h), which
// builds the table for the chosen replay (`ReplayShelf`) and the player's controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/Replay.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class GameScene;

class ReplayPlayer : public Component {
public:
    static constexpr std::int32_t SPEEDS[] = {1, 2, 4, 8};
    // Seconds of table time between two calls once the table has shown the last (more
    // before a card or a draw, so that a person can follow the round).
    static constexpr double MOVE_PAUSE = 0.6;
    static constexpr double TURN_PAUSE = 0.35;

    enum class State : std::uint8_t {
        Playing,
        Paused,
        Ended,    // every call played, every check equal
        Differs,  // a digest differed, or a call did not fit the table: stopped there
    };

    ReplayPlayer(Node& node, Replay replay);

    // Adds the playback scene to an app's scene list.
    static void registerScene(App& app);

    void pause();
    void play();
    // Plays the next call alone (once the table has shown the last), then pauses.
    void step();
    // 1, 2, 4 or 8 times the table's pace; another value is taken as the nearest below.
    void setSpeed(std::int32_t speed);
    [[nodiscard]] std::int32_t speed() const { return mSpeed; }

    [[nodiscard]] State state() const { return mState; }
    [[nodiscard]] bool finished() const {
        return mState == State::Ended || mState == State::Differs;
    }
    [[nodiscard]] const Replay& replay() const { return mReplay; }
    [[nodiscard]] std::size_t callsPlayed() const { return mNext; }
    [[nodiscard]] std::size_t checksPassed() const { return mChecks; }
    // Turns begun so far, and in the whole replay.
    [[nodiscard]] std::size_t turn() const { return mTurn; }
    [[nodiscard]] std::size_t turns() const { return mTurns; }
    // Where the playback parted from the round, in words; empty while it has not.
    [[nodiscard]] const std::string& difference() const { return mDifference; }
    // "Turn n of m", the state and the speed, as the controls show it.
    [[nodiscard]] std::string positionLine() const;

    // Raised whenever what the controls show changes (a call played, a state, a speed).
    Event<> onChanged;

    // Whether the table has shown the last call and may take the next one.
    [[nodiscard]] bool tableSettled() const;

protected:
    void start() override;
    void update(float dt) override;
    void onDisable() override;

private:
    void seat();
    // Hands one call to the table; false when it does not fit it (a seat or a card the
    // table does not have).
    bool dispatch(const ReplayCall& call);
    void checkDigests();
    // A seat has played its last card and this table has not yet ended the round itself.
    [[nodiscard]] bool endPending() const;
    void stop(std::string difference);
    void faceUp();  // and the own seat's prompts hidden
    [[nodiscard]] GameScene* table() const;

    Replay mReplay;
    State mState = State::Playing;
    std::int32_t mSpeed = 1;
    bool mStepping = false;
    bool mSeated = false;
    std::size_t mNext = 0;    // the next call to play
    std::size_t mChecks = 0;  // checks passed
    std::size_t mTurn = 0;
    std::size_t mTurns = 0;
    double mWait = 0.0;  // table time still to wait before the next call
    std::string mDifference;
    // The seat moves of the turn under way made from the seat's own device (a time-out of
    // the master's may take those after its count back).
    std::size_t mSeatMoves = 0;
    std::int32_t mTurnActor = 0;
    std::optional<std::uint32_t> mBeforeEnd;  // the digest hash just before the round's end
};

}  // namespace kaz
