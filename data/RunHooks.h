#pragma once
// What the chapter run state and the in-run tools reach of the parts of the game above the
// definitions: the player's record and the match being played (the profile), and, in a level,
// the sniper, the shared turret settings, the van, the horde, the front end and the level
// controller. Each higher part installs its implementation; while none is installed the run
// state and the tools pass that part over.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace Engine
{
class Component;
}
namespace Kv4
{
class Dataset;
class DataSection;
}  // namespace Kv4

namespace Constants
{
class AmmoTool;
class Ricochet;
class AreaEffectDef;

// One installed implementation of an interface, or none.
template <class T>
class RunSource
{
public:
    static T* Source() { return source_; }
    // A later call replaces the source; null removes it.
    static void SetSource(T* source) { source_ = source; }

private:
    static inline T* source_ = nullptr;
};

// The player's record and the match being played.
class RunProfile : public RunSource<RunProfile>
{
public:
    virtual ~RunProfile() = default;
    virtual std::int32_t xp() const = 0;
    virtual std::int32_t GetLastChapterUnlocked() const = 0;
    virtual float GetPerkTotal(std::string_view perkClass, bool maxedOut,
                               bool asPercentage) const = 0;
    // The user dataset once it is ready, else null.
    virtual Kv4::Dataset* userData() const = 0;
    // The user dataset's section "saveGameData", or null.
    virtual Kv4::DataSection* savedGameData() const = 0;
    // The chapter id of the match being played (0 without one).
    virtual std::int32_t matchChapterId() const = 0;
    // The scene file of the map of the match being played (empty without one).
    virtual std::string matchScene() const { return {}; }
    // The developer switch that has a zombie reaching the van burst on it at once.
    virtual bool zombiesRunAtVan() const { return false; }
};

// The local sniper and its rifle, while one exists.
class RunSniper : public RunSource<RunSniper>
{
public:
    virtual ~RunSniper() = default;
    // Puts a gadget on the wheel; slot -1 takes the first free slot. Answers the slot used,
    // -1 when none.
    virtual std::int32_t AddGadget(std::int32_t slot, const std::string& id,
                                   std::int32_t level) = 0;
    virtual void SetRailgunMode(bool on) = 0;
    virtual void SetRicochetTool(std::shared_ptr<const Ricochet> tool) = 0;
};

// The settings every turret of the level shares.
class RunTurrets : public RunSource<RunTurrets>
{
public:
    virtual ~RunTurrets() = default;
    // A held tool of the same id is replaced.
    virtual void AddAmmoTool(std::shared_ptr<const AmmoTool> tool) = 0;
    virtual void SetRailgunMode(bool on) = 0;
    virtual void SetRicochetTool(std::shared_ptr<const Ricochet> tool) = 0;
    virtual void SetFireRateMult(float mult) = 0;
    virtual void SetRangeMult(float mult) = 0;
    virtual void SetTurnRateMult(float mult) = 0;
    virtual void SetBonusAmmoClip(std::int32_t clip) = 0;
    // Railgun off, no ricochet tool, no ammunition tools.
    virtual void ResetTurretAmmo() = 0;
};

// The van of the level, while it has one.
class RunVan : public RunSource<RunVan>
{
public:
    virtual ~RunVan() = default;
    virtual void ApplyReflectDamageTool(float multiplier) = 0;
    virtual void ShowDamageReflectUpgrade(std::int32_t level) = 0;
    virtual void ApplyHpIncreaseTool(std::int32_t extraHp) = 0;
    virtual void ShowHealthBoostUpgrade(std::int32_t level) = 0;
    virtual void Repair(float percentage) = 0;
    virtual void ApplyHealthRegenTool(float amount) = 0;
};

// The current horde of the level.
class RunHorde : public RunSource<RunHorde>
{
public:
    virtual ~RunHorde() = default;
    virtual std::int32_t CurrentWaveIndex() const = 0;
    // Continues at that wave, clamped into the horde's waves.
    virtual void CustomWave(std::int32_t waveIdx) = 0;
};

// The menus' start of a chapter.
class RunFrontEnd : public RunSource<RunFrontEnd>
{
public:
    virtual ~RunFrontEnd() = default;
    virtual void ShowCommunicatingModal() = 0;
    virtual void HideCommunicatingModal() = 0;
    virtual void OnSelectChapter(std::int32_t chapterId) = 0;
    // Calls `done` with the success once the start has been answered.
    virtual void RequestStartGame(std::function<void(bool)> done) = 0;
};

// Something a shot can hit.
class ShotTarget
{
public:
    virtual ~ShotTarget() = default;
    virtual glm::vec3 position() const = 0;
    virtual void OnAreaEffectEnter(std::shared_ptr<const AreaEffectDef> def,
                                   glm::vec3 position) = 0;
};

// The part of a shot's damage event that a ricochet changes in place as it travels; the
// game's event carries the rest of the hit on to every bounce.
struct ShotDamage
{
    ShotDamage() = default;
    ShotDamage(const ShotDamage&) = default;
    ShotDamage& operator=(const ShotDamage&) = default;
    virtual ~ShotDamage() = default;

    std::int32_t amount = 0;
    glm::vec3 hitPoint{0.0f};
    bool headshot = false;
};

// A zombie a ricochet can reach.
class RicochetZombie : public ShotTarget
{
public:
    using Damage = ShotDamage;
    // False once the zombie has left the game.
    virtual bool exists() const = 0;
    virtual void OnTakeDamage(Damage& damage) = 0;
};

// The level during play: its controller runs the routines of ammunition and ricochets.
class RunLevel : public RunSource<RunLevel>
{
public:
    virtual ~RunLevel() = default;
    // The component the level's routines run on; null without a level.
    virtual Engine::Component* controller() = 0;
    // The game state machine exists and is in play.
    virtual bool InPlay() const = 0;
    virtual bool Paused() const = 0;
    // The nearest zombie to `from` in the game within `radius` that is neither `from` nor
    // excluded; it joins `excluded`. Null when there is none.
    virtual std::shared_ptr<RicochetZombie> GetClosestZombie(
        const RicochetZombie& from, float radius,
        std::vector<std::shared_ptr<RicochetZombie>>& excluded) = 0;
    virtual void PlayRicochetSound(glm::vec3 position) = 0;
    // Spawns the effect's template at `position`, unrotated, as the local sniper's.
    virtual void SpawnAreaEffect(std::shared_ptr<const AreaEffectDef> def, glm::vec3 position) = 0;
};

}  // namespace Constants
