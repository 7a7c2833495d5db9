#pragma once
// An on-screen joystick that reads touches on its own: a finger going down on its side of the
// screen shows the background there, and the knob follows the finger up to 25 units from the
// centre. A scene may carry it; the background and knob are named child objects.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Engine
{
class GameObject;
}

enum class JoystickSide
{
    EntireScreen = 0,
    Left = 1,
    Right = 2,
    None = 3,
};

class VirtualJoystick final : public Engine::Component
{
public:
    static constexpr float kKnobRange = 25.0f;

    Engine::Handle<Engine::GameObject> joystickBg;
    Engine::Handle<Engine::GameObject> joystick;
    JoystickSide joystickSide = JoystickSide::EntireScreen;
    bool detectInput = true;
    bool isDragging = false;
    glm::vec2 dragInitialPos{0.0f};
    glm::vec2 previousDragPos{0.0f};
    glm::vec2 currentDragPos{0.0f};
    int dragFinderIndex = -1;

    void SetEnableJoystick(bool enable) { detectInput = enable; }
    // The knob's offset from its centre as a unit vector; zero when centred.
    glm::vec2 GetInput() const;
    bool HasInput() const { return isDragging; }
    glm::vec2 GetInputDeltaRaw() const { return currentDragPos - previousDragPos; }
    void ResetJoystick();
    bool IsInputValidToStartDrag(glm::vec2 position) const;
    // The index of the engine touch with that finger id, or -1.
    static int GetTouchIndexByFingerId(int fingerId);

    // "side" (EntireScreen, Left, Right, None), "background" and "knob" (child object names).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override { ResetJoystick(); }
    void Update() override;

private:
    void UpdateIdle();
    void UpdateDragging();

    std::string bgName_;
    std::string knobName_;
};
