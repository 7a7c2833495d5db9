// The game states of play and after it: the Play step with its end checks, Play's exit with
// the kill camera, and Win, Lose, Continue, NextWave, EndStage, Over, Quit and the two
// development states. They decide how a wave ends, how many continues a run gets, when the
// resume save is cleared and when the run's results go to the server.

#include <cmath>
#include <memory>

#include "data/ChapterDef.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "foundation/Debug.h"
#include "game/EnemyServices.h"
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
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/tween/Tweens.h"

using GameFlow::LevelHud;
using GameFlow::LevelUi;
using GameFlow::RunEffects;
using GameFlow::RunEnemies;
using GameFlow::RunGadgets;
using GameFlow::RunMeta;
using GameFlow::RunReports;
using GameFlow::VanOps;
using namespace GameFlow::StateFlow;

namespace
{
constexpr int kDubPriority = 128;

// Casting an empty gadget pointer gives null, so a kill without any gadget counts as an ordinary
// one and may still get the kill camera.
bool KilledByStrikeGadget(const HealthChangeDescriptor& hpDesc)
{
    const auto& gadget = hpDesc.damageDescriptor.gadgetData;
    return std::dynamic_pointer_cast<const AirStrikeGadgetData>(gadget) != nullptr ||
           std::dynamic_pointer_cast<const VanShockwaveGadgetData>(gadget) != nullptr;
}

// Scales a random point of a cube to length one. A point almost at the centre would mean dividing
// by nearly zero, so the forward direction stands in for it.
glm::vec3 RandomDirection()
{
    const glm::vec3 v{Engine::Random::Range(-1.0f, 1.0f), Engine::Random::Range(-1.0f, 1.0f),
                      Engine::Random::Range(-1.0f, 1.0f)};
    const float length = glm::length(v);
    return length > 1e-4f ? v / length : Engine::kForward;
}

void ClearDamagePopups()
{
    if (RunEffects* fx = RunEffects::Source())
    {
        fx->ClearDamagePopups();
    }
}

Engine::RoutineHandle ShowGameOver()
{
    LevelUi* ui = LevelUi::Source();
    return ui != nullptr ? ui->ShowGameOver() : Engine::RoutineHandle{};
}
}  // namespace

// The flag is shared between the caller and the callback, so a late answer still writes to live
// memory after the waiting routine has gone. The callback touches nothing of the manager.
std::shared_ptr<bool> GameStateManager::ClearSave()
{
    auto answered = std::make_shared<bool>(false);
    GameDataManager::instance()->ClearSavedData([answered] { *answered = true; });
    return answered;
}

// ---- play ----

void GameStateManager::Play_Update()
{
    // A paused frame skips the end checks as well as the updates, so a wave can be neither won nor
    // lost here during a pause.
    if (isPaused)
    {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    // The level, sniper, HUD, air strike and registered objects all move before the end checks, so
    // the outcome is judged on this frame's results.
    GameController* level = GameController::instance();
    if (level != nullptr)
    {
        level->PlayUpdate(dt);
    }
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        sniper->PlayUpdate(dt);
    }
    if (LevelHud* hud = LevelHud::Source())
    {
        hud->PlayUpdate(dt);
    }
    if (RunGadgets* gadgets = RunGadgets::Source())
    {
        gadgets->AirStrikePlayUpdate(dt);
    }
    UpdatePlayUpdateables(dt);

    // Checked ahead of every win condition: if the van falls on the same frame as the last zombie,
    // the wave is lost.
    if (const VanOps* van = VanOps::instance(); van != nullptr && van->currentHealth() <= 0)
    {
        ChangeState(State::Lose);
        return;
    }
    const RunEnemies* enemies = RunEnemies::Source();
    // With a crew present, remaining zombies don't matter: the wave is won once the whole crew has
    // escaped, and a death before that loses it. Scamperoo without a crew falls through to the
    // ordinary rule.
    if (GameDataManager::gameMode() == GameMode::Scamperoo && enemies != nullptr &&
        enemies->HasCrew())
    {
        if (!enemies->AllCrewEscaped())
        {
            if (enemies->AnyCrewDead())
            {
                ChangeState(State::Lose);
            }
            return;
        }
    }
    else
    {
        // A missing enemy side counts as having no tentacles left, while a missing level holds the
        // win back.
        const bool tentaclesDone = enemies == nullptr || enemies->TentaclesFinished();
        if (level == nullptr || !level->AreAllZombiesDead() || !tentaclesDone)
        {
            return;
        }
    }
    // Must be set before the state change, because Cleanup_Play_Exit reads it when choosing
    // whether to show the kill camera.
    won = true;
    ChangeState(State::Win);
}

Engine::Routine GameStateManager::Play_Exit()
{
    if (LevelHud* hud = LevelHud::Source())
    {
        hud->PlayEnd();
    }
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        sniper->PlayEnd();
    }
    if (RunGadgets* gadgets = RunGadgets::Source())
    {
        gadgets->AirStrikePlayEnd();
    }
    // The turret mode lets the cleanup run on in the background, so leaving Play does not wait for
    // it. That is harmless to the pause below: the kill camera, which lifts the pause, needs the
    // regular mode.
    if (GameDataManager::gameMode() == GameMode::VanTurret)
    {
        StartRoutine(Cleanup_Play_Exit());
    }
    else
    {
        co_await Cleanup_Play_Exit();
    }
    // Needed after the cleanup because the kill camera ends by lifting its own pause. The tagged
    // tweens are left as they are.
    Pause(true, false);
}

// Ends the fighting either with a plain two-second wait or with a kill camera on the last zombie
// shot. The kill camera freezes the level, blends to the body, releases the pause and only then
// throws the body and plays its effects.
Engine::Routine GameStateManager::Cleanup_Play_Exit()
{
    SniperPlayer* sniper = SniperPlayer::instance();
    GameController* level = GameController::instance();
    RunEnemies* enemies = RunEnemies::Source();
    // The handle and the damage record are copied up front, so the waits below do not depend on
    // the sniper staying alive.
    Engine::Handle<Pawn> zombie = sniper != nullptr ? sniper->lastKill : Engine::Handle<Pawn>{};
    HealthChangeDescriptor hpDesc =
        sniper != nullptr ? sniper->lastKillHpDesc : HealthChangeDescriptor{};
    // The replay needs a win in the regular mode, a last kill that still exists and is visible,
    // and both the level and the enemy side. Kills by an air strike or the van's shockwave are
    // left out.
    const bool replay = won && GameDataManager::gameMode() == GameMode::Regular && zombie &&
                        level != nullptr && enemies != nullptr &&
                        enemies->IsVisibleZombie(*zombie) && !KilledByStrikeGadget(hpDesc);
    if (!replay)
    {
        co_await Engine::WaitForSeconds{2.0f};
    }
    else
    {
        ClearDamagePopups();
        Pause(true, true);
        const Rifle* rifle = sniper->rifle().get();
        // A zoom of 4 with a minimum of 2 gives 0.5, so the blend in gets 0.25 and the blend back
        // 1.0. Without a rifle or a positive zoom the ratio is 1, giving 0.5 and 2.0.
        const float m =
            rifle != nullptr && rifle->zoom() > 0 ? rifle->minZoom() / rifle->zoom() : 1.0f;
        // Kept as a plain position 1.5 units above the zombie's origin, so the blend back can
        // still use it if the zombie has gone by then.
        const glm::vec3 p = zombie->transform()->position() + Engine::kUp * 1.5f;
        Engine::Routine blendIn = level->BlendTo(p, level->killCamTweenDef, m * 0.5f, true, true);
        co_await std::move(blendIn);
        co_await Engine::WaitForSeconds{0.5f};
        Pause(false, true);
        // The blend and the pause took time in which the level or the sniper may have been
        // destroyed, so both are looked up again. The zombie's handle and the enemy side are
        // tested again below for the same reason.
        level = GameController::instance();
        sniper = SniperPlayer::instance();
        if (level != nullptr)
        {
            // Started on the level and not awaited, so the camera draws back while the body is
            // thrown.
            level->StartRoutine(
                level->BlendTo(p, level->killCamBackTweenDef, m * 2.0f, true, false));
        }
        if (zombie && sniper != nullptr && (enemies = RunEnemies::Source()) != nullptr)
        {
            // Forward and up count equally, so a level aim throws the body at 45 degrees. The sum
            // is about 1.41 long, which makes the force roughly 49 to 64.
            const glm::vec3 force = (sniper->transform()->forward() + Engine::kUp) *
                                    Engine::Random::Range(35.0f, 45.0f);
            // The local record is a copy, so the mark has to be set twice: here for the hit
            // effect, and on the sniper for whoever reads its last kill later.
            hpDesc.damageDescriptor.killcam = true;
            sniper->lastKillHpDesc.damageDescriptor.killcam = true;
            enemies->ThrowBody(*zombie, force, hpDesc.damageDescriptor.hitPoint);
            zombie->SpawnHitVFX(hpDesc);
            enemies->PlayDeathGrunt(*zombie);
            StartRoutine(PlayHitVoiceLater(sniper->HitVoiceFoley()));
        }
        co_await Engine::WaitForSeconds{2.0f};
    }
    // Cleared a second time, since new popups may have appeared during the waits. The music fades
    // without being waited for.
    ClearDamagePopups();
    StopMusic(0.5f);
}

// Waits in real time, so the voice line comes one second later whatever the time scale. The sound
// name is taken by value because the coroutine outlives the call that started it.
Engine::Routine GameStateManager::PlayHitVoiceLater(std::string sound)
{
    co_await Engine::WaitForSecondsRealtime{1.0f};
    if (RunEffects* fx = RunEffects::Source())
    {
        fx->PlayDub(sound, kDubPriority);
    }
}

// ---- wave outcomes ----

Engine::Routine GameStateManager::Win_Enter()
{
    // Over_Enter reads this later to decide whether the run was completed and whether the outro
    // comic is due. Lose_Enter and Quit_Enter set it back to false.
    _winning = true;
    GameDataManager& data = *GameDataManager::instance();
    if (RunReports* reports = RunReports::Source())
    {
        // Reported before the stage or wave moves on, so the wave index and the wave data still
        // belong to the wave just won.
        reports->ReportWaveEnd(ChapterId(), CurrentWaveIndex(), true, data.waveData());
    }
    GameController* level = GameController::instance();
    if (GameDataManager::gameMode() == GameMode::VanTurret)
    {
        if (RunEnemies* enemies = RunEnemies::Source())
        {
            enemies->TurretOutroStart();
        }
    }
    else if (level != nullptr)
    {
        level->StartRoutine(level->BlendToVan());
    }

    const GameFlow::HordeInfo* horde = CurrentHorde();
    // Three outcomes are tried in order: another wave, another stage, the end of the chapter. A
    // missing horde counts as having no waves left.
    if (horde != nullptr && horde->AnyWavesRemaining())
    {
        ChangeState(State::NextWave);
        co_return;
    }
    // AdvanceStage both moves to the next stage and tells whether there was one, so it must run
    // only when the stage has no waves left.
    if (data.AdvanceStage())
    {
        ChangeState(State::EndStage);
        co_return;
    }
    // Sent before the chapter-clear screen so that the answer can arrive while the screen is up. A
    // win that leads to another wave or stage returns earlier and leaves the save alone.
    const auto cleared = ClearSave();
    PlayMusic(GameFlow::MusicTag::EndOfChapter);
    if (LevelUi* ui = LevelUi::Source())
    {
        co_await ui->ShowChapterClear();
    }
    // The raw pointer stays valid because the local shared pointer lives in this coroutine until
    // the wait is over. Dropping that local would leave only the callback to keep the flag alive.
    co_await Engine::WaitUntil{[flag = cleared.get()] { return *flag; }};
    ChangeState(State::Over);
}

Engine::Routine GameStateManager::Lose_Enter()
{
    _winning = false;
    if (RunReports* reports = RunReports::Source())
    {
        reports->ReportWaveEnd(ChapterId(), CurrentWaveIndex(), false,
                               GameDataManager::instance()->waveData());
    }
    Pause(true, true);
    // Every lost wave clears the save, before any continue: a run resumed later starts again
    // from a wave start it saved itself.
    const auto cleared = ClearSave();
    co_await ShowLoseSequence();
    co_await Engine::WaitUntil{[flag = cleared.get()] { return *flag; }};

    const GameMode mode = GameDataManager::gameMode();
    // The turret mode gets no continues. With a limit of 2, losses at counts 0 and 1 bring the
    // offer and the next loss goes straight to Die.
    if (numRestarts < Constants::GameGlobals::maxRestarts && mode != GameMode::VanTurret)
    {
        // A choice left from an earlier continue would satisfy the wait below at once, before the
        // player has answered.
        _restartMode = RestartMode::None;
        if (LevelUi* ui = LevelUi::Source())
        {
            const Engine::RoutineHandle offer =
                ui->ShowEndlessRestart([this](RestartMode chosen) { _restartMode = chosen; });
            co_await offer;
        }
        // Waiting for the offer routine is not enough, because the choice arrives through its own
        // callback and may come after that routine has ended.
        co_await Engine::WaitUntil{[this] { return _restartMode != RestartMode::None; }};
        // Counts the offers answered, so even choosing Die raises it.
        ++numRestarts;
    }
    else
    {
        _restartMode = RestartMode::Die;
    }

    if (_restartMode != RestartMode::Die)
    {
        ChangeState(State::Continue);
        co_return;
    }
    ChangeState(State::Over);
    if (mode == GameMode::Scamperoo)
    {
        if (VanOps* van = VanOps::instance())
        {
            co_await van->DriveAway();
        }
    }
}

// The turret mode plays its own ending and skips the game-over screen; without an enemy side it
// ends at once. The other modes switch to the lose camera first and then wait for the game-over
// screen.
Engine::Routine GameStateManager::ShowLoseSequence()
{
    if (GameDataManager::gameMode() == GameMode::VanTurret)
    {
        RunEnemies* enemies = RunEnemies::Source();
        if (enemies != nullptr)
        {
            co_await enemies->TurretLoseSequence();
        }
        co_return;
    }
    if (GameController* level = GameController::instance())
    {
        level->ShowLoseCamera();
    }
    co_await ShowGameOver();
}

// Goes straight back to Play instead of through StartWave, and neither prepares wave data nor
// calls ResetWave, so this is a continuation of the lost wave and not a new one.
Engine::Routine GameStateManager::Continue_Enter()
{
    if (RunReports* reports = RunReports::Source())
    {
        reports->ReportWaveContinue(_restartMode);
    }
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        sniper->ContinueStart();
    }
    co_await Engine::WaitForSeconds{2.0f};
    // Must happen before Play is entered again: the end checks would otherwise find the same empty
    // van or dead crew and lose the wave once more.
    HealForContinue();
    if (GameController* level = GameController::instance())
    {
        co_await level->RestoreCameraColour();
    }
    ChangeState(State::Play);
}

void GameStateManager::HealForContinue()
{
    if (GameDataManager::gameMode() == GameMode::Scamperoo)
    {
        if (RunEnemies* enemies = RunEnemies::Source())
        {
            enemies->HealCrew();
        }
    }
    else if (VanOps* van = VanOps::instance())
    {
        van->Repair(Constants::GameGlobals::continueVanHPRefillPerc);
    }
}

// Waits for the wave-clear screen and then for the advert before touching any data. The old wave
// is reset before the level moves to the next one, and StartWave is asked for last, when both the
// run data and the level are ready.
Engine::Routine GameStateManager::NextWave_Enter()
{
    if (LevelUi* ui = LevelUi::Source())
    {
        co_await ui->ShowWaveClear();
        const Engine::RoutineHandle advert = ui->TryShowInterstitial("IS_AfterWave", nullptr);
        co_await advert;
    }
    GameDataManager::instance()->PrepareForWave();
    if (GameController* level = GameController::instance())
    {
        level->ResetWave();
        level->NextWave();
    }
    ChangeState(State::StartWave);
}

// ---- stage and run ends ----

Engine::Routine GameStateManager::EndStage_Enter()
{
    PlayMusic(GameFlow::MusicTag::EndOfStage);
    if (LevelUi* ui = LevelUi::Source())
    {
        co_await ui->ShowStageClear();
    }
    co_await FadeOut(0.3f);
    // Runs after the fade has finished, so tweens cut off halfway stop while the screen is already
    // faded out.
    Tween::Tweens::KillAll(false);
    if (LevelUi* ui = LevelUi::Source())
    {
        // The change to Setup comes from this callback alone. The routine carries on behind the
        // screen, swapping the level scenes, and tells the UI when the next stage is ready.
        ui->ShowEndOfStageScreen([this] { ChangeState(State::Setup); });
    }
    if (RunEffects* fx = RunEffects::Source())
    {
        fx->StopAllSounds();
    }
    co_await StopMusic(0.5f);

    ClearDamagePopups();
    // The current stage is already the one to load: Win_Enter advanced it, or CheatStage_Enter set
    // it, before asking for this state.
    const auto stage = GameDataManager::instance()->GetCurrentStageDef();
    const std::string scene = stage ? stage->sceneName : std::string();
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        Engine::Destroy(sniper);
    }
    GameSceneLoader* loader = GameSceneLoader::Instance();
    if (loader != nullptr && !scene.empty())
    {
        // The old level is fully unloaded before the new one starts loading, so the two are not
        // held side by side. The new scene is loaded additively, which leaves the other loaded
        // scenes in place, and is then made the active one by name.
        Engine::Routine unload = loader->DoUnloadSingleLevel(loader->thisLevel);
        co_await std::move(unload);
        Engine::Routine load = loader->DoLoadSingleLevel(scene, Engine::LoadSceneMode::Additive);
        co_await std::move(load);
        Engine::SceneManager::SetActiveScene(Engine::SceneManager::GetSceneByName(scene));
    }
    else
    {
        Kv4::Debug::LogErrorf("The next stage has no scene to load ('{0}')", scene);
    }
    if (LevelUi* ui = LevelUi::Source())
    {
        ui->ShowNextStageReady();
    }
    // Lifts the pause that Play_Exit set. As there, the tagged tweens are not touched.
    Pause(false, false);
}

// Closes the run while its result is on the way to the server. The request goes out first, the
// outro and story play over the waiting time, and the summary and the return to the menu come only
// after an answer.
Engine::Routine GameStateManager::Over_Enter()
{
    const int chapterId = ChapterId();
    const GameFlow::HordeInfo* horde = CurrentHorde();
    // A run counts as complete only if the last wave was won and none remain. Quitting or losing
    // gives false whatever the horde says.
    const bool complete = _winning && (horde == nullptr || !horde->AnyWavesRemaining());
    if (LevelUi* ui = LevelUi::Source())
    {
        ui->StartCheckLoseConnection();
    }
    GameDataManager& data = *GameDataManager::instance();
    // Done once, before the game end is requested and before the summary screen is shown.
    data.MultiplyEarnedCash();

    auto answered = std::make_shared<bool>(false);
    if (RunMeta* meta = RunMeta::Source())
    {
        // The success value is ignored: an answer of either kind lets the run finish. The callback
        // captures only the flag and the chapter id, and looks up the UI and the reports when it
        // runs, since either may have changed by then.
        meta->RequestGameEnd(
            chapterId, complete,
            [answered, chapterId](bool, int cash, int gold, int perkoins, int xp, int)
            {
                *answered = true;
                // The flag is already set at this point, so the early return for missing reports
                // cannot leave the routine waiting.
                if (LevelUi* ui = LevelUi::Source())
                {
                    ui->StopCheckLoseConnection();
                }
                RunReports* m = RunReports::Source();
                if (m == nullptr)
                {
                    return;
                }
                m->ReportChapterEnd(chapterId, cash, gold, perkoins, xp);
                const std::pair<const char*, int> currencies[] = {
                    {"Cash", cash}, {"Gold", gold}, {"Perkoin", perkoins}};
                const char* sources[] = {"chapter end cash", "chapter end gold",
                                         "chapter end perkoins"};
                for (int i = 0; i < 3; ++i)
                {
                    // Empty rewards are not reported: 120 cash, 0 gold and 3 perkoins make two
                    // reports.
                    if (currencies[i].second > 0)
                    {
                        m->ReportGetCurrency(currencies[i].first, currencies[i].second, sources[i]);
                    }
                }
            });
    }
    else
    {
        // With nobody to ask, the flag is set by hand, or the wait further down would never end.
        Kv4::Debug::LogWarning("No profile to send the game end to");
        *answered = true;
    }

    const GameMode mode = GameDataManager::gameMode();
    if (mode == GameMode::VanTurret)
    {
        // Started without waiting, so its delay and fade run alongside the outro below. The other
        // modes start their fade only after the outro.
        StartRoutine(FadeOutAfterDelay());
    }
    // The van's outro needs a completed run and a van that reports ShowIntro.
    if (VanOps* van = VanOps::instance(); complete && van != nullptr && van->ShowIntro())
    {
        co_await van->DoOutro();
    }
    if (mode != GameMode::VanTurret)
    {
        FadeOut(0.3f);
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // The closing comic plays only after a win and only for chapters that name one.
    if (LevelUi* ui = LevelUi::Source();
        _winning && ui != nullptr && chapter && !chapter->comicOutro.empty())
    {
        const Engine::RoutineHandle story = ui->ShowStoryScreen(chapter->comicOutro);
        co_await story;
    }
    // Waiting here and not right after the request hides the server's delay behind the outro and
    // the comic.
    co_await Engine::WaitUntil{[flag = answered.get()] { return *flag; }};

    const auto& run = data.chapterData();
    // Two head, five body and one gadget kill make 8, enough for the summary; a run without kills
    // skips it. Tutorials skip it too, while a missing chapter definition does not prevent it.
    const int kills = run.totalHeadKills + run.totalBodyKills + run.totalGadgetKills;
    if (LevelUi* ui = LevelUi::Source();
        ui != nullptr && kills > 0 && !(chapter && chapter->IsTutorial()))
    {
        auto dismissed = std::make_shared<bool>(false);
        ui->ShowChapterSummaryScreen([dismissed] { *dismissed = true; });
        co_await Engine::WaitUntil{[flag = dismissed.get()] { return *flag; }};
    }
    if (RunEffects* fx = RunEffects::Source())
    {
        // Put up before the wait for the music and the menu load, so it is already requested when
        // the scenes start to change.
        fx->ShowMetaLoading();
        fx->StopAllSounds();
    }
    if (RunGadgets* gadgets = RunGadgets::Source())
    {
        gadgets->ResetDisco();
    }
    co_await StopMusic(0.5f);
    // Started through the loader and not awaited: the loader persists across scenes, so the load
    // does not depend on this state's routine. Single mode replaces every loaded scene with the
    // menu.
    GameSceneLoader::Instance()->LoadSingleLevel(std::string(GameSceneLoader::kMenuScene),
                                                 Engine::LoadSceneMode::Single);
}

Engine::Routine GameStateManager::FadeOutAfterDelay()
{
    co_await Engine::WaitForSeconds{Constants::GameGlobals::minigunFadeOutDelay};
    co_await FadeOut(Constants::GameGlobals::minigunFadeOutTime);
}

Engine::Routine GameStateManager::Quit_Enter()
{
    // An earlier wave of the run may have been won, and without this reset Over_Enter would still
    // treat the run as a winning one.
    _winning = false;
    // The turret mode fades out and keeps its camera, while the other modes switch to the lose
    // camera.
    if (GameDataManager::gameMode() == GameMode::VanTurret)
    {
        FadeOut(0.3f);
    }
    else if (GameController* level = GameController::instance())
    {
        level->ShowLoseCamera();
    }
    if (VanOps* van = VanOps::instance())
    {
        // Deals exactly the health that is left, so a van with 60 health takes 60 damage. It goes
        // through the ordinary damage call, with a random direction because there is no real hit.
        van->TakeDamage(van->currentHealth(), RandomDirection());
    }
    const auto cleared = ClearSave();
    co_await ShowGameOver();
    co_await Engine::WaitUntil{[flag = cleared.get()] { return *flag; }};
    // Goes directly to Over, so quitting offers no continue.
    ChangeState(State::Over);
}

// ---- development ----

void GameStateManager::UpdateCheats()
{
    // Engine key codes: the digits from 48, letters by their lower-case character.
    constexpr int kKillVan = '0';
    constexpr int kDamageVan = 'd';
    constexpr int kGrantXP = 'x';
    constexpr int kDamage = 100;
    constexpr int kXP = 100;
    // Shift and ctrl are part of each request, which is what lets the same digit mean a wave with
    // shift and a stage with ctrl.
    const auto down = [](int code, bool shift, bool ctrl)
    { return developmentKeyDown && developmentKeyDown(code, shift, ctrl); };
    VanOps* van = VanOps::instance();
    if (down(kKillVan, false, false) && van != nullptr)
    {
        van->Kill();
    }
    if (down(kDamageVan, false, false) && van != nullptr)
    {
        van->TakeDamage(kDamage, RandomDirection());
    }
    if (down(kGrantXP, true, false) && GameDataManager::HasInstance())
    {
        GameDataManager::instance()->chapterData().earnedXP += kXP;
    }
    // The keys 1 to 9 become indices 0 to 8: shift with 3 picks wave index 2, and ctrl with 3
    // picks stage index 2. The loop returns at the first match, so one frame asks for at most one
    // state.
    for (int n = 0; n < 9; ++n)
    {
        if (down('1' + n, true, false))
        {
            _cheatWaveIdx = n;
            ChangeState(State::CheatWave);
            return;
        }
        if (down('1' + n, false, true))
        {
            _cheatStageIdx = n;
            ChangeState(State::CheatStage);
            return;
        }
    }
}

// Clears the field and then jumps to the chosen wave with CustomWave where NextWave_Enter would
// step to the following one. It shows no advert and does not call PrepareForWave.
Engine::Routine GameStateManager::CheatWave_Enter()
{
    GameController* level = GameController::instance();
    if (level != nullptr)
    {
        level->KillAllZombies();
    }
    if (LevelUi* ui = LevelUi::Source())
    {
        co_await ui->ShowWaveClear();
    }
    // Looked up again because the level may have gone while the wave-clear screen was showing.
    if ((level = GameController::instance()) != nullptr)
    {
        level->ResetWave();
    }
    if (GameFlow::HordeInfo* horde = CurrentHorde())
    {
        horde->CustomWave(_cheatWaveIdx);
    }
    ChangeState(State::StartWave);
}

// The stage has to change first, because EndStage_Enter loads the scene of whichever stage is
// current when it runs.
void GameStateManager::CheatStage_Enter()
{
    GameDataManager::instance()->ChangeStage(_cheatStageIdx);
    ChangeState(State::EndStage);
}
