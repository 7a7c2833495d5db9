// The game states from the level set-up to the first frame of play: Setup, ComicIn, StartWave,
// Intro, Wheel, Tool, Protect and the entry of Play. The order of the calls inside each entry
// matters: later calls rely on what earlier ones prepared.

#include <glm/gtc/quaternion.hpp>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "foundation/Debug.h"
#include "game/EnemyServices.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateFlow.h"
#include "game/GameStateManager.h"
#include "game/InRunServices.h"
#include "game/Pawn.h"
#include "game/Rifle.h"
#include "game/RunFlowServices.h"
#include "game/SniperPlayer.h"
#include "platform/engine/Geometry.h"

using GameFlow::LevelHud;
using GameFlow::LevelUi;
using GameFlow::RunEffects;
using GameFlow::RunEnemies;
using GameFlow::RunGadgets;
using GameFlow::RunMeta;
using GameFlow::RunReports;
using GameFlow::VanOps;

namespace GameFlow::StateFlow
{
// An installed run profile decides the id first. Without one the current chapter definition gives
// it, and 0 stands for no chapter at all.
int ChapterId()
{
    if (const Constants::RunProfile* profile = Constants::RunProfile::Source())
    {
        return profile->matchChapterId();
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    return chapter ? chapter->id : 0;
}

// hasSpawner() is asked before Horde(), so a level without a spawner yields null just as a missing
// level does. Callers have to check the result.
HordeInfo* CurrentHorde()
{
    GameController* level = GameController::instance();
    return level != nullptr && level->hasSpawner() ? level->Horde() : nullptr;
}

// Without a horde the index reads as 0, the same as the first wave, so Protect_Enter then takes
// its stage-start path.
int CurrentWaveIndex()
{
    const HordeInfo* horde = CurrentHorde();
    return horde != nullptr ? horde->CurrentWaveIndex() : 0;
}

// Without a level the handle is an empty one. The state entries await the result unchecked, so
// they count on an empty handle not holding them up.
Engine::RoutineHandle FadeIn(float seconds)
{
    GameController* level = GameController::instance();
    return level != nullptr ? level->CameraFadeIn(seconds) : Engine::RoutineHandle{};
}

Engine::RoutineHandle FadeOut(float seconds)
{
    GameController* level = GameController::instance();
    return level != nullptr ? level->CameraFadeOut(seconds) : Engine::RoutineHandle{};
}

// Gives an empty handle when no effects service is installed; Tool_Enter awaits the result either
// way.
Engine::RoutineHandle StopMusic(float fadeSeconds)
{
    RunEffects* fx = RunEffects::Source();
    return fx != nullptr ? fx->StopMusic(fadeSeconds) : Engine::RoutineHandle{};
}

void PlayMusic(MusicTag tag)
{
    if (RunEffects* fx = RunEffects::Source())
    {
        fx->PlayMusic(tag);
    }
}

}  // namespace GameFlow::StateFlow

using namespace GameFlow::StateFlow;

// A request made while _fsm is null is dropped silently, not queued for later.
void GameStateManager::ChangeState(State state)
{
    if (_fsm)
    {
        _fsm->ChangeState(state);
    }
}

// Waits in turn for the machine and the level, the level's own start, the sniper with HUD and
// interface, and the sniper's start. Only then does it apply the save, spawn the first zombies and
// ask for ComicIn. Both early returns ask for no successor, so the machine stays in Setup.
Engine::Routine GameStateManager::Setup_Enter()
{
    // The machine enters Setup while it is being made; the successor asked for at the end can
    // only reach it once it is in place, so a set-up that could end at once waits a frame.
    co_await Engine::WaitUntil{
        [this] { return _fsm != nullptr && GameController::instance() != nullptr; }};
    // A shake still running when the last level ended must not carry over into this one.
    if (RunEffects* fx = RunEffects::Source())
    {
        fx->ResetShake();
    }
    GameController* level = GameController::instance();
    co_await level->SetupStart();
    // The level is looked up again because it may have gone while this routine was suspended; a
    // pointer taken before a wait can't be relied on after it. The same holds for the second
    // lookup below.
    level = GameController::instance();
    if (level == nullptr || level->sniperSpawnFailed())
    {
        // Nothing could ever be played: the sniper the rest of the set-up waits for will not
        // come, so say so instead of waiting for it.
        Kv4::Debug::LogErrorf(
            "Level set-up of '{0}' ended without a sniper; the run stops in "
            "Setup",
            GameSceneLoader::loadedLevelName());
        co_return;
    }
    // The HUD and the interface install themselves as their scenes load, so the three can turn up
    // in any order. The condition needs them all at the same moment.
    co_await Engine::WaitUntil{[]
                               {
                                   return SniperPlayer::instance() != nullptr &&
                                          LevelHud::Source() != nullptr &&
                                          LevelUi::Source() != nullptr;
                               }};

    const auto chapter = GameDataManager::GetCurrentChapterDef();
    _winning = false;
    // Clearing this makes the next Protect_Enter count as a stage start, even when a resumed run
    // continues at a later wave.
    _cameraSetup = false;
    co_await SniperPlayer::instance()->SetupStart();

    level = GameController::instance();
    SniperPlayer* sniper = SniperPlayer::instance();
    if (level == nullptr || sniper == nullptr)
    {
        Kv4::Debug::LogError("The level or its sniper went away during the set-up");
        co_return;
    }
    RunMeta* meta = RunMeta::Source();
    RunEffects* fx = RunEffects::Source();
    if (RunReports* reports = RunReports::Source())
    {
        reports->InstantiateMissionTrackers();
    }
    GameDataManager& data = *GameDataManager::instance();
    // Stage and wave are prepared before the save is applied, since preparing afterwards could
    // undo what was loaded. The save's second part has to follow SetupStartPart2, and the initial
    // zombies come only after both parts.
    data.PrepareForStage();
    data.PrepareForWave();
    data.ApplyLoadedSaveData();
    level->SetupStartPart2();
    data.ApplyLoadedSaveData2();
    level->SpawnInitialZombies();
    if (RunEnemies* enemies = RunEnemies::Source())
    {
        enemies->InitializeTentacles();
    }
    sniper->WarmUpGadgets();
    Pawn::WarmUpHitVFX();
    // A missing chapter counts as one that allows no barricades.
    level->ToggleBarricades(chapter && chapter->allowBarricades);
    if (LevelHud* hud = LevelHud::Source())
    {
        hud->SetupStart();
    }
    if (LevelUi* ui = LevelUi::Source())
    {
        ui->SetupStart();
    }
    if (VanOps* van = VanOps::instance())
    {
        van->UpdateHealthBar();
    }
    if (fx != nullptr)
    {
        // A play count of 1 keeps the preset as it is, while 2 or more draws a random one. The
        // draw must come before ApplyShaderPreset, which runs in both cases.
        if (meta != nullptr && chapter && meta->GetChapterTimesPlayed(*chapter) > 1)
        {
            fx->PickRandomShaderPreset();
        }
        fx->ApplyShaderPreset();
        fx->InstantiateShaderSceneObjects();
    }
    if (GameSceneLoader::HasInstance())
    {
        GameSceneLoader::Instance()->ClearLoadingSplash();
    }
    if (GadgetWheel* wheel = sniper->gadgetWheel(); wheel != nullptr && chapter)
    {
        wheel->ApplyInitialCooldowns(chapter->startGadgetCooldowns);
    }
    ChangeState(State::ComicIn);
}

// With no interface the story is skipped and StartWave follows at once. With no chapter the screen
// is still opened, with an empty comic name.
Engine::Routine GameStateManager::ComicIn_Enter()
{
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    if (LevelUi* ui = LevelUi::Source())
    {
        // Arguments are made outside the awaited expression (GCC 12 destroys temporaries of
        // an awaited call twice).
        const Engine::RoutineHandle story =
            ui->ShowStoryScreen(chapter ? chapter->comicIntro : std::string());
        co_await story;
    }
    ChangeState(State::StartWave);
}

Engine::Routine GameStateManager::StartWave_Enter()
{
    // Saving comes before the HUD, wheel and tools of the wave, so the stored state is the one
    // from before any of them ran.
    GameDataManager::instance()->Save();
    if (LevelHud* hud = LevelHud::Source())
    {
        hud->WaveStart();
    }
    const GameFlow::HordeInfo* horde = CurrentHorde();
    // A wave with a wheel goes through Intro and Wheel before it reaches Tool. Any other wave, or
    // a missing horde, goes straight to Tool and so skips Intro's camera and fade.
    ChangeState(horde != nullptr && horde->ShowWheel() ? State::Intro : State::Tool);
    co_return;
}

Engine::Routine GameStateManager::Intro_Enter()
{
    if (GameController* level = GameController::instance())
    {
        level->ShowIntroCamera();
    }
    co_await FadeIn(0.3f);
    ChangeState(State::Wheel);
}

// The entry ends once the request is out, and the machine then rests in Wheel. Moving on is left
// to OnWheelDataRecieved, so a request that is never answered would hold the run here.
Engine::Routine GameStateManager::Wheel_Enter()
{
    const GameFlow::HordeInfo* horde = CurrentHorde();
    RunMeta* meta = RunMeta::Source();
    if (horde == nullptr || meta == nullptr)
    {
        Kv4::Debug::LogWarning("No wheel of fortune without a horde and a profile");
        // A selection of -1 means there is no wheel to show; the handler turns it into a change to
        // Tool.
        OnWheelDataRecieved({}, -1);
        co_return;
    }
    meta->RequestWheelSegments(horde->Id(), horde->CurrentWaveIndex(),
                               [this](std::any wheelDef, int selected)
                               { OnWheelDataRecieved(std::move(wheelDef), selected); });
    co_return;
}

void GameStateManager::OnWheelDataRecieved(std::any wheelDef, int selected)
{
    // An answer that comes after the run has moved on (or a new run began) is not this
    // wheel's.
    if (!_fsm || _fsm->State() != State::Wheel)
    {
        return;
    }
    if (selected == -1)
    {
        ChangeState(State::Tool);
        return;
    }
    StartRoutine(ShowWheel(std::move(wheelDef), selected));
}

// The definition is taken by value so that it lives in the coroutine's frame for as long as the
// routine runs. A reference to the caller's argument could dangle after the first suspension.
Engine::Routine GameStateManager::ShowWheel(std::any wheelDef, int selected)
{
    if (LevelUi* ui = LevelUi::Source())
    {
        const Engine::RoutineHandle wheel = ui->ShowWheel(std::move(wheelDef), selected);
        co_await wheel;
    }
    ChangeState(State::Tool);
}

// Shows the tool selection at most once per wave. When the upgrades are off, already done or there
// is no horde, it touches neither music nor camera and goes straight to Protect.
Engine::Routine GameStateManager::Tool_Enter()
{
    const GameFlow::HordeInfo* horde = CurrentHorde();
    GameDataManager& data = *GameDataManager::instance();
    if (horde != nullptr && horde->ShowUpgrades() && !data.waveData().didTools)
    {
        PlayMusic(GameFlow::MusicTag::Tools);
        co_await FadeOut(0.3f);
        if (GameController* level = GameController::instance())
        {
            level->ShowToolCamera();
        }
        co_await FadeIn(0.3f);
        if (LevelUi* ui = LevelUi::Source())
        {
            co_await ui->ShowToolSelection();
        }
        // The flag is set before the save so that the stored wave data include it; a run resumed
        // at this wave then doesn't offer the tools again.
        data.waveData().didTools = true;
        data.Save();
        co_await StopMusic(0.5f);
        // The camera is switched while the picture is faded out. It is left that way on purpose of
        // the next state: Protect_Enter does the fading in.
        co_await FadeOut(0.3f);
        if (GameController* level = GameController::instance())
        {
            level->ShowProtectCamera();
        }
    }
    ChangeState(State::Protect);
}

Engine::Routine GameStateManager::Protect_Enter()
{
    // A stage's first Protect starts its first wave, or the wave a resumed run continues at:
    // the van drives in for either, so a resumed wave has its van arrived and its zombies
    // awake.
    const bool stageStart = CurrentWaveIndex() == 0 || !_cameraSetup;
    if (stageStart)
    {
        _cameraSetup = true;
        if (GameController* level = GameController::instance())
        {
            level->ShowProtectCamera();
        }
    }
    VanOps* van = VanOps::instance();
    if (van != nullptr)
    {
        van->UpdateHealthBar();
    }
    // The van is asked about its intro only at a stage start. The answer is kept because
    // ReadyIntro has to run before the fade and DoIntro after it, and both must follow the same
    // decision.
    const bool driveIn = stageStart && van != nullptr && van->ShowIntro();
    if (driveIn)
    {
        van->ReadyIntro();
    }
    SniperPlayer* sniper = SniperPlayer::instance();
    const bool machineGun =
        sniper != nullptr && sniper->rifle() && sniper->rifle()->machineGunMode();
    if (GameDataManager::gameMode() != GameMode::VanTurret && !machineGun)
    {
        co_await FadeIn(0.3f);
    }
    else
    {
        // A machine-gun rifle takes the van's turret view as the van-turret mode does.
        if (sniper != nullptr)
        {
            sniper->ForceVanTurretStart();
        }
        // This fade is started but not awaited, so its delay runs alongside the drive-in instead
        // of holding it back. The regular branch above finishes its fade first.
        StartRoutine(FadeInAfterDelay());
    }
    // The van is fetched afresh because the fade above may have taken several frames, during which
    // it could have gone.
    if (driveIn && (van = VanOps::instance()) != nullptr)
    {
        co_await van->DoIntro();
    }
    ChangeState(State::Play);
}

Engine::Routine GameStateManager::FadeInAfterDelay()
{
    co_await Engine::WaitForSeconds{Constants::GameGlobals::minigunFadeInDelay};
    co_await FadeIn(Constants::GameGlobals::minigunFadeInTime);
}

// Settles the camera before anything else starts, then starts sniper, HUD, van and level in that
// order. It runs on each entry to Play, including the return from Continue, so running effects
// such as rage music and the disco are picked up again here.
Engine::Routine GameStateManager::Play_Enter()
{
    won = false;
    if (RunReports* reports = RunReports::Source())
    {
        reports->ReportWaveStart(ChapterId(), CurrentWaveIndex());
    }
    co_await PlayEnter_UpdateCamera();

    SniperPlayer* sniper = SniperPlayer::instance();
    if (sniper != nullptr)
    {
        sniper->PlayStart();
    }
    if (LevelHud* hud = LevelHud::Source())
    {
        hud->PlayStart();
    }
    if (VanOps* van = VanOps::instance())
    {
        van->PlayStart();
    }
    Pause(false, true);
    if (sniper != nullptr && sniper->isInRage())
    {
        PlayMusic(GameFlow::MusicTag::Rage);
    }
    if (GameController* level = GameController::instance())
    {
        level->PlayStart();
    }
    // LastState() is read only after hasLastState() confirms there is one. The shockwave belongs
    // to a continued run and not to an ordinary wave start.
    if (_fsm->hasLastState() && _fsm->LastState() == State::Continue)
    {
        DefensiveShockwave();
    }
    const RunGadgets* gadgets = RunGadgets::Source();
    if (LevelHud* hud = LevelHud::Source(); hud != nullptr && gadgets != nullptr &&
                                            gadgets->DiscoRunning())
    {
        hud->ShowDisco();
    }
    if (RunEnemies* enemies = RunEnemies::Source())
    {
        enemies->TrySpawnTentacles();
    }
}

// The blends are awaited, so Play_Enter goes on only when they have finished. The other cases
// complete without suspending. Without a level the camera is left alone.
Engine::Routine GameStateManager::PlayEnter_UpdateCamera()
{
    const bool fromContinue = _fsm->hasLastState() && _fsm->LastState() == State::Continue;
    GameController* level = GameController::instance();
    if (level == nullptr)
    {
        co_return;
    }
    switch (GameDataManager::gameMode())
    {
        case GameMode::Scamperoo:
            // In this mode a continue goes back to the scavenger, while a normal start blends to
            // the van; in Regular mode it is the continue that blends to the van.
            if (fromContinue)
            {
                co_await level->BlendToScavenger();
            }
            else
            {
                co_await level->BlendToVan();
            }
            break;
        case GameMode::VanTurret:
            if (level->gameCamera)
            {
                level->gameCamera->SetNearClip(0.1f);
            }
            break;
        case GameMode::Regular:
            if (fromContinue)
            {
                co_await level->BlendToVan();
            }
            else if (SniperPlayer* sniper = SniperPlayer::instance(); sniper && level->gameCamera)
            {
                Engine::Transform* camera = level->gameCamera->transform();
                Engine::Transform* body = sniper->transform();
                // The body is turned to the camera's direction first, and the camera is then set
                // from the body's new forward, so both end up facing the same way. Swapping the
                // two lines would turn the view to the body's old heading instead.
                body->SetRotation(glm::quatLookAtLH(camera->forward(), Engine::kUp));
                camera->SetRotation(glm::quatLookAtLH(body->forward(), Engine::kUp));
            }
            break;
    }
}

// Scamperoo has the crew send out the shockwave; the other modes use the van. If the van, the
// enemies service or the named effect definition is absent, no shockwave appears and the run
// carries on.
void GameStateManager::DefensiveShockwave()
{
    if (GameDataManager::gameMode() == GameMode::Scamperoo)
    {
        if (RunEnemies* enemies = RunEnemies::Source())
        {
            enemies->SpawnCrewShockwave();
        }
        return;
    }
    VanOps* van = VanOps::instance();
    if (van == nullptr)
    {
        return;
    }
    if (auto def = Constants::AreaEffectDef::FindByName("VanContinueExplosion_L0"))
    {
        van->SpawnDefensiveVanShockwave(std::move(def));
    }
}
