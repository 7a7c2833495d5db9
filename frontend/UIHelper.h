#pragma once
// Helpers of the menus: the rows of a list reused from its container, the sheen trigger a
// button's scene binds, and the drag threshold scaled to the screen's density.

#include <cstddef>
#include <string>
#include <string_view>

#include "frontend/UIAnimAttention.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/EventSystem.h"

namespace Ostrel::UIComponent
{
class UIHelper
{
public:
    UIHelper() = delete;

    // Row `itemIndex` of a list whose rows are `container`'s children: the first inactive child
    // with a T from that index on, else a new copy of `item`; either way moved to that sibling
    // index and returned inactive-as-found. The caller deactivates every row first, then asks
    // for rows 0, 1, 2, ... and fills and activates each.
    template <class T>
    static T* GetItem(std::size_t itemIndex, const T& item, Engine::Transform& container)
    {
        return Take<T>(itemIndex, item, container, [](const T&) { return true; });
    }
    // The same, never reusing a child whose T is also an N (a more derived kind of row).
    template <class T, class N>
    static T* GetItemStrict(std::size_t itemIndex, const T& item, Engine::Transform& container)
    {
        return Take<T>(itemIndex, item, container,
                       [](const T& row) { return dynamic_cast<const N*>(&row) == nullptr; });
    }

private:
    template <class T, class Fits>
    static T* Take(std::size_t itemIndex, const T& item, Engine::Transform& container, Fits fits)
    {
        for (std::size_t i = itemIndex; i < container.childCount(); ++i)
        {
            Engine::GameObject* child = container.GetChild(i)->gameObject();
            T* row = child->GetComponent<T>();
            if (row != nullptr && !child->activeSelf() && fits(*row))
            {
                child->transform()->SetSiblingIndex(itemIndex);
                return row;
            }
        }
        Engine::GameObject* copy = Engine::Instantiate(item.gameObject());
        copy->transform()->SetParent(&container, false);
        copy->transform()->SetLocalPosition(glm::vec3(0.0f));
        copy->transform()->SetLocalScale(glm::vec3(1.0f));
        copy->transform()->SetSiblingIndex(itemIndex);
        return copy->GetComponent<T>();
    }
};

// The sheen of a button, played and stopped by the button's scene bindings.
class UIButtonExternalTrigger final : public Engine::Component
{
public:
    Engine::Handle<UIAnim::UIAnimSheen> sheenAnim;

    void PlaySheen();
    void StopSheen();

    // Scene key: sheenAnim (a child path, "." for the own object).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override
    {
        sheenAnim = map.Remap(sheenAnim);
    }

private:
    std::string sheenPath_;
};

}  // namespace Ostrel::UIComponent

namespace FE
{
// Scales the menu's drag threshold with the screen's density when it wakes.
class DPIAdjustor final : public Engine::Component
{
public:
    Engine::Handle<UI::EventSystem> eventSystem;
    float targetThreshold = 7;
    float referenceDPI = 326;

    // The threshold in pixels for a screen of `dpi` (none reported: 0 or less).
    int ThresholdFor(float dpi) const;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};
}  // namespace FE
