// The status port as an operator's tools read it: the metrics page in the Prometheus text
// format (checked by promtool) with the figures of known traffic, the key=value page at `/`
// agreeing with it, health and readiness (the connection limit), and what other paths and
// methods get.
#include <gtest/gtest.h>

#include "MpFixture.h"
#include "StatusPort.h"
#include "relay/CallTimes.h"

namespace kaz::test {
namespace {

TEST(MpMetrics, ThePageIsPrometheusTextWithTheFiguresOfKnownTraffic) {
    TestServer server({}, true);
    const std::uint16_t port = server.server().adminPort();
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &b, &c});
    seat({&a, &b}, "room");
    for (int i = 0; i < 3; ++i) {
        a->call("m", {}, CallTarget::Others);
    }
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.calls.size() == 3; }));
    b->leaveRoom();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("memberLeft:2"); }));
    a->call("toLeaver", {}, CallTarget::Member, 2);  // refused: that member has left
    roundTrip(a);
    c->joinRoom("nowhere");  // refused: no such room
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.sawPrefix("joinFailed:"); }));

    const HttpReply reply = httpGet(port, "/metrics");
    ASSERT_EQ(reply.status, 200) << reply.head;
    EXPECT_NE(reply.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const std::string& page = reply.body;

    struct Expected {
        const char* sample;
        double value;
    };
    // The round trip is a call to itself.
    for (const Expected& e :
         {Expected{"kaz_connections", 3}, Expected{"kaz_rooms", 1}, Expected{"kaz_members", 1},
          Expected{"kaz_away_members", 0}, Expected{"kaz_calls_relayed_total", 4},
          Expected{"kaz_calls_refused_total", 1},
          Expected{"kaz_refusals_total{reason=\"member_left\"}", 1},
          Expected{"kaz_refusals_total{reason=\"no_room\"}", 1},
          Expected{"kaz_refusals_total{reason=\"call_rate\"}", 0},
          Expected{"kaz_named_refused_total", 1}, Expected{"kaz_seat_seconds_count", 2},
          Expected{"kaz_redis_state{state=\"off\"}", 1},
          Expected{"kaz_redis_state{state=\"up\"}", 0}, Expected{"kaz_draining", 0},
          Expected{"kaz_ready", 1}}) {
        EXPECT_EQ(metric(page, e.sample), e.value) << e.sample;
    }
    // Every frame the server wrote has its delivery time; the buckets hold them all.
    const auto delivered = metric(page, "kaz_delivery_seconds_count");
    ASSERT_TRUE(delivered.has_value());
    EXPECT_GE(*delivered, 3 + 1);  // the relayed calls and the round trip, at least
    EXPECT_EQ(metric(page, "kaz_delivery_seconds_bucket{le=\"+Inf\"}"), delivered);
    EXPECT_EQ(metric(page, "kaz_seat_seconds_bucket{le=\"+Inf\"}"), 2);
    for (const char* positive :
         {"kaz_received_bytes_total", "kaz_sent_bytes_total", "kaz_replay_bytes", "kaz_heap_bytes",
          "kaz_resident_memory_bytes", "kaz_delivery_seconds_sum"}) {
        EXPECT_GT(metric(page, positive).value_or(0), 0) << positive;
    }

    // The key=value page is still at `/`, its figures the same as the metrics page's.
    const HttpReply status = httpGet(port, "/");
    ASSERT_EQ(status.status, 200);
    const std::string again = httpGet(port, "/metrics").body;
    struct Same {
        const char* key;
        const char* sample;
    };
    for (const Same& same :
         {Same{"connections", "kaz_connections"}, Same{"rooms", "kaz_rooms"},
          Same{"members", "kaz_members"}, Same{"calls_relayed", "kaz_calls_relayed_total"},
          Same{"calls_refused", "kaz_calls_refused_total"},
          Same{"named_refused", "kaz_named_refused_total"},
          Same{"accept_failures", "kaz_accept_failures_total"},
          Same{"away_members", "kaz_away_members"}, Same{"resumes", "kaz_resumes_total"}}) {
        EXPECT_EQ(statusFigure(status.body, same.key), metric(again, same.sample)) << same.key;
    }
    EXPECT_NE(status.body.find("redis: off\n"), std::string::npos);

    // Last, as it may be skipped: the format, as Prometheus's own checker reads it.
    const auto verdict = promtoolCheck(page);
    if (!verdict) {
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus, listed in "
                        "scripts/packages.txt): the page's format was not checked";
    }
    EXPECT_EQ(verdict->status, 0) << verdict->output << page;
    EXPECT_EQ(verdict->output, "") << page;
}

// A call's relay time is taken once, when its last receiver's copy is written, however many
// members it reaches; calls that name their method by a string have none.
TEST(MpMetrics, EachNumberedCallHasOneRelayTimeByItsNumber) {
    TestServer server({}, true);
    const std::uint16_t port = server.server().adminPort();
    Peer a(server.url()), b(server.url()), c(server.url());
    for (Peer* peer : {&a, &b, &c}) {
        (*peer)->numberMethods({"deal", "turn"});
    }
    connectAll({&a, &b, &c});
    seat({&a, &b, &c}, "room");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a->call("turn", {}, CallTarget::Others));
    }
    ASSERT_TRUE(b->call("deal", {}, CallTarget::All));  // to its sender too
    ASSERT_TRUE(a->call("named", {}, CallTarget::Others));
    ASSERT_TRUE(
        pumpUntil({&a, &b, &c}, [&] { return b.calls.size() == 5 && c.calls.size() == 5; }));

    const std::string status = httpGet(port, "/").body;
    EXPECT_EQ(statusFigure(status, "call_relay_1_count"), 3) << status;
    EXPECT_EQ(statusFigure(status, "call_relay_0_count"), 1) << status;
    double inBuckets = 0;
    for (const std::uint32_t bound : server::CallTimes::kBoundsMicros) {
        inBuckets +=
            statusFigure(status, "call_relay_1_us_le_" + std::to_string(bound)).value_or(0);
    }
    inBuckets += statusFigure(status, "call_relay_1_us_le_inf").value_or(0);
    EXPECT_EQ(inBuckets, 3) << status;
    EXPECT_GT(statusFigure(status, "call_relay_1_us_sum").value_or(0), 0) << status;
    EXPECT_EQ(status.find("call_relay_named"), std::string::npos) << status;

    const std::string page = httpGet(port, "/metrics").body;
    EXPECT_EQ(metric(page, "kaz_call_relay_seconds_count{method=\"1\"}"), 3) << page;
    EXPECT_EQ(metric(page, "kaz_call_relay_seconds_bucket{method=\"1\",le=\"+Inf\"}"), 3) << page;
    EXPECT_EQ(metric(page, "kaz_call_relay_seconds_bucket{method=\"0\",le=\"+Inf\"}"), 1) << page;
    const auto verdict = promtoolCheck(page);
    if (!verdict) {
        GTEST_SKIP() << "promtool is not installed: the page's format was not checked";
    }
    EXPECT_EQ(verdict->status, 0) << verdict->output << page;
    EXPECT_EQ(verdict->output, "") << page;
}

struct PathCase {
    const char* name;
    const char* method;
    const char* path;
    const char* headers;
    int status;
    const char* body;  // the start of the body
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class MpStatusPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(MpStatusPaths, EachPathAnswersByItsRole) {
    const PathCase& c = GetParam();
    TestServer server({}, true);
    const HttpReply reply = httpRequest(server.server().adminPort(), c.method, c.path, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.head;
    EXPECT_EQ(reply.body.rfind(c.body, 0), 0U) << reply.body;
    // None of these drains the node.
    EXPECT_EQ(httpGet(server.server().adminPort(), "/readyz").status, 200);
    EXPECT_FALSE(server.server().draining());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MpStatusPaths,
    ::testing::Values(PathCase{"StatusPage", "GET", "/", "", 200, "connections=0\n"},
                      PathCase{"Metrics", "GET", "/metrics?x=1", "", 200, "# HELP kaz_"},
                      PathCase{"Health", "GET", "/healthz", "", 200, "ok\n"},
                      PathCase{"HeadOfHealth", "HEAD", "/healthz", "", 200, ""},
                      PathCase{"Ready", "GET", "/readyz", "", 200, "ready\n"},
                      PathCase{"OtherPath", "GET", "/status", "", 404, "not found"},
                      PathCase{"BelowMetrics", "GET", "/metrics/x", "", 404, "not found"},
                      PathCase{"PostToAPage", "POST", "/metrics", "", 405, "use GET"},
                      PathCase{"GetOfDrain", "GET", "/drain", "", 405, "use POST"},
                      PathCase{"DrainFromAWebPage", "POST", "/drain",
                               "Origin: http://example.org\r\n", 403, "not from a web page"},
                      PathCase{"NotHttp", "hello", "", "", 400, "bad request"}),
    [](const ::testing::TestParamInfo<PathCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(MpStatusPort, NotReadyAtTheConnectionLimitAndReadyBelowIt) {
    server::Limits limits;
    limits.maxConnections = 2;
    TestServer server(limits, true);
    const std::uint16_t port = server.server().adminPort();
    Peer a(server.url()), b(server.url());
    connectAll({&a});
    EXPECT_EQ(httpGet(port, "/readyz").status, 200);
    connectAll({&b});
    const HttpReply full = httpGet(port, "/readyz");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, "not ready: at the connection limit\n");
    EXPECT_EQ(httpGet(port, "/healthz").status, 200);
    EXPECT_EQ(metric(httpGet(port, "/metrics").body, "kaz_ready"), 0);
    b->disconnect();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return server.server().stats().connections == 1; }));
    EXPECT_EQ(httpGet(port, "/readyz").status, 200);
}

}  // namespace
}  // namespace kaz::test
