#pragma once
// Small components on interface elements that forward one pointer or button event to a
// target elsewhere, passing themselves so the target knows which element fired. A proxy with
// a parent hands the event to the topmost proxy of its chain, whose target receives it.

#include <type_traits>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/input/Input.h"

namespace Kv4
{
// A reference to a receiver interface that reads as empty once the object implementing it
// (when that is an engine object) has been destroyed.
template <class I>
class TargetRef
{
public:
    TargetRef() = default;
    TargetRef(I* target) : target_(target), life_(dynamic_cast<Engine::Object*>(target)) {}

    I* get() const { return target_ != nullptr && (life_ || !tracked()) ? target_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    bool tracked() const { return life_.key() != nullptr; }

    I* target_ = nullptr;
    Engine::Handle<Engine::Object> life_;
};

// The topmost proxy of a chain; a chain that loops ends where it would repeat.
template <class P>
P* TopmostProxy(P* proxy)
{
    P* top = proxy;
    for (int hops = 0; hops < 64; ++hops)
    {
        P* up = top->parent.get();
        if (up == nullptr || up == proxy)
        {
            break;
        }
        top = up;
    }
    return top;
}

class ButtonClickProxy;
class PointerDownProxy;
class PointerUpProxy;
class PointerEnterProxy;
class PointerExitProxy;
class PointerAftertouch;

class ButtonClickTarget
{
public:
    virtual ~ButtonClickTarget() = default;
    virtual void OnButtonClick(ButtonClickProxy* proxy) = 0;
};
class PointerDownTarget
{
public:
    virtual ~PointerDownTarget() = default;
    virtual void OnPointerDown(PointerDownProxy* proxy, const Input::PointerEventData& data) = 0;
};
class PointerUpTarget
{
public:
    virtual ~PointerUpTarget() = default;
    virtual void OnPointerUp(PointerUpProxy* proxy, const Input::PointerEventData& data) = 0;
};
class PointerEnterTarget
{
public:
    virtual ~PointerEnterTarget() = default;
    virtual void OnPointerEnter(PointerEnterProxy* proxy, const Input::PointerEventData& data) = 0;
};
class PointerExitTarget
{
public:
    virtual ~PointerExitTarget() = default;
    virtual void OnPointerExit(PointerExitProxy* proxy, const Input::PointerEventData& data) = 0;
};
class PointerAftertouchTarget
{
public:
    virtual ~PointerAftertouchTarget() = default;
    virtual void OnPointerAftertouchBegin(PointerAftertouch* a) = 0;
    // `thru` is true when the release came before the start was reported (a short tap).
    virtual void OnPointerAftertouchEnd(PointerAftertouch* a, const Input::PointerEventData& data,
                                        bool thru) = 0;
};

// The common part of every proxy: its parent and target, kept across instantiation.
template <class Self, class Target>
class ProxyBase : public Engine::Component
{
public:
    Engine::Handle<Self> parent;
    TargetRef<Target> target;

protected:
    void RemapReferences(const Engine::CloneMap& map) override
    {
        parent = map.Remap(parent);
        if (auto* asObject = dynamic_cast<Engine::Object*>(target.get()))
        {
            target = dynamic_cast<Target*>(map.Remap(asObject));
        }
    }
};

class ButtonClickProxy : public ProxyBase<ButtonClickProxy, ButtonClickTarget>
{
public:
    // Bound to the button's click.
    void OnButtonClick();
};

class PointerDownProxy : public ProxyBase<PointerDownProxy, PointerDownTarget>
{
public:
    void OnPointerDown(const Input::PointerEventData& data);
};

class PointerUpProxy : public ProxyBase<PointerUpProxy, PointerUpTarget>
{
public:
    void OnPointerUp(const Input::PointerEventData& data);
};

class PointerEnterProxy : public ProxyBase<PointerEnterProxy, PointerEnterTarget>
{
public:
    void OnPointerEnter(const Input::PointerEventData& data);
};

class PointerExitProxy : public ProxyBase<PointerExitProxy, PointerExitTarget>
{
public:
    void OnPointerExit(const Input::PointerEventData& data);
};

// Reports the start of a press once the pointer has stayed down for kHoldTime (or at once when
// `instantaneous`), and always reports the release.
class PointerAftertouch : public ProxyBase<PointerAftertouch, PointerAftertouchTarget>
{
public:
    static constexpr float kHoldTime = 0.2f;

    void OnPointerDown(const Input::PointerEventData& data);
    void OnPointerUp(const Input::PointerEventData& data);

    bool instantaneous = true;
    bool hot() const { return _hot; }
    bool held() const { return _active; }

protected:
    void Update() override;

private:
    float _timer = 0;
    bool _hot = false;
    bool _active = false;
};

}  // namespace Kv4
