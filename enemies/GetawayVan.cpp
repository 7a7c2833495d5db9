/*
 * Runs the van of a level: its health, its sounds, its drive in and out, and the release of its
 * crew. Health and its tools live in the chapter data, so this component only reads and writes
 * them there. SetSceneProperty gathers paths that Awake turns into parts; most of those parts are
 * optional and are checked before use. TakeDamage and Repair change the health, then pass it to
 * the animation and to UpdateEngineSound. DoIntro drives the van in and waits for OnArrived, which
 * lets the crew out and wakes the zombies.
 */
#include "enemies/GetawayVan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/AreaEffectDef.h"
#include "data/GameDataManager.h"
#include "data/MapInfo.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/MiniGunModel.h"
#include "enemies/PathRunner.h"
#include "enemies/Thief.h"
#include "enemies/VanServices.h"
#include "foundation/Debug.h"
#include "game/GameStateManager.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Renderer.h"

namespace
{
// Indexed by the number of a DamageAudioState, so the order must follow that enum; the names are
// the cues asked of `engineSequence`.
constexpr const char* kEngineStateNames[] = {"", "Healthy", "Damaged", "Severe"};
constexpr int kPriority = 128;
// Hit points below this much over a whole number are float noise of a repair fraction.
constexpr double kRoundingSlack = 1e-3;

// Returned by reference, so the setters further down write into the chapter itself.
GameDataManager::ChapterData& Chapter()
{
    return GameDataManager::instance()->chapterData();
}

bool TurretMode()
{
    return GameDataManager::gameMode() == GameMode::VanTurret;
}
bool ChaseMode()
{
    return GameDataManager::gameMode() == GameMode::Scamperoo;
}

// Every zombie of the level gets ready to leave its dormant idle.
void ReadyZombies()
{
    // Walks a copy, so that a change to the list during GetReady does not upset the loop.
    const std::vector<Thief*> listed = Thief::thieves();
    for (Thief* thief : listed)
    {
        if (thief != nullptr)
        {
            thief->GetReady();
        }
    }
}
}  // namespace

// ---- scene set-up ----------------------------------------------------------------------

bool GetawayVan::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Part paths are only stored here, because the children are looked up in Awake. A wrong path
    // is therefore accepted now and logged then.
    for (std::string_view k :
         {"engineSequence", "turretHolder", "turret", "pathRunner", "scavengerWaypoints",
          "zombieKiller", "vanAnimation", "throwTargets"})
    {
        if (key == k)
        {
            paths_.emplace_back(std::string(key), std::string(value));
            return true;
        }
    }
    const std::pair<std::string_view, std::shared_ptr<const FoleyAsset>*> sounds[] = {
        {"engineBreak", &engineBreak},
        {"damagedSound", &damagedSound},
        {"destroyedSound", &destroyedSound},
        {"repairSound", &repairSound}};
    // The field is overwritten even when the value yields no sound, in which case the property is
    // reported as failed.
    for (const auto& [name, field] : sounds)
    {
        if (key == name)
        {
            *field = FoleySound::FromClipNames(value);
            return *field != nullptr;
        }
    }
    const std::pair<std::string_view, float*> numbers[] = {
        {"damageThreshold", &damageThreshold},
        {"severeDamageThreshold", &severeDamageThreshold},
        {"driveOutTime", &driveOutTime},
        {"driveInTime", &driveInTime}};
    for (const auto& [name, field] : numbers)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    return false;
}

void GetawayVan::Awake()
{
    // The van is published three times, for its own class, the game flow and the run's constants;
    // OnDestroy takes back each of them.
    instance_ = this;
    GameFlow::VanOps::SetInstance(this);
    Constants::RunVan::SetSource(this);
    _tintIntensityPropertyId = Render::Shader::PropertyToID(kTintIntensityProperty);
    _tintColorPropertyId = Render::Shader::PropertyToID(kTintColorProperty);
    for (const auto& [key, path] : paths_)
    {
        // Paths are relative to the van's own transform.
        Engine::Transform* t = transform()->Find(path);
        if (t == nullptr)
        {
            Kv4::Debug::LogErrorf("GetawayVan {0}: {1} has nothing at '{2}'", name(), key, path);
            // A missing part is skipped and the remaining paths are still resolved.
            continue;
        }
        Engine::GameObject* o = t->gameObject();
        if (key == "engineSequence")
            engineSequence = o->GetComponent<SpotEffectWithFade>();
        else if (key == "turretHolder")
            _turretHolder = t;
        else if (key == "turret")
        {
            _turret = o->GetComponent<MiniGunModel>();
            if (!_turret)
            {
                Kv4::Debug::LogErrorf("GetawayVan {0}: no minigun at '{1}'", name(), path);
            }
        }
        else if (key == "pathRunner")
            pathRunner = o->GetComponent<PathRunner>();
        else if (key == "scavengerWaypoints")
            scavengerWaypoints = o->GetComponent<ScavengerWaypoints>();
        else if (key == "zombieKiller")
            zombieKiller = o;
        else if (key == "vanAnimation")
            _vanAnimation = o->GetComponent<GetawayVanAnimation>();
        else if (key == "throwTargets")
        {
            // The path names a parent, and each of its direct children becomes one throw target.
            for (std::size_t i = 0; i < t->childCount(); ++i)
            {
                throwTargets.emplace_back(t->GetChild(i));
            }
        }
    }
    paths_.clear();
    // The rig's own runner, routes and visuals unless the scene names others.
    if (!pathRunner)
    {
        pathRunner = GetComponent<PathRunner>();
    }
    if (!scavengerWaypoints)
    {
        scavengerWaypoints = GetComponent<ScavengerWaypoints>();
    }
    if (!_vanAnimation)
    {
        _vanAnimation = GetComponent<GetawayVanAnimation>();
    }
}

void GetawayVan::Start()
{
    // Needs the property ids and the animation that Awake sets up.
    UpdateMaterial();
}

void GetawayVan::OnDestroy()
{
    // Each entry is cleared only while it still names this van, so a van destroyed after its
    // successor awoke does not wipe out the successor.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
    if (GameFlow::VanOps::instance() == this)
    {
        GameFlow::VanOps::SetInstance(nullptr);
    }
    if (Constants::RunVan::Source() == this)
    {
        Constants::RunVan::SetSource(nullptr);
    }
}

// ---- queries ---------------------------------------------------------------------------

int GetawayVan::currentHealth() const
{
    return Chapter().vanHealth;
}
void GetawayVan::SetCurrentHealth(std::int32_t health)
{
    Chapter().vanHealth = health;
}
int GetawayVan::maxHealth() const
{
    return Chapter().vanMaxHealth;
}
void GetawayVan::SetMaxHealth(std::int32_t health)
{
    Chapter().vanMaxHealth = health;
}

float GetawayVan::NormalisedHealth() const
{
    const std::int32_t max = maxHealth();
    // Divided in double and then narrowed: 45 of 60 gives 0.75. A maximum of 0 or less gives 0
    // instead of dividing by it.
    return max > 0 ? static_cast<float>(static_cast<double>(currentHealth()) / max) : 0.0f;
}

float GetawayVan::DamageReflectMultiplier() const
{
    return Chapter().vanDamageReflectMultiplier;
}
void GetawayVan::SetDamageReflectMultiplier(float multiplier)
{
    Chapter().vanDamageReflectMultiplier = multiplier;
}
float GetawayVan::HealthRegenAmount() const
{
    return Chapter().vanHealthRegenAmount;
}
void GetawayVan::SetHealthRegenAmount(float amount)
{
    Chapter().vanHealthRegenAmount = amount;
}

AudioController* GetawayVan::Audio()
{
    return AudioController::Find();
}

glm::vec3 GetawayVan::TurretPosition() const
{
    // Without a holder the van's own place and rotation serve as the turret's.
    return _turretHolder ? _turretHolder->position() : transform()->position();
}

glm::quat GetawayVan::TurretDefaultRotation() const
{
    return _turretHolder ? _turretHolder->rotation() : transform()->rotation();
}

Engine::Transform* GetawayVan::vanPivot() const
{
    return _vanAnimation ? _vanAnimation->vanPivot.get() : nullptr;
}

glm::vec3 GetawayVan::IntroCameraLookPos() const
{
    // The runner's stopping position comes first, so the camera looks at where the van will stand
    // and not at where it is while driving. The animation's object is next, then the van itself,
    // and the point is raised by one unit.
    const glm::vec3 base = pathRunner      ? pathRunner->StoppingPosition()
                           : _vanAnimation ? _vanAnimation->transform()->position()
                                           : transform()->position();
    return base + glm::vec3(0, 1, 0);
}

glm::vec3 GetawayVan::GetRandomThrowPoint() const
{
    if (throwTargets.empty())
    {
        return transform()->position();
    }
    // Relies on Range leaving out its upper bound: with three targets the index must be 0, 1 or 2.
    const auto& t = throwTargets[static_cast<std::size_t>(
        Engine::Random::Range(0, static_cast<int>(throwTargets.size())))];
    return t ? t->position() : transform()->position();
}

ScavengerPath GetawayVan::GetScavengerPath(GetawayVanAnimation::DoorType door) const
{
    // Without waypoints the caller gets an empty path.
    return scavengerWaypoints ? scavengerWaypoints->GetRandomPath(door) : ScavengerPath{};
}

Engine::Transform* GetawayVan::GetDoorPoint(GetawayVanAnimation::DoorType door) const
{
    return scavengerWaypoints ? scavengerWaypoints->GetStartPoint(door) : nullptr;
}

// ---- health ----------------------------------------------------------------------------

void GetawayVan::PlaySound(const FoleyAsset* sound) const
{
    if (AudioController* audio = Audio(); audio != nullptr && sound != nullptr)
    {
        audio->PlayFoleyAt(sound, transform()->position(), kPriority, 1, false);
    }
}

void GetawayVan::TakeDamage(int damage, glm::vec3 hitLocation)
{
    // A won wave stays won: what is still on its way when the last enemy falls (a barrel
    // thrown just before) lands on a van that no longer counts it.
    if (GameStateManager::HasInstance() && GameStateManager::instance()->won)
    {
        return;
    }
    // Taken before the change, since UpdateEngineSound needs both values to notice a threshold
    // being crossed.
    const float prev = NormalisedHealth();
    // Stops at zero: a hit of 30 on 10 points leaves 0, not -20.
    SetCurrentHealth(std::max(currentHealth() - damage, 0));
    if (_vanAnimation)
    {
        _vanAnimation->TakeDamage(NormalisedHealth(), hitLocation);
    }
    if (currentHealth() <= 0)
    {
        PlaySound(destroyedSound.get());
        if (engineSequence)
        {
            engineSequence->CueOutWithName("*");
        }
        // A silent engine is no engine state: a later repair cues its band again.
        audioState = DamageAudioState::None;
    }
    else
    {
        PlaySound(damagedSound.get());
        UpdateEngineSound(prev);
    }
    // Reports the hit as dealt, not the points lost: 30 in the example of 30 against 10.
    GameDataManager::instance()->ReportVanDamage(damage);
}

void GetawayVan::Kill()
{
    // Goes through TakeDamage with exactly the remaining health, so the sounds, the animation and
    // the report follow as for a hit. After a won wave it does nothing.
    TakeDamage(currentHealth(), glm::vec3(0.0f));
}

// `percentage` is a fraction of the maximum, not of what is missing.
void GetawayVan::Repair(float percentage)
{
    // A fraction such as 0.6 is a little above its decimal value as a float; rounded up as it
    // stands it would repair 61 of 100.
    const double points = static_cast<double>(maxHealth()) * percentage;
    // Rounds up: a quarter of 50 is 12.5 and repairs 13. The cast selects the integer overload, as
    // a plain double would be ambiguous between the two.
    Repair(static_cast<std::int32_t>(std::ceil(points - kRoundingSlack)));
}

void GetawayVan::Repair(std::int32_t hpToRefill)
{
    const float prev = NormalisedHealth();
    // Capped at the maximum: 90 of 100 repaired by 20 ends at 100.
    SetCurrentHealth(std::min(maxHealth(), currentHealth() + hpToRefill));
    const float now = NormalisedHealth();
    if (_vanAnimation)
    {
        // The animation's damage call doubles as its refresh; no hit location is passed for a
        // repair.
        _vanAnimation->TakeDamage(now);
    }
    // A van that was already full stays silent.
    if (now > prev)
    {
        PlaySound(repairSound.get());
    }
    UpdateEngineSound(prev);
}

void GetawayVan::PlayStart()
{
    const GameDataManager::ChapterData& chapter = Chapter();
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    const bool maxOut = chapter.def && chapter.def->maxOutPerks;
    // Without a profile the perk adds nothing and the tool's amount stands alone.
    const float perk =
        profile != nullptr ? profile->GetPerkTotal("perk_van_regen_hp_increase", maxOut, false) : 0;
    const float sum = HealthRegenAmount() + perk;
    if (sum > 0)
    {
        // The sum is a float and so picks the fraction overload: 0.05 from the tool and 0.05 from
        // the perk repair 20 of 200.
        Repair(sum);
    }
    // The van drives in once a level; every later chase wave starts with the prey leaving
    // it again, so that the wave has someone to bring home.
    VanCrew* crew = VanCrew::Source();
    // `occupantsReleased_` stays false until the arrival has let the crew out, so the first wave's
    // prey is not spawned twice. Prey still outside also holds back new ones.
    if (ChaseMode() && occupantsReleased_ && crew != nullptr && !crew->AnyScavengers())
    {
        crew->SpawnPrey();
    }
}

// Chooses the engine's band and plays the break sound on a drop into a worse one. With thresholds
// 0.6 and 0.3, going from 0.8 to 0.5 cues Damaged and breaks; 0.5 to 0.4 changes nothing; 0.4 to
// 0.2 cues Severe and breaks again. A value equal to a threshold belongs to the worse band.
void GetawayVan::UpdateEngineSound(float prevNormHealth)
{
    const float f = NormalisedHealth();
    if (f > damageThreshold)
    {
        TryToPlay(DamageAudioState::Healthy);
        return;
    }
    const bool damaged = f > severeDamageThreshold;
    TryToPlay(damaged ? DamageAudioState::Damaged : DamageAudioState::Severe);
    // Compares the old health with the upper edge of the new band, so a rise in health never plays
    // the break.
    if (prevNormHealth > (damaged ? damageThreshold : severeDamageThreshold))
    {
        PlaySound(engineBreak.get());
    }
}

void GetawayVan::TryToPlay(DamageAudioState state)
{
    // Cueing the running state again would restart it at every hit.
    if (state == audioState)
    {
        return;
    }
    if (engineSequence)
    {
        engineSequence->CueInWithName(kEngineStateNames[static_cast<int>(state)]);
    }
    // Recorded even when there is no sequence to cue.
    audioState = state;
}

// ---- tools -----------------------------------------------------------------------------

void GetawayVan::ApplyHpIncreaseTool(std::int32_t extraHp)
{
    // The maximum goes up first, because the next line caps against it: 80 of 100 with 25 extra
    // becomes 105 of 125, where the old cap would give 100.
    SetMaxHealth(maxHealth() + extraHp);
    SetCurrentHealth(std::min(currentHealth() + extraHp, maxHealth()));
}

void GetawayVan::ApplyReflectDamageTool(float multiplier)
{
    SetDamageReflectMultiplier(multiplier);
}

void GetawayVan::ApplyHealthRegenTool(float amount)
{
    SetHealthRegenAmount(amount);
}

void GetawayVan::ShowHealthBoostUpgrade(std::int32_t level)
{
    if (_vanAnimation)
    {
        _vanAnimation->ShowHealthBoostUpgrade(level);
    }
}

void GetawayVan::ShowDamageReflectUpdgrade(std::int32_t level)
{
    if (_vanAnimation)
    {
        _vanAnimation->ShowDamageReflectUpdgrade(level);
    }
}

// ---- staging ---------------------------------------------------------------------------

void GetawayVan::SetupStart()
{
    // Forgets the last state so that the call below cues the band even if it is the same as
    // before.
    audioState = DamageAudioState::None;
    if (_turretHolder)
    {
        _turretHolder->gameObject()->SetActive(false);
    }
    // The current health serves as the previous one too, so no threshold counts as crossed and no
    // break sound plays.
    UpdateEngineSound(NormalisedHealth());
    UpdateMaterial();
}

void GetawayVan::UpdateHealthBar()
{
    if (_vanAnimation)
    {
        _vanAnimation->UpdateProgressBar(NormalisedHealth());
    }
}

void GetawayVan::UpdateMaterial()
{
    // A scene that is no map of the table (a test rig, a menu) keeps the van's own tint.
    const std::string scene = Engine::SceneManager::GetActiveScene().name();
    const auto map = Constants::IsGameMap(scene) ? Constants::GetMapInfo(scene, false) : nullptr;
    if (map == nullptr)
    {
        return;
    }
    // An intensity of 0 and a white colour both mean that the map asks for no change, so that
    // property is left out of the block.
    if (map->vanTintIntensity > 0)
    {
        _materialProperties.SetFloat(_tintIntensityPropertyId, map->vanTintIntensity);
    }
    if (map->vanTintColour != glm::vec4(1.0f))
    {
        _materialProperties.SetColor(_tintColorPropertyId, map->vanTintColour);
    }
    if (_vanAnimation)
    {
        for (const auto& r : _vanAnimation->vanPartsRenderers)
        {
            if (r)
            {
                // Each renderer gets the same block, holding whichever of the two properties were
                // set.
                r->SetPropertyBlock(_materialProperties);
            }
        }
    }
}

void GetawayVan::ReadyIntro()
{
    if (pathRunner)
    {
        // Puts the van at the start of its run ahead of time; DoIntro prepares it again before
        // driving.
        pathRunner->PrepareRunIn();
    }
}

Engine::Routine GetawayVan::DoIntro()
{
    if (!pathRunner)
    {
        // With no runner there is no drive to wait for: the van counts as arrived at once, and
        // OnArrived is not called.
        vanArrived = true;
        co_return;
    }
    // Cleared before RunIn is given its callback; clearing it afterwards could wipe out an arrival
    // and leave the loop below waiting.
    vanArrived = false;
    pathRunner->PrepareRunIn();
    pathRunner->RunIn(driveInTime, [this] { OnArrived(); });
    if (_vanAnimation)
    {
        _vanAnimation->StartRun(driveInTime);
    }
    while (!vanArrived)
    {
        co_await Engine::NextFrame{};
    }
}

void GetawayVan::OnArrived()
{
    vanArrived = true;
    if (zombieKiller)
    {
        zombieKiller->SetActive(false);
    }
    // In turret mode nobody leaves the van and no banner shows; the zombies still get ready.
    const bool turret = TurretMode();
    if (!turret && _vanAnimation)
    {
        // With an animation the crew comes out when it calls back; without one, at once.
        _vanAnimation->ShowArrivalAnimation([this] { SpawnScavengers(); });
    }
    else if (!turret)
    {
        SpawnScavengers();
    }
    ReadyZombies();
    if (!turret)
    {
        StartRoutine(ProtectBanner());
    }
}

void GetawayVan::SpawnScavengers()
{
    // Set even when there is no crew to spawn, because PlayStart takes it as the sign that the
    // arrival is over.
    occupantsReleased_ = true;
    VanCrew* crew = VanCrew::Source();
    if (crew == nullptr)
    {
        return;
    }
    if (ChaseMode())
    {
        crew->SpawnPrey();
    }
    else
    {
        crew->SpawnScavengers(transform()->position(), false);
    }
}

Engine::Routine GetawayVan::ProtectBanner()
{
    if (VanBanner* banner = VanBanner::Source())
    {
        banner->ShowProtect(true);
    }
    co_await Engine::WaitForSeconds{2};
    // Looked up again, since the banner may have gone or been replaced during the two seconds.
    if (VanBanner* banner = VanBanner::Source())
    {
        banner->ShowProtect(false);
    }
}

Engine::Routine GetawayVan::DoOutro()
{
    // Only the other modes send scavengers out for a last time; turret and chase levels drive away
    // directly.
    if (!TurretMode() && !ChaseMode())
    {
        if (VanCrew* crew = VanCrew::Source())
        {
            crew->SpawnScavengers(transform()->position(), true);
        }
        co_await Engine::NextFrame{};
        float waited = 0;
        // Waits for the scavengers to be gone, but no longer than the limit, so one that gets
        // stuck cannot hold up the end of the level. The crew is fetched anew each frame because
        // it may vanish meanwhile.
        while (VanCrew::Source() != nullptr && VanCrew::Source()->AnyScavengers() &&
               waited < TOO_LONG_TO_WAIT)
        {
            co_await Engine::NextFrame{};
            waited += Engine::Time::deltaTime();
        }
    }
    co_await DriveAway();
}

Engine::Routine GetawayVan::DriveAway()
{
    if (pathRunner)
    {
        pathRunner->RunOut(driveOutTime);
    }
    // Waits by the clock and not for the runner, so the outro lasts the same time when there is
    // none.
    co_await Engine::WaitForSeconds{driveOutTime};
}

void GetawayVan::SpawnDefensiveVanShockwave(
    std::shared_ptr<const Constants::AreaEffectDef> areaEffectDef)
{
    if (areaEffectDef == nullptr)
    {
        return;
    }
    // Without a running level to own the effect, the shockwave is left out.
    if (Constants::RunLevel* level = Constants::RunLevel::Source())
    {
        level->SpawnAreaEffect(std::move(areaEffectDef), transform()->position());
    }
}

void GetawayVan::TurretIntroStart()
{
    // The cast gives null both for an empty handle and for a turret of another kind, and the call
    // is then skipped.
    if (auto* gun = dynamic_cast<MiniGunModel*>(_turret.get()))
    {
        gun->IntroStart();
    }
}

void GetawayVan::TurretMuzzleFlare()
{
    if (auto* gun = dynamic_cast<MiniGunModel*>(_turret.get()))
    {
        gun->MuzzleFlare();
    }
}
