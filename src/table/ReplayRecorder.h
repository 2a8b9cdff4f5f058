// Keeps every finished round of its table as a replay (data/Replay.h): it listens to the
// session's calls of the round (from the card order on), takes a hash of the table's
// digest every few turns, and at the round's end writes the file with the seating and the
// finishing order into the replays folder (the last KEEP rounds). A round left before its
// end is not kept. A picture link of a profile is left out of the calls: a replay carries
// names only.
//
// The replays folder is "replays" in the app's data folder; an app whose preferences live
// in memory keeps none, unless a tool or test names a folder (`useFolder`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "data/Progress.h"
#include "data/Replay.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
struct Player;
struct RoundState;
struct TableDigest;

class ReplayRecorder : public Component {
public:
    static constexpr std::size_t KEEP = 50;
    static constexpr std::uint64_t CHECK_EVERY_TURNS = 4;
    static constexpr const char* FOLDER = "replays";

    explicit ReplayRecorder(Node& node);

    // Where this app's replays go from now on.
    static void useFolder(App& app, const std::filesystem::path& folder);
    // The seed this app's tables were started from (a tool's), kept in each replay.
    static void useSeed(App& app, std::uint64_t seed);
    // The folder in use; none: replays are not kept.
    [[nodiscard]] static std::optional<std::filesystem::path> folder(App& app);
    // Raised with each replay as it is kept (its file, or none when it could not be written).
    [[nodiscard]] static Event<const Replay&, const std::optional<std::filesystem::path>&>& onKept(
        App& app);

    // Raised with the replay under way each time a call or a check joins it.
    [[nodiscard]] static Event<const Replay&>& onGrown(App& app);

    // The hash a replay keeps of a digest.
    [[nodiscard]] static std::uint32_t digestHash(const TableDigest& digest);

    // The round of this table has ended with that finishing order (winner first).
    void roundEnded(const std::vector<Player*>& order, PlayMode mode);

    // The replay under way (calls and checks so far).
    [[nodiscard]] const Replay& current() const { return mReplay; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void onTurn();
    [[nodiscard]] const RoundState* round() const;

    Replay mReplay;
    bool mRecording = false;
    std::uint64_t mTurns = 0;
    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
