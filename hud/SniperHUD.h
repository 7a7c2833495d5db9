#pragma once
// The heads-up display of a level (scene "hud_sniper"). It owns no game state: each frame of
// play it reads the sniper, the rifle and the chapter run and shows them. The game state
// machine drives it through one entry point per phase of a level; gameplay code raises
// callouts, the thermal look and screen shakes through it, and the sniper's gadget agent binds
// the gadget buttons through it; pause, resume and quit of a running wave go through it.
//
// [SECTIONS] scene parts | entry points | gameplay calls | controls | state
// SniperHUD.cpp: lifecycle | entry points | gameplay calls | gadget buttons | health display |
// rocket target | rifle | controls | radar | earned cash
// SniperHUDIndicators.cpp: the direction indicators and the tentacle arrows

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/TweenDef.h"
#include "frontend/UIMesh.h"
#include "game/InRunServices.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

class ThiefBase;
class UICircleMeter;
class UISpotEffectOnCue;
namespace Engine
{
class GameObject;
}
namespace Anim
{
class Animator;
}
namespace Render
{
class Camera;
}
namespace UI
{
class CanvasGroup;
class Image;
class Text;
class Toggle;
}  // namespace UI

namespace FE
{
class EndlessModeDisplay;
class SpriteBank;
class HUDRadar;
class HUDRaceBar;
class GlobalHealthBar;
class ProximityIndicator;
class GadgetBtnSniper;
class SniperHUDRPGReticle;
class HUDVanHealth;
class UIProgressStars;

class SniperHUD final : public Engine::Component, public GameFlow::LevelHud
{
public:
    enum class CalloutType
    {
        ConsecutiveHeadshots = 0,
        ExplosiveBarrelKilledSingleExplosion = 1,
        FreezeBarrelFrozenSingleExplosion = 2,
        ZombiesChasingBrainsKilled = 3,
        ZombiesKilledSingleTurret = 4,
        ZombiesBoogieingKilled = 5,
    };
    static constexpr float UPDATE_RETICLES_TARGET_INTERVAL_SECS = 0.6f;
    static constexpr float kCalloutSeconds = 2.0f;
    static constexpr float kFadeSeconds = 0.3f;
    static constexpr std::string_view kAutoZoomKey = "autoZoomToggle";
    static constexpr std::string_view kBannerPlacement = "BA_InGame";

    struct SpritePair
    {
        std::string name;
        Engine::Handle<UI::Sprite> sprite;
    };
    struct ThiefIndicatorData
    {
        float distanceToExit = std::numeric_limits<float>::max();
        glm::vec3 position{0.0f};
    };
    struct SpriteTable
    {
        std::vector<SpritePair> pairs;
        // The sprite of the first pair of that name; null when none.
        UI::Sprite* Get(std::string_view name) const;
    };

    SniperHUD() = default;
    SniperHUD(const SniperHUD& other);

    // The HUD of the current level; null without one.
    static SniperHUD* instance() { return instance_.get(); }

    // ---- [scene parts] ----
    // Child paths (";" between the entries of a list) and colours ("r,g,b,a").
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // The camera that renders the HUD canvas, and the point at the reticle's centre.
    Engine::Handle<Render::Camera> camera;
    Engine::Handle<Engine::GameObject> reticleCenter;
    Engine::Handle<UI::CanvasGroup> playingContentsFader;
    Engine::Handle<Engine::GameObject> options;
    Engine::Handle<Engine::GameObject> optionsButton;
    Engine::Handle<Engine::GameObject> reticleBackground;
    Engine::Handle<Engine::GameObject> reticleCore;
    // The rifle's reticle graphic, drawn from the level asset set's mesh of its reticle.
    Engine::Handle<Ostrel::UIComponent::UIMeshObject> reticleMesh;
    Engine::Handle<Engine::GameObject> reticleCenterScaler;
    Engine::Handle<UICircleMeter> autoAimCircleMeter;
    // The auto-aim meter's response to the aim time's share of the time needed to fire.
    Tween::Curve autoAimCurve = Tween::Curve::Linear(0, 0, 1, 1);
    Engine::Handle<UICircleMeter> shootTimeCircleMeter;
    Engine::Handle<UICircleMeter> reloadTimeCircleMeter;
    Engine::Handle<Engine::GameObject> reloadingObject;
    Engine::Handle<Engine::GameObject> bulletsInfoGroup;
    std::vector<Engine::Handle<UI::Image>> bullets;
    Engine::Handle<UI::Image> bulletSeparator;
    UI::Color bulletReadyColor{1.0f};
    UI::Color bulletUsedColor{0.3f, 0.3f, 0.3f, 1.0f};
    UI::Color rageBulletReadyColor{1.0f, 0.4f, 0.1f, 1.0f};
    UI::Color rageBulletUsedColor{0.4f, 0.15f, 0.05f, 1.0f};
    // The special-ammunition tools of the run, one icon each: sprites by tool id
    // ("rifleAmmoSprites=toolId:sprite;...") and the images that show them.
    SpriteTable rifleAmmoSprites;
    std::vector<Engine::Handle<UI::Image>> rifleAmmoTypes;
    // The rifle's icon: the sprite of the bank named by the rifle's icon name
    // ("rifleSprites=<bank>").
    Engine::Handle<UI::Image> rifleIcon;
    Engine::Handle<SpriteBank> rifleSprites;
    // One button per gadget-wheel slot, and the marker of each empty slot (same length).
    std::vector<Engine::Handle<GadgetBtnSniper>> simpleGadgets;
    std::vector<Engine::Handle<Engine::GameObject>> gadgetEmptySlots;
    // The lock-on marks of the three rocket kinds.
    Engine::Handle<SniperHUDRPGReticle> explosiveReticle;
    Engine::Handle<SniperHUDRPGReticle> electricReticle;
    Engine::Handle<SniperHUDRPGReticle> freezeReticle;
    // The van's health and the stars it would earn.
    Engine::Handle<HUDVanHealth> vanHealthBar;
    Engine::Handle<UIProgressStars> vanStars;
    // The chase mode's prey in place of the van.
    Engine::Handle<HUDVanHealth> scavengerHealthBar;
    Engine::Handle<UIProgressStars> scavengerStars;
    // The prey's faces racing back to the van; shown and stepped in the chase mode only.
    Engine::Handle<HUDRaceBar> raceBar;
    // Arrows at what the scope does not show: the zombie nearest the van, the loot enemy,
    // each prey, the nearest thrown object, and one per tentacle from the template's pool.
    Engine::Handle<ProximityIndicator> closestThiefIndicator;
    Engine::Handle<ProximityIndicator> closestLootGoblinIndicator;
    std::vector<Engine::Handle<ProximityIndicator>> closestScavengerIndicators;
    Engine::Handle<ProximityIndicator> closestSnotIndicator;
    Engine::Handle<ProximityIndicator> tentacleIndicatorPrefab;
    Engine::Handle<Engine::GameObject> tentacleIndicatorsParent;
    std::vector<Engine::Handle<ProximityIndicator>> tentacleIndicators;
    Engine::Handle<UI::Text> calloutsText;
    // Shown in the van-turret mode only.
    Engine::Handle<HUDRadar> radar;
    // Where the pawns' world bars live, and the common bar of a shared health pool.
    Engine::Handle<Engine::GameObject> healthBarsRoot;
    Engine::Handle<GlobalHealthBar> globalHealthBar;
    // Feeds the common bar each play frame (0..1); empty while no pool is shown.
    std::function<float()> globalHealthBarFn;
    Engine::Handle<UI::Toggle> autoZoomToggle;
    // The disco's overlay and its animation, shown by its boolean "show".
    Engine::Handle<Engine::GameObject> discoObject;
    Engine::Handle<Anim::Animator> discoAnimator;
    // Sounds while a disco runs.
    Engine::Handle<UISpotEffectOnCue> discoFoley;
    Engine::Handle<EndlessModeDisplay> endlessModeDisplay;
    std::vector<Engine::Handle<Engine::GameObject>> gameObjectsToShow;
    std::vector<Engine::Handle<Engine::GameObject>> gameObjectsToHide;

    // ---- [entry points] ----
    void SetupStart() override;
    void WaveStart() override;
    void PlayStart() override;
    void PlayUpdate(float deltaTime) override;
    void PlayEnd() override;

    // ---- [gameplay calls] ----
    // The auto-aim meter at the response curve's value for `pct`; nothing without a meter.
    void SetAutoAimMeter(float pct) override;
    // One more (true) or one fewer (false) thermal request; the play step follows the count.
    void ShowThermal(bool show) override;
    void Shake(float amplitude, float time) override;
    void DoShake(glm::vec3 location, float intensity);
    // The disco's sound and the level's party lights, when it has them.
    void ShowDisco() override;
    void HideDisco() override;
    // The reticle centre in the HUD camera's viewport; the viewport's centre without them.
    glm::vec3 getReticleCenter() const override;
    // Keeps `fn`, shows its value at once and fades the common bar in.
    void ShowGlobalHealthBar(std::function<float()> fn);
    // The game camera's retro looks.
    void Show16BitRender(bool show) override;
    void Show8BitRender(bool show) override;
    void CheckCallout(int type, int currentValue, const std::vector<int>& thresholds,
                      bool ascending) override
    {
        CheckCallout(static_cast<CalloutType>(type), currentValue, thresholds, ascending);
    }
    // Shows the callout of `type` at the index of the first threshold equal to `currentValue`
    // (searched upward or downward), unless one shows or the chapter allows none.
    void CheckCallout(CalloutType type, int currentValue, const std::vector<int>& thresholds,
                      bool ascending);
    void ShowCallout(CalloutType type, int level);

    // Binds button `uiSlotIndex` to the wheel slot of that index, rebinding it through this
    // call again when its gadget is done; an empty slot hides the button and answers false.
    bool SetupGadget(int uiSlotIndex);
    // The first button bound to the product `name` is rebound to wheel slot `newSlotIndex`.
    void ReplaceGadget(std::string_view name, int newSlotIndex);
    // One forced shot of the loaded gadget, then every button hears of it.
    void OnGadgetFire();
    void HideGadgetButtons() override;

    // The enemy a ready rocket gadget would home in on; none outside play.
    Engine::Handle<ThiefBase> targetedZombie;
    // Re-picks the target: the enemy in scope nearest the reticle centre that the sniper can
    // shoot, while a rocket slot is ready.
    void UpdateReticlesTarget();
    // Places the lock-on marks over the target's head and shows each rocket kind's mark while
    // its slot is ready.
    void UpdateReticles();
    // `offset`: a target's screen offset from the reticle centre in x and y, its depth in z.
    static bool IsInScope(glm::vec3 screenOffset);

    // Hides `indicator` while `aimPosition` is in the scope; otherwise shows it turned toward
    // the point, with the threat's distance.
    void PointAt(glm::vec3 aimPosition, float distance, ProximityIndicator& indicator);
    void UpdateClosestIndicators();
    void UpdateTentacleIndicators();
    // The live zombie nearest the van that can damage it, at its head; none without a van.
    std::optional<ThiefIndicatorData> FindClosestZombieToVan() const;
    // Rebuilds the tentacle arrows from the tentacle horde as it stands.
    void UpdateTentacleIndicatorsState();

    // ---- [controls] ----
    // The player's pause also stops the game clock (the engine's time scale goes to 0), so
    // everything that runs on game time (routine waits, physics, animation, navigation,
    // tweens, the frame steps of the level's pausable scene) stands still with the wave and
    // goes on from where it stood on resume.
    void OnHUDPause(bool pause);
    void OnQuit();
    void ToggleAutoZoom(bool on);
    void ShowOptionsButton(bool show);
    // The back key went down this frame and nothing has acted on it yet; taking it means
    // one back key pauses or resumes, never both.
    bool TakeBackKey();

    // ---- [state] ----
    int showThermalCount() const { return _showThermalCount; }
    bool thermalOn() const { return thermalOn_; }
    bool shaking() const { return _shaking; }
    float shakeTime() const { return _shakeTime; }
    float reticlesTargetUpdateTimer = 0;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    // The application's focus is polled: losing it during play pauses.
    void Update() override;

private:
    void UpdateGameInformation();
    void RefreshAmmoTypeIcons();
    void ShowGadgetButtons();
    void ShowRifle();
    void StartHealthDisplay();
    void UpdateHealthDisplay();
    void UpdateRaceBar(float deltaTime);
    void UpdateAmmo();
    void SetThermal(bool on);
    void SetupRadar();
    void SetupIndicators();
    void WarmTentacleIndicators(int count);
    ProximityIndicator* TakeTentacleIndicator();
    glm::vec2 ReticleScreenPoint() const;
    void ShowRadarContents(bool show);
    void FreezeGameClock(bool freeze);
    Engine::Routine CalloutDisappear();

    static inline Engine::Handle<SniperHUD> instance_;
    HudParts::PartPaths paths_;
    float _shakeTime = 0;
    bool _shaking = false;
    int _showThermalCount = 0;
    bool thermalOn_ = false;
    bool reloadingShown_ = false;
    bool hadFocus_ = true;
    // One back key pauses or resumes, never both in its frame.
    int backKeyFrame_ = -1;
    // The time scale the player's pause stopped, given back on resume or quit; none while the
    // clock runs.
    std::optional<float> frozenTimeScale_;
    Engine::RoutineHandle _calloutDisappearCoroutine;
    glm::quat _closestThiefIndicatorInitialRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Tentacle arrows not in use, kept for the next rebuild.
    std::vector<Engine::Handle<ProximityIndicator>> tentacleIndicatorPool_;
};

// The run's earned cash over the HUD, pulsing its icon when the amount changes.
class EndlessModeDisplay final : public Engine::Component
{
public:
    static constexpr float kPulseScale = 1.4f;

    // "cashIcon", "cashLabel": child paths; "pulseSeconds": each step of the pulse.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Image> cashIcon;
    Engine::Handle<UI::Text> cashLabel;
    TweenDef cashEarnedTween{0.15f};
    int lastCash = 0;
    // The running pulse, or none.
    Tween::Handle lastTweenSeq;

    void UpdateView();

protected:
    void Awake() override;
    void Start() override;

private:
    std::array<std::string, 2> paths_;
};

}  // namespace FE
