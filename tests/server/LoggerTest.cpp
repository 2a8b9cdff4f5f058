// The server's log lines: a level on every line, plain text or one JSON object a line
// that any JSON reader takes (whatever bytes a message holds), and a log file opened
// again by its name after a rotation moved it away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/Logger.h"

namespace kaz::server {
namespace {

// 2027-01-04T00:22:00.250Z
const auto kMoment =
    std::chrono::system_clock::time_point(std::chrono::milliseconds(1799022120250));

TEST(ServerLog, PlainLinesHaveTimeLevelMessageAndFields) {
    struct Case {
        LogRecord record;
        const char* line;
    };
    const std::vector<Case> cases = {
        {{LogLevel::info, "listening on 127.0.0.1:7350", {}},
         "2027-01-04T00:22:00Z info listening on 127.0.0.1:7350"},
        {{LogLevel::warning,
          "closing connection 3: too many messages per second",
          {{"connection", "3", true}, {"address", "10.0.0.9"}}},
         "2027-01-04T00:22:00Z warning closing connection 3: too many messages per second "
         "connection=3 address=10.0.0.9"},
        {{LogLevel::error, "reload refused", {{"cause", "a \"b\" c"}}},
         "2027-01-04T00:22:00Z error reload refused cause=\"a \\\"b\\\" c\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logger::line(LogFormat::plain, c.record, kMoment), c.line);
    }
}

TEST(ServerLog, JsonLinesAreOneObjectEachWhateverTheMessageHolds) {
    const std::string odd = std::string("quote \" backslash \\ tab \t newline \n bell \x07 ") +
                            "bad \xff\xfe utf-8 \xc3\xa9 end";
    const LogRecord record{
        LogLevel::warning, odd, {{"connection", "12", true}, {"address", "::1"}, {"room", "r\"1"}}};
    const std::string line = Logger::line(LogFormat::json, record, kMoment);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const auto object = nlohmann::json::parse(line);
    EXPECT_EQ(object.at("time").get<std::string>(), "2027-01-04T00:22:00.250Z");
    EXPECT_EQ(object.at("level").get<std::string>(), "warning");
    EXPECT_EQ(object.at("connection"), 12);
    EXPECT_EQ(object.at("address").get<std::string>(), "::1");
    EXPECT_EQ(object.at("room").get<std::string>(), "r\"1");
    const std::string message = object.at("message");
    EXPECT_EQ(message,
              "quote \" backslash \\ tab \t newline \n bell \x07 bad \xef\xbf\xbd\xef\xbf\xbd "
              "utf-8 \xc3\xa9 end");
}

TEST(ServerLog, TheFileIsOpenedAgainByItsNameAfterItWasMovedAway) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("kaz-log-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "server.log";
    std::ostringstream err;
    Logger log(err);
    log.open(LogFormat::plain, path.string());
    log.write(LogLevel::info, "before the rotation");
    std::filesystem::rename(path, dir / "server.log.1");
    log.write(LogLevel::info, "still the old file");
    log.open(LogFormat::json, path.string());
    log.write(LogLevel::info, "after the rotation");

    const auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string old = read(dir / "server.log.1");
    EXPECT_NE(old.find(" info before the rotation\n"), std::string::npos) << old;
    EXPECT_NE(old.find(" info still the old file\n"), std::string::npos) << old;
    const std::string fresh = read(path);
    EXPECT_EQ(nlohmann::json::parse(fresh).at("message").get<std::string>(), "after the rotation")
        << fresh;
    EXPECT_NE(err.str().find("before the rotation"), std::string::npos);

    // A file that cannot be opened is named with the cause; the one in use stays.
    EXPECT_THROW(
        {
            try {
                log.open(LogFormat::plain, (dir / "no-such-dir" / "x.log").string());
            } catch (const LogFileError& error) {
                EXPECT_NE(std::string(error.what()).find("no-such-dir/x.log: No such file"),
                          std::string::npos)
                    << error.what();
                throw;
            }
        },
        LogFileError);
    log.write(LogLevel::info, "kept");
    EXPECT_NE(read(path).find("kept"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kaz::server
