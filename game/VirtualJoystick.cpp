/*
 * Drives a floating joystick from raw touches. While idle, Update looks for a finger that has just
 * begun on the allowed side and off the interface, moves the background there and starts a drag.
 * While dragging, it follows that one finger by its id, places the knob, and goes back to idle
 * through ResetJoystick when the finger is gone. The reported direction is read back from the
 * knob's own position.
 */
#include "game/VirtualJoystick.h"

#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"

glm::vec2 VirtualJoystick::GetInput() const
{
    if (!joystick)
    {
        return glm::vec2(0.0f);
    }
    const glm::vec2 offset(joystick->transform()->localPosition());
    const float length = glm::length(offset);
    // An offset of (3, 4) has length 5 and gives (0.6, 0.8), so how far the knob is pushed does
    // not count. The test keeps a centred knob from dividing by zero.
    return length > 0.0f ? offset / length : glm::vec2(0.0f);
}

void VirtualJoystick::ResetJoystick()
{
    isDragging = false;
    dragInitialPos = glm::vec2(0.0f);
    if (joystickBg)
    {
        joystickBg->SetActive(false);
    }
    if (joystick)
    {
        joystick->transform()->SetLocalPosition(glm::vec3(0.0f));
    }
    currentDragPos = glm::vec2(0.0f);
    previousDragPos = glm::vec2(0.0f);
}

bool VirtualJoystick::IsInputValidToStartDrag(glm::vec2 position) const
{
    const float half = static_cast<float>(Input::System::screen().width) * 0.5f;
    switch (joystickSide)
    {
        case JoystickSide::Right:
            // The middle belongs to the right half: on a screen 1000 wide, x = 500 is Right and
            // 499 is Left.
            return position.x >= half;
        case JoystickSide::Left:
            return position.x < half;
        case JoystickSide::EntireScreen:
            return true;
        case JoystickSide::None:
            break;
    }
    return false;
}

int VirtualJoystick::GetTouchIndexByFingerId(int fingerId)
{
    const auto& touches = Input::System::touches();
    for (std::size_t i = 0; i < touches.size(); ++i)
    {
        if (touches[i].fingerId == fingerId)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool VirtualJoystick::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "side")
    {
        // The order must match JoystickSide's values, because the index found is cast straight to
        // the enum.
        static constexpr std::string_view kNames[] = {"EntireScreen", "Left", "Right", "None"};
        for (int i = 0; i < 4; ++i)
        {
            if (value == kNames[i])
            {
                joystickSide = static_cast<JoystickSide>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "background" || key == "knob")
    {
        (key == "background" ? bgName_ : knobName_) = std::string(value);
        return true;
    }
    return false;
}

void VirtualJoystick::Awake()
{
    if (!joystickBg)
    {
        joystickBg = GameFlow::ChildNamed(*this, bgName_);
    }
    if (!joystick && joystickBg && !knobName_.empty())
    {
        if (Engine::Transform* knob = joystickBg->transform()->Find(knobName_))
        {
            joystick = knob->gameObject();
        }
    }
}

void VirtualJoystick::Update()
{
    if (!detectInput)
    {
        return;
    }
    if (isDragging)
    {
        UpdateDragging();
    }
    else
    {
        UpdateIdle();
    }
}

void VirtualJoystick::UpdateIdle()
{
    const UI::EventSystem* events = UI::EventSystem::current();
    glm::vec2 position(0.0f);
    bool taken = false;
    for (const Input::Touch& touch : Input::System::touches())
    {
        if (touch.phase == Input::TouchPhase::Began &&
            !(events != nullptr && events->IsPointerOverGameObject(touch.fingerId)) &&
            IsInputValidToStartDrag(touch.position))
        {
            dragFinderIndex = touch.fingerId;
            position = touch.position;
            taken = true;
            break;
        }
    }
    // Position (0, 0) also counts as no touch, so a finger exactly there starts no drag.
    if (!taken || position == glm::vec2(0.0f))
    {
        return;
    }
    if (joystickBg)
    {
        const float depth = joystickBg->transform()->position().z;
        joystickBg->transform()->SetPosition(glm::vec3(position, depth));
        joystickBg->SetActive(true);
    }
    isDragging = true;
    dragInitialPos = currentDragPos = previousDragPos = position;
}

void VirtualJoystick::UpdateDragging()
{
    // Must come before currentDragPos is updated, or GetInputDeltaRaw would report no movement.
    previousDragPos = currentDragPos;
    const int index = GetTouchIndexByFingerId(dragFinderIndex);
    const Input::Touch touch = index >= 0 ? Input::System::GetTouch(index) : Input::Touch{};
    // Only moving or resting keeps the drag alive; a vanished finger or any other phase, Began
    // included, ends it.
    if (index < 0 ||
        (touch.phase != Input::TouchPhase::Moved && touch.phase != Input::TouchPhase::Stationary))
    {
        ResetJoystick();
        return;
    }
    glm::vec2 offset = touch.position - dragInitialPos;
    const float length = glm::length(offset);
    if (length > kKnobRange)
    {
        // A finger offset of (30, 40) is 50 long, so the factor is 0.5 and the knob rests at (15,
        // 20), 25 units out. currentDragPos below keeps the unclamped position.
        offset *= kKnobRange / length;
    }
    if (joystick)
    {
        joystick->transform()->SetLocalPosition(
            glm::vec3(offset, joystick->transform()->localPosition().z));
    }
    currentDragPos = touch.position;
}
