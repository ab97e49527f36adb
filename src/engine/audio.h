// Sound output: the game's sounds are synthesised when first played and mixed
// in SDL's audio callback. The output exists from the start, so sources may
// play at once; the device itself is opened later (the desktop opens it after
// the first frame is on screen) and plays what was started before it. Without
// a device the world loses its audio service, so sources simply keep their
// own playing state.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/status.h"
#include "platform/audio.h"

namespace knack {

/// Mono float samples in [-1, 1].
using Clip = std::vector<float>;

/// The names of the game's sounds: "chime", "click", "beep", "shot", "thump",
/// "hop", "land", "tick", "hail", "rain", "music".
const std::vector<std::string>& ClipNames();

/// One of the game's sounds at `rate` samples per second; empty for a name
/// that is none of them. The same samples whichever sounds were made before.
Clip SynthesizeClip(const std::string& name, int rate);

/// Every sound of ClipNames() at `rate` samples per second.
std::map<std::string, Clip> SynthesizeClips(int rate);

class SdlAudio : public AudioService {
public:
    /// An output with no device yet: what is played is kept until Open.
    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Opens the default output device and starts the sounds played so far,
    /// from their beginning; fails saying why when there is no device.
    Status Open();
    bool IsOpen() const { return device_ != 0; }

    void Play(const void* source, const std::string& clip, float volume, bool loop) override;
    void Stop(const void* source) override;
    bool IsPlaying(const void* source) const override;
    bool HasClip(const std::string& clip) const override;

private:
    static void Callback(void* self, Uint8* stream, int len);
    void Mix(float* out, int frames);
    /// The clip at the device's rate, synthesised on its first use.
    const Clip* ClipNamed(const std::string& name);
    void Lock() const;
    void Unlock() const;

    struct Voice {
        const Clip* clip = nullptr;  // null until the device is open
        std::string name;
        size_t pos = 0;
        float volume = 1;
        bool loop = false;
    };
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;
    int rate_ = 0;
    // Entries are only added, on the game's thread; the callback reaches a
    // clip through its voice, never through the map.
    std::map<std::string, Clip> clips_;
    std::map<const void*, Voice> voices_;  // guarded by the device lock once open
};

}  // namespace knack
