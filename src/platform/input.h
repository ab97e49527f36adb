// The input state of one frame: keys, the primary pointer, touches, the
// phone's motion sensors and typed text. The engine fills it once at the start
// of every frame, from the devices or from a replay file; components only read.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/transform.h"

namespace knack {

/// Physical keys the game and the desktop emulation use.
enum class Key : uint8_t {
    Unknown,
    Left, Right, Up, Down, Space, Return, Escape, Backspace, Tab,
    LeftShift, RightShift, LeftAlt, RightAlt, LeftCtrl, RightCtrl,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

/// The key's name as replay files write it ("Left", "R", "Num5", "F11").
std::string_view KeyName(Key key);
/// The key of a replay-file name; nullopt for an unknown name.
std::optional<Key> KeyFromName(std::string_view name);

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended };

/// One finger on the screen. Positions are game-view pixels, origin lower-left.
struct Touch {
    int fingerId = 0;
    Vec2 position{};
    Vec2 deltaPosition{};  ///< movement since the previous frame, in pixels
    TouchPhase phase = TouchPhase::Began;
    bool endDue = false;  ///< lifted in the frame it began: it ends as the next frame begins
};

class InputGate;

/// What the game can read of the devices during one frame.
class InputState {
public:
    // Keyboard.
    bool KeyHeld(Key k) const { return held_[Index(k)]; }
    bool KeyWentDown(Key k) const { return down_[Index(k)]; }
    bool KeyWentUp(Key k) const { return up_[Index(k)]; }
    bool ShiftHeld() const { return KeyHeld(Key::LeftShift) || KeyHeld(Key::RightShift); }

    // Primary pointer: the mouse's first button, or the first finger.
    bool PointerHeld() const { return pointerHeld_; }
    bool PointerWentDown() const { return pointerDown_; }
    bool PointerWentUp() const { return pointerUp_; }
    /// Game-view pixels, origin lower-left.
    Vec2 PointerPosition() const { return pointer_; }

    // Touches currently on the screen (including those that ended this frame).
    const std::vector<Touch>& Touches() const { return touches_; }
    int TouchCount() const { return static_cast<int>(touches_.size()); }

    // Motion sensors.
    /// Acceleration in g, including gravity; a phone lying still reads about (0, 0, -1).
    Vec3 Acceleration() const { return accel_; }
    bool GyroPresent() const { return gyroPresent_; }
    /// The phone's attitude as a rotation.
    Quat GyroAttitude() const { return attitude_; }

    /// Text typed during this frame (UTF-8).
    const std::string& TypedText() const { return typed_; }

    // --- Writing side, used by the engine's input sources. ---
    /// Clears the went-down/went-up flags, ended touches and typed text, and
    /// carries out the releases that were held back from the frame before.
    void BeginFrame();
    void SetKey(Key k, bool held);
    void SetPointer(Vec2 pos) { pointer_ = pos; }
    void SetPointerButton(bool held);
    /// Moves, starts or ends a finger; a new finger starts in phase Began.
    void TouchDown(int finger, Vec2 pos);
    void TouchMove(int finger, Vec2 pos);
    void TouchUp(int finger, Vec2 pos);
    void SetAcceleration(Vec3 g) { accel_ = g; }
    void SetGyro(bool present, Quat attitude) { gyroPresent_ = present; attitude_ = attitude; }
    void AddText(std::string_view utf8) { typed_ += utf8; }

private:
    friend class InputGate;  // the engine's filter between the devices and the game
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
    // A press and its release within one frame (a quick tap) count as a press
    // held for that frame: the release is held back until the next frame
    // begins, so code that reads what is held sees the tap as well as code
    // that reads what went down. One bit a key: a frame's start and the
    // input gate work on whole words, not key by key.
    using Keys = std::bitset<kKeys>;
    Keys held_, down_, up_, releaseDue_;
    bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false, pointerReleaseDue_ = false;
    Vec2 pointer_{};
    std::vector<Touch> touches_;
    Vec3 accel_{0, 0, -1};
    bool gyroPresent_ = false;
    Quat attitude_{};
    std::string typed_;
};

/// What the game has asked of the phone's gyroscope: switched on, and how
/// often it should report. The device's sensor is one per program run, so
/// these settings are too. The desktop's sensor and its key emulation report
/// the attitude whatever is asked here.
struct GyroscopeSettings {
    bool enabled = false;
    float updateInterval = 0;  ///< seconds between reports; 0: the device's own rate
};

/// The program's gyroscope settings.
inline GyroscopeSettings& Gyroscope() {
    static GyroscopeSettings settings;
    return settings;
}

}  // namespace knack
