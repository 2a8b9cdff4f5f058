#include "platform/audio/sdl/MusicStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kaz {

namespace {

std::uint32_t le32(const std::array<unsigned char, 4>& b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8U) |
           (static_cast<std::uint32_t>(b[2]) << 16U) | (static_cast<std::uint32_t>(b[3]) << 24U);
}

std::uint16_t le16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8U));
}

bool readBytes(std::ifstream& in, void* into, std::size_t count) {
    in.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

}  // namespace

std::unique_ptr<MusicStream> MusicStream::open(const std::filesystem::path& file,
                                               std::string& error) {
    std::unique_ptr<MusicStream> stream(new MusicStream());
    std::ifstream& in = stream->mFile;
    in.open(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return nullptr;
    }
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(file, ec);
    std::array<unsigned char, 4> tag{};
    std::array<unsigned char, 4> size{};
    std::array<unsigned char, 4> wave{};
    if (ec || !readBytes(in, tag.data(), 4) || !readBytes(in, size.data(), 4) ||
        !readBytes(in, wave.data(), 4) || std::memcmp(tag.data(), "RIFF", 4) != 0 ||
        std::memcmp(wave.data(), "WAVE", 4) != 0) {
        error = file.string() + " is no WAV file";
        return nullptr;
    }
    bool haveFormat = false;
    while (readBytes(in, tag.data(), 4) && readBytes(in, size.data(), 4)) {
        const std::uint32_t length = le32(size);
        const std::streamoff at = in.tellg();
        if (std::memcmp(tag.data(), "fmt ", 4) == 0) {
            std::array<unsigned char, 16> fmt{};
            if (length < fmt.size() || !readBytes(in, fmt.data(), fmt.size())) {
                break;
            }
            const std::uint16_t encoding = le16(&fmt[0]);
            const std::uint16_t bits = le16(&fmt[14]);
            stream->mChannels = le16(&fmt[2]);
            stream->mRate = static_cast<int>(le32({fmt[4], fmt[5], fmt[6], fmt[7]}));
            if (encoding != 1 || bits != 16 || stream->mChannels < 1 || stream->mRate <= 0) {
                error = file.string() + " is no 16-bit PCM WAV file";
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(tag.data(), "data", 4) == 0) {
            const auto frameBytes = static_cast<std::uint32_t>(2 * stream->mChannels);
            if (!haveFormat || length == 0 || length % frameBytes != 0 ||
                static_cast<std::uintmax_t>(at) + length > fileSize) {
                break;
            }
            stream->mDataStart = at;
            stream->mDataBytes = length;
            stream->mChunk.resize(kChunkBytes - kChunkBytes % (2 * frameBytes));
            stream->rewind();
            return stream;
        }
        // Chunks are padded to an even length.
        in.seekg(at + static_cast<std::streamoff>(length + (length & 1U)));
    }
    error = file.string() + " holds no complete 16-bit PCM samples";
    return nullptr;
}

double MusicStream::length() const {
    return static_cast<double>(mDataBytes) / (2.0 * mChannels * mRate);
}

void MusicStream::rewind() {
    mFile.clear();
    mFile.seekg(mDataStart);
    mReadBytes = 0;
    mChunkUsed = 0;
    mChunkFilled = 0;
    mEnded = false;
}

bool MusicStream::fill() {
    const std::size_t want = std::min<std::size_t>(mChunk.size(), mDataBytes - mReadBytes);
    mFile.read(mChunk.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(mFile.gcount()) & ~std::size_t{1};
    mReadBytes += static_cast<std::uint32_t>(got);
    mChunkUsed = 0;
    mChunkFilled = got;
    return got > 0;
}

std::size_t MusicStream::read(std::span<std::int16_t> out, bool loop) {
    std::size_t done = 0;
    bool restarted = false;  // a pass that yields nothing ends the piece even when it loops
    while (done < out.size() && !mEnded) {
        if (mChunkUsed == mChunkFilled) {
            if (mReadBytes == mDataBytes && loop && !restarted) {
                rewind();
                restarted = true;
            }
            if (mReadBytes == mDataBytes || !fill()) {
                mEnded = true;
                break;
            }
        }
        const std::size_t samples = std::min((mChunkFilled - mChunkUsed) / 2, out.size() - done);
        const auto* bytes = reinterpret_cast<const unsigned char*>(mChunk.data() + mChunkUsed);
        for (std::size_t i = 0; i < samples; ++i) {
            out[done + i] = static_cast<std::int16_t>(le16(bytes + 2 * i));
        }
        done += samples;
        mChunkUsed += samples * 2;
        if (samples > 0) {
            restarted = false;
        }
    }
    return done;
}

}  // namespace kaz
