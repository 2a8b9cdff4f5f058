/*
 * Plays the game's clips through SDL_mixer, with one mixer channel for each source. Opening the
 * device starts SDL audio and the mixer, then loads each clip of the synthesizer's list, from a
 * sound file if one can be read and otherwise from generated samples. Device and sources share one
 * state object, so the mixer stays open and the chunks stay valid until the last of them is gone.
 * If opening fails, installSdlAudio leaves the app's current device in place.
 */
#include "platform/audio/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/App.h"
#include "platform/audio/sdl/SoundSynth.h"

namespace kaz {

namespace {

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

// A clip as callers see it, with the mixer's samples for it. The address of `info` is handed out
// by clip() and later compared in chunkOf(), so an entry must stay where it is while the state
// lives.
struct LoadedClip {
    AudioClip info;
    ChunkPtr chunk;
};

}  // namespace

struct SdlAudioDevice::State {
    bool open = false;
    int rate = 44100;
    int channels = 2;
    Uint16 format = AUDIO_S16SYS;
    float master = 1.0F;
    // Counts up with each source made; a channel number is not given out twice.
    int nextChannel = 0;
    int fromFiles = 0;
    std::unordered_map<std::string, std::unique_ptr<LoadedClip>> clips;

    ~State() {
        if (open) {
            // Channels stop first, so that none is still reading a chunk when the chunks are
            // freed.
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

    // The clip from its file in `folder` when there is one, else from `synthesized`.
    void load(const std::string& name, const std::filesystem::path& folder,
              synth::Workshop& synthesized) {
        ChunkPtr chunk;
        for (const char* extension : {".wav", ".ogg"}) {
            std::filesystem::path file = folder / name;
            // Appends the extension to the whole name instead of replacing a part of it. A .wav
            // comes before an .ogg, and a file that fails to load lets the search go on.
            file += extension;
            // With an error code, a missing or unreadable folder counts as no file instead of
            // throwing.
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) {
                chunk.reset(Mix_LoadWAV(file.string().c_str()));
                if (chunk) {
                    ++fromFiles;
                    break;
                }
            }
        }
        if (!chunk) {
            const std::vector<float> samples = synthesized.take(name);
            const std::vector<std::uint8_t> wav = synth::toWav(samples, synthesized.rate());
            // SDL reads straight from `wav` without copying it, so the vector must live until the
            // load is done. The 1 in the next call makes the mixer free `rw`, also on failure.
            SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
            chunk.reset(Mix_LoadWAV_RW(rw, 1));
        }
        // With neither a file nor usable samples the name is left out of the map, and clip() then
        // returns null for it.
        if (!chunk) {
            return;
        }
        auto loaded = std::make_unique<LoadedClip>();
        loaded->info = {name, lengthOf(*chunk)};
        loaded->chunk = std::move(chunk);
        clips.emplace(name, std::move(loaded));
    }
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

    // With no usable clip this returns early and leaves the channel as it was. Otherwise the mixer
    // replaces whatever the channel was playing; a loop count of -1 repeats without end and 0
    // plays once.
    void play() override {
        Mix_Chunk* chunk = chunkOf(mClip);
        if (chunk == nullptr) {
            return;
        }
        Mix_Volume(mChannel, toMixer(mVolume));
        Mix_PlayChannel(mChannel, chunk, mLoop ? -1 : 0);
        mStarted = chunk;
    }
    void stop() override {
        if (mState->open && mStarted != nullptr) {
            Mix_HaltChannel(mChannel);
        }
        mStarted = nullptr;
    }
    bool isPlaying() const override {
        // The mixer knows when a clip has run out, so it is asked each time. The chunk must also
        // be the one this source started.
        return mState->open && mStarted != nullptr && Mix_Playing(mChannel) != 0 &&
               Mix_GetChunk(mChannel) == mStarted;
    }
    void setLoop(bool loop) override { mLoop = loop; }
    bool loop() const override { return mLoop; }
    void setVolume(float volume) override {
        mVolume = std::clamp(volume, 0.0F, 1.0F);
        if (mState->open) {
            Mix_Volume(mChannel, toMixer(mVolume));
        }
    }
    float volume() const override { return mVolume; }

private:
    // Maps 0..1 to the mixer's 0..128, rounded to the nearest step: 0.5 gives 64.
    static int toMixer(float volume) {
        return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
    }
    Mix_Chunk* chunkOf(const AudioClip* clip) const {
        if (!mState->open || clip == nullptr) {
            return nullptr;
        }
        const auto it = mState->clips.find(clip->name);
        // The name alone is not enough: the clip must be this device's own record. One from
        // another device with the same name has a different address and gives null, so play() does
        // nothing.
        return it != mState->clips.end() && &it->second->info == clip ? it->second->chunk.get()
                                                                      : nullptr;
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
    // A workshop passed in by the caller is used as it is; otherwise `own` holds one until this
    // function returns, after all clips are loaded.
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
        // Undoes the successful start of the audio subsystem above, as no State exists yet to do
        // it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->open = true;
    // The mixer may have opened with other values than those asked for, and lengthOf() needs the
    // real ones. This must come before the clips are loaded.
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
    // The exact value is kept for masterVolume(), since the mixer holds only a rounded step.
    mState->master = std::clamp(volume, 0.0F, 1.0F);
    Mix_MasterVolume(static_cast<int>(std::lround(mState->master * MIX_MAX_VOLUME)));
}

float SdlAudioDevice::masterVolume() const {
    return mState->master;
}

int SdlAudioDevice::clipsFromFiles() const {
    return mState->fromFiles;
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
