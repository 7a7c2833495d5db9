/*
 * Places and switches HUD objects: gadget buttons move onto the locators of a chosen layout, a
 * rectangle follows the screen's safe area, objects go on or off by control scheme, game mode,
 * chapter or list, and the rifle's model is hung under the HUD. Scene properties are stored first
 * and child paths resolved in Awake; the work then happens in OnEnable, Start or Update, or when
 * SetLayout or Apply is called. The sniper and profile sources can be null, so code here tests
 * them before use.
 */
#include "hud/HudLayout.h"

#include <functional>

#include "data/GameDataManager.h"
#include "foundation/Debug.h"
#include "hud/HudHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/ui/RectTransform.h"

namespace FE
{
namespace
{
using HudParts::SetActive;

// These must match the names Awake looks up, so a new part is added in both places.
constexpr std::string_view kSwitcherKeys[] = {"twoButtonLayout", "threeButtonLayout",
                                              "fourButtonLayout", "gadgetButtons",
                                              "gadgetButtonVFXs"};
constexpr std::string_view kListKeys[] = {"showObjects", "hideObjects", "showWithChildrenObjects",
                                          "hideWithChildrenObjects"};

// Reads an enumeration's number, refusing one outside 0..last.
template <class E>
bool ReadEnum(std::string_view value, int last, E& out)
{
    int v = 0;
    // The range is checked before the cast, and `out` keeps its old value on failure. Both callers
    // pass 2 as `last`, so 0, 1 and 2 are accepted and 3 is refused.
    if (!Engine::PropertyText::ReadInt(value, v) || v < 0 || v > last)
    {
        return false;
    }
    out = static_cast<E>(v);
    return true;
}

void SwitchAll(const HideAndShow::Objects& objects, bool on, bool withChildren)
{
    for (const auto& handle : objects)
    {
        Engine::GameObject* o = handle.get();
        if (o == nullptr)
        {
            // Paths that found nothing and objects since destroyed are skipped, and the rest of
            // the list still applies.
            continue;
        }
        SetActive(o, on);
        if (!withChildren)
        {
            continue;
        }
        // Goes one level down: direct children get the flag themselves, while deeper objects keep
        // their own.
        const Engine::Transform& t = *o->transform();
        for (std::size_t i = 0; i < t.childCount(); ++i)
        {
            SetActive(t.GetChild(i)->gameObject(), on);
        }
    }
}

bool operator!=(const Input::Rect& a, const Input::Rect& b)
{
    // Exact comparison is enough, as this just detects that the reported area differs from the one
    // last applied.
    return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
}
}  // namespace

// ---- layouts -------------------------------------------------------------------------------

bool SniperHudLayoutReference::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "locatorGadgetButtons")
    {
        return false;
    }
    paths_ = std::string(value);
    return true;
}

void SniperHudLayoutReference::Awake()
{
    HudParts::FindParts(*this, paths_, locatorGadgetButtons);
}

bool HudLayoutSwitcher::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kSwitcherKeys, key, value);
}

void HudLayoutSwitcher::Awake()
{
    paths_.Find(*this, "twoButtonLayout", twoButtonLayout);
    paths_.Find(*this, "threeButtonLayout", threeButtonLayout);
    paths_.Find(*this, "fourButtonLayout", fourButtonLayout);
    paths_.FindList(*this, "gadgetButtons", gadgetButtons);
    paths_.FindList(*this, "gadgetButtonVFXs", gadgetButtonVFXs);
}

void HudLayoutSwitcher::SetLayout(int buttonCount)
{
    // Any count other than 2 or 3 takes the four-button layout, so 1 and 5 do as well.
    const SniperHudLayoutReference* layout = buttonCount == 3   ? threeButtonLayout.get()
                                             : buttonCount == 2 ? twoButtonLayout.get()
                                                                : fourButtonLayout.get();
    if (layout == nullptr)
    {
        return;
    }
    for (std::size_t i = 0; i < gadgetButtons.size(); ++i)
    {
        // Buttons and locators pair up by index. With four buttons and two locators, buttons 2 and
        // 3 get null and stay where they are; they are not hidden.
        const Engine::GameObject* locator =
            i < layout->locatorGadgetButtons.size() ? layout->locatorGadgetButtons[i].get()
                                                    : nullptr;
        Engine::GameObject* button = gadgetButtons[i].get();
        if (locator == nullptr || button == nullptr)
        {
            continue;
        }
        const glm::vec3 at = locator->transform()->position();
        button->transform()->SetPosition(at);
        // The scale is copied as a local value, so the scales of the button's own parents still
        // apply on top.
        button->transform()->SetLocalScale(locator->transform()->localScale());
        // The effects list may be shorter than the button list. An effect takes the position but
        // keeps its own scale.
        if (i < gadgetButtonVFXs.size() && gadgetButtonVFXs[i])
        {
            gadgetButtonVFXs[i]->transform()->SetPosition(at);
        }
    }
}

// ---- safe area -----------------------------------------------------------------------------

bool ApplyDeviceSafeArea::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "applyX" || key == "applyY")
    {
        return Engine::PropertyText::ReadFlag(value, key == "applyX" ? applyX : applyY);
    }
    if (key == "rectToAdjust")
    {
        path_ = std::string(value);
        return true;
    }
    return false;
}

void ApplyDeviceSafeArea::Awake()
{
    if (path_.empty())
    {
        rectToAdjust = gameObject()->GetComponent<UI::RectTransform>();
    }
    else
    {
        HudParts::FindPart(*this, path_, rectToAdjust);
    }
}

void ApplyDeviceSafeArea::Update()
{
    const Input::ScreenFacts& screen = Input::System::screen();
    const Input::Rect& safe = screen.safeArea;
    const auto width = static_cast<float>(screen.width);
    const auto height = static_cast<float>(screen.height);
    // An axis that isn't applied spans the whole screen, which gives anchors of 0 and 1 on it.
    const Input::Rect area{applyX ? safe.x : 0.0f, applyY ? safe.y : 0.0f,
                           applyX ? safe.width : width, applyY ? safe.height : height};
    UI::RectTransform* rect = rectToAdjust.get();
    // _lastArea is stored only after the anchors are written, so a missing rectangle or a screen
    // without size is tried again next frame.
    if (rect == nullptr || !(width > 0 && height > 0) || !(area != _lastArea))
    {
        return;
    }
    // Pixels become fractions of the screen: a safe area at x 100, 1800 wide, on a 2000-wide
    // screen gives anchors 0.05 and 0.95.
    rect->anchorMin = {area.x / width, area.y / height};
    rect->anchorMax = {(area.x + area.width) / width, (area.y + area.height) / height};
    _lastArea = area;
}

// ---- switches ------------------------------------------------------------------------------

bool DisableIfControlScheme::SetSceneProperty(std::string_view key, std::string_view value)
{
    return key == "requiredControlScheme" && ReadEnum(value, 2, requiredControlScheme);
}

void DisableIfControlScheme::OnEnable()
{
    // The object goes off when the scheme differs from the required one. Nothing here turns it
    // back on after the scheme changes; whoever activates it again causes a new check.
    if (Constants::GameGlobals::controlScheme != requiredControlScheme)
    {
        gameObject()->SetActive(false);
    }
}

void DisableIfRageModeDisabled::Start()
{
    // Without a sniper in the level the object keeps the state it has.
    if (HudSniper::Source() == nullptr || !HudSniper::Source()->present())
    {
        return;
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // A missing chapter definition counts as rage mode not allowed.
    gameObject()->SetActive(chapter && chapter->allowRageMode);
}

bool HideInMode::SetSceneProperty(std::string_view key, std::string_view value)
{
    return key == "hiddenMode" && ReadEnum(value, 2, hiddenMode);
}

void HideInMode::Start()
{
    if (GameDataManager::gameMode() == hiddenMode)
    {
        gameObject()->SetActive(false);
    }
}

bool HideAndShow::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kListKeys, key, value);
}

void HideAndShow::Awake()
{
    paths_.FindList(*this, "showObjects", showObjects);
    paths_.FindList(*this, "hideObjects", hideObjects);
    paths_.FindList(*this, "showWithChildrenObjects", showWithChildrenObjects);
    paths_.FindList(*this, "hideWithChildrenObjects", hideWithChildrenObjects);
}

void HideAndShow::Apply()
{
    // Showing comes before hiding, so an object in both kinds of list ends hidden. This also lets
    // a parent be shown with its children while one of those children is hidden.
    Activate(showObjects);
    ActivateWithChildren(showWithChildrenObjects);
    Deactivate(hideObjects);
    DeactivateWithChildren(hideWithChildrenObjects);
}

void HideAndShow::Activate(const Objects& objects)
{
    SwitchAll(objects, true, false);
}

void HideAndShow::ActivateWithChildren(const Objects& objects)
{
    SwitchAll(objects, true, true);
}

void HideAndShow::Deactivate(const Objects& objects)
{
    SwitchAll(objects, false, false);
}

void HideAndShow::DeactivateWithChildren(const Objects& objects)
{
    SwitchAll(objects, false, true);
}

// ---- rifle model ---------------------------------------------------------------------------

bool HUD3DRifle::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "layerName")
    {
        return false;
    }
    layerName = std::string(value);
    return true;
}

void HUD3DRifle::Start()
{
    StartRoutine(ShowRifle());
}

Engine::Routine HUD3DRifle::ShowRifle()
{
    // The profile side may install itself after this Start, so the routine looks again each frame.
    while (HudProfile::Source() == nullptr)
    {
        co_await Engine::NextFrame{};
    }
    if (!HudProfile::Source()->show3DRifle())
    {
        // The setting is read once. Just this component is disabled; its object stays active.
        SetEnabled(false);
        co_return;
    }
    // Source() is asked anew after every wait, since it may be installed or removed between
    // frames. The null test must come first.
    while (HudSniper::Source() == nullptr || HudSniper::Source()->rifleModelName().empty())
    {
        co_await Engine::NextFrame{};
    }
    // Kept as a copy across the wait below, so loading no longer depends on the sniper source
    // still being there.
    const std::string name = HudSniper::Source()->rifleModelName();
    co_await Engine::NextFrame{};  // the model arrives on a later frame
    const Engine::GameObject* templ = Engine::Resources::Load(name);
    if (templ == nullptr)
    {
        Kv4::Debug::LogError("Couldn't load 3D rifle " + name);
        co_return;
    }
    Engine::GameObject* model = Engine::Instantiate(templ, transform(), false);
    if (model == nullptr)
    {
        co_return;
    }
    // Stored before the layer step, so the exit for an unknown layer still leaves the model on
    // record.
    _instance = model;
    const int layer = Physics::Layers::NameToLayer(layerName);
    if (layer < 0)
    {
        co_return;  // an unknown layer leaves the model's own
    }
    // Reaches every depth, unlike SwitchAll, so that no part of the model stays on another layer.
    // It is a std::function because the lambda calls itself by name; capturing by reference works
    // as no wait comes before its last use.
    std::function<void(Engine::GameObject&)> setLayer = [&](Engine::GameObject& o)
    {
        o.SetLayer(layer);
        const Engine::Transform& t = *o.transform();
        for (std::size_t i = 0; i < t.childCount(); ++i)
        {
            setLayer(*t.GetChild(i)->gameObject());
        }
    };
    setLayer(*model);
}

}  // namespace FE
