/*
 * Drives the sniper's display through a level: Awake finds the parts and puts the HUD to sleep,
 * then callers take it through SetupStart, WaveStart, PlayStart, PlayUpdate with each step's time,
 * and PlayEnd. The HUD holds little game state itself; it polls the rifle, wheel, van, prey and
 * star sources, which may be absent, and writes what it reads into its widgets. Pausing goes
 * through OnHUDPause, which keeps the options panel, game state, clock and radar in step. The
 * earned cash display at the end works the same way, redrawing when the polled sum changes.
 */
#include "hud/SniperHUD.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/PriceFormat.h"
#include "data/TextBible.h"
#include "data/ToolDefs.h"
#include "effects/AudioController.h"
#include "effects/SharedShake.h"
#include "effects/SpotEffects.h"
#include "enemies/GetawayVan.h"
#include "enemies/ThiefBase.h"
#include "frontend/SpriteBank.h"
#include "frontend/TextHelper.h"
#include "frontend/Widgets.h"
#include "gadgets/DiscoGadget.h"
#include "game/GameAssets.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameStateManager.h"
#include "game/SceneChildren.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/HUDRaceBar.h"
#include "hud/HUDRadar.h"
#include "hud/HealthBars.h"
#include "hud/HUDVanHealth.h"
#include "hud/HudHooks.h"
#include "hud/HudParts.h"
#include "hud/InRunParts.h"
#include "hud/ProximityIndicator.h"
#include "hud/SniperHUDRPGReticle.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
using HudParts::EnablePart;
using HudParts::FindPart;
using HudParts::SetActive;

// The names SetSceneProperty hands to paths_.Keep. Awake looks each of them up by the same
// spelling, so a new part needs an entry here and a lookup there.
constexpr std::string_view kObjectKeys[] = {
    "camera",
    "reticleCenter",
    "playingContentsFader",
    "options",
    "optionsButton",
    "reticleBackground",
    "reticleCore",
    "reticleMesh",
    "reticleCenterScaler",
    "autoAimCircleMeter",
    "shootTimeCircleMeter",
    "reloadTimeCircleMeter",
    "reloadingObject",
    "bulletsInfoGroup",
    "bullets",
    "bulletSeparator",
    "calloutsText",
    "radar",
    "healthBarsRoot",
    "globalHealthBar",
    "autoZoomToggle",
    "discoObject",
    "discoAnimator",
    "discoFoley",
    "endlessModeDisplay",
    "gameObjectsToShow",
    "gameObjectsToHide",
    "rifleAmmoTypes",
    "rifleIcon",
    "simpleGadgets",
    "gadgetEmptySlots",
    "vanHealthBar",
    "vanStars",
    "scavengerHealthBar",
    "scavengerStars",
    "raceBar",
    "closestThiefIndicator",
    "closestLootGoblinIndicator",
    "closestScavengerIndicators",
    "closestSnotIndicator",
    "tentacleIndicatorPrefab",
    "tentacleIndicatorsParent",
    "explosiveReticle",
    "electricReticle",
    "freezeReticle",
};

// The key format of each callout type; the barrel freeze has none.
constexpr std::string_view kCalloutKeys[] = {
    "CALLOUTS_HEADSHOT_{0}",
    "CALLOUTS_EXPL_BARREL_MULTI_{0}",
    "",
    "CALLOUTS_ZOMBIES_BRAINS_KILLED_{0}",
    "CALLOUTS_SINGLE_TURRET_KILLED_{0}",
    "CALLOUTS_ZOMBIES_KILLED_BOOGIEING_{0}",
};

void SetFill(UICircleMeter* meter, float v)
{
    if (meter != nullptr)
    {
        meter->SetFill(v);
    }
}

// Keeps the meters valid when UpdateAmmo divides by a reload or shot time of zero: 0/0 is not a
// number and 1/0 is infinite, and both read as an empty meter. A finite 1.3 becomes 1.
float Clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// The level's own camera, which carries the vision effects; the HUD's camera handle is a different
// one, used to place reticles. Null while no level exists, so callers test it.
GameFlow::GameCamera* LevelCamera()
{
    GameController* level = GameController::instance();
    return level != nullptr ? level->gameCamera.get() : nullptr;
}

// The voice clip at `level` of the callout type's list in the level's asset set.
const Audio::Clip* CalloutClip(SniperHUD::CalloutType type, int level)
{
    const GameAssets* assets = GameController::assets();
    // A negative level must be refused before the cast below, which would turn it into a huge
    // index.
    if (assets == nullptr || level < 0)
    {
        return nullptr;
    }
    const std::vector<GameAssets::Sound>* list = nullptr;
    switch (type)
    {
        case SniperHUD::CalloutType::ConsecutiveHeadshots:
            list = &assets->headshotCalloutClips;
            break;
        case SniperHUD::CalloutType::ExplosiveBarrelKilledSingleExplosion:
            list = &assets->explosiveBarrelCalloutClips;
            break;
        case SniperHUD::CalloutType::ZombiesChasingBrainsKilled:
            list = &assets->zombieChasingBrainsCalloutClips;
            break;
        case SniperHUD::CalloutType::ZombiesKilledSingleTurret:
            list = &assets->zombieKilledSingleTurretCalloutClips;
            break;
        case SniperHUD::CalloutType::ZombiesBoogieingKilled:
            list = &assets->zombieKilledBoogieingCalloutClips;
            break;
        // This type has no clips, so the list stays null and the function returns null.
        case SniperHUD::CalloutType::FreezeBarrelFrozenSingleExplosion:
            break;
    }
    // A level beyond the recorded clips gives null; ShowCallout then shows its text without a
    // voice.
    if (list == nullptr || static_cast<std::size_t>(level) >= list->size())
    {
        return nullptr;
    }
    return (*list)[static_cast<std::size_t>(level)].get();
}

bool IsVanTurret()
{
    return GameDataManager::gameMode() == GameMode::VanTurret;
}

}  // namespace

// Copies the authored colours, curve, sprites and part paths. Handles are left out because they
// would point at the other HUD's parts; the copy's own Awake fills them. Counters, timers and the
// saved time scale are left out too, so a copy does not inherit a pause or a running shake.
SniperHUD::SniperHUD(const SniperHUD& other)
    : Engine::Component(other),
      autoAimCurve(other.autoAimCurve),
      bulletReadyColor(other.bulletReadyColor),
      bulletUsedColor(other.bulletUsedColor),
      rageBulletReadyColor(other.rageBulletReadyColor),
      rageBulletUsedColor(other.rageBulletUsedColor),
      rifleAmmoSprites(other.rifleAmmoSprites),
      rifleSprites(other.rifleSprites),
      paths_(other.paths_)
{
}

// Settings with a value of their own are read at once: four colours and two sprite sources. Any
// other key goes to the part paths, which are resolved later in Awake, and the result tells the
// caller whether the property was taken.
bool SniperHUD::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, UI::Color*> colours[] = {
        {"bulletReadyColor", &bulletReadyColor},
        {"bulletUsedColor", &bulletUsedColor},
        {"rageBulletReadyColor", &rageBulletReadyColor},
        {"rageBulletUsedColor", &rageBulletUsedColor},
    };
    for (const auto& [name, colour] : colours)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadVector4(value, *colour);
        }
    }
    if (key == "rifleSprites")
    {
        rifleSprites = SpriteBank::Load(value);
        return static_cast<bool>(rifleSprites);
    }
    if (key == "rifleAmmoSprites")
    {
        // Filled on the side and moved in once all entries have been read, so a malformed entry
        // cannot leave a half-filled table behind.
        SpriteTable table;
        for (std::string_view entry : GameFlow::SplitList(value))
        {
            // The first colon divides an entry: "a:b" files the sprite found as "b" under the name
            // "a", and "a:b:c" looks for a sprite called "b:c". RefreshAmmoTypeIcons later
            // searches these names by tool id.
            const std::size_t colon = entry.find(':');
            if (colon == std::string_view::npos)
            {
                return false;  // the table stays as it was
            }
            // Sprites are content assets; one not made (yet) reads as none.
            table.pairs.push_back(
                {std::string(entry.substr(0, colon)), UI::Sprite::Find(entry.substr(colon + 1))});
        }
        rifleAmmoSprites = std::move(table);
        return true;
    }
    return paths_.Keep(kObjectKeys, key, value);
}

// ---- lifecycle -----------------------------------------------------------------------------

void SniperHUD::Awake()
{
    // A scene need not supply every part. The methods below test a handle before they use it, so
    // an absent part drops its share of the display and leaves the rest working.
    paths_.Find(*this, "camera", camera);
    paths_.Find(*this, "reticleCenter", reticleCenter);
    paths_.Find(*this, "playingContentsFader", playingContentsFader);
    paths_.Find(*this, "options", options);
    paths_.Find(*this, "optionsButton", optionsButton);
    paths_.Find(*this, "reticleBackground", reticleBackground);
    paths_.Find(*this, "reticleCore", reticleCore);
    paths_.Find(*this, "reticleMesh", reticleMesh);
    paths_.Find(*this, "reticleCenterScaler", reticleCenterScaler);
    paths_.Find(*this, "autoAimCircleMeter", autoAimCircleMeter);
    paths_.Find(*this, "shootTimeCircleMeter", shootTimeCircleMeter);
    paths_.Find(*this, "reloadTimeCircleMeter", reloadTimeCircleMeter);
    paths_.Find(*this, "reloadingObject", reloadingObject);
    paths_.Find(*this, "bulletsInfoGroup", bulletsInfoGroup);
    paths_.FindList(*this, "bullets", bullets);
    paths_.Find(*this, "bulletSeparator", bulletSeparator);
    paths_.Find(*this, "calloutsText", calloutsText);
    paths_.Find(*this, "radar", radar);
    paths_.Find(*this, "healthBarsRoot", healthBarsRoot);
    paths_.Find(*this, "globalHealthBar", globalHealthBar);
    paths_.Find(*this, "autoZoomToggle", autoZoomToggle);
    paths_.Find(*this, "discoObject", discoObject);
    paths_.Find(*this, "discoAnimator", discoAnimator);
    paths_.Find(*this, "discoFoley", discoFoley);
    paths_.Find(*this, "endlessModeDisplay", endlessModeDisplay);
    paths_.FindList(*this, "gameObjectsToShow", gameObjectsToShow);
    paths_.FindList(*this, "gameObjectsToHide", gameObjectsToHide);
    paths_.FindList(*this, "rifleAmmoTypes", rifleAmmoTypes);
    paths_.Find(*this, "rifleIcon", rifleIcon);
    paths_.FindList(*this, "simpleGadgets", simpleGadgets);
    paths_.FindList(*this, "gadgetEmptySlots", gadgetEmptySlots);
    paths_.Find(*this, "vanHealthBar", vanHealthBar);
    paths_.Find(*this, "vanStars", vanStars);
    paths_.Find(*this, "scavengerHealthBar", scavengerHealthBar);
    paths_.Find(*this, "scavengerStars", scavengerStars);
    paths_.Find(*this, "raceBar", raceBar);
    paths_.Find(*this, "closestThiefIndicator", closestThiefIndicator);
    paths_.Find(*this, "closestLootGoblinIndicator", closestLootGoblinIndicator);
    paths_.FindList(*this, "closestScavengerIndicators", closestScavengerIndicators);
    paths_.Find(*this, "closestSnotIndicator", closestSnotIndicator);
    paths_.Find(*this, "tentacleIndicatorPrefab", tentacleIndicatorPrefab);
    paths_.Find(*this, "tentacleIndicatorsParent", tentacleIndicatorsParent);
    paths_.Find(*this, "explosiveReticle", explosiveReticle);
    paths_.Find(*this, "electricReticle", electricReticle);
    paths_.Find(*this, "freezeReticle", freezeReticle);
    // A later HUD takes over.
    instance_ = this;
    GameFlow::LevelHud::SetSource(this);
    // Hidden for more than looks: CheckCallout takes an active text as a callout still on screen
    // and would drop new ones.
    if (calloutsText)
    {
        SetActive(calloutsText->gameObject(), false);
    }
    SetActive(optionsButton.get(), false);
    if (globalHealthBar)
    {
        SetActive(globalHealthBar->gameObject(), false);
    }
    for (const auto* mark : {&explosiveReticle, &electricReticle, &freezeReticle})
    {
        if (*mark)
        {
            SetActive((*mark)->gameObject(), false);
        }
    }
    // The listeners hold a handle and not the bare pointer, so a click or a toggle that arrives
    // after this HUD is gone finds null and does nothing.
    const Engine::Handle<SniperHUD> self(this);
    if (UI::Button* button = optionsButton ? optionsButton->GetComponent<UI::Button>() : nullptr)
    {
        button->onClick.AddListener(
            [self]
            {
                if (SniperHUD* hud = self.get())
                {
                    hud->OnHUDPause(true);
                }
            });
    }
    if (UI::Toggle* toggle = autoZoomToggle.get())
    {
        toggle->onValueChanged.AddListener(
            [self](bool on)
            {
                if (SniperHUD* hud = self.get())
                {
                    hud->ToggleAutoZoom(on);
                }
            });
    }
    // The HUD sleeps from here until SetupStart activates it.
    gameObject()->SetActive(false);
}

// Runs on each activation, so the two lists of scene objects follow the HUD being switched on, not
// merely built.
void SniperHUD::OnEnable()
{
    for (const auto& o : gameObjectsToShow)
    {
        SetActive(o.get(), true);
    }
    for (const auto& o : gameObjectsToHide)
    {
        SetActive(o.get(), false);
    }
}

// Gives the clock back first: a HUD destroyed while paused would otherwise leave the whole game at
// time scale 0. The shared pointers are cleared only if they still name this HUD, because a newer
// one may have put itself there in its Awake before this one goes.
void SniperHUD::OnDestroy()
{
    FreezeGameClock(false);
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
    if (GameFlow::LevelHud::Source() == this)
    {
        GameFlow::LevelHud::SetSource(nullptr);
    }
}

void SniperHUD::Update()
{
    const bool focus = Input::System::hasFocus();
    // True just on the frame where focus goes from held to lost. Without the remembered value, the
    // game would be paused again on each frame spent without focus.
    const bool lost = hadFocus_ && !focus;
    hadFocus_ = focus;
    GameStateManager* gsm =
        GameStateManager::HasInstance() ? GameStateManager::instance() : nullptr;
    const bool optionsShown = options && options->activeSelf();
    // Losing focus opens the pause only during play that is not already paused and with the
    // options closed, so a pause the player opened is left as it is.
    if (lost && gsm != nullptr && gsm->isPlaying() && !gsm->isPaused && !optionsShown)
    {
        SetActive(options.get(), true);
        OnHUDPause(true);
    }
}

// ---- entry points --------------------------------------------------------------------------

void SniperHUD::SetupStart()
{
    // Awake left the object inactive. It is active from here on, but its playing contents stay
    // transparent until PlayStart fades them in.
    gameObject()->SetActive(true);
    // The canvas lays its parts out in screen pixels, centred on its root, where the camera
    // stands: half the screen's height in view makes HUD positions map to themselves.
    if (Render::Camera* cam = camera.get())
    {
        cam->SetOrthographicSize(static_cast<float>(Input::System::screen().height) * 0.5f);
    }
    // Transparency alone does not stop a canvas group from taking input, so both input flags are
    // cleared with it. PlayStart sets all three back.
    if (UI::CanvasGroup* fader = playingContentsFader.get())
    {
        fader->alpha = 0;
        fader->interactable = false;
        fader->blocksRaycasts = false;
    }
    ShowRadarContents(false);
    SetupIndicators();
    // With no saved choice the default of 1 turns auto zoom on; ToggleAutoZoom writes the same
    // key.
    const bool autoZoom = Prefs::GetInt(kAutoZoomKey, 1) == 1;
    if (UI::Toggle* toggle = autoZoomToggle.get())
    {
        // Setting the toggle silently keeps the listener added in Awake from running
        // ToggleAutoZoom and saving a value that was just loaded.
        toggle->SetIsOnWithoutNotify(autoZoom);
    }
    if (HudSniper* sniper = HudSniper::Source())
    {
        sniper->SetEnableAutoZoom(autoZoom);
    }
    SetActive(discoObject.get(), false);
    if (Anim::Animator* disco = discoAnimator.get())
    {
        disco->SetBool("show", false);
    }
    SetActive(reloadingObject.get(), false);
    // Mirrors whether the reloading object is active. UpdateAmmo touches the object only when this
    // flag changes, so the two must be reset together.
    reloadingShown_ = false;
    SetFill(autoAimCircleMeter.get(), 0);
    SetFill(shootTimeCircleMeter.get(), 0);
    SetFill(reloadTimeCircleMeter.get(), 0);
    for (const auto& b : bullets)
    {
        EnablePart(b, false);
    }
    EnablePart(bulletSeparator, false);
    // These stay hidden for the whole mode, because UpdateGameInformation returns before
    // UpdateAmmo here and so nothing switches them on again.
    if (IsVanTurret())
    {
        SetActive(bulletsInfoGroup.get(), false);
        SetActive(reticleBackground.get(), false);
        SetActive(reticleCore.get(), false);
    }
    RefreshAmmoTypeIcons();
    ShowRifle();
    if (calloutsText)
    {
        SetActive(calloutsText->gameObject(), false);
    }
    SetupRadar();
}

// Clears what an earlier wave may have left on screen. It does not touch the fader or the gadget
// buttons, which PlayStart brings in.
void SniperHUD::WaveStart()
{
    if (globalHealthBar)
    {
        SetActive(globalHealthBar->gameObject(), false);
    }
    if (closestThiefIndicator)
    {
        SetActive(closestThiefIndicator->gameObject(), false);
    }
    if (calloutsText)
    {
        SetActive(calloutsText->gameObject(), false);
    }
}

void SniperHUD::PlayStart()
{
    // The run's tools may have changed since SetupStart, so their icons are built again.
    if (!IsVanTurret())
    {
        RefreshAmmoTypeIcons();
    }
    if (UI::CanvasGroup* fader = playingContentsFader.get())
    {
        const Engine::Handle<SniperHUD> self(this);
        // The radar's contents wait until the fade has finished, while input is accepted at once
        // below. The callback holds a handle because the HUD may be destroyed during the fade.
        UI::DoFade(*fader, 1, kFadeSeconds)
            .OnComplete(
                [self]
                {
                    if (SniperHUD* hud = self.get())
                    {
                        hud->ShowRadarContents(true);
                    }
                });
        fader->interactable = true;
        fader->blocksRaycasts = true;
    }
    ShowGadgetButtons();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // PlayEnd hides the banner under this same test, so the two must change together.
    if (chapter && chapter->allowAds)
    {
        if (InRunAdverts* ads = InRunAdverts::Source())
        {
            ads->ShowBanner(std::string(kBannerPlacement), InRunAdverts::BannerPosition::Top);
        }
    }
    if (const HudSniper* sniper = HudSniper::Source(); sniper != nullptr && reticleCenterScaler)
    {
        // Read once at the start of play: a change in accuracy during play does not resize the
        // reticle until the next PlayStart.
        const float scale = sniper->GetAdjustedAccuracy();
        reticleCenterScaler->transform()->SetLocalScale(glm::vec3(scale));
    }
    // Starts full, so the first search for a rocket target comes one whole interval into play.
    reticlesTargetUpdateTimer = UPDATE_RETICLES_TARGET_INTERVAL_SECS;
    // StartHP has to reach the bars before the UpdateHP calls that UpdateGameInformation makes on
    // the next line. That call also fills the display before its first frame of play.
    StartHealthDisplay();
    UpdateGameInformation();
    ShowOptionsButton(true);
}

void SniperHUD::PlayUpdate(float deltaTime)
{
    // The requests are counted by ShowThermal and applied here, so several changes between two
    // updates cause at most one switch of the camera.
    SetThermal(_showThermalCount > 0);
    if (globalHealthBarFn)
    {
        if (GlobalHealthBar* bar = globalHealthBar.get())
        {
            bar->UpdateView(globalHealthBarFn(), false);
        }
    }
    UpdateGameInformation();
    UpdateRaceBar(deltaTime);
    if (EndlessModeDisplay* display = endlessModeDisplay.get())
    {
        display->UpdateView();
    }
    // The amplitude holds steady for the whole shake and is cleared in one step when the time runs
    // out; it is shared, so this also ends a shake that something else has set there.
    if (_shaking)
    {
        _shakeTime -= deltaTime;
        if (_shakeTime <= 0)
        {
            SharedShake::amplitude = 0;
            _shaking = false;
        }
    }
    for (const auto& button : simpleGadgets)
    {
        if (GadgetBtnSniper* b = button.get())
        {
            b->PlayUpdate(deltaTime);
        }
    }
    const HudSniper* sniper = HudSniper::Source();
    // The rocket marks are neither searched for nor moved while the rifle is in machine gun mode.
    if (sniper == nullptr || !sniper->IsMachineGunMode())
    {
        // Finding a target costs a test of the enemies, so it runs at intervals; the marks follow
        // the chosen head on each update in between.
        reticlesTargetUpdateTimer -= deltaTime;
        if (reticlesTargetUpdateTimer <= 0)
        {
            UpdateReticlesTarget();
            reticlesTargetUpdateTimer = UPDATE_RETICLES_TARGET_INTERVAL_SECS;
        }
        UpdateReticles();
    }
    if (TakeBackKey())
    {
        OnHUDPause(true);
    }
}

void SniperHUD::PlayEnd()
{
    ShowOptionsButton(false);
    // Dropped so that PlayUpdate stops calling into whatever the function captured once play is
    // over.
    globalHealthBarFn = nullptr;
    if (UI::CanvasGroup* fader = playingContentsFader.get())
    {
        UI::DoFade(*fader, 0, kFadeSeconds);
        fader->interactable = false;
        fader->blocksRaycasts = false;
    }
    ShowRadarContents(false);
    // Switches the view off whatever the request count says. The count itself is kept, so a
    // request still held takes effect again at the next PlayUpdate.
    SetThermal(false);
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    if (chapter && chapter->allowAds)
    {
        if (InRunAdverts* ads = InRunAdverts::Source())
        {
            ads->HideBanner(std::string(kBannerPlacement));
        }
    }
    SetActive(discoObject.get(), false);
    if (closestThiefIndicator)
    {
        SetActive(closestThiefIndicator->gameObject(), false);
    }
    targetedZombie = nullptr;
    // Stopped before the text is hidden: a routine left waiting would wake later and could hide a
    // newer callout early.
    _calloutDisappearCoroutine.Stop();
    _calloutDisappearCoroutine = {};
    if (calloutsText)
    {
        SetActive(calloutsText->gameObject(), false);
    }
}

// The first pair of that name wins. Null means either an unknown name or a listed one whose sprite
// does not exist, and callers treat both as having no icon.
UI::Sprite* SniperHUD::SpriteTable::Get(std::string_view name) const
{
    for (const SpritePair& p : pairs)
    {
        if (p.name == name)
        {
            return p.sprite.get();
        }
    }
    return nullptr;
}

// Hides all the images, then fills them from the front in the order of the run's tools. A tool
// without a sprite takes no place: with five images, four are usable, and tools with, without and
// with a sprite fill images 0 and 1.
void SniperHUD::RefreshAmmoTypeIcons()
{
    for (const auto& image : rifleAmmoTypes)
    {
        if (image)
        {
            SetActive(image->gameObject(), false);
        }
    }
    // One image fewer than there are is ever used.
    const std::size_t usable = rifleAmmoTypes.empty() ? 0 : rifleAmmoTypes.size() - 1;
    std::size_t used = 0;
    for (const auto& tool : GameDataManager::instance()->tools())
    {
        UI::Sprite* sprite = tool ? rifleAmmoSprites.Get(tool->id) : nullptr;
        if (sprite == nullptr || used >= usable)
        {
            continue;
        }
        if (UI::Image* image = rifleAmmoTypes[used].get())
        {
            image->SetSprite(sprite);
            SetActive(image->gameObject(), true);
        }
        // Counts the place even if its image is missing, so later icons keep their positions.
        ++used;
    }
}

// The part of the display that is polled, shared by PlayStart and PlayUpdate. Turret mode has no
// cartridges to show and stops before the ammunition.
void SniperHUD::UpdateGameInformation()
{
    UpdateClosestIndicators();
    UpdateTentacleIndicators();
    UpdateHealthDisplay();
    if (IsVanTurret())
    {
        return;
    }
    UpdateAmmo();
}

void SniperHUD::UpdateAmmo()
{
    const HudSniper* sniper = HudSniper::Source();
    if (sniper == nullptr)
    {
        return;
    }
    const bool machineGun = sniper->IsMachineGunMode();
    if (!machineGun)
    {
        const float reload = sniper->remainingReloadTime();
        // Switches the object only when reloading starts or ends, not on each update.
        if ((reload > 0) != reloadingShown_)
        {
            reloadingShown_ = reload > 0;
            SetActive(reloadingObject.get(), reloadingShown_);
        }
        // The meters show the share of time still to wait, so they run down: 0.5 seconds left of a
        // 2 second reload fills a quarter.
        SetFill(reloadTimeCircleMeter.get(), Clamp01(reload / sniper->GetReloadTime()));
        SetFill(shootTimeCircleMeter.get(),
                Clamp01(sniper->GetRemainingShotTime() / sniper->GetNextShotTime()));
    }
    SetActive(bulletsInfoGroup.get(), !machineGun);
    SetActive(reticleBackground.get(), !machineGun);
    SetActive(reticleCore.get(), !machineGun);
    if (machineGun)
    {
        return;
    }

    const int clip = sniper->GetAmmoClip();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    // Without a profile the perk adds nothing. Its fraction is cut off below, so a rifle clip of 6
    // with a perk total of 2.9 gives a base of 8.
    const float perk = profile != nullptr
                           ? profile->GetPerkTotal("perk_rifle_ammo_increase",
                                                   chapter && chapter->maxOutPerks, false)
                           : 0.0f;
    // The rifle's clip is an unsigned byte.
    const int base = (sniper->rifleAmmoClip() & 0xFF) + static_cast<int>(std::trunc(perk));
    const int ammo = sniper->ammoCount();
    const bool rage = sniper->isInRage();
    // Three numbers shape the row: the clip says how many cartridges are visible, the ammunition
    // how many look ready, and the base where the separator goes. With clip 8, base 6 and
    // ammunition 3, images 0 to 7 show, 0 to 2 are ready, 3 to 7 are used, and the separator
    // follows image 5.
    for (std::size_t i = 0; i < bullets.size(); ++i)
    {
        UI::Image* bullet = bullets[i].get();
        if (bullet == nullptr)
        {
            continue;
        }
        const int n = static_cast<int>(i);
        EnablePart(bullets[i], n < clip);
        bullet->SetColor(rage ? (n < ammo ? rageBulletReadyColor : rageBulletUsedColor)
                              : (n < ammo ? bulletReadyColor : bulletUsedColor));
        if (n + 1 == base && bulletSeparator)
        {
            // The separator parts the rifle's own cartridges from those the run's tools add.
            Engine::Transform* separator = bulletSeparator->transform();
            // The separator should land just after this bullet. Taking it out from before the
            // bullet moves the bullet down by one, so the target differs by side: from index 2
            // with the bullet at 5 it goes to 5, and from index 9 it goes to 6. Already at 6, it
            // stays there.
            const std::size_t at = bullet->transform()->GetSiblingIndex();
            separator->SetSiblingIndex(separator->GetSiblingIndex() < at ? at : at + 1);
        }
    }
    if (UI::Image* separator = bulletSeparator.get())
    {
        // Shown only when the clip exceeds the base; with both at 6 there is nothing to divide.
        EnablePart(bulletSeparator, base < clip);
        separator->SetColor(rage ? rageBulletReadyColor : bulletReadyColor);
    }
}

// ---- gameplay calls ------------------------------------------------------------------------

void SniperHUD::SetAutoAimMeter(float pct)
{
    // Clamped after the curve, since a curve may overshoot the range between its ends.
    SetFill(autoAimCircleMeter.get(), Clamp01(autoAimCurve.Evaluate(pct)));
}

// A count and not a flag, so that overlapping requests do not end each other: after two shows and
// one hide the view is still wanted. Each show therefore needs its own hide. PlayUpdate applies
// the result.
void SniperHUD::ShowThermal(bool show)
{
    _showThermalCount += show ? 1 : -1;
}

void SniperHUD::SetThermal(bool on)
{
    GameFlow::GameCamera* camera = LevelCamera();
    // Nothing to switch without a camera or when it is already in the wanted state. The remembered
    // flag is still brought in line, in case the camera was switched from elsewhere.
    if (camera == nullptr || camera->UsingNightVision() == on)
    {
        thermalOn_ = camera != nullptr && camera->UsingNightVision();
        return;
    }
    camera->EnableNightVision(on);
    // Zombies spawned while the view is on are not switched.
    if (HudZombies* zombies = HudZombies::Source())
    {
        zombies->ShowHeat(on);
    }
    thermalOn_ = on;
}

// Returns viewport coordinates, where 0 to 1 spans the HUD camera's view. Without a camera or a
// centre object the middle of the view stands in.
glm::vec3 SniperHUD::getReticleCenter() const
{
    const Render::Camera* cam = camera.get();
    const Engine::GameObject* centre = reticleCenter.get();
    if (cam == nullptr || centre == nullptr)
    {
        return {0.5f, 0.5f, 0.0f};
    }
    return cam->WorldToViewportPoint(centre->transform()->position());
}

// Keeps the function for PlayUpdate to poll until PlayEnd drops it. Passing an empty one stops the
// polling but does not hide a bar already shown.
void SniperHUD::ShowGlobalHealthBar(std::function<float()> fn)
{
    globalHealthBarFn = std::move(fn);
    GlobalHealthBar* bar = globalHealthBar.get();
    if (bar == nullptr || !globalHealthBarFn)
    {
        return;
    }
    // The value is set before the bar is activated, so it does not appear with an old fill.
    bar->UpdateView(globalHealthBarFn(), true);
    SetActive(bar->gameObject(), true);
    if (UI::CanvasGroup* group = bar->canvasGroup.get())
    {
        group->alpha = 0;
        UI::DoFade(*group, 1, kFadeSeconds);
    }
}

void SniperHUD::Show16BitRender(bool show)
{
    if (GameFlow::GameCamera* cam = LevelCamera())
    {
        cam->EnableSixteenBitVision(show);
    }
}

void SniperHUD::Show8BitRender(bool show)
{
    if (GameFlow::GameCamera* cam = LevelCamera())
    {
        cam->EnableEightBitVision(show);
    }
}

// Overlapping shakes merge by taking the larger of each value: amplitude 2 for 1 second joined by
// 5 for half a second becomes 5 for 1 second. PlayUpdate counts the time down.
void SniperHUD::Shake(float amplitude, float time)
{
    SharedShake::amplitude = std::max(SharedShake::amplitude, amplitude);
    _shakeTime = std::max(_shakeTime, time);
    _shaking = true;
}

void SniperHUD::DoShake(glm::vec3 location, float intensity)
{
    (void)location;
    // An intensity of 0.4 becomes amplitude 2 for half a second, however far away the place is.
    Shake(intensity * 5.0f, 0.5f);
}

void SniperHUD::CheckCallout(CalloutType type, int currentValue, const std::vector<int>& thresholds,
                             bool ascending)
{
    if (calloutsText && calloutsText->gameObject()->activeSelf())
    {
        return;  // dropped, not queued
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    if (!chapter || !chapter->allowCallouts)
    {
        return;
    }
    const int n = static_cast<int>(thresholds.size());
    // The value must equal a threshold exactly, so with 3 and 5 a value of 4 gives no callout, and
    // a count that jumps from 2 to 4 misses the 3. The index found is the callout's level. The
    // direction matters only for repeated thresholds: of 3 and 3, ascending picks level 0 and
    // descending level 1.
    for (int k = 0; k < n; ++k)
    {
        const int i = ascending ? k : n - 1 - k;
        if (thresholds[static_cast<std::size_t>(i)] == currentValue)
        {
            ShowCallout(type, i);
            return;
        }
    }
}

void SniperHUD::ShowCallout(CalloutType type, int level)
{
    const int t = static_cast<int>(type);
    // The bound of 5 is the last index of kCalloutKeys and has to grow with that table. A type
    // with an empty key is silent as well as without text.
    if (t < 0 || t > 5 || kCalloutKeys[t].empty() || !calloutsText)
    {
        return;
    }
    std::string key(kCalloutKeys[t]);
    // Levels count from 0 and the text keys from 1, so a headshot callout of level 0 uses
    // CALLOUTS_HEADSHOT_1. Each key that gets this far contains the placeholder, which the
    // replacement relies on.
    key.replace(key.find("{0}"), 3, std::to_string(level + 1));
    FE::TextHelper::SetGeneralText(*calloutsText, key);
    SetActive(calloutsText->gameObject(), true);
    if (const Audio::Clip* clip = CalloutClip(type, level))
    {
        if (AudioController* audio = AudioController::Find())
        {
            // A voice line: no position, the bus's distances.
            audio->PlayAt(audio->dubBus, clip, glm::vec3(0.0f), 0, 0, 1, 1, false, 128);
        }
    }
    // Kept so that PlayEnd can stop the wait.
    _calloutDisappearCoroutine = StartRoutine(CalloutDisappear());
}

// Hides the text after its time, which also lets CheckCallout accept the next one. The handle is
// tested after the wait because the text may have been destroyed meanwhile, and the routine clears
// its own entry as it ends.
Engine::Routine SniperHUD::CalloutDisappear()
{
    co_await Engine::WaitForSeconds{kCalloutSeconds};
    if (calloutsText)
    {
        SetActive(calloutsText->gameObject(), false);
    }
    _calloutDisappearCoroutine = {};
}

// ---- gadget buttons ------------------------------------------------------------------------

void SniperHUD::ShowGadgetButtons()
{
    bool anyGadget = false;
    std::vector<bool> empty(simpleGadgets.size(), false);
    for (std::size_t i = 0; i < simpleGadgets.size(); ++i)
    {
        if (const GadgetBtnSniper* button = simpleGadgets[i].get())
        {
            SetActive(button->gameObject(), true);
        }
        // SetupGadget switches the button off again if the wheel has no slot for it, so activating
        // it above decides nothing by itself.
        empty[i] = !SetupGadget(static_cast<int>(i));
        anyGadget = anyGadget || !empty[i];
    }
    for (std::size_t i = 0; i < gadgetEmptySlots.size(); ++i)
    {
        // Empty markers appear only beside at least one gadget: with a gadget in the first of
        // three places, markers 1 and 2 show, and with no gadget none do. A marker without a
        // matching button place stays off.
        SetActive(gadgetEmptySlots[i].get(), anyGadget && i < empty.size() && empty[i]);
    }
}

namespace
{
// The lights belong to the level, not the HUD, and any link on the way to them may be missing.
DiscoPartyVFX* LevelDiscoLights()
{
    const GameController* level = GameController::instance();
    Engine::GameObject* lights = level != nullptr ? level->discoPartyVFX() : nullptr;
    return lights != nullptr ? lights->GetComponent<DiscoPartyVFX>() : nullptr;
}
}  // namespace

// Sound and lights are looked up separately, so a scene with just one of them still gets that one.
// HideDisco mirrors this.
void SniperHUD::ShowDisco()
{
    if (UISpotEffectOnCue* sound = discoFoley.get())
    {
        sound->CueWithName("onDisco");
    }
    if (DiscoPartyVFX* lights = LevelDiscoLights())
    {
        lights->Show();
    }
}

void SniperHUD::HideDisco()
{
    if (UISpotEffectOnCue* sound = discoFoley.get())
    {
        sound->Stop();
    }
    if (DiscoPartyVFX* lights = LevelDiscoLights())
    {
        lights->Hide();
    }
}

// Joins one button to the wheel slot of the same index, and serves both the first set-up and later
// refreshes. The result says whether the wheel has a slot there, not whether a button was drawn;
// ShowGadgetButtons uses it to choose the empty markers.
bool SniperHUD::SetupGadget(int uiSlotIndex)
{
    if (uiSlotIndex < 0 || static_cast<std::size_t>(uiSlotIndex) >= simpleGadgets.size())
    {
        return false;
    }
    GadgetBtnSniper* button = simpleGadgets[static_cast<std::size_t>(uiSlotIndex)].get();
    const HudSniper* sniper = HudSniper::Source();
    const GadgetWheel* wheel = sniper != nullptr ? sniper->gadgetWheel() : nullptr;
    std::shared_ptr<GadgetSlot> slot;
    // Slot is asked first, so that slots is not indexed at a place the wheel does not have.
    if (wheel != nullptr && wheel->Slot(uiSlotIndex) != nullptr)
    {
        slot = wheel->slots[static_cast<std::size_t>(uiSlotIndex)];
    }
    if (!slot)
    {
        if (button != nullptr)
        {
            SetActive(button->gameObject(), false);
        }
        return false;
    }
    // Still counts as filled, so no empty marker is shown for it.
    if (button == nullptr)
    {
        return true;  // a slot the scene gives no button
    }
    SetActive(button->gameObject(), true);
    const Engine::Handle<SniperHUD> self(this);
    // Read out before the call: the pointer is moved into another argument there, and the order in
    // which arguments are evaluated is not fixed, so reading it in place could go through an
    // emptied pointer.
    const int slotIndex = slot->SlotIndex;
    // The callback runs this method again for the same place and so picks up whatever the wheel
    // holds by then. It captures an index and a handle, not the slot.
    button->SetupButton(std::move(slot), slotIndex,
                        [self, uiSlotIndex]
                        {
                            if (SniperHUD* hud = self.get())
                            {
                                hud->SetupGadget(uiSlotIndex);
                            }
                        });
    return true;
}

// Finds the first button that shows the named product and gives it the wheel's slot at the new
// index, or an empty pointer if the wheel has none there. Later buttons with the same product are
// left alone.
void SniperHUD::ReplaceGadget(std::string_view name, int newSlotIndex)
{
    const HudSniper* sniper = HudSniper::Source();
    const GadgetWheel* wheel = sniper != nullptr ? sniper->gadgetWheel() : nullptr;
    for (std::size_t i = 0; i < simpleGadgets.size(); ++i)
    {
        GadgetBtnSniper* button = simpleGadgets[i].get();
        if (button == nullptr || !button->gadgetSlot() || button->gadgetSlot()->productID() != name)
        {
            continue;
        }
        std::shared_ptr<GadgetSlot> slot;
        if (wheel != nullptr && wheel->Slot(newSlotIndex) != nullptr)
        {
            slot = wheel->slots[static_cast<std::size_t>(newSlotIndex)];
        }
        const Engine::Handle<SniperHUD> self(this);
        // The callback goes by the button's own place, not the new slot index: if button 0 was
        // given slot 3, the callback sets button 0 up from slot 0 again.
        const int index = static_cast<int>(i);
        button->SetupButton(std::move(slot), newSlotIndex,
                            [self, index]
                            {
                                if (SniperHUD* hud = self.get())
                                {
                                    hud->SetupGadget(index);
                                }
                            });
        return;
    }
}

void SniperHUD::OnGadgetFire()
{
    if (HudSniper* sniper = HudSniper::Source())
    {
        sniper->DoFire(true);
    }
    // Every button is told of the shot, not only the one whose gadget fired, and only after the
    // sniper has fired.
    for (const auto& button : simpleGadgets)
    {
        if (GadgetBtnSniper* b = button.get())
        {
            b->OnFired();
        }
    }
}

// Leaves the buttons' set-up as it is; ShowGadgetButtons makes them visible again and works the
// empty markers out afresh.
void SniperHUD::HideGadgetButtons()
{
    for (const auto& button : simpleGadgets)
    {
        if (button)
        {
            SetActive(button->gameObject(), false);
        }
    }
    for (const auto& marker : gadgetEmptySlots)
    {
        SetActive(marker.get(), false);
    }
}

// ---- health display ------------------------------------------------------------------------

namespace
{
int VanStars()
{
    const HudStars* stars = HudStars::Source();
    return stars != nullptr ? stars->GetCurrentStarsForVanHp(true) : 0;
}

int PreyStars()
{
    const HudStars* stars = HudStars::Source();
    return stars != nullptr ? stars->GetCurrentStarsForScavengerHp(true) : 0;
}

// The chase mode has prey in place of the van.
bool ShowsVan()
{
    return GameDataManager::gameMode() != GameMode::Scamperoo;
}

// The bar follows prey 0 alone. Empty when there is no source or it has no such prey.
std::optional<HudPrey::Prey> FirstPrey()
{
    const HudPrey* prey = HudPrey::Source();
    return prey != nullptr ? prey->GetScavenger(0) : std::nullopt;
}

template <class T>
void ShowWidget(const Engine::Handle<T>& widget, bool show)
{
    if (widget)
    {
        SetActive(widget->gameObject(), show);
    }
}
}  // namespace

// Chooses between two sets of widgets, van or prey with the race bar, and gives the chosen bar its
// starting health. UpdateHealthDisplay and UpdateRaceBar make the same choice afterwards, so all
// three must agree on ShowsVan.
void SniperHUD::StartHealthDisplay()
{
    const bool van = ShowsVan();
    ShowWidget(vanHealthBar, van);
    ShowWidget(vanStars, van);
    ShowWidget(scavengerHealthBar, !van);
    ShowWidget(scavengerStars, !van);
    ShowWidget(raceBar, !van);
    if (!van)
    {
        if (HUDRaceBar* bar = raceBar.get())
        {
            bar->Configure();
        }
        if (const auto prey = FirstPrey(); prey && scavengerHealthBar)
        {
            scavengerHealthBar->StartHP(prey->health, prey->maxHealth);
        }
        if (UIProgressStars* stars = scavengerStars.get())
        {
            stars->SetStars(PreyStars());
        }
        return;
    }
    // Without a van the widgets chosen above stay visible but receive no values.
    const GetawayVan* getaway = GetawayVan::instance();
    if (getaway == nullptr)
    {
        return;
    }
    if (HUDVanHealth* bar = vanHealthBar.get())
    {
        bar->StartHP(getaway->currentHealth(), getaway->maxHealth());
    }
    if (UIProgressStars* stars = vanStars.get())
    {
        stars->SetStars(VanStars());
    }
}

void SniperHUD::UpdateRaceBar(float deltaTime)
{
    if (HUDRaceBar* bar = raceBar.get(); bar != nullptr && !ShowsVan())
    {
        bar->PlayUpdate(deltaTime);
    }
}

void SniperHUD::UpdateHealthDisplay()
{
    if (!ShowsVan())
    {
        const auto prey = FirstPrey();
        // With no prey to read, the bar and the stars keep what they last showed.
        if (!prey)
        {
            return;
        }
        if (HUDVanHealth* bar = scavengerHealthBar.get())
        {
            bar->UpdateHP(prey->health, prey->maxHealth);
        }
        if (UIProgressStars* stars = scavengerStars.get())
        {
            stars->SetStars(PreyStars());
        }
        return;
    }
    const GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        return;
    }
    if (HUDVanHealth* bar = vanHealthBar.get())
    {
        bar->UpdateHP(van->currentHealth(), van->maxHealth());
    }
    if (UIProgressStars* stars = vanStars.get())
    {
        stars->SetStars(VanStars());
    }
}

// ---- rocket target -------------------------------------------------------------------------

namespace
{
// The kind of data decides, not the product id; a slot without data counts as no rocket.
bool IsRocket(const GadgetSlot& slot)
{
    return std::dynamic_pointer_cast<const RPGGadgetData>(slot.constData) != nullptr;
}

// Both the cooldown after use and the one at the start must have run out, on top of the slot's own
// consent.
bool ReadyRocket(const GadgetSlot& slot)
{
    return IsRocket(slot) && slot.canActivate() && slot.coolDownTimer <= 0 &&
           slot.initialCooldownTimer <= 0;
}

const GadgetWheel* SniperWheel()
{
    const HudSniper* sniper = HudSniper::Source();
    return sniper != nullptr ? sniper->gadgetWheel() : nullptr;
}

glm::vec2 ScreenCentre()
{
    const Input::ScreenFacts& screen = Input::System::screen();
    return {screen.width * 0.5f, screen.height * 0.5f};
}
}  // namespace

glm::vec2 SniperHUD::ReticleScreenPoint() const
{
    // The screen's centre without a HUD camera.
    if (camera && reticleCenter)
    {
        return glm::vec2(camera->WorldToScreenPoint(reticleCenter->transform()->position()));
    }
    return ScreenCentre();
}

// Takes an offset from the reticle's centre in pixels with the depth as z, which counts in the sum
// too. The radius is half the screen's width, compared as squares to avoid a root: at 1000 pixels
// wide, (300, 300, 20) gives 180400 against 250000 and is inside.
bool SniperHUD::IsInScope(glm::vec3 screenOffset)
{
    // Behind the camera the projection lands mirrored near the centre: never in the scope.
    if (!(screenOffset.z >= 0))
    {
        return false;
    }
    const float half = Input::System::screen().width * 0.5f;
    return glm::dot(screenOffset, screenOffset) <= half * half;
}

void SniperHUD::UpdateReticlesTarget()
{
    const GadgetWheel* wheel = SniperWheel();
    const bool anyReady = wheel != nullptr &&
                          std::any_of(wheel->slots.begin(), wheel->slots.end(),
                                      [](const auto& slot) { return slot && ReadyRocket(*slot); });
    // Cleared before the early return, so a rocket that is no longer ready also loses its target
    // and UpdateReticles hides the marks.
    targetedZombie = nullptr;
    const Render::Camera* main = Render::Camera::main();
    if (!anyReady || main == nullptr)
    {
        return;
    }
    const glm::vec2 centre = ReticleScreenPoint();
    float best = std::numeric_limits<float>::max();
    // A copy: the line casts must never see the registry change under them.
    const std::vector<ThiefBase*> enemies = ThiefBase::zombies();
    for (ThiefBase* enemy : enemies)
    {
        if (enemy == nullptr || !enemy->inGame() || enemy->headBone == nullptr)
        {
            continue;
        }
        const glm::vec3 s = main->WorldToScreenPoint(enemy->headBone->position());
        const glm::vec3 offset(s.x - centre.x, s.y - centre.y, s.z);
        const float d = glm::dot(offset, offset);
        // The shot test comes last because it is the costly one; it runs only for a head inside
        // the scope and nearer than the best so far. Of two equally near heads the earlier one is
        // kept.
        if (IsInScope(offset) && d < best && enemy->CanSniperShootMe())
        {
            targetedZombie = enemy;
            best = d;
        }
    }
}

void SniperHUD::UpdateReticles()
{
    SniperHUDRPGReticle* marks[] = {freezeReticle.get(), explosiveReticle.get(),
                                    electricReticle.get()};
    const ThiefBase* target = targetedZombie.get();
    const Render::Camera* main = Render::Camera::main();
    // The target may have left the game since the last search, so the handle and its head are
    // checked on each update.
    if (target == nullptr || target->headBone == nullptr || main == nullptr)
    {
        for (SniperHUDRPGReticle* mark : marks)
        {
            if (mark != nullptr)
            {
                mark->Hide();
            }
        }
        return;
    }
    // Two cameras are involved: the main one turns the head's place into a share of the view, and
    // the HUD's own turns that share into a place on the canvas. The middle of the view, 0.5 by
    // 0.5, is the middle for both.
    const glm::vec3 viewport = main->WorldToViewportPoint(target->headBone->position());
    // Without a HUD camera the canvas is the screen itself.
    const Input::ScreenFacts& screen = Input::System::screen();
    const glm::vec3 at =
        camera ? camera->ViewportToWorldPoint(viewport)
               : glm::vec3(viewport.x * screen.width, viewport.y * screen.height, 0.0f);
    for (SniperHUDRPGReticle* mark : marks)
    {
        if (mark != nullptr)
        {
            mark->SetPosition(at);
        }
    }
    const GadgetWheel* wheel = SniperWheel();
    if (wheel == nullptr)
    {
        return;
    }
    for (const auto& slot : wheel->slots)
    {
        if (!slot || !IsRocket(*slot))
        {
            continue;
        }
        // The product id picks the mark. The freeze test comes first, so it wins for an id that
        // holds both words, and an id with neither goes to the electric mark.
        const std::string id = slot->productID();
        SniperHUDRPGReticle* mark = id.find("freeze") != std::string::npos      ? marks[0]
                                    : id.find("explosive") != std::string::npos ? marks[1]
                                                                                : marks[2];
        if (mark == nullptr)
        {
            continue;
        }
        // A visible mark means that its rocket can be fired at this head now; it goes while the
        // rocket cools down.
        if (ReadyRocket(*slot))
        {
            mark->Show();
        }
        else
        {
            mark->Hide();
        }
    }
}

// ---- rifle ---------------------------------------------------------------------------------

void SniperHUD::ShowRifle()
{
    const HudSniper* sniper = HudSniper::Source();
    if (sniper == nullptr)
    {
        return;
    }
    if (UI::Image* icon = rifleIcon.get(); icon != nullptr && rifleSprites)
    {
        // No sprite of that name leaves the icon as it was.
        if (UI::Sprite* sprite = rifleSprites->FindSprite(sniper->rifleIcon()))
        {
            icon->SetSprite(sprite);
        }
    }
    const GameAssets* assets = GameController::assets();
    Ostrel::UIComponent::UIMeshObject* mesh = reticleMesh.get();
    // An index outside the asset list leaves the reticle's present mesh in place.
    const int reticle = sniper->rifleReticle();
    if (mesh != nullptr && assets != nullptr && reticle >= 0 &&
        static_cast<std::size_t>(reticle) < assets->reticles.size())
    {
        mesh->data = Ostrel::UIComponent::UIMeshObjectData::Load(assets->reticles[reticle]);
        // The new data is not drawn until the mesh is told to rebuild its vertices.
        mesh->SetVerticesDirty();
    }
}

// ---- controls ------------------------------------------------------------------------------

bool SniperHUD::TakeBackKey()
{
    const int frame = Engine::Time::frameCount();
    // The press counts once per frame: whoever asks first takes it, and a second question in the
    // same frame gets false, so one press cannot both close a panel and open the pause.
    if (!Input::System::backKeyDown() || frame == backKeyFrame_)
    {
        return false;
    }
    backKeyFrame_ = frame;
    return true;
}

// Both opens and closes the pause. The panel, the game state, the clock and the radar are switched
// together here, so callers should not change one of them alone.
void SniperHUD::OnHUDPause(bool pause)
{
    SetActive(options.get(), pause);
    GameStateManager::instance()->Pause(pause, true);
    FreezeGameClock(pause);
    ShowRadarContents(!pause);
}

// The saved scale doubles as the sign that the clock is frozen. A second freeze therefore does not
// overwrite it with 0: a game at 0.5 that is frozen twice returns to 0.5. Releasing a clock this
// HUD has not frozen changes nothing.
void SniperHUD::FreezeGameClock(bool freeze)
{
    if (freeze && !frozenTimeScale_)
    {
        frozenTimeScale_ = Engine::Time::timeScale();
        Engine::Time::SetTimeScale(0);
    }
    else if (!freeze && frozenTimeScale_)
    {
        Engine::Time::SetTimeScale(*frozenTimeScale_);
        frozenTimeScale_.reset();
    }
}

// ---- radar ---------------------------------------------------------------------------------

void SniperHUD::SetupRadar()
{
    HUDRadar* r = radar.get();
    if (r == nullptr)
    {
        return;
    }
    // The radar object belongs to turret mode alone; in other modes it is switched off and not set
    // up.
    SetActive(r->gameObject(), IsVanTurret());
    if (!IsVanTurret())
    {
        return;
    }
    r->SetupStart();
    const GameController* level = GameController::instance();
    if (level != nullptr && level->radarBackroundDisplay)
    {
        r->SetCustomRadarDisplay(level->radarBackroundDisplay.get());
    }
}

void SniperHUD::ShowRadarContents(bool show)
{
    if (HUDRadar* r = radar.get())
    {
        show ? r->ShowContents() : r->HideContents();
    }
}

void SniperHUD::OnQuit()
{
    // Closes the panel without OnHUDPause, since the game is to be left and not resumed.
    SetActive(options.get(), false);
    // The way out of the level runs on game time.
    FreezeGameClock(false);
    GameStateManager::instance()->Quit();
}

void SniperHUD::ToggleAutoZoom(bool on)
{
    if (HudSniper* sniper = HudSniper::Source())
    {
        sniper->SetEnableAutoZoom(on);
    }
    // Saved even when no sniper is there to receive it; SetupStart applies the saved choice later.
    Prefs::SetInt(kAutoZoomKey, on ? 1 : 0);
}

void SniperHUD::ShowOptionsButton(bool show)
{
    SetActive(optionsButton.get(), show);
}

// ---- earned cash ---------------------------------------------------------------------------

bool EndlessModeDisplay::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "cashIcon" || key == "cashLabel")
    {
        // Place 0 is the icon and place 1 the label, the order in which Awake reads them.
        paths_[key == "cashIcon" ? 0 : 1] = std::string(value);
        return true;
    }
    if (key == "pulseSeconds")
    {
        // This is the length of the growing and of the shrinking part alike, so 0.2 makes a pulse
        // of 0.4 seconds.
        return Engine::PropertyText::ReadNonNegative(value, cashEarnedTween.duration);
    }
    return false;
}

void EndlessModeDisplay::Awake()
{
    FindPart(*this, paths_[0], cashIcon);
    FindPart(*this, paths_[1], cashLabel);
}

void EndlessModeDisplay::Start()
{
    // A value unlike any ordinary sum, so the first UpdateView writes the label even when the cash
    // is 0.
    lastCash = -1;
}

void EndlessModeDisplay::UpdateView()
{
    if (GameController::instance() == nullptr)
    {
        return;  // no level
    }
    const int cash = GameDataManager::instance()->chapterData().earnedCash;
    if (cash == lastCash)
    {
        return;
    }
    // Finishes a pulse still running, which brings the icon back to scale 1. Otherwise two pulses
    // would pull at the same scale when cash arrives quickly.
    lastTweenSeq.Complete();
    if (UI::Image* icon = cashIcon.get())
    {
        Engine::Transform& t = *icon->transform();
        Tween::Sequence& pulse = Tween::NewSequence();
        pulse.Append(cashEarnedTween.ApplySettings(
            Tween::DoScale(t, kPulseScale, cashEarnedTween.duration)));
        pulse.Append(
            cashEarnedTween.ApplySettings(Tween::DoScale(t, 1.0f, cashEarnedTween.duration)));
        pulse.SetTarget(icon);
        lastTweenSeq = pulse;
    }
    if (UI::Text* label = cashLabel.get())
    {
        label->SetText(
            Constants::FormatCurrencyNoIcon(cash, Constants::PaymentModel::Cash, label->color()));
    }
    // Stored even if the icon or the label is missing, so an unchanged sum is not handled again on
    // the next update.
    lastCash = cash;
}

}  // namespace FE
