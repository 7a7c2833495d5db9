#pragma once
// Touch input, the back key, keyboard keys, the device's acceleration, application focus and
// pause, and screen facts. Input arrives as a queue of events (from the device, a touch script,
// or fed by tests and tools) that Update applies once a frame, so every read within a frame sees
// the same touches. The frame loop calls Update in its input phase, after feeding the events a
// playing script has due.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace Input
{
class TouchScript;

enum class TouchPhase : std::uint8_t
{
    Began,
    Moved,
    Stationary,
    Ended,
    Canceled,
};

struct Touch
{
    int fingerId = 0;
    glm::vec2 position{0.0f};       // screen pixels, origin bottom left
    glm::vec2 deltaPosition{0.0f};  // movement since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// The interface event system's record of one pointer event, passed to receivers unchanged.
struct PointerEventData
{
    int pointerId = -1;
    glm::vec2 position{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 delta{0.0f};
    int clickCount = 0;
};

struct Rect
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct ScreenFacts
{
    int width = 1920;
    int height = 1080;
    float dpi = 320;
    Rect safeArea{0, 0, 1920, 1080};
};

class System
{
public:
    // Queues a touch event; it takes effect at the next Update.
    static void AddTouchEvent(int fingerId, TouchPhase phase, glm::vec2 position);
    static void AddBackKeyEvent();
    // A key (by the engine's key code) going down or up; a repeat of its state changes nothing.
    static void AddKeyEvent(int keyCode, bool down);
    static void AddFocusEvent(bool hasFocus);
    static void AddPauseEvent(bool paused);

    // Applies queued events for this frame: touches that ended or were cancelled last frame
    // are dropped, the rest become Stationary unless an event moves or ends them. A finger
    // takes one event per frame; its later events wait for the next frames, in order, so no
    // phase is ever skipped.
    static void Update();

    static int touchCount();
    // The touch at `index` in this frame's order (oldest finger first); a Canceled record of
    // finger -1 for an index out of range.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    // Whether the back key went down this frame.
    static bool backKeyDown();
    // Whether the key is held, went down this frame, or went up this frame.
    static bool GetKey(int keyCode);
    static bool GetKeyDown(int keyCode);
    static bool GetKeyUp(int keyCode);
    // The application's focus and pause as of this frame (focused and running at start).
    static bool hasFocus();
    static bool isPaused();

    // Off, only one finger is seen at a time: a finger that touches down while another is
    // down is ignored until it lifts. On at start.
    static void SetMultiTouchEnabled(bool enabled);
    static bool multiTouchEnabled();

    static const ScreenFacts& screen();
    static void SetScreen(const ScreenFacts& facts);

    // The device's acceleration in units of gravity as its sensor measures it now; zero on a
    // device without one, until set.
    static glm::vec3 acceleration();
    static void SetAcceleration(glm::vec3 acceleration);

    // Plays `script` from the next frame on, replacing one that plays; its screen facts, if
    // any, apply at once.
    static void PlayScript(const TouchScript& script);
    // Events of the playing script not yet queued (0 when none plays).
    static std::size_t scriptEventsLeft();

    // Forgets every touch, queued event, the back key and the script; restores focus, pause,
    // multi-touch, the default screen and a still device.
    static void Reset();
};

}  // namespace Input
