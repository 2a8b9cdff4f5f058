// The table's count of lost calls, at the boundary it draws: a receiver is owed the calls
// the server relays to it while it is a member that is alive. The master of a room of
// three makes a call while its own network or its receiver's is failed, the receiver dies
// at once, and only then does the network come back: the call reaches the server, or the
// receiver, after the receiver had gone, and is no loss. A call the receiver read past
// and never heard stays a loss, whether the receiver lives on or dies afterwards.
#include <gtest/gtest.h>

#include "NetFixture.h"

namespace kaz::test {
namespace {

using Fault = FaultProxy::Fault;

constexpr int kSender = 0;  // made the room: the master
constexpr int kReceiver = 2;

struct TallyCase {
    const char* name;
    int failed;  // the device whose network fails, -1: none
    Fault fault;
    bool hidden;  // the receiver's harness does not hear the sender's next call
    bool killed;  // the receiver dies right after the call was made
    std::uint64_t lost;
};

class CallTally : public ::testing::TestWithParam<TallyCase> {};

TEST_P(CallTally, CountsWhatALiveMemberWasOwed) {
    const TallyCase& c = GetParam();
    TestServer server(lockstepLimits(), ServerTime::Manual);
    NetTableOptions options = tableOptions(server, NetTableOptions::Match::Random, 3, 3, 61);
    options.faultProxy = true;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.device(0).turnsSeen >= 4; }, 1200.0))
        << ::testing::PrintToString(table.failures());
    HarnessClient& sender = *table.device(kSender).client;
    HarnessClient& receiver = *table.device(kReceiver).client;
    ASSERT_TRUE(sender.inner().isMasterClient());
    const std::int32_t senderActor = sender.inner().localMember()->actorNumber;
    const std::uint64_t before = sender.inner().lastCallSeq();
    if (c.hidden) {
        // As if the device had lost the call after its client read it.
        auto heard = receiver.onCallHeard;
        receiver.onCallHeard = [heard, senderActor, before](const std::string& room,
                                                            const RemoteCall& call) {
            if (call.sender != senderActor || call.senderSeq != before + 1) {
                heard(room, call);
            }
        };
    }
    if (c.failed >= 0) {
        table.proxy()->setFault(table.device(c.failed).gate, c.fault);
    }
    ASSERT_TRUE(table.runUntil([&] { return sender.inner().lastCallSeq() > before; }, 30.0));
    if (c.hidden) {
        // The receiver reads the room on, past the call it did not hear.
        table.runUntil([] { return false; }, 5.0);
    }
    if (c.killed) {
        table.drop(kReceiver);
    }
    if (c.failed >= 0) {
        table.proxy()->setFault(table.device(c.failed).gate, Fault::None);
    }
    table.runUntil([] { return false; }, 20.0);

    const CallFigures calls = table.calls();
    EXPECT_GT(calls.sent, 0U);
    EXPECT_EQ(calls.lost, c.lost) << ::testing::PrintToString(calls.lostCalls);
    EXPECT_EQ(calls.repeated, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallTally,
    ::testing::Values(
        // The stalled gate holds the call until the receiver has died.
        TallyCase{"SenderStalledReceiverDies", kSender, Fault::Stall, false, true, 0},
        // The call vanishes in the blackhole and is sent again once the sender is back.
        TallyCase{"SenderBlackholedReceiverDies", kSender, Fault::Blackhole, false, true, 0},
        // The server relays the call into the receiver's stalled gate.
        TallyCase{"ReceiverStalledAndDies", kReceiver, Fault::Stall, false, true, 0},
        TallyCase{"ReceiverReadPastTheCall", -1, Fault::None, true, false, 1},
        TallyCase{"ReceiverReadPastTheCallAndDied", -1, Fault::None, true, true, 1}),
    [](const ::testing::TestParamInfo<TallyCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

}  // namespace
}  // namespace kaz::test
