// Networked rounds between several headless devices against a real server: each device is
// an app of its own with the real table and session, a NetClient (wrapped by the harness),
// a bot that plays its seat 0 through a person's inputs and a referee. Devices find each
// other by random matchmaking or through a private room that device 0 creates and the
// others join with the code its session made.
//
// Time runs one of two ways. In lockstep (the default) every app is on a manual clock:
// after each device's frame the harness polls every client until the network is quiet
// (every frame written has been read, by the server's counts and the clients'), then moves
// every clock together to the earliest due moment of any device, so a networked round takes
// a fraction of a second and runs the same way every time. At a speed X every app runs on
// the real clock scaled by X and a device runs a frame when something of its own is due or
// its client has news; this is how the load tool plays many rooms at once.
//
// Whenever a turn begins on a device, its table digest is recorded; the k-th turn of a room
// must give the same digest on every device of that room, and the first difference is a
// failure that says what differed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FaultProxy.h"
#include "HarnessClient.h"
#include "TableBot.h"
#include "TableWatch.h"
#include "platform/Event.h"
#include "table/TableDigest.h"

namespace kaz {

class App;
class GameScene;
class Node;

// The server's side of the frame counts.
struct ServerFrames {
    std::uint64_t read = 0;
    std::uint64_t queued = 0;
    std::uint64_t discarded = 0;
    std::uint64_t connections = 0;  // open connections
};

struct NetTableOptions {
    enum class Match : std::uint8_t { Random, Private };

    std::string url;
    Match match = Match::Random;
    int devices = 2;
    int seats = 2;  // the room size
    std::uint64_t seed = 1;
    std::vector<BotSettings> bots;  // by device; a missing entry: the defaults
    // Private rooms: the match the creating device asks for (0: single rounds); the
    // joiners ask for none of their own and play the room's.
    std::int32_t matchTarget = 0;
    // Random matches: the stand-in title starts a new match at once (else it only counts).
    bool playOnFromTitle = false;
    // 0: lockstep at virtual time; above 0: real time this many times faster.
    double speed = 0.0;
    // Lockstep: the server's frame counts, for the quiet check; none: no waiting.
    std::function<ServerFrames()> serverFrames;
    // Lockstep: moves the server's clock on by this many seconds and returns once the
    // server has run the timers that came due, so that its timers (the resume window,
    // silence, handshake and write deadlines) keep the table's game time and a seed
    // replays exactly; none: the server keeps time of its own.
    std::function<void(double seconds)> advanceServer;
    // The devices' clocks run this many times faster than the server's (0: the speed, and 1
    // in lockstep). At a speed the server keeps real time: its timers (the resume window,
    // its silence limit) last that many times longer in game seconds, and the clients know
    // the resume window so. In lockstep the harness moves the server's clock on by each
    // step over this rate, so that a seed plays the server as the load tool has it.
    double serverTimeRate = 0.0;
    double quietLimit = 0.2;  // real seconds a step waits for frames that never come
    double linkWait = 3.0;    // and for a connection that does not open or close
    // Follows the game version every device greets the server with; devices of different
    // tags never meet (the load tool keeps each worker process's rooms to itself so).
    std::string versionTag;
    // At a speed: every device's connections run on one loop of the table's, which a step
    // polls once and `rest` waits on, instead of each client polling a loop of its own at
    // every pass (thousands of devices in one process).
    bool sharedLoop = false;
    // The devices take their place back after a dropped connection (off: a drop is a
    // departure at once).
    bool resume = true;
    // Relayed calls carry their senders' numbers, by which the table tells that every call
    // reached every member once (off: the game's own wire, and no such count).
    bool deliveryNumbers = true;
    // Every device reaches the server through a gate of a fault-injecting proxy of its own
    // (`NetTable::proxy`), the gate numbered as the device.
    bool faultProxy = false;
    // By device: the local address its connections leave from (none: any).
    std::vector<std::string> localAddresses;
    // Speed mode: game seconds without a turn, while no member is away, before a room
    // counts as stuck.
    double stuckAfter = 30.0;
    // Matchmaking rooms get names of each device's own (in lockstep the frame lengths the
    // session names them by are alike, so rooms of many devices would collide).
    bool ownRoomNames = false;
    // Receives every device's log lines.
    std::function<void(int device, std::string_view line)> log;
};

// Remote calls over all rooms: sent by a device (once they left it), and heard by the
// devices they were for (once they reached them; HarnessClient says when each is).
// A device is owed the calls the server relays to it while it is a member that is alive:
// one it was for, made while it was in the room, that reached the server (the sender did
// not take it along when it left), and that it either stayed in the room for (by a
// settling time, or to the end) or had read the room as far as before it left or died
// (NetTable::tally says how). A call is lost when a device it was owed to never heard it;
// repeated when a device heard it twice.
struct CallFigures {
    std::uint64_t sent = 0;
    std::uint64_t heard = 0;
    std::uint64_t lost = 0;
    std::uint64_t repeated = 0;
    // What each lost call was: room, sender, number, receiver, and when (game seconds).
    std::vector<std::string> lostCalls;

    CallFigures& operator+=(const CallFigures& other) {
        sent += other.sent;
        heard += other.heard;
        lost += other.lost;
        repeated += other.repeated;
        lostCalls.insert(lostCalls.end(), other.lostCalls.begin(), other.lostCalls.end());
        return *this;
    }
};

class NetTable {
public:
    struct Device {
        int index = 0;
        std::unique_ptr<App> app;
        std::unique_ptr<TableBot> bot;
        std::unique_ptr<TableWatch> watch;
        HarnessClient* client = nullptr;  // the live client; null when there is none
        FrameTally retired;               // the frames of clients that have gone
        int titleVisits = 0;              // times the title scene was loaded
        int results = 0;                  // times the result screen came up
        int fallbacks = 0;                // tables that turned to computer players
        int fallbackVisit = -1;           // the title visit the last one was counted in
        bool resultUp = false;
        std::uint64_t turnsSeen = 0;
        std::string room;  // the room its turns are counted in
        std::uint64_t roomTurn = 0;
        TableDigest lastDigest;          // at the last turn it counted in that room
        std::uint64_t roomRounds = 0;    // rounds ended in that room
        std::uint64_t roundsAtJoin = 0;  // the referee's round count on entering it
        std::uint64_t droppedAtEnd = 0;  // the dropped calls when the device went
        double nextFrameAt = 0.0;        // speed mode: its next frame, on the app's clock
        // Speed mode: real seconds of the machine between its frames, the longest since it
        // entered its room, and when that gap ended (game seconds since the table began). A
        // device starved of frames keeps its network timers on real time but its game on
        // capped frames: the two part by as much.
        // Lockstep: no frames until this moment of the table's time (`starve`), and the
        // time its clock has moved on meanwhile.
        double starvedUntil = -1.0;
        double starvedFor = 0.0;
        double lastFrameReal = -1.0;
        double longestFrameGap = 0.0;
        double longestFrameGapAt = 0.0;
        std::string callRoom;           // the room its calls are counted in
        Node* resultButton = nullptr;   // the result screen's button in the scene below
        std::uint64_t resultScene = 0;  // the scene load it was found in
        int gate = -1;                  // its gate of the proxy
        bool callsHeld = false;         // calls it made wait in its stalled gate
        // Frames its gate wrote to it that it never read, and frames it wrote that never
        // reached its gate, as of the last moment none of its connections was open at
        // either end (what went with the connections it closed).
        std::int64_t unreadAtEnd = 0;
        std::int64_t unsentAtEnd = 0;
        bool started = false;
        Subscription turns;

        [[nodiscard]] GameScene* table() const { return watch ? watch->table() : nullptr; }
        // The deal of a round is under way here: cards in the hands, no turn yet.
        [[nodiscard]] bool dealing() const;
        [[nodiscard]] std::uint64_t droppedCalls() const;
        [[nodiscard]] FrameTally frames() const;
    };

    explicit NetTable(NetTableOptions options);
    ~NetTable();
    NetTable(const NetTable&) = delete;
    NetTable& operator=(const NetTable&) = delete;

    // One step: every device one frame (lockstep), or one pass over the devices (speed).
    void step();
    // Lockstep: returns once what was set going since the last step (a fault begun or
    // ended, a device dropped) has reached every end it will reach, so that the next thing
    // done meets the network as it then is, whatever the machine's load. At a speed,
    // nothing.
    void settle();
    // Nothing was due in the last step: waits up to `seconds` for the network to bring
    // something (with a shared loop; else sleeps them).
    void rest(double seconds);
    // Steps until `done` holds or `gameSeconds` of game time pass; false on the latter.
    bool runUntil(const std::function<bool()>& done, double gameSeconds);

    [[nodiscard]] int deviceCount() const { return static_cast<int>(mDevices.size()); }
    [[nodiscard]] Device& device(int index) {
        return *mDevices.at(static_cast<std::size_t>(index));
    }
    // The person on this device quits the table (the quit dialog's yes).
    void quit(int index);
    // The device goes away at once, as a phone that dies: its app and connection end.
    void drop(int index);
    // A new device in its place (the app started again): it looks for a match anew.
    void restart(int index);
    // Lockstep: the device runs no frames for `seconds` of game time, as a phone whose
    // thread stalls: its person does nothing and the frames it is sent wait for it (they
    // reach it, and its session hears of them in its next frame). Its clock moves on
    // meanwhile, and the frame it runs when it is back steps its game by at most two
    // seconds, as the load tool's frames do.
    void starve(int index, double seconds);
    [[nodiscard]] bool alive(int index) const {
        return mDevices.at(static_cast<std::size_t>(index))->app != nullptr;
    }

    // Every device that is alive has seen the result screen come up `times` times.
    [[nodiscard]] bool allSawResults(int times = 1) const;
    [[nodiscard]] double gameTime() const;
    // Game seconds since the table began, whichever devices come and go: the sum of the
    // lockstep's steps, or real time at the speed. Faults are timed on it.
    [[nodiscard]] double elapsed() const;
    // Desyncs and the referees' failures.
    [[nodiscard]] std::vector<std::string> failures() const;
    [[nodiscard]] std::uint64_t desyncs() const { return mDesyncs; }
    [[nodiscard]] std::uint64_t quietTimeouts() const { return mQuietTimeouts; }
    // Turn latency in real milliseconds, from the first device starting a turn (the master,
    // which runs its own decision at once) to the last device of the room starting it.
    [[nodiscard]] const std::vector<double>& turnLatencies() const { return mLatencies; }
    // Speed mode: rooms in which no turn began for 30 s of game time.
    [[nodiscard]] std::uint64_t stuckRooms() const { return mStuckRooms; }
    // Rooms in which a turn began, and rounds that ended in them.
    [[nodiscard]] std::uint64_t roomsSeen() const { return mRoomsSeen; }
    [[nodiscard]] std::uint64_t roundsPlayed() const { return mRoundsPlayed; }
    // Tables, over all devices, that gave up the network and played against computers.
    [[nodiscard]] std::uint64_t fallbacks() const;
    // Calls the sessions of all devices, gone ones included, dropped.
    [[nodiscard]] std::uint64_t droppedCalls() const;
    // Speed mode: frames the last step ran (none: the caller may rest a moment).
    [[nodiscard]] int framesLastStep() const { return mFramesLastPass; }
    // Speed mode: real seconds from the end of the last step until the first device's next
    // frame is due, as far as the devices' own timers go (news from the network comes
    // sooner); 0 when one is due already.
    [[nodiscard]] double nextDueIn() const { return mNextDueIn; }
    // The code of the private room device 0 created; empty until its session made one.
    [[nodiscard]] std::string privateRoomCode() const;
    // The calls so far (rooms still in play counted as they stand).
    [[nodiscard]] CallFigures calls() const;
    // Seats that left a round in play, over all rooms (each counted once).
    [[nodiscard]] std::uint64_t departures() const { return mDepartures.size(); }
    // Resumes that succeeded, over all clients (those restarted included).
    [[nodiscard]] std::uint64_t resumes() const;
    // The proxy in front of the server, with `faultProxy`; null otherwise.
    [[nodiscard]] FaultProxy* proxy() const { return mProxy.get(); }

private:
    struct RoomLog {
        std::vector<TableDigest> digests;  // by turn
        std::vector<int> reporters;        // by turn: devices that reported it
        std::vector<double> firstAt;       // by turn: real time of the first report
        std::vector<int> firstDevice;      // by turn: the device that reported it first
        std::set<int> members;
        std::set<int> everMembers;  // every device that reported a turn of it
        double lastTurnAt = 0.0;    // real time
        std::uint64_t rounds = 0;
        bool stuck = false;
    };

    // The calls of one room, while any device that sent or heard one is still in it.
    struct CallLog {
        struct Sent {
            int device = 0;
            double at = 0.0;  // real time
            std::vector<std::int32_t> to;
            double game = 0.0;             // game seconds since the table began
            std::uint64_t senderRead = 0;  // the room's number the sender had read to
            bool held = false;      // made while the sender's gate stalled: the proxy holds it
            bool vanished = false;  // made into a blackhole: it leaves only if sent again
        };
        struct Member {
            std::int32_t actor = 0;
            double joinedAt = 0.0;
            double leftAt = -1.0;     // real time; -1: still there
            double joinedGame = 0.0;  // the same in game seconds since the table began
            double leftGame = -1.0;
            // How far it read the room (the room's numbers, as a resume asks for them),
            // and how far the server said it had this member's numbered messages.
            std::uint64_t roomRead = 0;
            std::uint64_t acknowledged = 0;
        };
        std::map<std::pair<std::int32_t, std::uint64_t>, Sent> sent;  // by sender, number
        std::map<std::pair<int, std::pair<std::int32_t, std::uint64_t>>, int> heard;
        // By sender, number: the room's number of the call where it was heard.
        std::map<std::pair<std::int32_t, std::uint64_t>, std::uint64_t> stamps;
        std::map<int, Member> members;  // by device
        // Room numbers some member read a message under (a call, a member's news).
        std::set<std::uint64_t> numbered;
    };
    CallLog& callLog(Device& device, const std::string& room);
    // Notes how far the device's client has read `room` and the server has its messages.
    void noteProgress(const Device& device, const NetClient& client);
    // Calls a stalled gate held leave it when the stall ends.
    void releaseHeldCalls();
    void leaveCallLogs(Device& device);
    [[nodiscard]] CallFigures tally(const CallLog& log, bool final) const;

    void makeDevice(int index);
    void startDevice(Device& device);
    void startWaiting();
    [[nodiscard]] bool settled(const Device& device) const;
    void onTurnBegan(Device& device);
    // A device that dies takes with it the turns of its room that only it had begun: a
    // master's announcement may not have left it, the others never heard of them, and no
    // table that lives on shows them (theirs are compared among themselves).
    void forgetUnsharedTurns(const Device& device);
    void leaveRoomLog(Device& device);
    void afterFrame(Device& device);
    void stepLockstep();
    void stepAtSpeed();
    void waitQuiet();
    // When something happened, for the call counts: real seconds at a speed; in lockstep
    // game seconds, strictly increasing in the order of events.
    [[nodiscard]] double moment() const;
    // Brings the device's frames that went with its closed connections up to date.
    void settleClosedEnds(Device& device) const;
    [[nodiscard]] double nextStep(const Device& device) const;
    [[nodiscard]] double serverTimeRate() const;
    [[nodiscard]] bool starved(const Device& device) const;
    void fail(std::string what);

    NetTableOptions mOptions;
    double mStartedAt = 0.0;  // real time
    std::unique_ptr<FaultProxy> mProxy;
    std::vector<std::unique_ptr<Device>> mDevices;
    std::map<std::string, RoomLog> mRooms;
    std::map<std::string, CallLog> mCallLogs;
    CallFigures mClosedCalls;           // of rooms every device has left
    std::uint64_t mRetiredDropped = 0;  // calls dropped by devices since restarted
    std::uint64_t mRetiredFallbacks = 0;
    std::set<std::pair<std::string, std::int32_t>> mDepartures;
    std::vector<std::string> mFailures;
    std::vector<double> mLatencies;
    std::uint64_t mDesyncs = 0;
    std::uint64_t mQuietTimeouts = 0;
    std::uint64_t mRoomsSeen = 0;
    std::uint64_t mRoundsPlayed = 0;
    std::uint64_t mStuckRooms = 0;
    int mFramesLastPass = 0;
    double mNextDueIn = 0.0;
    std::shared_ptr<IoLoop> mLoop;  // every device's, with the shared loop
    double mStuckCheckedAt = 0.0;   // real time
    double mLastStartAt = 0.0;
    double mLockstepElapsed = 0.0;
    std::uint64_t mClientsMade = 0;      // game seconds the lockstep has stepped
    mutable std::uint64_t mMoments = 0;  // moments given out (lockstep)
    std::int64_t mLostUp = 0;            // frames accepted as lost on the way to the server
    std::int64_t mLostDown = 0;          // and on the way from it
};

}  // namespace kaz
