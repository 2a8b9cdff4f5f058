// Two games that play each other, end to end: two kaz processes, each on a virtual display
// of its own with an empty profile. The first runs the built-in server (on a free port)
// and creates a private room for two; the second reaches that server with --server, reads
// the room code from the first one's share dialog (through a file its script writes) and
// joins. Both play the round by script to the result screen, taking screenshots in the
// middle of the round and of the result, and the two result screens must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using kaz::test::Child;
using kaz::test::readFile;
using kaz::test::Shot;
using kaz::test::VirtualDisplay;

// The port of the line "server: started on 127.0.0.1:PORT" once the log holds it.
std::optional<int> startedPort(const fs::path& log, Child& game, double seconds) {
    const std::string prefix = "server: started on 127.0.0.1:";
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream lines(readFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return std::atoi(line.c_str() + prefix.size());
            }
        }
        if (game.wait(0.05)) {
            return std::nullopt;  // ended before it served
        }
    }
    return std::nullopt;
}

// The first launch: a name on the profile screen, the avatar the first play asks for, then
// play with friends.
std::string toFriends(const std::string& name) {
    // The fresh profile's name field holds "GUEST".
    std::string clear;
    for (int i = 0; i < 6; ++i) {
        clear += "key Backspace\n";
    }
    return "until ProfileDoneBtn\n"
           "wait 0.4\n"
           "tap NameField\n" +
           clear + "type " + name +
           "\n"
           "tap ProfileDoneBtn\n"
           "until PlayBtn\n"
           "wait 0.5\n"
           "tap PlayBtn\n"
           "until PlayFriendsBtn\n"
           "wait 0.4\n"
           "tap PlayFriendsBtn\n";
}

class TwoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        mDir = fs::temp_directory_path() / ("kaz-two-windows-" + std::to_string(getpid()));
        fs::remove_all(mDir);
        for (const char* folder : {"a", "b"}) {
            fs::create_directories(mDir / folder);
        }
        // A display each: a window covered by another would give a partial screenshot.
        mDisplayA = std::make_unique<VirtualDisplay>(mDir / "xvfb-a.log");
        mDisplayB = std::make_unique<VirtualDisplay>(mDir / "xvfb-b.log");
        ASSERT_TRUE(mDisplayA->ok() && mDisplayB->ok()) << readFile(mDir / "xvfb-a.log");
    }
    void TearDown() override {
        mDisplayA.reset();
        mDisplayB.reset();
        // KAZ_KEEP_SHOTS keeps the screenshots and logs for a person to look at.
        if (!HasFailure() && !mDir.empty() && std::getenv("KAZ_KEEP_SHOTS") == nullptr) {
            fs::remove_all(mDir);
        }
    }

    std::unique_ptr<Child> start(const std::string& player, const std::string& display,
                                 const std::string& script, const std::vector<std::string>& flags) {
        const fs::path file = mDir / (player + ".txt");
        std::ofstream(file) << script;
        std::vector<std::string> args{KAZ_BINARY, "--data-dir", (mDir / player).string(),
                                      "--script", file.string()};
        args.insert(args.end(), flags.begin(), flags.end());
        return std::make_unique<Child>(
            args,
            std::vector<std::string>{"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                     "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
            mDir / (player + ".log"));
    }

    fs::path path(const std::string& name) const { return mDir / name; }

    fs::path mDir;
    std::unique_ptr<VirtualDisplay> mDisplayA;
    std::unique_ptr<VirtualDisplay> mDisplayB;
};

TEST_F(TwoWindowTest, FriendsMeetInAPrivateRoomAndBothResultScreensAgree) {
    const std::string code = path("code.txt").string();
    const std::string resultA = path("result-a.txt").string();
    const std::string resultB = path("result-b.txt").string();
    // The creator: a room for two; its share dialog shows the code, which goes to a file.
    // It quits only when the other game has its result too, since its server goes with it.
    const std::string creator = toFriends("Alice") +
                                "until CreateRoomBtn\n"
                                "wait 0.4\n"
                                "tap CreateRoomBtn\n"
                                "until Players2\n"
                                "wait 0.4\n"
                                "tap Players2\n"
                                "tap PlayersPlayBtn\n"
                                "until-scene GameScene_2P\n"
                                "save-text " +
                                code +
                                " Room Code:\n"
                                "play-round 60 0.2 6\n"
                                "shot " +
                                path("table-a.png").string() +
                                "\n"
                                "play-round 60 0.2\n"
                                "wait 1.5\n"
                                "save-result " +
                                resultA +
                                "\n"
                                "shot " +
                                path("result-a.png").string() +
                                "\n"
                                "until-file " +
                                resultB +
                                " 60\n"
                                "quit\n";
    const std::string joiner = toFriends("Bob") +
                               "until JoinRoomBtn\n"
                               "wait 0.4\n"
                               "tap JoinRoomBtn\n"
                               "until RoomCodeField\n"
                               "until-file " +
                               code +
                               " 40\n"
                               "wait 0.4\n"
                               "type-file " +
                               code +
                               "\n"
                               "tap JoinConfirmBtn\n"
                               "until-scene GameScene_2P\n"
                               "play-round 60 0.2 6\n"
                               "shot " +
                               path("table-b.png").string() +
                               "\n"
                               "play-round 60 0.2\n"
                               "wait 1.5\n"
                               "save-result " +
                               resultB +
                               "\n"
                               "shot " +
                               path("result-b.png").string() +
                               "\n"
                               "quit\n";

    // The creator is the master and deals: its seed gives a round of some fifteen seconds.
    auto a = start("a", mDisplayA->name(), creator, {"--seed", "7", "--port", "0"});
    ASSERT_TRUE(a->started());
    const std::optional<int> port = startedPort(path("a.log"), *a, 20.0);
    ASSERT_TRUE(port.has_value()) << readFile(path("a.log"));
    const std::string server = "ws://127.0.0.1:" + std::to_string(*port) + "/";
    auto b = start("b", mDisplayB->name(), joiner, {"--seed", "12", "--server", server});
    ASSERT_TRUE(b->started());

    const auto statusB = b->wait(120.0);
    const auto statusA = a->wait(30.0);
    const std::string logA = readFile(path("a.log"));
    const std::string logB = readFile(path("b.log"));
    ASSERT_TRUE(statusA.has_value() && statusB.has_value()) << logA << "\n----\n" << logB;
    ASSERT_EQ(*statusA, 0) << logA;
    ASSERT_EQ(*statusB, 0) << logB;

    // The second game met the first one's server, and the code was the room's.
    EXPECT_NE(logB.find("server: " + server), std::string::npos) << logB;
    const std::string roomCode = readFile(code);
    ASSERT_EQ(roomCode.size(), 6U) << roomCode;  // five characters and the line's end
    EXPECT_EQ(roomCode[4], '2') << "a room for two";
    EXPECT_NE(logB.find("script: type " + roomCode.substr(0, 5)), std::string::npos) << logB;

    // The same finishing order on both screens, each of the two players in it once.
    const std::string placesA = readFile(resultA);
    const std::string placesB = readFile(resultB);
    ASSERT_FALSE(placesA.empty()) << logA;
    EXPECT_EQ(placesA, placesB);
    const auto names = placesA.substr(placesA.find("names=") + 6);
    EXPECT_TRUE(names == "Alice,Bob\n" || names == "Bob,Alice\n") << placesA;

    for (const char* shot : {"table-a.png", "table-b.png", "result-a.png", "result-b.png"}) {
        const Shot picture(path(shot));
        EXPECT_TRUE(picture.ok()) << shot;
        EXPECT_EQ(picture.width(), 1280) << shot;
    }
}

}  // namespace
