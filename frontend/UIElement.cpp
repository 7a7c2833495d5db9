/*
 * Implements the show and hide life cycle shared by the menu's elements: starting a change sets
 * the flags and cuts input on hiding, and OnShown or OnHidden ends it. Panel elements reach that
 * end through a panel animation, shades through two fade flashes, and the navigation bars within
 * the same call. Screens add music, banners, tutorial events and the choice of showing the bars.
 * Scene properties store child paths as text, Awake turns them into handles, and Init must run
 * before an element is shown or hidden. Callbacks hold handles, so an animation may outlive its
 * element.
 */
#include "frontend/UIElement.h"

#include <array>

#include "data/AdSettings.h"
#include "data/Perks.h"
#include "data/PriceFormat.h"
#include "effects/AudioController.h"
#include "foundation/Debug.h"
#include "frontend/SceneRefs.h"
#include "frontend/TutorialManager.h"
#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"

namespace Ostrel::UIComponent
{
namespace
{
// Accepts an empty or dead handle and then does nothing, so optional scene objects need no check
// at the call.
void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active)
{
    if (Engine::GameObject* o = object.get())
    {
        o->SetActive(active);
    }
}
}  // namespace

// ---- element ---------------------------------------------------------------------------------

UIElement::UIElement(const UIElement& other)
    : Engine::Component(other), raycaster(other.raycaster), raycasterPath_(other.raycasterPath_)
{
}

void UIElement::Awake()
{
    FE::ResolveRef(*this, raycasterPath_, raycaster);
}

// A copied element still holds the original's handle; this swaps it for the matching object in the
// clone. Derived classes call it first and then remap their own handles.
void UIElement::RemapReferences(const Engine::CloneMap& map)
{
    raycaster = map.Remap(raycaster);
}

void UIElement::Init()
{
    // Set before Hide, which checks it and would otherwise log an error.
    _inited = true;
    gameObject()->SetActive(true);
    // Hide is virtual, so a derived element runs its full hide here. A screen, for instance, also
    // withdraws its banner and raises LEAVE_SCREEN during initialisation.
    Hide(true);
}

// Reports the mistake and returns; the caller carries on with an element that was not initialised.
void UIElement::CheckInit() const
{
    if (!_inited)
    {
        Kv4::Debug::LogErrorf("UIElement {0} failed to init before using!", name());
    }
}

// Shared by every Show here. The element counts as showing from the start of the transition, while
// input waits for OnShown.
void UIElement::MarkShowing()
{
    isHiding_ = false;
    inTransition_ = true;
    isShowing_ = true;
}

void UIElement::Show(bool instant)
{
    (void)instant;
    CheckInit();
    MarkShowing();
}

void UIElement::Hide(bool instant)
{
    (void)instant;
    CheckInit();
    // Stays set after the hide has finished and is cleared by MarkShowing; inTransition_ tells
    // whether the hide is still running.
    isHiding_ = true;
    inTransition_ = true;
    isShowing_ = false;
    // Input stops at the start of the hide, so a button on an element that is moving away cannot
    // be pressed.
    if (UI::GraphicRaycaster* r = raycaster.get())
    {
        r->SetEnabled(false);
    }
}

// Called when the element is fully in place; until now the raycaster was off, so touches during
// the show animation had no effect.
void UIElement::OnShown()
{
    if (UI::GraphicRaycaster* r = raycaster.get())
    {
        r->SetEnabled(true);
    }
    inTransition_ = false;
}

void UIElement::OnHidden()
{
    inTransition_ = false;
}

bool UIElement::OnBackButtonPressed()
{
    CheckInit();
    // False means the press was not used, and the controller then tries the layer beneath.
    return false;
}

void UIElement::OnNetworkError()
{
    CheckInit();
}

// The result tells whether the key was recognised. Derived classes test their own keys first and
// pass the rest down to here.
bool UIElement::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "raycaster")
    {
        raycasterPath_ = std::string(value);
        return true;
    }
    return false;
}

// ---- panel element ---------------------------------------------------------------------------

UIPanelElement::UIPanelElement(const UIPanelElement& other)
    : UIElement(other), panelAnim(other.panelAnim), panelPath_(other.panelPath_)
{
}

void UIPanelElement::Awake()
{
    UIElement::Awake();
    FE::ResolveRef(*this, panelPath_, panelAnim);
}

void UIPanelElement::RemapReferences(const Engine::CloneMap& map)
{
    UIElement::RemapReferences(map);
    panelAnim = map.Remap(panelAnim);
}

void UIPanelElement::Show(bool instant)
{
    // The flags come first: with an instant show or no animation the completion can run inside
    // this call, and setting them afterwards would leave the element in transition.
    UIElement::Show(instant);
    const Engine::Handle<UIPanelElement> self(this);
    auto shown = [self]
    {
        if (UIPanelElement* e = self.get())
        {
            e->OnShown();
        }
    };
    if (UIAnim::UIAnimPanel* anim = panelAnim.get())
    {
        anim->Show(instant, std::move(shown));
    }
    else
    {
        // Without an animation the element is shown as it is.
        shown();
    }
}

// Mirrors Show: input and flags change at once, OnHidden follows when the animation reports its
// end.
void UIPanelElement::Hide(bool instant)
{
    UIElement::Hide(instant);
    const Engine::Handle<UIPanelElement> self(this);
    auto hidden = [self]
    {
        if (UIPanelElement* e = self.get())
        {
            e->OnHidden();
        }
    };
    if (UIAnim::UIAnimPanel* anim = panelAnim.get())
    {
        anim->Hide(instant, std::move(hidden));
    }
    else
    {
        // Without an animation the hide ends here, so the element does not remain in transition.
        hidden();
    }
}

bool UIPanelElement::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "panelAnim")
    {
        panelPath_ = std::string(value);
        return true;
    }
    return UIElement::SetSceneProperty(key, value);
}

// ---- screen ----------------------------------------------------------------------------------

namespace
{
// May be null when no advert source exists; each caller checks before using it.
FE::InRunAdverts* ActiveAdverts()
{
    return FE::InRunAdverts::Source();
}

void RaiseTutorialEvent(Tutorial::TutorialEvent event)
{
    if (Tutorial::TutorialManager* manager = Tutorial::TutorialManager::instance())
    {
        manager->OnTutorialEvent(event);
    }
}
}  // namespace

void UIScreen::Init()
{
    UIPanelElement::Init();
    // An empty placement means the screen has no banner. An unknown one is logged but kept.
    if (!bannerAdPlacement.empty() && !Constants::_adsBanners.Contains(bannerAdPlacement))
    {
        Kv4::Debug::LogErrorf("UIScreen: invalid banner ad placement: {0} in screen: {1}",
                              bannerAdPlacement, name());
    }
}

void UIScreen::Show(bool instant)
{
    UIPanelElement::Show(instant);
    ChangeMusicState();
    // The bars follow the screen being shown, each screen setting them anew, so nothing has to
    // restore them when a screen leaves.
    if (UIController* controller = UIController::instance())
    {
        if (showNav)
        {
            controller->ShowNAV(instant);
        }
        else
        {
            controller->HideNAV(instant);
        }
    }
    RaiseTutorialEvent(Tutorial::TutorialEvent::ENTER_SCREEN);
}

void UIScreen::Hide(bool instant)
{
    UIPanelElement::Hide(instant);
    // Unlike the call in OnShown, this one does not ask whether banners are enabled, so a banner
    // already up still goes away if they were switched off meanwhile.
    if (FE::InRunAdverts* ads = ActiveAdverts(); ads != nullptr && !bannerAdPlacement.empty())
    {
        ads->HideBanner(bannerAdPlacement);
    }
    RaiseTutorialEvent(Tutorial::TutorialEvent::LEAVE_SCREEN);
}

void UIScreen::OnShown()
{
    UIPanelElement::OnShown();
    // The banner waits until the screen has finished appearing, so it does not cover a screen
    // still in motion.
    if (FE::InRunAdverts* ads = ActiveAdverts();
        ads != nullptr && !bannerAdPlacement.empty() && ads->AreBannersEnabled())
    {
        ads->ShowBanner(bannerAdPlacement, bannerAdPosition);
    }
    RaiseTutorialEvent(Tutorial::TutorialEvent::SHOWING_SCREEN);
}

Engine::Routine UIScreen::Preload()
{
    // The default has nothing to load and just marks itself done. ChangeScreens holds a screen
    // back while it needs preloading, so an override has to set this mark too.
    _isPreloaded = true;
    co_return;
}

// Awaited by ChangeScreens before Show; an override can prepare its content here while the screen
// is still hidden.
Engine::Routine UIScreen::PreShow()
{
    co_return;
}

// NoChange lets the current music run on, None fades it out, and any other tag starts its own
// music from the intro cue.
void UIScreen::ChangeMusicState()
{
    if (musicTag == MusicTag::NoChange)
    {
        return;
    }
    AudioController* audio = AudioController::Find();
    if (audio == nullptr)
    {
        return;
    }
    if (musicTag == MusicTag::None)
    {
        audio->StopMusic(DEFAULT_MUSIC_TRANSITION_TIME);
    }
    else
    {
        audio->PlayMusic(musicTag, MusicCue::Intro, false);
    }
}

bool UIScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFlag;
    using Engine::PropertyText::ReadInt;
    if (key == "showNav")
    {
        return ReadFlag(value, showNav);
    }
    if (key == "preloadData")
    {
        return ReadFlag(value, preloadData);
    }
    if (key == "musicTag")
    {
        int tag = 0;
        // Text that is no number or lies outside 0 to EndOfChapter is refused before the cast, and
        // musicTag keeps its earlier value.
        if (!ReadInt(value, tag) || tag < 0 || tag > static_cast<int>(MusicTag::EndOfChapter))
        {
            return false;
        }
        musicTag = static_cast<MusicTag>(tag);
        return true;
    }
    if (key == "bannerAdPlacement")
    {
        bannerAdPlacement = std::string(value);
        return true;
    }
    if (key == "bannerAdPosition")
    {
        // Only these two spellings are accepted; without this check any other text would be taken
        // as Bottom by the choice below.
        if (value != "Top" && value != "Bottom")
        {
            return false;
        }
        bannerAdPosition = value == "Top" ? FE::InRunAdverts::BannerPosition::Top
                                          : FE::InRunAdverts::BannerPosition::Bottom;
        return true;
    }
    return UIPanelElement::SetSceneProperty(key, value);
}

// ---- shade -----------------------------------------------------------------------------------

namespace
{
// The order is fixed: a key's place here is the index of its path in paths_, which Awake reads as
// 0, 1 and 2.
constexpr std::array<std::string_view, 3> kShadeKeys = {"fadeIn", "fadeOut", "shade"};
}  // namespace

UIShade::UIShade(const UIShade& other)
    : UIElement(other), fadeIn(other.fadeIn), fadeOut(other.fadeOut), shade(other.shade)
{
    // The listener ids are left out on purpose of ownership: they belong to the original's
    // registrations, and the copy makes its own in Init.
    for (std::size_t i = 0; i < kShadeKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UIShade::Awake()
{
    UIElement::Awake();
    FE::ResolveRef(*this, paths_[0], fadeIn);
    FE::ResolveRef(*this, paths_[1], fadeOut);
    FE::ResolveRef(*this, paths_[2], shade);
}

void UIShade::RemapReferences(const Engine::CloneMap& map)
{
    UIElement::RemapReferences(map);
    fadeIn = map.Remap(fadeIn);
    fadeOut = map.Remap(fadeOut);
    shade = map.Remap(shade);
}

void UIShade::Init()
{
    UIElement::Init();
    // Comes after the base Init, whose instant Hide calls OnHidden directly and needs no listener.
    Listen();
}

// Ties the end of each fade to OnShown or OnHidden. An id of 0 means not registered, so a second
// Init adds no duplicate.
void UIShade::Listen()
{
    const Engine::Handle<UIShade> self(this);
    if (UIAnim::UIAnimFlash* in = fadeIn.get(); in != nullptr && fadeInListener_ == 0)
    {
        fadeInListener_ = in->OnAnimComplete.AddListener(
            [self]
            {
                if (UIShade* s = self.get())
                {
                    s->OnShown();
                }
            });
    }
    if (UIAnim::UIAnimFlash* out = fadeOut.get(); out != nullptr && fadeOutListener_ == 0)
    {
        fadeOutListener_ = out->OnAnimComplete.AddListener(
            [self]
            {
                if (UIShade* s = self.get())
                {
                    s->OnHidden();
                }
            });
    }
}

void UIShade::StopListening()
{
    if (UIAnim::UIAnimFlash* in = fadeIn.get())
    {
        in->OnAnimComplete.RemoveListener(fadeInListener_);
    }
    if (UIAnim::UIAnimFlash* out = fadeOut.get())
    {
        out->OnAnimComplete.RemoveListener(fadeOutListener_);
    }
    // Back to 0, so that Listen would register again.
    fadeInListener_ = fadeOutListener_ = 0;
}

void UIShade::OnDestroy()
{
    StopListening();
}

void UIShade::PrepareShade(float alpha)
{
    if (UI::CanvasGroup* group = shade.get())
    {
        // Activated first: the flashes on the shade set their own first look when enabled.
        group->gameObject()->SetActive(true);
        group->alpha = alpha;
    }
}

// Interrupts a running fade-out, starts from transparent and fades in. OnShown is called here for
// an instant show and by the fade's listener otherwise.
void UIShade::Show(bool instant)
{
    CheckInit();
    MarkShowing();
    if (UIAnim::UIAnimFlash* out = fadeOut.get())
    {
        // A fade-out left running would end in OnHidden and switch the shade off beneath the new
        // fade-in.
        out->Kill();
    }
    PrepareShade(0);
    UIAnim::UIAnimFlash* in = fadeIn.get();
    // A missing fade is treated as an instant show, since no listener would ever report its end.
    if (instant || in == nullptr)
    {
        if (in != nullptr)
        {
            // Stopped before the final alpha is set, so a fade in progress cannot overwrite it.
            in->Kill();
        }
        PrepareShade(1);
        OnShown();
        return;
    }
    in->PlayOnce();
}

void UIShade::Hide(bool instant)
{
    UIElement::Hide(instant);
    if (UIAnim::UIAnimFlash* in = fadeIn.get())
    {
        // Otherwise its end would call OnShown and turn input back on while the shade is leaving.
        in->Kill();
    }
    // The fade-out starts from full strength even after an interrupted fade-in: a shade stopped at
    // 0.4 jumps to 1 first.
    PrepareShade(1);
    UIAnim::UIAnimFlash* out = fadeOut.get();
    if (instant || out == nullptr)
    {
        if (out != nullptr)
        {
            out->Kill();
        }
        PrepareShade(0);
        OnHidden();
        return;
    }
    out->PlayOnce();
}

void UIShade::OnShown()
{
    UIElement::OnShown();
    if (UI::CanvasGroup* group = shade.get())
    {
        group->gameObject()->SetActive(true);
    }
}

void UIShade::OnHidden()
{
    inTransition_ = false;
    if (UI::CanvasGroup* group = shade.get())
    {
        // The object is switched off, not just transparent; PrepareShade switches it on again for
        // the next show.
        group->gameObject()->SetActive(false);
    }
}

bool UIShade::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kShadeKeys, paths_, key, value) ||
           UIElement::SetSceneProperty(key, value);
}

// ---- navigation bars -------------------------------------------------------------------------

namespace
{
// Awake and the path copy rely on this order: the level indicator is entry 5 and the energy
// indicator entry 6, whatever order the members have elsewhere.
constexpr std::array<std::string_view, 7> kNavKeys = {
    "topBar",          "bottomBar",      "goldText", "cashText", "upgradeableRifleFX",
    "levelIndicator", "energyIndicator"};
}  // namespace

UINav::UINav(const UINav& other)
    : UIElement(other),
      topBar(other.topBar),
      bottomBar(other.bottomBar),
      levelIndicator(other.levelIndicator),
      goldText(other.goldText),
      cashText(other.cashText),
      upgradeableRifleFX(other.upgradeableRifleFX),
      energyIndicator(other.energyIndicator)
{
    // The last shown balances are not copied, so the clone compares from its own starting values
    // and writes its own texts.
    for (std::size_t i = 0; i < kNavKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UINav::Awake()
{
    UIElement::Awake();
    FE::ResolveRef(*this, paths_[0], topBar);
    FE::ResolveRef(*this, paths_[1], bottomBar);
    FE::ResolveRef(*this, paths_[2], goldText);
    FE::ResolveRef(*this, paths_[3], cashText);
    FE::ResolveRef(*this, paths_[4], upgradeableRifleFX);
    FE::ResolveRef(*this, paths_[5], levelIndicator);
    FE::ResolveRef(*this, paths_[6], energyIndicator);
}

void UINav::RemapReferences(const Engine::CloneMap& map)
{
    UIElement::RemapReferences(map);
    topBar = map.Remap(topBar);
    bottomBar = map.Remap(bottomBar);
    levelIndicator = map.Remap(levelIndicator);
    goldText = map.Remap(goldText);
    cashText = map.Remap(cashText);
    upgradeableRifleFX = map.Remap(upgradeableRifleFX);
    energyIndicator = map.Remap(energyIndicator);
}

void UINav::Show(bool instant)
{
    (void)instant;
    CheckInit();
    MarkShowing();
    SetActive(topBar, true);
    SetActive(bottomBar, true);
    // The effect is refreshed on showing the bars; UpdateNav leaves it alone.
    UpdatePerkVFX();
    // The balances and energy show from the first frame the bars do.
    UpdateNav(0);
    // The bars have no animation, so the transition ends in the same call and input is enabled at
    // once.
    OnShown();
}

void UINav::Hide(bool instant)
{
    UIElement::Hide(instant);
    SetActive(topBar, false);
    SetActive(bottomBar, false);
    OnHidden();
}

void UINav::UpdateNav(float deltaTime)
{
    (void)deltaTime;
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    // Indicators that are switched off are skipped, so hidden bars cost little here.
    if (FE::EnergyIndicator* energy = energyIndicator.get();
        energy != nullptr && energy->isActiveAndEnabled())
    {
        energy->UpdateEnergy();
    }
    if (::LevelIndicator* level = levelIndicator.get(); level != nullptr && level->isActiveAndEnabled())
    {
        level->UpdateLevel();
    }
    // Written only when a balance changed: a still menu frame makes no new texts.
    if (UI::Text* cash = cashText.get(); cash != nullptr && profile->cash != shownCash_)
    {
        // Remembers what the text now says: after 500 drops to 450 the text is written once, and
        // the following frames find 450 equal and skip it.
        shownCash_ = profile->cash;
        cash->SetText(
            Constants::FormatCurrency(profile->cash, Constants::PaymentModel::Cash, cash->color()));
    }
    if (UI::Text* gold = goldText.get(); gold != nullptr && profile->gold != shownGold_)
    {
        shownGold_ = profile->gold;
        gold->SetText(
            Constants::FormatCurrency(profile->gold, Constants::PaymentModel::Gold, gold->color()));
    }
}

// Plays the effect when the gold covers the first entry of the player's perk table. With a price
// of 10 there, 10 gold plays it and 9 stops it; later entries are not looked at.
void UINav::UpdatePerkVFX()
{
    Particles::ParticleSystem* fx = upgradeableRifleFX.get();
    if (fx == nullptr)
    {
        return;
    }
    const PlayerProfile* profile = PlayerProfile::instance();
    // A missing profile yields end(), like an unknown table. The test below then stops at its
    // first condition and does not touch the null profile or an empty table.
    const auto table = profile != nullptr ? Constants::PerkTables.find(profile->perkTableID)
                                          : Constants::PerkTables.end();
    if (table == Constants::PerkTables.end() || table->second.empty() ||
        profile->gold < table->second.front()->goldPrice)
    {
        fx->Stop();
    }
    else
    {
        fx->Play();
    }
}

bool UINav::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kNavKeys, paths_, key, value) ||
           UIElement::SetSceneProperty(key, value);
}

}  // namespace Ostrel::UIComponent
