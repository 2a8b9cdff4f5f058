#include "platform/store/KeyValueStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace kaz {

namespace {

// Owns one prepared statement.
struct Statement {
    sqlite3_stmt* handle = nullptr;

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

// The schema: one row per key; the value column has no declared type, so each value keeps
// its own kind (INTEGER, REAL or TEXT).
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";

// Why a store did not open: the message, the short cause, whether the file is to be moved
// aside, and what the integrity check found.
struct OpenFailure {
    std::string message;  // empty: opened
    std::string cause;
    bool unusable = false;
    std::vector<std::string> findings;
};

std::string dbError(sqlite3* db, const char* what) {
    std::string message(what);
    message += ": ";
    message += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    return message;
}

// "YYYYMMDD-HHMMSS" of the local time now.
std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

struct KeyValueStore::Db {
    sqlite3* db = nullptr;
    std::filesystem::path file;  // empty for a store in memory
    Statement select;
    Statement upsert;
    Statement erase;
    Statement eraseAll;
    Statement count;

    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() {
        // Statements first: a connection with live statements does not close.
        sqlite3_finalize(select.handle);
        sqlite3_finalize(upsert.handle);
        sqlite3_finalize(erase.handle);
        sqlite3_finalize(eraseAll.handle);
        sqlite3_finalize(count.handle);
        select.handle = upsert.handle = erase.handle = eraseAll.handle = count.handle = nullptr;
        sqlite3_close(db);
    }

    // Opens the database, sets its journal mode, makes sure it is a usable store and
    // prepares the statements. `onDisk`: a file (a store in memory has no journal to set).
    OpenFailure open(const std::string& name, int flags, int busyTimeoutMs, bool onDisk) {
        if (onDisk) {
            file = name;
        }
        if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            return failure("cannot open");
        }
        sqlite3_extended_result_codes(db, 1);
        // Another process of the game may be writing; wait for it rather than fail.
        sqlite3_busy_timeout(db, busyTimeoutMs);
        // Checked before anything is written, so that a file that is not ours stays as it is.
        if (OpenFailure damaged = check(); !damaged.message.empty()) {
            return damaged;
        }
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failure("cannot read");
        }
        const std::pair<Statement*, const char*> statements[] = {
            {&select, "SELECT value FROM entries WHERE key = ?1"},
            {&upsert,
             "INSERT INTO entries (key, value) VALUES (?1, ?2) "
             "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
            {&erase, "DELETE FROM entries WHERE key = ?1"},
            {&eraseAll, "DELETE FROM entries"},
            {&count, "SELECT count(*) FROM entries"},
        };
        for (const auto& [statement, sql] : statements) {
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement->handle,
                                   nullptr) != SQLITE_OK) {
                return failure("not a store of this game");
            }
        }
        return onDisk ? setDurability(busyTimeoutMs) : OpenFailure{};
    }

    // Write-ahead log with a full sync at each commit: the commit is on disk when it returns.
    // Where the log cannot be used (a file system without shared memory), the rollback
    // journal with the extra sync, which also syncs the folder once the journal is gone.
    // Switching a file to the log takes a lock that SQLite's busy handler does not wait for,
    // so a copy of the game starting beside another retries for the busy timeout.
    OpenFailure setDurability(int busyTimeoutMs) {
        Statement mode;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode.handle, nullptr) !=
            SQLITE_OK) {
            return failure("cannot set the journal mode");
        }
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(mode.handle)) != SQLITE_ROW) {
            const int primary = rc & 0xFF;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() >= giveUp) {
                return failure("cannot set the journal mode");
            }
            sqlite3_reset(mode.handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto* text = sqlite3_column_text(mode.handle, 0);
        const bool wal =
            text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
        const char* sync = wal ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA";
        if (sqlite3_exec(db, sync, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failure("cannot set the synchronous level");
        }
        return {};
    }

    // A damaged file may open and still fail here, when its pages are read.
    OpenFailure check() {
        Statement check;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(100)", -1, &check.handle, nullptr) !=
            SQLITE_OK) {
            return failure("cannot check");
        }
        std::vector<std::string> findings;
        std::size_t total = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(check.handle)) == SQLITE_ROW) {
            const auto* row = sqlite3_column_text(check.handle, 0);
            std::string finding = row != nullptr ? reinterpret_cast<const char*>(row) : "";
            if (finding == "ok") {
                continue;
            }
            ++total;
            if (findings.size() < MAX_FINDINGS) {
                findings.push_back(std::move(finding));
            }
        }
        if (rc != SQLITE_DONE) {
            return failure("cannot check");
        }
        if (total == 0) {
            return {};
        }
        OpenFailure damaged{"damaged: the integrity check found " + std::to_string(total) +
                                (total == 1 ? " problem" : " problems"),
                            "damaged", true, std::move(findings)};
        return damaged;
    }

    // The connection's last error, and whether it shows the file itself to be unusable: only
    // SQLite's own verdict that the file is damaged or not a database. Everything else (no
    // access, too many open files, busy, locked, out of space, I/O, not our schema) may
    // pass or is not ours to throw away.
    [[nodiscard]] OpenFailure failure(const char* what) const {
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        const int primary = code & 0xFF;
        const bool unusable = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
        std::string message = dbError(db, what);
        std::string cause = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        int osError = db != nullptr ? sqlite3_system_errno(db) : 0;
        const bool access =
            primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM;
        if (access && !file.empty()) {
            // SQLite's own last error is often of a later step (a read-only retry that finds
            // no file, the log that cannot be made): the file and its folder say the cause.
            if (const int denied = writeDenied(file); denied != 0) {
                osError = denied;
            }
        }
        if (osError != 0 && (access || primary == SQLITE_IOERR)) {
            cause = std::error_code(osError, std::generic_category()).message();
            message.append(" (").append(cause).append(")");
        }
        return {std::move(message), std::move(cause), unusable, {}};
    }

    // Why this process may not write the store's file or make files beside it (its log),
    // as the system's error number; 0 when nothing is in the way.
    static int writeDenied(const std::filesystem::path& file) {
        if (::faccessat(AT_FDCWD, file.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
            return errno;
        }
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            return errno;
        }
        return 0;
    }
};

namespace {

// Runs a statement that returns no rows, then resets it for the next use.
WriteResult runWrite(sqlite3* db, sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    WriteResult result;
    if (rc != SQLITE_DONE) {
        result = WriteResult::failure(dbError(db, "write failed"));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

int bindKey(sqlite3_stmt* statement, std::string_view key) {
    return sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()),
                             SQLITE_TRANSIENT);
}

// The first name "<file>.broken-<stamp>[-N]" that is free; none, with the reason, when the
// folder cannot be looked into.
std::optional<std::filesystem::path> brokenName(const std::filesystem::path& file,
                                                std::string& why) {
    const std::string base = file.string() + ".broken-" + stamp();
    std::filesystem::path candidate = base;
    for (int n = 1;; ++n) {
        std::error_code ec;
        const bool taken = std::filesystem::exists(candidate, ec);
        if (ec) {
            why = ec.message();
            return std::nullopt;
        }
        if (!taken) {
            return candidate;
        }
        candidate = base + "-" + std::to_string(n);
    }
}

// Makes the folder's list of names durable (a new or renamed file survives a power cut).
void syncFolder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The files SQLite keeps beside a database.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Reads what rows of a damaged store can still be read, row by row in the order of their
// row numbers. A read that meets a damaged page fails from there on; the next readable row
// is then looked for by seeking further and further ahead (a seek starts from the top of
// the table, so it passes the damaged page by when it can), and the first readable start
// between the last failed seek and that one is found by halving. Rows whose key or value
// is not of the store's kinds are left out.
class Salvager {
public:
    explicit Salvager(const std::filesystem::path& file) {
        // Read only: the damaged file is kept aside as it is. Without a log beside it, as
        // a file that cannot change, so that no log or shared-memory file is made for it.
        std::error_code ec;
        const bool logged = std::filesystem::exists(file.string() + "-wal", ec);
        const std::string name = logged ? file.string() : immutableUri(file);
        if (sqlite3_open_v2(name.c_str(), &mDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(mDb,
                               "SELECT rowid, key, value FROM entries WHERE rowid >= ?1 "
                               "ORDER BY rowid",
                               -1, &mRows, nullptr) != SQLITE_OK) {
            mProblem = dbError(mDb, "cannot read it");
        }
    }
    Salvager(const Salvager&) = delete;
    Salvager& operator=(const Salvager&) = delete;
    ~Salvager() {
        sqlite3_finalize(mRows);
        sqlite3_close(mDb);
    }

    // Every row that can be read, in row order.
    std::vector<StoredEntry> rows() {
        std::vector<StoredEntry> found;
        if (mRows == nullptr) {
            return found;
        }
        std::optional<std::int64_t> from = INT64_MIN;
        while (from && mSeeks < kMostSeeks) {
            bool failed = false;
            for (int rc = seek(*from); rc != SQLITE_DONE; rc = sqlite3_step(mRows)) {
                if (rc != SQLITE_ROW) {
                    failed = true;
                    break;
                }
                const std::int64_t rowid = sqlite3_column_int64(mRows, 0);
                if (std::optional<StoredEntry> entry = current()) {
                    found.push_back(std::move(*entry));
                }
                if (rowid == INT64_MAX) {
                    break;
                }
                from = rowid + 1;
            }
            sqlite3_reset(mRows);
            from = failed ? nextReadable(*from) : std::nullopt;
        }
        return found;
    }

    // How many rows the file held, when it can still tell (its count, else its highest row
    // number, which rows taken out would make larger than the count).
    [[nodiscard]] std::optional<std::size_t> total() const {
        for (const char* sql : {"SELECT count(*) FROM entries", "SELECT max(rowid) FROM entries"}) {
            Statement count;
            if (mDb != nullptr &&
                sqlite3_prepare_v2(mDb, sql, -1, &count.handle, nullptr) == SQLITE_OK &&
                sqlite3_step(count.handle) == SQLITE_ROW) {
                return static_cast<std::size_t>(
                    std::max<sqlite3_int64>(0, sqlite3_column_int64(count.handle, 0)));
            }
        }
        return std::nullopt;
    }
    [[nodiscard]] const std::string& problem() const { return mProblem; }

private:
    static constexpr int kMostSeeks = 100000;

    static std::string immutableUri(const std::filesystem::path& file) {
        std::string uri = "file:";
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : std::filesystem::absolute(file).string()) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || c == '/' || c == '.' || c == '-' || c == '_' ||
                c == '~') {
                uri.push_back(c);
            } else {
                uri.push_back('%');
                uri.push_back(kHex[byte >> 4U]);
                uri.push_back(kHex[byte & 0xFU]);
            }
        }
        return uri.append("?immutable=1");
    }

    int seek(std::int64_t from) {
        ++mSeeks;
        sqlite3_reset(mRows);
        sqlite3_bind_int64(mRows, 1, from);
        return sqlite3_step(mRows);
    }
    bool readable(std::int64_t from) {
        const int rc = seek(from);
        sqlite3_reset(mRows);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The first start after `failed` from which the rows read again; none when no seek up
    // to the highest row number works.
    std::optional<std::int64_t> nextReadable(std::int64_t failed) {
        std::int64_t bad = failed;
        std::optional<std::int64_t> good;
        // Distances in unsigned arithmetic: from the lowest row number to the highest is
        // more than a signed number holds.
        const auto ahead = [](std::int64_t from, std::uint64_t by) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + by);
        };
        for (std::uint64_t step = 1; !good && mSeeks < kMostSeeks; step *= 2) {
            const std::uint64_t room =
                static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(bad);
            if (room < step) {
                if (room == 0 || !readable(INT64_MAX)) {
                    return std::nullopt;
                }
                good = INT64_MAX;
                break;
            }
            const std::int64_t at = ahead(bad, step);
            if (readable(at)) {
                good = at;
            } else {
                bad = at;
            }
        }
        if (!good) {
            return std::nullopt;
        }
        while (static_cast<std::uint64_t>(*good) - static_cast<std::uint64_t>(bad) > 1 &&
               mSeeks < kMostSeeks) {
            const std::int64_t mid = ahead(
                bad, (static_cast<std::uint64_t>(*good) - static_cast<std::uint64_t>(bad)) / 2);
            if (readable(mid)) {
                good = mid;
            } else {
                bad = mid;
            }
        }
        return good;
    }

    // The row the statement stands on, when its key and value are of the store's kinds.
    std::optional<StoredEntry> current() {
        if (sqlite3_column_type(mRows, 1) != SQLITE_TEXT) {
            return std::nullopt;
        }
        const auto text = [this](int column) {
            const auto* bytes = sqlite3_column_text(mRows, column);
            return bytes == nullptr
                       ? std::string()
                       : std::string(reinterpret_cast<const char*>(bytes),
                                     static_cast<std::size_t>(sqlite3_column_bytes(mRows, column)));
        };
        StoredEntry entry{text(1), std::int32_t{0}};
        switch (sqlite3_column_type(mRows, 2)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 value = sqlite3_column_int64(mRows, 2);
                if (value < INT32_MIN || value > INT32_MAX) {
                    return std::nullopt;
                }
                entry.value = static_cast<std::int32_t>(value);
                break;
            }
            case SQLITE_FLOAT:
                entry.value = static_cast<float>(sqlite3_column_double(mRows, 2));
                break;
            case SQLITE_TEXT:
                entry.value = text(2);
                break;
            default:
                return std::nullopt;
        }
        return entry;
    }

    sqlite3* mDb = nullptr;
    sqlite3_stmt* mRows = nullptr;
    std::string mProblem;
    int mSeeks = 0;
};

}  // namespace

KeyValueStore::KeyValueStore(std::unique_ptr<Db> db, std::filesystem::path file)
    : mDb(std::move(db)), mFile(std::move(file)) {}

KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::inMemory() {
    auto db = std::make_unique<Db>();
    if (!db->open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, 0,
                  false)
             .message.empty()) {
        return nullptr;
    }
    return std::make_unique<KeyValueStore>(std::move(db), std::filesystem::path());
}

KeyValueStore::OpenResult KeyValueStore::openOrRecover(const std::filesystem::path& file,
                                                       std::chrono::milliseconds busyTimeout) {
    OpenResult result;
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            result.problem = std::string("cannot make the folder ")
                                 .append(file.parent_path().string())
                                 .append(": ")
                                 .append(ec.message());
            result.cause = ec.message();
            return result;
        }
    }
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int timeoutMs = static_cast<int>(busyTimeout.count());
    const bool existed = std::filesystem::exists(file, ec) || ec;
    auto db = std::make_unique<Db>();
    OpenFailure failed = db->open(file.string(), kFlags, timeoutMs, true);
    if (failed.message.empty()) {
        if (!existed) {
            syncFolder(file);
        }
        result.store = std::make_unique<KeyValueStore>(std::move(db), file);
        return result;
    }
    db.reset();  // closed before the file moves
    result.problem = std::move(failed.message);
    result.cause = std::move(failed.cause);
    result.findings = std::move(failed.findings);
    if (!failed.unusable) {
        return result;  // the file may be sound: leave it for the next start
    }

    // Move the unusable file (and the log and journal that belong to it) aside and start
    // afresh. Nothing moves unless a free name for it is certain.
    std::string why;
    const std::optional<std::filesystem::path> aside = brokenName(file, why);
    if (!aside) {
        result.problem.append("; cannot move it aside: ").append(why);
        return result;
    }
    std::filesystem::rename(file, *aside, ec);
    if (ec) {
        result.problem.append("; cannot move it aside: ").append(ec.message());
        return result;
    }
    result.movedTo = aside;
    for (const char* suffix : kCompanions) {
        const std::filesystem::path companion = file.string() + suffix;
        if (std::filesystem::exists(companion, ec)) {
            std::filesystem::rename(companion, aside->string() + suffix, ec);
        }
    }
    syncFolder(file);

    auto fresh = std::make_unique<Db>();
    const OpenFailure again = fresh->open(file.string(), kFlags, timeoutMs, true);
    if (!again.message.empty()) {
        result.problem.append("; a fresh store failed too: ").append(again.message);
        result.cause = again.cause;
        return result;
    }
    syncFolder(file);
    result.store = std::make_unique<KeyValueStore>(std::move(fresh), file);
    result.salvage = salvageInto(*result.store, *aside);
    return result;
}

KeyValueStore::Salvage KeyValueStore::salvageInto(KeyValueStore& store,
                                                  const std::filesystem::path& damaged) {
    Salvage salvage;
    Salvager reader(damaged);
    const std::vector<StoredEntry> rows = reader.rows();
    salvage.total = reader.total();
    salvage.problem = reader.problem();
    if (rows.empty()) {
        return salvage;
    }
    const WriteResult written = store.group([&] {
        for (const StoredEntry& row : rows) {
            std::visit(
                [&](const auto& value) {
                    using V = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<V, std::int32_t>) {
                        store.setInt(row.key, value);
                    } else if constexpr (std::is_same_v<V, float>) {
                        store.setFloat(row.key, value);
                    } else {
                        store.setText(row.key, value);
                    }
                },
                row.value);
        }
    });
    if (!written) {
        salvage.problem = "cannot write what was read: " + written.error;
        return salvage;
    }
    // A damaged page may still give a row twice (under two row numbers): the store has it once.
    salvage.kept = store.size();
    if (salvage.total && *salvage.total < salvage.kept) {
        salvage.total = salvage.kept;  // a damaged count
    }
    return salvage;
}

namespace {

// The value of `key` if the row exists and holds the `kind` asked for.
template <class T, class Read>
std::optional<T> readValue(sqlite3* db, sqlite3_stmt* select, std::string_view key, int columnType,
                           std::string& error, Read read) {
    std::optional<T> value;
    if (bindKey(select, key) != SQLITE_OK) {
        error = dbError(db, "read failed");
        sqlite3_reset(select);
        return value;
    }
    const int rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(select, 0) == columnType) {
            value = read(select);
        }
    } else if (rc != SQLITE_DONE) {
        error = dbError(db, "read failed");
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return value;
}

}  // namespace

std::optional<std::int32_t> KeyValueStore::getInt(std::string_view key) const {
    // An integer too wide for 32 bits (written by something else) is not an int entry.
    const std::optional<std::int64_t> wide = readValue<std::int64_t>(
        mDb->db, mDb->select.handle, key, SQLITE_INTEGER, mLastError,
        [](sqlite3_stmt* s) { return static_cast<std::int64_t>(sqlite3_column_int64(s, 0)); });
    if (!wide || *wide < INT32_MIN || *wide > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*wide);
}

std::optional<float> KeyValueStore::getFloat(std::string_view key) const {
    return readValue<float>(
        mDb->db, mDb->select.handle, key, SQLITE_FLOAT, mLastError,
        [](sqlite3_stmt* s) { return static_cast<float>(sqlite3_column_double(s, 0)); });
}

std::optional<std::string> KeyValueStore::getText(std::string_view key) const {
    return readValue<std::string>(
        mDb->db, mDb->select.handle, key, SQLITE_TEXT, mLastError, [](sqlite3_stmt* s) {
            const auto* text = sqlite3_column_text(s, 0);
            const int bytes = sqlite3_column_bytes(s, 0);
            return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                                 static_cast<std::size_t>(bytes))
                                   : std::string();
        });
}

bool KeyValueStore::hasKey(std::string_view key) const {
    sqlite3_stmt* select = mDb->select.handle;
    bool found = false;
    if (bindKey(select, key) == SQLITE_OK) {
        const int rc = sqlite3_step(select);
        found = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            mLastError = dbError(mDb->db, "read failed");
        }
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return found;
}

std::size_t KeyValueStore::size() const {
    sqlite3_stmt* count = mDb->count.handle;
    std::size_t n = 0;
    if (sqlite3_step(count) == SQLITE_ROW) {
        n = static_cast<std::size_t>(sqlite3_column_int64(count, 0));
    } else {
        mLastError = dbError(mDb->db, "read failed");
    }
    sqlite3_reset(count);
    return n;
}

WriteResult KeyValueStore::setInt(std::string_view key, std::int32_t value) {
    sqlite3_stmt* upsert = mDb->upsert.handle;
    if (bindKey(upsert, key) != SQLITE_OK || sqlite3_bind_int(upsert, 2, value) != SQLITE_OK) {
        sqlite3_clear_bindings(upsert);
        return noted(WriteResult::failure(dbError(mDb->db, "write failed")));
    }
    return noted(runWrite(mDb->db, upsert));
}

WriteResult KeyValueStore::setFloat(std::string_view key, float value) {
    sqlite3_stmt* upsert = mDb->upsert.handle;
    if (bindKey(upsert, key) != SQLITE_OK ||
        sqlite3_bind_double(upsert, 2, static_cast<double>(value)) != SQLITE_OK) {
        sqlite3_clear_bindings(upsert);
        return noted(WriteResult::failure(dbError(mDb->db, "write failed")));
    }
    return noted(runWrite(mDb->db, upsert));
}

WriteResult KeyValueStore::setText(std::string_view key, std::string_view value) {
    sqlite3_stmt* upsert = mDb->upsert.handle;
    if (bindKey(upsert, key) != SQLITE_OK ||
        sqlite3_bind_text(upsert, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        sqlite3_clear_bindings(upsert);
        return noted(WriteResult::failure(dbError(mDb->db, "write failed")));
    }
    return noted(runWrite(mDb->db, upsert));
}

WriteResult KeyValueStore::deleteKey(std::string_view key) {
    sqlite3_stmt* erase = mDb->erase.handle;
    if (bindKey(erase, key) != SQLITE_OK) {
        sqlite3_clear_bindings(erase);
        return noted(WriteResult::failure(dbError(mDb->db, "write failed")));
    }
    return noted(runWrite(mDb->db, erase));
}

WriteResult KeyValueStore::deleteAll() {
    return noted(runWrite(mDb->db, mDb->eraseAll.handle));
}

WriteResult KeyValueStore::group(const std::function<void()>& writes) {
    sqlite3* db = mDb->db;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return WriteResult::failure(dbError(db, "cannot begin"));
    }
    const auto rollback = [db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); };
    return runGroup(writes, rollback, [db, &rollback] {
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            WriteResult failed = WriteResult::failure(dbError(db, "commit failed"));
            rollback();
            return failed;
        }
        return WriteResult{};
    });
}

}  // namespace kaz
