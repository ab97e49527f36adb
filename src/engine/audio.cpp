/*
 * Synthesises a set of short sounds from formulas and mixes them into an SDL audio device. A table
 * of recipes gives each clip's length, its share of one noise sequence and the code that fills it;
 * SynthesizeClip walks that table to make one clip at a given rate. SdlAudio keeps one voice per
 * source pointer: Play, Stop and IsPlaying change or read the voices under the device lock, while
 * SDL's audio thread mixes them through Callback. Sounds may be played before Open; their voices
 * wait without samples until Open knows the device's rate and makes their clips.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace knack {

namespace {

constexpr float kTau = 6.28318530718f;

// A linear congruential sequence with a fixed seed, so the same draws come out on every run; the
// 32-bit wrap is its modulus. The top 24 bits fit a float exactly, and 0 to 2^24 - 1 over 2^23,
// less 1, lands in [-1, 1).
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
    // Adds to what is there, so bells overlap, and rings on to the clip's end; a start past the
    // end writes nothing.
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
        // Runs from 1 at phase 0 down to -1 at phase 0.5 and back. As the wave starts at its peak,
        // the envelope below has to start at zero: it rises over 12.5 ms and falls over the note's
        // last 50 ms.
        float tri = 4 * std::abs(ph - 0.5f) - 1;
        float env = std::min(1.0f, t * 80) * std::min(1.0f, (len - t) * 20) * std::exp(-t * 2.5f);
        c[from + k] += amp * env * tri;
    }
}

float Midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

}  // namespace

namespace {

// Must round exactly as Silence does: SynthesizeClip uses this count to skip the noise of a clip
// it does not make.
size_t Samples(int rate, float seconds) { return static_cast<size_t>(static_cast<float>(rate) * seconds); }

constexpr int kHailTicks = 90;
constexpr float kBeat = 60.0f / 112.0f;  // the music loop's tempo: 112 beats a minute

/// How one sound is made: its length, how many noise numbers it draws from a
/// clip of that many samples (none for a sound without noise), and what it
/// writes into the silent clip.
struct ClipRecipe {
    const char* name;
    float seconds;
    // Must equal the number of Next() calls that fill makes, or the noise sounds later in the
    // table change depending on which clip is asked for.
    size_t (*draws)(size_t samples);
    void (*fill)(Clip& c, int rate, Noise& noise);
};

size_t OnePerSample(size_t samples) { return samples; }

// Every sound that draws noise takes its numbers where the one before it in
// this table left off, so each starts from the same noise whether or not the
// others were made.
const ClipRecipe kRecipes[] = {
    {"chime", 1.2f, nullptr,  // a rising major arpeggio
     [](Clip& c, int rate, Noise&) {
         AddBell(c, rate, 0.00f, Midi(84), 5, 0.30f);
         AddBell(c, rate, 0.09f, Midi(88), 5, 0.28f);
         AddBell(c, rate, 0.18f, Midi(91), 4, 0.28f);
         AddBell(c, rate, 0.27f, Midi(96), 3, 0.26f);
     }},
    {"click", 0.04f, OnePerSample,
     [](Clip& c, int rate, Noise& noise) {
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / static_cast<float>(rate);
             c[i] = std::exp(-t * 250) * (0.5f * std::sin(kTau * 2400 * t) + 0.3f * noise.Next());
         }
     }},
    {"beep", 0.45f, nullptr,  // two low, falling square tones: "wrong"
     [](Clip& c, int rate, Noise&) {
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / static_cast<float>(rate);
             float f = t < 0.2f ? 220.0f : 165.0f;
             float local = t < 0.2f ? t : t - 0.22f;
             // Each tone lasts 0.2 s, from 0 and from 0.22, with silence between them. After 0.42
             // s the release factor goes negative, and the max below turns that into silence up to
             // the clip's end.
             float env = (t < 0.2f || t > 0.22f) ? std::min(1.0f, local * 200) * std::min(1.0f, (0.2f - std::fmod(local, 0.23f)) * 60) : 0;
             float sq = std::sin(kTau * f * t) > 0 ? 1.0f : -1.0f;
             c[i] = 0.18f * std::max(0.0f, env) * sq;
         }
     }},
    {"shot", 0.4f, OnePerSample,
     [](Clip& c, int rate, Noise& noise) {
         float lp = 0;
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / static_cast<float>(rate);
             lp += (noise.Next() - lp) * 0.35f;
             c[i] = 0.7f * std::exp(-t * 14) * lp + 0.5f * std::exp(-t * 20) * std::sin(kTau * (110 - 60 * t) * t);
         }
     }},
    {"thump", 0.3f, nullptr,
     [](Clip& c, int rate, Noise&) {
         const float fr = static_cast<float>(rate);
         float phase = 0;
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / fr;
             // The phase is summed step by step so that the pitch at time t is exactly 90 - 120t:
             // 90 Hz at the start, 54 Hz at 0.3 s.
             phase += kTau * (90 - 120 * t) / fr;
             c[i] = 0.8f * std::exp(-t * 16) * std::sin(phase);
         }
     }},
    {"hop", 0.16f, nullptr,  // a quick rising blip: a jump
     [](Clip& c, int rate, Noise&) {
         const float fr = static_cast<float>(rate);
         float phase = 0;
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / fr;
             phase += kTau * (330 + 2200 * t) / fr;
             c[i] = 0.3f * std::min(1.0f, t * 300) * std::exp(-t * 18) * std::sin(phase);
         }
     }},
    {"land", 0.12f, OnePerSample,  // a soft, short bump: a landing
     [](Clip& c, int rate, Noise& noise) {
         const float fr = static_cast<float>(rate);
         float phase = 0;
         for (size_t i = 0; i < c.size(); ++i) {
             float t = static_cast<float>(i) / fr;
             phase += kTau * (140 - 300 * t) / fr;
             c[i] = 0.45f * std::exp(-t * 40) * std::sin(phase) + 0.06f * std::exp(-t * 80) * noise.Next();
         }
     }},
    {"tick", 0.09f, nullptr,  // a clock's tick: a countdown's last seconds
     [](Clip& c, int rate, Noise&) { AddBell(c, rate, 0, 1318.5f, 45, 0.35f); }},
    {"hail", 2.0f, [](size_t) { return static_cast<size_t>(kHailTicks) * 3; },  // many small ice ticks, loopable
     [](Clip& c, int rate, Noise& noise) {
         for (int k = 0; k < kHailTicks; ++k) {
             // Three draws per tick, in this order, make the 270 the recipe declares at any rate.
             // The subtraction is unsigned, so the clip needs at least 2000 samples. A tick starts
             // before size - 2000 and lasts 1500 samples, so none is cut off where the loop wraps.
             size_t at = static_cast<size_t>((noise.Next() * 0.5f + 0.5f) * static_cast<float>(c.size() - 2000));
             float f = 2500 + 2000 * (noise.Next() * 0.5f + 0.5f);
             float amp = 0.15f + 0.15f * (noise.Next() * 0.5f + 0.5f);
             for (size_t j = 0; j < 1500 && at + j < c.size(); ++j) {
                 float t = static_cast<float>(j) / static_cast<float>(rate);
                 c[at + j] += amp * std::exp(-t * 300) * std::sin(kTau * f * t);
             }
         }
     }},
    {"rain", 2.0f, OnePerSample,  // soft filtered noise, loopable
     [](Clip& c, int, Noise& noise) {
         float a = 0, b = 0;
         for (size_t i = 0; i < c.size(); ++i) {
             a += (noise.Next() - a) * 0.25f;
             // b trails a, so taking part of it away thins the slow swings: a steady level keeps
             // only 0.4 of its height.
             b += (a - b) * 0.5f;
             c[i] = 0.35f * (a - 0.6f * b);
         }
     }},
    {"music", kBeat * 16, nullptr,  // four bars of I-vi-IV-V, bass and arpeggio
     [](Clip& c, int rate, Noise&) {
         const int roots[4] = {60, 57, 53, 55};
         const int thirds[4] = {4, 3, 4, 4};
         for (int bar = 0; bar < 4; ++bar) {
             float t0 = static_cast<float>(bar) * 4 * kBeat;
             int r = roots[bar];
             AddNote(c, rate, t0, kBeat * 3.8f, Midi(r - 24), 0.22f);
             int chord[3] = {r, r + thirds[bar], r + 7};
             for (int s = 0; s < 8; ++s) {
                 // Goes up the chord, up again an octave higher, then starts over: the first bar
                 // plays 60, 64, 67, 72, 76, 79, 60, 64.
                 int n = chord[s % 3] + (s >= 3 && s < 6 ? 12 : 0);
                 AddNote(c, rate, t0 + static_cast<float>(s) * kBeat / 2, kBeat * 0.45f, Midi(n), 0.09f);
             }
         }
     }},
};

}  // namespace

const std::vector<std::string>& ClipNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ClipRecipe& r : kRecipes) out.emplace_back(r.name);
        return out;
    }();
    return names;
}

Clip SynthesizeClip(const std::string& name, int rate) {
    Noise noise;
    for (const ClipRecipe& r : kRecipes) {
        if (name != r.name) {
            // Throws away the numbers this earlier sound would have drawn. Moving a noise sound in
            // the table, or changing its length, therefore alters the noise sounds after it.
            if (r.draws) {
                for (size_t i = r.draws(Samples(rate, r.seconds)); i > 0; --i) noise.Next();
            }
            continue;
        }
        Clip out = Silence(rate, r.seconds);
        r.fill(out, rate, noise);
        for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
        return out;
    }
    // An unknown name gives an empty clip.
    return {};
}

std::map<std::string, Clip> SynthesizeClips(int rate) {
    std::map<std::string, Clip> out;
    for (const std::string& name : ClipNames()) out[name] = SynthesizeClip(name, rate);
    return out;
}

Status SdlAudio::Open() {
    if (device_) return Status::Ok();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Status::Fail(std::string("no audio: ") + SDL_GetError());
    }
    // Asking an empty machine for its default device makes some drivers
    // print their own errors, so look first.
    if (SDL_GetNumAudioDevices(0) == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Status::Fail("no audio device");
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    // SDL may pick another rate but converts to the format and channel count asked for, so the
    // mixer can rely on float samples.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        // The error text is copied before the subsystem shuts down, which could change it.
        std::string why = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Status::Fail(why);
    }
    // Both must be set before the loop below, since ClipNamed synthesises at rate_, and before the
    // callback starts, since it divides by channels_.
    channels_ = have.channels;
    rate_ = have.freq;
    // The device starts paused, so its callback does not run yet: the sounds
    // played before it opened get their clips, then it starts.
    for (auto& [source, voice] : voices_) voice.clip = ClipNamed(voice.name);
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return Status::Ok();
}

SdlAudio::~SdlAudio() {
    if (device_) {
        // Closing the device ends the callback, which must happen before the voices and clips it
        // reads are destroyed. A failed Open leaves device_ at zero and has already shut the
        // subsystem down.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Makes a clip on first use and keeps it. Voices hold the returned pointer, so an entry must stay
// in place while a voice may still read it.
const Clip* SdlAudio::ClipNamed(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) it = clips_.emplace(name, SynthesizeClip(name, rate_)).first;
    return &it->second;
}

void SdlAudio::Lock() const {
    // With no device there is no callback to keep out. The lock guards voices_, not clips_, which
    // the audio thread reaches only through the pointers in its voices.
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
    // An unknown clip silences whatever the source was playing; a known one replaces it and starts
    // from the first sample.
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
    // The length is in bytes: 8192 bytes of stereo floats are 8192 / 4 / 2 = 1024 frames. SDL
    // holds the device lock during the callback, so Mix takes none.
    a->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)) / a->channels_);
}

void SdlAudio::Mix(float* out, int frames) {
    // Voices are added onto the buffer, and SDL does not clear it beforehand.
    std::fill(out, out + frames * channels_, 0.0f);
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (!v.clip) {  // not reached once open: every voice then has its clip
            ++it;
            continue;
        }
        const Clip& c = *v.clip;
        // An empty clip ends at once even when looping; otherwise the wrap to position 0 would
        // read a sample that does not exist.
        bool done = c.empty();
        for (int f = 0; f < frames && !done; ++f) {
            if (v.pos >= c.size()) {
                if (!v.loop) {
                    done = true;
                    break;
                }
                v.pos = 0;
            }
            // One voice at full volume peaks at 0.6; two peaking together reach 1.2, which the
            // final clamp cuts to 1.
            float s = c[v.pos++] * v.volume * 0.6f;
            for (int ch = 0; ch < channels_; ++ch) out[f * channels_ + ch] += s;
        }
        // A clip whose last sample falls on the buffer's last frame ends now, so IsPlaying does
        // not report it until the next callback.
        if (!v.loop && v.pos >= c.size()) done = true;
        it = done ? voices_.erase(it) : std::next(it);
    }
    for (int i = 0; i < frames * channels_; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace knack
