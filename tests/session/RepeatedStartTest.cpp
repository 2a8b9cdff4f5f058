// A received call that would undo the table: a game start while the hands hold their
// cards, in the middle of a round or after its result (before the next round's cards). A
// start comes before each round, once the hands are empty; one that comes earlier is
// dropped with the dropped calls, and every hand keeps its cards.
#include "ConnectedTable.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

struct StartCase {
    const char* when;
    bool afterResult;  // the master has sent the round's result first
};

class RepeatedStart : public ConnectedTable, public ::testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(3, 2));
        client->master = false;
    }

    std::size_t cardsHeld() const {
        std::size_t count = table->round.drawPile.size() + table->round.discards.size();
        for (const Player* player : table->round.seats) {
            count += player->mCards.size();
        }
        return count;
    }
};

TEST_P(RepeatedStart, AStartWhileTheHandsHoldCardsIsDroppedAndTheTableKeepsThem) {
    dealFrom(1);
    ASSERT_EQ(table->round.seats.size(), 3U);
    ASSERT_EQ(cardsHeld(), 54U);
    const std::vector<Card*> ownHand = hand(0);
    ASSERT_FALSE(ownHand.empty());
    const Player* ownSeat = &seat(0);
    if (GetParam().afterResult) {
        client->onRemoteCall.raise(
            RemoteCall{"onGameResultRecvd", {std::vector<std::int32_t>{1, 2, 3}}, 1});
        run(0.5);
    }
    const std::uint64_t droppedBefore = app->global<SessionFigures>().droppedCalls;

    client->onRemoteCall.raise(RemoteCall{"onWaitTimeOver", {}, 1});
    run(1.0);
    EXPECT_EQ(app->global<SessionFigures>().droppedCalls, droppedBefore + 1) << GetParam().when;
    EXPECT_EQ(&seat(0), ownSeat) << GetParam().when;  // the seats were not made afresh
    EXPECT_EQ(hand(0), ownHand) << GetParam().when;
    EXPECT_EQ(cardsHeld(), 54U) << GetParam().when;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedStart,
                         ::testing::Values(StartCase{"during the round", false},
                                           StartCase{"after the result", true}),
                         [](const auto& caseInfo) {
                             return std::string(caseInfo.param.afterResult ? "AfterTheResult"
                                                                           : "DuringTheRound");
                         });

}  // namespace
}  // namespace kaz::testing
