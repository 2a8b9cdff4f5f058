#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mp/WireLink.h"

namespace kaz {
namespace {

// Links that end on a bad address end from the loop: their `closed` handlers are the
// loop's ready work.
struct EndingLinks {
    IoLoop loop;
    std::vector<std::string> causes;
    std::vector<std::unique_ptr<WireLink>> links;

    explicit EndingLinks(int count) {
        for (int i = 0; i < count; ++i) {
            links.push_back(std::make_unique<WireLink>(
                loop, WireLink::Handlers{{}, {}, [this](const std::string& cause, bool) {
                                             causes.push_back(cause);
                                         }}));
            links.back()->open("not a url", LinkSettings{});
        }
    }
};

TEST(IoLoop, WaitForRunsEveryReadyHandlerOfTheLinksSharingIt) {
    EndingLinks ending(3);
    EXPECT_TRUE(ending.causes.empty());  // nothing runs outside the loop
    EXPECT_EQ(ending.loop.waitFor(5.0), 3U);
    EXPECT_EQ(ending.causes.size(), 3U);
    // With nothing left the loop has no work: the wait comes back at once, running none.
    EXPECT_EQ(ending.loop.waitFor(5.0), 0U);
    EXPECT_EQ(ending.causes.size(), 3U);
}

}  // namespace
}  // namespace kaz
