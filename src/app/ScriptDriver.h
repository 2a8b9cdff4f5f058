// A test's hands on the running game: a script of timed steps (wait, wait until a node
// shows, tap a node or a lit card, press a key, type, take a screenshot, report where a
// node is drawn) played one step after another, a little each frame. Taps and keys go
// through the window's own event queue, so they take the path a person's do. Every step
// logs one "script: " line; a step that cannot be done logs "script: failed: " and quits
// the game, which then ends with a failure status.
//
// Each turn that begins logs the table's digest ("script: turn ..."), for a test that
// compares this game's table with another device's.
//
// Steps, one a line ('#' starts a comment):
//   wait SECONDS             until-scene NAME [TIMEOUT]   until NAME [TIMEOUT]
//   settle [TIMEOUT]         (until no animation runs)    tap NAME
//   tap-lit [TIMEOUT]        (a playable card of the player's hand; not a wild one when
//                             there is another)
//   drag NAME DX DY          (press, move by DX, DY canvas units over a few frames, let go)
//   key SDL_KEY_NAME         type TEXT                    shot FILE.png
//   until-lit [TIMEOUT]      (the player's turn, a card lit)
//   play-round [TIMEOUT]     (plays the player's seat to the round's end: a lit card, else
//                             the pile; the call when it shows; the colour most held)
//   report NAME              report-open-card             stats (the window's counters)
//   textures                 (the textures the window holds, by size, one line each)
//   quit
// Steps for two games that play each other, each under its own script, speaking through
// files (each written whole, under a temporary name first):
//   save-text FILE PREFIX    (until a shown text starts with PREFIX, e.g. "Room Code:";
//                             what follows it, trimmed, goes to FILE)
//   until-file FILE [TIMEOUT]                             type-file FILE (its first line)
//   save-result FILE         (the result screen's finishing order, first place first, as
//                             "order=ID,ID names=NAME,NAME"; also logged)
//   play-round [TIMEOUT] [PACE] [MOVES]  (PACE: seconds between two moves, 0.5 unless
//                             given; MOVES: stop after that many, before the round's end)
// NAME may be a path: the first name is looked for anywhere, the rest below it ("A/dlg/B").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/App.h"
#include "platform/Event.h"
#include "platform/Math.h"

namespace kaz {

class GameWindow;
class Card;
class Text;

class ScriptDriver {
public:
    struct Step {
        std::string verb;
        std::vector<std::string> args;
        std::string rest;  // the text after the verb, for `type`
        int line = 0;
    };

    // Reads a script; false with the reason in `error` for an unknown step.
    static bool parse(const std::string& text, std::vector<Step>& steps, std::string& error);

    ScriptDriver(App& app, GameWindow& window, std::vector<Step> steps);
    ScriptDriver(const ScriptDriver&) = delete;
    ScriptDriver& operator=(const ScriptDriver&) = delete;
    ~ScriptDriver();

    [[nodiscard]] bool failed() const { return mFailed; }
    [[nodiscard]] bool finished() const { return mNext >= mSteps.size() && !mActive; }

private:
    void onFrame();
    struct Verb;
    // The step of that name; none for an unknown one.
    static const Verb* findVerb(std::string_view name);
    static const std::string& firstArg(const Step& step);

    // True when the current step is done.
    bool run(const Step& step);
    // The steps, each true when it is done; `elapsed` is the time since it began.
    bool waitStep(const Step& step, double elapsed);
    bool untilShown(const Step& step, double elapsed);
    bool settle(const Step& step, double elapsed);
    bool tap(const Step& step, double elapsed);
    bool drag(const Step& step, double elapsed);
    bool tapLit(const Step& step, double elapsed);
    bool playRound(const Step& step, double elapsed);
    bool untilLit(const Step& step, double elapsed);
    bool stats(const Step& step, double elapsed);
    bool texturesStep(const Step& step, double elapsed);
    bool key(const Step& step, double elapsed);
    bool type(const Step& step, double elapsed);
    bool shot(const Step& step, double elapsed);
    bool reportNode(const Step& step, double elapsed);
    bool reportOpenCard(const Step& step, double elapsed);
    bool saveText(const Step& step, double elapsed);
    bool untilFile(const Step& step, double elapsed);
    bool typeFile(const Step& step, double elapsed);
    bool saveResult(const Step& step, double elapsed);
    bool quitStep(const Step& step, double elapsed);

    void fail(const std::string& why);
    [[nodiscard]] double timeout(const Step& step, std::size_t arg, double fallback) const;
    [[nodiscard]] Node* shown(const std::string& name) const;
    [[nodiscard]] Card* litCard() const;
    [[nodiscard]] Text* shownTextStarting(std::string_view prefix) const;
    bool tapAt(Vec2 canvas);
    void report(const std::string& what, const Node& node);

    App& mApp;
    GameWindow& mWindow;
    std::vector<Step> mSteps;
    std::size_t mNext = 0;
    bool mActive = false;  // a step is under way
    double mStepStart = 0.0;
    double mLastMove = -1.0;
    int mDragFrame = 0;
    int mMoves = 0;  // taps of the play-round under way
    Vec2 mDragFrom;
    Vec2 mDragBy;
    bool mFailed = false;
    std::optional<Vec2> mPendingUp;  // a tap's release, sent the frame after its press
    bool mShotRequested = false;
    bool mShotDone = false;
    App::HookId mHook = 0;
    Subscription mTurns;
};

}  // namespace kaz
