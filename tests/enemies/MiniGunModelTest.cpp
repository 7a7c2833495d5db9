// The van's minigun on a built-in van-turret level ("Rooftops"): the sniper takes it over, it
// looks at the level's intro marker and then follows the aim, it spins, sounds and flashes
// while it fires, it turns to the outro marker when a wave is won and plays its wreck when one
// is lost; taken away, it puts the sniper back where it stood.

#include <algorithm>
#include <any>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <memory>

#include "data/Constants.h"
#include "data/GadgetData.h"
#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "effects/AudioController.h"
#include "effects/SniperSoundPlayer.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "enemies/MiniGunModel.h"
#include "enemies/RunEnemiesLink.h"
#include "enemies/TurretLookTarget.h"
#include "gadgets/MachineGunController.h"
#include "game/Effector.h"
#include "game/EnemyServices.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/InRunServices.h"
#include "game/Rifle.h"
#include "game/RifleSeries.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/input/TouchScript.h"
#include "platform/physics/Colliders.h"
#include "support/FreshWorld.h"
#include "support/QuietSniperServices.h"

namespace
{
using Constants::GameGlobals;
using Engine::GameObject;
using Engine::World;

// The chapter being played: the van-turret chapter.
struct TurretChapter final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 3; }
};

// The HUD's and the settings' side of the sniper, neutral.
class QuietHud final : public TestSupport::QuietSniperServices, public SniperSettings
{
public:
    float tapSensitivity() const override { return 0.5f; }
    float lookSensitivity() const override { return 0.5f; }
    bool vibrationEnabled() const override { return false; }
    bool bypassRecoil() const override { return true; }
};

// A zombie as the minigun's detection cast sees it.
class TargetZombie final : public Effector, public GameFlow::EnemyTarget
{
public:
    bool IsThiefBase() const override { return true; }
    bool IsAlive() const override { return true; }
    Engine::Transform* GetHitRoot() override { return transform(); }
    Engine::Transform* GetAutoZoomRoot() const override { return transform(); }
    float GetAutoZoomSize() const override { return 1; }
};

// The in-run interface, noting when the game-over epilogue is shown.
class EpilogueUi final : public GameFlow::LevelUi
{
public:
    std::vector<float> gameOverShown;

    Engine::RoutineHandle ShowGameOver() override
    {
        // The time is kept, not just a count, so a test can measure how long after the loss the
        // epilogue came.
        gameOverShown.push_back(Engine::Time::time());
        return {};
    }
    void SetupStart() override {}
    void ShowProtect(bool) override {}
    Engine::RoutineHandle ShowWaveClear() override { return {}; }
    Engine::RoutineHandle ShowStageClear() override { return {}; }
    Engine::RoutineHandle ShowChapterClear() override { return {}; }
    Engine::RoutineHandle ShowStoryScreen(std::string) override { return {}; }
    Engine::RoutineHandle ShowToolSelection() override { return {}; }
    Engine::RoutineHandle ShowWheel(std::any, int) override { return {}; }
    void ShowEndOfStageScreen(std::function<void()>) override {}
    void ShowNextStageReady() override {}
    Engine::RoutineHandle ShowEndlessRestart(
        std::function<void(GameStateManager::RestartMode)>) override
    {
        return {};
    }
    void ShowChapterSummaryScreen(std::function<void()>) override {}
    Engine::RoutineHandle TryShowInterstitial(std::string, std::function<void(bool)>) override
    {
        return {};
    }
    void StartCheckLoseConnection() override {}
    void StopCheckLoseConnection() override {}
};

// The screen fader's side of the camera rig: the drawn camera takes the field of view.
class CameraFov final : public GameFlow::FaderFieldOfView
{
public:
    explicit CameraFov(Render::Camera* c) : camera(c) {}
    void SetFoV(float fov) override { camera->SetFieldOfView(fov); }
    Render::Camera* camera;
};

// Steps the level and the sniper each frame once switched on, as the play state does: made
// before the level, it steps them before the level's own objects, as the game states do.
class PlayDriver final : public Engine::Component
{
public:
    bool on = false;

protected:
    void Update() override
    {
        // Stays idle while the fixture sets up, so no play update reaches a half-prepared sniper.
        if (!on)
        {
            return;
        }
        // Both singletons are looked up again each frame because a scene load replaces them, and
        // either may be absent. The level is stepped before the sniper.
        if (GameController* level = GameController::instance())
        {
            level->PlayUpdate(Engine::Time::deltaTime());
        }
        if (SniperPlayer* sniper = SniperPlayer::instance())
        {
            sniper->PlayUpdate(Engine::Time::deltaTime());
        }
    }
};

bool Near(glm::vec3 a, glm::vec3 b, float within = 1e-3f)
{
    // Compares the distance between the points, not each axis. For unit directions, 1e-3 is an
    // angle of about a thousandth of a radian.
    return glm::length(a - b) <= within;
}

class MiniGunModelTest : public TestSupport::FreshWorld
{
protected:
    MiniGunModelTest()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        Constants::SniperRifles::Install();
        Constants::Load();
        Constants::RunProfile::SetSource(&chapter);
        GameGlobals::controlScheme = ControlScheme::Casual;
        GameGlobals::vanTurretCastRadius = 0.5f;
        GameGlobals::vanTurretFirerate = 10;
        // Without scatter and with a fixed cast radius and fire rate, the firing tests do not
        // depend on the values the loaded tables bring. They are set after Constants::Load for
        // that reason.
        GameGlobals::vanTurretScatter = 0;
        SniperServices::SetSource(&hud);
        SniperSettings::SetSource(&hud);
        SniperSoundPlayer::Connect();
        RunEnemiesLink::Install();
        GameFlow::LevelUi::SetSource(&ui);
        AudioController::FindOrLoad();

        EXPECT_TRUE(GamePlayer::AssemblePlayerList());
        driver = GameObject::Create("Driver")->AddComponent<PlayDriver>();
        // The driver has to exist before the level to be stepped ahead of it, so it must also
        // survive the scene load that follows.
        Engine::DontDestroyOnLoad(driver->gameObject());
        const auto op = Engine::SceneManager::LoadSceneAsync("Rooftops");
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        level = GameController::instance();
        EXPECT_NE(level, nullptr);
        if (level != nullptr)
        {
            const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
            // The level's setup is a routine spread over frames. The sniper and van are fetched
            // only once it has finished.
            EXPECT_TRUE(World::RunUntil([&] { return !setup.running(); }, 30));
        }
        sniper = SniperPlayer::instance();
        van = GetawayVan::instance();
        // The van holds its turret under a general type; the cast leaves null if there is no van
        // or its turret is not a minigun.
        gun = van != nullptr ? dynamic_cast<MiniGunModel*>(van->turret()) : nullptr;
        EXPECT_NE(sniper, nullptr);
        EXPECT_NE(gun, nullptr);
        if (sniper == nullptr || gun == nullptr)
        {
            return;
        }
        sniper->gamePlayer->persona.gearID = "r_start";
        sniper->gamePlayer->persona.gearLevel = 0;
        sniper->enableAutoZoom = false;
        sniper->StartRoutine(sniper->SetupStart());
        van->SetupStart();
        fader = std::make_unique<CameraFov>(Camera()->mainCamera.get());
        // The camera rig gets a plain pointer; the fixture keeps ownership through `fader`.
        Camera()->screenFader = fader.get();
        // Switched on last, once the sniper, the van and the field of view hook are in place.
        driver->on = true;
    }
    ~MiniGunModelTest() override
    {
        // The sources point at members of this fixture, so they are cleared here, before those
        // members are destroyed, and the next test starts from none.
        SniperServices::SetSource(nullptr);
        SniperSettings::SetSource(nullptr);
        SniperAudio::SetSource(nullptr);
        GameFlow::RunEnemies::SetSource(nullptr);
        GameFlow::LevelUi::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
        Input::System::Reset();
        Constants::Sniper::loadRifles = nullptr;
    }

    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            World::Step();
        }
    }
    // A finger dragged sideways by `pixels` over ten frames, then lifted.
    static void Drag(int pixels)
    {
        std::string script = "frame 1 touch 0 began 960 540\n";
        for (int i = 1; i <= 10; ++i)
        {
            // Multiplying before dividing keeps the steps even in whole numbers. For 300 pixels
            // the finger is at 990 in frame 2 and at 1260 in frame 11.
            script += "frame " + std::to_string(i + 1) + " touch 0 moved " +
                      std::to_string(960 + pixels * i / 10) + " 540\n";
        }
        script += "frame 12 touch 0 ended " + std::to_string(960 + pixels) + " 540\n";
        std::vector<std::string> errors;
        const auto parsed = Input::TouchScript::Parse(script, errors);
        ASSERT_TRUE(parsed.has_value()) << (errors.empty() ? "" : errors.front());
        Input::System::PlayScript(*parsed);
        // The script ends in frame 12; two more frames let the lifted finger and the last turn
        // take effect.
        Frames(14);
    }
    // The van-turret mode's start of a wave: the sniper on the gun in its intro, then play.
    void ManTheGun()
    {
        sniper->ForceVanTurretStart();
        sniper->PlayStart();
    }
    // Play begins without the level's intro marker, so the gun follows the aim at once.
    void RemoveIntroMarker()
    {
        // The marker is found by its object name in the scene. One frame is stepped so that the
        // destruction has taken effect before the caller goes on.
        Engine::Destroy(GameObject::Find("TurretIntroTarget"));
        Frames(1);
    }
    // A target 30 units along the sniper's look ray, on the layer its shots hit.
    GameObject* PutTargetAhead() const
    {
        // The ray is read once, at the time of the call. A later turn of the aim leaves the target
        // behind, so tests place it after any drag.
        const Render::Ray ray = sniper->LookRay();
        GameObject* target = GameObject::Create("Target");
        target->SetLayer(Physics::Layers::NameToLayer("Pawns"));
        target->transform()->SetPosition(ray.origin + 30.0f * ray.direction);
        // The box is 4 units wide and high, so the aim needs no exact centring at 30 units.
        target->AddComponent<Physics::BoxCollider>()->SetSize({4, 4, 1});
        target->AddComponent<TargetZombie>();
        return target;
    }
    // The dub sounds now playing, by clip name with their priority.
    static std::vector<std::pair<std::string, int>> Playing()
    {
        std::vector<std::pair<std::string, int>> playing;
        for (const AudioState& s : AudioController::Find()->activeSources())
        {
            // A tracked source may have been destroyed, have no clip or have finished; only those
            // really sounding are listed.
            const Audio::Source* source = s.source.get();
            if (source != nullptr && source->clip != nullptr && source->isPlaying())
            {
                playing.emplace_back(source->clip->name(), source->priority);
            }
        }
        return playing;
    }
    static int Count(const std::vector<std::pair<std::string, int>>& sounds,
                     const std::string& clip, int priority)
    {
        // Clip and priority must both match. A loop playing at another priority counts as 0, so
        // callers must name the priority they expect.
        return static_cast<int>(
            std::count(sounds.begin(), sounds.end(), std::pair{clip, priority}));
    }
    // Active copies of the named effect template at the muzzle.
    int AtMuzzle(const std::string& effect) const
    {
        int n = 0;
        Engine::Transform* muzzle = gun->tracePos.get();
        for (std::size_t i = 0; i < muzzle->childCount(); ++i)
        {
            const GameObject* child = muzzle->GetChild(i)->gameObject();
            // Adds 1 for each match. The name is searched rather than compared, since a copy's
            // name may hold more than the template's, and inactive children are left out.
            n += child->activeInHierarchy() && child->name().find(effect) != std::string::npos;
        }
        return n;
    }
    GameFlow::GameCamera* Camera() const { return level->gameCamera.get(); }

    TurretChapter chapter;
    QuietHud hud;
    PlayDriver* driver = nullptr;
    std::unique_ptr<CameraFov> fader;
    EpilogueUi ui;
    GameController* level = nullptr;
    SniperPlayer* sniper = nullptr;
    GetawayVan* van = nullptr;
    MiniGunModel* gun = nullptr;
};

// Loads each level in turn over the fixture's Rooftops, so the fixture's own sniper, van and gun
// pointers are not used here; the van is fetched anew after each load.
TEST_F(MiniGunModelTest, EveryLevelVanCarriesAMinigunWithItsPartsAndTheTurretLevelsTheirMarkers)
{
    for (const char* scene : {"Docks", "Suburbs", "Mall", "Rooftops", "Lab_v2"})
    {
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        ASSERT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5)) << scene;
        Frames(1);
        const GetawayVan* v = GetawayVan::instance();
        ASSERT_NE(v, nullptr) << scene;
        const auto* m = dynamic_cast<const MiniGunModel*>(v->turret());
        ASSERT_NE(m, nullptr) << scene;
        for (const ScenePoint* part : {&m->gunBase, &m->wreckedBase, &m->barrelRotate,
                                       &m->cameraPos, &m->tracePos, &m->explosionPos})
        {
            EXPECT_TRUE(*part) << scene;
        }
        EXPECT_TRUE(m->flarePrefab && m->smokePrefab && m->explosionPrefab) << scene;
        // Checks the wreck's own switch, not its visibility in the hierarchy, so a hidden parent
        // cannot make this pass.
        EXPECT_FALSE(m->wreckedBase->gameObject()->activeSelf()) << scene;
        // The van-turret chapter plays on Rooftops and Suburbs.
        const bool turretLevel =
            std::string(scene) == "Rooftops" || std::string(scene) == "Suburbs";
        EXPECT_EQ(TurretLookTarget::HasIntro(), turretLevel) << scene;
        EXPECT_EQ(TurretLookTarget::HasOutro(), turretLevel) << scene;
    }
    // Checked after all five loads. Markers left registered by an earlier level would show up as a
    // "Multiple" error on the next turret level.
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Error, "MiniGunModel"));
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Error, "Multiple"));
}

TEST_F(MiniGunModelTest, TheIntroLooksAtTheMarkerUntilPlayThenTheGunFollowsTheAimIntoItsView)
{
    ASSERT_NE(gun, nullptr);
    // Taken before the sniper mans the gun, as the reference for the intro having no zoom.
    const float protectFov = Camera()->GetFieldOfView();
    sniper->ForceVanTurretStart();
    EXPECT_EQ(Camera()->transform()->parent(), gun->cameraPos.get());
    Frames(2);
    const glm::vec3 marker = TurretLookTarget::IntroPosition()->position();
    // Measured from the gun base, which is the part that turns, and normalized because forward()
    // is a unit vector.
    const glm::vec3 towards = glm::normalize(marker - gun->gunBase->position());
    EXPECT_TRUE(Near(gun->gunBase->forward(), towards)) << "the intro looks at the marker";
    EXPECT_TRUE(Near(sniper->transform()->forward(), towards)) << "and the sniper with it";
    EXPECT_TRUE(Near(sniper->transform()->position(), gun->cameraPos->position()));
    EXPECT_FLOAT_EQ(Camera()->GetFieldOfView(), protectFov) << "no zoom in the intro";

    sniper->PlayStart();
    // While the marker exists the gun may keep looking at it, so it is removed before the aim is
    // tested.
    RemoveIntroMarker();
    const float startFov = Camera()->GetFieldOfView();
    // A drag turns the aim; the gun base takes the new look direction.
    const glm::vec3 before = gun->gunBase->forward();
    Drag(300);
    EXPECT_FALSE(Near(gun->gunBase->forward(), before));
    // A change of direction alone could come from any turn; this ties the gun to the sniper's
    // actual look ray.
    EXPECT_TRUE(Near(gun->gunBase->forward(), sniper->LookRay().direction));
    // Over one second the view narrows from where it stood to the gun's, then stays.
    Frames(40);
    EXPECT_NEAR(Camera()->GetFieldOfView(), gun->targetFOV, 1e-3f);
    // Guards the check above: if the view had begun at the gun's own value, ending there would
    // prove nothing.
    EXPECT_NE(startFov, gun->targetFOV);
    EXPECT_TRUE(Near(sniper->transform()->position(), gun->cameraPos->position()));
}

// Follows one burst from idle to stop. Nothing presses a trigger: placing a target in the aim
// starts the fire and destroying it ends it.
TEST_F(MiniGunModelTest, FiringSpinsTheBarrelsLoopsOneSoundFlaresEachShotAndSpoolsDownOnStop)
{
    ASSERT_NE(gun, nullptr);
    gun->flareLength = 100;  // every flare stays, so they can be counted
    ManTheGun();
    RemoveIntroMarker();
    MachineGunController* controller = sniper->rifle()->machineGun();
    ASSERT_NE(controller, nullptr);
    // With no target in sight the gun must stay idle, which gives the baseline of no speed and no
    // flares.
    Frames(5);
    EXPECT_FALSE(controller->Firing());
    EXPECT_EQ(gun->currentBarrelSpeed(), 0.0f);
    EXPECT_EQ(AtMuzzle("MuzzleFlare"), 0);

    GameObject* target = PutTargetAhead();
    // Stored before the first firing frame, so the comparison after it shows that the barrels
    // really turned.
    const glm::quat barrels = gun->barrelRotate->localRotation();
    Frames(1);
    ASSERT_TRUE(controller->Firing());
    EXPECT_TRUE(gun->isFiring());
    // Full speed in the first firing frame (1 / 0.1 per frame, held at 1).
    EXPECT_FLOAT_EQ(gun->currentBarrelSpeed(), gun->barrelSpeed);
    EXPECT_NE(gun->barrelRotate->localRotation(), barrels);
    for (int frame = 0; frame < 30; ++frame)
    {
        const auto playing = Playing();
        // Exactly one in every frame: 0 would be a gap in the loop, and 2 would mean that a shot
        // started another copy.
        ASSERT_EQ(
            Count(playing, "machinegun_loop", MachineGunController::MACHINEGUN_SOUND_PRIORITY), 1)
            << "frame " << frame;
        EXPECT_EQ(
            Count(playing, "machinegun_spooldown", MachineGunController::SPOOL_SOUND_PRIORITY), 0);
        Frames(1);
    }
    const int shots = sniper->gamePlayer->shotsFired;
    // A low bound, enough to show repeated fire without fixing the exact number of shots in this
    // time.
    EXPECT_GE(shots, 3);
    // Holds only because flareLength was raised; with short flares the early ones would be gone by
    // now.
    EXPECT_EQ(AtMuzzle("MuzzleFlare"), shots);

    // Out of sight for 0.6 s: the loop stops, the spool-down and the smoke come once, and the
    // barrels stop in the first frame after (1 - 1 / 0.5 is held at 0).
    Engine::Destroy(target);
    ASSERT_TRUE(World::RunUntil([&] { return !controller->Firing(); }, 30));
    EXPECT_FALSE(gun->isFiring());
    // Read in the frame in which firing ended, so the smoke must come with the stop itself and not
    // later.
    EXPECT_EQ(AtMuzzle("MuzzleSmoke"), 1);
    Frames(1);
    EXPECT_EQ(gun->currentBarrelSpeed(), 0.0f);
    const auto after = Playing();
    EXPECT_EQ(Count(after, "machinegun_loop", MachineGunController::MACHINEGUN_SOUND_PRIORITY), 0);
    EXPECT_EQ(Count(after, "machinegun_spooldown", MachineGunController::SPOOL_SOUND_PRIORITY), 1);
    // Compared again because the gun kept firing for a while after the target went; the shots of
    // that time need their flares too.
    EXPECT_EQ(AtMuzzle("MuzzleFlare"), sniper->gamePlayer->shotsFired);
}

// The loop comes back from a pause at a different priority, so each check below must ask for the
// one that applies at that moment.
TEST_F(MiniGunModelTest, APauseSilencesTheLoopAndResumingAFiringGunRestartsItAtTheLowerPriority)
{
    ASSERT_NE(gun, nullptr);
    ManTheGun();
    RemoveIntroMarker();
    MachineGunController* controller = sniper->rifle()->machineGun();
    ASSERT_NE(controller, nullptr);
    PutTargetAhead();
    Frames(2);
    ASSERT_TRUE(controller->Firing());
    sniper->Pause(true, false);
    Frames(1);
    // The gun was never resumed yet, so any loop would still be at its first priority.
    EXPECT_EQ(Count(Playing(), "machinegun_loop", MachineGunController::MACHINEGUN_SOUND_PRIORITY),
              0);
    // The target is still in the aim and the gun was firing when paused, which is what makes the
    // loop start again.
    sniper->Pause(false, false);
    Frames(1);
    EXPECT_EQ(Count(Playing(), "machinegun_loop", MachineGunController::RESUMED_SOUND_PRIORITY), 1);

    // Play ends while it fires: the loop goes and the spool-down is heard.
    sniper->PlayEnd();
    Frames(1);
    const auto after = Playing();
    // Looks for the resumed priority, since that is where the loop was last playing; asking for
    // the first one would pass even if the loop went on.
    EXPECT_EQ(Count(after, "machinegun_loop", MachineGunController::RESUMED_SOUND_PRIORITY), 0);
    EXPECT_EQ(Count(after, "machinegun_spooldown", MachineGunController::SPOOL_SOUND_PRIORITY), 1);
}

TEST_F(MiniGunModelTest, AnIdleGunStaysSilentThroughAPauseAndSpoolsDownOnceWhenTakenAway)
{
    ASSERT_NE(gun, nullptr);
    ManTheGun();
    RemoveIntroMarker();
    // Ignores the priority, unlike Count, so a loop wrongly started at either the first or the
    // resumed priority is caught.
    const auto heard = [](const std::string& clip)
    {
        int n = 0;
        for (const auto& [name, priority] : Playing())
        {
            n += name == clip;
        }
        return n;
    };
    // Resuming must restart the loop only for a gun that was firing. This one has had no target.
    sniper->Pause(true, false);
    Frames(1);
    sniper->Pause(false, false);
    Frames(1);
    EXPECT_EQ(heard("machinegun_loop"), 0);
    EXPECT_EQ(heard("machinegun_spooldown"), 0);
    sniper->rifle()->ClearMachineGun();
    Frames(1);
    EXPECT_EQ(heard("machinegun_loop"), 0);
    // Taking the gun away ends it as a stop of fire does, with one spool-down and one puff of
    // smoke, although it never fired.
    EXPECT_EQ(heard("machinegun_spooldown"), 1);
    EXPECT_EQ(AtMuzzle("MuzzleSmoke"), 1);
}

// The outro is started through the RunEnemies source that the fixture installed, not on the gun
// directly, so the link from the level to the gun is tested as well.
TEST_F(MiniGunModelTest, AWonWaveTurnsTheGunToTheOutroMarkerAndTheNextIntroMansItAgain)
{
    ASSERT_NE(gun, nullptr);
    ManTheGun();
    Frames(2);
    const float introFov = Camera()->GetFieldOfView();
    GameFlow::RunEnemies::Source()->TurretOutroStart();
    EXPECT_TRUE(gun->isOutro());
    EXPECT_EQ(Camera()->transform()->parent(), gun->cameraPos.get());
    // At 30 frames a second, 50 frames are about 1.67 s.
    Frames(50);  // past the 1.5 s turn
    const glm::vec3 marker = TurretLookTarget::OutroPosition()->position();
    EXPECT_TRUE(Near(gun->gunBase->forward(), glm::normalize(marker - gun->gunBase->position())));
    // Only the direction changes in the outro; the field of view ends where it was before the
    // turn.
    EXPECT_NEAR(Camera()->GetFieldOfView(), introFov, 1e-3f);

    // The next wave's intro takes the gun out of its outro, so it follows the aim again.
    RemoveIntroMarker();
    // The intro marker is already gone, so manning the gun again leads straight to following the
    // aim and not to a look at the marker.
    ManTheGun();
    EXPECT_FALSE(gun->isOutro());
    // Taken after the gun is manned again but before the drag, so the difference can only come
    // from the new aim.
    const glm::vec3 outroFacing = gun->gunBase->forward();
    Drag(-300);
    EXPECT_FALSE(Near(gun->gunBase->forward(), outroFacing));
    EXPECT_TRUE(Near(gun->gunBase->forward(), sniper->LookRay().direction));
}

// Works out where the camera must end before the wreck starts, because the sequence then moves the
// camera mount away from the gun.
TEST_F(MiniGunModelTest, ALostWaveWrecksTheGunShowsTheEpilogueAndEndsAfterTheCameraPulledAway)
{
    ASSERT_NE(gun, nullptr);
    ManTheGun();
    Frames(2);
    const glm::vec3 here = gun->transform()->position();
    const glm::vec3 marker = TurretLookTarget::IntroPosition()->position();
    const glm::vec3 n = glm::normalize(here - marker);
    // Only the sideways parts of the direction are kept; its height is replaced by a fixed 0.4.
    // For n = (0, 0, 1) the camera ends 25 units back and 10 up, about 26.9 away.
    const glm::vec3 longPan = here + glm::vec3(n.x, 0.4f, n.z) * 25.0f;
    const float start = Engine::Time::time();
    const Engine::RoutineHandle wreck = GameFlow::RunEnemies::Source()->TurretLoseSequence();
    // A handle that was not running would make the wait below end at once and the timing checks
    // meaningless.
    ASSERT_TRUE(wreck.running());
    Frames(2);
    // The wreck replaces the working base: one is switched on and the other off within two frames.
    EXPECT_TRUE(gun->wreckedBase->gameObject()->activeSelf());
    EXPECT_FALSE(gun->gunBase->gameObject()->activeSelf());
    // The mount is detached from the gun so that it can travel on its own, and the camera rides
    // along as its child.
    EXPECT_EQ(gun->cameraPos->parent(), nullptr);
    EXPECT_EQ(Camera()->transform()->parent(), gun->cameraPos.get());

    ASSERT_TRUE(World::RunUntil([&] { return !wreck.running(); }, 300));
    const float took = Engine::Time::time() - start;
    EXPECT_GE(took, 6.0f);
    // The bound of 0.2 s leaves room for about six frames at 30 a second, as each wait in the
    // sequence can end only on a frame.
    EXPECT_LT(took, 6.2f);
    ASSERT_EQ(ui.gameOverShown.size(), 1u);
    // The epilogue appears 2 s in, while the sequence is still running, and not at its end.
    EXPECT_NEAR(ui.gameOverShown[0] - start, 2.0f, 0.1f);
    EXPECT_NEAR(Camera()->GetFieldOfView(), MiniGunModel::LOSE_FOV, 1e-3f);
    // A wider tolerance than the default, as the end point lies some 25 units out and is reached
    // by movement over many frames.
    EXPECT_TRUE(Near(gun->cameraPos->position(), longPan, 1e-2f));
}

TEST_F(MiniGunModelTest, WithoutAnIntroMarkerTheWreckPullsTheCameraBackFromWhereTheGunFaces)
{
    ASSERT_NE(gun, nullptr);
    ManTheGun();
    RemoveIntroMarker();
    const glm::vec3 here = gun->transform()->position();
    // Stored before the wreck, whose sequence switches the gun base off.
    const glm::vec3 facing = gun->gunBase->forward();
    const Engine::RoutineHandle wreck = GameFlow::RunEnemies::Source()->TurretLoseSequence();
    ASSERT_TRUE(World::RunUntil([&] { return !wreck.running(); }, 300));
    const glm::vec3 pulledBack = gun->cameraPos->position() - here;
    // A negative dot product means that the camera ended behind the gun's facing. Direction and
    // distance are checked apart, as there is no marker to work out an exact end point from.
    EXPECT_LT(glm::dot(pulledBack, facing), 0.0f);
    EXPECT_GT(glm::length(pulledBack), 20.0f);
    // The missing marker must not cost the epilogue or show it twice.
    EXPECT_EQ(ui.gameOverShown.size(), 1u);
}

TEST_F(MiniGunModelTest, ASecondIntroMarkerIsLoggedAndBecomesTheOneTheGunLooksAt)
{
    ASSERT_NE(gun, nullptr);
    GameObject* second = GameObject::Create("Second intro");
    second->transform()->SetPosition({20, 1, 30});
    // The type is set right after the component is added, before any frame is stepped, so the
    // marker counts as an intro one from its first frame.
    second->AddComponent<TurretLookTarget>()->type = TurretLookTarget::TargetType::Intro;
    Frames(1);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "Multiple intro targets"));
    // The newest marker wins; the error does not keep the first one in place.
    EXPECT_EQ(TurretLookTarget::IntroPosition().get(), second->transform());
    ManTheGun();
    Frames(2);
    // Aims at the second marker's position, which differs from the level's own, so a gun still
    // using the first would fail here.
    EXPECT_TRUE(Near(gun->gunBase->forward(),
                     glm::normalize(second->transform()->position() - gun->gunBase->position())));
}

TEST_F(MiniGunModelTest, TakingTheTurretAwayRestoresTheSnipersPlaceAndAimLimitAndTheGunLetsItGo)
{
    ASSERT_NE(gun, nullptr);
    // The local position is kept, since the sniper's place is relative to its parent and must come
    // back in that form.
    const glm::vec3 local = sniper->transform()->localPosition();
    const float aimLimit = sniper->aimLimitHoriz;
    auto gadget = std::make_shared<VanTurretGadgetData>();
    // The gadget carries the limit to return to. Without it, the sniper would have no record here
    // of the value from before the gun was manned.
    gadget->originalAimLimit = aimLimit;
    ManTheGun();
    Frames(3);
    EXPECT_TRUE(Near(sniper->transform()->position(), gun->cameraPos->position()));
    // Manning the gun widens the horizontal limit, so the equality at the end is a real
    // restoration and not a value that never changed.
    EXPECT_GT(sniper->aimLimitHoriz, aimLimit);

    sniper->DeactivateVanTurret(gadget);
    sniper->rifle()->ClearMachineGun();
    Frames(5);  // the hidden gun no longer holds the sniper at its mount
    EXPECT_FALSE(van->turretHolder()->gameObject()->activeInHierarchy());
    // Compared exactly, without a tolerance: five frames later nothing may have shifted the sniper
    // at all.
    EXPECT_EQ(sniper->transform()->localPosition(), local);
    EXPECT_FLOAT_EQ(sniper->aimLimitHoriz, aimLimit);
}

}  // namespace
