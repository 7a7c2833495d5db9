#pragma once
// What the game states call of the parts of a run that live above this folder, beyond the HUD
// and the in-run interface (game/InRunServices.h): the profile's server commands (meta), the
// mission trackers and analytics reports (meta and commerce), the music, looks and effects of a
// level (effects and gadgets), and the enemies' tentacle spawner, chase crew, van minigun and
// the zombie a kill camera replays. Each part installs its side; while one is missing its
// calls are passed over and its questions answer as a level without that part would.

#include <any>
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/RunHooks.h"
#include "game/GameStateManager.h"
#include "platform/engine/Routine.h"

class Pawn;
struct HealthChangeDescriptor;

namespace GameFlow
{
// The music the states start, always with its intro cue.
enum class MusicTag
{
    Tools,
    Rage,
    EndOfStage,
    EndOfChapter,
};

// The player profile's commands of a run.
class RunMeta : public Constants::RunSource<RunMeta>
{
public:
    using WheelDone = std::function<void(std::any wheelDef, int selected)>;
    using GameEndDone =
        std::function<void(bool ok, int cash, int gold, int perkoins, int xp, int stars)>;

    virtual ~RunMeta() = default;
    virtual int GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const = 0;
    // "request wheel choices"; `done` gets the profile's wheel definition (handed on
    // untouched: a PlayerProfile::WheelDefinition) and the selected segment, or nothing and -1
    // on an error.
    virtual void RequestWheelSegments(std::string hordeId, int waveIndex, WheelDone done) = 0;
    // "game end"; `done` is called whatever the answer.
    virtual void RequestGameEnd(int chapterId, bool completed, GameEndDone done) = 0;
};

// The mission trackers of the profile and the analytics reports of a run.
class RunReports : public Constants::RunSource<RunReports>
{
public:
    virtual ~RunReports() = default;
    virtual void InstantiateMissionTrackers() = 0;
    virtual void ReportWaveStart(int chapterId, int waveIndex) = 0;
    virtual void ReportWaveEnd(int chapterId, int waveIndex, bool win,
                               const GameDataManager::WaveData& wave) = 0;
    virtual void ReportWaveContinue(GameStateManager::RestartMode mode) = 0;
    virtual void ReportChapterEnd(int chapterId, int cash, int gold, int perkoins, int xp) = 0;
    // `currency` is "Cash", "Gold" or "Perkoin".
    virtual void ReportGetCurrency(std::string currency, int amount, std::string source) = 0;
};

// The level's music, sounds, looks and effects as the states drive them.
class RunEffects : public Constants::RunSource<RunEffects>
{
public:
    virtual ~RunEffects() = default;
    virtual void PlayMusic(MusicTag tag) = 0;
    // The tag's intro, cutting the music that plays short over `transitionTime` seconds.
    virtual void PlayMusicFastTransition(float transitionTime, MusicTag tag) = 0;
    // Ends when the music has faded (at once when none plays).
    virtual Engine::RoutineHandle StopMusic(float fadeSeconds) = 0;
    virtual void StopAllSounds() = 0;
    // The named sound asset on the 2D dub bus.
    virtual void PlayDub(std::string sound, int priority) = 0;
    virtual void PickRandomShaderPreset() = 0;
    virtual void ApplyShaderPreset() = 0;
    virtual void InstantiateShaderSceneObjects() = 0;
    virtual void ClearDamagePopups() = 0;
    // Puts the shared screen-shake amplitude back to rest for a new level.
    virtual void ResetShake() = 0;
    // The menus' loading bar in its meta mode with its black screen.
    virtual void ShowMetaLoading() = 0;
};

// The gadgets that act on the whole level: the level's air strike and the disco.
class RunGadgets : public Constants::RunSource<RunGadgets>
{
public:
    virtual ~RunGadgets() = default;
    virtual void AirStrikePlayUpdate(float deltaTime) = 0;
    // A running strike finishes on its own.
    virtual void AirStrikePlayEnd() = 0;
    virtual bool DiscoRunning() const = 0;
    virtual void ResetDisco() = 0;
};

// The enemies' parts of a run beyond the horde and the van (game/EnemyServices.h).
class RunEnemies : public Constants::RunSource<RunEnemies>
{
public:
    virtual ~RunEnemies() = default;
    virtual void InitializeTentacles() = 0;
    // Starts the stage's tentacle horde; without one the spawner has finished at once.
    virtual void TrySpawnTentacles() = 0;
    virtual bool TentaclesFinished() const = 0;

    // The chase mode's crew. A level that has none plays its waves out as the other modes
    // do, so that no wave is won before it was played.
    virtual bool HasCrew() const = 0;
    virtual bool AllCrewEscaped() const = 0;
    virtual bool AnyCrewDead() const = 0;
    virtual void HealCrew() = 0;
    virtual void SpawnCrewShockwave() = 0;

    // The van's minigun.
    virtual void TurretOutroStart() = 0;
    // The wreck sequence with its own game-over epilogue.
    virtual Engine::RoutineHandle TurretLoseSequence() = 0;

    // The kill camera's zombie: whether the pawn is one and is seen, its body thrown by a
    // force at a point (animation stopped, ragdoll woken) and its death grunt.
    virtual bool IsVisibleZombie(const Pawn& pawn) const = 0;
    virtual void ThrowBody(Pawn& pawn, glm::vec3 force, glm::vec3 point) = 0;
    virtual void PlayDeathGrunt(Pawn& pawn) = 0;
};

}  // namespace GameFlow
