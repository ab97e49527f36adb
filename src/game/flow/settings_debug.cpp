// Classes: debug_text, SettingsTest, MusicPlayer, TestGyro, FallSpeed,
//   CollideWithPlayer (described in settings_debug.h).
#include "game/flow/settings_debug.h"

#include "platform/declare.h"

namespace game {

void debug_text::debug_t(std::string txt) { log().Line(txt); }

void SettingsTest::DebugOne() { log().Line("One"); }

// The log line is written even when no label is bound.
void SettingsTest::DebugTwo() {
    log().Line("Two");
    if (test) test->text = "Two";
}

void SettingsTest::Created() {
    if (!testButton) return;
    // The button may keep the handler longer than this component lives; the handle then reads
    // empty and a press does nothing.
    knack::Ref<SettingsTest> self(this);
    // Handlers are keyed by name, so this takes DebugOne off the button before DebugTwo goes on,
    // and a press runs only the second of the two.
    testButton->onPress.Remove("DebugOne");
    testButton->onPress.Add("DebugTwo", [self] {
        if (self) self->DebugTwo();
    });
}

namespace {
const auto kDebugText = knack::Declare<debug_text>("debug_text").Op("debug_t", &debug_text::debug_t);
const auto kSettingsTest = knack::Declare<SettingsTest>("SettingsTest")
    .Field("test", &SettingsTest::test)
    .Field("testButton", &SettingsTest::testButton)
    .Op("DebugOne", &SettingsTest::DebugOne)
    .Op("DebugTwo", &SettingsTest::DebugTwo);
// Declared by name alone, since these four types add no fields or operations.
const auto kMusicPlayer = knack::Declare<MusicPlayer>("MusicPlayer");
const auto kTestGyro = knack::Declare<TestGyro>("TestGyro");
const auto kFallSpeed = knack::Declare<FallSpeed>("FallSpeed");
const auto kCollideWithPlayer = knack::Declare<CollideWithPlayer>("CollideWithPlayer");
}  // namespace

}  // namespace game
