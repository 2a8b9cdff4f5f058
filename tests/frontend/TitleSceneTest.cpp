#include <string>
#include <vector>

#include "frontend/TitleFixture.h"
#include "platform/Node.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/widgets/TextField.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

using Title = TitleFixture;

TEST_F(Title, SceneStartResetsThreeFlagsAndTheNamesAndStartsTheMusic) {
    // Everything below gets a value other than the expected one, or one that must survive, so the
    // test separates what the start clears from what it leaves. JOIN_PVT_ROOM, the seat count and
    // the room code survive, so a play mode cannot count on the title's start to reset those.
    returningPlayer();
    flags().PLAY_LOCAL = true;
    flags().PLAY_WITH_FRIENDS = true;
    flags().CREATE_PVT_ROOM = true;
    flags().JOIN_PVT_ROOM = true;
    flags().NUM_OF_PLAYERS = 3;
    flags().PRIVATE_ROOM_CODE = "QWER3";
    flags().mNames[1] = "Changed";
    startTitle();

    EXPECT_FALSE(flags().PLAY_LOCAL);
    EXPECT_FALSE(flags().PLAY_WITH_FRIENDS);
    EXPECT_FALSE(flags().CREATE_PVT_ROOM);
    EXPECT_TRUE(flags().JOIN_PVT_ROOM);
    EXPECT_EQ(flags().NUM_OF_PLAYERS, 3);
    EXPECT_EQ(flags().PRIVATE_ROOM_CODE, "QWER3");
    EXPECT_EQ(flags().mNames, (std::array<std::string, 4>{"Harry", "Kate", "Shirley", "William"}));

    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(shows(L::PROFILE_LAYOUT));
    EXPECT_TRUE(shows(L::TITLE_IMAGE_ANDROID));
    EXPECT_FALSE(shows(L::TITLE_IMAGE_IOS));
    EXPECT_EQ(text(L::VERSION), std::string("Version ").append(app->version()));
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
    EXPECT_EQ(text(L::PROFILE_NAME), "Ann");
    // An ASSERT, because the next line goes through this pointer and a null one would crash the
    // run instead of failing the test.
    ASSERT_NE(SoundManager::instance(*app), nullptr);
    EXPECT_TRUE(SoundManager::instance(*app)->mBgAudioSrc->isPlaying());
}

TEST_F(Title, TheServerLineSaysWhichServerAndHidesWhenThereIsNothingToSay) {
    returningPlayer();
    app->global<MultiplayerService>().description = "Server: cards.example:9000";
    startTitle();
    EXPECT_TRUE(shows(L::SERVER_LINE));
    EXPECT_EQ(text(L::SERVER_LINE), "Server: cards.example:9000");

    // The scene is started again after the change, so this covers the text chosen at the start,
    // not a change while the title is on screen.
    app->global<MultiplayerService>().description.clear();
    startTitle();
    EXPECT_FALSE(shows(L::SERVER_LINE));
}

// A store that cannot be opened (here a folder stands where its file goes) is left as it
// is; the title says on its faint line that preferences are not being saved, and why.
TEST_F(Title, AStoreThatCannotSaveSaysSoOnTheFaintLine) {
    testing::TempFolder folder;
    // A directory at the store's own path makes opening it as a file fail with "Is a directory",
    // which is the reason expected after the colon below.
    std::filesystem::create_directories(folder.path() / PM::STORE_FILE_NAME);
    // Must come before returningPlayer(), so that the player is stored after the move to the
    // failing folder and not before it.
    PM::useDataFolder(*app, folder.path());
    returningPlayer();  // into the store the game keeps in memory instead
    app->global<MultiplayerService>().description = "Server: cards.example:9000";
    startTitle();
    EXPECT_TRUE(shows(L::SERVER_LINE));
    // Both messages share one line node: the store's notice comes first, then a newline and the
    // server text. With no server text, the newline goes too, as the last check shows.
    EXPECT_EQ(text(L::SERVER_LINE), "Preferences cannot be saved in " + folder.path().string() +
                                        ": Is a directory\nServer: cards.example:9000");
    // The failed opening must not delete or replace what it found at the path.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / PM::STORE_FILE_NAME));

    app->global<MultiplayerService>().description.clear();
    startTitle();
    EXPECT_TRUE(shows(L::SERVER_LINE));
    EXPECT_EQ(text(L::SERVER_LINE),
              "Preferences cannot be saved in " + folder.path().string() + ": Is a directory");
}

TEST_F(Title, WithMusicOffTheSceneSaysSoAndTheToggleStartsIt) {
    returningPlayer();
    PM::setIsBgSoundEnabled(*app, false);
    startTitle();
    // With the preference off, the start leaves a log line, and the sound source exists but is
    // silent, which is why the toggle can start it later without a new scene.
    EXPECT_TRUE(logged("no sound"));
    EXPECT_FALSE(SoundManager::instance(*app)->mBgAudioSrc->isPlaying());
    tap("BgToggle");
    EXPECT_TRUE(PM::isBgSoundEnabled(*app));
    EXPECT_TRUE(SoundManager::instance(*app)->mBgAudioSrc->isPlaying());
    tap("BgToggle");
    EXPECT_FALSE(SoundManager::instance(*app)->mBgAudioSrc->isPlaying());
}

TEST_F(Title, ThePlayButtonsTapSound) {
    returningPlayer();
    startTitle();
    // Forgets the sounds started so far, so the single start counted below can come only from the
    // tap.
    device->clearStarts();
    tap(L::PLAY_BUTTON);
    ASSERT_EQ(device->starts().size(), 1U);
    EXPECT_EQ(device->starts()[0].source, "sfx");
    EXPECT_EQ(device->starts()[0].clip, clipName(Sfx::TAP));
}

TEST_F(Title, PlayRevealsThePlayModesAndLocalPlayAlwaysSeatsFour) {
    returningPlayer();
    startTitle();
    EXPECT_FALSE(canTap(L::PLAY_LOCAL));
    tap(L::PLAY_BUTTON);
    EXPECT_TRUE(title->mIsShowingDlg);
    EXPECT_FALSE(dialogOpen(L::PROFILE_DIALOG));  // only on the first launch
    EXPECT_FALSE(shows(L::PLAY_BUTTON));
    // The toggles of the players dialog do not count for local play.
    title->mSelectPlayerToggles[0]->setIsOn(true);
    bool sawLoading = false;
    // Looks at the loading node in the Draw phase of each frame, since by the time tap() returns
    // the title has given way to the table. The result is latched with ||, so a later frame
    // without the node does not undo it, and the null check covers frames in which no such node
    // exists.
    app->addFrameHook(FramePhase::Draw, [this, &sawLoading] {
        Node* loading = app->findObject(L::LOADING);
        sawLoading = sawLoading || (loading != nullptr && loading->activeInHierarchy());
    });
    tap(L::PLAY_LOCAL, 0.0);
    EXPECT_TRUE(sawLoading);  // the title's last drawn frame shows the table coming
    EXPECT_EQ(app->sceneName(), "GameScene");
    EXPECT_TRUE(flags().PLAY_LOCAL);
    EXPECT_FALSE(flags().PLAY_WITH_FRIENDS);
    EXPECT_FALSE(flags().JOIN_PVT_ROOM);
    // Four, although a toggle of the players dialog was switched on by hand above.
    EXPECT_EQ(flags().NUM_OF_PLAYERS, 4);
}

TEST_F(Title, ATableThatIsNotThereLeavesTheTitleUsable) {
    // Replaces the fixture's app, so the log sink, the store and the scenes have to be set up
    // again, and before returningPlayer() writes to the store. Only the frontend scenes are
    // registered, which leaves the request for a table nothing to load.
    app = App::headless(7);  // an app that knows the title only
    app->logger().setSink([this](std::string_view line) { logLines.emplace_back(line); });
    PM::useMemoryStore(*app);
    registerFrontendScenes(*app, tableSceneFor);
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    EXPECT_EQ(app->sceneName(), "TitleScene");
    EXPECT_EQ(app->sceneLoadCount(), 1U);  // the title's own load, and none since
    // The loading sign has to come down again after the failed load, or it would stay over a title
    // that is still in use.
    EXPECT_FALSE(shows(L::LOADING));
    EXPECT_TRUE(canTap(L::PLAY_ONLINE));
}

// One online choice: the toggle to tap, the seats it must give and the scene it must load. Three
// and four seats share "GameScene", so the scene name alone cannot tell them apart and the seat
// count is checked as well.
struct SeatCase {
    const char* toggle;
    std::int32_t players;
    const char* scene;
};
const SeatCase kSeats[] = {
    {"Players2", 2, "GameScene_2P"},
    {"Players3", 3, "GameScene"},
    {"Players4", 4, "GameScene"},
};

TEST_F(Title, OnlinePlayTakesTheChosenNumberOfSeats) {
    for (const SeatCase& seats : kSeats) {
        SCOPED_TRACE(seats.toggle);
        // The pass before ended in a table scene, so each one starts from a fresh title.
        returningPlayer();
        startTitle();
        // Set after the start and to true, so that the false expected below can only be the work
        // of online play.
        flags().JOIN_PVT_ROOM = true;
        tap(L::PLAY_BUTTON);
        tap(L::PLAY_ONLINE);
        ASSERT_TRUE(dialogOpen(L::SELECT_PLAYERS_DIALOG));
        tap(seats.toggle);
        // The highlight "bg" shows on the chosen toggle only.
        for (const SeatCase& other : kSeats) {
            // Compares pointers, not text. That works because both rows come from kSeats, whose
            // three strings differ: with "Players3" chosen, it is true for the second row alone.
            EXPECT_EQ(node(other.toggle).find("bg")->activeSelf(), other.toggle == seats.toggle);
        }
        tap(L::PLAYERS_PLAY);
        EXPECT_EQ(app->sceneName(), seats.scene);
        EXPECT_FALSE(flags().PLAY_LOCAL);
        EXPECT_FALSE(flags().PLAY_WITH_FRIENDS);
        EXPECT_FALSE(flags().JOIN_PVT_ROOM);
        EXPECT_EQ(flags().NUM_OF_PLAYERS, seats.players);
    }
}

TEST_F(Title, ThePlayersDialogStartsWithFourChosenAndKeepsOneChoice) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    EXPECT_TRUE(node("Players4").find("bg")->activeSelf());
    EXPECT_FALSE(node("Players2").find("bg")->activeSelf());
    tap("Players4");  // tapping the choice again keeps it
    // Index 2 belongs to "Players4". A second tap on a chosen toggle must not switch it off, or
    // the dialog would have no seat count to play with.
    EXPECT_TRUE(title->mSelectPlayerToggles[2]->isOn());
    tap(L::PLAYERS_PLAY);
    EXPECT_EQ(app->sceneName(), "GameScene");
    EXPECT_EQ(flags().NUM_OF_PLAYERS, 4);
}

TEST_F(Title, FriendsCreatingARoomChooseTheSeatsNext) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    ASSERT_TRUE(dialogOpen(L::PRIVATE_ROOM_DIALOG));
    EXPECT_TRUE(flags().PLAY_WITH_FRIENDS);
    tap(L::CREATE_ROOM);
    // Creating closes the friends dialog before the seats are chosen, whereas joining leaves it
    // open beneath the code entry.
    EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
    EXPECT_TRUE(dialogOpen(L::SELECT_PLAYERS_DIALOG));
    tap("Players3");
    tap(L::PLAYERS_PLAY);
    EXPECT_EQ(app->sceneName(), "GameScene");
    EXPECT_FALSE(flags().PLAY_LOCAL);
    EXPECT_TRUE(flags().PLAY_WITH_FRIENDS);
    EXPECT_TRUE(flags().CREATE_PVT_ROOM);
    EXPECT_FALSE(flags().JOIN_PVT_ROOM);
    EXPECT_EQ(flags().NUM_OF_PLAYERS, 3);
}

// CREATE_PVT_ROOM set to true does not by itself mean a game with friends: it outlives the closed
// dialog and the later online choice, while PLAY_WITH_FRIENDS is cleared.
TEST_F(Title, CreatingThenBackingOutThenOnlinePlayKeepsTheCreateFlag) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    tap(L::CREATE_ROOM);
    back();
    app->advance(0.5);
    EXPECT_FALSE(shows(L::SELECT_PLAYERS_DIALOG));
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    tap(L::PLAYERS_PLAY);
    EXPECT_TRUE(flags().CREATE_PVT_ROOM);
    EXPECT_FALSE(flags().PLAY_WITH_FRIENDS);
}

struct CodeCase {
    const char* typed;
    const char* scene;  // empty: none loads
    std::int32_t players;
};

TEST_F(Title, ARoomCodeOfFiveCharactersTakesItsSeatsFromTheLast) {
    const CodeCase cases[] = {
        {"AB7Q2", "GameScene_2P", 2},
        {"AB7Q3", "GameScene", 3},
        {"ab7q4", "GameScene", 4},
        {"AB7QX", "", 4},  // not a digit: the code is kept, nothing loads
        {"AB7Q", "", 4},   // four characters
        {"", "", 4},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.typed);
        returningPlayer();
        startTitle();
        flags().NUM_OF_PLAYERS = 4;
        flags().PRIVATE_ROOM_CODE.clear();
        tap(L::PLAY_BUTTON);
        tap(L::PLAY_FRIENDS);
        tap(L::JOIN_ROOM);
        ASSERT_TRUE(dialogOpen(L::JOIN_DIALOG));
        EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));  // one dialog at a time
        type(c.typed);                                // the field has the focus as the dialog opens
        tap(L::JOIN_CONFIRM);
        EXPECT_FALSE(flags().CREATE_PVT_ROOM);
        EXPECT_TRUE(flags().JOIN_PVT_ROOM);
        EXPECT_TRUE(flags().PLAY_WITH_FRIENDS);
        EXPECT_EQ(flags().NUM_OF_PLAYERS, c.players);
        if (std::string(c.scene).empty()) {
            EXPECT_EQ(app->sceneName(), "TitleScene");
            EXPECT_TRUE(dialogOpen(L::JOIN_DIALOG));
            EXPECT_EQ(flags().PRIVATE_ROOM_CODE, std::string(c.typed).size() == 5 ? c.typed : "");
        } else {
            EXPECT_EQ(app->sceneName(), c.scene);
            EXPECT_EQ(flags().PRIVATE_ROOM_CODE, c.typed);
        }
    }
}

TEST_F(Title, TheCodeFieldTakesFiveCharactersAndLongerCodesAreRefused) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    tap(L::JOIN_ROOM);
    type("ABCD23");
    EXPECT_EQ(title->mRoomCodeField->text(), "ABCD2");
    // Past the field, a six-character or multi-byte code still loads nothing.
    title->onJoinPrivateRoom("ABCD23");
    // The length counts characters, not bytes: two letters of two bytes each and "AB2" make 5
    // characters in 7 bytes, so this code is accepted and its final 2 picks the two-seat table.
    // The literal is split because A and B are hex digits and would otherwise be read as part of
    // the \xA9 escape.
    title->onJoinPrivateRoom(
        "\xC3\xA9\xC3\xA9"
        "AB2");  // five characters, seven bytes
    // The direct call bypasses tap(), so the test runs the frame in which the requested scene
    // loads itself.
    app->runFrame();
    EXPECT_EQ(app->sceneName(), "GameScene_2P");
    EXPECT_EQ(flags().PRIVATE_ROOM_CODE,
              "\xC3\xA9\xC3\xA9"
              "AB2");
}

TEST_F(Title, TheJoinDialogClosesByItsButtonAndKeepsTheFriendsDialog) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    tap(L::JOIN_ROOM);
    EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
    tap(L::JOIN_CLOSE);
    EXPECT_FALSE(shows(L::JOIN_DIALOG));
    app->advance(0.5);
    EXPECT_TRUE(dialogOpen(L::PRIVATE_ROOM_DIALOG));  // back, and the back key's to close
    EXPECT_TRUE(title->mIsShowingDlg);
    tap(L::PRIVATE_ROOM_CLOSE);
    EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));

    tap(L::PLAY_FRIENDS);
    tap(L::JOIN_ROOM);
    tap(L::JOIN_CLOSE, 1.0);
    back();
    app->advance(0.5);
    EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
    EXPECT_FALSE(app->quitRequested());
}

TEST_F(Title, OfflineTheNetworkModesShowTheNoticeAndChangeNoFlag) {
    returningPlayer();
    online = false;
    startTitle();
    tap(L::PLAY_BUTTON);
    for (const std::string_view mode : {L::PLAY_ONLINE, L::PLAY_FRIENDS}) {
        SCOPED_TRACE(mode);
        // Each mode starts from the opposite of what it would write when online: true for online
        // play, which clears the flag, and false for friends, which sets it. A stray write would
        // show in either case.
        flags().PLAY_WITH_FRIENDS = mode == L::PLAY_ONLINE;  // neither tap may change it
        const bool before = flags().PLAY_WITH_FRIENDS;
        tap(mode);
        EXPECT_TRUE(dialogOpen(L::NO_INTERNET_DIALOG));
        EXPECT_FALSE(shows(L::SELECT_PLAYERS_DIALOG));
        EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
        EXPECT_EQ(flags().PLAY_WITH_FRIENDS, before);
        tap(L::NO_INTERNET_OK);
        EXPECT_FALSE(shows(L::NO_INTERNET_DIALOG));
        EXPECT_FALSE(title->mIsShowingDlg);
    }
    tap(L::FB_BUTTON);
    EXPECT_TRUE(dialogOpen(L::NO_INTERNET_DIALOG));
}

// The back key goes by mIsShowingDlg and not by what is on screen. The first press finds it set,
// clears it and leaves the notice standing; the second finds it clear and quits with the notice
// still open.
TEST_F(Title, WithTheNoticeOpenTheFirstBackClearsTheDialogFlagAndTheSecondQuits) {
    returningPlayer();
    online = false;
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    back();
    EXPECT_FALSE(title->mIsShowingDlg);
    EXPECT_TRUE(dialogOpen(L::NO_INTERNET_DIALOG));
    EXPECT_FALSE(app->quitRequested());
    EXPECT_TRUE(logged("Show Redirect Dialog"));
    back();
    EXPECT_TRUE(app->quitRequested());
}

// No time is advanced between the first back() and its checks, so an animated close of the players
// dialog would fail here. The friends dialog needs the full DLG_HIDE_TIME before it is gone.
TEST_F(Title, TheBackKeyClosesThePlayersDialogAtOnceAndTheOthersByAnimation) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    tap(L::CREATE_ROOM);
    ASSERT_TRUE(dialogOpen(L::SELECT_PLAYERS_DIALOG));
    back();
    EXPECT_FALSE(shows(L::SELECT_PLAYERS_DIALOG));
    EXPECT_FALSE(title->mIsShowingDlg);
    EXPECT_TRUE(shows(L::PLAY_BUTTON));  // the play modes fold away
    EXPECT_FALSE(shows(L::PLAY_MODES));

    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    back();
    EXPECT_TRUE(shows(L::PRIVATE_ROOM_DIALOG));  // still shrinking
    app->advance(TitleScene::DLG_HIDE_TIME);
    EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
    back();  // nothing open: the app quits
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(Title, TheQuitDialogAsksBeforeQuitting) {
    returningPlayer();
    startTitle();
    tap(L::QUIT_BUTTON);
    ASSERT_TRUE(dialogOpen(L::QUIT_DIALOG));
    EXPECT_FALSE(canTap(L::PLAY_BUTTON));  // the shade keeps taps from the title
    tap(L::QUIT_NO);
    EXPECT_FALSE(shows(L::QUIT_DIALOG));
    EXPECT_FALSE(app->quitRequested());
    tap(L::QUIT_BUTTON);
    // Back answers this dialog as No does: it closes and the app keeps running.
    back();
    app->advance(0.5);
    EXPECT_FALSE(shows(L::QUIT_DIALOG));
    EXPECT_FALSE(app->quitRequested());
    tap(L::QUIT_BUTTON);
    tap(L::QUIT_YES);
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(Title, TheFirstPlayTakesTheProfileScreensAvatarAndShowsThePlayModes) {
    returningPlayer();
    PM::setIsFirstLaunch(*app, true);
    startTitle();
    ASSERT_TRUE(shows(L::PLAY_ARROW));
    tap(L::PLAY_BUTTON);
    EXPECT_FALSE(shows(L::PROFILE_DIALOG));  // chosen on the profile screen already
    EXPECT_TRUE(shows(L::PLAY_MODES));
    EXPECT_TRUE(title->mIsShowingDlg);
    EXPECT_FALSE(PM::isFirstLaunch(*app));
    EXPECT_EQ(PM::playerAvatar(*app), "6");
    EXPECT_FALSE(shows(L::PLAY_ARROW));

    back();
    tap(L::PLAY_BUTTON);
    EXPECT_FALSE(shows(L::PROFILE_DIALOG));
    EXPECT_TRUE(shows(L::PLAY_MODES));
}

TEST_F(Title, AFirstStartAsksForTheAvatarOnceOnTheProfileScreen) {
    startTitle();  // the very first start: the profile screen
    ASSERT_TRUE(shows(L::PROFILE_LAYOUT));
    tap(TitleLayout::numbered(L::AVATAR, 3));
    tap(L::PROFILE_DONE);
    ASSERT_TRUE(shows(L::TITLE_LAYOUT));
    tap(L::PLAY_BUTTON);
    EXPECT_FALSE(shows(L::PROFILE_DIALOG));
    EXPECT_TRUE(shows(L::PLAY_MODES));
    EXPECT_EQ(PM::profileID(*app), 3);
}

TEST_F(Title, TheLoginButtonAsksTheLoginManagerWhichFailsAndLeavesTheBadge) {
    returningPlayer();
    startTitle();
    // No login host is configured: the login fails at once, and the dialog says why.
    int failures = 0;
    const Subscription failed = FBManager::onFBLoginFailure(*app).subscribe([&] { ++failures; });
    tap(L::FB_BUTTON);
    app->advance(0.1);
    EXPECT_EQ(failures, 1);
    ASSERT_TRUE(dialogOpen(L::LOGIN_PANEL));
    const Text& message = *node(L::LOGIN_PANEL).findDeep("Message")->getComponent<Text>();
    EXPECT_TRUE(message.node().activeInHierarchy());
    EXPECT_NE(message.text().find("no login host is configured"), std::string::npos)
        << message.text();
    EXPECT_FALSE(shows(L::NO_INTERNET_DIALOG));
    back();  // closes it
    app->advance(0.5);
    EXPECT_FALSE(shows(L::LOGIN_PANEL));
    EXPECT_FALSE(app->quitRequested());
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
    EXPECT_EQ(text(L::PROFILE_NAME), "Ann");
    EXPECT_FALSE(title->isShowingProfile);
}

TEST_F(Title, TheLoginManagersStartClearsTheChangedFlagsOnce) {
    returningPlayer();
    PM::setIsProfilePicChanged(*app, true);
    PM::setIsProfileNameChanged(*app, true);
    startTitle();
    app->advance(0.1);
    EXPECT_FALSE(PM::isProfilePicChanged(*app));
    EXPECT_FALSE(PM::isProfileNameChanged(*app));
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
}

TEST_F(Title, ALogoutNamesThePlayerGuestAndANameFromTheLoginFollowsTheChangedFlag) {
    returningPlayer();
    startTitle();
    app->advance(0.1);
    FBManager::onFBNameRecvd(*app).raise("Kim");
    EXPECT_EQ(text(L::PROFILE_NAME), "Kim");
    EXPECT_EQ(PM::playerName(*app), "Kim");
    // Set after the advance above, since the login manager's start clears this flag and would undo
    // it.
    PM::setIsProfileNameChanged(*app, true);
    PM::setPlayerName(*app, "Typed");
    // With the changed flag set, the stored name wins: "Lee" is dropped and "Typed" is shown,
    // whereas "Kim" was both shown and stored while the flag was clear.
    FBManager::onFBNameRecvd(*app).raise("Lee");
    EXPECT_EQ(text(L::PROFILE_NAME), "Typed");
    FBManager::onFBLogoutSuccess(*app).raise();
    // A logout overrides even a name the player typed, but leaves the avatar as it was.
    EXPECT_EQ(text(L::PROFILE_NAME), "Guest");
    EXPECT_EQ(PM::playerName(*app), "Guest");
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
}

TEST_F(Title, TheSceneHearsTheLoginEventsOnlyWhileItRuns) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    ASSERT_EQ(app->sceneName(), "GameScene");
    // The event belongs to the app and can still be raised after the title has gone. A
    // subscription left behind would store "Kim" over "Ann".
    FBManager::onFBNameRecvd(*app).raise("Kim");  // nobody listens now
    EXPECT_EQ(PM::playerName(*app), "Ann");
}

TEST_F(Title, TheTitleComesBackWithItsLongLivedObjectsOnce) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    app->advance(0.1);
    std::size_t sound = 0;
    std::size_t login = 0;
    // Objects under the persistent root outlive a scene change, so the second title load must find
    // the ones from the first. Creating them again would make a count 2.
    for (const auto& kept : app->persistentRoot().children()) {
        sound += kept->name() == SoundManager::OBJECT_NAME ? 1 : 0;
        login += kept->name() == FBManager::OBJECT_NAME ? 1 : 0;
    }
    EXPECT_EQ(sound, 1U);
    EXPECT_EQ(login, 1U);
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(shows(L::LOADING));
}

TEST(JoinLink, TheCodeOfALinkOrOfATypedCode) {
    struct Case {
        const char* given;
        const char* code;
    };
    const Case cases[] = {
        {"AB7Q2", "AB7Q2"},
        {"ab7q2", "AB7Q2"},
        {"http://10.0.0.5:7350/#join=xk3p4", "XK3P4"},
        {"https://kaz.example/#join=XK3P4&from=chat", "XK3P4"},
        {"AB7Q", ""},    // too short
        {"AB7Q22", ""},  // too long
        {"AB-Q2", ""},   // not a code's characters
        {"http://10.0.0.5:7350/#join=", ""},
        {"http://10.0.0.5:7350/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleScene::joinCodeOf(c.given), c.code) << c.given;
    }
}

// A join link ("kaz --join", the browser's "#join=CODE") opens its room once, as soon as the
// player has a profile: at once for a returning player, after the profile screen on a
// first start.
struct JoinLinkTitle : TitleFixture {
    void expectTheRoomOpened() {
        app->runFrame();
        EXPECT_EQ(app->sceneName(), "GameScene_2P");
        EXPECT_TRUE(flags().PLAY_WITH_FRIENDS);
        EXPECT_TRUE(flags().JOIN_PVT_ROOM);
        EXPECT_EQ(flags().PRIVATE_ROOM_CODE, "AB7Q2");
        EXPECT_TRUE(app->global<JoinLink>().code.empty()) << "a link is followed once";
    }
};

TEST_F(JoinLinkTitle, AReturningPlayerGoesStraightToTheRoom) {
    returningPlayer();
    app->global<JoinLink>().code = "http://10.0.0.5:7350/#join=ab7q2";
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));  // the title gives way at its start
    expectTheRoomOpened();
}

TEST_F(JoinLinkTitle, AFirstStartMakesTheProfileFirst) {
    app->global<JoinLink>().code = "AB7Q2";
    startTitle();
    EXPECT_EQ(app->sceneName(), "TitleScene");
    tap(L::PROFILE_DONE);
    expectTheRoomOpened();
}

}  // namespace
}  // namespace kaz
