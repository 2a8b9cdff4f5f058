#include "ReplayPlayback.h"

#include <optional>
#include <variant>

#include "Simulator.h"
#include "platform/App.h"
#include "platform/Event.h"
#include "session/Messages.h"
#include "table/ReplayRecorder.h"

namespace kaz {

namespace {

std::string valueText(const ReplayValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return '"' + *text + '"';
    }
    std::string out = "[";
    for (const std::int32_t n : std::get<std::vector<std::int32_t>>(value)) {
        out.append(out.size() > 1 ? " " : "").append(std::to_string(n));
    }
    return out + "]";
}

// Holds the fresh table's replay, as it grows, against the kept one.
class Referee {
public:
    explicit Referee(const Replay& kept) : mKept(kept) {}

    void grown(const Replay& now) {
        while (mDifference.empty() && mCalls < now.calls.size()) {
            if (mCalls >= mKept.calls.size()) {
                mDifference = "call " + std::to_string(mCalls) + " is " +
                              callText(now.calls[mCalls]) + " here, after the replay's last";
            } else if (!(now.calls[mCalls] == mKept.calls[mCalls])) {
                mDifference = "call " + std::to_string(mCalls) + " is " +
                              callText(mKept.calls[mCalls]) + " in the replay and " +
                              callText(now.calls[mCalls]) + " here";
            } else {
                ++mCalls;
            }
        }
        while (mDifference.empty() && mChecks < now.checks.size()) {
            const ReplayCheck& here = now.checks[mChecks];
            if (mChecks >= mKept.checks.size() || !(here == mKept.checks[mChecks])) {
                mDifference = "the table's digest after call " + std::to_string(here.calls) +
                              " differs from the replay's (check " + std::to_string(mChecks) + ")";
            } else {
                ++mChecks;
            }
        }
    }
    void finished(const Replay& now) {
        grown(now);
        if (mDifference.empty() &&
            (mCalls != mKept.calls.size() || mChecks != mKept.checks.size())) {
            mDifference = "the round ended after " + std::to_string(mCalls) + " of the replay's " +
                          std::to_string(mKept.calls.size()) + " calls";
        }
        if (mDifference.empty() && now.finishOrder != mKept.finishOrder) {
            mDifference = "the round ended in another finishing order";
        }
        mEnded = true;
    }

    [[nodiscard]] bool goOn() const { return mDifference.empty() && !mEnded; }
    [[nodiscard]] bool ended() const { return mEnded; }
    [[nodiscard]] const std::string& difference() const { return mDifference; }
    [[nodiscard]] std::uint64_t calls() const { return mCalls; }
    [[nodiscard]] std::uint64_t checks() const { return mChecks; }

private:
    const Replay& mKept;
    std::size_t mCalls = 0;
    std::size_t mChecks = 0;
    std::string mDifference;
    bool mEnded = false;
};

}  // namespace

std::string callText(const ReplayCall& call) {
    std::string out = call.message < MESSAGE_COUNT
                          ? std::string(messageRow(static_cast<Msg>(call.message)).name)
                          : "message " + std::to_string(call.message);
    out += '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        out.append(i > 0 ? ", " : "").append(valueText(call.args[i]));
    }
    return out.append(") from ").append(std::to_string(call.sender));
}

PlaybackResult playBack(const Replay& replay) {
    PlaybackResult result;
    const auto seats = static_cast<int>(replay.seats.size());
    if (replay.mode != ReplayMode::Computers || seats < 2 || seats > 4) {
        result.difference = "not a computer game of 2 to 4 seats: it cannot be played again here";
        return result;
    }
    Referee referee(replay);
    SimOptions options;
    options.rounds = 1;
    options.seats = seats;
    options.seed = replay.seed;
    options.afterFrame = [&referee] { return referee.goOn(); };
    Simulator sim(options);
    const Subscription grown = ReplayRecorder::onGrown(sim.app()).subscribe(
        [&referee](const Replay& now) { referee.grown(now); });
    const Subscription kept = ReplayRecorder::onKept(sim.app()).subscribe(
        [&referee](const Replay& now, const std::optional<std::filesystem::path>& /*file*/) {
            referee.finished(now);
        });
    const SimResult run = sim.run();
    result.calls = referee.calls();
    result.checks = referee.checks();
    result.difference = referee.difference();
    if (result.difference.empty() && !referee.ended()) {
        result.difference = run.stuck ? "the round did not end" : "the round did not end as kept";
    }
    result.digestsEqual = result.difference.empty();
    return result;
}

}  // namespace kaz
