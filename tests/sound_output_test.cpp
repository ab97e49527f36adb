// The desktop's sound output: its clips are made one at a time when first
// played, and sounds played before the device opens are not lost.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/audio.h"

namespace {

struct ClipCase {
    std::string clip;
    int rate;
};

class ClipAlone : public testing::TestWithParam<ClipCase> {};

// Several clips draw from one noise sequence, each where the one before left
// off: made alone (as a first play makes it) a clip must still get the very
// samples it gets when every clip is made in order.
TEST_P(ClipAlone, HasTheSamplesItHasAmongAllClips) {
    const ClipCase& c = GetParam();
    knack::Clip alone = knack::SynthesizeClip(c.clip, c.rate);
    std::map<std::string, knack::Clip> all = knack::SynthesizeClips(c.rate);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(alone, all.at(c.clip));
}

std::vector<ClipCase> AllClips() {
    std::vector<ClipCase> cases;
    for (int rate : {48000, 44100}) {
        for (const std::string& name : knack::ClipNames()) cases.push_back({name, rate});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryClip, ClipAlone, testing::ValuesIn(AllClips()),
                         [](const testing::TestParamInfo<ClipCase>& tc) {
                             return tc.param.clip + "At" + std::to_string(tc.param.rate);
                         });

TEST(SoundOutput, NamesNoClipOutsideTheGamesSounds) {
    knack::SdlAudio out;
    EXPECT_TRUE(out.HasClip("chime"));
    EXPECT_FALSE(out.HasClip("gong"));
    EXPECT_TRUE(knack::SynthesizeClip("gong", 48000).empty());
    // An unknown clip replaces what the source played, and plays nothing.
    int source = 0;
    out.Play(&source, "click", 1, true);
    out.Play(&source, "gong", 1, false);
    EXPECT_FALSE(out.IsPlaying(&source));
}

/// SDL's silent test driver, which runs the callback like a real device.
struct DummyAudioDriver {
    DummyAudioDriver() {
        const char* was = std::getenv("SDL_AUDIODRIVER");
        if (was) before = was;
        had = was != nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~DummyAudioDriver() {
        if (had) setenv("SDL_AUDIODRIVER", before.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }
    std::string before;
    bool had = false;
};

bool FinishesWithin(const knack::SdlAudio& out, const void* source, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (out.IsPlaying(source)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The desktop opens the device after the first frame is shown; what that
// frame played waits for it and is mixed from its start once it opens.
TEST(SoundOutput, SoundsPlayedBeforeTheDeviceOpensPlayOnceItOpens) {
    DummyAudioDriver driver;
    knack::SdlAudio out;
    int click = 0, rain = 0, stopped = 0;
    out.Play(&click, "click", 1, false);
    out.Play(&rain, "rain", 0.5f, true);
    out.Play(&stopped, "chime", 1, false);
    out.Stop(&stopped);
    EXPECT_TRUE(out.IsPlaying(&click));  // waiting, not dropped
    EXPECT_TRUE(out.IsPlaying(&rain));
    EXPECT_FALSE(out.IsPlaying(&stopped));

    knack::Status opened = out.Open();
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_TRUE(out.IsOpen());
    EXPECT_TRUE(FinishesWithin(out, &click, std::chrono::seconds(3)));  // mixed to its end
    EXPECT_TRUE(out.IsPlaying(&rain));                                   // a loop goes on
    EXPECT_FALSE(out.IsPlaying(&stopped));

    // Played after the device opened, a clip made on its first play.
    int hop = 0;
    out.Play(&hop, "hop", 1, false);
    EXPECT_TRUE(FinishesWithin(out, &hop, std::chrono::seconds(3)));
    out.Stop(&rain);
    EXPECT_FALSE(out.IsPlaying(&rain));
}

}  // namespace
