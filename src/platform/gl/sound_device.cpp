#include "platform/gl/sound_device.h"
#include "platform/settings.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/gl/leak_pause.h"
#include "platform/gl/synth.h"

namespace platform::gl {

namespace {
std::string Key(const AudioClip& c) { return c.name + "\x1f" + c.recipe + (c.music ? "\x1fm" : ""); }
}

SoundDevice::~SoundDevice() {
    for (auto& [k, f] : pending_)
        if (f.valid()) f.wait();  // let the workers finish before the buffers go
    if (!ctx_) return;
    alSourceStop(musicSource_);
    alDeleteSources(1, &musicSource_);
    for (unsigned v : voices_) alSourceStop(v);
    if (!voices_.empty()) alDeleteSources(ALsizei(voices_.size()), voices_.data());
    for (auto& [k, b] : buffers_) alDeleteBuffers(1, &b);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(ctx_));
    alcCloseDevice(static_cast<ALCdevice*>(dev_));
}

bool SoundDevice::Open(std::string& message) {
    if (ctx_) return true;
    LeakPause pause;
    // The sound libraries write their probing of absent cards to stderr;
    // the game says once, in its own words, that it runs silent.
    std::fflush(stderr);
    int saved = dup(2), quiet = open("/dev/null", O_WRONLY);
    if (saved >= 0 && quiet >= 0) dup2(quiet, 2);
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (saved >= 0 && quiet >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (quiet >= 0) close(quiet);
    if (!dev) {
        message = "no sound device: the game runs silent";
        return false;
    }
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        message = "the sound device would not start: the game runs silent";
        return false;
    }
    dev_ = dev, ctx_ = ctx;
    music_gain_ = Settings::Current().musicVolume;
    effects_gain_ = Settings::Current().effectsVolume;
    alGenSources(1, &musicSource_);
    alSourcei(musicSource_, AL_LOOPING, AL_TRUE);
    alSourcef(musicSource_, AL_GAIN, float(kMusicGain * music_gain_));
    voices_.resize(8);
    alGenSources(ALsizei(voices_.size()), voices_.data());
    if (waitingMusic_) {
        AudioClip m = std::move(*waitingMusic_);
        waitingMusic_.reset();
        StartMusic(m);
    }
    return true;
}

void SoundDevice::Prepare(const Scene& scene) {
    if (!ctx_) return;
    for (auto& [name, clip] : scene.clips) {
        std::string k = Key(*clip);
        if (buffers_.count(k) || pending_.count(k)) continue;
        SoundRecipe r = ParseRecipe(*clip);
#ifdef __EMSCRIPTEN__
        // no worker threads in the page: made on first use instead
        (void)r;
#else
        pending_[k] = std::async(std::launch::async, [r] { return Synthesize(r); }).share();
#endif
    }
}

unsigned SoundDevice::BufferFor(const AudioClip& clip) {
    std::string k = Key(clip);
    auto it = buffers_.find(k);
    if (it != buffers_.end()) return it->second;
    std::vector<int16_t> pcm;
    auto p = pending_.find(k);
    if (p != pending_.end()) {
        pcm = p->second.get();
        pending_.erase(p);
    } else {
        pcm = Synthesize(clip);
    }
    unsigned b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), kSampleRate);
    buffers_[k] = b;
    return b;
}

void SoundDevice::PlayOnce(const AudioClip& clip) {
    if (!ctx_) return;
    unsigned b = BufferFor(clip);
    // a free voice, else the oldest one
    unsigned voice = voices_[nextVoice_];
    for (size_t k = 0; k < voices_.size(); ++k) {
        ALint state = 0;
        alGetSourcei(voices_[(nextVoice_ + k) % voices_.size()], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            voice = voices_[(nextVoice_ + k) % voices_.size()];
            nextVoice_ = (nextVoice_ + k) % voices_.size();
            break;
        }
    }
    nextVoice_ = (nextVoice_ + 1) % voices_.size();
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, ALint(b));
    alSourcef(voice, AL_GAIN, float(kEffectsGain * effects_gain_));
    alSourcePlay(voice);
}

void SoundDevice::StartMusic(const AudioClip& clip) {
    music_ = clip.name;
    if (!ctx_) {
        waitingMusic_ = clip;
        return;
    }
    unsigned b = BufferFor(clip);
    alSourceStop(musicSource_);
    alSourcei(musicSource_, AL_BUFFER, ALint(b));
    alSourcei(musicSource_, AL_LOOPING, clip.music ? AL_TRUE : AL_FALSE);
    alSourcePlay(musicSource_);
}

void SoundDevice::SetVolumes(double music, double effects) {
    music_gain_ = music, effects_gain_ = effects;
    if (!ctx_) return;
    alSourcef(musicSource_, AL_GAIN, float(kMusicGain * music));
    for (unsigned v : voices_) alSourcef(v, AL_GAIN, float(kEffectsGain * effects));
}

void SoundDevice::Suspend(bool on) {
    if (!ctx_ || on == suspended_) return;
    suspended_ = on;
    if (on) {
        // Pause what plays, to go on from the same place.
        paused_.clear();
        std::vector<unsigned> all = voices_;
        all.push_back(musicSource_);
        for (unsigned src : all) {
            ALint state = 0;
            alGetSourcei(src, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) {
                alSourcePause(src);
                paused_.push_back(src);
            }
        }
    } else {
        for (unsigned src : paused_) alSourcePlay(src);
        paused_.clear();
    }
}

void SoundDevice::StopMusic() {
    music_.clear();
    waitingMusic_.reset();
    if (!ctx_) return;
    alSourceStop(musicSource_);
}

}  // namespace platform::gl
