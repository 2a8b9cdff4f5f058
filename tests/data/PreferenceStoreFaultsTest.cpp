// The preferences when their store misbehaves: copies of the game started together on a
// fresh folder, a folder that cannot be read or written, a process at its open-file limit,
// a store with a damaged page.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/store/KeyValueStore.h"
#include "store/TempFolder.h"
#include "store/Unprivileged.h"

namespace kaz {
namespace {

using PM = PreferenceManager;

// The expected number of acknowledged writes is built on this: 2 copies over 30 trials must
// acknowledge 2 * 30 * 10 = 600.
constexpr int kWritesPerCopy = 10;

// Each copy writes under keys of its own, such as "copy1.3" for copy 1's write 3. No copy can
// overwrite another's value, so an acknowledged key that is missing later is a loss and not a
// normal overwrite.
std::string copyKey(int copy, int write) {
    return "copy" + std::to_string(copy) + "." + std::to_string(write);
}

// One copy of the game: the preferences' first start, then writes of its own, each one
// acknowledged when it returns without error. Answers with the writes acknowledged.
[[noreturn]] void runCopy(const std::filesystem::path& folder, int copy, int barrier, int answer) {
    char go = 0;
    // Returns when the parent lets every copy go at once (or has gone: then at once).
    [[maybe_unused]] const ssize_t released = read(barrier, &go, 1);
    auto app = App::headless(1);
    PM::useDataFolder(*app, folder);
    app->sceneRoot().createChild("Prefs").addComponent<PM>();
    // A copy left with its preferences in memory saves nothing: it answers so.
    std::string acknowledged = PM::store(*app).file().empty() ? "memory " : "";
    for (int k = 0; k < kWritesPerCopy; ++k) {
        if (PM::store(*app).setInt(copyKey(copy, k), k)) {
            acknowledged += std::to_string(k) + " ";
        }
    }
    // A parent that has gone hears nothing, which it would count as no writes.
    [[maybe_unused]] const ssize_t told = write(answer, acknowledged.data(), acknowledged.size());
    _exit(0);
}

// Sums over all trials of one run. Each lost write is also counted in acknowledged.
struct Trials {
    int acknowledged = 0;
    int lost = 0;
    int failedCopies = 0;
};

// Starts `copies` copies at one moment on a fresh folder, `trials` times over.
Trials startCopiesTogether(int copies, int trials) {
    Trials totals;
    for (int trial = 0; trial < trials; ++trial) {
        testing::TempFolder folder;
        int barrier[2];
        if (pipe(barrier) != 0) {
            ++totals.failedCopies;
            continue;
        }
        std::vector<std::pair<pid_t, int>> children;
        for (int copy = 0; copy < copies; ++copy) {
            int answer[2];
            // Copies that were not started because of this are added to the failures after the
            // loop over the children.
            if (pipe(answer) != 0) {
                break;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                // A child that kept its inherited write end would hold the barrier open for itself
                // and the others, and no read would return.
                close(barrier[1]);
                close(answer[0]);
                // A copy that hangs is killed by SIGALRM after 30 seconds. The parent then sees
                // its pipe close and a status that is not a normal exit, and counts a failed copy
                // instead of waiting forever.
                alarm(30);
                runCopy(folder.path(), copy, barrier[0], answer[1]);
            }
            // The parent's write end has to go, or reading the answer would never reach
            // end-of-file. Closing it before the next fork also keeps later copies from inheriting
            // it.
            close(answer[1]);
            children.emplace_back(pid, answer[0]);
        }
        close(barrier[0]);
        close(barrier[1]);  // every copy's read returns now

        std::map<int, std::vector<int>> acknowledged;
        for (std::size_t copy = 0; copy < children.size(); ++copy) {
            auto [pid, fd] = children[copy];
            std::string text;
            char buffer[256];
            ssize_t n = 0;
            // Reads until the copy has closed its end, so the answer is complete before the
            // process is waited for.
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
            close(fd);
            int status = 0;
            waitpid(pid, &status, 0);
            if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++totals.failedCopies;
            }
            // Such a copy fails the run even if it exited normally, and none of its writes are
            // counted.
            if (text.rfind("memory", 0) == 0) {
                ++totals.failedCopies;
                continue;
            }
            std::istringstream in(text);
            for (int k = 0; in >> k;) {
                acknowledged[static_cast<int>(copy)].push_back(k);
            }
        }
        // If 4 copies were asked for and only 3 are in the list, this adds 1.
        totals.failedCopies += copies - static_cast<int>(children.size());

        // Opened only after all copies have been waited for, so it shows what is left on disk. If
        // the store cannot be opened, every acknowledged write counts as lost.
        auto opened = KeyValueStore::openOrRecover(folder.path() / PM::STORE_FILE_NAME);
        for (const auto& [copy, writes] : acknowledged) {
            for (int k : writes) {
                ++totals.acknowledged;
                const bool kept = opened.store && opened.store->getInt(copyKey(copy, k)) == k;
                totals.lost += kept ? 0 : 1;
            }
        }
    }
    return totals;
}

// An unset variable, text that is not a number, zero and negative values all give the fallback,
// since atoi answers 0 for text without a leading number.
int trialsFromEnvironment(int fallback) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any copy starts
    const char* given = std::getenv("KAZ_STORE_TRIALS");
    const int n = given != nullptr ? std::atoi(given) : 0;
    return n > 0 ? n : fallback;
}

// Copies that start together used to lose writes: the second one's first-launch check ran
// before the first one's set-up was committed, and its set-up then wiped what the first
// had written since.
TEST(PreferenceCopies, StartedTogetherOnAFreshFolderLoseNoAcknowledgedWrite) {
    for (const int copies : {2, 4}) {
        const int trials = trialsFromEnvironment(copies == 2 ? 30 : 15);
        const Trials result = startCopiesTogether(copies, trials);
        std::cout << "copies=" << copies << " trials=" << trials
                  << " acknowledged=" << result.acknowledged << " lost=" << result.lost
                  << " failed_copies=" << result.failedCopies << "\n";
        EXPECT_EQ(result.failedCopies, 0) << copies << " copies";
        // Without this check a run in which no write was accepted would pass, having nothing to
        // lose.
        EXPECT_EQ(result.acknowledged, copies * trials * kWritesPerCopy) << copies << " copies";
        EXPECT_EQ(result.lost, 0) << copies << " copies";
    }
}

// Maps each entry's name to its size, with 0 for anything but a regular file. Comparing two such
// maps reveals entries that were added, removed, renamed or resized, but not a change of content
// that keeps the size.
std::map<std::string, std::uintmax_t> names(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        found[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0U;
    }
    return found;
}

// A store from an earlier run that holds the player's name.
void earlierRun(const std::filesystem::path& folder) {
    auto app = App::headless(1);
    PM::useDataFolder(*app, folder);
    app->sceneRoot().addComponent<PM>();
    PM::setPlayerName(*app, "Kept");
}

TEST(PreferenceStoreFaults, AnUnreadableFolderStartsTheGameAtOnceAndSaysWhy) {
    testing::TempFolder root;
    // Other users may pass through the root folder without listing it. The unprivileged child can
    // therefore reach the data folder, and only that folder's own mode stops it.
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    const auto data = root.path() / "kaz";
    earlierRun(data);
    const auto before = names(data);
    std::filesystem::permissions(data, std::filesystem::perms::none);

    const auto answer = testing::inUnprivilegedChild([&data] {
        std::error_code ec;
        // The error_code overload answers false instead of throwing when access is denied. Finding
        // the file means the mode is not enforced for this user, so the test has nothing to check.
        if (std::filesystem::exists(data / PM::STORE_FILE_NAME, ec)) {
            return std::string("readable");
        }
        const auto started = std::chrono::steady_clock::now();
        auto app = App::headless(1);
        PM::useDataFolder(*app, data);
        app->sceneRoot().addComponent<PM>();
        const PM::SavingStatus& status = PM::savingStatus(*app);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        PM::setCoins_fb(*app, 77);  // kept for the run
        // The child's objects are out of the parent's reach, so all it learned travels back as one
        // string of seven fields.
        return std::string(status.saved ? "saved" : "not saved") + "|" + status.folder + "|" +
               status.reason + "|" + PM::playerName(*app) + "|" +
               std::to_string(PM::coins_fb(*app)) + "|" + PM::savingProblem(*app) + "|" +
               std::to_string(ms);
    });
    // Restored before the first assertion that can leave the test, so a failure or a skip does not
    // leave a locked folder behind. The listing further down needs it too.
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    ASSERT_TRUE(answer) << "the game did not start";
    if (*answer == "readable") {
        GTEST_SKIP() << "this user reads folders whatever their mode";
    }
    std::vector<std::string> fields;
    std::istringstream in(*answer);
    for (std::string field; std::getline(in, field, '|');) {
        fields.push_back(field);
    }
    // Guards the indexing below, and would also catch a separator inside one of the values.
    ASSERT_EQ(fields.size(), 7U) << *answer;
    EXPECT_EQ(fields[0], "not saved");
    EXPECT_EQ(fields[1], data.string());
    EXPECT_EQ(fields[2], "Permission denied");
    EXPECT_EQ(fields[3], "GUEST");  // the first-launch values, in memory
    EXPECT_EQ(fields[4], "77");
    EXPECT_EQ(fields[5], "Preferences cannot be saved in " + data.string() + ": Permission denied");
    std::cout << "unreadable data folder: preferences ready, saying why, after " << fields[6]
              << " ms\n";

    EXPECT_EQ(names(data), before);  // nothing moved, made or deleted
    auto app = App::headless(1);
    PM::useDataFolder(*app, data);
    EXPECT_EQ(PM::playerName(*app), "Kept");
    EXPECT_TRUE(PM::savingStatus(*app).saved);
}

// Makes a folder and what is in it belong to the user that inUnprivilegedChild runs as.
void handToTheChildsUser(const std::filesystem::path& folder) {
    if (geteuid() != 0) {
        return;  // the child runs as this user, who owns them already
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
}

// A data folder of the player's own that it may read but not write (mode 555), with or
// without a store from an earlier run: the log and the title's line give the real cause.
TEST(PreferenceStoreFaults, AReadOnlyFolderIsReportedAsPermissionDenied) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier store" : "a fresh folder");
        testing::TempFolder root;
        std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
        const auto data = root.path() / "kaz";
        if (earlier) {
            earlierRun(data);
        } else {
            std::filesystem::create_directory(data);
        }
        handToTheChildsUser(data);
        const auto before = names(data);
        std::filesystem::permissions(
            data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                      std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                      std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        const auto answer = testing::inUnprivilegedChild([&data] {
            auto app = App::headless(1);
            std::string logged;
            app->logger().setSink(
                [&logged](std::string_view line) { logged.append(line).append("\n"); });
            PM::useDataFolder(*app, data);
            app->sceneRoot().addComponent<PM>();
            return PM::savingStatus(*app).reason + "|" + PM::savingProblem(*app) + "|" + logged;
        });
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        ASSERT_TRUE(answer) << "the game did not start";
        const std::size_t bar = answer->find('|');
        const std::size_t bar2 = answer->find('|', bar + 1);
        ASSERT_NE(bar2, std::string::npos) << *answer;
        EXPECT_EQ(answer->substr(0, bar), "Permission denied");
        EXPECT_EQ(answer->substr(bar + 1, bar2 - bar - 1),
                  "Preferences cannot be saved in " + data.string() + ": Permission denied");
        const std::string logged = answer->substr(bar2 + 1);
        EXPECT_NE(logged.find("(Permission denied)"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("No such file"), std::string::npos) << logged;
        EXPECT_EQ(names(data), before);  // nothing moved, made or deleted
    }
}

// A profile of 2,017 entries: the first start's, the player's name and coins, and notes.
constexpr int kNotes = 2006;
void profileOf2017Entries(const std::filesystem::path& folder) {
    auto app = App::headless(1);
    PM::useDataFolder(*app, folder);
    app->sceneRoot().addComponent<PM>();
    PM::setPlayerName(*app, "Kept");
    PM::setCoins_fb(*app, 4242);
    KeyValueStore& store = PM::store(*app);
    ASSERT_TRUE(store.group([&] {
        for (int i = 0; i < kNotes; ++i) {
            store.setText("note." + std::to_string(i), "value of note " + std::to_string(i));
        }
    }));
    ASSERT_EQ(store.size(), 2017U);
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites the first 16 bytes of the page (past the first) whose rows hold `text`, or of
// the page `page` (from 1) when `text` is empty; gives the page's number.
std::size_t damagePage(const std::filesystem::path& file, const std::string& text,
                       std::size_t page = 0) {
    constexpr std::size_t kPage = 4096;
    if (!text.empty()) {
        const std::size_t at = fileBytes(file).find(text, kPage);
        if (at == std::string::npos) {
            return 0;
        }
        page = at / kPage + 1;
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>((page - 1) * kPage));
    out.write("0123456789abcdef", 16);
    return page;
}

// The rows a plain read of the whole table gives before it meets the damage.
int plainRead(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    int n = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT key, value FROM entries NOT INDEXED", -1, &rows, nullptr) ==
            SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            ++n;
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return n;
}

// One damaged page no longer starts the player afresh: what can still be read is kept in
// the new store, the damaged file is kept aside as it was, and the title's line says what
// was kept and what lost.
TEST(PreferenceStoreFaults, ADamagedPageKeepsWhatCanStillBeReadAndSaysWhatWasLost) {
    struct Case {
        const char* name;
        std::string rowsOf;  // the page whose rows hold this text; empty: `page`
        std::size_t page;
        bool someKept;
        std::string playerName;  // after the start
        std::int64_t coins;
        std::string said;  // what the line says of the name and coins
    };
    const Case cases[] = {
        {"a page of notes", "note.1000value of note 1000", 0, true, "Kept", 4242,
         "(name and coins kept)"},
        {"the page of the player's own rows", "playerNameKept", 0, true, "GUEST", 10000,
         "(name and coins lost)"},
        {"the table's top page", "", 2, false, "GUEST", 10000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        profileOf2017Entries(folder.path());
        const auto file = folder.path() / PM::STORE_FILE_NAME;
        ASSERT_GT(damagePage(file, c.rowsOf, c.page), 1U);
        const int plain = plainRead(file);
        const std::string damaged = fileBytes(file);

        auto app = App::headless(1);
        std::vector<std::string> log;
        app->logger().setSink([&log](std::string_view line) { log.emplace_back(line); });
        PM::useDataFolder(*app, folder.path());
        app->sceneRoot().addComponent<PM>();

        EXPECT_EQ(PM::playerName(*app), c.playerName);
        EXPECT_EQ(PM::coins_fb(*app), c.coins);
        const std::size_t kept = PM::store(*app).size();
        std::filesystem::path aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().find(".broken-") != std::string::npos) {
                EXPECT_TRUE(aside.empty()) << "one file aside, no log or shared memory beside it";
                aside = entry.path();
            }
        }
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(fileBytes(aside), damaged) << "kept as it was";
        const std::string line = PM::savingProblem(*app);
        EXPECT_TRUE(PM::savingStatus(*app).saved);
        std::cout << c.name << ": plain read " << plain << " rows, kept " << kept << ": " << line
                  << "\n";
        if (c.someKept) {
            // Everything but the damaged page's rows, far more than a plain read gives.
            EXPECT_GT(kept, 1800U);
            EXPECT_GT(kept, static_cast<std::size_t>(plain));
            EXPECT_EQ(PM::store(*app).getText("note.2005"), "value of note 2005");
            EXPECT_EQ(line.rfind("Saved data was damaged: ", 0), 0U) << line;
            EXPECT_NE(line.find(" of 2017 entries kept, "), std::string::npos) << line;
            EXPECT_NE(line.find(c.said), std::string::npos) << line;
        } else {
            EXPECT_EQ(kept, 11U) << "the first start's values";
            EXPECT_EQ(line.rfind("Saved data was damaged: none of it could be read", 0), 0U)
                << line;
        }
        EXPECT_NE(line.find("the damaged file is kept as " + aside.filename().string()),
                  std::string::npos)
            << line;
        ASSERT_EQ(log.size(), 1U);
        EXPECT_NE(log[0].find("entries read from it"), std::string::npos) << log[0];

        // The next start finds a sound store with what was kept, and says nothing more.
        app.reset();
        auto next = App::headless(1);
        PM::useDataFolder(*next, folder.path());
        next->sceneRoot().addComponent<PM>();
        EXPECT_EQ(PM::store(*next).size(), kept);
        EXPECT_EQ(PM::playerName(*next), c.playerName);
        EXPECT_EQ(PM::savingProblem(*next), "");
    }
}

TEST(PreferenceStoreFaults, AStoreOpenedAtTheOpenFileLimitIsLeftForTheNextStart) {
    testing::TempFolder folder;
    earlierRun(folder.path());
    const auto before = names(folder.path());

    auto app = App::headless(1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup gives the lowest free descriptor, and a soft limit of that number rules it out. With 0
    // to 4 in use it returns 5, and a limit of 5 allows only 0 to 4, so the next open fails. The
    // app is created earlier, outside the limit.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit atLimit = saved;
    atLimit.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &atLimit), 0);
    PM::useDataFolder(*app, folder.path());
    app->sceneRoot().addComponent<PM>();
    const PM::SavingStatus status = PM::savingStatus(*app);
    const std::string name = PM::playerName(*app);
    // Lifted before the checks, because listing the folder needs a descriptor itself.
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(status.saved);
    EXPECT_EQ(status.folder, folder.path().string());
    EXPECT_EQ(status.reason, "Too many open files");
    EXPECT_EQ(name, "GUEST");
    // The failed open must not be taken for a damaged store: the files keep their names and sizes,
    // and the next start finds the name in them.
    EXPECT_EQ(names(folder.path()), before);

    auto next = App::headless(1);
    PM::useDataFolder(*next, folder.path());
    next->sceneRoot().addComponent<PM>();
    EXPECT_EQ(PM::playerName(*next), "Kept");
    EXPECT_TRUE(PM::savingStatus(*next).saved);
    EXPECT_EQ(PM::savingProblem(*next), "");
}

}  // namespace
}  // namespace kaz
