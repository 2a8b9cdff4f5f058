#include "platform/audio/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/App.h"
#include "platform/SoundList.h"
#include "platform/audio/sdl/MusicStream.h"
#include "platform/audio/sdl/SoundSynth.h"

namespace kaz {

namespace {

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

// A clip in memory (an effect, decoded whole), or one played from its file (the music).
struct LoadedClip {
    AudioClip info;
    ChunkPtr chunk;
    std::filesystem::path streamFile;
};

bool isMusic(std::string_view name) {
    return std::find(MUSIC_CLIP_NAMES.begin(), MUSIC_CLIP_NAMES.end(), name) !=
           MUSIC_CLIP_NAMES.end();
}

// The piece on the mixer's music stream: one at a time, read from its file as the mixer
// asks. The mixer's thread reads `gain` and `ended`; the rest changes only while the
// mixer is unhooked from it.
struct MusicPlayer {
    std::unique_ptr<MusicStream> stream;
    const AudioSource* owner = nullptr;  // the source that started it
    bool loop = false;
    int deviceChannels = 1;
    std::vector<std::int16_t> read;
    std::atomic<float> gain{1.0F};
    std::atomic<bool> ended{false};

    // The mixer's call for the next `len` bytes of the music stream (16-bit samples).
    static void SDLCALL mix(void* self, Uint8* out, int len) {
        static_cast<MusicPlayer*>(self)->fill(out, static_cast<std::size_t>(len));
    }

    void fill(Uint8* out, std::size_t len) {
        const std::size_t samples = len / sizeof(std::int16_t);
        const auto fileChannels = static_cast<std::size_t>(stream->channels());
        const std::size_t frames = samples / static_cast<std::size_t>(deviceChannels);
        if (read.size() < frames * fileChannels) {
            read.resize(frames * fileChannels);
        }
        const std::size_t got =
            stream->read(std::span(read.data(), frames * fileChannels), loop) / fileChannels;
        if (stream->ended()) {
            ended = true;
        }
        const float level = gain;
        std::vector<std::int16_t>::const_iterator from = read.begin();
        for (std::size_t frame = 0; frame < frames; ++frame) {
            for (std::size_t c = 0; c < static_cast<std::size_t>(deviceChannels); ++c) {
                std::int16_t value = 0;
                if (frame < got) {
                    // A mono piece sounds on every channel alike.
                    const std::size_t at = frame * fileChannels + (fileChannels == 1 ? 0 : c);
                    value = static_cast<std::int16_t>(
                        std::lround(from[static_cast<std::ptrdiff_t>(at)] * level));
                }
                std::memcpy(out + (frame * static_cast<std::size_t>(deviceChannels) + c) * 2,
                            &value, 2);
            }
        }
        std::memset(out + frames * static_cast<std::size_t>(deviceChannels) * 2, 0,
                    len - frames * static_cast<std::size_t>(deviceChannels) * 2);
    }
};

}  // namespace

std::filesystem::path musicCacheFile(const std::filesystem::path& folder, std::string_view name,
                                     std::string_view version, int rate) {
    if (folder.empty()) {
        return {};
    }
    std::string file(name);
    std::replace(file.begin(), file.end(), '/', '-');
    file.append("-").append(version).append("-").append(std::to_string(rate)).append(".wav");
    return folder / file;
}

struct SdlAudioDevice::State {
    bool open = false;
    int rate = 44100;
    int channels = 2;
    Uint16 format = AUDIO_S16SYS;
    float master = 1.0F;
    int nextChannel = 0;
    int fromFiles = 0;
    std::filesystem::path cacheFolder;
    std::string cacheKey;
    std::unordered_map<std::string, std::unique_ptr<LoadedClip>> clips;
    MusicPlayer music;

    ~State() {
        if (open) {
            Mix_HookMusic(nullptr, nullptr);
            Mix_HaltChannel(-1);
            clips.clear();  // chunks go before the mixer closes
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    // Length in seconds from the size of the converted samples. At 44100 Hz, mono, 16 bits, a
    // frame is 2 bytes, so 88200 bytes last 1 second. A format that gives no frame size or rate
    // yields 0 instead of a division by zero.
    double lengthOf(const Mix_Chunk& chunk) const {
        const int bytesPerFrame = channels * (SDL_AUDIO_BITSIZE(format) / 8);
        return bytesPerFrame > 0 && rate > 0
                   ? static_cast<double>(chunk.alen) / (bytesPerFrame * static_cast<double>(rate))
                   : 0.0;
    }

    // A stream of the file when the mixer can play it as it is (its rate, one channel or
    // the mixer's count), else null.
    std::unique_ptr<MusicStream> streamOf(const std::filesystem::path& file) const {
        std::string error;
        std::unique_ptr<MusicStream> stream = MusicStream::open(file, error);
        if (stream && stream->rate() == rate &&
            (stream->channels() == 1 || stream->channels() == channels)) {
            return stream;
        }
        return nullptr;
    }

    void keep(const std::string& name, ChunkPtr chunk, const std::filesystem::path& streamFile,
              double streamLength) {
        auto loaded = std::make_unique<LoadedClip>();
        loaded->info = {name, chunk ? lengthOf(*chunk) : streamLength};
        loaded->chunk = std::move(chunk);
        loaded->streamFile = streamFile;
        clips.emplace(name, std::move(loaded));
    }

    // Copies of the clip that other versions or rates of the game wrote: the cache keeps
    // the one this game plays.
    static void forgetOtherCopies(const std::filesystem::path& kept, const std::string& name) {
        std::string prefix(name);
        std::replace(prefix.begin(), prefix.end(), '/', '-');
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(kept.parent_path(), ec)) {
            const std::string other = entry.path().filename().string();
            if (entry.path() != kept && other.rfind(prefix + "-", 0) == 0 &&
                entry.path().extension() == ".wav") {
                std::error_code ignored;
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }

    // The music made here, played from a file in the cache folder written once (the
    // samples are made again only when it is missing): true when it streams from there.
    bool streamSynthesized(const std::string& name, const std::vector<float>& samples,
                           int samplesRate) {
        const std::filesystem::path file = musicCacheFile(cacheFolder, name, cacheKey, samplesRate);
        if (file.empty()) {
            return false;
        }
        std::unique_ptr<MusicStream> stream = streamOf(file);
        if (!stream && !samples.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
            std::filesystem::path partial = file;
            partial += ".part";
            const std::vector<std::uint8_t> wav = synth::toWav(samples, samplesRate);
            {
                std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(wav.data()),
                          static_cast<std::streamsize>(wav.size()));
                if (!out.flush()) {
                    std::filesystem::remove(partial, ec);
                    return false;
                }
            }
            std::filesystem::rename(partial, file, ec);
            if (ec) {
                std::filesystem::remove(partial, ec);
                return false;
            }
            forgetOtherCopies(file, name);
            stream = streamOf(file);
        }
        if (!stream) {
            return false;
        }
        keep(name, nullptr, file, stream->length());
        return true;
    }

    // The clip from its file in `folder` when there is one, else from `synthesized`. The
    // music plays from a file: its own in `folder`, or the cache's copy of the one made here.
    void load(const std::string& name, const std::filesystem::path& folder,
              synth::Workshop& synthesized) {
        const bool piece = isMusic(name);
        ChunkPtr chunk;
        for (const char* extension : {".wav", ".ogg"}) {
            std::filesystem::path file = folder / name;
            file += extension;
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) {
                if (piece) {
                    if (std::unique_ptr<MusicStream> stream = streamOf(file)) {
                        ++fromFiles;
                        keep(name, nullptr, file, stream->length());
                        return;
                    }
                }
                chunk.reset(Mix_LoadWAV(file.string().c_str()));
                if (chunk) {
                    ++fromFiles;
                    break;
                }
            }
        }
        if (!chunk) {
            std::vector<float> samples = synthesized.take(name);
            if (piece) {
                if (!cacheFolder.empty() && samples.empty() &&
                    !streamOf(musicCacheFile(cacheFolder, name, cacheKey, synthesized.rate()))) {
                    // The workshop left it to the cache, which has lost it since.
                    samples = synth::clip(name, synthesized.rate());
                }
                if (streamSynthesized(name, samples, synthesized.rate())) {
                    return;
                }
                if (samples.empty()) {
                    samples = synth::clip(name, synthesized.rate());
                }
            }
            const std::vector<std::uint8_t> wav = synth::toWav(samples, synthesized.rate());
            SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
            chunk.reset(Mix_LoadWAV_RW(rw, 1));
        }
        if (!chunk) {
            return;
        }
        keep(name, std::move(chunk), {}, 0.0);
    }

    // Puts the music player's gain in step with a source's volume and the global volume
    // (the mixer's own global volume is for its channels only).
    void setMusicGain(float sourceVolume) { music.gain = sourceVolume * master; }
};

namespace {

class SdlAudioSource final : public AudioSource {
public:
    SdlAudioSource(std::shared_ptr<SdlAudioDevice::State> state, std::string name, int channel)
        : mState(std::move(state)), mName(std::move(name)), mChannel(channel) {}
    // Halts the channel while mState still keeps the mixer open; the members are released only
    // after this body.
    ~SdlAudioSource() override { stop(); }

    const std::string& name() const override { return mName; }
    void setClip(const AudioClip* clip) override { mClip = clip; }
    const AudioClip* clip() const override { return mClip; }

    void play() override {
        stop();
        const LoadedClip* loaded = loadedOf(mClip);
        if (loaded == nullptr) {
            return;
        }
        if (!loaded->chunk) {
            playStream(*loaded);
            return;
        }
        Mix_Volume(mChannel, toMixer(mVolume));
        Mix_PlayChannel(mChannel, loaded->chunk.get(), mLoop ? -1 : 0);
        mStarted = loaded->chunk.get();
    }
    void stop() override {
        MusicPlayer& music = mState->music;
        if (mState->open && music.owner == this) {
            Mix_HookMusic(nullptr, nullptr);  // the mixer's thread is out of the player now
            music.stream.reset();
            music.owner = nullptr;
        }
        if (mState->open && mStarted != nullptr) {
            Mix_HaltChannel(mChannel);
        }
        mStarted = nullptr;
    }
    bool isPlaying() const override {
        if (mState->music.owner == this) {
            return mState->open && !mState->music.ended;
        }
        return mState->open && mStarted != nullptr && Mix_Playing(mChannel) != 0 &&
               Mix_GetChunk(mChannel) == mStarted;
    }
    void setLoop(bool loop) override { mLoop = loop; }
    bool loop() const override { return mLoop; }
    void setVolume(float volume) override {
        mVolume = std::clamp(volume, 0.0F, 1.0F);
        if (mState->music.owner == this) {
            mState->setMusicGain(mVolume);
        }
        if (mState->open) {
            Mix_Volume(mChannel, toMixer(mVolume));
        }
    }
    float volume() const override { return mVolume; }

private:
    static int toMixer(float volume) {
        return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
    }
    const LoadedClip* loadedOf(const AudioClip* clip) const {
        if (!mState->open || clip == nullptr) {
            return nullptr;
        }
        const auto it = mState->clips.find(clip->name);
        return it != mState->clips.end() && &it->second->info == clip ? it->second.get() : nullptr;
    }

    // The clip on the mixer's music stream, read from its file as it plays; it takes the
    // stream from whichever source had it.
    void playStream(const LoadedClip& loaded) {
        std::unique_ptr<MusicStream> stream = mState->streamOf(loaded.streamFile);
        if (!stream) {
            return;  // the file went away: silence, as for a clip the device lacks
        }
        MusicPlayer& music = mState->music;
        Mix_HookMusic(nullptr, nullptr);
        music.stream = std::move(stream);
        music.owner = this;
        music.loop = mLoop;
        music.deviceChannels = mState->channels;
        music.ended = false;
        mState->setMusicGain(mVolume);
        Mix_HookMusic(&MusicPlayer::mix, &music);
    }

    std::shared_ptr<SdlAudioDevice::State> mState;
    std::string mName;
    int mChannel;
    const AudioClip* mClip = nullptr;
    Mix_Chunk* mStarted = nullptr;
    bool mLoop = false;
    float mVolume = 1.0F;
};

}  // namespace

SdlAudioDevice::SdlAudioDevice(std::shared_ptr<State> state) : mState(std::move(state)) {}

SdlAudioDevice::~SdlAudioDevice() = default;

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open(const SdlAudioOptions& options,
                                                     std::string& error, App* logTo) {
    // The clips are made on worker threads while the sound card opens.
    std::optional<synth::Workshop> own;
    synth::Workshop* clips = options.clips;
    if (clips == nullptr) {
        clips = &own.emplace(options.rate);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ").append(SDL_GetError());
        return nullptr;
    }
    // Mono: every clip of the game is, and stereo would double what the mixer keeps.
    if (Mix_OpenAudio(options.rate, AUDIO_S16SYS, 1, options.bufferFrames) != 0) {
        error = std::string("no audio output: ").append(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->open = true;
    state->cacheFolder = options.cacheFolder;
    state->cacheKey = options.cacheKey;
    Mix_QuerySpec(&state->rate, &state->format, &state->channels);
    Mix_AllocateChannels(8);
    for (const std::string_view name : synth::names()) {
        state->load(std::string(name), options.soundsFolder, *clips);
    }
    if (logTo != nullptr) {
        logTo->log("sound: ", state->clips.size(), " clips ready (", state->fromFiles,
                   " from files), ", state->rate, " Hz");
    }
    return std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice(std::move(state)));
}

const AudioClip* SdlAudioDevice::clip(std::string_view name) {
    const auto it = mState->clips.find(std::string(name));
    return it != mState->clips.end() ? &it->second->info : nullptr;
}

std::unique_ptr<AudioSource> SdlAudioDevice::createSource(std::string name) {
    const int channel = mState->nextChannel++;
    // Passing -1 only asks for the number of channels. With 8 allocated, the ninth source gets
    // channel 8 and raises the number to 12.
    if (channel >= Mix_AllocateChannels(-1)) {
        Mix_AllocateChannels(channel + 4);
    }
    return std::make_unique<SdlAudioSource>(mState, std::move(name), channel);
}

void SdlAudioDevice::setMasterVolume(float volume) {
    mState->master = std::clamp(volume, 0.0F, 1.0F);
    Mix_MasterVolume(static_cast<int>(std::lround(mState->master * MIX_MAX_VOLUME)));
    if (const AudioSource* owner = mState->music.owner) {
        mState->setMusicGain(owner->volume());
    }
}

float SdlAudioDevice::masterVolume() const {
    return mState->master;
}

int SdlAudioDevice::clipsFromFiles() const {
    return mState->fromFiles;
}

std::size_t SdlAudioDevice::musicBytesHeld() const {
    std::size_t held = mState->music.stream ? mState->music.stream->heldBytes() : 0;
    for (const char* name : MUSIC_CLIP_NAMES) {
        const auto it = mState->clips.find(name);
        if (it != mState->clips.end() && it->second->chunk) {
            held += it->second->chunk->alen;
        }
    }
    return held;
}

bool installSdlAudio(App& app, const SdlAudioOptions& options) {
    std::string error;
    auto device = SdlAudioDevice::open(options, error, &app);
    if (!device) {
        app.log("sound: ", error, "; playing silently");
        return false;
    }
    AudioService::of(app).install(std::move(device));
    return true;
}

}  // namespace kaz
