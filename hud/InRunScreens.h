#pragma once
// What the in-run screens share: their parts named by child path in the scene, the rows of
// their lists, the labels and buttons they set, the run they read (chapter, horde, van) and the
// rewarded advert they may play behind the busy modal.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "hud/HudParts.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
// An in-run screen or one of its widgets, whose parts the scene names by child path ("." for
// its own object), found when it wakes.
class InRunWidget : public Engine::Component
{
protected:
    InRunWidget() = default;
    InRunWidget(const InRunWidget&) = default;

    // Keeps `value` as the path of `key` when `key` is one of `keys`.
    bool KeepPath(std::span<const std::string_view> keys, std::string_view key,
                  std::string_view value);
    // The part at the key's path; unchanged without a path or a part there.
    template <class T>
    void Find(std::string_view key, Engine::Handle<T>& out) const
    {
        if (Engine::GameObject* o = PartObject(key))
        {
            if constexpr (std::is_same_v<T, Engine::GameObject>)
            {
                out = o;
            }
            else
            {
                out = o->GetComponent<T>();
            }
        }
    }
    template <class T>
    void FindList(std::string_view key, std::vector<Engine::Handle<T>>& out) const
    {
        if (const std::string* paths = PathOf(key))
        {
            HudParts::FindParts(*this, *paths, out);
        }
    }

    void Close() { gameObject()->SetActive(false); }

private:
    const std::string* PathOf(std::string_view key) const;
    Engine::GameObject* PartObject(std::string_view key) const;

    std::vector<std::pair<std::string, std::string>> paths_;
};

namespace InRunKit
{
void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active);
void SetText(const Engine::Handle<UI::Text>& label, const std::string& text);
void SetInteractable(const Engine::Handle<UI::Button>& button, bool on);
void SetAlpha(const Engine::Handle<UI::CanvasGroup>& group, float alpha);
// Makes `action` the one click listener of the button on `object` (a row copied from a template
// would otherwise keep the template's); nothing without a button.
void Bind(Engine::GameObject* object, std::function<void()> action);
// Every child of `container` deactivated.
void DeactivateChildren(Engine::GameObject* container);
// Row `index` of a list kept under `container`: an inactive child at or after that index,
// else a new copy of `row` (a template); placed at that index, active.
Engine::GameObject* GetRow(std::size_t index, Engine::GameObject* row,
                           Engine::GameObject* container);

// The screens' own draws (a wheel's turns, a card's spin): their looks never change what the
// game's shared random sequence deals to the level.
int RandomRange(int lo, int hi);        // lo included, hi excluded; lo for an empty range
float RandomRange(float lo, float hi);  // both ends included

// The run the screens read.
std::int32_t ChapterId();
std::int32_t WaveIndex();
std::int32_t WaveCount();
std::string HordeId();
// The van's health is at its maximum (true without a van).
bool VanHealthFull();

// Whether the advertising service has the rewarded placement ready; false without a service.
bool RewardedAvailable(std::string_view placement);
// Plays the rewarded placement behind the busy modal: the modal goes on the first state the
// service reports, and `done(watched)` runs once, on Closed (true) or Failed (false), after
// the listener has removed itself. False (and nothing shown) without a service.
bool PlayRewarded(const std::string& placement, std::function<void(bool watched)> done);

// The label's colour for an amount the player can or cannot pay.
constexpr std::uint32_t kAffordable = 0xFFFFFFFFu;
constexpr std::uint32_t kUnaffordable = 0xFF0000FFu;
void SetPrice(const Engine::Handle<UI::Text>& label, std::int64_t price, bool affordable);
}  // namespace InRunKit

// Registers every in-run screen's component type.
void RegisterInRunScreenTypes();
}  // namespace FE
