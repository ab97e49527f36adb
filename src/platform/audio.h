// Audio sources. The sounds themselves are synthesised by the engine at start;
// a source names one of them. Without an audio device every call still
// works and simply makes no sound.
#pragma once

#include <string>

#include "platform/scene.h"

namespace knack {

/// What the engine's sound output offers the sources.
class AudioService {
public:
    virtual ~AudioService() = default;
    /// Starts `clip` for `source` (replacing what that source played).
    virtual void Play(const void* source, const std::string& clip, float volume, bool loop) = 0;
    virtual void Stop(const void* source) = 0;
    virtual bool IsPlaying(const void* source) const = 0;
    /// True when the engine has a sound called `clip`.
    virtual bool HasClip(const std::string& clip) const = 0;
};

/// A sound player on an object. Switching the component on plays the sound
/// when `playWhenSwitchedOn` is set; switching it off stops it.
class AudioSource : public Component {
public:
    std::string clip;               ///< "chime", "click", "beep", "shot", "thump", "hop", "land", "tick", "hail", "rain", "music"
    float volume = 1;
    bool loop = false;
    bool playWhenSwitchedOn = false;

    void Play();
    void Stop();
    bool IsPlaying() const;
    /// How many times Play has started this source (tests read it).
    int PlayCount() const { return plays_; }

    void SwitchedOn() override;
    void SwitchedOff() override;
    void Removed() override;

private:
    int plays_ = 0;
    bool playing_ = false;  // used when there is no sound output
};

}  // namespace knack
