#include "NetTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "Simulator.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "platform/App.h"
#include "platform/Component.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

constexpr double kMinStep = 1e-4;
constexpr double kStartGap = 2.0;          // game seconds before the next device starts anyway
constexpr double kSilenceLimit = 6.0;      // a client's, with the game's resend limit
constexpr double kStuckCheckEvery = 0.05;  // real seconds between looks for stuck rooms
constexpr double kStarvedFrameStep = 2.0;  // game seconds a long-stalled frame moves at most

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The real clock run faster: the load tool plays many rounds in a short time.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double speed) : mSpeed(speed), mStart(steadySeconds()) {}
    [[nodiscard]] double now() const override { return (steadySeconds() - mStart) * mSpeed; }

private:
    double mSpeed;
    double mStart;
};

// What the harness puts in place of the title screen: it counts the visit and, when told,
// is a person who picks a random match of the same size again.
constexpr double kPlayOnStagger = 0.3;  // game seconds
constexpr int kStaggers = 8;

class TitleStandIn : public Component {
public:
    TitleStandIn(Node& node, NetTable::Device& device, int seats, bool playOn)
        : Component(node), mDevice(device), mSeats(seats), mPlayOn(playOn) {}

protected:
    void start() override {
        ++mDevice.titleVisits;
        if (!mPlayOn) {
            return;
        }
        App& app = node().app();
        Constants& constants = Constants::of(app);
        constants.PLAY_LOCAL = false;
        constants.PLAY_WITH_FRIENDS = false;
        constants.CREATE_PVT_ROOM = false;
        constants.NUM_OF_PLAYERS = mSeats;
        // People back at the title do not press play at the same moment: were they all to
        // look for a room in the same frame (as the lockstep would have it), each would
        // find none and make its own.
        const double after = kPlayOnStagger * static_cast<double>(mDevice.index % kStaggers);
        invoke("playOn", after,
               [&app, seats = mSeats] { app.loadScene(Simulator::tableScene(seats)); });
    }

private:
    NetTable::Device& mDevice;
    int mSeats;
    bool mPlayOn;
};

// The result screen's button is looked up once per scene that has one: a search of the
// whole scene after every frame was most of a load worker's time.
bool resultShown(NetTable::Device& device) {
    App& app = *device.app;
    if (device.resultButton == nullptr || device.resultScene != app.sceneLoadCount()) {
        Node* screen = app.findObject(TableLayout::RESULT_SCREEN);
        device.resultButton = screen != nullptr ? screen->find("ContinueBtn") : nullptr;
        device.resultScene = app.sceneLoadCount();
    }
    return device.resultButton != nullptr && device.resultButton->activeInHierarchy();
}

}  // namespace

bool NetTable::Device::dealing() const {
    const GameScene* scene = table();
    if (scene == nullptr || scene->round.seats.empty() || scene->round.turn != -1) {
        return false;
    }
    return std::any_of(scene->round.seats.begin(), scene->round.seats.end(),
                       [](const Player* p) { return !p->mCards.empty(); });
}

std::uint64_t NetTable::Device::droppedCalls() const {
    return app ? app->global<SessionFigures>().droppedCalls : droppedAtEnd;
}

FrameTally NetTable::Device::frames() const {
    FrameTally total = retired;
    if (client != nullptr) {
        const FrameTally live = client->frames();
        total.written += live.written;
        total.read += live.read;
        total.resumes += live.resumes;
        total.drops += live.drops;
    }
    return total;
}

NetTable::NetTable(NetTableOptions options)
    : mOptions(std::move(options)), mStartedAt(steadySeconds()) {
    mOptions.seats = std::clamp(mOptions.seats, 2, 4);
    if (mOptions.sharedLoop && mOptions.speed > 0.0) {
        mLoop = std::make_shared<IoLoop>();
    }
    if (mOptions.faultProxy) {
        // ws://HOST:PORT/
        const std::string& url = mOptions.url;
        const auto hostAt = url.find("://") + 3;
        const auto colon = url.find(':', hostAt);
        const auto slash = url.find('/', colon);
        mProxy = std::make_unique<FaultProxy>(
            url.substr(hostAt, colon - hostAt),
            static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1, slash - colon - 1))));
    }
    for (int i = 0; i < mOptions.devices; ++i) {
        makeDevice(i);
    }
    startDevice(*mDevices.front());
}

NetTable::~NetTable() {
    for (int i = 0; i < deviceCount(); ++i) {
        drop(i);
    }
}

void NetTable::makeDevice(int index) {
    auto owned = std::make_unique<Device>();
    Device& device = *owned;
    const auto at = static_cast<std::size_t>(index);
    if (at < mDevices.size()) {
        owned->gate = mDevices[at]->gate;
        mDevices[at] = std::move(owned);
    } else {
        mDevices.push_back(std::move(owned));
    }
    device.index = index;
    if (mProxy && device.gate < 0) {
        device.gate = mProxy->addGate();
    }
    const std::uint64_t seed = mOptions.seed * 1000003U + static_cast<std::uint64_t>(index);
    if (mOptions.speed > 0.0) {
        AppOptions appOptions;
        appOptions.seed = seed;
        appOptions.maxFrameDelta = 2.0;  // frames are spaced by due moments, up to a second
        device.app =
            std::make_unique<App>(std::make_unique<ScaledClock>(mOptions.speed), appOptions);
    } else {
        AppOptions appOptions;
        appOptions.seed = seed;
        // Lockstep steps are at most a second; only a device back from `starve` meets it.
        appOptions.maxFrameDelta = kStarvedFrameStep;
        appOptions.capManualFrames = true;
        device.app = std::make_unique<App>(std::make_unique<ManualClock>(), appOptions);
    }
    App& app = *device.app;
    device.watch = std::make_unique<TableWatch>(app);
    app.logger().setSink([this, &device](std::string_view line) {
        device.watch->onLogLine(line);
        constexpr std::string_view kLeft = "OnPlayerLeftRoom: ";
        if (line.substr(0, kLeft.size()) == kLeft && device.client != nullptr &&
            device.table() != nullptr && device.table()->mPhotonMgr != nullptr &&
            device.table()->mPhotonMgr->mGameStarted && !device.table()->isRoundOver()) {
            mDepartures.emplace(device.client->inner().roomInstance(),
                                std::atoi(std::string(line.substr(kLeft.size())).c_str()));
        }
        if (mOptions.log) {
            mOptions.log(device.index, line);
        }
    });
    const BotSettings bot = at < mOptions.bots.size() ? mOptions.bots[at] : BotSettings{};
    device.bot = std::make_unique<TableBot>(app, bot, seed * 7919U + 17U);

    PreferenceManager::useMemoryStore(app);
    app.persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
    SoundManager::addTo(app.persistentRoot());
    registerTableScenes(app);
    const int seats = mOptions.seats;
    const bool playOn =
        mOptions.playOnFromTitle && mOptions.match == NetTableOptions::Match::Random;
    app.scenes().add("TitleScene", [&device, seats, playOn](Node& root) {
        root.createChild("Title").addComponent<TitleStandIn>(device, seats, playOn);
    });

    NetClientSettings settings;
    settings.url = mProxy ? mProxy->url(device.gate) : mOptions.url;
    settings.resume = mOptions.resume;
    settings.deliveryNumbers = mOptions.deliveryNumbers;
    settings.loop = mLoop;
    settings.serverTimeRate = serverTimeRate();
    if (at < mOptions.localAddresses.size()) {
        settings.localAddress = mOptions.localAddresses[at];
    }
    app.global<MultiplayerService>().factory = [this, settings, &device,
                                                tag = mOptions.versionTag](App& owner) {
        auto client =
            std::make_unique<HarnessClient>(owner, settings, device.retired, device.client, tag);
        client->clock = [this] { return moment(); };
        if (mOptions.ownRoomNames) {
            client->roomSuffix = std::string(".").append(std::to_string(++mClientsMade));
        }
        client->onCallSent = [this, &device](const std::string& room, std::uint64_t seq,
                                             const std::vector<std::int32_t>& to,
                                             std::uint64_t roomRead) {
            CallLog& log = callLog(device, room);
            const std::int32_t self = log.members[device.index].actor;
            const FaultProxy::Fault fault =
                mProxy && device.gate >= 0 ? mProxy->fault(device.gate) : FaultProxy::Fault::None;
            const bool held = fault == FaultProxy::Fault::Stall;
            CallLog::Sent& sent = log.sent[{self, seq}];
            sent = CallLog::Sent{device.index, moment(), to, elapsed(), roomRead};
            sent.held = held;
            sent.vanished = fault == FaultProxy::Fault::Blackhole;
            device.callsHeld = device.callsHeld || held;
        };
        HarnessClient& made = *client;
        client->onCallHeard = [this, &device, &made](const std::string& room,
                                                     const RemoteCall& call) {
            CallLog& log = callLog(device, room);
            ++log.heard[{device.index, {call.sender, call.senderSeq}}];
            // The room's number of the call, the same for every member it was relayed to.
            log.stamps[{call.sender, call.senderSeq}] = made.inner().roomSeq();
            noteProgress(device, made.inner());
        };
        client->onNumbered = [this, &device](const std::string& room, std::uint64_t seq) {
            callLog(device, room).numbered.insert(seq);
        };
        client->onCallsResent = [this, &device](const std::string& room, std::uint64_t handled) {
            CallLog& log = callLog(device, room);
            const std::int32_t self = log.members[device.index].actor;
            for (auto call = log.sent.upper_bound({self, handled});
                 call != log.sent.end() && call->first.first == self; ++call) {
                call->second.at = moment();
                call->second.game = elapsed();
                call->second.held = false;
                call->second.vanished = false;
            }
        };
        client->onClosing = [this, &device](const NetClient& inner) {
            noteProgress(device, inner);
        };
        return client;
    };
    device.turns = PhotonManager::onTurnBegan(app).subscribe(
        [this, &device](std::int32_t) { onTurnBegan(device); });
}

void NetTable::startDevice(Device& device) {
    App& app = *device.app;
    Constants& constants = Constants::of(app);
    constants.PLAY_LOCAL = false;
    constants.NUM_OF_PLAYERS = mOptions.seats;
    if (mOptions.match == NetTableOptions::Match::Private) {
        constants.PLAY_WITH_FRIENDS = true;
        constants.CREATE_PVT_ROOM = device.index == 0;
        constants.MATCH_TARGET = device.index == 0 ? mOptions.matchTarget : 0;
        if (device.index != 0) {
            const std::string code = privateRoomCode();
            constants.PRIVATE_ROOM_CODE = code;
            // A joiner reads the number of seats from the code, as the title screen does.
            constants.NUM_OF_PLAYERS = code.empty() ? mOptions.seats : code.back() - '0';
        }
    } else {
        constants.PLAY_WITH_FRIENDS = false;
        constants.CREATE_PVT_ROOM = false;
    }
    device.started = true;
    app.loadSceneNow(Simulator::tableScene(constants.NUM_OF_PLAYERS));
    // The table's first frame runs at the next pass (at a speed), not at the moment the
    // title scene last asked for: the devices start one after another, each once the one
    // before it has a room, so every device's wait would hold up all those after it.
    device.nextFrameAt = 0.0;
}

std::string NetTable::privateRoomCode() const {
    const Device& creator = *mDevices.front();
    if (const GameScene* table = creator.table(); table != nullptr && !table->mRoomCode.empty()) {
        return table->mRoomCode;
    }
    return {};
}

void NetTable::onTurnBegan(Device& device) {
    ++device.turnsSeen;
    GameScene* table = device.table();
    if (table == nullptr || device.client == nullptr || !device.client->inRoom()) {
        return;  // a game against the computer: nobody to agree with
    }
    const std::string room = device.client->inner().roomInstance();
    if (device.room != room) {
        leaveRoomLog(device);
        device.room = room;
        device.roomTurn = 0;
        device.lastDigest = {};
        device.roomRounds = 0;
        device.roundsAtJoin = device.watch->counts().rounds;
        device.longestFrameGap = 0.0;
        RoomLog& fresh = mRooms[room];
        if (fresh.members.empty() && fresh.digests.empty()) {
            ++mRoomsSeen;
        }
        fresh.members.insert(device.index);
        fresh.everMembers.insert(device.index);
    }
    RoomLog& log = mRooms[room];
    const std::size_t k = device.roomTurn++;
    TableDigest digest = digestOf(table->round);
    const double now = steadySeconds();
    // Real time: a device started again has a clock of its own that began later.
    log.lastTurnAt = now;
    if (k >= log.digests.size()) {
        log.digests.push_back(digest);
        log.reporters.push_back(1);
        log.firstAt.push_back(now);
        log.firstDevice.push_back(device.index);
    } else {
        if (auto diff = firstDifference(log.digests[k], digest)) {
            ++mDesyncs;
            std::string what = "room ";
            what.append(room)
                .append(", turn ")
                .append(std::to_string(k))
                .append(": device ")
                .append(std::to_string(device.index))
                .append(" differs from device ")
                .append(std::to_string(log.firstDevice[k]))
                .append(" in ")
                .append(*diff);
            // A device that counted one turn too few or too many has the room's table of
            // the turn before or after: the turns differ, not the tables.
            if (k > 0 && digest == log.digests[k - 1]) {
                what.append(" (its table is the room's of turn ")
                    .append(std::to_string(k - 1))
                    .append(")");
            } else if (k > 0 && device.lastDigest == log.digests[k]) {
                what.append(" (its table of the turn before is the room's of this turn)");
            }
            // A device that gave up waiting plays a round of its own against the computer.
            const GameScene* first =
                mDevices[static_cast<std::size_t>(log.firstDevice[k])]->table();
            for (const auto& [index, seen] :
                 {std::pair<int, const GameScene*>{device.index, table},
                  std::pair<int, const GameScene*>{log.firstDevice[k], first}}) {
                if (seen != nullptr && seen->mIsFakeAIGameStarted) {
                    what.append(" (device ")
                        .append(std::to_string(index))
                        .append(" plays against the computer)");
                }
            }
            what.append("; devices");
            for (const int member : log.everMembers) {
                what.append(" ").append(std::to_string(member));
            }
            // Whom each of the two takes for the room: its members, the master (m), those
            // away (a), and itself.
            for (const int index : {device.index, log.firstDevice[k]}) {
                const Device& other = *mDevices[static_cast<std::size_t>(index)];
                if (other.client == nullptr) {
                    continue;
                }
                const NetClient& client = other.client->inner();
                what.append("; device ").append(std::to_string(index)).append(" sees");
                for (const auto& member : client.members()) {
                    what.append(" ")
                        .append(std::to_string(member->actorNumber))
                        .append(member->isMaster ? "m" : "")
                        .append(member->isAway ? "a" : "")
                        .append(member->isLocal ? "*" : "");
                }
            }
            if (mOptions.speed > 0.0) {
                // How starved each was of frames while in the room: its game time moved
                // by capped frames while its link's timers ran on.
                what.append("; longest frame gap in the room, real s:");
                for (const int member : log.everMembers) {
                    const Device& other = *mDevices[static_cast<std::size_t>(member)];
                    char gap[64];
                    std::snprintf(gap, sizeof gap, " %d=%.2f (at %.0f s)", member,
                                  other.longestFrameGap, other.longestFrameGapAt);
                    what.append(gap);
                }
            }
            fail(std::move(what));
        }
        ++log.reporters[k];
    }
    device.lastDigest = std::move(digest);
    if (log.reporters[k] == static_cast<int>(log.members.size()) && log.members.size() > 1) {
        mLatencies.push_back((now - log.firstAt[k]) * 1000.0);
    }
}

void NetTable::forgetUnsharedTurns(const Device& device) {
    const auto found = mRooms.find(device.room);
    if (found == mRooms.end()) {
        return;
    }
    RoomLog& log = found->second;
    while (!log.digests.empty() && log.reporters.back() == 1 &&
           log.firstDevice.back() == device.index) {
        log.digests.pop_back();
        log.reporters.pop_back();
        log.firstAt.pop_back();
        log.firstDevice.pop_back();
    }
}

void NetTable::leaveRoomLog(Device& device) {
    if (device.room.empty()) {
        return;
    }
    const auto found = mRooms.find(device.room);
    if (found != mRooms.end()) {
        found->second.members.erase(device.index);
        if (found->second.members.empty()) {
            mRooms.erase(found);
        }
    }
    device.room.clear();
}

void NetTable::afterFrame(Device& device) {
    device.watch->afterFrame();
    const bool shown = resultShown(device);
    if (shown && !device.resultUp) {
        ++device.results;
    }
    device.resultUp = shown;
    // Every table after the first comes from the title, so a visit holds one table.
    if (const GameScene* table = device.table(); table != nullptr && table->mIsFakeAIGameStarted &&
                                                 device.fallbackVisit != device.titleVisits) {
        device.fallbackVisit = device.titleVisits;
        ++device.fallbacks;
    }
    if (!device.room.empty()) {
        const bool stillThere = device.client != nullptr && device.client->inRoom() &&
                                device.client->inner().roomInstance() == device.room;
        const std::uint64_t rounds = device.watch->counts().rounds - device.roundsAtJoin;
        if (rounds > device.roomRounds) {
            device.roomRounds = rounds;
            RoomLog& log = mRooms[device.room];
            if (rounds > log.rounds) {
                ++mRoundsPlayed;
                log.rounds = rounds;
            }
        }
        if (!stillThere) {
            leaveRoomLog(device);
        }
    }
    if (device.client != nullptr) {
        noteProgress(device, device.client->inner());
    }
    if (!device.callRoom.empty() && (device.client == nullptr || !device.client->inRoom() ||
                                     device.client->inner().roomInstance() != device.callRoom)) {
        leaveCallLogs(device);
    }
}

NetTable::CallLog& NetTable::callLog(Device& device, const std::string& room) {
    if (device.callRoom != room) {
        leaveCallLogs(device);
        device.callRoom = room;
    }
    CallLog& log = mCallLogs[room];
    auto& member = log.members[device.index];
    if (member.actor == 0) {
        const auto local =
            device.client != nullptr ? device.client->inner().localMember() : nullptr;
        member.actor = local ? local->actorNumber : 0;
        member.joinedAt = moment();
        member.joinedGame = elapsed();
    }
    return log;
}

void NetTable::noteProgress(const Device& device, const NetClient& client) {
    if (device.callRoom.empty()) {
        return;
    }
    const auto found = mCallLogs.find(device.callRoom);
    if (found == mCallLogs.end()) {
        return;
    }
    const auto member = found->second.members.find(device.index);
    if (member == found->second.members.end() || member->second.leftAt >= 0.0) {
        return;
    }
    std::uint64_t read = 0;
    std::uint64_t acknowledged = 0;
    if (client.inRoom() && client.roomInstance() == device.callRoom) {
        read = client.roomSeq();
        acknowledged = client.acknowledgedSeq();
    } else if (client.lastRoomEnd().instance == device.callRoom) {
        read = client.lastRoomEnd().roomSeq;
        acknowledged = client.lastRoomEnd().acknowledged;
    }
    member->second.roomRead = std::max(member->second.roomRead, read);
    member->second.acknowledged = std::max(member->second.acknowledged, acknowledged);
}

void NetTable::leaveCallLogs(Device& device) {
    if (device.callRoom.empty()) {
        return;
    }
    if (device.client != nullptr) {
        noteProgress(device, device.client->inner());
    }
    const auto found = mCallLogs.find(device.callRoom);
    device.callRoom.clear();
    if (found == mCallLogs.end()) {
        return;
    }
    CallLog& log = found->second;
    double leftAt = moment();
    if (device.client != nullptr && device.client->gaveUp && device.client->droppedAt >= 0.0) {
        // Gone since its link went silent: a client notices within its silence limit.
        leftAt = std::min(leftAt, device.client->droppedAt - kSilenceLimit);
    }
    log.members[device.index].leftAt = leftAt;
    log.members[device.index].leftGame = elapsed();
    const bool everyoneLeft = std::all_of(log.members.begin(), log.members.end(),
                                          [](const auto& m) { return m.second.leftAt >= 0.0; });
    if (everyoneLeft) {
        mClosedCalls += tally(log, true);
        mCallLogs.erase(found);
    }
}

CallFigures NetTable::tally(const CallLog& log, bool final) const {
    // A receiver is owed the calls the server relays to it while it is a member that is
    // alive. The server numbers each message of the room, and a client reads them in that
    // order (a resume asks for what follows the last it has), so one that left or died is
    // owed a call exactly when it had read the room as far as the call's number: what the
    // server had numbered past the last it read was still on its way (in the network, in
    // a stalled link, in the room's replay for a member away) when it went, and a call it
    // read past without hearing is lost. Every receiver of a call reads it under the same
    // number. When none heard it, the number is bounded: above what the sender had read
    // when it made the call, below the number of any later call of the same sender.
    // A receiver still in the room is owed every call made while it was there, once it is
    // not coming back from a drop: in speed mode after a settling time.
    const double settle = mOptions.speed > 0.0 ? 2.0 : 0.0;
    const double now = moment();
    CallFigures out;
    out.sent = log.sent.size();
    for (const auto& [key, count] : log.heard) {
        out.heard += static_cast<std::uint64_t>(count);
        out.repeated += static_cast<std::uint64_t>(count - 1);
    }
    for (const auto& [key, sent] : log.sent) {
        const auto sender = log.members.find(sent.device);
        if (sender == log.members.end()) {
            continue;
        }
        const auto stamp = log.stamps.find(key);
        // A sender that left before its call reached the server took it with it. It did
        // reach it if a member heard it or the server said it had it, and it is still
        // owed while the sender is in the room (its client sends again what the server
        // has not said it has); else if it left the sender's gate (what a stall held goes
        // on when the stall ends; what a blackhole swallowed never does) before the
        // sender left (in speed mode, a settling time before).
        const CallLog::Member& from = sender->second;
        const bool reached = stamp != log.stamps.end() || from.leftAt < 0.0 ||
                             from.acknowledged >= key.second ||
                             (!sent.held && !sent.vanished && from.leftAt > sent.at + settle);
        if (!reached) {
            continue;
        }
        // Bounds of the call's number in the room when no member heard it.
        const std::uint64_t above = sent.senderRead;
        std::uint64_t below = 0;  // 0: no later call of the sender was heard
        if (const auto next = log.stamps.upper_bound(key);
            next != log.stamps.end() && next->first.first == key.first) {
            below = next->second;
        }
        for (const std::int32_t actor : sent.to) {
            for (const auto& [index, member] : log.members) {
                if (member.actor != actor || index == sent.device || member.joinedAt > sent.at) {
                    continue;
                }
                if (log.heard.find({index, key}) != log.heard.end()) {
                    continue;
                }
                bool owed = false;
                bool known = true;
                if (member.leftAt < 0.0) {
                    owed = final || sent.at < now - settle;
                    if (!final) {
                        // One still coming back is not counted yet.
                        const Device& receiver = *mDevices.at(static_cast<std::size_t>(index));
                        owed = owed && receiver.client != nullptr &&
                               !receiver.client->inner().resuming();
                    }
                } else if (member.leftAt <= sent.at || member.roomRead <= above) {
                    // It had gone when the call (last) left its sender, or before it read
                    // as far as the call's number could be.
                    owed = false;
                } else if (stamp != log.stamps.end()) {
                    owed = member.roomRead >= stamp->second;
                } else {
                    // Every number it read past the sender's was another message's: the
                    // call came under a later one, which it never read.
                    bool past = true;
                    for (std::uint64_t n = above + 1; past && n <= member.roomRead; ++n) {
                        past = log.numbered.contains(n);
                    }
                    // Else certainly owed when it read past a later call of the same
                    // sender; else not known, and counted to be looked at.
                    owed = !past;
                    known = below != 0 && member.roomRead >= below;
                }
                if (!owed) {
                    continue;
                }
                ++out.lost;
                char line[360];
                std::snprintf(line, sizeof line,
                              "call %d/%llu of device %d (made at %.2f s, room number %s%llu) "
                              "not heard by device %d (member %.2f s to %.2f s, read the room "
                              "to %llu)",
                              key.first, static_cast<unsigned long long>(key.second), sent.device,
                              sent.game, known ? "" : "unknown, above ",
                              static_cast<unsigned long long>(
                                  stamp != log.stamps.end() ? stamp->second : above),
                              index, member.joinedGame, member.leftGame,
                              static_cast<unsigned long long>(member.roomRead));
                out.lostCalls.emplace_back(line);
            }
        }
    }
    return out;
}

CallFigures NetTable::calls() const {
    CallFigures total = mClosedCalls;
    for (const auto& [room, log] : mCallLogs) {
        total += tally(log, false);
    }
    return total;
}

std::uint64_t NetTable::resumes() const {
    std::uint64_t total = 0;
    for (const auto& device : mDevices) {
        total += device->frames().resumes;
    }
    return total;
}

double NetTable::nextStep(const Device& device) const {
    if (device.client != nullptr && device.client->hasPendingEvents()) {
        return kMinStep;
    }
    return stepToNextDue(*device.app, *device.bot, device.table());
}

bool NetTable::settled(const Device& device) const {
    if (!device.app) {
        return true;
    }
    const GameScene* table = device.table();
    return (device.client != nullptr && device.client->inRoom()) ||
           (table != nullptr && table->mIsFakeAIGameStarted);
}

void NetTable::startWaiting() {
    if (mOptions.match == NetTableOptions::Match::Private) {
        if (privateRoomCode().empty()) {
            return;
        }
        for (auto& device : mDevices) {
            if (!device->started && device->app) {
                startDevice(*device);
            }
        }
        return;
    }
    // People do not press play at the same moment: each device looks for a match once the
    // one before it has a room (a random room's name comes from the frame length, which
    // the lockstep gives every device alike).
    for (std::size_t i = 1; i < mDevices.size(); ++i) {
        Device& device = *mDevices[i];
        if (device.started || !device.app) {
            continue;
        }
        if (settled(*mDevices[i - 1]) || gameTime() - mLastStartAt > kStartGap) {
            startDevice(device);
            mLastStartAt = gameTime();
        }
        return;
    }
}

void NetTable::releaseHeldCalls() {
    for (const auto& device : mDevices) {
        if (!device->callsHeld || mProxy->fault(device->gate) == FaultProxy::Fault::Stall) {
            continue;
        }
        device->callsHeld = false;
        // What the gate held went on to the server when the stall ended, just before now.
        for (auto& [room, log] : mCallLogs) {
            for (auto& [key, sent] : log.sent) {
                if (sent.held && sent.device == device->index) {
                    sent.held = false;
                    sent.at = moment();
                    sent.game = elapsed();
                }
            }
        }
    }
}

void NetTable::step() {
    if (mProxy) {
        releaseHeldCalls();
    }
    startWaiting();
    if (mOptions.speed > 0.0) {
        stepAtSpeed();
    } else {
        stepLockstep();
    }
}

double NetTable::moment() const {
    if (mOptions.speed > 0.0) {
        return steadySeconds();
    }
    // Game time, and within one step the order things happened in: a seed gives the same
    // moments on every run, however long the machine takes over each step.
    return mLockstepElapsed + 1e-9 * static_cast<double>(++mMoments);
}

void NetTable::settle() {
    if (mOptions.speed <= 0.0) {
        waitQuiet();
    }
}

bool NetTable::starved(const Device& device) const {
    return mOptions.speed <= 0.0 && mLockstepElapsed + 1e-9 < device.starvedUntil;
}

void NetTable::starve(int index, double seconds) {
    Device& device = *mDevices.at(static_cast<std::size_t>(index));
    device.starvedUntil = std::max(device.starvedUntil, mLockstepElapsed + seconds);
}

void NetTable::stepLockstep() {
    double step = 1.0;
    for (auto& device : mDevices) {
        if (device->app && !starved(*device)) {
            device->bot->act();
            step = std::min(step, nextStep(*device));
        }
    }
    if (mOptions.advanceServer) {
        // What the last step set going (a fault's reset connection, a device that died)
        // reaches the server before its clock moves on: the server hears of it before the
        // timers that come due now, whatever the machine's load.
        waitQuiet();
        // The server's timers come due at the same moment as the devices' frames, first.
        mOptions.advanceServer(step / serverTimeRate());
        waitQuiet();
    }
    for (auto& device : mDevices) {
        if (!device->app) {
            continue;
        }
        if (starved(*device)) {
            device->starvedFor += step;
            continue;
        }
        if (device->starvedFor > 0.0) {
            // Back: the clock has moved on by the whole stall, the frame by the cap.
            device->app->manualClock()->skip(device->starvedFor);
            device->starvedFor = 0.0;
        }
        device->app->advance(step, step);
        afterFrame(*device);
        waitQuiet();
    }
    mLockstepElapsed += step;
}

void NetTable::rest(double seconds) {
    if (mLoop) {
        mLoop->waitFor(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

void NetTable::stepAtSpeed() {
    mFramesLastPass = 0;
    double dueIn = 1.0;  // app seconds
    if (mLoop) {
        mLoop->poll();  // what every device's connections have read, and their writes out
    }
    for (auto& device : mDevices) {
        if (!device->app) {
            continue;
        }
        if (device->client != nullptr) {
            device->client->poll();
        }
        App& app = *device->app;
        const bool news = device->client != nullptr && device->client->hasPendingEvents();
        if (!news && app.realTime() < device->nextFrameAt) {
            dueIn = std::min(dueIn, device->nextFrameAt - app.realTime());
            continue;
        }
        device->bot->act();
        const double frameReal = steadySeconds();
        if (device->lastFrameReal >= 0.0 &&
            frameReal - device->lastFrameReal > device->longestFrameGap) {
            device->longestFrameGap = frameReal - device->lastFrameReal;
            device->longestFrameGapAt = (frameReal - mStartedAt) * mOptions.speed;
        }
        device->lastFrameReal = frameReal;
        // The frame's moment on the app's clock: the next is due a step after it. (The
        // game time lags that clock by every gap longer than a frame may count, and by the
        // app's own start: a step added to it would leave the device due at every pass.)
        const double frameAt = app.realTime();
        app.runFrame();
        afterFrame(*device);
        ++mFramesLastPass;
        device->nextFrameAt = frameAt + nextStep(*device);
        dueIn = std::min(dueIn, std::max(0.0, device->nextFrameAt - app.realTime()));
    }
    mNextDueIn = dueIn / mOptions.speed;
    const double limit = mOptions.stuckAfter;
    // A wait is stuck after many game seconds: looking a few times a second is enough, and
    // spares a pass over every room's members at every step.
    if (steadySeconds() - mStuckCheckedAt < kStuckCheckEvery) {
        return;
    }
    mStuckCheckedAt = steadySeconds();
    for (auto& [name, log] : mRooms) {
        if (!log.stuck && !log.members.empty()) {
            // A room that waits for a member who is away (or is away itself) waits by
            // design, up to the server's window; only a wait with everyone there is stuck.
            bool waitingForAway = false;
            for (const int index : log.members) {
                const Device& device = *mDevices.at(static_cast<std::size_t>(index));
                if (device.client == nullptr) {
                    continue;
                }
                const NetClient& client = device.client->inner();
                waitingForAway = waitingForAway || client.resuming();
                for (const auto& other : client.members()) {
                    waitingForAway = waitingForAway || other->isAway;
                }
            }
            if (waitingForAway) {
                log.lastTurnAt = steadySeconds();
                continue;
            }
            const Device& member = *mDevices.at(static_cast<std::size_t>(*log.members.begin()));
            if (member.app && (steadySeconds() - log.lastTurnAt) * mOptions.speed > limit) {
                log.stuck = true;
                ++mStuckRooms;
                std::string what = std::string("room ")
                                       .append(name)
                                       .append(": no turn began for ")
                                       .append(std::to_string(static_cast<int>(limit)))
                                       .append(" s; devices");
                for (const int index : log.members) {
                    what.append(" ").append(std::to_string(index));
                }
                // Where each of them stands, to tell a hang from a wait.
                for (const int index : log.members) {
                    const Device& device = *mDevices.at(static_cast<std::size_t>(index));
                    what.append("; device ").append(std::to_string(index)).append(":");
                    if (const GameScene* table = device.table(); table != nullptr) {
                        what.append(" turn seat ")
                            .append(std::to_string(table->round.turn))
                            .append(table->isRoundOver() ? ", round over" : "")
                            .append(device.resultUp ? ", result up" : "")
                            .append(table->round.gameEnded ? ", end game" : "");
                    } else {
                        what.append(" no table");
                    }
                    if (device.client != nullptr) {
                        const NetClient& client = device.client->inner();
                        what.append(client.resuming() ? ", resuming" : "").append(", members");
                        for (const auto& other : client.members()) {
                            what.append(" ")
                                .append(std::to_string(other->actorNumber))
                                .append(other->isMaster ? "m" : "")
                                .append(other->isAway ? "a" : "");
                        }
                        if (const auto local = client.localMember()) {
                            what.append(" (self ")
                                .append(std::to_string(local->actorNumber))
                                .append(")");
                        }
                    }
                }
                fail(std::move(what));
            }
        }
    }
}

void NetTable::settleClosedEnds(Device& device) const {
    if (device.gate < 0) {
        return;
    }
    // With every connection of the device closed at both ends, what its gate wrote to them
    // and it did not read is gone for good: a closed socket's unread bytes go with it.
    bool closed = mProxy->openConnections(device.gate) == 0;
    if (closed && device.client != nullptr) {
        const NetClient& inner = device.client->inner();
        closed = !inner.linkUp() && !inner.linkPending() && !device.client->connecting();
    }
    if (closed) {
        const FrameTally frames = device.frames();
        device.unreadAtEnd = static_cast<std::int64_t>(mProxy->framesToDevice(device.gate)) -
                             static_cast<std::int64_t>(frames.read);
        device.unsentAtEnd = static_cast<std::int64_t>(frames.written) -
                             static_cast<std::int64_t>(mProxy->framesFromDevice(device.gate));
    }
}

void NetTable::waitQuiet() {
    if (!mOptions.serverFrames) {
        return;
    }
    const double start = steadySeconds();
    while (true) {
        FrameTally clients;
        std::uint64_t connected = 0;
        bool connecting = false;
        std::int64_t unreadAtEnds = 0;
        std::int64_t unsentAtEnds = 0;
        for (auto& device : mDevices) {
            if (mProxy) {
                settleClosedEnds(*device);
                unreadAtEnds += device->unreadAtEnd;
                unsentAtEnds += device->unsentAtEnd;
            }
            if (device->client != nullptr) {
                device->client->poll();
                // A client taking its place back counts as connected, with no link.
                const NetClient& inner = device->client->inner();
                connected += inner.linkUp() ? 1U : 0U;
                connecting = connecting || device->client->connecting() || inner.linkPending();
                // A link the proxy has reset (a cut, a blackhole's end) is on its way down.
                connecting = connecting || (mProxy && inner.linkUp() &&
                                            mProxy->openConnections(device->gate) == 0);
            }
            const FrameTally frames = device->frames();
            clients.written += frames.written;
            clients.read += frames.read;
        }
        const ServerFrames server = mOptions.serverFrames();
        const FaultProxy::Counts proxied = mProxy ? mProxy->counts() : FaultProxy::Counts{};
        const auto up = static_cast<std::int64_t>(clients.written) -
                        static_cast<std::int64_t>(server.read + proxied.upLost + proxied.upHeld) -
                        unsentAtEnds - mLostUp;
        const auto down =
            static_cast<std::int64_t>(server.queued) -
            static_cast<std::int64_t>(server.discarded + proxied.downLost + proxied.downHeld) -
            static_cast<std::int64_t>(clients.read) - unreadAtEnds - mLostDown;
        // A connection being made or closed is on its way too, though it is no frame.
        const bool linksSettled = !connecting && connected + proxied.stale == server.connections;
        if (up == 0 && down == 0 && linksSettled) {
            return;
        }
        const bool framesSettled = up == 0 && down == 0;
        const double limit =
            (framesSettled ? 0.0 : mOptions.quietLimit) + (linksSettled ? 0.0 : mOptions.linkWait);
        if (steadySeconds() - start > limit) {
            if (!framesSettled) {
                // Frames a closed connection took with it: from now on they count as gone.
                mLostUp += up;
                mLostDown += down;
                ++mQuietTimeouts;
            }
            return;
        }
        std::this_thread::yield();
    }
}

bool NetTable::runUntil(const std::function<bool()>& done, double gameSeconds) {
    const double start = gameTime();
    while (!done()) {
        if (gameTime() - start > gameSeconds) {
            return false;
        }
        step();
    }
    return true;
}

void NetTable::quit(int index) {
    Device& device = *mDevices.at(static_cast<std::size_t>(index));
    if (GameScene* table = device.table()) {
        table->onQuitGameYes();
    }
}

void NetTable::drop(int index) {
    Device& device = *mDevices.at(static_cast<std::size_t>(index));
    if (!device.app) {
        return;
    }
    forgetUnsharedTurns(device);
    leaveRoomLog(device);
    leaveCallLogs(device);
    if (device.client != nullptr) {
        device.client->inner().abandon();  // a phone that dies says nothing
    }
    device.droppedAtEnd = device.droppedCalls();
    device.turns.reset();
    device.bot.reset();
    device.app->logger().setSink(nullptr);
    device.app.reset();  // the session, its client and the connection with it
    device.watch.reset();
}

void NetTable::restart(int index) {
    drop(index);
    Device& old = *mDevices.at(static_cast<std::size_t>(index));
    mRetiredDropped += old.droppedCalls();
    mRetiredFallbacks += static_cast<std::uint64_t>(old.fallbacks);
    if (mProxy) {
        mProxy->setFault(old.gate, FaultProxy::Fault::None);
    }
    // The frames, resumes and drops of the old device stay counted.
    const FrameTally frames = old.frames();
    const std::int64_t unread = old.unreadAtEnd;
    const std::int64_t unsent = old.unsentAtEnd;
    makeDevice(index);
    Device& fresh = *mDevices.at(static_cast<std::size_t>(index));
    fresh.retired = frames;
    fresh.unreadAtEnd = unread;
    fresh.unsentAtEnd = unsent;
    startDevice(fresh);
}

bool NetTable::allSawResults(int times) const {
    bool any = false;
    for (const auto& device : mDevices) {
        if (device->app) {
            any = true;
            if (device->results < times) {
                return false;
            }
        }
    }
    return any;
}

double NetTable::serverTimeRate() const {
    if (mOptions.serverTimeRate > 0.0) {
        return mOptions.serverTimeRate;
    }
    return mOptions.speed > 0.0 ? mOptions.speed : 1.0;
}

double NetTable::elapsed() const {
    return mOptions.speed > 0.0 ? (steadySeconds() - mStartedAt) * mOptions.speed
                                : mLockstepElapsed;
}

double NetTable::gameTime() const {
    for (const auto& device : mDevices) {
        if (device->app) {
            return device->app->time();
        }
    }
    return 0.0;
}

std::uint64_t NetTable::fallbacks() const {
    std::uint64_t total = mRetiredFallbacks;
    for (const auto& device : mDevices) {
        total += static_cast<std::uint64_t>(device->fallbacks);
    }
    return total;
}

std::uint64_t NetTable::droppedCalls() const {
    std::uint64_t total = mRetiredDropped;
    for (const auto& device : mDevices) {
        total += device->droppedCalls();
    }
    return total;
}

std::vector<std::string> NetTable::failures() const {
    std::vector<std::string> out = mFailures;
    for (const auto& device : mDevices) {
        if (device->watch) {
            for (const std::string& failure : device->watch->failures()) {
                out.push_back(std::string("device ")
                                  .append(std::to_string(device->index))
                                  .append(": ")
                                  .append(failure));
            }
        }
    }
    return out;
}

void NetTable::fail(std::string what) {
    // When, as the fault plans say it: game seconds since the table began.
    what.append(" (at ").append(std::to_string(static_cast<long long>(elapsed()))).append(" s)");
    if (mFailures.size() < 20) {
        mFailures.push_back(std::move(what));
    }
}

}  // namespace kaz
