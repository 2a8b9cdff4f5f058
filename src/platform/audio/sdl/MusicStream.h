// A long piece played from its file: a 16-bit PCM WAV file read a few kilobytes at a time
// as the mixer asks for samples, so the piece is never held decoded in memory. At its end
// it runs into its start again when it loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kaz {

class MusicStream {
public:
    // How much of the file is read at once: the PCM the stream holds at any time.
    static constexpr std::size_t kChunkBytes = 8 * 1024;

    // Null, with the reason in `error`, when the file is no complete 16-bit PCM WAV file.
    static std::unique_ptr<MusicStream> open(const std::filesystem::path& file, std::string& error);

    [[nodiscard]] int rate() const { return mRate; }
    [[nodiscard]] int channels() const { return mChannels; }
    [[nodiscard]] double length() const;  // seconds

    // Fills `out` with the next samples (interleaved by channel). With `loop` the piece
    // starts over at its end and `out` is always filled; without, fewer samples than asked
    // (then none) come once the end is reached. A file that fails to read ends the piece.
    std::size_t read(std::span<std::int16_t> out, bool loop);
    void rewind();
    [[nodiscard]] bool ended() const { return mEnded; }
    // The decoded samples the stream holds, in bytes.
    [[nodiscard]] std::size_t heldBytes() const { return mChunk.capacity(); }

private:
    MusicStream() = default;
    bool fill();

    std::ifstream mFile;
    std::streamoff mDataStart = 0;
    std::uint32_t mDataBytes = 0;
    std::uint32_t mReadBytes = 0;  // of the data, from the file so far in this pass
    int mRate = 0;
    int mChannels = 0;
    std::vector<char> mChunk;
    std::size_t mChunkUsed = 0;
    std::size_t mChunkFilled = 0;
    bool mEnded = false;
};

}  // namespace kaz
