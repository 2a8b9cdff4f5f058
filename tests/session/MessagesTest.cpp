// The table of remote calls: every received call is checked against its row (count, kinds
// and ranges of its arguments) and against who may send it, before the session sees it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "session/Messages.h"

namespace kaz {
namespace {

// A room of actors 1 to 3, all seated; actor 1 is the master client, actor 2 holds the turn.
class Room final : public CallContext {
public:
    [[nodiscard]] bool isSeated(std::int32_t actor) const override {
        return actor >= 1 && actor <= 3;
    }
    [[nodiscard]] bool isRoomMember(std::int32_t actor) const override { return isSeated(actor); }
    [[nodiscard]] std::int32_t masterActor() const override { return 1; }
    [[nodiscard]] std::int32_t turnActor() const override { return 2; }
};

std::vector<std::int32_t> identityOrder() {
    std::vector<std::int32_t> order(54);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::shared_ptr<RoomMember> member(std::int32_t actor) {
    return RoomMember::makeLocal(actor, "m");
}

struct CallCase {
    const char* what;
    RemoteCall call;
    bool accepted;
};

class CallChecks : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallChecks, AcceptOnlyWhatFitsItsRowAndItsSender) {
    const CallCase& c = GetParam();
    const auto why = checkCall(c.call, Room());
    EXPECT_EQ(!why.has_value(), c.accepted) << c.what << ": " << why.value_or("accepted");
}

std::vector<std::int32_t> withDuplicate() {
    auto order = identityOrder();
    order[53] = 0;
    return order;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallChecks,
    ::testing::Values(
        // What honest devices send.
        CallCase{"turn from the master", {"setNextPlayerTurn", {2}, 1}, true},
        CallCase{"card by its player", {"onCardDroppedByOtherPlayer", {2, 0, 5, 0, 5}, 2}, true},
        CallCase{"card played by the master for a timed-out seat",
                 {"onCardDroppedByOtherPlayer", {2, 0, 5, 0, 5}, 1},
                 true},
        CallCase{"wild card", {"onCardDroppedByOtherPlayer", {2, 4, 14, 5, 50}, 2}, true},
        CallCase{"colour by the player whose turn it is", {"onColorChangedByPlayer", {3}, 2}, true},
        CallCase{"colour by the master", {"onColorChangedByPlayer", {0}, 1}, true},
        CallCase{"acknowledgement for another's turn", {"onAckTurnOver", {2, 4}, 3}, true},
        CallCase{"deal acknowledgement", {"dealACK", {member(3)}, 3}, true},
        CallCase{"new-card acknowledgement", {"onNewCardTakenACK", {3}, 3}, true},
        CallCase{"seat put out of the round by the master", {"onSeatLeftRound", {3}, 1}, true},
        CallCase{"card order", {"setCardIndices", {identityOrder()}, 1}, true},
        CallCase{"result", {"onGameResultRecvd", {std::vector<std::int32_t>{2, 1, 3}}, 1}, true},
        CallCase{"profile by link",
                 {"onProfileInfoUpdate", {3, -1, "Ann", "https://a.b/p.png"}, 3},
                 true},
        CallCase{"chat", {"onReceivedChatMessge", {"Ann", "hi <b>", 3}, 3}, true},
        CallCase{"play again request", {"onPlayAgainReqToMaster", {}, 3}, true},
        // Malformed.
        CallCase{"unknown name", {"onWinEverything", {}, 1}, false},
        CallCase{"too few arguments", {"onCardDroppedByOtherPlayer", {2, 0, 5, 0}, 2}, false},
        CallCase{"too many arguments", {"setNextPlayerTurn", {2, 3}, 1}, false},
        CallCase{"text for a number", {"setNextPlayerTurn", {"2"}, 1}, false},
        CallCase{"colour out of range", {"onCardDroppedByOtherPlayer", {2, 7, 5, 0, 5}, 2}, false},
        CallCase{"rank out of range", {"onCardDroppedByOtherPlayer", {2, 0, 15, 0, 5}, 2}, false},
        CallCase{"action out of range", {"onAckTurnOver", {2, 6}, 2}, false},
        CallCase{"new-card acknowledgement for another", {"onNewCardTakenACK", {3}, 2}, false},
        CallCase{"seat put out of the round by another than the master",
                 {"onSeatLeftRound", {3}, 2},
                 false},
        CallCase{"chosen colour black", {"onColorChangedByPlayer", {4}, 2}, false},
        CallCase{"direction out of range", {"onSetPlayDirection", {2}, 1}, false},
        CallCase{"player not seated", {"setNextPlayerTurn", {9}, 1}, false},
        CallCase{
            "order too short", {"setCardIndices", {std::vector<std::int32_t>{0, 1}}, 1}, false},
        CallCase{"order with a card twice", {"setCardIndices", {withDuplicate()}, 1}, false},
        CallCase{"result with a player twice",
                 {"onGameResultRecvd", {std::vector<std::int32_t>{2, 2, 3}}, 1},
                 false},
        CallCase{"avatar out of range", {"onProfileInfoUpdate", {3, 13, "Ann", ""}, 3}, false},
        CallCase{"picture link of another scheme",
                 {"onProfileInfoUpdate", {3, -1, "Ann", "file:///etc/passwd"}, 3},
                 false},
        CallCase{"name with a line break", {"onProfileInfoUpdate", {3, 2, "A\nB", ""}, 3}, false},
        CallCase{"chat line too long",
                 {"onReceivedChatMessge", {"Ann", std::string(MAX_CHAT_BYTES + 1, 'x'), 3}, 3},
                 false},
        // Spoofed: the sender the server stamped is not allowed to send it.
        CallCase{"turn from a non-master", {"setNextPlayerTurn", {3}, 3}, false},
        CallCase{"card in another player's name",
                 {"onCardDroppedByOtherPlayer", {2, 0, 5, 0, 5}, 3},
                 false},
        CallCase{
            "colour from a player without the turn", {"onColorChangedByPlayer", {1}, 3}, false},
        CallCase{"catch from a non-master", {"onCatchToPlayer", {2}, 2}, false},
        CallCase{"deck reload from a non-master", {"onReloadDeck", {}, 3}, false},
        CallCase{"result from a non-master",
                 {"onGameResultRecvd", {std::vector<std::int32_t>{3, 1, 2}}, 3},
                 false},
        CallCase{"call announced for another", {"onKAZannouncedByPlayer", {2}, 3}, false},
        CallCase{"deal acknowledgement for another", {"dealACK", {member(2)}, 3}, false},
        CallCase{"chat in another's name", {"onReceivedChatMessge", {"Ann", "hi", 2}, 3}, false},
        CallCase{"start from a non-master", {"onWaitTimeOver", {}, 2}, false},
        CallCase{"sender outside the room", {"onPlayAgainReqToMaster", {}, 7}, false}),
    [](const ::testing::TestParamInfo<CallCase>& caseInfo) {
        std::string name;
        for (const char* p = caseInfo.param.what; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
        }
        return name;
    });

TEST(MessageTable, EveryRowIsFoundByItsNameAndSendsWhatItChecks) {
    for (std::size_t i = 0; i < MESSAGE_COUNT; ++i) {
        const MessageRow& row = messageRow(static_cast<Msg>(i));
        const MessageRow* found = findMessage(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found, &row);
    }
    EXPECT_TRUE(argsFit(messageRow(Msg::setCardIndices), {identityOrder()}));
    EXPECT_FALSE(argsFit(messageRow(Msg::setCardIndices), {withDuplicate()}));
}

}  // namespace
}  // namespace kaz
