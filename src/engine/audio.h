// Sound output: the game's sounds are synthesised once at start and mixed in
// SDL's audio callback. Without a device nothing is opened and the world gets
// no audio service, so sources simply keep their own playing state.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace knack {

/// Mono float samples in [-1, 1].
using Clip = std::vector<float>;

/// The game's sounds at `rate` samples per second: "chime", "click", "beep",
/// "shot", "thump", "hail", "rain", "music".
std::map<std::string, Clip> SynthesizeClips(int rate);

class SdlAudio : public AudioService {
public:
    /// Opens the default output device; null with `why` set when there is none.
    static std::unique_ptr<SdlAudio> Open(std::string& why);
    ~SdlAudio() override;

    void Play(const void* source, const std::string& clip, float volume, bool loop) override;
    void Stop(const void* source) override;
    bool IsPlaying(const void* source) const override;
    bool HasClip(const std::string& clip) const override { return clips_.count(clip) > 0; }

private:
    SdlAudio() = default;
    static void Callback(void* self, Uint8* stream, int len);
    void Mix(float* out, int frames);

    struct Voice {
        const Clip* clip = nullptr;
        size_t pos = 0;
        float volume = 1;
        bool loop = false;
    };
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;
    std::map<std::string, Clip> clips_;
    std::map<const void*, Voice> voices_;  // guarded by the device lock
};

}  // namespace knack
