#include "relay/ReplayLog.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kaz::server {

namespace {

// The smallest ring worth making.
constexpr std::size_t kSmallestRing = 1024;

}  // namespace

ReplayLog::Entry ReplayLog::entryOf(const Header& header, std::uint64_t seq) {
    Entry entry;
    entry.seq = seq;
    entry.only = header.target > 0 ? header.target : 0;
    entry.except = header.target < 0 ? -header.target : 0;
    entry.at = header.at;
    return entry;
}

void ReplayLog::read(std::size_t at, void* out, std::size_t n) const {
    const std::size_t first = std::min(n, mCapacity - at);
    std::memcpy(out, mRing.get() + at, first);
    std::memcpy(static_cast<char*>(out) + first, mRing.get(), n - first);
}

void ReplayLog::write(std::size_t at, const void* in, std::size_t n) {
    const std::size_t first = std::min(n, mCapacity - at);
    std::memcpy(mRing.get() + at, in, first);
    std::memcpy(mRing.get(), static_cast<const char*>(in) + first, n - first);
}

void ReplayLog::reallocate(std::size_t capacity) {
    assert(capacity >= mUsed);
    if (capacity == 0) {
        mRing.reset();
    } else {
        auto ring = std::make_unique_for_overwrite<char[]>(capacity);
        if (mUsed > 0) {
            read(mStart, ring.get(), mUsed);
        }
        mRing = std::move(ring);
    }
    mCapacity = capacity;
    mStart = 0;
}

void ReplayLog::push(const Entry& entry, std::string_view frame) {
    assert(empty() || entry.seq == mFrontSeq + mCount);
    Header header{};
    header.at = entry.at;
    header.length = static_cast<std::uint32_t>(frame.size());
    header.target = entry.only != 0 ? entry.only : -entry.except;
    const std::size_t needed = mUsed + sizeof header + frame.size();
    if (needed > mCapacity) {
        // A quarter more than needed: a room's ring reaches its working size in a few steps.
        reallocate(std::max(kSmallestRing, needed + needed / 4));
    }
    const std::size_t end = advance(mStart, mUsed);
    write(end, &header, sizeof header);
    write(advance(end, sizeof header), frame.data(), frame.size());
    if (mCount == 0) {
        mFrontSeq = entry.seq;
    }
    mUsed = needed;
    ++mCount;
    mFrameBytes += frame.size();
}

ReplayLog::Entry ReplayLog::front() const {
    assert(!empty());
    Header header{};
    read(mStart, &header, sizeof header);
    return entryOf(header, mFrontSeq);
}

std::size_t ReplayLog::frontBytes() const {
    assert(!empty());
    Header header{};
    read(mStart, &header, sizeof header);
    return header.length;
}

void ReplayLog::popFront() {
    assert(!empty());
    Header header{};
    read(mStart, &header, sizeof header);
    mStart = advance(mStart, sizeof header + header.length);
    mUsed -= sizeof header + header.length;
    mFrameBytes -= header.length;
    --mCount;
    ++mFrontSeq;
    if (mCount == 0) {
        clear();
    } else if (mCapacity > kSmallestRing && mUsed < mCapacity / 4) {
        // Mostly empty (what the room keeps shrank): all but twice what is in use goes back.
        reallocate(std::max(kSmallestRing, mUsed * 2));
    }
}

void ReplayLog::clear() {
    mRing.reset();
    mCapacity = 0;
    mStart = 0;
    mUsed = 0;
    mCount = 0;
    mFrameBytes = 0;
}

}  // namespace kaz::server
