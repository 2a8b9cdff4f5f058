#include "ScriptDriver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "TableProbe.h"
#include "cards/Card.h"
#include "cards/Player.h"
#include "data/ResultScreen.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/render/GameWindow.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableDigest.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

constexpr double DEFAULT_TIMEOUT = 20.0;

// Resident memory of this process, for the figures; 0 where /proc is not there.
long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The line reads like "VmRSS:   51200 kB"; strtol skips the blanks after the
            // six-character label and stops at the unit, giving 51200.
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// Writes the file whole: under a temporary name first, then renamed, so that a game
// waiting for it never reads half of it.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        // The inner block closes the stream before the rename, and the flush brings out a failed
        // open or write while the final name is still untouched.
        std::ofstream out(temporary, std::ios::trunc);
        out << text << '\n';
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string trimmed(std::string_view text) {
    // isspace is undefined for negative values other than EOF, which a plain char can hold for
    // UTF-8 bytes, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The first line of a file, trimmed; none when the file is missing or still empty.
std::optional<std::string> firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    std::string text = trimmed(line);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// One row per step: its name, whether it needs an argument, and what does it.
struct ScriptDriver::Verb {
    std::string_view name;
    bool needsArg;
    bool (ScriptDriver::*run)(const Step& step, double elapsed);
};

const ScriptDriver::Verb* ScriptDriver::findVerb(std::string_view name) {
    static constexpr std::array<Verb, 21> VERBS{{
        {"wait", true, &ScriptDriver::waitStep},
        {"until-scene", true, &ScriptDriver::untilShown},
        {"until", true, &ScriptDriver::untilShown},
        {"settle", false, &ScriptDriver::settle},
        {"tap", true, &ScriptDriver::tap},
        {"drag", true, &ScriptDriver::drag},
        {"tap-lit", false, &ScriptDriver::tapLit},
        {"play-round", false, &ScriptDriver::playRound},
        {"until-lit", false, &ScriptDriver::untilLit},
        {"stats", false, &ScriptDriver::stats},
        {"textures", false, &ScriptDriver::texturesStep},
        {"key", true, &ScriptDriver::key},
        {"type", true, &ScriptDriver::type},
        {"shot", true, &ScriptDriver::shot},
        {"report", true, &ScriptDriver::reportNode},
        {"report-open-card", false, &ScriptDriver::reportOpenCard},
        {"save-text", true, &ScriptDriver::saveText},
        {"until-file", true, &ScriptDriver::untilFile},
        {"type-file", true, &ScriptDriver::typeFile},
        {"save-result", true, &ScriptDriver::saveResult},
        {"quit", false, &ScriptDriver::quitStep},
    }};
    const auto* found = std::find_if(VERBS.begin(), VERBS.end(),
                                     [name](const Verb& verb) { return verb.name == name; });
    return found == VERBS.end() ? nullptr : found;
}

bool ScriptDriver::parse(const std::string& text, std::vector<Step>& steps, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        Step step;
        step.line = number;
        if (!(words >> step.verb)) {
            continue;
        }
        const Verb* verb = findVerb(step.verb);
        if (verb == nullptr) {
            error = "line " + std::to_string(number) + ": unknown step \"" + step.verb + "\"";
            return false;
        }
        std::getline(words >> std::ws, step.rest);
        std::istringstream args(step.rest);
        for (std::string arg; args >> arg;) {
            step.args.push_back(arg);
        }
        if (verb->needsArg && step.args.empty()) {
            error = "line " + std::to_string(number) + ": \"" + step.verb + "\" needs an argument";
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

ScriptDriver::ScriptDriver(App& app, GameWindow& window, std::vector<Step> steps)
    : mApp(app), mWindow(window), mSteps(std::move(steps)) {
    mHook = mApp.addFrameHook(FramePhase::Events, [this] { onFrame(); });
    // Every turn's table, for a test that holds this game's table against another device's.
    mTurns = PhotonManager::onTurnBegan(mApp).subscribe([this](std::int32_t) {
        if (Node* node = mApp.findObject(TableLayout::TABLE)) {
            if (const auto* table = node->getComponent<GameScene>()) {
                mApp.log("script: turn ", digestOf(table->round).text());
            }
        }
    });
}

ScriptDriver::~ScriptDriver() {
    mApp.removeFrameHook(mHook);
}

// Moving mNext to the end makes `onFrame` idle from here on. Steps still return true after calling
// this, and mFailed keeps `onFrame` from counting that as progress or logging the script as done.
void ScriptDriver::fail(const std::string& why) {
    mApp.log("script: failed: ", why);
    mFailed = true;
    mActive = false;
    mNext = mSteps.size();
    mApp.quit();
}

// Reads any numeric argument, not just time limits: `drag` takes its distances and `play-round`
// its move count through it. A missing, unreadable or out-of-range number gives `fallback`; stod
// stops at the first character that does not fit, so "5s" reads as 5.
double ScriptDriver::timeout(const Step& step, std::size_t arg, double fallback) const {
    if (arg < step.args.size()) {
        try {
            return std::stod(step.args[arg]);
        } catch (const std::exception&) {
            return fallback;
        }
    }
    return fallback;
}

Node* ScriptDriver::shown(const std::string& name) const {
    return probe::shown(mApp, name);
}

Card* ScriptDriver::litCard() const {
    return probe::litCard(mApp);
}

Text* ScriptDriver::shownTextStarting(std::string_view prefix) const {
    return probe::shownTextStarting(mApp, prefix);
}

// Presses now and leaves the release to the next `onFrame`, so the two are pushed in separate
// frames. The result is true so that a step can return it as its own.
bool ScriptDriver::tapAt(Vec2 canvas) {
    mWindow.pushPointer(canvas, true);
    mPendingUp = canvas;
    return true;
}

bool ScriptDriver::drag(const Step& step, double /*elapsed*/) {
    // Press on the node, move by (DX, DY) canvas units over a few frames, let go.
    constexpr int DRAG_FRAMES = 8;
    if (mDragFrame == 0) {
        Node* node = shown(step.args[0]);
        const auto point = node != nullptr ? Input::visiblePoint(*node) : std::nullopt;
        if (!point || step.args.size() < 3) {
            fail("drag " + step.args[0] + ": nothing of it to press, or no DX DY");
            return true;
        }
        mDragFrom = *point;
        mDragBy = {static_cast<float>(timeout(step, 1, 0.0)),
                   static_cast<float>(timeout(step, 2, 0.0))};
        mWindow.pushPointer(mDragFrom, true);
        mApp.log("script: drag ", step.args[0]);
    } else if (mDragFrame <= DRAG_FRAMES) {
        const float share = static_cast<float>(mDragFrame) / DRAG_FRAMES;
        mWindow.pushPointerMove(mDragFrom + mDragBy * share);
    } else {
        mWindow.pushPointer(mDragFrom + mDragBy, false);
        mDragFrame = 0;
        return true;
    }
    ++mDragFrame;
    return false;
}

bool ScriptDriver::playRound(const Step& step, double elapsed) {
    if (shown(std::string(TableLayout::RESULT_CONTINUE)) != nullptr) {
        mApp.log("script: round over after ", static_cast<int>(std::lround(elapsed)), " s");
        return true;
    }
    if (elapsed > timeout(step, 0, 600.0)) {
        fail("play-round: the round did not end");
        return true;
    }
    // A number of moves, for a look at the table in the middle of the round.
    if (step.args.size() > 2 && mMoves >= static_cast<int>(timeout(step, 2, 0.0))) {
        mApp.log("script: played ", mMoves, " moves");
        return true;
    }
    // One move at a time, and a moment to see it, as a person plays.
    const double now = mApp.realTime();
    if (now - mLastMove < timeout(step, 1, 0.5)) {
        return false;
    }
    if (const auto move = probe::nextMove(mApp)) {
        if (const auto point = Input::visiblePoint(*move->node)) {
            mApp.log("script: round: ", move->what);
            tapAt(*point);
            mLastMove = now;
            ++mMoves;
        }
    }
    return false;
}

// Logs the node's local origin in window pixels: the world transform first, then the letterbox.
// Colour channels go from 0..1 to 0..255 with halves rounded away from zero, so 0.5 prints 128. An
// inactive node is reported too, with active=0.
void ScriptDriver::report(const std::string& what, const Node& node) {
    const Letterbox box = mWindow.letterbox();
    const Affine world = node.worldTransform();
    const Vec2 centre = box.toPixels(world.apply({0.0F, 0.0F}));
    const Color c = node.color();
    mApp.log("script: report ", what, " x=", static_cast<int>(std::lround(centre.x)),
             " y=", static_cast<int>(std::lround(centre.y)),
             " active=", node.activeInHierarchy() ? 1 : 0,
             " color=", static_cast<int>(std::lround(c.r * 255.0F)), ",",
             static_cast<int>(std::lround(c.g * 255.0F)), ",",
             static_cast<int>(std::lround(c.b * 255.0F)), ",",
             static_cast<int>(std::lround(c.a * 255.0F)), " sprite=",
             node.getComponent<Image>() != nullptr ? node.getComponent<Image>()->sprite()
                                                   : std::string("-"));
}

void ScriptDriver::onFrame() {
    // The release goes out before the end-of-script test, so a tap in the last step is still let
    // go. Returning here keeps the next step off this frame: press in frame 1, release in frame 2,
    // next step in frame 3.
    if (mPendingUp) {
        mWindow.pushPointer(*mPendingUp, false);
        mPendingUp.reset();
        mWindow.requestFrame();
        return;
    }
    if (mFailed || (mNext >= mSteps.size() && !mActive)) {
        return;
    }
    const Step& step = mSteps[mNext];
    if (step.verb != "wait") {
        mWindow.requestFrame();  // a step that polls wants every frame; a wait does not
    }
    // First frame of a step: its clock starts here, and what an earlier shot or round left behind
    // is cleared. Later frames leave the start time alone so that the elapsed time grows.
    if (!mActive) {
        mActive = true;
        mStepStart = mApp.realTime();
        mShotDone = false;
        mShotRequested = false;
        mMoves = 0;
    }
    if (run(step)) {
        if (!mFailed) {
            mActive = false;
            ++mNext;
            if (mNext >= mSteps.size()) {
                mApp.log("script: done");
            }
        }
    }
}

bool ScriptDriver::run(const Step& step) {
    const Verb* verb = findVerb(step.verb);
    if (verb == nullptr) {
        fail("unknown step " + step.verb);
        return true;
    }
    return (this->*verb->run)(step, mApp.realTime() - mStepStart);
}

// The step's first argument (parse makes sure the steps that need one have it).
const std::string& ScriptDriver::firstArg(const Step& step) {
    static const std::string NONE;
    return step.args.empty() ? NONE : step.args[0];
}

bool ScriptDriver::waitStep(const Step& step, double elapsed) {
    return elapsed >= timeout(step, 0, 0.0);
}

bool ScriptDriver::untilShown(const Step& step, double elapsed) {
    const std::string& verb = step.verb;
    const std::string& arg = firstArg(step);
    const bool there = verb == "until" ? shown(arg) != nullptr : mApp.sceneName() == arg;
    if (there) {
        mApp.log("script: ", verb, " ", arg, " after ",
                 static_cast<int>(std::lround(elapsed * 1000.0)), " ms");
        return true;
    }
    if (elapsed > timeout(step, 1, DEFAULT_TIMEOUT)) {
        fail(std::string(verb).append(" ").append(arg).append(": timed out"));
        return true;
    }
    return false;
}

bool ScriptDriver::settle(const Step& step, double elapsed) {
    if (mApp.tweens().count() == 0) {
        return true;
    }
    if (elapsed > timeout(step, 0, DEFAULT_TIMEOUT)) {
        fail("settle: animations still running");
        return true;
    }
    return false;
}

bool ScriptDriver::tap(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    Node* node = shown(arg);
    const auto point = node != nullptr ? Input::visiblePoint(*node) : std::nullopt;
    if (!point) {
        fail("tap " + arg + ": nothing of it to tap");
        return true;
    }
    mApp.log("script: tap ", arg);
    return tapAt(*point);
}

bool ScriptDriver::tapLit(const Step& step, double elapsed) {
    if (Card* card = litCard()) {
        const auto point = Input::visiblePoint(card->node());
        mApp.log("script: tap-lit color=", static_cast<int>(card->COLOR), " rank=", card->RANK);
        return point && tapAt(*point);
    }
    if (elapsed > timeout(step, 0, DEFAULT_TIMEOUT)) {
        fail("tap-lit: no lit card");
        return true;
    }
    return false;
}

bool ScriptDriver::untilLit(const Step& step, double elapsed) {
    if (litCard() != nullptr) {
        mApp.log("script: until-lit after ", static_cast<int>(std::lround(elapsed * 1000.0)),
                 " ms");
        return true;
    }
    if (elapsed > timeout(step, 0, DEFAULT_TIMEOUT)) {
        fail("until-lit: no lit card");
        return true;
    }
    return false;
}

bool ScriptDriver::stats(const Step& /*step*/, double /*elapsed*/) {
    const RenderStats& stats = mWindow.stats();
    mApp.log("script: stats text_renders=", stats.textRenders, " art_renders=", stats.artRenders,
             " frames_drawn=", stats.framesDrawn, " frames_skipped=", stats.framesSkipped,
             " quads=", stats.lastQuads, " frames_run=", mWindow.framesRun(),
             " art_cached=", stats.artCacheSize, " texts_cached=", stats.textCacheSize,
             " rss_kb=", residentKb());
    return true;
}

bool ScriptDriver::texturesStep(const Step& /*step*/, double /*elapsed*/) {
    const std::vector<TextureUse> all = mWindow.textures();
    long total = 0;
    for (const TextureUse& use : all) {
        total += 4L * use.width * use.height;
    }
    mApp.log("script: textures count=", all.size(), " kb=", total / 1024);
    for (const TextureUse& use : all) {
        std::string name = use.name;
        std::replace(name.begin(), name.end(), '\x1f', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');
        mApp.log("script: texture ", use.kind, " ", use.width, "x", use.height,
                 " kb=", 4L * use.width * use.height / 1024, " ", name);
    }
    return true;
}

bool ScriptDriver::key(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    if (!mWindow.pushKey(arg)) {
        fail("key " + arg + ": unknown key");
    }
    mApp.log("script: key ", arg);
    return true;
}

bool ScriptDriver::type(const Step& step, double /*elapsed*/) {
    mWindow.pushText(step.rest);
    mApp.log("script: type ", step.rest);
    return true;
}

bool ScriptDriver::shot(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    if (!mShotRequested) {
        mShotRequested = true;
        mWindow.screenshot(arg, [this, arg](const std::string& error) {
            mShotDone = true;
            if (error.empty()) {
                mApp.log("script: shot ", arg);
            } else {
                fail("shot " + arg + ": " + error);
            }
        });
    }
    return mShotDone;
}

bool ScriptDriver::reportNode(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    Node* node = mApp.findObject(arg);
    if (node == nullptr) {
        fail("report " + arg + ": no such node");
        return true;
    }
    report(arg, *node);
    return true;
}

bool ScriptDriver::reportOpenCard(const Step& /*step*/, double /*elapsed*/) {
    Node* table = mApp.findObject(TableLayout::TABLE);
    auto* scene = table != nullptr ? table->getComponent<GameScene>() : nullptr;
    if (scene == nullptr || scene->round.discards.empty()) {
        fail("report-open-card: no open card");
        return true;
    }
    const Card& card = *scene->round.discards.back();
    const Letterbox box = mWindow.letterbox();
    const Affine world = card.node().worldTransform();
    const Vec2 centre = box.toPixels(world.apply({0.0F, 0.0F}));
    // A point of the colour field clear of the centre symbol and the corner indices.
    const Vec2 field = box.toPixels(world.apply({28.0F, 48.0F}));
    // A point of the off-white rim at the card's top edge.
    const Vec2 rim = box.toPixels(world.apply({0.0F, 70.5F}));
    mApp.log("script: open-card color=", static_cast<int>(card.COLOR), " rank=", card.RANK,
             " x=", static_cast<int>(std::lround(centre.x)),
             " y=", static_cast<int>(std::lround(centre.y)),
             " fx=", static_cast<int>(std::lround(field.x)),
             " fy=", static_cast<int>(std::lround(field.y)),
             " bx=", static_cast<int>(std::lround(rim.x)),
             " by=", static_cast<int>(std::lround(rim.y)));
    return true;
}

bool ScriptDriver::saveText(const Step& step, double elapsed) {
    const std::string& arg = firstArg(step);
    // The prefix is the rest of the line after the file's name.
    const std::string prefix =
        step.args.size() < 2
            ? std::string()
            : trimmed(std::string_view(step.rest).substr(step.rest.find(arg) + arg.size()));
    if (prefix.empty()) {
        fail("save-text " + arg + ": no text to look for");
        return true;
    }
    if (Text* text = shownTextStarting(prefix)) {
        const std::string value = trimmed(std::string_view(text->text()).substr(prefix.size()));
        if (!value.empty()) {
            if (!writeWhole(arg, value)) {
                fail("save-text " + arg + ": cannot write the file");
                return true;
            }
            mApp.log("script: save-text ", prefix, " ", value);
            return true;
        }
    }
    if (elapsed > DEFAULT_TIMEOUT) {
        fail(std::string("save-text \"").append(prefix).append("\": no such text shown"));
        return true;
    }
    return false;
}

bool ScriptDriver::untilFile(const Step& step, double elapsed) {
    const std::string& arg = firstArg(step);
    if (firstLine(arg)) {
        mApp.log("script: until-file ", arg, " after ",
                 static_cast<int>(std::lround(elapsed * 1000.0)), " ms");
        return true;
    }
    if (elapsed > timeout(step, 1, DEFAULT_TIMEOUT)) {
        fail("until-file " + arg + ": timed out");
        return true;
    }
    return false;
}

bool ScriptDriver::typeFile(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    const std::optional<std::string> line = firstLine(arg);
    if (!line) {
        fail("type-file " + arg + ": nothing to type");
        return true;
    }
    mWindow.pushText(*line);
    mApp.log("script: type ", *line);
    return true;
}

bool ScriptDriver::saveResult(const Step& step, double /*elapsed*/) {
    const std::string& arg = firstArg(step);
    Node* node = shown(ResultScreen::OBJECT_NAME);
    auto* result = node != nullptr ? node->getComponent<ResultScreen>() : nullptr;
    if (result == nullptr || result->mPlayers.empty()) {
        fail("save-result: no result shown");
        return true;
    }
    std::string order;
    std::string names;
    for (const Player& player : result->mPlayers) {
        if (!order.empty()) {
            order += ',';
            names += ',';
        }
        order += std::to_string(player.mID);
        names += player.mName;
    }
    std::string line = "order=";
    line.append(order).append(" names=").append(names);
    if (!writeWhole(arg, line)) {
        fail("save-result " + arg + ": cannot write the file");
        return true;
    }
    mApp.log("script: result ", line);
    return true;
}

bool ScriptDriver::quitStep(const Step& /*step*/, double /*elapsed*/) {
    mApp.log("script: quit");
    mApp.quit();
    return true;
}

}  // namespace kaz
