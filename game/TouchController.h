#pragma once
// The sniper's view of the touch screen: each play frame the engine's touches become at most
// two records, touches that begin on the interface are kept from the game, a finger first seen
// in the middle of its life counts as beginning, and each collected touch goes to a receiver.

#include <array>

#include <glm/glm.hpp>

#include "platform/input/Input.h"

struct TouchInfo
{
    int fingerId = 0;
    Input::TouchPhase phase = Input::TouchPhase::Began;
    glm::vec2 position{0.0f};
};

class TouchState
{
public:
    static constexpr int MAX_TOUCHES = 2;

    TouchState() = default;

    // Stores the record while fewer than MAX_TOUCHES were collected this frame.
    void AddTouch(const TouchInfo& info);
    // Forgets every finger and both frames' records.
    void Clear();

    // One bit per finger seen beginning and not yet ended: bit (fingerId modulo 32).
    int mask = 0;
    int count = 0;
    std::array<TouchInfo, MAX_TOUCHES> current{};
    std::array<TouchInfo, MAX_TOUCHES> previous{};

    static unsigned Bit(int fingerId);
};

class Touchable
{
public:
    virtual void HandleTouch(TouchState& state, int index) = 0;

protected:
    ~Touchable() = default;
};

class TouchController
{
public:
    TouchController() = delete;

    // Collects this frame's touches into `state` and hands each to `touchable`, then swaps the
    // frames. A cancelled touch ends its finger like a release but keeps its phase, so the
    // receiver can tell it from one.
    static void UpdateTouches(Touchable& touchable, TouchState& state);
};
