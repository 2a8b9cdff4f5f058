// A room's recent messages, kept for members who resume: the encoded frames' own bytes
// back to back in one ring of memory per room, each behind a small header (its length,
// who it went to, when it was sent). The messages carry the room's consecutive sequence
// numbers, so only the oldest one's is kept. The ring grows to what the room keeps and
// shrinks again; a log with nothing in it holds no memory at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kaz::server {

class ReplayLog {
public:
    // One kept message: its sequence number, who it went to (one actor, or every member
    // but `except`) and the moment it was sent.
    struct Entry {
        std::uint64_t seq = 0;
        std::int32_t only = 0;    // the one receiver; 0: the room
        std::int32_t except = 0;  // with `only` 0: the member it was not sent to
        double at = 0.0;
    };

    ReplayLog() = default;
    ReplayLog(const ReplayLog&) = delete;
    ReplayLog& operator=(const ReplayLog&) = delete;
    ReplayLog(ReplayLog&&) noexcept = default;
    ReplayLog& operator=(ReplayLog&&) noexcept = default;
    ~ReplayLog() = default;

    // Keeps the message numbered `seq`, which follows the newest one kept (when any).
    void push(const Entry& entry, std::string_view frame);
    // Lets the oldest message go; the ring shrinks once it is mostly empty.
    void popFront();
    // Lets every message go and gives the memory back.
    void clear();

    [[nodiscard]] bool empty() const { return mCount == 0; }
    [[nodiscard]] std::size_t size() const { return mCount; }
    // The frames' own bytes, what the room's replay limit counts.
    [[nodiscard]] std::size_t frameBytes() const { return mFrameBytes; }
    // The memory the ring holds.
    [[nodiscard]] std::size_t capacity() const { return mCapacity; }
    // The oldest message kept (the log is not empty).
    [[nodiscard]] Entry front() const;
    [[nodiscard]] std::size_t frontBytes() const;

    // Calls `visit(entry, frame)` for every message kept, oldest first, with its frame
    // copied out of the ring.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        std::size_t at = mStart;
        for (std::size_t i = 0; i < mCount; ++i) {
            Header header{};
            read(at, &header, sizeof header);
            std::string frame(header.length, '\0');
            read(advance(at, sizeof header), frame.data(), header.length);
            visit(entryOf(header, mFrontSeq + i), std::move(frame));
            at = advance(at, sizeof header + header.length);
        }
    }

private:
    struct Header {
        double at;
        std::uint32_t length;
        std::int32_t target;  // > 0: only that actor; < 0: every member but -target; 0: all
    };
    static Entry entryOf(const Header& header, std::uint64_t seq);
    [[nodiscard]] std::size_t advance(std::size_t at, std::size_t n) const {
        at += n;
        return at >= mCapacity ? at - mCapacity : at;
    }
    void read(std::size_t at, void* out, std::size_t n) const;
    void write(std::size_t at, const void* in, std::size_t n);
    // Moves what is kept to a ring of this many bytes, from its start.
    void reallocate(std::size_t capacity);

    std::unique_ptr<char[]> mRing;
    std::size_t mCapacity = 0;
    std::size_t mStart = 0;  // where the oldest message's header begins
    std::size_t mUsed = 0;   // bytes in use from mStart, headers included
    std::size_t mCount = 0;
    std::size_t mFrameBytes = 0;
    std::uint64_t mFrontSeq = 0;
};

}  // namespace kaz::server
