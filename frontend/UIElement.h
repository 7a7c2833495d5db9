#pragma once
// The bases of every menu element: the element with its show, hide and transition marks; the
// panel element that shows and hides through its panel animation; screens (music, navigation
// bars, banner advert, tutorial events, preloading, a per-frame update); popups; the shade
// that fades in and out behind popups and modal dialogs; and the navigation bars.

#include <string>
#include <string_view>

#include "effects/Music.h"
#include "frontend/EnergyIndicator.h"
#include "frontend/UIAnimAttention.h"
#include "frontend/UIAnimPanel.h"
#include "frontend/LoadingBar.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"

namespace Ostrel::UIComponent
{
class UIElement : public Engine::Component, public virtual FE::InRunElement
{
public:
    // The element's raycaster: off from the start of a hide to the end of the next show.
    Engine::Handle<UI::GraphicRaycaster> raycaster;

    // Marks the element inited, activates its object and hides it at once (through its own
    // hide).
    void Init() override;
    void CheckInit() const;
    void Show(bool instant) override;
    void Hide(bool instant) override;
    virtual void OnShown();
    virtual void OnHidden();
    // True when the element consumed the back key.
    virtual bool OnBackButtonPressed();
    virtual void OnNetworkError();

    // From the start of a show (hide) until the next hide (show) starts; both false before
    // the first Init.
    bool isShowing() const override { return isShowing_; }
    bool isHiding() const override { return isHiding_; }
    bool inTransition() const { return inTransition_; }
    bool inited() const { return _inited; }

    // Scene key: raycaster (a child path, "." for the own object).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    UIElement() = default;
    UIElement(const UIElement& other);
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    // The show marks alone, for elements that do not animate through a panel.
    void MarkShowing();

    bool inTransition_ = false;
    bool isShowing_ = false;
    bool isHiding_ = false;
    bool _inited = false;

private:
    std::string raycasterPath_;
};

class UIPanelElement : public UIElement
{
public:
    Engine::Handle<UIAnim::UIAnimPanel> panelAnim;

    // Animated through the panel; with `instant` the panel ends at once and the element's
    // OnShown (OnHidden) has run when this returns.
    void Show(bool instant) override;
    void Hide(bool instant) override;

    // Scene key: panelAnim, besides the element's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    UIPanelElement() = default;
    UIPanelElement(const UIPanelElement& other);
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string panelPath_;
};

class UIScreen : public UIPanelElement
{
public:
    static constexpr float DEFAULT_MUSIC_TRANSITION_TIME = 1.0f;

    bool showNav = true;
    bool preloadData = false;
    MusicTag musicTag = MusicTag::NoChange;
    std::string bannerAdPlacement;
    FE::InRunAdverts::BannerPosition bannerAdPosition = FE::InRunAdverts::BannerPosition::Bottom;

    UIScreen() = default;
    UIScreen(const UIScreen&) = default;

    void Init() override;
    void Show(bool instant) override;
    void Hide(bool instant) override;
    void OnShown() override;
    // Marks the screen preloaded; a screen that loads data first overrides it.
    virtual Engine::Routine Preload();
    // Run by the menu controller before every show of the screen.
    virtual Engine::Routine PreShow();
    virtual void ChangeMusicState();
    virtual void ScreenUpdate(float deltaTime) { (void)deltaTime; }

    bool needsToPreload() const { return preloadData && !_isPreloaded; }
    bool isPreloaded() const { return _isPreloaded; }

    // Scene keys: showNav, preloadData, musicTag (a tag name), bannerAdPlacement,
    // bannerAdPosition (Top or Bottom), besides the panel element's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    bool _isPreloaded = false;
};

class UIPopup : public UIPanelElement
{
public:
    UIPopup() = default;
    UIPopup(const UIPopup&) = default;
};

class UIShade final : public UIElement
{
public:
    Engine::Handle<UIAnim::UIAnimFlash> fadeIn;
    Engine::Handle<UIAnim::UIAnimFlash> fadeOut;
    Engine::Handle<UI::CanvasGroup> shade;

    UIShade() = default;
    UIShade(const UIShade& other);

    void Init() override;
    void Show(bool instant) override;
    void Hide(bool instant) override;
    void OnShown() override;
    void OnHidden() override;

    // Scene keys: fadeIn, fadeOut, shade (child paths), besides the element's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Listen();
    void StopListening();
    void PrepareShade(float alpha);

    int fadeInListener_ = 0;
    int fadeOutListener_ = 0;
    std::string paths_[3];
};

class UINav final : public UIElement
{
public:
    Engine::Handle<Engine::GameObject> topBar;
    Engine::Handle<Engine::GameObject> bottomBar;
    Engine::Handle<::LevelIndicator> levelIndicator;
    Engine::Handle<UI::Text> goldText;
    Engine::Handle<UI::Text> cashText;
    Engine::Handle<Particles::ParticleSystem> upgradeableRifleFX;
    Engine::Handle<FE::EnergyIndicator> energyIndicator;

    UINav() = default;
    UINav(const UINav& other);

    // No animation: the bars appear and go at once.
    void Show(bool instant) override;
    void Hide(bool instant) override;
    // Each frame: the player's level and balances.
    void UpdateNav(float deltaTime);
    // The rifle-upgrade sparkle runs while the player can afford the next perk draw for gold.
    void UpdatePerkVFX();

    // Scene keys: topBar, bottomBar, levelIndicator, goldText, cashText, upgradeableRifleFX,
    // energyIndicator (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::int64_t shownCash_ = -1;
    std::int64_t shownGold_ = -1;
    std::string paths_[7];
};

// Registers the element, animation and helper component types of the menus.
void RegisterElementComponentTypes();

}  // namespace Ostrel::UIComponent
