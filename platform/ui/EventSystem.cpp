/*
 * Turns each frame's touches into pointer, drag and selection calls on components. Step hands the
 * touches to the current system, whose HandleTouches refreshes the layout and passes them one by
 * one to Process, which hit-tests the finger and advances its slot. A slot lives from Began until
 * Release and remembers the objects chosen at the press, so later phases act on those and not on
 * whatever lies under the finger by then. Layout has to come before any hit test, because the
 * tests read the entries of the last layout pass.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <charconv>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace UI
{
namespace
{
// Enabled systems in the order they first registered; current() depends on that order.
std::vector<Engine::Handle<EventSystem>>& Systems()
{
    static std::vector<Engine::Handle<EventSystem>> systems;
    return systems;
}

// Hits among the laid-out graphics, topmost first.
void RaycastEntries(glm::vec2 point, std::vector<RaycastResult>& results)
{
    results.clear();
    const auto& entries = LayoutPass::entries();
    // Entries are stored with the last on top, so walking them backwards puts the topmost hit at
    // the front, where Process takes it.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        const DrawEntry& e = *it;
        if (!e.hittable || !e.blocksRaycasts || !e.graphic->raycastTarget ||
            (e.clipped && !e.clip.Contains(point)) || !e.rect->screenRect().Contains(point))
        {
            continue;
        }
        results.push_back({e.graphic->gameObject(), e.graphic, e.depth});
    }
}
}  // namespace

EventSystem* EventSystem::current()
{
    // Disabled systems keep their place. If A registered before B, disabling A makes B current,
    // and enabling A again gives it back the lead.
    for (const auto& s : Systems())
    {
        if (s && s->isActiveAndEnabled())
        {
            return s.get();
        }
    }
    return nullptr;
}

void EventSystem::OnEnable()
{
    EnsureFrameSteps();
    auto& list = Systems();
    std::erase_if(list, [](const Engine::Handle<EventSystem>& s) { return !s; });
    // A system enabled again is already listed; adding it twice would gain nothing and let the
    // list grow with every toggle.
    if (std::find(list.begin(), list.end(), Engine::Handle<EventSystem>(this)) == list.end())
    {
        list.emplace_back(this);
    }
}

bool EventSystem::IsPointerOverGameObject(int fingerId) const
{
    for (std::size_t i = 0; i < fingers_.size(); ++i)
    {
        if (fingers_[i].over && (fingerId < 0 || fingerIds_[i] == fingerId))
        {
            return true;
        }
    }
    return false;
}

void EventSystem::RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const
{
    LayoutPass::Run();
    RaycastEntries(screenPoint, results);
}

void EventSystem::SetSelectedGameObject(Engine::GameObject* object)
{
    Engine::GameObject* old = selected_.get();
    if (old == object)
    {
        return;
    }
    // Stored before the handlers run, so a handler that asks for the selection sees the new
    // object, and one that selects that object again returns early.
    selected_ = object;
    Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::Submit()
{
    Execute<ISubmitHandler>(selected_.get(), [](ISubmitHandler& h) { h.OnSubmit(); });
}

EventSystem::Finger* EventSystem::FingerOf(int fingerId)
{
    // A held finger must find its own slot first. Slots that are not down may still carry an old
    // id, so the id counts only together with `down`.
    for (std::size_t i = 0; i < fingers_.size(); ++i)
    {
        if (fingers_[i].down && fingerIds_[i] == fingerId)
        {
            return &fingers_[i];
        }
    }
    for (std::size_t i = 0; i < fingers_.size(); ++i)
    {
        if (!fingers_[i].down)
        {
            // Claiming writes only the id; the slot stays free until Process sets `down` on Began.
            // With all ten slots held, a further finger gets null and is ignored.
            fingerIds_[i] = fingerId;
            return &fingers_[i];
        }
    }
    return nullptr;
}

void EventSystem::UpdateEnter(Finger& f, Engine::GameObject* hit)
{
    Engine::GameObject* old = f.enter.get();
    if (old == hit)
    {
        return;
    }
    // Exits go to the old object's receivers up to the first object shared with the new one.
    const Engine::Transform* shared = nullptr;
    if (hit != nullptr && old != nullptr)
    {
        for (const Engine::Transform* t = old->transform(); t != nullptr; t = t->parent())
        {
            // The equality covers moving from a child onto its own ancestor: from Panel/A to
            // Panel, A gets the exit and Panel gets nothing.
            if (hit->transform() == t || hit->transform()->IsChildOf(t))
            {
                shared = t;
                break;
            }
        }
    }
    // All exits go out before the first enter, each walk going from the deepest object upwards.
    // From Panel/A to Panel/B the shared object is Panel, so A exits, B enters and Panel hears
    // neither.
    for (const Engine::Transform* t = old != nullptr ? old->transform() : nullptr;
         t != nullptr && t != shared; t = t->parent())
    {
        Execute<IPointerExitHandler>(t->gameObject(),
                                     [&f](IPointerExitHandler& h) { h.OnPointerExit(f.data); });
    }
    for (const Engine::Transform* t = hit != nullptr ? hit->transform() : nullptr;
         t != nullptr && t != shared; t = t->parent())
    {
        Execute<IPointerEnterHandler>(t->gameObject(),
                                      [&f](IPointerEnterHandler& h) { h.OnPointerEnter(f.data); });
    }
    f.enter = hit;
}

void EventSystem::Release(Finger& f, Engine::GameObject* hit)
{
    if (Engine::GameObject* press = f.press.get())
    {
        Execute<IPointerUpHandler>(press, [&f](IPointerUpHandler& h) { h.OnPointerUp(f.data); });
    }
    Engine::GameObject* clickTarget = f.clickTarget.get();
    // Compares click receivers, not hit graphics: pressing a button's label and releasing on its
    // icon still clicks, since both lead up to the same button.
    if (f.eligibleForClick && clickTarget != nullptr &&
        FindHandler<IPointerClickHandler>(hit) == clickTarget)
    {
        ++f.data.clickCount;
        Execute<IPointerClickHandler>(clickTarget,
                                      [&f](IPointerClickHandler& h) { h.OnPointerClick(f.data); });
    }
    if (f.dragging)
    {
        if (Engine::GameObject* drag = f.dragTarget.get())
        {
            Execute<IEndDragHandler>(drag, [&f](IEndDragHandler& h) { h.OnEndDrag(f.data); });
        }
    }
    // Exits are sent with f.data, so this has to come before the slot is wiped, which also frees
    // it for another finger.
    UpdateEnter(f, nullptr);
    f = Finger{};
}

void EventSystem::Process(const Input::Touch& touch)
{
    Finger* slot = FingerOf(touch.fingerId);
    if (slot == nullptr)
    {
        return;
    }
    Finger& f = *slot;
    const bool began = touch.phase == Input::TouchPhase::Began;
    if (!began && !f.down)
    {
        return;  // a finger that went down before this event system listened
    }
    RaycastEntries(touch.position, scratch_);
    Engine::GameObject* hit = scratch_.empty() ? nullptr : scratch_.front().gameObject;
    f.over = hit != nullptr;
    f.data.pointerId = touch.fingerId;
    f.data.position = touch.position;
    f.data.delta = touch.deltaPosition;
    // The pointer data is filled in above because the enter and exit handlers already receive it.
    UpdateEnter(f, hit);

    switch (touch.phase)
    {
        case Input::TouchPhase::Began:
        {
            f.down = true;
            f.data.pressPosition = touch.position;
            f.data.clickCount = 0;
            Engine::GameObject* press = ExecuteHierarchy<IPointerDownHandler>(
                hit, [&f](IPointerDownHandler& h) { h.OnPointerDown(f.data); });
            f.clickTarget = FindHandler<IPointerClickHandler>(hit);
            // Without a receiver for the down event, the click receiver stands in as the pressed
            // object and so gets the up event later.
            f.press = press != nullptr ? press : f.clickTarget.get();
            f.eligibleForClick = true;
            // Pressing where no select receiver is found passes null, which clears the selection.
            SetSelectedGameObject(FindHandler<ISelectHandler>(hit));
            // Fixed at the press, so the drag keeps going to this object after the finger has left
            // it.
            f.dragTarget = FindHandler<IDragHandler>(hit);
            Execute<IInitializePotentialDragHandler>(f.dragTarget.get(),
                                                     [&f](IInitializePotentialDragHandler& h)
                                                     { h.OnInitializePotentialDrag(f.data); });
            break;
        }
        case Input::TouchPhase::Moved:
        case Input::TouchPhase::Stationary:
        {
            Engine::GameObject* drag = f.dragTarget.get();
            if (drag == nullptr)
            {
                // With nothing to drag, movement never cancels the click; only where the finger
                // ends decides.
                break;
            }
            // Measured from the press point, not from the last frame. With a threshold of 10, a
            // press at (100, 100) moved to (106, 108) is exactly 10 away and starts the drag.
            if (!f.dragging && glm::length(touch.position - f.data.pressPosition) >=
                                   static_cast<float>(pixelDragThreshold))
            {
                f.dragging = true;
                Execute<IBeginDragHandler>(drag,
                                           [&f](IBeginDragHandler& h) { h.OnBeginDrag(f.data); });
                // A press that turns into a drag of something else is no click.
                if (Engine::GameObject* press = f.press.get(); press != drag)
                {
                    Execute<IPointerUpHandler>(
                        press, [&f](IPointerUpHandler& h) { h.OnPointerUp(f.data); });
                    // Cleared so that Release does not send a second up event. When the pressed
                    // object is the dragged one, it keeps its press and gets the up at release.
                    f.press = nullptr;
                }
                f.eligibleForClick = false;
            }
            if (f.dragging && touch.phase == Input::TouchPhase::Moved)
            {
                // The frame that begins a drag also sends its first OnDrag if the finger moved; a
                // stationary finger sends none.
                Execute<IDragHandler>(drag, [&f](IDragHandler& h) { h.OnDrag(f.data); });
            }
            break;
        }
        case Input::TouchPhase::Canceled:
            // A canceled touch still gets its up, end-drag and exit events, but no click.
            f.eligibleForClick = false;
            Release(f, hit);
            break;
        case Input::TouchPhase::Ended:
            // Release resets the whole slot including `over`, which is therefore set again
            // afterwards and lasts until the next HandleTouches.
            Release(f, hit);
            f.over = hit != nullptr;  // the release frame still reports what it was over
            fingerIds_[static_cast<std::size_t>(slot - fingers_.data())] = touch.fingerId;
            break;
    }
}

void EventSystem::Step()
{
    if (EventSystem* es = current())
    {
        es->HandleTouches(Input::System::touches());
    }
}

void EventSystem::HandleTouches(const std::vector<Input::Touch>& touches)
{
    // Only a touch is hit-tested against the layout.
    if (!touches.empty())
    {
        LayoutPass::Run();
    }
    // Cleared for every slot, so only touches handled in this call can report being over
    // something.
    for (Finger& f : fingers_)
    {
        f.over = false;
    }
    for (const Input::Touch& t : touches)
    {
        Process(t);
    }
    // Fingers that are gone without an end (the input facility was reset) are released
    // where they were, without a click.
    for (std::size_t i = 0; i < fingers_.size(); ++i)
    {
        Finger& f = fingers_[i];
        if (!f.down)
        {
            continue;
        }
        const int id = fingerIds_[i];
        if (std::none_of(touches.begin(), touches.end(),
                         [id](const Input::Touch& t) { return t.fingerId == id; }))
        {
            f.eligibleForClick = false;
            // Passing null needs no hit test, so this also works when the touch list is empty and
            // the layout was skipped.
            Release(f, nullptr);
        }
    }
}

void EventSystem::ResetAll()
{
    // Only empties the registration list; a system joins again at its next OnEnable.
    Systems().clear();
}

bool EventSystem::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "pixelDragThreshold")
    {
        return false;
    }
    const auto r = std::from_chars(value.data(), value.data() + value.size(), pixelDragThreshold);
    // The whole value must be a number: "12" is accepted, while "12px" stops at the p and reports
    // failure, as does an empty value.
    return r.ec == std::errc{} && r.ptr == value.data() + value.size();
}

}  // namespace UI
