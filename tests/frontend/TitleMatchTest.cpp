// The title's part in a match: the round-or-match choice under the play modes, and the
// local match kept from an earlier game, resumed or given up.
#include <string>

#include "TitleFixture.h"

namespace kaz {
namespace {

using TitleMatch = TitleFixture;

std::string caption(Node& button) {
    return button.find("Text")->getComponent<Text>()->text();
}

TEST_F(TitleMatch, TheChoiceGoesRoundTheTargetsAndIsKeptForTheNextVisit) {
    returningPlayer();
    startTitle();
    tap(L::PLAY_BUTTON);
    ASSERT_TRUE(shows(L::MATCH_CHOICE));
    struct Step {
        std::int32_t target;
        const char* caption;
    };
    const Step steps[] = {{200, "MATCH TO 200"},
                          {500, "MATCH TO 500"},
                          {1000, "MATCH TO 1000"},
                          {0, "SINGLE ROUND"},
                          {200, "MATCH TO 200"}};
    EXPECT_EQ(caption(node(L::MATCH_CHOICE)), "SINGLE ROUND");
    for (const Step& step : steps) {
        tap(L::MATCH_CHOICE);
        EXPECT_EQ(flags().MATCH_TARGET, step.target);
        EXPECT_EQ(caption(node(L::MATCH_CHOICE)), step.caption);
    }
    // A room created now plays the same choice; random tables are not asked.
    tap(L::PLAY_FRIENDS);
    ASSERT_TRUE(dialogOpen(L::PRIVATE_ROOM_DIALOG));
    EXPECT_EQ(text(L::ROOM_MATCH_NOTE), "A room you create plays a match to 200.");
    tap(L::PRIVATE_ROOM_CLOSE);
    tap(L::PLAY_LOCAL);
    ASSERT_EQ(app->sceneName(), "GameScene");
    EXPECT_FALSE(flags().RESUME_MATCH) << "a new match, not the kept one";
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    app->runFrame();
    tap(L::PLAY_BUTTON);
    EXPECT_EQ(caption(node(L::MATCH_CHOICE)), "MATCH TO 200");
    EXPECT_EQ(flags().MATCH_TARGET, 200);
}

TEST_F(TitleMatch, AKeptMatchIsOfferedToResumeOrAbandon) {
    returningPlayer();
    PM::setSavedMatch(*app, "500,3,1,120,1,2,40,1,3,0,1,4,75,1");
    startTitle();
    ASSERT_TRUE(shows(L::RESUME_MATCH));
    EXPECT_EQ(text(L::RESUME_MATCH_NOTE), "Match to 500 against the computer, 3 rounds played");
    // The play modes take its place while they show.
    tap(L::PLAY_BUTTON);
    EXPECT_FALSE(shows(L::RESUME_MATCH));
    back();
    app->advance(0.5);
    EXPECT_TRUE(shows(L::RESUME_MATCH));

    tap(L::RESUME_MATCH_BUTTON);
    ASSERT_EQ(app->sceneName(), "GameScene");
    EXPECT_TRUE(flags().PLAY_LOCAL);
    EXPECT_TRUE(flags().RESUME_MATCH);
    EXPECT_EQ(flags().NUM_OF_PLAYERS, 4);

    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    app->runFrame();
    EXPECT_FALSE(flags().RESUME_MATCH) << "the title takes back an unused resume";
    tap(L::ABANDON_MATCH);
    EXPECT_FALSE(shows(L::RESUME_MATCH));
    EXPECT_EQ(PM::savedMatch(*app), "");
}

TEST_F(TitleMatch, NothingToResumeWithoutAKeptMatch) {
    returningPlayer();
    for (const char* saved : {"", "garbage", "0,1"}) {
        SCOPED_TRACE(saved);
        PM::setSavedMatch(*app, saved);
        startTitle();
        EXPECT_FALSE(shows(L::RESUME_MATCH));
    }
}

}  // namespace
}  // namespace kaz
