#pragma once
// Small components that fit the HUD scene to the device and the chapter: the safe-area
// fitter, switches that hide objects in the wrong control scheme, game mode or chapter, a
// show-and-hide list, the gadget-button layout switcher and the rifle model over the HUD.

#include <string>
#include <string_view>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GameGlobals.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/input/Input.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class RectTransform;
}

namespace FE
{
// One locator per gadget button of a layout.
class SniperHudLayoutReference final : public Engine::Component
{
public:
    // "locatorGadgetButtons": child paths (";" between them).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<Engine::Handle<Engine::GameObject>> locatorGadgetButtons;

protected:
    void Awake() override;

private:
    std::string paths_;
};

// Moves the gadget buttons to the layout for a number of buttons.
class HudLayoutSwitcher final : public Engine::Component
{
public:
    // Child paths "twoButtonLayout", "threeButtonLayout", "fourButtonLayout", "gadgetButtons",
    // "gadgetButtonVFXs" (the last two lists, ";" between the entries).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<SniperHudLayoutReference> twoButtonLayout, threeButtonLayout, fourButtonLayout;
    std::vector<Engine::Handle<Engine::GameObject>> gadgetButtons, gadgetButtonVFXs;

    // Three or two buttons have their own layouts; any other count takes the four-button one.
    void SetLayout(int buttonCount);

protected:
    void Awake() override;

private:
    HudParts::PartPaths paths_;
};

// Fits a rectangle's anchors to the device's safe area, horizontally by default.
class ApplyDeviceSafeArea final : public Engine::Component
{
public:
    // "rectToAdjust": a child path (the object itself when empty); "applyX", "applyY".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::RectTransform> rectToAdjust;
    bool applyX = true;
    bool applyY = false;
    Input::Rect _lastArea{-1, -1, -1, -1};

protected:
    void Awake() override;
    void Update() override;

private:
    std::string path_;
};

// Switches its object off when the game's control scheme is another one.
class DisableIfControlScheme final : public Engine::Component
{
public:
    // "requiredControlScheme": 0, 1 or 2.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    ControlScheme requiredControlScheme = ControlScheme::Casual;

protected:
    void OnEnable() override;
};

// Switches its object off in chapters without rage mode.
class DisableIfRageModeDisabled final : public Engine::Component
{
protected:
    void Start() override;
};

// Switches its object off in one game mode.
class HideInMode final : public Engine::Component
{
public:
    // "hiddenMode": 0 (regular), 1 (van turret) or 2 (chase).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    GameMode hiddenMode = GameMode::Regular;

protected:
    void Start() override;
};

// Lists of objects switched on and off each time it is enabled, shows first.
class HideAndShow final : public Engine::Component
{
public:
    // "showObjects", "hideObjects", "showWithChildrenObjects", "hideWithChildrenObjects":
    // child paths (";" between them).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    using Objects = std::vector<Engine::Handle<Engine::GameObject>>;
    Objects showObjects, hideObjects, showWithChildrenObjects, hideWithChildrenObjects;

    void Apply();
    static void Activate(const Objects& objects);
    // The objects and their direct children, not deeper descendants.
    static void ActivateWithChildren(const Objects& objects);
    static void Deactivate(const Objects& objects);
    static void DeactivateWithChildren(const Objects& objects);

protected:
    void Awake() override;
    void OnEnable() override { Apply(); }

private:
    HudParts::PartPaths paths_;
};

// The sniper's rifle model under this object, when the player's profile asks for it.
class HUD3DRifle final : public Engine::Component
{
public:
    // "layerName": the render layer the model is drawn on.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::string layerName = "UI";
    Engine::Handle<Engine::GameObject> _instance;

protected:
    void Start() override;

private:
    Engine::Routine ShowRifle();
};

}  // namespace FE
