#pragma once
// The event system: once a frame it reads the input facility's touches, finds what each
// finger is over (graphics in drawing order, topmost first, through canvases that have a
// raycaster, canvas groups that block and masks that clip), and sends pointer enter, exit,
// down, up, click and drag events to the receivers up the hit object's hierarchy. It also
// keeps the selected object and answers whether a finger is over the interface.

#include <array>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/input/Input.h"
#include "platform/ui/UIBehaviour.h"

namespace UI
{
class Graphic;

using PointerEventData = Input::PointerEventData;

// Receivers: a component implementing one of these gets the event when its object is the
// first up the hierarchy (from the hit object) that has a receiver of that kind.
struct IPointerEnterHandler
{
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
struct IPointerExitHandler
{
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};
struct IPointerDownHandler
{
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
struct IPointerUpHandler
{
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
struct IPointerClickHandler
{
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler
{
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(const PointerEventData& e) = 0;
};
struct IBeginDragHandler
{
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
struct IDragHandler
{
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
struct IEndDragHandler
{
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};
struct ISelectHandler
{
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler
{
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// The confirm key or button while the object is selected.
struct ISubmitHandler
{
    virtual ~ISubmitHandler() = default;
    virtual void OnSubmit() = 0;
};

struct RaycastResult
{
    Engine::GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    int depth = 0;  // drawing order: higher is on top
};

class EventSystem final : public UIBehaviour
{
public:
    static constexpr int kMaxFingers = 10;

    EventSystem() : UIBehaviour(Part::Other) {}
    EventSystem(const EventSystem&) = default;

    // The first enabled event system; null when there is none.
    static EventSystem* current();

    // Pixels a finger must move from where it went down before a drag begins.
    int pixelDragThreshold = 10;

    // Whether the finger (as of this frame's step) is over an interface graphic that takes
    // hits; -1 asks about any finger.
    bool IsPointerOverGameObject(int fingerId = -1) const;
    // The hits at a screen point, topmost first (lays the canvases out first).
    void RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const;

    Engine::GameObject* currentSelectedGameObject() const { return selected_.get(); }
    // Deselects the old object and selects the new one (null clears the selection).
    void SetSelectedGameObject(Engine::GameObject* object);
    // Sends the confirm to the selected object's submit receivers.
    void Submit();

    // The frame step: lays out, then handles every touch of this frame (the input
    // facility's).
    static void Step();
    // Lays out, then handles these touches as one frame's.
    void HandleTouches(const std::vector<Input::Touch>& touches);
    static void ResetAll();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;

private:
    struct Finger
    {
        bool down = false;
        bool over = false;
        bool dragging = false;
        bool eligibleForClick = false;
        Engine::Handle<Engine::GameObject> enter;
        Engine::Handle<Engine::GameObject> press;
        Engine::Handle<Engine::GameObject> clickTarget;
        Engine::Handle<Engine::GameObject> dragTarget;
        PointerEventData data;
    };

    void Process(const Input::Touch& touch);
    void UpdateEnter(Finger& f, Engine::GameObject* hit);
    void Release(Finger& f, Engine::GameObject* hit);
    Finger* FingerOf(int fingerId);

    std::array<Finger, kMaxFingers> fingers_{};
    std::array<int, kMaxFingers> fingerIds_{};
    Engine::Handle<Engine::GameObject> selected_;
    mutable std::vector<RaycastResult> scratch_;
};

// Sends an event to the first object from `start` up the hierarchy with a receiver of type
// H; every receiver of that kind on that object gets it. Returns that object, or null.
template <class H, class F>
Engine::GameObject* ExecuteHierarchy(Engine::GameObject* start, F&& send)
{
    for (Engine::GameObject* go = start; go != nullptr;
         go = go->transform()->parent() != nullptr ? go->transform()->parent()->gameObject()
                                                   : nullptr)
    {
        if (!go->activeInHierarchy())
        {
            continue;
        }
        bool found = false;
        for (std::size_t i = 0; i < go->componentCount(); ++i)
        {
            Engine::Component* c = go->GetComponentAt(i);
            if (auto* h = dynamic_cast<H*>(c); h != nullptr && c->isActiveAndEnabled())
            {
                found = true;
                send(*h);
            }
        }
        if (found)
        {
            return go;
        }
    }
    return nullptr;
}
// The object ExecuteHierarchy would send to, without sending.
template <class H>
Engine::GameObject* FindHandler(Engine::GameObject* start)
{
    for (Engine::GameObject* go = start; go != nullptr;
         go = go->transform()->parent() != nullptr ? go->transform()->parent()->gameObject()
                                                   : nullptr)
    {
        for (std::size_t i = 0; i < go->componentCount(); ++i)
        {
            Engine::Component* c = go->GetComponentAt(i);
            if (dynamic_cast<H*>(c) != nullptr && c->isActiveAndEnabled())
            {
                return go;
            }
        }
    }
    return nullptr;
}
// Sends to the receivers of type H on `object` itself.
template <class H, class F>
void Execute(Engine::GameObject* object, F&& send)
{
    if (object == nullptr)
    {
        return;
    }
    for (std::size_t i = 0; i < object->componentCount(); ++i)
    {
        Engine::Component* c = object->GetComponentAt(i);
        if (auto* h = dynamic_cast<H*>(c); h != nullptr && c->isActiveAndEnabled())
        {
            send(*h);
        }
    }
}

}  // namespace UI
