// A canary token: after a login, a request that fails and a logout, the token's text is in
// no log line, no file of the data folder and no URL the host saw; it went only in the
// Authorization header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/LoginFixture.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

constexpr const char* kCanary = "CANARY-tok-7f3a9c21";

bool fileHolds(const std::filesystem::path& file, std::string_view needle) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str().find(needle) != std::string::npos;
}

struct Canary : LoginFixture {
    void SetUp() override {
        LoginFixture::SetUp();
        PM::useDataFolder(*app, folder.path());
        const std::lock_guard lock(host.mutex);
        host.token = kCanary;
    }
    testing::TempFolder folder;
};

TEST_F(Canary, TheTokenIsInNoLogLineFileOrUrl) {
    logIn();
    ASSERT_TRUE(service().isLoggedIn());
    // A request that fails while logged in: the picture is gone.
    {
        const std::lock_guard lock(host.mutex);
        host.pictureMode = test::TestHost::PictureMode::Missing;
    }
    tap(L::PROFILE_BADGE);
    settle();
    tap(L::FB_LOGIN);  // logs out
    settle();
    ASSERT_FALSE(service().isLoggedIn());
    app.reset();  // the store's files are closed and complete

    bool carried = false;
    for (const auto& seen : host.seen()) {
        EXPECT_EQ(seen.target.find(kCanary), std::string::npos) << seen.target;
        EXPECT_EQ(seen.body.find(kCanary), std::string::npos) << seen.path;
        for (const auto& [name, value] : seen.headers) {
            if (value.find(kCanary) != std::string::npos) {
                EXPECT_EQ(name, "Authorization");
                carried = true;
            }
        }
    }
    EXPECT_TRUE(carried);  // the canary did travel, in its header
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find(kCanary), std::string::npos) << line;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_FALSE(fileHolds(entry.path(), kCanary)) << entry.path();
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kaz
