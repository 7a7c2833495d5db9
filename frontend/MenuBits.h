#pragma once
// Small operations every menu widget does on the parts the scene gives it: show or hide an
// optional object, fill an optional label, bind a click of an optional button; and the busy
// dialog around a wait for the server.

#include <functional>
#include <string>

#include "frontend/UIController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
inline void SetShown(const Engine::Handle<Engine::GameObject>& object, bool shown)
{
    if (Engine::GameObject* o = object.get())
    {
        o->SetActive(shown);
    }
}

template <class T>
void SetShown(const Engine::Handle<T>& part, bool shown)
{
    if (T* p = part.get())
    {
        p->gameObject()->SetActive(shown);
    }
}

inline void SetLabel(const Engine::Handle<UI::Text>& label, std::string text)
{
    if (UI::Text* t = label.get())
    {
        t->SetText(std::move(text));
    }
}

// The click of the button on `object` (none when it has no button) runs `action`.
inline void BindClick(const Engine::Handle<Engine::GameObject>& object, std::function<void()> action)
{
    UI::Button* button = object ? object->GetComponent<UI::Button>() : nullptr;
    if (button != nullptr)
    {
        button->onClick.AddListener(std::move(action));
    }
}

inline void SetPressable(const Engine::Handle<Engine::GameObject>& object, bool pressable)
{
    if (UI::Button* button = object ? object->GetComponent<UI::Button>() : nullptr)
    {
        button->SetInteractable(pressable);
    }
}

inline void ShowBusy(bool show)
{
    if (auto* menu = Ostrel::UIComponent::UIController::instance())
    {
        show ? menu->ShowCommunicatingModal() : menu->HideCommunicatingModal();
    }
}
}  // namespace FE
