#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace knack {

namespace {

constexpr float kTau = 6.28318530718f;

struct Noise {
    uint32_t s = 22222;
    float Next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1 << 23) - 1.0f;
    }
};

Clip Silence(int rate, float seconds) { return Clip(static_cast<size_t>(static_cast<float>(rate) * seconds), 0.0f); }

/// A bell-like tone: a sine with a touch of its octave, decaying.
void AddBell(Clip& c, int rate, float start, float freq, float decay, float amp) {
    size_t from = static_cast<size_t>(start * static_cast<float>(rate));
    for (size_t i = from; i < c.size(); ++i) {
        float t = static_cast<float>(i - from) / static_cast<float>(rate);
        float env = std::exp(-t * decay) * std::min(1.0f, t * 400);
        c[i] += amp * env * (std::sin(kTau * freq * t) + 0.3f * std::sin(kTau * 2 * freq * t));
    }
}

/// A soft triangle note for the music loop.
void AddNote(Clip& c, int rate, float start, float len, float freq, float amp) {
    size_t from = static_cast<size_t>(start * static_cast<float>(rate));
    size_t n = static_cast<size_t>(len * static_cast<float>(rate));
    for (size_t k = 0; k < n && from + k < c.size(); ++k) {
        float t = static_cast<float>(k) / static_cast<float>(rate);
        float ph = std::fmod(freq * t, 1.0f);
        float tri = 4 * std::abs(ph - 0.5f) - 1;
        float env = std::min(1.0f, t * 80) * std::min(1.0f, (len - t) * 20) * std::exp(-t * 2.5f);
        c[from + k] += amp * env * tri;
    }
}

float Midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

}  // namespace

const std::vector<std::string>& ClipNames() {
    static const std::vector<std::string> names = {"chime", "click", "beep", "shot", "thump", "hop",
                                                   "land", "tick", "hail", "rain", "music"};
    return names;
}

namespace {

size_t Samples(int rate, float seconds) { return static_cast<size_t>(static_cast<float>(rate) * seconds); }

// The lengths of the sounds that draw noise, and how many numbers each draws:
// every such sound takes its numbers where the one before it left off, so
// each starts from the same noise whether or not the others were made.
constexpr float kClickSeconds = 0.04f, kShotSeconds = 0.4f, kLandSeconds = 0.12f, kHailSeconds = 2.0f,
                kRainSeconds = 2.0f;
constexpr int kHailTicks = 90;

Noise NoiseFor(const std::string& name, int rate) {
    size_t skip = 0;
    const std::pair<const char*, size_t> drawn[] = {
        {"click", Samples(rate, kClickSeconds)},
        {"shot", Samples(rate, kShotSeconds)},
        {"land", Samples(rate, kLandSeconds)},
        {"hail", static_cast<size_t>(kHailTicks) * 3},
    };
    for (const auto& [before, count] : drawn) {
        if (name == before) break;
        skip += count;
    }
    Noise noise;
    for (size_t i = 0; i < skip; ++i) noise.Next();
    return noise;
}

}  // namespace

Clip SynthesizeClip(const std::string& name, int rate) {
    const float fr = static_cast<float>(rate);
    Noise noise = NoiseFor(name, rate);
    Clip out;
    if (name == "chime") {
        Clip chime = Silence(rate, 1.2f);  // a rising major arpeggio
        AddBell(chime, rate, 0.00f, Midi(84), 5, 0.30f);
        AddBell(chime, rate, 0.09f, Midi(88), 5, 0.28f);
        AddBell(chime, rate, 0.18f, Midi(91), 4, 0.28f);
        AddBell(chime, rate, 0.27f, Midi(96), 3, 0.26f);
        out = std::move(chime);
    } else if (name == "click") {
        Clip click = Silence(rate, kClickSeconds);
        for (size_t i = 0; i < click.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            click[i] = std::exp(-t * 250) * (0.5f * std::sin(kTau * 2400 * t) + 0.3f * noise.Next());
        }
        out = std::move(click);
    } else if (name == "beep") {
        Clip beep = Silence(rate, 0.45f);  // two low, falling square tones: "wrong"
        for (size_t i = 0; i < beep.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            float f = t < 0.2f ? 220.0f : 165.0f;
            float local = t < 0.2f ? t : t - 0.22f;
            float env = (t < 0.2f || t > 0.22f) ? std::min(1.0f, local * 200) * std::min(1.0f, (0.2f - std::fmod(local, 0.23f)) * 60) : 0;
            float sq = std::sin(kTau * f * t) > 0 ? 1.0f : -1.0f;
            beep[i] = 0.18f * std::max(0.0f, env) * sq;
        }
        out = std::move(beep);
    } else if (name == "shot") {
        Clip shot = Silence(rate, kShotSeconds);
        float lp = 0;
        for (size_t i = 0; i < shot.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            lp += (noise.Next() - lp) * 0.35f;
            shot[i] = 0.7f * std::exp(-t * 14) * lp + 0.5f * std::exp(-t * 20) * std::sin(kTau * (110 - 60 * t) * t);
        }
        out = std::move(shot);
    } else if (name == "thump") {
        Clip thump = Silence(rate, 0.3f);
        float phase = 0;
        for (size_t i = 0; i < thump.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            phase += kTau * (90 - 120 * t) / fr;
            thump[i] = 0.8f * std::exp(-t * 16) * std::sin(phase);
        }
        out = std::move(thump);
    } else if (name == "hop") {
        Clip hop = Silence(rate, 0.16f);  // a quick rising blip: a jump
        float phase = 0;
        for (size_t i = 0; i < hop.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            phase += kTau * (330 + 2200 * t) / fr;
            hop[i] = 0.3f * std::min(1.0f, t * 300) * std::exp(-t * 18) * std::sin(phase);
        }
        out = std::move(hop);
    } else if (name == "land") {
        Clip land = Silence(rate, kLandSeconds);  // a soft, short bump: a landing
        float phase = 0;
        for (size_t i = 0; i < land.size(); ++i) {
            float t = static_cast<float>(i) / fr;
            phase += kTau * (140 - 300 * t) / fr;
            land[i] = 0.45f * std::exp(-t * 40) * std::sin(phase) + 0.06f * std::exp(-t * 80) * noise.Next();
        }
        out = std::move(land);
    } else if (name == "tick") {
        Clip tick = Silence(rate, 0.09f);  // a clock's tick: a countdown's last seconds
        AddBell(tick, rate, 0, 1318.5f, 45, 0.35f);
        out = std::move(tick);
    } else if (name == "hail") {
        Clip hail = Silence(rate, kHailSeconds);  // many small ice ticks, loopable
        for (int k = 0; k < kHailTicks; ++k) {
            size_t at = static_cast<size_t>((noise.Next() * 0.5f + 0.5f) * static_cast<float>(hail.size() - 2000));
            float f = 2500 + 2000 * (noise.Next() * 0.5f + 0.5f);
            float amp = 0.15f + 0.15f * (noise.Next() * 0.5f + 0.5f);
            for (size_t j = 0; j < 1500 && at + j < hail.size(); ++j) {
                float t = static_cast<float>(j) / fr;
                hail[at + j] += amp * std::exp(-t * 300) * std::sin(kTau * f * t);
            }
        }
        out = std::move(hail);
    } else if (name == "rain") {
        Clip rain = Silence(rate, kRainSeconds);  // soft filtered noise, loopable
        float a = 0, b = 0;
        for (size_t i = 0; i < rain.size(); ++i) {
            a += (noise.Next() - a) * 0.25f;
            b += (a - b) * 0.5f;
            rain[i] = 0.35f * (a - 0.6f * b);
        }
        out = std::move(rain);
    } else if (name == "music") {
        // Four bars of I-vi-IV-V at 112 beats a minute, bass and arpeggio.
        const float beat = 60.0f / 112.0f;
        Clip music = Silence(rate, beat * 16);
        const int roots[4] = {60, 57, 53, 55};
        const int thirds[4] = {4, 3, 4, 4};
        for (int bar = 0; bar < 4; ++bar) {
            float t0 = static_cast<float>(bar) * 4 * beat;
            int r = roots[bar];
            AddNote(music, rate, t0, beat * 3.8f, Midi(r - 24), 0.22f);
            int chord[3] = {r, r + thirds[bar], r + 7};
            for (int s = 0; s < 8; ++s) {
                int n = chord[s % 3] + (s >= 3 && s < 6 ? 12 : 0);
                AddNote(music, rate, t0 + static_cast<float>(s) * beat / 2, beat * 0.45f, Midi(n), 0.09f);
            }
        }
        out = std::move(music);
    }
    for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
    return out;
}

std::map<std::string, Clip> SynthesizeClips(int rate) {
    std::map<std::string, Clip> out;
    for (const std::string& name : ClipNames()) out[name] = SynthesizeClip(name, rate);
    return out;
}

bool SdlAudio::Open(std::string& why) {
    if (device_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    // Asking an empty machine for its default device makes some drivers
    // print their own errors, so look first.
    if (SDL_GetNumAudioDevices(0) == 0) {
        why = "no audio device";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        why = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    channels_ = have.channels;
    rate_ = have.freq;
    // The device starts paused, so its callback does not run yet: the sounds
    // played before it opened get their clips, then it starts.
    for (auto& [source, voice] : voices_) voice.clip = ClipNamed(voice.name);
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

SdlAudio::~SdlAudio() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

const Clip* SdlAudio::ClipNamed(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) it = clips_.emplace(name, SynthesizeClip(name, rate_)).first;
    return &it->second;
}

void SdlAudio::Lock() const {
    if (device_) SDL_LockAudioDevice(device_);
}

void SdlAudio::Unlock() const {
    if (device_) SDL_UnlockAudioDevice(device_);
}

bool SdlAudio::HasClip(const std::string& clip) const {
    const std::vector<std::string>& names = ClipNames();
    return std::find(names.begin(), names.end(), clip) != names.end();
}

void SdlAudio::Play(const void* source, const std::string& clip, float volume, bool loop) {
    bool known = HasClip(clip);
    // A first play synthesises its clip here, before the lock: the callback
    // never waits for it.
    const Clip* samples = known && device_ ? ClipNamed(clip) : nullptr;
    Lock();
    if (!known) voices_.erase(source);
    else voices_[source] = Voice{samples, clip, 0, std::clamp(volume, 0.0f, 1.0f), loop};
    Unlock();
}

void SdlAudio::Stop(const void* source) {
    Lock();
    voices_.erase(source);
    Unlock();
}

bool SdlAudio::IsPlaying(const void* source) const {
    Lock();
    bool playing = voices_.count(source) > 0;
    Unlock();
    return playing;
}

void SdlAudio::Callback(void* self, Uint8* stream, int len) {
    auto* a = static_cast<SdlAudio*>(self);
    a->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)) / a->channels_);
}

void SdlAudio::Mix(float* out, int frames) {
    std::fill(out, out + frames * channels_, 0.0f);
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (!v.clip) {  // not reached once open: every voice then has its clip
            ++it;
            continue;
        }
        const Clip& c = *v.clip;
        bool done = c.empty();
        for (int f = 0; f < frames && !done; ++f) {
            if (v.pos >= c.size()) {
                if (!v.loop) {
                    done = true;
                    break;
                }
                v.pos = 0;
            }
            float s = c[v.pos++] * v.volume * 0.6f;
            for (int ch = 0; ch < channels_; ++ch) out[f * channels_ + ch] += s;
        }
        if (!v.loop && v.pos >= c.size()) done = true;
        it = done ? voices_.erase(it) : std::next(it);
    }
    for (int i = 0; i < frames * channels_; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace knack
