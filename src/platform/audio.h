// The one audio source of a scene: play a clip once over whatever sounds,
// set the current clip, start it now or after a delay, stop it. A backend's
// AudioDevice makes the actual sound; headless has none.
#pragma once
#include <optional>
#include <string>

#include "platform/time.h"

namespace platform {

struct AudioClip {
    std::string name;    // the field name, e.g. menuSFX or music3
    std::string recipe;  // how the synthesiser makes it
    bool music = false;  // music loops
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void PlayOnce(const AudioClip& clip) = 0;
    virtual void StartMusic(const AudioClip& clip) = 0;  // from its beginning
    virtual void StopMusic() = 0;
    // The player's volumes, 0..1 (the settings); music already playing follows.
    virtual void SetVolumes(double music, double effects) { (void)music, (void)effects; }
    // A hidden page or a minimised window: the sound stands still, then
    // goes on where it was.
    virtual void Suspend(bool on) { (void)on; }
};

class AudioSource {
public:
    const AudioClip* clip = nullptr;  // the current clip

    void PlayOneShot(const AudioClip* c);
    void Play();                      // the current clip, from its start
    void PlayDelayed(float seconds);
    void Stop();
    bool IsPlaying() const { return playing_; }
    const AudioClip* Playing() const { return playing_ ? playingClip_ : nullptr; }

    // Called once per frame by the engine: starts a delayed clip when due.
    void Tick(Flicks now);
    // When a delayed clip starts, if one waits.
    std::optional<Flicks> DelayedStart() const { return delayed_ ? std::optional<Flicks>(delayedAt_) : std::nullopt; }
    void SetDevice(AudioDevice* d) { device_ = d; }

private:
    void StartNow(const AudioClip* c);
    AudioDevice* device_ = nullptr;
    bool playing_ = false;
    const AudioClip* playingClip_ = nullptr;
    bool delayed_ = false;
    const AudioClip* delayedClip_ = nullptr;
    Flicks delayedAt_ = 0;
};

}  // namespace platform
