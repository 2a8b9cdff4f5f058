/*
 * Exercises a key-value store backed by SQLite, in memory and on files in temporary folders.
 * Opening a file has three outcomes that the cases tell apart: a store, a fresh store with the
 * unusable file renamed aside (movedTo), or no store, with a reason given and whatever stood at
 * the path left alone. Writes made through one connection are read through a second one, which
 * shows what has really been committed. Plain sqlite3 connections prepare the foreign schemas,
 * locks, triggers and rule-breaking rows. The two parameterised suites take function pointers that
 * build the file or the obstacle and then run one shared body on it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/KeyValueStore.h"
#include "store/TempFolder.h"
#include "store/Unprivileged.h"

namespace kaz {
namespace {

using testing::TempFolder;

// Gives the bytes exactly as they lie on disk. A path that cannot be opened gives an empty string
// instead of an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before the next step opens the file.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Opens a file that is expected to be sound. The check is non-fatal and looks only at movedTo, so
// a failed open still returns, with a null pointer. The caller owns the store; in calls such as
// openFile(file)->getInt(...) it is closed at the end of that statement.
std::unique_ptr<KeyValueStore> openFile(const std::filesystem::path& file) {
    KeyValueStore::OpenResult opened = KeyValueStore::openOrRecover(file);
    EXPECT_FALSE(opened.movedTo) << opened.problem;
    return std::move(opened.store);
}

TEST(KeyValueStore, KeepsEachKindAndReadsNothingForAnotherKind) {
    auto store = KeyValueStore::inMemory();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->setInt("i", -7));
    EXPECT_TRUE(store->setFloat("f", 0.75F));
    EXPECT_TRUE(store->setText("t", "text"));

    EXPECT_EQ(store->getInt("i"), -7);
    EXPECT_EQ(store->getFloat("f"), 0.75F);
    EXPECT_EQ(store->getText("t"), "text");
    // Reads do not convert between kinds: the integer -7 is not offered as -7.0F, nor 0.75F as a
    // truncated 0.
    EXPECT_FALSE(store->getFloat("i"));
    EXPECT_FALSE(store->getText("i"));
    EXPECT_FALSE(store->getInt("f"));
    EXPECT_FALSE(store->getInt("t"));

    // A write of another kind replaces the entry.
    EXPECT_TRUE(store->setText("i", "now text"));
    EXPECT_FALSE(store->getInt("i"));
    EXPECT_EQ(store->getText("i"), "now text");
    // Still three entries (i, f, t), because the text took over the row of "i" and did not add
    // one.
    EXPECT_EQ(store->size(), 3U);
}

TEST(KeyValueStore, ExtremeValuesComeBackExactly) {
    auto store = KeyValueStore::inMemory();
    const std::int32_t ints[] = {INT32_MIN, -1, 0, INT32_MAX};
    // Every float fits a double exactly, so a round trip through SQLite's 8-byte REAL loses
    // nothing, and the comparison can be exact even for 0.1F. 1e-38F lies below the smallest
    // normal float, and 3.4028235e38F is the largest finite one.
    const float floats[] = {-0.0F, 1e-38F, 3.4028235e38F, 0.1F};
    for (std::int32_t v : ints) {
        ASSERT_TRUE(store->setInt("k", v));
        EXPECT_EQ(store->getInt("k"), v);
    }
    for (float v : floats) {
        ASSERT_TRUE(store->setFloat("k", v));
        EXPECT_EQ(store->getFloat("k"), v);
    }
}

TEST(KeyValueStore, AnIntegerWiderThan32BitsIsNoIntEntry) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    ASSERT_TRUE(openFile(file)->setInt("wide", 1));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // The value goes in behind the store's typed setters. 4294967296 is 2 to the power 32, so its
    // low 32 bits are all zero: a read that merely truncated would answer 0, where the store must
    // answer nothing.
    EXPECT_EQ(sqlite3_exec(other, "UPDATE entries SET value = 4294967296 WHERE key = 'wide'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_FALSE(openFile(file)->getInt("wide"));
}

TEST(KeyValueStore, AbsentEntriesReadNothingAndStayAbsent) {
    auto store = KeyValueStore::inMemory();
    EXPECT_FALSE(store->getInt("missing"));
    EXPECT_FALSE(store->getFloat("missing"));
    EXPECT_FALSE(store->getText("missing"));
    EXPECT_FALSE(store->hasKey("missing"));
    // The reads above must not have created entries for the keys they asked about.
    EXPECT_EQ(store->size(), 0U);
}

TEST(KeyValueStore, DeletesOneKeyOrAll) {
    auto store = KeyValueStore::inMemory();
    ASSERT_TRUE(store->setInt("a", 1));
    ASSERT_TRUE(store->setInt("b", 2));
    ASSERT_TRUE(store->deleteKey("a"));
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_TRUE(store->hasKey("b"));
    ASSERT_TRUE(store->deleteAll());
    EXPECT_EQ(store->size(), 0U);
}

// Keys and values that mean something to SQL are stored as they are.
TEST(KeyValueStore, StoresSqlMeaningfulTextVerbatim) {
    // Each text serves both as a key and as a value. The explicit length of 10 keeps the zero byte
    // and what follows it; built from a plain C string, that entry would end after "nul".
    const std::vector<std::string> texts = {
        "'; DROP TABLE entries; --",
        "Robert'); DELETE FROM entries WHERE ('1'='1",
        "\"double\" and 'single' quotes",
        "100% _like_ [brackets] ?1 :name @p $v",
        "line\nbreak\ttab",
        std::string("nul\0inside", 10),
        "ключ 鍵 🔑",
        "",
    };
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    {
        auto store = openFile(file);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->setInt("marker", 1));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Pairs each key with the next text, and the modulo wraps the last one round: with 8
            // texts, index 7 stores texts[0]. Key and value therefore always differ, so mixing the
            // two up would show.
            ASSERT_TRUE(store->setText(texts[i], texts[(i + 1) % texts.size()])) << i;
        }
    }
    auto reopened = openFile(file);
    ASSERT_TRUE(reopened);
    // One entry for each text plus the marker, 9 in all. A lower count would mean that two keys
    // were merged or that a text was run as SQL.
    EXPECT_EQ(reopened->size(), texts.size() + 1);
    EXPECT_EQ(reopened->getInt("marker"), 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(reopened->getText(texts[i]), texts[(i + 1) % texts.size()]) << i;
    }
}

// Each write is committed when it returns: a second connection sees it while the first
// is still open, and so does a reopened store.
TEST(KeyValueStore, EveryWriteIsCommittedBeforeItReturns) {
    TempFolder folder;
    // Neither parent folder exists yet, so opening the store has to create both.
    const auto file = folder.path() / "nested" / "folders" / "store.sqlite";
    auto writer = openFile(file);
    ASSERT_TRUE(writer);
    auto reader = openFile(file);
    ASSERT_TRUE(reader);

    ASSERT_TRUE(writer->setInt("int", 42));
    EXPECT_EQ(reader->getInt("int"), 42);
    ASSERT_TRUE(writer->setFloat("float", 2.5F));
    EXPECT_EQ(reader->getFloat("float"), 2.5F);
    ASSERT_TRUE(writer->setText("text", "hello"));
    EXPECT_EQ(reader->getText("text"), "hello");
    ASSERT_TRUE(writer->deleteKey("int"));
    EXPECT_FALSE(reader->hasKey("int"));
    ASSERT_TRUE(writer->deleteAll());
    EXPECT_EQ(reader->size(), 0U);

    ASSERT_TRUE(writer->setText("last", "kept"));
    // Both connections are closed first, so the last read can only come from the file itself.
    writer.reset();
    reader.reset();
    EXPECT_EQ(openFile(file)->getText("last"), "kept");
}

TEST(KeyValueStore, AGroupOfWritesIsSeenWholeOrNotAtAll) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    auto writer = openFile(file);
    auto reader = openFile(file);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->setText("old", "before"));

    // Starts as true so that a group whose body stops before the check fails the expectation
    // below.
    bool seenHalfway = true;
    const WriteResult done = writer->group([&] {
        // A fatal assertion inside the lambda leaves only the lambda, not the test; the checks
        // after the group catch what it left undone.
        ASSERT_TRUE(writer->deleteAll());
        ASSERT_TRUE(writer->setInt("a", 1));
        // Runs while the group is still open. The reader sees something halfway if the new "a" is
        // already there or the deleted "old" is already gone.
        seenHalfway = reader->hasKey("a") || !reader->hasKey("old");
        ASSERT_TRUE(writer->setText("b", "two"));
    });
    ASSERT_TRUE(done) << done.error;
    EXPECT_FALSE(seenHalfway);  // another connection saw the old store until the commit
    EXPECT_EQ(reader->getInt("a"), 1);
    EXPECT_EQ(reader->getText("b"), "two");
    EXPECT_FALSE(reader->hasKey("old"));

    // A group that stops half way keeps none of its writes.
    EXPECT_THROW(writer->group([&] {
        // The wipe itself succeeds, so finding "a" again afterwards proves that it was rolled back
        // when the exception passed through group() to the caller.
        ASSERT_TRUE(writer->deleteAll());
        throw std::runtime_error("stopped");
    }),
                 std::runtime_error);
    EXPECT_EQ(reader->getInt("a"), 1);
    ASSERT_TRUE(writer->setInt("c", 3));  // the store goes on as before
    EXPECT_EQ(reader->getInt("c"), 3);
}

struct BrokenFileCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only ASCII letters, digits and underscores.
    const char* name;
    // Makes the unusable thing at `file`.
    void (*make)(const std::filesystem::path& file);
};

// The text does not start with SQLite's header string, so SQLite refuses it as not being a
// database.
void makeGarbage(const std::filesystem::path& file) {
    writeFile(file, "this is not a database, just some words that fill a page");
}

// The file inside makes the directory non-empty.
void makeDirectory(const std::filesystem::path& file) {
    std::filesystem::create_directory(file);
    writeFile(file / "inside", "x");
}

void makeForeignDatabase(const std::filesystem::path& file) {
    // A sound SQLite file, but of some other program: its "entries" has other columns.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE entries (a, b); INSERT INTO entries VALUES (1, 2)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Builds a real store, then spoils everything after its first 4096 bytes. The header survives, so
// the file still looks like a database and the damage lies in the pages behind it. The inner block
// closes the store before its file is read and rewritten as raw bytes.
void makeDamagedPages(const std::filesystem::path& file) {
    {
        auto opened = KeyValueStore::openOrRecover(file);
        ASSERT_TRUE(opened.store);
        // 200 values of 300 characters come to at least 60,000 bytes, well over the 12,288 that
        // the size check below asks for.
        const std::string filler(300, 'x');
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(opened.store->setText("key" + std::to_string(i), filler));
        }
    }
    std::string bytes = readFile(file);
    ASSERT_GT(bytes.size(), 3U * 4096U);
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(0xA5);
    }
    writeFile(file, bytes);
}

// The first 16 bytes are the correct header string, with its closing zero added by hand because
// appending a literal would drop it. The other 4080 bytes are 0xFF, so the file passes for SQLite
// by its opening bytes while the remaining header fields are nonsense.
void makeBadHeader(const std::filesystem::path& file) {
    std::string bytes = "SQLite format 3";
    bytes.push_back('\0');
    bytes += std::string(4096 - bytes.size(), '\xFF');
    writeFile(file, bytes);
}

class BrokenStoreFile : public ::testing::TestWithParam<BrokenFileCase> {};

TEST_P(BrokenStoreFile, IsMovedAsideAndReplacedByAFreshStore) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    GetParam().make(file);
    const bool wasDirectory = std::filesystem::is_directory(file);
    // Must be read before opening: afterwards this path belongs to the fresh store, and the old
    // bytes lie under another name.
    const std::string before = wasDirectory ? std::string() : readFile(file);

    KeyValueStore::OpenResult opened = KeyValueStore::openOrRecover(file);
    ASSERT_TRUE(opened.store) << opened.problem;
    ASSERT_TRUE(opened.movedTo);
    EXPECT_FALSE(opened.problem.empty());
    EXPECT_EQ(opened.movedTo->parent_path(), folder.path());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // whatever follows "broken-" is left open.
    EXPECT_EQ(opened.movedTo->filename().string().rfind("store.sqlite.broken-", 0), 0U)
        << opened.movedTo->string();
    if (wasDirectory) {
        EXPECT_TRUE(std::filesystem::exists(*opened.movedTo / "inside"));
    } else {
        EXPECT_EQ(readFile(*opened.movedTo), before);  // the old file is kept as it was
    }

    EXPECT_EQ(opened.store->size(), 0U);
    ASSERT_TRUE(opened.store->setInt("after", 1));
    // Closed so that the value is read back from disk. openFile also expects no second move, which
    // shows that the replacement is itself a sound store.
    opened.store.reset();
    EXPECT_EQ(openFile(file)->getInt("after"), 1);
}

// The last argument names each case, giving for example
// Cases/BrokenStoreFile.IsMovedAsideAndReplacedByAFreshStore/bad_header.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenStoreFile,
                         ::testing::Values(BrokenFileCase{"garbage", makeGarbage},
                                           BrokenFileCase{"damaged_pages", makeDamagedPages},
                                           BrokenFileCase{"bad_header", makeBadHeader}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(KeyValueStore, SecondRecoveryInTheSameSecondGetsItsOwnName) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    makeGarbage(file);
    auto first = KeyValueStore::openOrRecover(file);
    ASSERT_TRUE(first.movedTo);
    // Releases the fresh store before garbage is written over its file, so that no open connection
    // holds the path during the second recovery.
    first.store.reset();
    makeGarbage(file);
    auto second = KeyValueStore::openOrRecover(file);
    ASSERT_TRUE(second.movedTo);
    // Different names, both still present: the second recovery did not overwrite the file kept by
    // the first.
    EXPECT_NE(*first.movedTo, *second.movedTo);
    EXPECT_TRUE(std::filesystem::exists(*first.movedTo));
    EXPECT_TRUE(std::filesystem::exists(*second.movedTo));
}

// The names in the folder and a digest of each file: what "left as it was" compares.
std::map<std::string, std::size_t> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::size_t> contents;
    // Looks at one level only. A journal or any other file left beside the store would appear as
    // an extra name and break the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Anything that is not a regular file counts as 0, so a directory is compared by name
        // alone and never read as a file. The hashes are only compared within one run.
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? std::hash<std::string>{}(readFile(entry.path())) : 0U;
    }
    return contents;
}

// A store that cannot be opened for a reason that says nothing against the file, and
// whether the file is a store of ours whose values come back once the reason has gone.
struct LeftInPlaceCase {
    const char* name;
    // True where make stored "kept" = "yes", which the test reads back once the obstacle is gone.
    bool holdsOurValues;
    void (*make)(const std::filesystem::path& file);  // what is at `file`
    // Then the obstacle; what it gives back takes the obstacle away.
    std::function<void()> (*obstruct)(const std::filesystem::path& file);
};

// The store closes on return, so the obstacle that follows meets a file that no connection holds.
// A null store is reported as a failure and not dereferenced.
void makeStoreHoldingAValue(const std::filesystem::path& file) {
    auto store = openFile(file);
    EXPECT_TRUE(store && store->setText("kept", "yes"));
}

// Gives back a callable that does nothing, not an empty std::function, because the test calls the
// result unconditionally and calling an empty one throws.
std::function<void()> noObstacle(const std::filesystem::path& /*file*/) {
    return [] {};
}

// Another process holds the file with an exclusive lock (its locking mode keeps the lock
// between transactions, so not even a reader gets in).
std::function<void()> underExclusiveLock(const std::filesystem::path& file) {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock, and COMMIT ends the transaction without releasing it. SQLite
    // enforces its locks between connections of one process too, so a connection opened here is
    // enough.
    EXPECT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The open connection belongs to the returned function; calling it, once, closes the
    // connection and so frees the lock.
    return [other] { sqlite3_close(other); };
}

// The process may open no more files: its soft limit is lowered under every free number.
std::function<void()> atTheOpenFileLimit(const std::filesystem::path& /*file*/) {
    rlimit saved{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup hands out the lowest free descriptor number, so every number below it is taken. With 0
    // to 6 in use it gives 7, and a limit of 7 allows just 0 to 6. Descriptor 0 has to be open for
    // this to work.
    const int lowestFree = dup(0);
    EXPECT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit full = saved;
    full.rlim_cur = static_cast<rlim_t>(lowestFree);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
    EXPECT_LT(dup(0), 0);  // the process is at its limit
    // The saved limits are captured by value because the local is gone by the time this runs. Only
    // the soft limit was lowered, so the process may raise it again without privileges.
    return [saved] { setrlimit(RLIMIT_NOFILE, &saved); };
}

class StoreLeftInPlace : public ::testing::TestWithParam<LeftInPlaceCase> {};

TEST_P(StoreLeftInPlace, IsReportedAndLeftAsItWas) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    GetParam().make(file);
    // Taken before the obstacle is set up. At the descriptor limit no file could be opened to hash
    // it, and under the lock, closing a second descriptor of the same file would drop the POSIX
    // locks this process holds on it.
    const auto before = folderContents(folder.path());
    std::function<void()> undo = GetParam().obstruct(file);

    KeyValueStore::OpenResult opened =
        KeyValueStore::openOrRecover(file, std::chrono::milliseconds(20));
    // Comes before every check: listing the folder opens files again, and no fatal assertion can
    // return from the test while the limit or the lock is still in force.
    undo();
    EXPECT_FALSE(opened.store);
    EXPECT_FALSE(opened.movedTo);
    EXPECT_FALSE(opened.problem.empty());
    EXPECT_FALSE(opened.cause.empty());
    EXPECT_EQ(folderContents(folder.path()), before);  // nothing moved, made or deleted

    if (GetParam().holdsOurValues) {  // the next start reads what the store held
        auto next = openFile(file);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->getText("kept"), "yes");
    }
}

// The first two cases mark the border with the broken files above: a directory, or a sound
// database with other columns, is left where it is, whereas unreadable content is moved aside.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreLeftInPlace,
    ::testing::Values(
        LeftInPlaceCase{"directory", false, makeDirectory, noObstacle},
        LeftInPlaceCase{"foreign_database", false, makeForeignDatabase, noObstacle},
        LeftInPlaceCase{"exclusive_lock", true, makeStoreHoldingAValue, underExclusiveLock},
        LeftInPlaceCase{"open_file_limit", true, makeStoreHoldingAValue, atTheOpenFileLimit}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A folder that cannot be read: opening ends at once with the reason, and nothing in the
// folder is touched (the search for a free name to move the file to used to loop forever
// on the folder's error).
TEST(KeyValueStore, AnUnreadableFolderIsReportedAtOnceAndLeftAlone) {
    TempFolder folder;
    // The execute bits let another user pass through this folder, so the refusal comes from "data"
    // and not from its parent.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    const auto data = folder.path() / "data";
    std::filesystem::create_directory(data);
    makeStoreHoldingAValue(data / "store.sqlite");
    // Has to come before the permissions are removed, since listing the folder needs them.
    const auto before = folderContents(data);
    std::filesystem::permissions(data, std::filesystem::perms::none);

    // The child's outcome comes back as a single string, store or none, then " moved" if a file
    // was moved, then the cause after a bar; the parent does the comparing.
    const std::optional<std::string> answer = testing::inUnprivilegedChild([&data] {
        std::error_code ec;
        // The overload with an error code returns false when access is denied, where the other one
        // would throw.
        if (std::filesystem::exists(data / "store.sqlite", ec)) {
            return std::string("readable");  // this user reads any folder: nothing to test
        }
        KeyValueStore::OpenResult opened = KeyValueStore::openOrRecover(data / "store.sqlite");
        return std::string(opened.store ? "store" : "none") + (opened.movedTo ? " moved" : "") +
               "|" + opened.cause;
    });
    // Restored before the first assertion that can leave the test, because the listing and the
    // reopening below need access again.
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    ASSERT_TRUE(answer) << "the child did not finish";
    if (*answer == "readable") {
        GTEST_SKIP() << "this user reads folders whatever their mode";
    }
    EXPECT_EQ(*answer, "none|Permission denied");
    EXPECT_EQ(folderContents(data), before);
    EXPECT_EQ(openFile(data / "store.sqlite")->getText("kept"), "yes");
}

TEST(KeyValueStore, TheIntegrityChecksFindingsComeOnePerEntryAndOnlyAFew) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    // Rows that break the table's NOT NULL rule, made behind SQLite's back (the rule is
    // written into the schema afterwards): the integrity check reports each of them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    // The value column starts without NOT NULL, so that the 40 rows holding NULL are accepted.
    std::string sql = "CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, value);";
    for (int i = 0; i < 40; ++i) {
        sql += "INSERT INTO entries VALUES ('k" + std::to_string(i) + "', NULL);";
    }
    // With writable_schema on, the stored text of the table definition can be edited directly. The
    // rows are not checked or changed by this; the next connection reads the new text and finds 40
    // rows that break it.
    sql +=
        "PRAGMA writable_schema=ON;"
        "UPDATE sqlite_schema SET sql = 'CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, "
        "value NOT NULL)' WHERE name = 'entries';";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    KeyValueStore::OpenResult opened = KeyValueStore::openOrRecover(file);
    ASSERT_TRUE(opened.movedTo) << opened.problem;
    ASSERT_TRUE(opened.store);
    // The list stops at MAX_FINDINGS, while the problem text still carries the full count, one for
    // each row.
    EXPECT_EQ(opened.findings.size(), KeyValueStore::MAX_FINDINGS) << opened.problem;
    EXPECT_NE(opened.problem.find("40 problems"), std::string::npos) << opened.problem;
    for (const std::string& finding : opened.findings) {
        EXPECT_NE(finding.find("NULL value in entries.value"), std::string::npos) << finding;
        EXPECT_EQ(finding.find('\n'), std::string::npos) << finding;
    }
}

TEST(KeyValueStore, AFailedGroupSaysWhichWriteFailedAndWhy) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    auto store = openFile(file);
    ASSERT_TRUE(store);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // The trigger refuses only the key 'bad'. RAISE(ABORT) undoes that one statement and leaves
    // the transaction open, so later writes in the group can still succeed and the group itself
    // has to turn the refusal into a rollback.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.key = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    const WriteResult result = store->group([&] {
        EXPECT_TRUE(store->setInt("good", 1));
        EXPECT_FALSE(store->setInt("bad", 2));
        // This write succeeds after the refused one, so the group must remember the earlier error
        // and not judge by its last write.
        EXPECT_TRUE(store->setInt("after", 3));
    });
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("refused by the test"), std::string::npos) << result.error;
    // Both writes that had reported success are gone as well, the one before the failure and the
    // one after it.
    EXPECT_FALSE(store->hasKey("good"));
    EXPECT_FALSE(store->hasKey("after"));
}

TEST(KeyValueStore, InitialisingOnceWipesAndWritesOnlyWhereTheMarkerIsAbsent) {
    TempFolder folder;
    const auto file = folder.path() / "store.sqlite";
    auto first = openFile(file);
    auto second = openFile(file);  // another process on the same file
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->setText("from before", "wiped"));
    // The type of each value selects the kind of its entry, hence the explicit std::int32_t and
    // std::string.
    const std::vector<StoredEntry> entries = {
        {"i", std::int32_t{7}}, {"f", 0.5F}, {"t", std::string("text")}};

    const KeyValueStore::SetUp once = first->initialiseOnce("marker", 65, entries);
    ASSERT_TRUE(once.result) << once.result.error;
    EXPECT_TRUE(once.ran);
    EXPECT_FALSE(second->hasKey("from before"));
    EXPECT_EQ(second->getInt("marker"), 65);
    EXPECT_EQ(second->getInt("i"), 7);
    EXPECT_EQ(second->getFloat("f"), 0.5F);
    EXPECT_EQ(second->getText("t"), "text");

    // Values written after the set-up survive every later one, from either connection.
    ASSERT_TRUE(first->setInt("i", 8));
    ASSERT_TRUE(first->setText("later", "kept"));
    for (KeyValueStore* store : {first.get(), second.get()}) {
        // The second connection never ran the set-up itself, yet it skips it too: the marker in
        // the file decides, not anything remembered by the object. Skipping still counts as
        // success.
        const KeyValueStore::SetUp again = store->initialiseOnce("marker", 65, entries);
        ASSERT_TRUE(again.result) << again.result.error;
        EXPECT_FALSE(again.ran);
    }
    EXPECT_EQ(second->getInt("i"), 8);
    EXPECT_EQ(second->getText("later"), "kept");
    // The marker, i, f, t and "later". The value of "i" also stayed 8 and was not put back to 7.
    EXPECT_EQ(second->size(), 5U);
}

TEST(KeyValueStore, AFolderThatCannotBeMadeIsReportedNotThrown) {
    TempFolder folder;
    // A regular file stands where a parent folder is needed, so "sub" cannot be created beneath
    // it.
    writeFile(folder.path() / "plain-file", "x");
    KeyValueStore::OpenResult opened =
        KeyValueStore::openOrRecover(folder.path() / "plain-file" / "sub" / "store.sqlite");
    EXPECT_FALSE(opened.store);
    EXPECT_FALSE(opened.movedTo);
    EXPECT_NE(opened.problem.find("cannot make the folder"), std::string::npos);
}

TEST(DataFolder, FollowsTheXdgRule) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::filesystem::path> expected;
    };
    // An absolute first value wins and gets "kaz" appended, even without a home. A relative one is
    // passed over, so "relative/path" with /home/u gives /home/u/.local/share/kaz. With neither
    // value set there is no folder at all.
    const Case cases[] = {
        {"/data", "/home/u", std::filesystem::path("/data/kaz")},
        {nullptr, "/home/u", std::filesystem::path("/home/u/.local/share/kaz")},
        {"", "/home/u", std::filesystem::path("/home/u/.local/share/kaz")},
        {"relative/path", "/home/u", std::filesystem::path("/home/u/.local/share/kaz")},
        {"/data", nullptr, std::filesystem::path("/data/kaz")},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both values are passed in as arguments, so the process environment is not touched. The
        // message replaces null with "(unset)" because streaming a null char pointer is undefined.
        EXPECT_EQ(dataFolderFrom(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace kaz
