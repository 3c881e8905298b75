// Sound through OpenAL Soft: every clip synthesised once (music on worker
// threads, so start-up does not wait for it), one looping music voice and a
// small pool of one-shot voices. Without a sound device the game runs
// silent: Open() says so once and the device simply plays nothing.
// The window opens it on a thread of its own while the game plays, so every
// call is safe from any thread.
#pragma once
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/gl/synth.h"

namespace platform::gl {

class SoundDevice : public AudioDevice {
public:
    SoundDevice() = default;
    ~SoundDevice() override;

    // False (and silent from then on) when there is no sound device. Until
    // it is open, effects are dropped (an effect heard late no longer goes
    // with what made it) and the music asked for waits: it starts when the
    // device opens (a page opens it at the first tap, as browsers start
    // sound only then; the window a moment after its first frames). The
    // volumes are the last ones set, not read here.
    bool Open(std::string& message);
    bool Silent() const;
    // Makes the scene's clips ahead of their first use (once the device is
    // open: a machine without one makes none).
    void Prepare(const Scene& scene);

    void PlayOnce(const AudioClip& clip) override;
    void StartMusic(const AudioClip& clip) override;
    void StopMusic() override;
    void SetVolumes(double music, double effects) override;
    void Suspend(bool on) override;
    bool Suspended() const;

    // What has been played, for readouts: the last music started, or "".
    std::string CurrentMusic() const;

private:
    // The callers hold mutex_.
    unsigned BufferFor(const AudioClip& clip);
    void MakeAhead(const std::string& key, const SoundRecipe& r);
    void StartMusicLocked(const AudioClip& clip);
    mutable std::mutex mutex_;
    bool failed_ = false;
    std::map<std::string, SoundRecipe> deferred_;  // prepared before Open
    void* dev_ = nullptr;
    void* ctx_ = nullptr;
    unsigned musicSource_ = 0;
    std::vector<unsigned> voices_;
    size_t nextVoice_ = 0;
    std::map<std::string, unsigned> buffers_;
    std::map<std::string, std::shared_future<std::vector<int16_t>>> pending_;
    std::string music_;
    std::optional<AudioClip> waitingMusic_;  // asked for before Open
    // The mix at full volume; the player's volumes scale it.
    static constexpr double kMusicGain = 0.55, kEffectsGain = 0.8;
    double music_gain_ = 0.8, effects_gain_ = 1.0;
    bool suspended_ = false;
    std::vector<unsigned> paused_;
};

}  // namespace platform::gl
