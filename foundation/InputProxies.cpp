/*
 * Routes button and pointer events to the target of the topmost proxy in the chain, which is also
 * passed as the sender. PointerAftertouch adds a small state machine kept on that top proxy: a
 * press makes it hot, Update counts the hold time, and a release resets it.
 */
#include "foundation/InputProxies.h"

#include "platform/engine/Time.h"

namespace Kv4
{
void ButtonClickProxy::OnButtonClick()
{
    ButtonClickProxy* top = TopmostProxy(this);
    // A missing or destroyed target reads as null, and the click is then dropped.
    if (ButtonClickTarget* t = top->target.get())
    {
        t->OnButtonClick(top);
    }
}

void PointerDownProxy::OnPointerDown(const Input::PointerEventData& data)
{
    PointerDownProxy* top = TopmostProxy(this);
    if (PointerDownTarget* t = top->target.get())
    {
        t->OnPointerDown(top, data);
    }
}

void PointerUpProxy::OnPointerUp(const Input::PointerEventData& data)
{
    PointerUpProxy* top = TopmostProxy(this);
    if (PointerUpTarget* t = top->target.get())
    {
        t->OnPointerUp(top, data);
    }
}

void PointerEnterProxy::OnPointerEnter(const Input::PointerEventData& data)
{
    PointerEnterProxy* top = TopmostProxy(this);
    if (PointerEnterTarget* t = top->target.get())
    {
        t->OnPointerEnter(top, data);
    }
}

void PointerExitProxy::OnPointerExit(const Input::PointerEventData& data)
{
    PointerExitProxy* top = TopmostProxy(this);
    if (PointerExitTarget* t = top->target.get())
    {
        t->OnPointerExit(top, data);
    }
}

void PointerAftertouch::OnPointerDown(const Input::PointerEventData&)
{
    PointerAftertouch* top = TopmostProxy(this);
    // The state is set on the top proxy, so presses arriving through different children share one
    // timer, and a new press restarts it.
    top->_timer = 0;
    top->_hot = true;
    if (top->instantaneous)
    {
        // Set before the call, so the target already sees held() as true and Update won't report
        // the same start again.
        top->_active = true;
        if (PointerAftertouchTarget* t = top->target.get())
        {
            t->OnPointerAftertouchBegin(top);
        }
    }
}

void PointerAftertouch::OnPointerUp(const Input::PointerEventData& data)
{
    PointerAftertouch* top = TopmostProxy(this);
    // Read before the reset below, because the target is told whether the start had been reported;
    // by then hot() and held() are already false.
    const bool wasActive = top->_active;
    top->_hot = false;
    top->_active = false;
    if (PointerAftertouchTarget* t = top->target.get())
    {
        t->OnPointerAftertouchEnd(top, data, !wasActive);
    }
}

void PointerAftertouch::Update()
{
    // Once the start is reported, this return keeps it to one report per press.
    if (!_hot || _active)
    {
        return;
    }
    _timer += Engine::Time::deltaTime();
    // With frames of 0.08 s the timer reaches 0.24 on the third frame, and the start is reported
    // there.
    if (_timer >= kHoldTime)
    {
        _active = true;
        if (PointerAftertouchTarget* t = target.get())
        {
            t->OnPointerAftertouchBegin(this);
        }
    }
}

}  // namespace Kv4
