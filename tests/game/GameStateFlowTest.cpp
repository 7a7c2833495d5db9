// The game states driven for real on the built-in level "Docks" on the virtual clock: the
// order of the states through waves and stages to the game end, the continue offer, the
// clearing of the resume save on every lost wave, the van turret forced by a machine-gun
// rifle, server answers awaited as long as they take, and a set-up without a sniper.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Sniper.h"
#include "effects/AudioController.h"
#include "effects/RunEffectsLink.h"
#include "effects/SharedShake.h"
#include "effects/ScreenFader.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateManager.h"
#include "game/InRunServices.h"
#include "game/Pawn.h"
#include "game/Rifle.h"
#include "game/RifleSeries.h"
#include "game/RunFlowServices.h"
#include "game/SniperPlayer.h"
#include "meta/RunReportsLink.h"
#include "meta/MetaAnalytics.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::World;
using State = GameStateManager::State;
using RestartMode = GameStateManager::RestartMode;

// Every call the states make of the doubles, prefixed by the state the machine was in.
struct Log
{
    // Each entry is the state's name, a space and the call, such as "Play hud.PlayEnd". The state
    // names contain no space, so the first space separates the two parts.
    std::vector<std::string> lines;
    void Add(const std::string& what)
    {
        // The state is read at the moment of the call. A call made while a state is still leaving
        // therefore carries the old state's name, as "Play hud.PlayEnd" does. The names are
        // indexed by the enumerator's value, so that table must follow the order of the enum.
        const auto state = GameStateManager::instance()->DebugState();
        lines.push_back(std::string(GameStateManager::kStateNames[static_cast<int>(state)]) + " " +
                        what);
    }
    // The states in the order they made calls, repeats of the same state folded.
    std::vector<std::string> States() const
    {
        // The lines "Setup a", "Setup b", "Play c" give Setup, Play. A state that makes no logged
        // call does not appear, so an expected list must leave it out.
        std::vector<std::string> states;
        for (const auto& line : lines)
        {
            const std::string state = line.substr(0, line.find(' '));
            if (states.empty() || states.back() != state)
            {
                states.push_back(state);
            }
        }
        return states;
    }
    int Count(const std::string& line) const
    {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    // Matches any part of an entry, for calls whose state at that moment is not fixed, such as a
    // sound that may come after the state has changed.
    bool Contains(const std::string& part) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// Waits the given number of frames and then ends. With 0 it ends without waiting.
Engine::Routine Frames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        co_await Engine::NextFrame{};
    }
}
// Takes the place of a screen that stays up for some frames. It runs on the state manager, so it
// counts as one of the manager's own routines, and the test that starts a new run during an old
// wheel screen depends on that.
Engine::RoutineHandle Screen(int frames = 1)
{
    return GameStateManager::instance()->StartRoutine(Frames(frames));
}
// The callback is taken by value because the coroutine goes on after the call that created it has
// returned. The one-frame wait makes the answer arrive after the offer has been made, not from
// inside it.
Engine::Routine AnswerRestart(std::function<void(RestartMode)> done, RestartMode mode)
{
    co_await Engine::NextFrame{};
    done(mode);
}

// The two flags decide the detours before play: the wheel and the tool choice. A default one is a
// plain wave that goes from its start directly to the protect step.
struct WaveSpec
{
    bool wheel = false;
    bool upgrades = false;
};

// A horde whose wave clears itself half a second into play unless zombies are held.
class TestHorde final : public GameFlow::HordeSpawnerOps, public GameFlow::HordeInfo
{
public:
    explicit TestHorde(std::vector<WaveSpec> w) : waves(std::move(w)) {}
    std::vector<WaveSpec> waves;
    // Zero-based position in the wave list. The wheel and upgrade queries use it unchecked, so it
    // has to stay below the number of waves.
    int index = 0;
    float timer = 0;
    // Keeps the wave open whatever the timer says. Tests set it once play has begun, when they
    // want the wave to end by other means or not at all.
    bool holdZombies = false;

    void SpawnInitialZombies() override {}
    void Update(float dt) override { timer += dt; }
    bool AreAllZombiesDead() const override { return !holdZombies && timer >= 0.5f; }
    // The spawner and its info are one object, so a step to the next wave is seen at once by the
    // queries for wave number, wheel and upgrades.
    HordeInfo& Horde() override { return *this; }
    void ResetWave() override { timer = 0; }
    // Has no upper bound of its own; the caller must first ask whether waves remain. With three
    // waves that answer is yes at index 0 and 1 and no at 2. The timer restarts so that the new
    // wave also gets its half second.
    void NextWave() override
    {
        ++index;
        timer = 0;
    }
    void ResetTime(float) override {}
    Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef&) override { return nullptr; }
    void SpawnMiniZombies(glm::vec3, int, const Constants::ZombieDef&) override {}

    std::string Id() const override { return "test_horde"; }
    int CurrentWaveNumber() const override { return index + 1; }
    bool ShowUpgrades() const override { return waves[index].upgrades; }
    bool ShowWheel() const override { return waves[index].wheel; }
    bool ShowInterstitial() const override { return false; }
    bool AnyWavesRemaining() const override { return index < static_cast<int>(waves.size()) - 1; }
    void Reset() override { index = 0; }
    // Returned by reference, so the empty list is static and outlives the call.
    const Constants::DefList<Constants::ZombieWaveDef>& Waves() const override
    {
        static const Constants::DefList<Constants::ZombieWaveDef> none;
        return none;
    }
    std::int32_t CurrentWaveIndex() const override { return index; }
    void CustomWave(std::int32_t waveIdx) override
    {
        // Requests outside the list are pulled to its ends: with three waves, 7 becomes 2 and -1
        // becomes 0.
        index = std::clamp(waveIdx, 0, static_cast<int>(waves.size()) - 1);
    }
};

class TestVan final : public GameFlow::VanOps
{
public:
    explicit TestVan(Log& l) : log(l) {}
    Log& log;
    // Tests set this to 0 to destroy the van. Damage stops at 0 and repairs stop at 100.
    int health = 100;
    bool hasPath = true;

    void SetupStart() override {}
    Engine::Routine DoIntro() override
    {
        log.Add("van.DoIntro");
        co_await Engine::NextFrame{};
    }
    // The co_return makes this a coroutine that is over as soon as it runs, so the outro adds no
    // frames. The intro takes one frame.
    Engine::Routine DoOutro() override
    {
        log.Add("van.DoOutro");
        co_return;
    }
    Engine::Routine DriveAway() override
    {
        log.Add("van.DriveAway");
        co_return;
    }
    void ReadyIntro() override { log.Add("van.ReadyIntro"); }
    bool ShowIntro() const override { return hasPath; }
    void TakeDamage(int damage, glm::vec3) override { health = std::max(0, health - damage); }
    void Kill() override { health = 0; }
    void PlayStart() override {}
    void UpdateHealthBar() override { log.Add("van.UpdateHealthBar"); }
    void SpawnDefensiveVanShockwave(std::shared_ptr<const Constants::AreaEffectDef>) override
    {
        log.Add("van.Shockwave");
    }
    int currentHealth() const override { return health; }
    int maxHealth() const override { return 100; }
    glm::vec3 IntroCameraLookPos() const override { return {0, 1, 10}; }
    Engine::Transform* vanPivot() const override { return nullptr; }
    Engine::Transform* turretHolder() const override { return nullptr; }
    Engine::Component* turret() const override { return nullptr; }
    void TurretIntroStart() override {}
    void ApplyReflectDamageTool(float) override {}
    void ShowDamageReflectUpgrade(std::int32_t) override {}
    void ApplyHpIncreaseTool(std::int32_t) override {}
    void ShowHealthBoostUpgrade(std::int32_t) override {}
    // The argument is a fraction of full health: 0.5 is logged as 50 and adds 50 points, capped at
    // 100. A destroyed van is thus back at 50 after a continue, which the test of the continue
    // limit checks.
    void Repair(float percentage) override
    {
        log.Add("van.Repair " + std::to_string(static_cast<int>(percentage * 100)));
        health = std::min(100, health + static_cast<int>(percentage * 100));
    }
    void ApplyHealthRegenTool(float) override {}
};

class TestHud final : public GameFlow::LevelHud
{
public:
    explicit TestHud(Log& l) : log(l) {}
    Log& log;
    // Counted instead of logged, since this call comes for each step of play and would flood the
    // log.
    int playUpdates = 0;
    void SetupStart() override { log.Add("hud.SetupStart"); }
    void WaveStart() override { log.Add("hud.WaveStart"); }
    void PlayStart() override { log.Add("hud.PlayStart"); }
    void PlayUpdate(float) override { ++playUpdates; }
    void PlayEnd() override { log.Add("hud.PlayEnd"); }
    glm::vec3 getReticleCenter() const override { return {0.5f, 0.5f, 0}; }
    void SetAutoAimMeter(float) override {}
    void ShowThermal(bool) override {}
    void Show16BitRender(bool) override {}
    void Show8BitRender(bool) override {}
    void Shake(float, float) override {}
    void HideGadgetButtons() override {}
    void ShowDisco() override { log.Add("hud.ShowDisco"); }
    void HideDisco() override {}
    void CheckCallout(int, int, const std::vector<int>&, bool) override {}
};

class TestUi final : public GameFlow::LevelUi
{
public:
    explicit TestUi(Log& l) : log(l) {}
    Log& log;
    // The answer given to each continue offer. Tests that want the run to end at the offer change
    // it before the start.
    RestartMode restartChoice = RestartMode::Continue_Gold;
    int wheelFrames = 1;
    std::function<void()> endOfStage;

    void SetupStart() override { log.Add("ui.SetupStart"); }
    void ShowProtect(bool) override {}
    Engine::RoutineHandle ShowWaveClear() override { return Shown("ui.WaveClear"); }
    Engine::RoutineHandle ShowStageClear() override { return Shown("ui.StageClear"); }
    Engine::RoutineHandle ShowChapterClear() override { return Shown("ui.ChapterClear"); }
    Engine::RoutineHandle ShowGameOver() override { return Shown("ui.GameOver"); }
    Engine::RoutineHandle ShowStoryScreen(std::string comic) override
    {
        return Shown("ui.Story " + comic);
    }
    Engine::RoutineHandle ShowToolSelection() override { return Shown("ui.ToolSelection"); }
    Engine::RoutineHandle ShowWheel(std::any wheelDef, int selected) override
    {
        // The pointer form of the cast gives null for an empty or differently typed value instead
        // of throwing, and the entry then shows "?".
        const auto* text = std::any_cast<std::string>(&wheelDef);
        log.Add("ui.Wheel " + (text ? *text : std::string("?")) + " " + std::to_string(selected));
        return Screen(wheelFrames);
    }
    // The callback is kept, not called. The stage is left when the next stage is announced as
    // ready, so this screen ends only after that second call.
    void ShowEndOfStageScreen(std::function<void()> done) override
    {
        log.Add("ui.EndOfStage");
        endOfStage = std::move(done);
    }
    void ShowNextStageReady() override
    {
        log.Add("ui.NextStageReady");
        // If the announcement comes before the screen has been shown, no callback is stored yet,
        // and calling an empty function would throw.
        if (endOfStage)
        {
            endOfStage();
        }
    }
    Engine::RoutineHandle ShowEndlessRestart(std::function<void(RestartMode)> done) override
    {
        log.Add("ui.ContinueOffer");
        // The returned handle lets the state wait for the answer, which the routine delivers one
        // frame later.
        return GameStateManager::instance()->StartRoutine(
            AnswerRestart(std::move(done), restartChoice));
    }
    void ShowChapterSummaryScreen(std::function<void()> done) override
    {
        log.Add("ui.ChapterSummary");
        // Answered inside the call, so the summary does not hold up the run.
        done();
    }
    Engine::RoutineHandle TryShowInterstitial(std::string placementID,
                                              std::function<void(bool)>) override
    {
        // The empty handle leaves nothing to wait for and the callback is not used, so the run
        // goes straight on to the next wave.
        log.Add("ui.Interstitial " + placementID);
        return {};
    }
    void StartCheckLoseConnection() override { log.Add("ui.StartConnectionWatch"); }
    void StopCheckLoseConnection() override { log.Add("ui.StopConnectionWatch"); }

private:
    Engine::RoutineHandle Shown(const std::string& what)
    {
        log.Add(what);
        return Screen();
    }
};

// The profile's commands answer only when the test says so, unless `autoAnswer` is set.
class TestMeta final : public GameFlow::RunMeta, public GameFlow::RunReports
{
public:
    // One object takes both roles, the profile's requests and the run's reports, so their entries
    // appear in the log in the order they were made.
    explicit TestMeta(Log& l) : log(l) {}
    Log& log;
    bool autoAnswer = true;
    // With -1 the wheel request is answered as failed: the definition is then empty. Any other
    // value is passed on with a text as the definition.
    int wheelSelected = 2;
    WheelDone pendingWheel;
    GameEndDone pendingGameEnd;

    void InstantiateMissionTrackers() override { log.Add("meta.MissionTrackers"); }
    int timesPlayed = 0;
    int GetChapterTimesPlayed(const Constants::ChapterDef&) const override { return timesPlayed; }
    void RequestWheelSegments(std::string hordeId, int waveIndex, WheelDone done) override
    {
        log.Add("meta.WheelRequest " + hordeId + " " + std::to_string(waveIndex));
        // Stored before the flag is looked at, so that an automatic answer and one given later by
        // the test take the same path.
        pendingWheel = std::move(done);
        if (autoAnswer)
        {
            AnswerWheel();
        }
    }
    void AnswerWheel()
    {
        // The callback is moved out and the member emptied before the call. If the callback makes
        // a new request, that one stays stored and is not wiped out afterwards. A request must be
        // pending, since calling an empty function throws.
        auto done = std::move(pendingWheel);
        pendingWheel = nullptr;
        done(wheelSelected == -1 ? std::any() : std::any(std::string("wheelDef")), wheelSelected);
    }
    void RequestGameEnd(int chapterId, bool completed, GameEndDone done) override
    {
        log.Add("meta.GameEnd " + std::to_string(chapterId) + (completed ? " complete" : " lost"));
        pendingGameEnd = std::move(done);
        if (autoAnswer)
        {
            AnswerGameEnd();
        }
    }
    void AnswerGameEnd()
    {
        auto done = std::move(pendingGameEnd);
        pendingGameEnd = nullptr;
        // The first two amounts come back in the run's reports: 120 as the chapter's cash and 3 as
        // the gold. Tests check exactly these values.
        done(true, 120, 3, 0, 40, 2);
    }
    void ReportWaveStart(int, int waveIndex) override
    {
        log.Add("meta.WaveStart " + std::to_string(waveIndex));
    }
    void ReportWaveEnd(int, int waveIndex, bool win, const GameDataManager::WaveData&) override
    {
        log.Add("meta.WaveEnd " + std::to_string(waveIndex) + (win ? " won" : " lost"));
    }
    void ReportWaveContinue(RestartMode mode) override
    {
        log.Add("meta.Continue " + std::to_string(static_cast<int>(mode)));
    }
    void ReportChapterEnd(int, int cash, int, int, int) override
    {
        log.Add("meta.ChapterEnd " + std::to_string(cash));
    }
    void ReportGetCurrency(std::string currency, int amount, std::string source) override
    {
        log.Add("meta.Currency " + currency + " " + std::to_string(amount) + " " + source);
    }
};

class TestEffects final : public GameFlow::RunEffects
{
public:
    explicit TestEffects(Log& l) : log(l) {}
    Log& log;
    // The tag is logged as its number, so an entry such as "fx.Music 0" depends on the order of
    // the enumerators.
    void PlayMusic(GameFlow::MusicTag tag) override
    {
        log.Add("fx.Music " + std::to_string(static_cast<int>(tag)));
    }
    void PlayMusicFastTransition(float, GameFlow::MusicTag tag) override
    {
        log.Add("fx.FastMusic " + std::to_string(static_cast<int>(tag)));
    }
    Engine::RoutineHandle StopMusic(float) override { return {}; }
    void StopAllSounds() override {}
    void PlayDub(std::string sound, int) override { log.Add("fx.Dub " + sound); }
    void PickRandomShaderPreset() override { log.Add("fx.PickShader"); }
    void ApplyShaderPreset() override {}
    void InstantiateShaderSceneObjects() override {}
    void ClearDamagePopups() override {}
    void ResetShake() override { log.Add("fx.ResetShake"); }
    void ShowMetaLoading() override { log.Add("fx.MetaLoading"); }
};

class TestEnemies final : public GameFlow::RunEnemies
{
public:
    explicit TestEnemies(Log& l) : log(l) {}
    Log& log;
    // These flags drive the chase mode. Without a crew the other two must not decide the wave,
    // however they are set.
    bool crew = true;
    bool escaped = false;
    bool crewDead = false;
    bool visibleZombie = true;
    void InitializeTentacles() override {}
    void TrySpawnTentacles() override {}
    bool TentaclesFinished() const override { return true; }
    bool HasCrew() const override { return crew; }
    bool AllCrewEscaped() const override { return escaped; }
    bool AnyCrewDead() const override { return crewDead; }
    void HealCrew() override { log.Add("crew.Heal"); }
    void SpawnCrewShockwave() override { log.Add("crew.Shockwave"); }
    void TurretOutroStart() override { log.Add("turret.Outro"); }
    Engine::RoutineHandle TurretLoseSequence() override { return Screen(); }
    bool IsVisibleZombie(const Pawn&) const override { return visibleZombie; }
    void ThrowBody(Pawn&, glm::vec3 force, glm::vec3) override
    {
        // Separates a hard throw from a weaker push: a force of length 35 or more is logged as
        // thrown. The replay test looks for that entry, so a weaker push would not satisfy it.
        log.Add(glm::length(force) >= 35.0f ? "zombie.Thrown" : "zombie.Nudged");
    }
    void PlayDeathGrunt(Pawn&) override { log.Add("zombie.Grunt"); }
};

class TestFader final : public LevelScreenFader
{
public:
    explicit TestFader(Log& l) : log(l) {}
    Log& log;
    void SetLevel(float) override {}
    Engine::RoutineHandle FadeTo(float level, float) override
    {
        // The target level decides the entry: above one half is a fade in, anything else a fade
        // out. No fading takes place and the empty handle leaves nothing to wait for.
        log.Add(level > 0.5f ? "fade.In" : "fade.Out");
        return {};
    }
    Engine::RoutineHandle FadeSaturation(float, float, float) override { return {}; }
};

class TestProfile final : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 1; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    // This profile has neither user data nor a saved game, so both pointers are null throughout a
    // run.
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 1; }
};

class GameStateFlowTest : public TestSupport::FreshWorld
{
protected:
    GameStateFlowTest()
    {
        GameFlow::RegisterComponentTypes();
        Constants::SniperRifles::Install();
        Constants::Load();
        // Added after the constants are loaded, for the shockwave the van is asked to fire after a
        // continue.
        auto shockwave = std::make_shared<Constants::AreaEffectDef>();
        shockwave->name = "VanContinueExplosion_L0";
        Constants::areaEffectList.push_back(shockwave);
        // No continues by default, so a lost wave leads straight to the end of the run. Tests that
        // want offers raise the limit before they start it.
        Constants::GameGlobals::maxRestarts = 0;
        Constants::GameGlobals::continueVanHPRefillPerc = 0.5f;
        // Kept short so that the delayed fade of the forced turret falls within the first frames
        // of play.
        Constants::GameGlobals::minigunFadeInDelay = 0.2f;
        Constants::GameGlobals::minigunFadeInTime = 0.3f;
        Constants::RunProfile::SetSource(&profile);
        GameFlow::LevelHud::SetSource(&hud);
        GameFlow::LevelUi::SetSource(&ui);
        GameFlow::RunMeta::SetSource(&meta);
        GameFlow::RunReports::SetSource(&meta);
        GameFlow::RunEffects::SetSource(&fx);
        GameFlow::RunEnemies::SetSource(&enemies);
        LevelScreenFader::SetSource(&fader);
        GameFlow::VanOps::SetInstance(&van);
        GameFlow::EnemyServices::hordeSpawnerFactory =
            [this](std::shared_ptr<Constants::StageDef> stage)
        {
            // A missing stage uses the first entry, and an index past the end uses the last: with
            // two entries, stage index 2 gets entry 1.
            auto made = std::make_unique<TestHorde>(stageWaves[std::min<std::size_t>(
                stage ? stage->index() : 0, stageWaves.size() - 1)]);
            // A plain pointer to what the run owns. It is replaced each time a spawner is made and
            // is valid only while the run keeps that spawner.
            horde = made.get();
            return std::unique_ptr<GameFlow::HordeSpawnerOps>(std::move(made));
        };
    }
    ~GameStateFlowTest() override
    {
        // The world goes first, while the doubles are still registered, because its objects may
        // call them as they end. Only then are the sources cleared. The doubles are members of
        // this fixture, so a source left set would point at a destroyed object.
        World::Reset();
        GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
        GameFlow::VanOps::SetInstance(nullptr);
        LevelScreenFader::SetSource(nullptr);
        GameFlow::RunEffects::SetSource(nullptr);
        // The amplitude is static and one test sets it by hand, so it is put back for the tests
        // that follow.
        SharedShake::amplitude = 0;
        GameFlow::RunEnemies::SetSource(nullptr);
        GameFlow::RunMeta::SetSource(nullptr);
        GameFlow::RunReports::SetSource(nullptr);
        GameFlow::LevelUi::SetSource(nullptr);
        GameFlow::LevelHud::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
        Constants::ChapterDefs.clear();
        Constants::GameGlobals::maxRestarts = 0;
        Constants::Sniper::loadRifles = nullptr;
    }

    // Chapter 1 on the Docks level with one stage per entry of `stageWaves`.
    void StartRun(GameMode mode)
    {
        auto chapter = std::make_shared<Constants::ChapterDef>();
        chapter->id = 1;
        chapter->gameMode = mode;
        chapter->vanHealth = 100;
        chapter->comicIntro = "intro_comic";
        chapter->rewardMultiplier = 1;
        for (std::size_t s = 0; s < stageWaves.size(); ++s)
        {
            auto stage = std::make_shared<Constants::StageDef>();
            // Stage ids start at 1, while the spawner factory looks its waves up by the stage's
            // zero-based index.
            stage->id = static_cast<int>(s) + 1;
            stage->sceneName = "Docks";
            chapter->stages.push_back(stage);
        }
        Constants::ChapterDefs = {chapter};
        // The list must exist before the gear can be set on its first record, the local sniper. A
        // failed assertion here returns from this method only; the calling test continues.
        ASSERT_TRUE(GamePlayer::AssemblePlayerList());
        GamePlayer::players.front()->persona.gearID = rifle;
        GamePlayer::players.front()->persona.gearLevel = 0;
        GameDataManager::instance()->PrepareForChapter();
        GameSceneLoader* loader = GameSceneLoader::Instance();
        ASSERT_NE(loader, nullptr);
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        ASSERT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        // The scene was loaded directly and not through the loader, so the loader has to be told
        // by hand which level is up.
        loader->thisLevel = "Docks";
        // Runs when the level is loaded but the machine has not started, the point at which a test
        // can still change what set-up will find.
        if (beforeStart)
        {
            beforeStart();
        }
        // Fetched anew for each start: tests that loop over cases reset the world in between, and
        // a pointer from before the reset must not be used.
        gsm = GameStateManager::instance();
        gsm->Initialize();
    }

    // Steps until the machine rests in `state` outside a transition, at most `frames` frames.
    bool RunTo(State state, int frames = 3000)
    {
        // The state alone is not enough. While play's exit waits out its two seconds the machine
        // still reports Play, and only the transition flag shows that it is already leaving.
        return World::RunUntil(
            [&] { return gsm->DebugState() == state && !gsm->machine()->inTransition(); }, frames);
    }

    int Cleared() const
    {
        // The clearing of the save is observed through its console line, compared as a whole. A
        // test with several cases must empty the console between them or the counts add up.
        return static_cast<int>(std::count_if(console.lines.begin(), console.lines.end(),
                                              [](const auto& l)
                                              { return l.text == "Game Data Cleared"; }));
    }

    // Must stay declared before the doubles. Members are built in order of declaration, and each
    // double keeps a reference to this log.
    Log log;
    TestHud hud{log};
    TestUi ui{log};
    TestMeta meta{log};
    TestEffects fx{log};
    TestEnemies enemies{log};
    TestFader fader{log};
    TestVan van{log};
    TestProfile profile;
    TestHorde* horde = nullptr;
    // One stage with one plain wave unless a test says otherwise. It is read when the run starts
    // and whenever a spawner is made, so it has to be set before the start.
    std::vector<std::vector<WaveSpec>> stageWaves{{WaveSpec{}}};
    std::string rifle = "r_start";
    std::function<void()> beforeStart;
    GameStateManager* gsm = GameStateManager::instance();
};

TEST_F(GameStateFlowTest, AChapterRunsThroughEveryWaveAndStageToTheGameEnd)
{
    // Stage 1: a wheel wave with a tool choice, then a plain wave; stage 2: one plain wave.
    stageWaves = {{WaveSpec{true, true}, WaveSpec{}}, {WaveSpec{}}};
    StartRun(GameMode::Regular);
    ASSERT_TRUE(RunTo(State::Over));
    // The menu scene loads after the game end.
    ASSERT_TRUE(
        World::RunUntil([] { return GameSceneLoader::Instance()->thisLevel == "start"; }, 60));

    // The detours through Wheel and Tool appear once, for the one wave that asks for them. What
    // follows Win depends on what is left: NextWave while the stage has waves, EndStage while the
    // chapter has stages, otherwise Over.
    const std::vector<std::string> expected = {
        "Setup",   "ComicIn",   "StartWave", "Intro",   "Wheel", "Tool", "Protect",  "Play",
        "Win",     "NextWave",  "StartWave", "Protect", "Play",  "Win",  "EndStage", "Setup",
        "ComicIn", "StartWave", "Protect",   "Play",    "Win",   "Over"};
    EXPECT_EQ(log.States(), expected);

    EXPECT_TRUE(log.Has("ComicIn ui.Story intro_comic"));
    EXPECT_TRUE(log.Has("Wheel meta.WheelRequest test_horde 0"));
    EXPECT_TRUE(log.Has("Wheel ui.Wheel wheelDef 2"));
    EXPECT_EQ(log.Count("Tool ui.ToolSelection"), 1);
    EXPECT_TRUE(log.Has("NextWave ui.Interstitial IS_AfterWave"));
    // The van drives in on the first wave of each stage only.
    EXPECT_EQ(log.Count("Protect van.DoIntro"), 2);
    EXPECT_TRUE(log.Has("Over meta.GameEnd 1 complete"));
    // The amounts are those of the automatic game-end answer, 120 and 3, each reported with its
    // own currency and source.
    EXPECT_TRUE(log.Has("Over meta.Currency Cash 120 chapter end cash"));
    EXPECT_TRUE(log.Has("Over meta.Currency Gold 3 chapter end gold"));
    // The chapter was won: its save is cleared once, and no wave was lost.
    EXPECT_EQ(Cleared(), 1);
    EXPECT_FALSE(log.Has("Over ui.ContinueOffer"));
}

struct LoseCase
{
    const char* name;
    GameMode mode;
    int maxRestarts;
    int offers;  // continue offers expected before the run ends
};

TEST_F(GameStateFlowTest, ADestroyedVanLosesTheWaveAndContinuesAreOfferedUpToTheLimit)
{
    const LoseCase cases[] = {
        {"no continues", GameMode::Regular, 0, 0},
        {"two continues", GameMode::Regular, 2, 2},
        {"van turret never", GameMode::VanTurret, 2, 0},
    };
    for (const LoseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh world, and with it the component types registered again. The
        // log, the console and the van's health belong to the fixture, so they are reset by hand.
        World::Reset();
        GameFlow::RegisterComponentTypes();
        log.lines.clear();
        console.lines.clear();
        van.health = 100;
        Constants::GameGlobals::maxRestarts = c.maxRestarts;
        StartRun(c.mode);
        ASSERT_TRUE(RunTo(State::Play));
        // Without this the wave would clear itself after half a second and be won before the van
        // is destroyed.
        horde->holdZombies = true;

        // Each time play resumes the van is destroyed again.
        int losses = 0;
        // The bound of five keeps a run that offers continues without end from looping forever;
        // the largest case needs three losses.
        while (gsm->DebugState() != State::Over && losses < 5)
        {
            ASSERT_TRUE(World::RunUntil(
                [&]
                { return gsm->DebugState() == State::Play || gsm->DebugState() == State::Over; },
                600));
            if (gsm->DebugState() == State::Over)
            {
                break;
            }
            van.health = 0;
            // The wave ends in the frame the van is destroyed; play's exit then waits 2 s,
            // except in the van-turret mode, where that wait runs alongside the next state.
            World::Step();
            EXPECT_TRUE(log.Has("Play hud.PlayEnd"));
            if (c.mode != GameMode::VanTurret)
            {
                EXPECT_EQ(gsm->DebugState(), State::Play);
                EXPECT_TRUE(gsm->machine()->inTransition());
            }
            else
            {
                EXPECT_NE(gsm->DebugState(), State::Play);
            }
            ++losses;
            // The count must equal the losses so far, so an entry from an earlier round cannot
            // satisfy the wait.
            ASSERT_TRUE(World::RunUntil(
                [&] { return log.Count("Lose meta.WaveEnd 0 lost") == losses; }, 90));
            ASSERT_TRUE(World::RunUntil(
                [&] {
                    return gsm->DebugState() == State::Continue || gsm->DebugState() == State::Over;
                },
                600));
            if (gsm->DebugState() == State::Continue)
            {
                ASSERT_TRUE(RunTo(State::Play, 600));
                // The continue repaired the van and fired the shockwave on the way into play.
                EXPECT_EQ(van.health, 50);
            }
        }
        // Each accepted offer leads to one more loss. With a limit of two there are three losses:
        // two are continued and the third ends the run. Where nothing is offered, the first loss
        // is also the last.
        EXPECT_EQ(losses, c.offers + 1);
        EXPECT_EQ(log.Count("Lose ui.ContinueOffer"), c.offers);
        EXPECT_EQ(gsm->numRestarts, c.offers);
        EXPECT_EQ(log.Count("Play van.Shockwave"), c.offers);
        // Every lost wave cleared the save.
        EXPECT_EQ(Cleared(), losses);
        EXPECT_TRUE(log.Has("Over meta.GameEnd 1 lost"));
    }
}

TEST_F(GameStateFlowTest, ChoosingDieAtTheOfferCountsAndEndsTheRun)
{
    Constants::GameGlobals::maxRestarts = 2;
    ui.restartChoice = RestartMode::Die;
    StartRun(GameMode::Regular);
    ASSERT_TRUE(RunTo(State::Play));
    horde->holdZombies = true;
    van.health = 0;
    ASSERT_TRUE(RunTo(State::Over, 600));
    // The offer counts against the limit even when the answer is to die, so one restart is
    // recorded although play did not resume.
    EXPECT_EQ(gsm->numRestarts, 1);
    EXPECT_EQ(log.Count("Lose ui.ContinueOffer"), 1);
    EXPECT_FALSE(log.Has("Continue meta.Continue 4"));
}

TEST_F(GameStateFlowTest, AMachineGunRifleTakesTheVanTurretAndFadesInAfterTheDelay)
{
    struct Case
    {
        const char* name;
        GameMode mode;
        bool machineGun;
    };
    // Both rows use the same mode, so any difference in the outcome comes from the rifle.
    const Case cases[] = {{"regular rifle", GameMode::Regular, false},
                          {"machine-gun rifle", GameMode::Regular, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        log.lines.clear();
        StartRun(c.mode);
        // The swap has a narrow window: set-up must already have given the sniper a rifle, and the
        // protect step, which decides about the fade, must not have been reached. ComicIn lies
        // between the two.
        ASSERT_TRUE(World::RunUntil(
            [&]
            {
                return SniperPlayer::instance() != nullptr &&
                       SniperPlayer::instance()->rifle() != nullptr &&
                       gsm->DebugState() == State::ComicIn;
            },
            600));
        if (c.machineGun)
        {
            SniperPlayer::instance()->rifle()->SetMachineGun(
                std::make_shared<MachineGunGadgetData>(), {});
        }
        ASSERT_TRUE(RunTo(State::Play));
        // With the regular rifle the one fade in belongs to Protect. With the machine gun Protect
        // makes none, and the fade is expected in Play instead.
        const int protectFades = log.Count("Protect fade.In");
        EXPECT_EQ(protectFades, c.machineGun ? 0 : 1);
        // Without a minigun on the van the forced turret says so.
        const bool forced =
            std::any_of(console.lines.begin(), console.lines.end(),
                        [](const auto& l)
                        { return l.text.find("van turret needs a van") != std::string::npos; });
        EXPECT_EQ(forced, c.machineGun);
        if (c.machineGun)
        {
            // The delayed fade comes while play has begun.
            ASSERT_TRUE(World::RunUntil([&] { return log.Has("Play fade.In"); }, 30));
        }
    }
}

TEST_F(GameStateFlowTest, ServerAnswersAreAwaitedAsLongAsTheyTake)
{
    meta.autoAnswer = false;
    stageWaves = {{WaveSpec{true, false}}};
    StartRun(GameMode::Regular);
    ASSERT_TRUE(RunTo(State::Wheel));
    // Far longer than the short waits of the other states. A time limit on the answer would show
    // up as a change of state.
    World::RunFrames(900);
    EXPECT_EQ(gsm->DebugState(), State::Wheel);
    // A failed wheel request skips the wheel.
    meta.wheelSelected = -1;
    meta.AnswerWheel();
    ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == State::Over; }, 600));
    EXPECT_FALSE(log.Has("Wheel ui.Wheel wheelDef -1"));
    World::RunFrames(900);
    // Over waits for the game end: the menu is not loaded and the summary not shown.
    EXPECT_NE(GameSceneLoader::Instance()->thisLevel, "start");
    EXPECT_FALSE(log.Has("Over ui.ChapterSummary"));
    EXPECT_FALSE(log.Has("ui.StopConnectionWatch"));
    ASSERT_TRUE(meta.pendingGameEnd);
    // The callback runs inside this call, so the end of the connection watch can be checked
    // without stepping the world. The menu scene still needs frames to load.
    meta.AnswerGameEnd();
    EXPECT_TRUE(log.Has("Over ui.StopConnectionWatch"));
    ASSERT_TRUE(
        World::RunUntil([] { return GameSceneLoader::Instance()->thisLevel == "start"; }, 120));
}

TEST_F(GameStateFlowTest, InTheChaseModeEscapeWinsAndADeadCrewMemberLoses)
{
    struct Case
    {
        const char* name;
        bool escaped, crewDead;
        State outcome;
    };
    // The zombies are held in all three rows, so the win in the first can come only from the
    // escape. The third shows that play goes on when neither flag is set.
    const Case cases[] = {{"all escaped with zombies alive", true, false, State::Win},
                          {"one dead while some remain", false, true, State::Lose},
                          {"nobody out yet", false, false, State::Play}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        log.lines.clear();
        StartRun(GameMode::Scamperoo);
        ASSERT_TRUE(RunTo(State::Play));
        horde->holdZombies = true;
        enemies.escaped = c.escaped;
        enemies.crewDead = c.crewDead;
        World::Step();
        if (c.outcome == State::Play)
        {
            EXPECT_FALSE(gsm->machine()->inTransition());
            EXPECT_FALSE(gsm->won);
        }
        else
        {
            EXPECT_EQ(gsm->won, c.outcome == State::Win);
            // The result is already known after one step, but play's exit still has to run its
            // wait before the next state is entered.
            ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == c.outcome; }, 90));
        }
        // The flags live in the fixture's double and would otherwise decide the next case as soon
        // as its play began.
        enemies.escaped = enemies.crewDead = false;
    }
}

// Without a crew nobody can escape: the wave is won by its zombies, as in the other modes.
TEST_F(GameStateFlowTest, AChaseLevelWithoutACrewIsWonOnlyByKillingItsZombies)
{
    enemies.crew = false;
    // Set on purpose although there is no crew: if the escape alone were looked at, the wave would
    // be won at once.
    enemies.escaped = true;
    StartRun(GameMode::Scamperoo);
    ASSERT_TRUE(RunTo(State::Play));
    horde->holdZombies = true;
    World::RunFrames(30);
    EXPECT_EQ(gsm->DebugState(), State::Play);
    EXPECT_FALSE(gsm->won);

    // The wave can now be won by its zombies, which shows that the missing crew was ignored and
    // did not block the win.
    horde->holdZombies = false;
    ASSERT_TRUE(World::RunUntil([&] { return gsm->won; }, 90));
}

TEST_F(GameStateFlowTest, AToolChoiceAlreadyMadePassesThroughToolUntouched)
{
    stageWaves = {{WaveSpec{false, true}}};
    StartRun(GameMode::Regular);
    ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == State::ComicIn; }, 600));
    // Set after set-up and before the tool step, so the choice counts as made for this wave. Tool
    // is then passed without its screen, music or fade out.
    GameDataManager::instance()->waveData().didTools = true;
    ASSERT_TRUE(RunTo(State::Play));
    EXPECT_FALSE(log.Has("Tool ui.ToolSelection"));
    EXPECT_FALSE(log.Has("Tool fx.Music 0"));
    EXPECT_FALSE(log.Has("Tool fade.Out"));
}

TEST_F(GameStateFlowTest, AWonWaveReplaysTheLastKillUnlessAStrikeGadgetMadeIt)
{
    struct Case
    {
        const char* name;
        bool strike;
        bool replay;
    };
    const Case cases[] = {{"rifle kill", false, true}, {"air strike kill", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        log.lines.clear();
        StartRun(GameMode::Regular);
        ASSERT_TRUE(RunTo(State::Play));
        SniperPlayer* sniper = SniperPlayer::instance();
        ASSERT_NE(sniper, nullptr);
        sniper->hitVoiceFoley = "hit_voice";
        // A bare object with a pawn is enough as the last kill, because the enemy double calls
        // every pawn a visible zombie.
        Engine::GameObject* body = Engine::GameObject::Create("Zombie");
        body->transform()->SetPosition({0, 0, 20});
        sniper->lastKill = body->AddComponent<Pawn>();
        if (c.strike)
        {
            // The gadget on the last hit is the one difference between the cases: with an air
            // strike the body is not thrown and the hit is not marked for the kill camera.
            sniper->lastKillHpDesc.damageDescriptor.gadgetData =
                std::make_shared<AirStrikeGadgetData>();
        }
        // The wave clears by itself; the exit plays the replay before Win.
        ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == State::Win; }, 600));
        EXPECT_EQ(log.Has("Play zombie.Thrown"), c.replay);
        EXPECT_EQ(log.Has("Play zombie.Grunt"), c.replay);
        EXPECT_EQ(sniper->lastKillHpDesc.damageDescriptor.killcam, c.replay);
        // The voice comes after the state has moved on from Play, so frames are run first and the
        // entry is then looked for without regard to its state.
        World::RunFrames(40);
        // The hit voice follows a second after the body is thrown.
        EXPECT_EQ(log.Contains("fx.Dub hit_voice"), c.replay);
    }
}

TEST_F(GameStateFlowTest, ANewChapterStartEndsTheOldRunsWheelScreen)
{
    // Long enough for the old screen to be still showing when the second run begins, and short
    // enough to end within the 150 frames run afterwards.
    ui.wheelFrames = 100;
    stageWaves = {{WaveSpec{true, false}}};
    StartRun(GameMode::Regular);
    ASSERT_TRUE(World::RunUntil([&] { return log.Has("Wheel ui.Wheel wheelDef 2"); }, 600));
    // The run is left for a new one while its wheel screen still shows; the new run's wheel
    // request stays unanswered, so it must still wait in Wheel when the old screen would
    // have ended.
    log.lines.clear();
    meta.autoAnswer = false;
    // The world is not reset here, so stopping the old screen is left to the start of the new run
    // itself.
    StartRun(GameMode::Regular);
    World::RunFrames(150);
    const std::vector<std::string> states = log.States();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], "Setup");
    EXPECT_EQ(states[1], "ComicIn");
    // Had the old screen's routine lived on, its end would have moved the new run past Wheel,
    // although its own request has no answer yet.
    EXPECT_EQ(gsm->DebugState(), State::Wheel);
}

TEST_F(GameStateFlowTest, TheShaderPresetIsDrawnOnlyForAChapterPlayedTwice)
{
    for (const int played : {1, 2})
    {
        SCOPED_TRACE(played);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        log.lines.clear();
        meta.timesPlayed = played;
        StartRun(GameMode::Regular);
        // Waiting for ComicIn makes sure set-up is over, so a missing entry means the preset was
        // not drawn and not merely not drawn yet.
        ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == State::ComicIn; }, 600));
        EXPECT_EQ(log.Has("Setup fx.PickShader"), played > 1);
    }
}

struct CountingUpdateable final : GameStateManager::IPlayUpdateable
{
    int calls = 0;
    void PlayUpdate(float) override { ++calls; }
};

TEST_F(GameStateFlowTest, PlayStepsOnlyWhileNotPausedAndQuitEndsTheRun)
{
    StartRun(GameMode::Regular);
    ASSERT_TRUE(RunTo(State::Play));
    horde->holdZombies = true;
    CountingUpdateable walker;
    // Registered by address while the object is a local of this test, so it has to be unregistered
    // before the test ends.
    GameStateManager::RegisterPlayUpdateable(&walker);
    // Two frames give exactly two calls: one step of play for each frame.
    World::RunFrames(2);
    EXPECT_EQ(walker.calls, 2);
    const int hudSteps = hud.playUpdates;
    gsm->Pause(true, false);
    World::RunFrames(2);
    EXPECT_EQ(walker.calls, 2);
    EXPECT_EQ(hud.playUpdates, hudSteps);
    GameStateManager::UnRegisterPlayUpdateable(&walker);

    // The pause is still on at this point, so quitting has to bring the run to Over from a paused
    // game.
    gsm->Quit();
    ASSERT_TRUE(World::RunUntil([&] { return gsm->DebugState() == State::Over; }, 200));
    EXPECT_FALSE(gsm->isPlaying());
    // Quitting destroys the van and clears the save before the game end.
    EXPECT_EQ(van.health, 0);
    EXPECT_EQ(Cleared(), 1);
    EXPECT_TRUE(log.Has("Quit ui.GameOver"));
    EXPECT_TRUE(log.Has("Over meta.GameEnd 1 lost"));
}

TEST_F(GameStateFlowTest, ASetupWithoutASniperEndsWithAClearError)
{
    // The level has lost its sniper spot when the set-up runs.
    beforeStart = [] { GameController::instance()->sniperSpawnPoint = nullptr; };
    StartRun(GameMode::Regular);
    World::RunFrames(120);
    EXPECT_TRUE(GameController::instance()->sniperSpawnFailed());
    // Resting in Setup outside any transition shows that the machine has stopped there and is not
    // still waiting for a sniper.
    EXPECT_EQ(gsm->DebugState(), State::Setup);
    EXPECT_FALSE(gsm->machine()->inTransition());
    EXPECT_FALSE(log.Has("Setup hud.SetupStart"));
    const bool said = std::any_of(console.lines.begin(), console.lines.end(),
                                  [](const auto& l)
                                  {
                                      return l.level == Engine::LogLevel::Error &&
                                             l.text.find(
                                                 "ended without a sniper; the run "
                                                 "stops in Setup") != std::string::npos;
                                  });
    EXPECT_TRUE(said);
}

// The run sides the program installs, in place of the doubles: the level's own screen fader,
// the audio manager's music and the analytics reports.
TEST_F(GameStateFlowTest, TheInstalledSidesFadeTheLevelCueTheMusicAndReportTheRun)
{
    TestSupport::RegisterLevelSceneTypes();
    // These three replace the doubles the fixture registered, so they must come after its
    // constructor. The profile, the screens and the horde remain doubles, and the fixture's
    // destructor clears the installed sides as well.
    ScreenFader::Install();
    RunEffectsLink::Install();
    RunReportsLink::Install();
    stageWaves = {{WaveSpec{false, true}}};
    SharedShake::amplitude = 7;  // left over from a shake the last level did not end
    StartRun(GameMode::Regular);

    // A set, because the same request can be seen in many frames and only its tag matters.
    std::set<MusicTag> heard;
    float lowest = 1.0f;
    bool partlyFaded = false;
    // Fade levels and music requests pass by during the run, so they are sampled in the condition
    // itself, which is evaluated as the frames go by. Looking after the end would miss them.
    ASSERT_TRUE(World::RunUntil(
        [&]
        {
            if (const ScreenFader* fader = ScreenFader::current())
            {
                lowest = std::min(lowest, fader->FadeLevel);
                // A level strictly between 0.05 and 0.95 proves a gradual fade; a jump from black
                // to clear would not set this.
                partlyFaded = partlyFaded || (fader->FadeLevel > 0.05f && fader->FadeLevel < 0.95f);
            }
            if (const AudioController* audio = AudioController::Find())
            {
                for (const MusicRequest& r : audio->music().requests)
                {
                    heard.insert(r.tag);
                }
            }
            return gsm->DebugState() == State::Over && !gsm->machine()->inTransition();
        },
        3000));
    EXPECT_FLOAT_EQ(lowest, 0.0f);  // set-up blacks the screen
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0.0f);
    EXPECT_TRUE(partlyFaded);       // and the camera fades in over frames
    EXPECT_TRUE(heard.contains(MusicTag::Tools));
    EXPECT_TRUE(heard.contains(MusicTag::EndOfChapter));
    // The level's own shader preset was applied at set-up (a contrast of 1, never set: 0).
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_EnvContrast"), 1.0f);

    std::vector<std::string> names;
    for (const Analytics::Event& e : MetaAnalytics::queued())
    {
        names.push_back(e.name);
    }
    // One wave without a continue gives one start and one end. The two currency events are the
    // cash and the gold of the game-end answer.
    const std::vector<std::string> expected = {"waveStart", "waveEnd", "chapterEnd", "getCurrency",
                                               "getCurrency"};
    EXPECT_EQ(names, expected);
    const auto& sent = MetaAnalytics::queued();
    ASSERT_EQ(sent.size(), expected.size());
    // The values are variants, and asking for a type other than the stored one throws. The win
    // flag is therefore read as the integer 1, not as a bool.
    EXPECT_EQ(std::get<std::int32_t>(*sent[0].Find("chapter")), 1);
    EXPECT_EQ(std::get<std::int32_t>(*sent[0].Find("wave")), 0);
    EXPECT_EQ(std::get<std::int32_t>(*sent[1].Find("win")), 1);
    EXPECT_EQ(std::get<std::int32_t>(*sent[2].Find("chapter cash")), 120);
    EXPECT_EQ(std::get<std::string>(*sent[3].Find("virtualCurrencyType")), "Cash");
    EXPECT_EQ(std::get<std::string>(*sent[3].Find("virtualCurrencySource")), "chapter end cash");
    EXPECT_EQ(std::get<std::int32_t>(*sent[4].Find("virtualCurrencyAmount")), 3);
}

// The development-key step: a key that went down this frame, with shift and ctrl as given.
struct HeldKey
{
    int code = 0;
    bool shift = false;
    bool ctrl = false;
};

TEST_F(GameStateFlowTest, DevelopmentKeysJumpToAWaveOrAStageAndHurtTheVan)
{
    std::optional<HeldKey> key;
    // The hook captures a local by reference, so it is cleared at the end of the test. Both
    // modifiers must match exactly: shift+3 does not also count as a plain 3.
    GameStateManager::developmentKeyDown = [&key](int code, bool shift, bool ctrl)
    { return key && key->code == code && key->shift == shift && key->ctrl == ctrl; };
    const auto press = [&key](HeldKey k)
    {
        // The key is down for a single frame and released again, so one press triggers one step.
        key = k;
        World::RunFrames(1);
        key.reset();
    };
    // The first stage needs three waves for the jump to the third, and more than one stage must
    // exist for the jump to the second.
    stageWaves = {{WaveSpec{}, WaveSpec{}, WaveSpec{}}, {WaveSpec{}}, {WaveSpec{}}};
    StartRun(GameMode::Regular);
    ASSERT_TRUE(RunTo(State::Play));
    horde->holdZombies = true;

    press({'3', true, false});  // shift+3: the third wave of the stage
    ASSERT_TRUE(RunTo(State::Play));
    EXPECT_EQ(horde->CurrentWaveIndex(), 2);
    EXPECT_TRUE(log.Has("CheatWave ui.WaveClear"));

    press({'2', false, true});  // ctrl+2: on to the second stage
    ASSERT_TRUE(RunTo(State::Play));
    EXPECT_TRUE(log.Has("EndStage ui.EndOfStage"));
    // Stages are counted from 0, so the second stage reads as 1.
    EXPECT_EQ(GameDataManager::instance()->currentStage(), 1);

    // Pressed as soon as play is reached, because a wave whose zombies are not held clears itself
    // after half a second.
    press({'d', false, false});
    EXPECT_EQ(van.health, 0);  // 100 of the test van's 100
    GameStateManager::developmentKeyDown = nullptr;
}

}  // namespace
