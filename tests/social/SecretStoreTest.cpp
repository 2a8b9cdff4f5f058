// Where the login's token is kept: in memory, and in the desktop's keyring when one runs.
// The keyring case runs under its own D-Bus session with a keyring daemon of its own
// (scripts in tests/social/with-keyring.sh); elsewhere it says why it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/social/SecretStore.h"

namespace kaz {
namespace {

void keepsAndForgets(SecretStore& store) {
    EXPECT_FALSE(store.load("kaz-test host").has_value());
    ASSERT_TRUE(store.save("kaz-test host", R"({"access_token":"abc"})"));
    EXPECT_EQ(store.load("kaz-test host"), R"({"access_token":"abc"})");
    ASSERT_TRUE(store.save("kaz-test host", "second"));
    EXPECT_EQ(store.load("kaz-test host"), "second");
    EXPECT_FALSE(store.load("kaz-test other").has_value());
    store.forget("kaz-test host");
    EXPECT_FALSE(store.load("kaz-test host").has_value());
}

TEST(SecretStore, MemoryKeepsAndForgets) {
    auto store = SecretStore::memory();
    EXPECT_EQ(store->kind(), "memory");
    keepsAndForgets(*store);
}

TEST(SecretStore, TheDesktopKeyringKeepsAndForgets) {
    if (std::getenv("KAZ_KEYRING_SESSION") == nullptr) {
        GTEST_SKIP() << "runs only inside its own keyring session (tests/social/with-keyring.sh)";
    }
    std::string why;
    auto store = SecretStore::desktop(why);
    ASSERT_NE(store, nullptr) << why;
    EXPECT_EQ(store->kind(), "desktop keyring");
    keepsAndForgets(*store);
}

TEST(SecretStore, NoSessionBusMeansNoDesktopStore) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = bus != nullptr ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string why;
    EXPECT_EQ(SecretStore::desktop(why), nullptr);
    EXPECT_FALSE(why.empty());
    if (bus != nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    }
}

}  // namespace
}  // namespace kaz
