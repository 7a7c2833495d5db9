/*
 * Carries calls both ways between the HUD and the level: the HUD reads and commands the sniper,
 * zombies, prey and tentacles here, while the sniper, the tentacle horde and the pawns reach the
 * HUD. The adapters look up the current level object or HUD on each call instead of keeping it, so
 * they can outlive a level. When the object isn't there, a query returns a neutral value and a
 * command does nothing. HudLinks::Install registers one static adapter of each kind as the source
 * behind its interfaces. The pawn presentation differs in keeping state: the presentation it took
 * over from, which still supplies the templates.
 */
#include "hud/HudLinks.h"

#include <algorithm>
#include <vector>

#include "data/GameDataManager.h"
#include "data/KillMissions.h"
#include "enemies/ScavengerManager.h"
#include "enemies/Thief.h"
#include "game/Follow.h"
#include "game/GameController.h"
#include "game/Rifle.h"
#include "game/SniperPlayer.h"
#include "hud/HealthBars.h"
#include "hud/SniperHUD.h"
#include "platform/render/Camera.h"

namespace FE
{
namespace
{
SniperPlayer* Sniper()
{
    return SniperPlayer::instance();
}

// Folds "no sniper" and "sniper without a rifle" into one null, so callers need a single check.
// The pointer is borrowed; the callers here use it within one call and don't keep it.
const Rifle* RifleOf(const SniperPlayer* sniper)
{
    return sniper != nullptr ? sniper->rifle().get() : nullptr;
}
}  // namespace

// ---- the HUD's sniper ----------------------------------------------------------------------

bool SniperHudLink::present() const
{
    return Sniper() != nullptr;
}

bool SniperHudLink::IsMachineGunMode() const
{
    const Rifle* rifle = RifleOf(Sniper());
    return rifle != nullptr && rifle->machineGunMode();
}

float SniperHudLink::remainingReloadTime() const
{
    const SniperPlayer* s = Sniper();
    // Needs just a sniper, while the full reload time below also needs a rifle.
    return s != nullptr ? s->GetReloadTimeRemaining() : 0.0f;
}

float SniperHudLink::GetReloadTime() const
{
    const SniperPlayer* s = Sniper();
    // The rifle is checked before the question is passed on. Without one the full time is 0, so
    // code that divides the remaining time by it has to handle zero.
    return s != nullptr && s->rifle() ? s->GetReloadTime() : 0.0f;
}

float SniperHudLink::GetRemainingShotTime() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr ? s->GetRemainingShotTime() : 0.0f;
}

float SniperHudLink::GetNextShotTime() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->rifle() ? s->GetNextShotTime() : 0.0f;
}

// Asks the sniper for the clip, whereas rifleAmmoClip reads it from the rifle itself; both give 0
// without a rifle.
int SniperHudLink::GetAmmoClip() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->rifle() ? s->GetAmmoClip() : 0;
}

int SniperHudLink::rifleAmmoClip() const
{
    const Rifle* rifle = RifleOf(Sniper());
    return rifle != nullptr ? rifle->ammoClip() : 0;
}

int SniperHudLink::ammoCount() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->rifle() ? s->ammoCount() : 0;
}

bool SniperHudLink::isInRage() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->isInRage();
}

float SniperHudLink::GetAdjustedAccuracy() const
{
    const Rifle* rifle = RifleOf(Sniper());
    // The neutral accuracy is 1, not the 0 that the other numeric queries fall back to.
    return rifle != nullptr ? rifle->GetAdjustedAccuracy() : 1.0f;
}

// Writes to the sniper present now. With none the setting is dropped, not remembered for a sniper
// that appears later.
void SniperHudLink::SetEnableAutoZoom(bool on)
{
    if (SniperPlayer* s = Sniper())
    {
        s->enableAutoZoom = on;
    }
}

bool SniperHudLink::shouldAllowAutoZoom() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->shouldAllowAutoZoom();
}

void SniperHudLink::DoFire(bool forced)
{
    if (SniperPlayer* s = Sniper())
    {
        s->DoFire(forced);
    }
}

bool SniperHudLink::reloading() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->reloading();
}

std::string SniperHudLink::rifleIcon() const
{
    const Rifle* rifle = RifleOf(Sniper());
    return rifle != nullptr ? rifle->icon() : std::string();
}

// A result of 0 can mean no rifle or a rifle whose reticle is 0; the two can't be told apart from
// here.
int SniperHudLink::rifleReticle() const
{
    const Rifle* rifle = RifleOf(Sniper());
    return rifle != nullptr ? rifle->reticle : 0;
}

std::string SniperHudLink::rifleModelName() const
{
    const Rifle* rifle = RifleOf(Sniper());
    return rifle != nullptr ? rifle->prefabName() : std::string();
}

GadgetWheel* SniperHudLink::gadgetWheel() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr ? s->gadgetWheel() : nullptr;
}

bool SniperHudLink::CanUseGadgets() const
{
    const SniperPlayer* s = Sniper();
    return s != nullptr && s->CanUseGadgets();
}

void SniperHudLink::LoadGadget(int index)
{
    if (SniperPlayer* s = Sniper())
    {
        s->LoadGadget(index);
    }
}

void SniperHudLink::UnloadGadget(int index)
{
    if (SniperPlayer* s = Sniper())
    {
        s->UnloadGadget(index);
    }
}

void SniperHudLink::ActivateGadget(int index, GadgetActivationFlags flags)
{
    SniperPlayer* s = Sniper();
    // The index is tried on the wheel first, so one without a slot is dropped silently. LoadGadget
    // and UnloadGadget hand theirs on unchecked.
    if (s != nullptr && s->gadgetWheel() != nullptr && s->gadgetWheel()->Slot(index) != nullptr)
    {
        s->ActivateGadget(index, flags);
    }
}

// ---- the HUD's zombies ---------------------------------------------------------------------

void ZombiesHudLink::ShowHeat(bool show)
{
    // A copy: a zombie's look change may not touch the registry, but a walk must never see it
    // change.
    const std::vector<Thief*> zombies = Thief::thieves();
    for (Thief* zombie : zombies)
    {
        // Dead zombies are skipped when switching off as well as on, so this call leaves their
        // look as it was.
        if (zombie != nullptr && zombie->IsAlive())
        {
            zombie->ShowHeat(show);
        }
    }
}

// ---- the sniper's HUD ----------------------------------------------------------------------

glm::vec2 HudSniperServices::reticleCenter() const
{
    const SniperHUD* hud = SniperHUD::instance();
    // Without a HUD the answer is 0.5 on both axes, not zero.
    return hud != nullptr ? glm::vec2(hud->getReticleCenter()) : glm::vec2(0.5f);
}

void HudSniperServices::SetAutoAimMeter(float fraction)
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->SetAutoAimMeter(fraction);
    }
}

void HudSniperServices::Shake(float strength, float seconds)
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->Shake(strength, seconds);
    }
}

void HudSniperServices::ShowRetroLook(bool eightBit, bool on)
{
    SniperHUD* hud = SniperHUD::instance();
    if (hud == nullptr)
    {
        return;
    }
    // Switching off clears both looks and ignores eightBit, so the caller needn't remember which
    // one was on. Switching on touches just the chosen look and leaves the other as it is.
    if (!on)
    {
        hud->Show8BitRender(false);
        hud->Show16BitRender(false);
    }
    else if (eightBit)
    {
        hud->Show8BitRender(true);
    }
    else
    {
        hud->Show16BitRender(true);
    }
}

void HudSniperServices::ShowThermal(bool on)
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->ShowThermal(on);
    }
}

void HudSniperServices::CheckCallout(Callout callout, std::int32_t value,
                                     std::span<const std::int32_t> thresholds, bool upwards)
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        // The cast goes by number, so Callout and SniperHUD::CalloutType must keep matching
        // values; change them together. The span is only a view of the caller's thresholds, so
        // they are copied into a vector.
        hud->CheckCallout(static_cast<SniperHUD::CalloutType>(callout), value,
                          std::vector<int>(thresholds.begin(), thresholds.end()), upwards);
    }
}

// False means either that the flag isn't set or that there is no tutorial.
bool HudSniperServices::TutorialFlagSet(std::string_view flag) const
{
    const LevelTutorial* tutorial = LevelTutorial::Source();
    return tutorial != nullptr && tutorial->TutorialFlagSet(flag);
}

bool HudSniperServices::inTutorial() const
{
    const LevelTutorial* tutorial = LevelTutorial::Source();
    return tutorial != nullptr && tutorial->playerInTutorial();
}

void HudSniperServices::SendTutorialEvent(std::string_view event)
{
    if (LevelTutorial* tutorial = LevelTutorial::Source())
    {
        tutorial->OnTutorialEventNamed(event);
    }
}

Pawn* HudSniperServices::targetedZombie() const
{
    const SniperHUD* hud = SniperHUD::instance();
    return hud != nullptr ? hud->targetedZombie.get() : nullptr;
}

void HudSniperServices::TrackShotFired()
{
    if (KillMissions* missions = KillMissions::Source())
    {
        missions->ShotFired();
    }
}

// False covers both a missing HUD and a HUD that turned the slot down.
bool HudSniperServices::SetupGadget(int uiSlotIndex)
{
    SniperHUD* hud = SniperHUD::instance();
    return hud != nullptr && hud->SetupGadget(uiSlotIndex);
}

// ---- installation --------------------------------------------------------------------------

// ---- the chase's prey ------------------------------------------------------------------------

std::optional<HudPrey::Prey> PreyHudLink::GetScavenger(int index) const
{
    const ScavengerManager* crew = ScavengerManager::instance();
    // A cast from null gives null, so an index without a scavenger and a scavenger that isn't
    // Hunted both end as nullopt.
    const auto* prey =
        crew != nullptr ? dynamic_cast<const Hunted*>(crew->GetScavenger(index)) : nullptr;
    if (prey == nullptr)
    {
        return std::nullopt;
    }
    return Prey{prey->position(), prey->ClosestZombieDistance(), prey->health, prey->maxHealth};
}

// Appends to `out` without clearing it, so a caller that reuses the list must empty it first.
// Members that aren't Hunted are left out, so positions can differ from GetScavenger's indices: a
// crew of Hunted, other, Hunted adds two racers, the second being crew index 2.
void PreyHudLink::Racers(std::vector<Racer>& out) const
{
    const ScavengerManager* crew = ScavengerManager::instance();
    if (crew == nullptr)
    {
        return;
    }
    for (const auto& member : crew->scavengers)
    {
        if (const auto* prey = dynamic_cast<const Hunted*>(member.get()))
        {
            out.push_back({prey, prey->position(), prey->inGame(), nullptr, prey->RouteProgress()});
        }
    }
}

// ---- the tentacle horde ---------------------------------------------------------------------

namespace
{
// The spawner's tentacle at `index`; null past its list or without a spawner.
const Tentacle* TentacleAt(int index)
{
    // The negative test has to come first: -1 would pass the size comparison below and turn into a
    // huge index when cast to size_t.
    if (!TentacleSpawner::HasInstance() || index < 0)
    {
        return nullptr;
    }
    const auto& list = TentacleSpawner::instance()->tentacles;
    return index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
}
}  // namespace

// Counts hidden tentacles too, since it is the size of the list that position and hidden index
// into.
int TentaclesHudLink::count() const
{
    return TentacleSpawner::HasInstance()
               ? static_cast<int>(TentacleSpawner::instance()->tentacles.size())
               : 0;
}

glm::vec3 TentaclesHudLink::position(int index) const
{
    const Tentacle* tentacle = TentacleAt(index);
    // A missing tentacle reads as the world origin. Ask hidden first, which answers true for the
    // same index.
    return tentacle != nullptr ? tentacle->position() : glm::vec3(0.0f);
}

bool TentaclesHudLink::hidden(int index) const
{
    const Tentacle* tentacle = TentacleAt(index);
    return tentacle == nullptr || tentacle->Hidden();
}

// The largest number of tentacles in any single wave of the current stage: waves of 2, 5 and 3
// give 5. Without game data, a stage, a horde definition or waves it is 0.
int TentaclesHudLink::largestWave() const
{
    const auto stage = GameDataManager::HasInstance()
                           ? GameDataManager::instance()->GetCurrentStageDef()
                           : nullptr;
    const auto horde = stage != nullptr ? stage->tentacleHordeDef : nullptr;
    // Kept as size_t because std::max needs both arguments to have the same type.
    std::size_t most = 0;
    if (horde != nullptr)
    {
        for (const auto& wave : horde->waves)
        {
            most = std::max(most, wave->tentacles.size());
        }
    }
    return static_cast<int>(most);
}

void TentaclesHudLink::UpdateTentacleIndicatorsState()
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->UpdateTentacleIndicatorsState();
    }
}

void TentaclesHudLink::ShowGlobalHealthBar(std::function<float()> fraction)
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        // The callable is moved on to the HUD; without a HUD it is dropped uncalled.
        hud->ShowGlobalHealthBar(std::move(fraction));
    }
}

// ---- the pawns' world bars ------------------------------------------------------------------

const Engine::GameObject* HudPawnPresentation::HealthBarTemplate(HealthBarType type) const
{
    // level_ is null when no presentation was installed earlier, and then there is no template
    // either.
    return level_ != nullptr ? level_->HealthBarTemplate(type) : nullptr;
}

const Engine::GameObject* HudPawnPresentation::HitVfxTemplate() const
{
    return level_ != nullptr ? level_->HitVfxTemplate() : nullptr;
}

Engine::Transform* HudPawnPresentation::HealthBarsRoot() const
{
    const SniperHUD* hud = SniperHUD::instance();
    // Needs both the HUD and its bars root; null otherwise.
    return hud != nullptr && hud->healthBarsRoot ? hud->healthBarsRoot->transform() : nullptr;
}

// Hands the bar the camera that is main at this moment; a later change of main camera isn't passed
// on from here. A bar without a Follow component is left alone.
void HudPawnPresentation::BindHealthBar(Engine::GameObject& bar)
{
    if (auto* follow = bar.GetComponent<GameFlow::Follow>())
    {
        follow->SetCamera(Render::Camera::main());
    }
}

void HudPawnPresentation::ShowHealthChange(Engine::GameObject& bar,
                                           const HealthChangeDescriptor& change)
{
    if (auto* shown = bar.GetComponent<HealthBar>())
    {
        shown->OnPawnHealthChange(change);
    }
}

void HudLinks::Install()
{
    // Static because the sources are given plain addresses, which must stay valid after this
    // function returns. Later calls register the same objects again.
    static SniperHudLink sniper;
    static ZombiesHudLink zombies;
    static HudSniperServices services;
    static PreyHudLink prey;
    static TentaclesHudLink tentacles;
    HudSniper::SetSource(&sniper);
    HudTentacles::SetSource(&tentacles);
    TentacleHud::SetSource(&tentacles);
    HudZombies::SetSource(&zombies);
    HudPrey::SetSource(&prey);
    HudRacers::SetSource(&prey);
    SniperServices::SetSource(&services);
    static HudPawnPresentation bars(nullptr);
    // Without this test a second call would make `bars` its own level_, and asking for a template
    // would recurse without end. If another presentation has become the source since, `bars` is
    // refilled to forward to that one.
    if (PawnPresentation::Source() != &bars)
    {
        // The current source must be read before SetSource replaces it on the next line, or the
        // earlier presentation and its templates would be lost.
        bars = HudPawnPresentation(PawnPresentation::Source());
        PawnPresentation::SetSource(&bars);
    }
}

}  // namespace FE
