// The audio source component of platform/audio.h and its scene declaration;
// the sound itself comes from the audio service (audio.cpp).
#include "platform/audio.h"
#include "platform/declare.h"

namespace knack {

void AudioSource::Play() {
    ++plays_;
    playing_ = true;
    if (AudioService* out = world().audio()) out->Play(this, clip, volume, loop);
}

void AudioSource::Stop() {
    playing_ = false;
    if (AudioService* out = world().audio()) out->Stop(this);
}

bool AudioSource::IsPlaying() const {
    if (AudioService* out = world().audio()) return out->IsPlaying(this);
    return playing_ && loop;
}

void AudioSource::SwitchedOn() {
    if (playWhenSwitchedOn) Play();
}

void AudioSource::SwitchedOff() { Stop(); }

void AudioSource::Removed() { Stop(); }

namespace {
const auto kAudioSource = Declare<AudioSource>("AudioSource")
    .Field("clip", &AudioSource::clip)
    .Field("volume", &AudioSource::volume)
    .Field("loop", &AudioSource::loop)
    .Field("playWhenSwitchedOn", &AudioSource::playWhenSwitchedOn)
    .Op("Play", &AudioSource::Play)
    .Op("Stop", &AudioSource::Stop);
}  // namespace

}  // namespace knack
