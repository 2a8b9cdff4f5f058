#include "data/Replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kaz {

namespace {

constexpr std::array<std::uint8_t, 4> MAGIC = {'K', 'A', 'Z', 'R'};
constexpr const char* EXTENSION = ".kazr";
// Bounds a reader keeps to, whatever a file says: no round comes near them.
constexpr std::uint64_t MAX_ITEMS = 1U << 20U;
constexpr std::uint64_t MAX_TEXT = 4096;

class Writer {
public:
    void byte(std::uint8_t value) { mOut.push_back(value); }
    void number(std::uint64_t value) {
        while (value >= 0x80U) {
            mOut.push_back(static_cast<std::uint8_t>(value | 0x80U));
            value >>= 7U;
        }
        mOut.push_back(static_cast<std::uint8_t>(value));
    }
    void signedNumber(std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        number((bits << 1U) ^ (value < 0 ? ~std::uint64_t{0} : 0));
    }
    void text(const std::string& value) {
        number(value.size());
        mOut.insert(mOut.end(), value.begin(), value.end());
    }
    void numbers(const std::vector<std::int32_t>& values) {
        number(values.size());
        for (const std::int32_t value : values) {
            signedNumber(value);
        }
    }
    std::vector<std::uint8_t>& bytes() { return mOut; }

private:
    std::vector<std::uint8_t> mOut;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    [[nodiscard]] bool failed() const { return !mError.empty(); }
    [[nodiscard]] const std::string& error() const { return mError; }
    [[nodiscard]] bool atEnd() const { return mPos == mSize; }

    std::uint8_t byte(const char* what) {
        if (failed()) {
            return 0;
        }
        if (mPos >= mSize) {
            fail(std::string("cut short in ") + what);
            return 0;
        }
        return mData[mPos++];
    }
    std::uint64_t number(const char* what) {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte(what);
            if (failed()) {
                return 0;
            }
            value |= static_cast<std::uint64_t>(b & 0x7fU) << shift;
            if ((b & 0x80U) == 0) {
                return value;
            }
        }
        fail(std::string("a number too long in ") + what);
        return 0;
    }
    std::int64_t signedNumber(const char* what) {
        const std::uint64_t raw = number(what);
        return static_cast<std::int64_t>((raw >> 1U) ^ (~(raw & 1U) + 1U));
    }
    std::int32_t int32(const char* what) {
        const std::int64_t value = signedNumber(what);
        if (value < INT32_MIN || value > INT32_MAX) {
            fail(std::string("a number out of range in ") + what);
            return 0;
        }
        return static_cast<std::int32_t>(value);
    }
    std::uint64_t count(const char* what, std::uint64_t limit = MAX_ITEMS) {
        return checked(number(what), what, limit);
    }
    // A length read already, held to the bytes left and to `limit`.
    std::uint64_t checked(std::uint64_t n, const char* what, std::uint64_t limit) {
        if (!failed() && (n > limit || n > mSize - mPos)) {
            fail(std::string("a length past the end in ") + what);
            return 0;
        }
        return failed() ? 0 : n;
    }
    std::string text(const char* what) { return textOf(number(what), what); }
    std::string textOf(std::uint64_t length, const char* what) {
        const std::uint64_t n = checked(length, what, MAX_TEXT);
        std::string out(reinterpret_cast<const char*>(mData + mPos), static_cast<std::size_t>(n));
        mPos += static_cast<std::size_t>(n);
        return out;
    }
    std::vector<std::int32_t> numbers(const char* what) { return numbersOf(number(what), what); }
    std::vector<std::int32_t> numbersOf(std::uint64_t length, const char* what) {
        const std::uint64_t n = checked(length, what, MAX_ITEMS);
        std::vector<std::int32_t> out;
        for (std::uint64_t i = 0; i < n && !failed(); ++i) {
            out.push_back(int32(what));
        }
        return out;
    }
    void fail(std::string reason) {
        if (mError.empty()) {
            mError = std::move(reason);
        }
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
    std::string mError;
};

enum class ValueKind : std::uint8_t { Number = 0, Text = 1, Numbers = 2 };

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ (0xedb88320U & (~(crc & 1U) + 1U));
        }
    }
    return ~crc;
}

std::string Replay::winnerName() const {
    if (finishOrder.empty()) {
        return "";
    }
    for (const ReplaySeat& seat : seats) {
        if (seat.actor == finishOrder.front()) {
            return seat.name;
        }
    }
    return "";
}

std::vector<std::uint8_t> encodeReplay(const Replay& replay) {
    Writer out;
    for (const std::uint8_t b : MAGIC) {
        out.byte(b);
    }
    out.byte(Replay::VERSION);
    out.signedNumber(replay.startedAt);
    out.byte(static_cast<std::uint8_t>(replay.mode));
    out.number(replay.seed);
    out.numbers(replay.cardOrder);
    out.number(replay.seats.size());
    for (const ReplaySeat& seat : replay.seats) {
        out.signedNumber(seat.actor);
        out.byte(seat.person ? 1 : 0);
        out.text(seat.name);
    }
    out.signedNumber(replay.ownActor);
    out.numbers(replay.finishOrder);
    out.number(replay.calls.size());
    for (const ReplayCall& call : replay.calls) {
        // The message and its count of arguments in one number (no call has 8 or more).
        out.number(static_cast<std::uint64_t>(call.message) * 8 +
                   std::min<std::size_t>(call.args.size(), 7));
        out.signedNumber(call.sender);
        for (std::size_t a = 0; a < std::min<std::size_t>(call.args.size(), 7); ++a) {
            // Each argument's kind in the two low bits of its first number.
            const ReplayValue& value = call.args[a];
            if (const auto* n = std::get_if<std::int32_t>(&value)) {
                const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(*n));
                const std::uint64_t zigzag = (bits << 1U) ^ (*n < 0 ? ~std::uint64_t{0} : 0);
                out.number(zigzag * 4 + static_cast<std::uint8_t>(ValueKind::Number));
            } else if (const auto* t = std::get_if<std::string>(&value)) {
                out.number(t->size() * 4 + static_cast<std::uint8_t>(ValueKind::Text));
                for (const char c : *t) {
                    out.byte(static_cast<std::uint8_t>(c));
                }
            } else {
                const auto& list = std::get<std::vector<std::int32_t>>(value);
                out.number(list.size() * 4 + static_cast<std::uint8_t>(ValueKind::Numbers));
                for (const std::int32_t item : list) {
                    out.signedNumber(item);
                }
            }
        }
    }
    out.number(replay.checks.size());
    std::uint32_t lastCalls = 0;
    for (const ReplayCheck& check : replay.checks) {
        out.number(check.calls - lastCalls);  // calls since the check before
        lastCalls = check.calls;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            out.byte(static_cast<std::uint8_t>(check.digest >> shift));
        }
    }
    out.numbers(replay.match);
    std::vector<std::uint8_t>& bytes = out.bytes();
    const std::uint32_t crc = crc32(bytes.data(), bytes.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return bytes;
}

ReplayRead decodeReplay(const std::vector<std::uint8_t>& bytes) {
    ReplayRead result;
    if (bytes.size() < MAGIC.size() + 1 + 4 ||
        !std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin())) {
        result.error = "not a replay file";
        return result;
    }
    const std::uint8_t version = bytes[MAGIC.size()];
    if (version < Replay::OLDEST_VERSION || version > Replay::VERSION) {
        result.error = "a replay of format version " + std::to_string(version) +
                       ", this game reads versions " + std::to_string(Replay::OLDEST_VERSION) +
                       " to " + std::to_string(Replay::VERSION);
        return result;
    }
    const std::size_t body = bytes.size() - 4;
    std::uint32_t stored = 0;
    for (unsigned i = 0; i < 4; ++i) {
        stored |= static_cast<std::uint32_t>(bytes[body + i]) << (8U * i);
    }
    if (crc32(bytes.data(), body) != stored) {
        result.error = "damaged or cut short (its checksum does not match)";
        return result;
    }
    Reader in(bytes.data() + MAGIC.size() + 1, body - MAGIC.size() - 1);
    Replay replay;
    replay.startedAt = in.signedNumber("the date");
    const std::uint8_t mode = in.byte("the mode");
    if (mode > static_cast<std::uint8_t>(ReplayMode::Friends)) {
        in.fail("an unknown mode");
    }
    replay.mode = static_cast<ReplayMode>(mode);
    replay.seed = in.number("the seed");
    replay.cardOrder = in.numbers("the card order");
    const std::uint64_t seats = in.count("the seating");
    for (std::uint64_t i = 0; i < seats && !in.failed(); ++i) {
        ReplaySeat seat;
        seat.actor = in.int32("the seating");
        seat.person = in.byte("the seating") != 0;
        seat.name = in.text("the seating");
        replay.seats.push_back(std::move(seat));
    }
    replay.ownActor = in.int32("the own player");
    replay.finishOrder = in.numbers("the finishing order");
    const std::uint64_t calls = in.count("the calls");
    for (std::uint64_t i = 0; i < calls && !in.failed(); ++i) {
        ReplayCall call;
        const std::uint64_t head = in.number("a call");
        if (head / 8 > 0xff) {
            in.fail("an unknown message in call " + std::to_string(i));
        }
        call.message = static_cast<std::uint8_t>(head / 8);
        call.sender = in.int32("a call");
        const std::uint64_t args = head % 8;
        for (std::uint64_t a = 0; a < args && !in.failed(); ++a) {
            const std::uint64_t tagged = in.number("a call");
            const std::uint64_t rest = tagged / 4;
            switch (static_cast<ValueKind>(tagged % 4)) {
                case ValueKind::Number: {
                    const auto value =
                        static_cast<std::int64_t>((rest >> 1U) ^ (~(rest & 1U) + 1U));
                    if (value < INT32_MIN || value > INT32_MAX) {
                        in.fail("a number out of range in call " + std::to_string(i));
                    }
                    call.args.emplace_back(static_cast<std::int32_t>(value));
                    break;
                }
                case ValueKind::Text:
                    call.args.emplace_back(in.textOf(rest, "a call"));
                    break;
                case ValueKind::Numbers:
                    call.args.emplace_back(in.numbersOf(rest, "a call"));
                    break;
                default:
                    in.fail("an argument of an unknown kind in call " + std::to_string(i));
            }
        }
        replay.calls.push_back(std::move(call));
    }
    const std::uint64_t checks = in.count("the checks");
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < checks && !in.failed(); ++i) {
        at += in.number("the checks");
        std::uint32_t digest = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            digest |= static_cast<std::uint32_t>(in.byte("the checks")) << shift;
        }
        if (at > replay.calls.size()) {
            in.fail("a check past the last call");
        }
        replay.checks.push_back({static_cast<std::uint32_t>(at), digest});
    }
    if (version >= 2) {
        replay.match = in.numbers("the match");
    }
    if (!in.failed() && !in.atEnd()) {
        in.fail("bytes after the end of the replay");
    }
    if (in.failed()) {
        result.error = in.error();
        return result;
    }
    result.replay = std::move(replay);
    return result;
}

ReplayRead readReplayFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt, "cannot open " + file.string()};
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ReplayRead read = decodeReplay(bytes);
    if (!read.replay) {
        read.error = file.filename().string() + ": " + read.error;
    }
    return read;
}

std::vector<std::filesystem::path> replayFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == EXTENSION) {
            files.push_back(entry.path());
        }
    }
    // Named by a serial number of fixed width: the names sort oldest first.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::filesystem::path> storeReplay(const std::filesystem::path& folder,
                                                 const Replay& replay, std::size_t keep,
                                                 std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files = replayFiles(folder);
    unsigned long long serial = 1;
    if (!files.empty()) {
        serial = std::strtoull(files.back().stem().string().c_str(), nullptr, 10) + 1;
    }
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "%012llu%s", serial, EXTENSION);
    const std::filesystem::path target = folder / name.data();
    const std::filesystem::path temporary = folder / (std::string(name.data()) + ".tmp");
    const std::vector<std::uint8_t> bytes = encodeReplay(replay);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temporary.string();
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        std::filesystem::remove(temporary, ec);
        error = "cannot write " + temporary.string();
        return std::nullopt;
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = "cannot keep " + target.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    files.push_back(target);
    while (files.size() > keep) {
        std::filesystem::remove(files.front(), ec);
        files.erase(files.begin());
    }
    return target;
}

}  // namespace kaz
