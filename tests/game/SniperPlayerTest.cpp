// The sniper on a built-in level, driven by touch scripts on the virtual clock.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Sniper.h"
#include "gadgets/MachineGunController.h"
#include "game/EnemyServices.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/Pawn.h"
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

namespace
{
using Constants::GameGlobals;
using Engine::GameObject;
using Engine::World;

// A zombie as the automatic fire sees it.
class TargetZombie final : public Effector, public GameFlow::EnemyTarget
{
public:
    // The constant answers keep the target valid however often it is hit, so one target can take a
    // whole row of shots and goes away when a test destroys it.
    bool IsThiefBase() const override { return true; }
    bool IsAlive() const override { return true; }
    Engine::Transform* GetHitRoot() override { return transform(); }
    Engine::Transform* GetAutoZoomRoot() const override { return transform(); }
    float GetAutoZoomSize() const override { return 1; }
};

// A zombie whose head the automatic zoom frames.
class HeadPawn final : public Pawn
{
public:
    // Goes into the expected view angle of the automatic zoom test, where 0.5 units at a distance
    // of 30 make about 0.95 degrees.
    float GetAutoZoomSize() const override { return 0.5f; }
};

// Steps the level and the sniper each frame, as the play state does.
class PlayDriver final : public Engine::Component
{
protected:
    // The level steps before the sniper, and both get the same delta time. The instances are
    // looked up anew each frame, so a frame without one of them skips that step instead of using a
    // stale pointer.
    void Update() override
    {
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

// What the sniper plays, with the game time of each event.
class Ears final : public SniperServices, public SniperAudio, public SniperSettings
{
public:
    // One recorded call: the game time at which it came in and a text such as "play reload_loop
    // 140", "stop 1" or "shake 10.000000 0.400000", which the tests compare word for word.
    struct Heard
    {
        float time;
        std::string what;
    };
    std::vector<Heard> heard;
    // Cookies count up from 1, so "stop 1" names the first clip played since the fixture was built
    // or a test last set this back.
    int nextCookie = 1;

    float tapSensitivity() const override { return 0.5f; }
    float lookSensitivity() const override { return 0.5f; }
    bool vibrationEnabled() const override { return false; }
    // Shots leave the aim where it is, so a row of shots stays on its target.
    bool bypassRecoil() const override { return true; }
    glm::vec2 reticleCenter() const override { return glm::vec2(0.5f); }
    void SetAutoAimMeter(float) override {}
    void Shake(float strength, float seconds) override
    {
        // std::to_string prints a float with six decimals, so a strength of 10 is recorded as
        // "10.000000".
        heard.push_back({Engine::Time::time(),
                         "shake " + std::to_string(strength) + " " + std::to_string(seconds)});
    }
    void ShowRetroLook(bool, bool) override {}
    void ShowThermal(bool) override {}
    void CheckCallout(Callout, std::int32_t, std::span<const std::int32_t>, bool) override {}
    bool inTutorial() const override { return false; }
    bool TutorialFlagSet(std::string_view) const override { return false; }
    void SendTutorialEvent(std::string_view) override {}
    void TrackShotFired() override {}
    int PlayDub(const Audio::Clip& clip, int priority) override
    {
        heard.push_back(
            {Engine::Time::time(), "play " + clip.name() + " " + std::to_string(priority)});
        // The old value is returned before the increment: the first clip gets 1, the next 2. A
        // later Stop can then be matched with the clip it ends.
        return nextCookie++;
    }
    void Stop(int cookie) override
    {
        heard.push_back({Engine::Time::time(), "stop " + std::to_string(cookie)});
    }
    // Zoom clips are left out of the record on purpose of the exact lists: a zoom during a test
    // would otherwise add entries and shift the indices the tests read.
    void PlayZoomClip(const Audio::Clip&, float, float, int) override {}
};

class MiniGunModel final : public Engine::Component
{
};

// The level's van with a minigun model and its holder.
class TestVan final : public GameFlow::VanOps
{
public:
    // Builds the objects by name and hangs two children on the model. With the model at (40, 3,
    // 30), cameraPos ends up at (40, 4.5, 29.5), where the turret test expects the sniper, and
    // tracePos at (40, 4, 31).
    TestVan()
    {
        GameObject* holderObject = GameObject::Create("TurretHolder");
        // Starts inactive, so that an active holder later shows that starting the turret switched
        // it on, and an inactive one that ending it switched it off again.
        holderObject->SetActive(false);
        holder = holderObject->transform();
        GameObject* model = GameObject::Create("MiniGun");
        model->transform()->SetPosition({40, 3, 30});
        gun = model->AddComponent<MiniGunModel>();
        GameObject* cam = GameObject::Create("cameraPos");
        cam->transform()->SetParent(model->transform(), false);
        cam->transform()->SetLocalPosition({0, 1.5f, -0.5f});
        GameObject* trace = GameObject::Create("tracePos");
        trace->transform()->SetParent(model->transform(), false);
        trace->transform()->SetLocalPosition({0, 1, 1});
    }

    Engine::Transform* holder = nullptr;
    Engine::Component* gun = nullptr;

    void ApplyReflectDamageTool(float) override {}
    void ShowDamageReflectUpgrade(std::int32_t) override {}
    void ApplyHpIncreaseTool(std::int32_t) override {}
    void ShowHealthBoostUpgrade(std::int32_t) override {}
    void Repair(float) override {}
    void ApplyHealthRegenTool(float) override {}
    void SetupStart() override {}
    // The three routines finish without waiting, so nothing that runs them is held up by the van.
    Engine::Routine DoIntro() override { co_return; }
    Engine::Routine DoOutro() override { co_return; }
    Engine::Routine DriveAway() override { co_return; }
    void ReadyIntro() override {}
    bool ShowIntro() const override { return false; }
    void TakeDamage(int, glm::vec3) override {}
    void Kill() override {}
    void PlayStart() override {}
    void UpdateHealthBar() override {}
    void SpawnDefensiveVanShockwave(std::shared_ptr<const Constants::AreaEffectDef>) override {}
    int currentHealth() const override { return 100; }
    int maxHealth() const override { return 100; }
    glm::vec3 IntroCameraLookPos() const override { return {}; }
    Engine::Transform* vanPivot() const override { return nullptr; }
    Engine::Transform* turretHolder() const override { return holder; }
    Engine::Component* turret() const override { return gun; }
    // Counted rather than flagged, so a test can tell one start of the intro from a start repeated
    // on later frames.
    int introStarts = 0;
    void TurretIntroStart() override { ++introStarts; }
};

class SniperPlayerTest : public TestSupport::FreshWorld
{
protected:
    // Order matters here: component types and game tables come before the scene that uses them,
    // and the ears are connected before the level loads, so the sniper finds its services from its
    // first moment. The checks are EXPECT with explicit guards because a fatal ASSERT cannot be
    // used in a constructor. For the same reason each test asserts the sniper again before using
    // it.
    SniperPlayerTest()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Constants::SniperRifles::Install();
        Constants::Load();
        GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
        SniperServices::SetSource(&ears);
        SniperAudio::SetSource(&ears);
        SniperSettings::SetSource(&ears);

        EXPECT_TRUE(GamePlayer::AssemblePlayerList());
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        // The load needs the world to step, so the predicate is polled between frames until the
        // operation reports that it is done.
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        level = GameController::instance();
        EXPECT_NE(level, nullptr);
        if (level != nullptr)
        {
            // The level's setup is a routine spread over frames. It has to end before the sniper
            // is fetched and set up against the level.
            const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
            EXPECT_TRUE(World::RunUntil([&] { return !setup.running(); }, 30));
        }
        sniper = SniperPlayer::instance();
        EXPECT_NE(sniper, nullptr);
        if (sniper == nullptr)
        {
            return;
        }
        // The gear is chosen before the sniper's setup runs, since setup picks the rifle from it.
        // The first test then finds r_start in the sniper's hands.
        sniper->gamePlayer->persona.gearID = "r_start";
        sniper->gamePlayer->persona.gearLevel = 0;
        // Off by default so that targets near the centre do not change the zoom values the tests
        // compare. The automatic zoom test turns it on again.
        sniper->enableAutoZoom = false;
        // The routine is started but not waited for: PlayStart follows in the same frame, with no
        // world step in between.
        sniper->StartRoutine(sniper->SetupStart());
        sniper->PlayStart();
        // The driver comes last, so the sniper gets no play step from it before setup and
        // PlayStart have been called.
        GameObject::Create("Driver")->AddComponent<PlayDriver>();
    }
    // The body runs before the members and the base class are destroyed, so the pointers to ears
    // are taken back while ears still exists. The van of a turret test is local to that test, so
    // its pointer must be gone before the world is torn down.
    ~SniperPlayerTest() override
    {
        SniperServices::SetSource(nullptr);
        SniperAudio::SetSource(nullptr);
        SniperSettings::SetSource(nullptr);
        GameFlow::VanOps::SetInstance(nullptr);
        Input::System::Reset();
        Constants::Sniper::loadRifles = nullptr;
    }

    // Frame numbers in a script count from this call, so "frame 1" is the next step. A script that
    // does not parse fails the test with the first error, but the ASSERT leaves just this
    // function, and the calling test goes on.
    static void Play(const std::string& script)
    {
        std::vector<std::string> errors;
        const auto parsed = Input::TouchScript::Parse(script, errors);
        ASSERT_TRUE(parsed.has_value()) << (errors.empty() ? "" : errors.front());
        Input::System::PlayScript(*parsed);
    }
    // Each step is one frame of the virtual clock at 30 frames a second, so 30 frames make one
    // second.
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            World::Step();
        }
    }
    // A tap in the middle of the screen, beginning `frame` frames from now.
    static std::string Tap(int frame)
    {
        // The finger goes down and comes up two frames later on the same pixel, so there is no
        // drag. Tap(1) touches in frame 1 and releases in frame 3, which is why the tests step
        // three frames to see the shot.
        return "frame " + std::to_string(frame) + " touch 0 began 960 540\nframe " +
               std::to_string(frame + 2) + " touch 0 ended 960 540\n";
    }
    // A target 30 units straight ahead of the view, with the named surface.
    GameObject* PutTargetAhead(const std::string& material)
    {
        // The place comes from the current view, so a test that moves the sniper, to the turret
        // for instance, has to do that first. The box is 4 units wide and high, which leaves room
        // around the centre of the ray.
        const Render::Ray ray = sniper->LookRay();
        GameObject* target = GameObject::Create("Target");
        target->SetLayer(Physics::Layers::NameToLayer("Pawns"));  // what the level's shots hit
        target->transform()->SetPosition(ray.origin + 30.0f * ray.direction);
        auto* box = target->AddComponent<Physics::BoxCollider>();
        box->SetSize({4, 4, 1});
        box->SetSceneProperty("material", material);
        target->AddComponent<TargetZombie>();
        return target;
    }
    // Frames until the sniper can fire again.
    static void WaitForFireInterval() { Frames(30); }

    Ears ears;
    GameController* level = nullptr;
    SniperPlayer* sniper = nullptr;
};

// Checks the state the fixture leaves behind, on which the other tests build: a full clip of 5,
// the camera in the sniper's hands and the widest view of 40.
TEST_F(SniperPlayerTest, SetUpGivesTheSniperItsOwnRifleAndTheGameCamera)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_NE(sniper->rifle(), nullptr);
    EXPECT_EQ(sniper->rifle()->productID(), "r_start");
    // The same product but a different object from the table's entry, so the modes that tests
    // switch on the sniper's rifle are not set on the shared entry.
    EXPECT_NE(sniper->rifle(), Constants::FindSniperRifle("r_start", 0));
    EXPECT_EQ(sniper->GetAmmoClip(), 5);
    EXPECT_TRUE(sniper->holdsGameCamera());
    EXPECT_TRUE(sniper->viewCamera);
    EXPECT_FLOAT_EQ(sniper->ZoomCurrent(), 40.0f);
    EXPECT_TRUE(sniper->userInteractionEnabled);
}

TEST_F(SniperPlayerTest, ARifleTheTablesDoNotKnowIsLoggedAndThePlayStepWaits)
{
    ASSERT_NE(sniper, nullptr);
    // The first chapter forces its rifle; here it names one the tables do not have.
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    ASSERT_NE(chapter, nullptr);
    const std::string forced = chapter->forceRifleId;
    chapter->forceRifleId = "r_unknown";
    // Takes away the rifle the fixture gave, so that a null rifle afterwards means the setup found
    // none rather than kept the old one.
    sniper->SetRifle(nullptr);
    sniper->StartRoutine(sniper->SetupStart());
    // The name is put back at once, which works because the routine reads it before its first
    // wait. The definition belongs to the loaded data and must not keep the unknown name.
    chapter->forceRifleId = forced;
    EXPECT_EQ(sniper->rifle(), nullptr);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "no rifle r_unknown"));
    Play(Tap(1));
    // Covers the press in frame 1 and the release in frame 3. In the pinch scheme that release
    // would fire if the play step went ahead without a rifle.
    Frames(5);
    EXPECT_EQ(sniper->shotCount(), 0);
}

TEST_F(SniperPlayerTest, TapSchemesFireInTheReleaseFrameOrAfterTheSingleTapDelay)
{
    ASSERT_NE(sniper, nullptr);
    struct Case
    {
        ControlScheme scheme;
        int atRelease;  // shots after the release frame
        int later;      // shots a second later
    };
    const Case cases[] = {{ControlScheme::TapToShootPinchToZoom, 1, 1},
                          {ControlScheme::TapToShootDoubleTapToZoom, 0, 1},
                          {ControlScheme::Casual, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.scheme));
        GameGlobals::controlScheme = c.scheme;
        // Fills the clip and sets the shot count back to 0, so that each case counts from zero
        // although the case before may have fired.
        sniper->DoneReloading();
        WaitForFireInterval();
        Play(Tap(1));
        // After two frames the finger is still down, and no scheme may fire yet. The next frame
        // holds the release.
        Frames(2);
        EXPECT_EQ(sniper->shotCount(), 0);
        Frames(1);
        EXPECT_EQ(sniper->shotCount(), c.atRelease);
        // One more second lets a delayed single tap come through, and would also show a second
        // shot from the same tap.
        Frames(30);
        EXPECT_EQ(sniper->shotCount(), c.later);
    }
}

TEST_F(SniperPlayerTest, InTheDoubleTapSchemeANewTouchCancelsTheTapAndADoubleTapZooms)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::controlScheme = ControlScheme::TapToShootDoubleTapToZoom;
    // Two quick taps zoom fully in and fire nothing.
    EXPECT_FLOAT_EQ(sniper->zoomScale(), 1.0f);
    Play(Tap(1) + Tap(5));
    // The taps release in frames 3 and 7, so the rest of the 40 frames is time for the zoom to
    // settle and for a wrongly kept single tap to fire.
    Frames(40);
    EXPECT_EQ(sniper->shotCount(), 0);
    EXPECT_FLOAT_EQ(sniper->zoomScale(), 0.0f);
    // A zoom scale of 1 is the widest view and 0 the narrowest, here 40 / 8 = 5.
    EXPECT_NEAR(sniper->ZoomCurrent(), 40.0f / 8.0f, 0.1f);

    // A tap, then a finger held down from within the delay: nothing fires (the second touch
    // came within the double-tap window, so the zoom goes back out).
    Play(Tap(1) + "frame 5 touch 1 began 900 500\nframe 60 touch 1 ended 900 500\n");
    // Runs past the release in frame 60, so neither the long hold nor its end may fire.
    Frames(70);
    EXPECT_EQ(sniper->shotCount(), 0);
    EXPECT_FLOAT_EQ(sniper->zoomScale(), 1.0f);

    // The same tap alone fires once the delay has passed.
    Play(Tap(1));
    // Three frames to the release and seven more, about 0.23 s of delay, are still too early.
    // After three further frames, 0.33 s, the shot must have come, so the delay is pinned between
    // the two.
    Frames(3 + 7);
    EXPECT_EQ(sniper->shotCount(), 0);
    Frames(3);
    EXPECT_EQ(sniper->shotCount(), 1);
}

TEST_F(SniperPlayerTest, AClipOfFiveForcesAReloadThatBlocksTapsUntilItEnds)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(sniper->GetAmmoClip(), 5);
    for (int shot = 1; shot <= 5; ++shot)
    {
        Play(Tap(1));
        Frames(3);
        EXPECT_EQ(sniper->shotCount(), shot);
        // The first four shots are over at once, but the one that empties the clip leaves the
        // sniper firing until the forced reload ends.
        EXPECT_EQ(sniper->firing(), shot == 5);
        WaitForFireInterval();
    }
    // The wait after the fifth shot took one second of the 2.2 s reload, so it is still running
    // here and during the tap that follows.
    EXPECT_TRUE(sniper->reloading());
    EXPECT_EQ(sniper->ammoCount(), 5 - 5);
    // Tapping during the reload fires nothing.
    Play(Tap(1));
    Frames(3);
    EXPECT_TRUE(sniper->reloading());
    EXPECT_EQ(sniper->shotCount(), 5);

    // The reload of 2.2 s has run out: a full clip, and taps fire again.
    Frames(60);
    EXPECT_FALSE(sniper->reloading());
    EXPECT_FALSE(sniper->firing());
    EXPECT_EQ(sniper->ammoCount(), 5);
    Play(Tap(1));
    Frames(3);
    // The count is 1 and not 6 because the finished reload started it again from 0.
    EXPECT_EQ(sniper->shotCount(), 1);
}

TEST_F(SniperPlayerTest, AGadgetShotUsesNoAmmunitionNoRecoilAndUnloadsTheGadget)
{
    ASSERT_NE(sniper, nullptr);
    // The result is the slot the gadget went into. A negative value would mean it was not added,
    // and loading it would make no sense.
    const int slot = sniper->AddGadget(-1, "gadget_rpg_explosive", 0);
    ASSERT_GE(slot, 0);
    sniper->LoadGadget(slot);
    ASSERT_TRUE(sniper->GadgetLoaded());
    const float zoom = sniper->ZoomCurrent();
    // Forced, as the HUD's gadget button fires it.
    const std::optional<ShootResult> result = sniper->DoFire(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ammoUsed, 0);
    EXPECT_FALSE(result->needReload);
    EXPECT_EQ(sniper->shotCount(), 0);
    EXPECT_FALSE(sniper->GadgetLoaded());
    // Compared exactly, since a gadget shot must not touch the zoom at all. No world step lies
    // between the shot and this check that could let a kick fade.
    EXPECT_EQ(sniper->ZoomCurrent(), zoom);

    // The rifle's own shot kicks the view wider.
    const std::optional<ShootResult> shot = sniper->DoFire(false);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->ammoUsed, 1);
    // The services bypass the recoil of the aim, yet the zoom kick still applies. From the widest
    // view of 40 it goes to 46, beyond the normal limit.
    EXPECT_FLOAT_EQ(sniper->ZoomCurrent(), zoom * 1.15f);
}

TEST_F(SniperPlayerTest, ReloadSoundsFollowTheReloadLength)
{
    ASSERT_NE(sniper, nullptr);
    const float reload = sniper->GetReloadTime();
    struct Case
    {
        float seconds;
        std::vector<std::pair<float, std::string>> expected;  // seconds after the start
    };
    // A reload of 1 s plays just the finishing clip at its start. One of 2 s has room for the
    // loop, which begins at 0.2 s and gives way to the finishing clip 0.5 s before the end.
    const Case cases[] = {
        {1.0f, {{0.0f, "play reload_finish 140"}}},
        {2.0f,
         {{0.2f, "play reload_loop 140"}, {1.5f, "stop 1"}, {1.5f, "play reload_finish 140"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        ears.heard.clear();
        ears.nextCookie = 1;
        const float start = Engine::Time::time();
        // StartReload takes a share of the rifle's own reload time, so dividing by that time gives
        // the length in seconds. With 2.2 s, a 1 s reload is a share of about 0.45.
        sniper->StartReload(c.seconds / reload);
        ASSERT_TRUE(sniper->reloading());
        // Three frames beyond the nominal length, 33 or 63 in all, allow for the rounding of time
        // to frames.
        Frames(static_cast<int>(c.seconds * 30) + 3);
        EXPECT_FALSE(sniper->reloading());
        // Fatal, because the loop below indexes the record by the expected list and would read
        // past its end if sounds were absent.
        ASSERT_EQ(ears.heard.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(ears.heard[i].what, c.expected[i].second);
            // The tolerance is about two frames, since a sound can start no earlier than the frame
            // in which its time is noticed.
            EXPECT_NEAR(ears.heard[i].time - start, c.expected[i].first, 0.07f) << i;
        }
    }
}

TEST_F(SniperPlayerTest, CasualAutomaticFireShootsAfterTheAimTimeAndStopsAtAReload)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::controlScheme = ControlScheme::Casual;
    GameGlobals::autoShootAimTime = 0.6f;
    PutTargetAhead("Wood");
    // 0.6 s of aim at 30 frames a second.
    Frames(16);
    EXPECT_EQ(sniper->shotCount(), 0);
    Frames(3);
    EXPECT_EQ(sniper->shotCount(), 1);
    // Without a target the aim time runs down.
    Engine::Destroy(GameObject::Find("Target"));
    // Two seconds are more than three aim times, so any fire without a target would show in the
    // count.
    Frames(60);
    EXPECT_EQ(sniper->shotCount(), 1);
}

TEST_F(SniperPlayerTest, CasualAutomaticFireShootsSeveralTimesInALongFrameUpToTheReload)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::controlScheme = ControlScheme::Casual;
    // The aim time has a floor of 0.05 s.
    GameGlobals::autoShootAimTime = 0.01f;
    EXPECT_FLOAT_EQ(sniper->GetAutoShootAimTime(), 0.05f);
    PutTargetAhead("Wood");
    // Called directly to give one long frame without stepping the world. 0.17 / 0.05 = 3.4, so
    // three shots are due.
    sniper->PlayUpdate(0.17f);
    EXPECT_EQ(sniper->shotCount(), 3);

    // A frame long enough for ten shots stops at the one that empties the clip.
    GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
    WaitForFireInterval();
    GameGlobals::controlScheme = ControlScheme::Casual;
    // 0.5 s is time for ten shots, but three of five rounds are gone, so two more empty the clip
    // and the reload cuts off the rest.
    sniper->PlayUpdate(0.5f);
    EXPECT_EQ(sniper->shotCount(), 5);
    EXPECT_TRUE(sniper->reloading());
    EXPECT_TRUE(sniper->firing());
}

TEST_F(SniperPlayerTest, RageStartsAtAHeadshotStreakAndEndsWithItsClipRestoringPiercing)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::rageHeadshotsRequirement = 3;
    GameGlobals::rageReloadTimeMod = 0.5f;
    auto chapter = std::make_shared<Constants::ChapterDef>();
    chapter->allowRageMode = true;
    // A bare chapter replaces the level's own for the sniper, so that allowing rage does not
    // depend on what the first chapter says.
    sniper->currentChapter = chapter;
    GameDataManager::instance()->chapterData().rageHeadshotStreak = 0;
    PutTargetAhead("Headshot");

    // Runs the whole cycle from both starting states, because rage switches piercing on and has to
    // give back whatever was set before it.
    for (const bool piercing : {false, true})
    {
        SCOPED_TRACE(piercing);
        sniper->DoneReloading();
        sniper->rifle()->SetRailgunMode(piercing);
        for (int shot = 1; shot <= 3; ++shot)
        {
            EXPECT_FALSE(sniper->isInRage());
            WaitForFireInterval();
            Play(Tap(1));
            Frames(3);
        }
        // A piercing shot's last hit is the building behind the target: no headshot.
        EXPECT_EQ(sniper->headshotStreakCount, piercing ? 0 : 3);
        // Rage begins at once: the rifle pierces and the clip refills through a short reload.
        EXPECT_TRUE(sniper->isInRage());
        EXPECT_TRUE(sniper->rifle()->railgunMode());
        EXPECT_TRUE(sniper->rifle()->rageMode());
        EXPECT_TRUE(sniper->reloading());
        // The modifier halves the reload, so 2.2 s become 1.1 s. The tolerance is a little over
        // one frame, and the 40 frames that follow, 1.33 s, are enough to finish it.
        EXPECT_NEAR(sniper->GetReloadTimeRemaining(), sniper->GetReloadTime() * 0.5f, 0.04f);
        Frames(40);
        EXPECT_FALSE(sniper->reloading());
        EXPECT_EQ(sniper->ammoCount(), 5);

        // Rage lasts for one clip: it still holds before each of the five shots and is over in the
        // frame of the last one.
        for (int shot = 1; shot <= 5; ++shot)
        {
            EXPECT_TRUE(sniper->isInRage()) << shot;
            WaitForFireInterval();
            Play(Tap(1));
            Frames(3);
        }
        EXPECT_FALSE(sniper->isInRage());
        EXPECT_EQ(sniper->rifle()->railgunMode(), piercing);
        EXPECT_FALSE(sniper->rifle()->rageMode());
        EXPECT_EQ(GameDataManager::instance()->chapterData().rageHeadshotStreak, 0);
        // Three seconds let the reload forced by the empty clip run out before the next run
        // begins.
        Frames(90);
    }
}

TEST_F(SniperPlayerTest, RageFinishesARunningReloadBeforeStartingItsOwn)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::rageHeadshotsRequirement = 3;
    auto chapter = std::make_shared<Constants::ChapterDef>();
    chapter->allowRageMode = true;
    sniper->currentChapter = chapter;
    // A reload of 2 s, long enough to have a loop sound. After 10 frames, 0.33 s, the loop that
    // began at 0.2 s is playing under cookie 1.
    sniper->StartReload(2.0f / sniper->GetReloadTime());
    Frames(10);
    ASSERT_EQ(ears.heard.size(), 1u);
    EXPECT_EQ(ears.heard[0].what, "play reload_loop 140");

    // Writing the streak directly reaches the requirement without firing, so the running reload is
    // not disturbed by shots before the next step starts rage.
    GameDataManager::instance()->chapterData().rageHeadshotStreak = 3;
    Frames(1);
    ASSERT_TRUE(sniper->isInRage());
    // The loop of the first reload stopped; only rage's reload runs now.
    ASSERT_GE(ears.heard.size(), 2u);
    EXPECT_EQ(ears.heard[1].what, "stop 1");
    Frames(90);
    int loops = 0;
    int stops = 0;
    for (const auto& h : ears.heard)
    {
        loops += h.what == "play reload_loop 140" ? 1 : 0;
        // rfind with position 0 tests whether the text begins with "stop", whatever cookie
        // follows. Equal totals mean that no loop is left playing once both reloads are over.
        stops += h.what.rfind("stop", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(loops, stops);
    EXPECT_FALSE(sniper->reloading());
}

TEST_F(SniperPlayerTest, EndingPlayDuringAReloadFinishesItAtOnce)
{
    ASSERT_NE(sniper, nullptr);
    // Marks the whole clip as used, so the full clip at the end can come from nothing but the
    // finished reload.
    sniper->SetShotCount(5);
    sniper->StartReload(1.0f);
    Frames(10);
    sniper->PlayEnd();
    EXPECT_FALSE(sniper->reloading());
    EXPECT_FALSE(sniper->reloadRunning());
    EXPECT_FALSE(sniper->holdsGameCamera());
    EXPECT_EQ(sniper->ammoCount(), 5);
    // The last sound is the end of the loop: cutting the reload short silences it without playing
    // the finishing clip.
    EXPECT_EQ(ears.heard.back().what, "stop 1");
}

TEST_F(SniperPlayerTest, ContinueKeepsTheAimWherePlayLeftItAndANewPlayCentresIt)
{
    ASSERT_NE(sniper, nullptr);
    Play(
        "frame 1 touch 0 began 960 540\nframe 2 touch 0 moved 1000 560\n"
        "frame 3 touch 0 ended 1000 560\n");
    // The drag goes 40 pixels along x and 20 along y, so both angles become positive and a later
    // reset to 0 can be seen on each axis.
    Frames(4);
    const float x = sniper->rotateX();
    const float y = sniper->rotateY();
    ASSERT_GT(x, 0.0f);
    ASSERT_GT(y, 0.0f);
    sniper->PlayEnd();
    EXPECT_FALSE(sniper->holdsGameCamera());
    sniper->ContinueStart();
    EXPECT_TRUE(sniper->holdsGameCamera());
    EXPECT_FLOAT_EQ(sniper->rotateX(), x);
    EXPECT_FLOAT_EQ(sniper->rotateY(), y);
    sniper->PlayEnd();
    // The only difference from the path above is PlayStart instead of ContinueStart, so the
    // centred aim is due to that call.
    sniper->PlayStart();
    EXPECT_EQ(sniper->rotateX(), 0.0f);
    EXPECT_EQ(sniper->rotateY(), 0.0f);
}

TEST_F(SniperPlayerTest, AutomaticZoomFramesAHeadNearTheCentreAndZoomsOutAfterItsTimeout)
{
    ASSERT_NE(sniper, nullptr);
    // The pawn set has to know the class and be set up before the pawn is created, or the zoom
    // would have no pawn of this kind to find. The set is initialised again at the end of the
    // test.
    Pawn::Set::DeclareClass<HeadPawn>();
    Pawn::InitializeSet();
    GameGlobals::controlScheme = ControlScheme::Casual;
    sniper->enableAutoZoom = true;
    const Render::Ray ray = sniper->LookRay();
    GameObject* zombie = GameObject::Create("Zombie");
    zombie->SetLayer(Physics::Layers::NameToLayer("Pawns"));
    zombie->transform()->SetPosition(ray.origin + 30.0f * ray.direction);
    zombie->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
    auto* pawn = zombie->AddComponent<HeadPawn>();
    pawn->health = pawn->maxHealth = 10;
    pawn->triggersAutoZoom = true;
    Frames(2);
    // The head's angular size times the screen height over the head diameter, as a share of
    // the widest view.
    const float fov = 0.5f / 30.0f * 57.29578f * 1080.0f / 32.0f;
    // The numbers: 0.95 degrees * 1080 / 32 gives 32.2, and (32.2 - 5) / 40 is about 0.68. The
    // share is divided by the widest view of 40, while the target below spreads it over the 35
    // between narrowest and widest, which gives about 28.8.
    const float share = (fov - 5.0f) / 40.0f;
    EXPECT_NEAR(sniper->zoomScale(), share, 0.01f);
    EXPECT_NEAR(sniper->zoomTarget(), 5.0f + 35.0f * share, 0.3f);

    zombie->SetActive(false);
    // After 0.67 s without the head the zoom still holds, and after 1.33 s it is back at the
    // widest view, so the timeout lies in between.
    Frames(20);
    EXPECT_NEAR(sniper->zoomScale(), share, 0.01f);
    Frames(20);
    EXPECT_FLOAT_EQ(sniper->zoomScale(), 1.0f);
    Pawn::InitializeSet();
}

TEST_F(SniperPlayerTest, VoiceChatterWaitsForItsTimerToRunDown)
{
    ASSERT_NE(sniper, nullptr);
    sniper->NearMissChatter();
    // Three seconds after the first line the timer still has more than a second left, so both
    // calls that follow are dropped rather than queued.
    Frames(30 * 3);
    sniper->NearMissChatter();
    sniper->HeadShotChatter();
    // Below one second left, the next line may play.
    Frames(30 * 1 + 3);
    sniper->HeadShotChatter();
    std::vector<std::string> said;
    for (const auto& h : ears.heard)
    {
        said.push_back(h.what);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"play voice_miss 128", "play voice_hit 128"}));
}

TEST_F(SniperPlayerTest, AStunShakesTheHudSwaysTheAimAndIsCountedForTheParticipant)
{
    ASSERT_NE(sniper, nullptr);
    Frames(10);
    sniper->Stunned(1.0f);
    ASSERT_FALSE(ears.heard.empty());
    EXPECT_EQ(ears.heard.back().what, "shake 10.000000 0.400000");
    // Read after the stun begins but before any frame, so the difference further down is the time
    // the frames themselves added.
    const float before = sniper->gamePlayer->stunnedTime;
    Frames(5);
    // The sway ignores the aim limits.
    EXPECT_NE(sniper->rotateX(), 0.0f);
    EXPECT_NE(sniper->rotateY(), 0.0f);
    // With the five frames before, 1.5 s have passed, well beyond the stun of 1 s. Just the
    // stunned second may be counted, to within one and a half frames.
    Frames(40);
    EXPECT_FALSE(sniper->isStunned());
    EXPECT_NEAR(sniper->gamePlayer->stunnedTime - before, 1.0f, 0.05f);
    const float x = sniper->rotateX();
    Frames(5);
    // Compared exactly: once the stun is over, no remainder of the sway may move the aim.
    EXPECT_EQ(sniper->rotateX(), x);
}

TEST_F(SniperPlayerTest, VanTurretLiftsTheAimLimitAndPutsTheSniperBackWhereItStood)
{
    ASSERT_NE(sniper, nullptr);
    TestVan van;
    GameFlow::VanOps::SetInstance(&van);
    // The sniper stands on a rig away from the origin, so its local and world positions differ.
    GameObject* rig = GameObject::Create("Rig");
    rig->transform()->SetPosition({3, 1, 2});
    // The second argument keeps the world position, so the local one becomes the world position
    // less the rig's (3, 1, 2). Restoring one value as the other would show in the checks at the
    // end.
    sniper->transform()->SetParent(rig->transform(), true);
    const glm::vec3 local = sniper->transform()->localPosition();
    const glm::vec3 world = sniper->transform()->position();

    sniper->ForceVanTurretStart();
    EXPECT_TRUE(sniper->vanTurretActive());
    EXPECT_TRUE(van.holder->gameObject()->activeSelf());
    // The model's (40, 3, 30) plus the local offset (0, 1.5, -0.5) of cameraPos.
    EXPECT_EQ(sniper->transform()->position(), glm::vec3(40, 4.5f, 29.5f));
    EXPECT_TRUE(sniper->rifle()->machineGunMode());
    sniper->ApplyRecoil();
    const float h = SniperControls::HALF_A_DEGREE;
    Play("frame 1 touch 0 began 960 540\n");
    Frames(1);
    for (int i = 1; i <= 20; ++i)
    {
        // Each script plays one frame and moves the finger still held from the script before.
        // Twenty moves of 40 pixels take it from 960 to 1760, far enough to pass the usual limit.
        Play("frame 1 touch 0 moved " + std::to_string(960 + 40 * i) + " 540\n");
        Frames(1);
    }
    EXPECT_GT(sniper->rotateX(), 27 * h);

    auto gadget = std::make_shared<VanTurretGadgetData>();
    // The gadget data carries the limit from before the turret, and ending the turret gives this
    // value back to the sniper.
    gadget->originalAimLimit = 27;
    sniper->DeactivateVanTurret(gadget);
    sniper->rifle()->ClearMachineGun();
    EXPECT_FALSE(sniper->vanTurretActive());
    EXPECT_FALSE(van.holder->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(sniper->aimLimitHoriz, 27.0f);
    EXPECT_EQ(sniper->transform()->localPosition(), local);
    EXPECT_EQ(sniper->transform()->position(), world);
    // The aim is still outside the restored limit from the long drag. This call brings it back
    // inside without a frame having to pass.
    sniper->ApplyRecoil();
    EXPECT_LE(sniper->rotateX(), 27 * h);
}

TEST_F(SniperPlayerTest, VanTurretStartsTheIntroOnceAndFiresWhileItsGunFiresButNotWhilePaused)
{
    ASSERT_NE(sniper, nullptr);
    GameGlobals::controlScheme = ControlScheme::Casual;
    GameGlobals::vanTurretCastRadius = 0.5f;
    GameGlobals::vanTurretFirerate = 10;
    // No scatter, so that hitting the target does not depend on chance.
    GameGlobals::vanTurretScatter = 0;
    TestVan van;
    GameFlow::VanOps::SetInstance(&van);
    sniper->ForceVanTurretStart();
    EXPECT_EQ(van.introStarts, 1);
    MachineGunController* gun = sniper->rifle()->machineGun();
    ASSERT_NE(gun, nullptr);
    // A machine gun takes nothing from the clip: count the shots fired.
    const auto shots = [this] { return sniper->gamePlayer->shotsFired; };

    // Nothing in its sights: the gun stays quiet.
    Frames(10);
    EXPECT_FALSE(gun->Firing());
    EXPECT_EQ(shots(), 0);

    // Placed after the turret has started, since the view ray now comes from the turret and not
    // from where the sniper stood.
    GameObject* target = PutTargetAhead("Wood");
    Frames(10);
    EXPECT_TRUE(gun->Firing());
    const auto fired = shots();
    EXPECT_GT(fired, 0);

    sniper->Pause(true, false);
    Frames(30);
    // A full second on a live target adds nothing while paused, and after the pause the gun goes
    // on firing without the turret being started again.
    EXPECT_EQ(shots(), fired);
    sniper->Pause(false, false);
    Frames(10);
    EXPECT_GT(shots(), fired);

    // Once the target is gone the gun keeps firing for its stickiness time, then stops.
    Engine::Destroy(target);
    // Three frames after the target is gone the gun still fires, and 30 frames later it has
    // stopped, so its stickiness time lies between 0.1 s and 1.1 s.
    Frames(3);
    EXPECT_TRUE(gun->Firing());
    Frames(30);
    EXPECT_FALSE(gun->Firing());
    const auto afterBurst = shots();
    Frames(10);
    EXPECT_EQ(shots(), afterBurst);
    EXPECT_EQ(van.introStarts, 1);
}

TEST_F(SniperPlayerTest, TheLookRayIsScatteredOnlyWhileTheRifleCarriesAMachineGun)
{
    ASSERT_NE(sniper, nullptr);
    const Render::Ray plain = sniper->LookRay();
    // Two calls in a row agree exactly, which shows that there is no random part without a machine
    // gun.
    EXPECT_EQ(sniper->LookRay().direction, plain.direction);

    auto data = std::make_shared<MachineGunGadgetData>();
    data->scatter = 0.1f;
    sniper->ActivateMachineGun(data);
    bool varies = false;
    glm::vec3 first = sniper->LookRay().direction;
    for (int i = 0; i < 20; ++i)
    {
        const Render::Ray ray = sniper->LookRay();
        EXPECT_EQ(ray.origin, plain.origin);
        // Scatter moves the tip of the direction by the full 0.1 each time, to a varying side. The
        // offset is therefore a fixed distance and not an upper limit.
        EXPECT_NEAR(glm::length(ray.direction - plain.direction), 0.1f, 1e-4f);
        // One ray that differs from the first is enough. Twenty draws make it most unlikely that a
        // working scatter repeats itself throughout.
        varies = varies || ray.direction != first;
    }
    EXPECT_TRUE(varies);

    sniper->rifle()->ClearMachineGun();
    EXPECT_EQ(sniper->LookRay().direction, plain.direction);
}

}  // namespace
