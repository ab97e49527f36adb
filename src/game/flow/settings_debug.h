// Diagnostics for scene authors: a component that logs what a control
// passes it, a settings test, and the components that have no behaviour.
// Classes: debug_text, SettingsTest, MusicPlayer, TestGyro, FallSpeed,
//   CollideWithPlayer.
#pragma once

#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace game {

class debug_text : public knack::Component {
public:
    void debug_t(std::string txt);
};

class SettingsTest : public knack::Component {
public:
    knack::Ref<knack::Label> test;
    knack::Ref<knack::Button> testButton;

    void DebugOne();
    void DebugTwo();
    void Created() override;
};

class MusicPlayer : public knack::Component {};
class TestGyro : public knack::Component {};
class FallSpeed : public knack::Component {};
class CollideWithPlayer : public knack::Component {};

}  // namespace game
