// A device that becomes the master in the middle of a turn takes up what that turn still
// waits for: the old master was away (its link gone, its place kept) when the turn needed
// its decision, and then its window ran out. This device is actor 2 of four (seats: 2, 3,
// 4, 1); actor 1 is the master until it leaves; the turn is actor 3's.
#include "ConnectedTable.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

enum class Owed : std::uint8_t { SeatLeft, AcksComplete, TimeOut };

struct TakeOverCase {
    const char* name;
    Owed owed;
};

class MasterTakeOver : public ConnectedTable, public ::testing::WithParamInterface<TakeOverCase> {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(4, 2));
        client->master = false;
        dealFrom(1);
        ASSERT_EQ(table->round.seats.size(), 4U);
        hear(1, "setNextPlayerTurn", {3});
        run(0.1);
        ASSERT_EQ(table->round.turn, 1);
    }
};

TEST_P(MasterTakeOver, TheNewMasterMovesTheTurnOn) {
    switch (GetParam().owed) {
        case Owed::SeatLeft:
            // The turn's seat left while the master was away: nobody could move it on.
            ASSERT_NO_FATAL_FAILURE(leaves(3, false));
            break;
        case Owed::AcksComplete:
            ASSERT_TRUE(hearNumberCard(3));
            run(1.0);
            for (const std::int32_t from : {3, 4, 1, 2}) {
                hear(from, "onAckTurnOver", {3, static_cast<std::int32_t>(ACTION_CARDS::None)});
            }
            break;
        case Owed::TimeOut:
            run(20.0);  // the seat's time runs out here; only the master may play for it
            break;
    }
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(leaves(1, true));
    run(1.0);

    if (GetParam().owed == Owed::TimeOut) {
        // It plays or draws for the seat, as the master does at a time-out.
        const auto plays = sentCalls("onCardDroppedByOtherPlayer");
        const auto draws = sentCalls("onAddNewCardToPlayer");
        ASSERT_EQ(plays.size() + draws.size(), 1U);
        const SentCall* move = plays.empty() ? draws.front() : plays.front();
        EXPECT_EQ(std::get<std::int32_t>(move->args.at(0)), 3);
        return;
    }
    // (The recording client does not run a call to all on its sender, so the turn has not
    // moved here and each later look finds it owed again: only the first call counts.)
    const auto turns = sentCalls("setNextPlayerTurn");
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(std::get<std::int32_t>(turns[0]->args.at(0)), 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, MasterTakeOver,
                         ::testing::Values(TakeOverCase{"TheTurnsSeatHadLeft", Owed::SeatLeft},
                                           TakeOverCase{"TheAcknowledgementsWereComplete",
                                                        Owed::AcksComplete},
                                           TakeOverCase{"TheSeatsTimeHadRunOut", Owed::TimeOut}),
                         [](const ::testing::TestParamInfo<TakeOverCase>& takeOver) {
                             return std::string(takeOver.param.name);
                         });

// The master's link is in doubt when the seat's time runs out, so it holds the time-out
// (the seat's card may be on its way); the seat's draw comes meanwhile, but its card does
// not (the seat's own time ran out after the draw). Once the link is sure again the master
// plays the time-out: the draw did not end the turn.
TEST_F(MasterTakeOver, AHeldTimeOutOutlivesADrawOfTheSeat) {
    client->master = true;
    client->inDoubt = true;
    run(16.0);
    hear(3, "onAddNewCardToPlayer", {3});
    run(1.0);
    sent.clear();
    run(1.0);
    EXPECT_TRUE(sentCalls("onCardDroppedByOtherPlayer").empty());
    EXPECT_TRUE(sentCalls("onAddNewCardToPlayer").empty());

    client->inDoubt = false;
    run(1.0);
    const auto plays = sentCalls("onCardDroppedByOtherPlayer");
    const auto draws = sentCalls("onAddNewCardToPlayer");
    ASSERT_EQ(plays.size() + draws.size(), 1U);
    const SentCall* move = plays.empty() ? draws.front() : plays.front();
    EXPECT_EQ(std::get<std::int32_t>(move->args.at(0)), 3);
}

}  // namespace
}  // namespace kaz::testing
