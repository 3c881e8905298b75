/*
 * Reports sound requests as events and passes them to a device, if one is set. Play and a due
 * delayed clip both go through StartNow, which keeps the playing state in step with the device;
 * one-shots leave that state alone. A delayed clip starts only from Tick.
 */
#include "platform/audio.h"

#include "platform/events.h"

namespace platform {

namespace {
std::string_view NameOf(const AudioClip* c) { return c ? std::string_view(c->name) : std::string_view(); }
}

void AudioSource::PlayOneShot(const AudioClip* c) {
    if (!c) return;
    EmitText("sound", {{"clip", c->name}, {"action", "once"}});
    if (device_) device_->PlayOnce(*c);
}

void AudioSource::StartNow(const AudioClip* c) {
    playing_ = c != nullptr;
    playingClip_ = c;
    if (device_) {
        if (c)
            device_->StartMusic(*c);
        else
            device_->StopMusic();
    }
}

void AudioSource::Play() {
    // Drops a waiting delayed clip, which would otherwise replace this one when due.
    delayed_ = false;
    EmitText("sound", {{"clip", NameOf(clip)}, {"action", "play"}});
    StartNow(clip);
}

void AudioSource::PlayDelayed(float seconds) {
    if (Listening()) Emit("sound", Json{{"clip", NameOf(clip)}, {"action", "delayed"}, {"delay", seconds}});
    // Like a real source: what was playing stops, the clip starts later.
    if (playing_) StartNow(nullptr);
    delayed_ = true;
    // Kept separately, so changing clip during the wait does not change what starts.
    delayedClip_ = clip;
    delayedAt_ = Time::timeFlicks() + WaitToFlicks(seconds);
}

void AudioSource::Stop() {
    EmitText("sound", {{"clip", NameOf(clip)}, {"action", "stop"}});
    delayed_ = false;
    playing_ = false;
    playingClip_ = nullptr;
    if (device_) device_->StopMusic();
}

void AudioSource::Tick(Flicks now) {
    if (delayed_ && now >= delayedAt_) {
        delayed_ = false;
        StartNow(delayedClip_);
    }
}

}  // namespace platform
