// The installation's persistent key-value store: entries named by a text key, each holding
// a 32-bit integer, a 32-bit float or a text. It is a small SQLite database (one file, or
// memory only); every write is committed before it returns, and keys and values always
// travel as bound parameters. Failures come back as values: a read gives no value, a
// write a WriteResult that says what went wrong; the caller decides what to do about it.
// `openOrRecover` moves a file that SQLite finds damaged or not a database aside under a
// dated name and starts a fresh store in its place, with every entry that can still be
// read from the damaged file; any other failure leaves the file as it is, for the next
// start.
//
// Durability: the database runs in write-ahead-log mode with synchronous=FULL. A commit
// returns only once its log frames are on disk (one fsync of the log), so a crash or a
// power cut loses nothing acknowledged; readers in other processes never block the writer.
// SQLite syncs the folder itself when it creates the log; the store syncs it after it
// creates the database file and after it moves a file aside.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kaz {

// The outcome of a write: committed, or the reason it was not.
struct WriteResult {
    bool ok = true;
    std::string error;

    [[nodiscard]] explicit operator bool() const { return ok; }
    [[nodiscard]] static WriteResult failure(std::string why) { return {false, std::move(why)}; }
};

// One entry to write: its key and its value of one of the three kinds.
struct StoredEntry {
    std::string key;
    std::variant<std::int32_t, float, std::string> value;
};

class KeyValueStore {
public:
    // What could still be read from a damaged file that was moved aside, now in the fresh
    // store: the entries kept, how many the file held when it could still tell, and why
    // nothing could be read, when so.
    struct Salvage {
        std::size_t kept = 0;
        std::optional<std::size_t> total;
        std::string problem;
    };
    // What opening a store file came to.
    struct OpenResult {
        std::unique_ptr<KeyValueStore> store;          // empty when no store could be opened
        std::optional<std::filesystem::path> movedTo;  // where an unusable file was moved
        std::string problem;  // why the old file was moved aside, or why opening failed
        std::string cause;    // the short reason alone ("Permission denied", "database is locked")
        // What the integrity check found wrong, one finding an entry (the first few only).
        std::vector<std::string> findings;
        // Set when a file was moved aside and a fresh store made: what of it was kept.
        std::optional<Salvage> salvage;
    };
    static constexpr std::size_t MAX_FINDINGS = 5;

    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;
    ~KeyValueStore();

    // A store that lives in memory only and goes with the object.
    [[nodiscard]] static std::unique_ptr<KeyValueStore> inMemory();
    // Opens the store file, creating it and its folders when missing. A file that SQLite
    // finds damaged or not a database, or that fails the integrity check, is renamed to
    // "<name>.broken-YYYYMMDD-HHMMSS" (with "-N" added when that name is taken), with its
    // log and journal beside it, and a fresh store is made in its place, holding what can
    // still be read of the old one, entry by entry (`salvage` says how much). Any other failure
    // (no access, too many open files, busy past `busyTimeout` with another process's
    // write, out of space, an I/O error, a folder or another program's database in its
    // place) says nothing against the file: it is left as it is and no store is given.
    [[nodiscard]] static OpenResult openOrRecover(
        const std::filesystem::path& file,
        std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(2000));

    // Reads: no value when the entry is absent, holds another kind, or cannot be read
    // (then lastError() says why). Reading never creates an entry.
    [[nodiscard]] std::optional<std::int32_t> getInt(std::string_view key) const;
    [[nodiscard]] std::optional<float> getFloat(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> getText(std::string_view key) const;
    [[nodiscard]] bool hasKey(std::string_view key) const;
    [[nodiscard]] std::size_t size() const;

    // Writes replace whatever the key held, of any kind.
    WriteResult setInt(std::string_view key, std::int32_t value);
    WriteResult setFloat(std::string_view key, float value);
    WriteResult setText(std::string_view key, std::string_view value);
    WriteResult deleteKey(std::string_view key);
    WriteResult deleteAll();
    // Runs `writes` as one transaction: committed together when it returns, or none of
    // them when a write failed, the commit failed or `writes` threw. One commit instead of
    // one per write, and nothing half done if the game stops in between.
    // A write inside that fails makes the group fail with that write's own error.
    WriteResult group(const std::function<void()>& writes);
    // Unless `marker` is present: wipes the store, writes `entries` and then the marker
    // holding `markerValue`, all in one immediate transaction. The check shares the
    // transaction, so processes that start together on a fresh store set it up once, and
    // the entries never land over values written after another process's set-up. `ran`
    // says whether the set-up happened here.
    struct SetUp {
        bool ran = false;
        WriteResult result;
    };
    SetUp initialiseOnce(std::string_view marker, std::int32_t markerValue,
                         const std::vector<StoredEntry>& entries);

    // The file behind the store; empty for a store in memory.
    [[nodiscard]] const std::filesystem::path& file() const { return mFile; }
    [[nodiscard]] const std::string& lastError() const { return mLastError; }

    struct Db;  // the SQLite connection and its prepared statements; opaque outside
    KeyValueStore(std::unique_ptr<Db> db, std::filesystem::path file);

private:
    WriteResult noted(WriteResult result);  // remembers a failure inside a group
    // A group's course on either backend: the writes, then the roll-back on their first
    // failure or a throw, else `commit`. Each backend's `group` begins its own transaction
    // and hands over how to end it.
    WriteResult runGroup(const std::function<void()>& writes, const std::function<void()>& rollBack,
                         const std::function<WriteResult()>& commit);
    // Copies the rows that can still be read from the damaged file into `store`.
    static Salvage salvageInto(KeyValueStore& store, const std::filesystem::path& damaged);

    std::unique_ptr<Db> mDb;
    std::filesystem::path mFile;
    mutable std::string mLastError;
    bool mInGroup = false;
    std::optional<std::string> mGroupFailure;  // the first failed write of the group
};

// The user's data folder for kaz: $XDG_DATA_HOME/kaz when that is an absolute path, else
// $HOME/.local/share/kaz; none when neither can be found.
[[nodiscard]] std::optional<std::filesystem::path> userDataFolder();
// The same rule over given values (null: unset), for callers that know their environment.
[[nodiscard]] std::optional<std::filesystem::path> dataFolderFrom(const char* xdgDataHome,
                                                                  const char* home);

}  // namespace kaz
