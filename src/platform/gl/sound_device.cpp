#include "platform/gl/sound_device.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/gl/leak_pause.h"

namespace platform::gl {

namespace {
std::string Key(const AudioClip& c) { return c.name + "\x1f" + c.recipe + (c.music ? "\x1fm" : ""); }

#ifndef __EMSCRIPTEN__
// What the sound libraries write while they probe for cards (absent ones
// included), which the game says once in its own words instead.
bool SoundLibraryNoise(std::string_view line) {
    static constexpr std::string_view kNoise[] = {
        "ALSA lib ", "AL lib:", "[ALSOFT]", "Cannot connect to server", "jack server is not running",
        "Jack", "Cannot open", "Cannot lock down"};
    for (std::string_view n : kNoise)
        if (line.substr(0, n.size()) == n) return true;
    return false;
}

// ALSA writes each of its messages in pieces (its prefix, the text, the
// line's end), and another thread's line can fall between them, where the
// sieve below could not tell them apart. Asked to say nothing instead (the
// game says it in its own words), it leaves the sieve whole lines. The
// library stays loaded: OpenAL opens the same one.
void SayNothing(const char*, int, const char*, int, const char*, ...) {}
void QuietAlsa() {
    static const bool once = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        auto set = lib ? reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler")) : nullptr;
        if (set) set(SayNothing);
        return true;
    }();
    (void)once;
}

// While the device opens, stderr goes through a pipe; a reader passes each
// line on to the real stderr at once, but for the sound libraries'. The
// game's other threads go on writing meanwhile: their lines are neither
// lost nor held back, however long the opening takes.
class StderrSieve {
public:
    StderrSieve() {
        int fds[2], stop[2];
        std::fflush(stderr);
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        if (pipe2(stop, O_CLOEXEC) != 0) {
            close(fds[0]), close(fds[1]);
            return;
        }
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0) {
            close(fds[0]), close(fds[1]), close(stop[0]), close(stop[1]);
            return;
        }
        read_ = fds[0], stopRead_ = stop[0], stopWrite_ = stop[1];
        reader_ = std::thread([this] { Pass(); });
        // Blocking for the writers (a full pipe waits for the reader); dup2
        // is atomic: every write lands whole on one side or the other.
        fcntl(fds[1], F_SETFL, 0);
        dup2(fds[1], 2);
        close(fds[1]);
    }
    ~StderrSieve() {
        if (saved_ < 0) return;
        // Held until the pipe is passed on, so that a line another thread
        // writes just after the switch back cannot come out before its
        // earlier ones still in the pipe (the reader writes with write(2)).
        flockfile(stderr);
        std::fflush(stderr);
        dup2(saved_, 2);
        // Not the pipe's end: a process the libraries started may hold it.
        // What is in it by now is passed on, then the reader stops.
        char c = 0;
        while (write(stopWrite_, &c, 1) < 0 && errno == EINTR) {}
        reader_.join();
        funlockfile(stderr);
        close(read_), close(stopRead_), close(stopWrite_), close(saved_);
    }
    StderrSieve(const StderrSieve&) = delete;
    StderrSieve& operator=(const StderrSieve&) = delete;

private:
    void Pass() {
        std::string line;
        char buf[4096];
        for (bool stopping = false;;) {
            pollfd p[2] = {{read_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            if (!stopping && poll(p, 2, -1) < 0 && errno != EINTR) break;
            if (p[1].revents) stopping = true;
            ssize_t n = read(read_, buf, sizeof buf);
            if (n > 0) {
                line.append(buf, size_t(n));
                for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1))
                    Forward(std::string_view(line).substr(0, end + 1));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || stopping || errno != EAGAIN) break;  // drained after the stop
        }
        if (!line.empty()) Forward(line);
    }
    void Forward(std::string_view line) {
        if (SoundLibraryNoise(line)) return;
        while (!line.empty()) {
            ssize_t n = write(saved_, line.data(), line.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            line.remove_prefix(size_t(n));
        }
    }
    int saved_ = -1, read_ = -1, stopRead_ = -1, stopWrite_ = -1;
    std::thread reader_;
};
#endif
}  // namespace

SoundDevice::~SoundDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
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

bool SoundDevice::Silent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !ctx_;
}

bool SoundDevice::Suspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_;
}

std::string SoundDevice::CurrentMusic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return music_;
}

bool SoundDevice::Open(std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ctx_) return true;
    }
    // Opened without the lock (it takes tens of milliseconds): the game
    // plays on meanwhile, silent.
    LeakPause pause;
    ALCdevice* dev = nullptr;
    {
#ifndef __EMSCRIPTEN__
        // The sound libraries write their probing of absent cards to stderr;
        // the game says once, in its own words, that it runs silent.
        QuietAlsa();
        StderrSieve sieve;
#endif
        dev = alcOpenDevice(nullptr);
    }
    ALCcontext* ctx = dev ? alcCreateContext(dev, nullptr) : nullptr;
    if (!dev || !ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        if (dev) alcCloseDevice(dev);
        message = dev ? "the sound device would not start: the game runs silent"
                      : "no sound device: the game runs silent";
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        deferred_.clear();
        waitingMusic_.reset();
        return false;
    }
    std::shared_future<std::vector<int16_t>> music;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dev_ = dev, ctx_ = ctx;
        alGenSources(1, &musicSource_);
        alSourcei(musicSource_, AL_LOOPING, AL_TRUE);
        alSourcef(musicSource_, AL_GAIN, float(kMusicGain * music_gain_));
        voices_.resize(8);
        alGenSources(ALsizei(voices_.size()), voices_.data());
        for (auto& [k, r] : deferred_) MakeAhead(k, r);
        deferred_.clear();
        if (waitingMusic_)
            if (auto p = pending_.find(Key(*waitingMusic_)); p != pending_.end()) music = p->second;
    }
    // The music waiting is made on a worker: the game's calls meanwhile
    // do not wait for it.
    if (music.valid()) music.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    if (waitingMusic_) {
        AudioClip m = std::move(*waitingMusic_);
        waitingMusic_.reset();
        StartMusicLocked(m);
        if (suspended_) {  // minimised meanwhile: it goes on when the window comes back
            alSourcePause(musicSource_);
            paused_.push_back(musicSource_);
        }
    }
    return true;
}

void SoundDevice::MakeAhead(const std::string& k, const SoundRecipe& r) {
#ifdef __EMSCRIPTEN__
    // no worker threads in the page: made on first use instead
    (void)k, (void)r;
#else
    pending_[k] = std::async(std::launch::async, [r] { return Synthesize(r); }).share();
#endif
}

void SoundDevice::Prepare(const Scene& scene) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    for (auto& [name, clip] : scene.clips) {
        std::string k = Key(*clip);
        if (buffers_.count(k) || pending_.count(k)) continue;
        if (ctx_)
            MakeAhead(k, ParseRecipe(*clip));
        else
            deferred_.emplace(k, ParseRecipe(*clip));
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
    std::lock_guard<std::mutex> lock(mutex_);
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
    std::lock_guard<std::mutex> lock(mutex_);
    music_ = clip.name;
    if (!ctx_) {
        if (!failed_) waitingMusic_ = clip;
        return;
    }
    StartMusicLocked(clip);
}

void SoundDevice::StartMusicLocked(const AudioClip& clip) {
    unsigned b = BufferFor(clip);
    alSourceStop(musicSource_);
    alSourcei(musicSource_, AL_BUFFER, ALint(b));
    alSourcei(musicSource_, AL_LOOPING, clip.music ? AL_TRUE : AL_FALSE);
    alSourcePlay(musicSource_);
}

void SoundDevice::SetVolumes(double music, double effects) {
    std::lock_guard<std::mutex> lock(mutex_);
    music_gain_ = music, effects_gain_ = effects;
    if (!ctx_) return;
    alSourcef(musicSource_, AL_GAIN, float(kMusicGain * music));
    for (unsigned v : voices_) alSourcef(v, AL_GAIN, float(kEffectsGain * effects));
}

void SoundDevice::Suspend(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == suspended_) return;
    suspended_ = on;  // kept before the device opens too, for the music it starts
    if (!ctx_) return;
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
    std::lock_guard<std::mutex> lock(mutex_);
    music_.clear();
    waitingMusic_.reset();
    if (!ctx_) return;
    alSourceStop(musicSource_);
}

}  // namespace platform::gl
