// The level-wide gadgets on Docks in play: the air strike sweeping the lane with its bomb
// points, and the disco setting the zombies dancing with the level's party lights.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Sniper.h"
#include "data/ZombieDefs.h"
#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "gadgets/AirStrike.h"
#include "gadgets/DiscoGadget.h"
#include "gadgets/GadgetComponents.h"
#include "gadgets/GadgetKinds.h"
#include "game/GameController.h"
#include "game/GameDataChapterRun.h"
#include "game/InRunServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"

namespace
{
using Engine::World;

// Plays the air strike and the disco in the Docks level, with zombies spawned at chosen depths. A
// HUD that counts disco calls and a match profile with a settable chapter replace the installed
// ones through global sources, which the fixture puts in place before play starts and takes out at
// the end. Gadgets are launched through their data or triggered directly; then frames are run, or
// one update is called with a long step, and health, timers and effects are read. Depth is the z
// coordinate, and the strike moves from high values to low.
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

// Records the HUD's disco calls; the rest does nothing.
class DiscoHud final : public GameFlow::LevelHud
{
public:
    // Counted rather than flagged, so that a second show or hide would be noticed.
    int shown = 0;
    int hidden = 0;
    void SetupStart() override {}
    void WaveStart() override {}
    void PlayStart() override {}
    void PlayUpdate(float) override {}
    void PlayEnd() override {}
    glm::vec3 getReticleCenter() const override { return {0.5f, 0.5f, 0}; }
    void SetAutoAimMeter(float) override {}
    void ShowThermal(bool) override {}
    void Show16BitRender(bool) override {}
    void Show8BitRender(bool) override {}
    void Shake(float, float) override {}
    void HideGadgetButtons() override {}
    void ShowDisco() override { ++shown; }
    void HideDisco() override { ++hidden; }
    void CheckCallout(int, int, const std::vector<int>&, bool) override {}
};

// The match being played: a regular chapter unless a case plays the tutorial.
class Match final : public Constants::RunProfile
{
public:
    // Chapter 0 is the tutorial and switches the air strike to its tutorial form; a test must set
    // it before the trigger.
    std::int32_t chapter = 1;
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
};

class AirStrikeDiscoTest : public TestSupport::ZombieLevel
{
protected:
    // Play comes last, so that the level starts with the gadgets, the HUD and the match profile
    // already in place. The profile found here is kept so that it can be restored.
    AirStrikeDiscoTest() : ZombieLevel("Docks", &Gadgets::RegisterComponentTypes)
    {
        LoadAssets();
        Gadgets::Install();
        GameDataChapterRun::Install();
        GameDataManager::instance()->PrepareForChapter();
        GameFlow::LevelHud::SetSource(&hud);
        installedProfile_ = Constants::RunProfile::Source();
        Constants::RunProfile::SetSource(&match);
        Play();
    }
    ~AirStrikeDiscoTest() override
    {
        // The disco is stopped, and a frame run, while the HUD it reports to is still installed.
        DiscoGadget::FindOrCreate().ResetDisco();
        World::RunFrames(1);
        // Both sources point at members of this fixture, which are destroyed right after this body
        // and before the base class is torn down, so they must be replaced here.
        GameFlow::LevelHud::SetSource(nullptr);
        Constants::RunProfile::SetSource(installedProfile_);
    }

    // May return null when nothing was spawned, so callers assert on the result. Calling it runs
    // three frames, which also move on a strike or disco already under way.
    Thief* Zombie(glm::vec3 at, int health = 100)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, at, 180);
        if (z != nullptr)
        {
            World::RunFrames(3);
            // Set after the first frames, so that the zombie's own start can't replace it. Both
            // values are set, which leaves it at full health.
            z->health = z->maxHealth = health;
        }
        return z;
    }

    DiscoHud hud;
    Match match;

private:
    Constants::RunProfile* installedProfile_ = nullptr;
};

// ---- air strike -------------------------------------------------------------------------

TEST_F(AirStrikeDiscoTest, TheLevelsBombPointsAreOrderedByDepthWithAMargin)
{
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);
    // With fewer than two points the loop below would compare nothing and pass.
    ASSERT_GE(strike->bombs.size(), 2u);
    for (std::size_t i = 1; i < strike->bombs.size(); ++i)
    {
        EXPECT_LE(strike->bombs[i - 1]->Order(), strike->bombs[i]->Order());
    }
    // The points are in rising order, so the first and last bound the range, widened by 0.1 at
    // either end.
    EXPECT_FLOAT_EQ(strike->minBombOrder, strike->bombs.front()->Order() - 0.1f);
    EXPECT_FLOAT_EQ(strike->maxBombOrder, strike->bombs.back()->Order() + 0.1f);
}

// The two zombies stand 50 units apart, so the moment the far one dies can be told from the death
// of the near one.
TEST_F(AirStrikeDiscoTest, TheGadgetSweepsFarToNearAndKillsTheZombiesInTheBlast)
{
    const auto gadget = std::dynamic_pointer_cast<AirStrikeGadgetData>(
        Constants::FindGadget("gadget_airstrike", 0));
    ASSERT_TRUE(gadget);
    // Walkers and runners as the zombies table makes them.
    const auto health = [](const char* kind) { return Constants::FindZombieDef(kind)->health; };
    Thief* far = Zombie({2, 0, 70}, health("walker"));
    Thief* near = Zombie({-2, 0, 20}, health("runner"));
    ASSERT_TRUE(far && near);
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);

    // Position and direction are left empty: the strike covers the lane, so the launch needs no
    // aim.
    gadget->LaunchObject(GamePlayer::kLocalPlayerID, {}, {}, kNoRotation);
    ASSERT_TRUE(strike->running());
    // The targets are collected when the strike is triggered, which is why the zombie spawned next
    // isn't among them.
    EXPECT_EQ(strike->sortedThieves().size(), 2u);
    // A zombie that comes after the trigger is not struck.
    Thief* late = Zombie({0, 0, 40}, 10);
    ASSERT_NE(late, nullptr);

    const auto blasted = [](const AirStrikeBomb* b)
    { return b->vfx && b->vfx->core && b->vfx->core->isPlaying(); };
    // Up to 300 frames, ten seconds of play at 30 a second. It stops on the frame the far zombie
    // dies, so the checks below see the sweep part of the way.
    ASSERT_TRUE(World::RunUntil([&] { return !far->IsAlive(); }, 30 * 10));
    EXPECT_TRUE(near->IsAlive()) << "the near zombie dies after the far one";
    // Every bomb point beyond the far zombie has blasted, those nearer than the near one not.
    for (const auto& bomb : strike->bombs)
    {
        // The limits stand 5 units outside the zombies at 70 and 20; points closer to them aren't
        // checked, since their timing is too near the zombie's own.
        if (bomb->Order() > 75)
        {
            EXPECT_TRUE(blasted(bomb.get())) << bomb->Order();
        }
        if (bomb->Order() < 15)
        {
            EXPECT_FALSE(blasted(bomb.get())) << bomb->Order();
        }
    }
    ASSERT_TRUE(World::RunUntil([&] { return !strike->running(); }, 30 * 10));
    EXPECT_FALSE(near->IsAlive());
    // It stood at depth 40, inside the swept lane, with only 10 health, so it lives because it
    // wasn't a target and not because the blasts were weak.
    EXPECT_TRUE(late->IsAlive());
    for (const auto& bomb : strike->bombs)
    {
        EXPECT_TRUE(bomb->vfx && bomb->vfx->localMat) << "every point flashed";
    }
}

TEST_F(AirStrikeDiscoTest, OneLongFramePassesEveryTarget)
{
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);
    Thief* far = Zombie({0, 0, 120}, 10);
    Thief* near = Zombie({0, 0, -10}, 10);
    ASSERT_TRUE(far && near);
    strike->Trigger(20, nullptr);
    const float duration = Constants::GameGlobals::regularAirstrikeDuration;
    // A zero duration would make the long step below zero as well.
    ASSERT_GT(duration, 0.0f);
    // One step of three durations carries the front over the whole lane at once. Targets and bomb
    // points passed on the way must still be handled, not only those near where it stops.
    strike->DoPlayUpdate(duration * 3);
    EXPECT_FALSE(strike->running());
    EXPECT_FALSE(far->IsAlive());
    EXPECT_FALSE(near->IsAlive());
    for (const auto& bomb : strike->bombs)
    {
        EXPECT_TRUE(bomb->vfx->core->isPlaying()) << bomb->Order();
    }
}

// The front has to pass a target to strike it, and it stops at the range's end. A zombie exactly
// there is reached but not passed.
TEST_F(AirStrikeDiscoTest, ATargetStandingExactlyAtTheRangesEndIsNeverStruck)
{
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);
    Thief* atEnd = Zombie({0, 0, strike->minBombOrder}, 10);
    ASSERT_NE(atEnd, nullptr);
    // Placed again because the frames run while spawning may have moved it, and the case depends
    // on the exact depth.
    atEnd->transform()->SetPosition({0, 0, strike->minBombOrder});
    const float z = strike->minBombOrder;
    strike->Trigger(20, nullptr);
    ASSERT_FLOAT_EQ(strike->strikeEnd, z) << "the zombie stands at the range's end";
    strike->DoPlayUpdate(Constants::GameGlobals::regularAirstrikeDuration * 3);
    EXPECT_EQ(atEnd->health, 10);

    // A step nearer widens the range by a unit beyond it, and the front reaches it.
    atEnd->transform()->SetPosition(atEnd->transform()->position() - glm::vec3(0, 0, 0.5f));
    strike->Trigger(20, nullptr);
    // The zombie now stands at z - 0.5 and the range reaches one unit past it, to z - 1.5. The
    // strike is triggered again because the range is worked out at that point.
    EXPECT_FLOAT_EQ(strike->strikeEnd, z - 1.5f);
    strike->DoPlayUpdate(Constants::GameGlobals::regularAirstrikeDuration * 3);
    EXPECT_FALSE(atEnd->IsAlive());
}

TEST_F(AirStrikeDiscoTest, TheTutorialStrikeWaitsHitsAHundredfoldSilentlyAndKillsEveryZombie)
{
    using Constants::GameGlobals;
    match.chapter = 0;
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);
    // Health far above the strike's damage keeps both zombies alive through the sweep, so the
    // killing at the end can be seen separately.
    Thief* zombie = Zombie({0, 0, 50}, 100000);
    Thief* offLane = Zombie({0, 0, 120}, 100000);
    ASSERT_TRUE(zombie && offLane);
    strike->Trigger(5, nullptr);
    EXPECT_TRUE(strike->isFTUE);
    // The tutorial multiplies the damage by a hundred: 5 becomes 500.
    EXPECT_EQ(strike->damage(), 500);
    EXPECT_FLOAT_EQ(strike->timer(), GameGlobals::ftueAirstrikeDuration);
    // Ten frames are a third of a second, so a delay above half a second is sure to be still
    // running when the health is checked.
    ASSERT_GT(GameGlobals::ftueAirstrikeDelay, 0.5f);
    World::RunFrames(10);
    EXPECT_EQ(zombie->health, 100000) << "nothing lands during the delay";
    EXPECT_GT(strike->initialDelayTimer(), 0.0f);
    ASSERT_TRUE(World::RunUntil([&] { return zombie->health < 100000; }, 30 * 20));
    // The wait ends on the first frame with lost health, so exactly one hit of 500 has landed.
    EXPECT_EQ(zombie->health, 100000 - 500);
    // Killed zombies may be taken away at once: read them through handles.
    const Engine::Handle<Thief> first(zombie);
    const Engine::Handle<Thief> second(offLane);
    // An empty handle means that the zombie has been removed, which counts as dead.
    const auto dead = [](const Engine::Handle<Thief>& z) { return !z || !z->IsAlive(); };
    // At 500 a hit it would take 200 hits to use up 100000 health, so deaths from here on come
    // from the closing kill.
    ASSERT_FALSE(dead(first) || dead(second)) << "the strike alone leaves them standing";
    ASSERT_TRUE(World::RunUntil([&] { return dead(first) && dead(second); }, 30 * 30))
        << "the routine kills every zombie at the end";
}

TEST_F(AirStrikeDiscoTest, ATriggerDuringASweepRestartsItWithTheNewDamage)
{
    WnX::AirStrike* strike = WnX::AirStrike::instance();
    ASSERT_NE(strike, nullptr);
    strike->Trigger(5, nullptr);
    World::RunFrames(30);
    // After 30 frames the timer must be below the full duration, or the restart checked next would
    // prove nothing.
    const float left = strike->timer();
    ASSERT_LT(left, Constants::GameGlobals::regularAirstrikeDuration);
    strike->Trigger(9, nullptr);
    EXPECT_FLOAT_EQ(strike->timer(), Constants::GameGlobals::regularAirstrikeDuration);
    // The new damage replaces the old rather than adding to it, which would give 14.
    EXPECT_EQ(strike->damage(), 9);
}

// ---- disco ------------------------------------------------------------------------------

TEST_F(AirStrikeDiscoTest, TheDiscoDancesTheZombiesForItsTimeWithTheHudDiscoShownAndHidden)
{
    const auto gadget =
        std::dynamic_pointer_cast<DiscoGadgetData>(Constants::FindGadget("gadget_disco", 0));
    ASSERT_TRUE(gadget);
    Thief* dancer = Zombie({0, 0, 30});
    ASSERT_NE(dancer, nullptr);
    // A zombie that may not dance would make the wait below fail for the wrong reason.
    ASSERT_TRUE(dancer->canDance) << "the template lets walkers dance";
    gadget->LaunchObject(GamePlayer::kLocalPlayerID, {}, {}, kNoRotation);
    DiscoGadget& disco = DiscoGadget::FindOrCreate();
    EXPECT_TRUE(disco.running());
    EXPECT_EQ(hud.shown, 1);
    // Spawned once the disco is running; like the strike, it takes in only the zombies present at
    // its start.
    Thief* late = Zombie({4, 0, 30});
    ASSERT_NE(late, nullptr);

    ASSERT_TRUE(World::RunUntil([&] { return dancer->isBoogieing(); }, 10));
    EXPECT_FALSE(late->isBoogieing()) << "spawned after the disco began";
    ASSERT_TRUE(World::RunUntil([&] { return !disco.running(); }, 30 * 20));
    // Two more frames let the end of the disco reach the HUD before the count is read.
    World::RunFrames(2);
    EXPECT_EQ(hud.hidden, 1);
    // The dance may outlast the disco a little, so the zombie gets up to 60 frames to stop.
    ASSERT_TRUE(World::RunUntil([&] { return !dancer->isBoogieing(); }, 30 * 2));
}

TEST_F(AirStrikeDiscoTest, ADiscoOfHalfASecondOrLessStartsNoDance)
{
    Constants::ValueMap values;
    values["pid"] = std::string("short_disco");
    // Exactly the limit: half a second itself must still count as too short for a dance.
    values["duration"] = 0.5f;
    auto gadget = std::make_shared<Gadgets::DiscoGadgetData>();
    gadget->Update(values);
    Thief* zombie = Zombie({0, 0, 30});
    ASSERT_NE(zombie, nullptr);
    DiscoGadget::FindOrCreate().StartDisco(gadget);
    // A second of play is twice the disco's length, so it must have ended by itself as well.
    World::RunFrames(30);
    EXPECT_FALSE(zombie->isBoogieing());
    EXPECT_FALSE(DiscoGadget::FindOrCreate().running());
}

TEST_F(AirStrikeDiscoTest, TheLevelsPartyLightsFadeInTurnAndFadeOut)
{
    GameController* sceneLevel = nullptr;
    // The scene's own controller is needed, since the party lights hang on it; if the object isn't
    // found the pointer stays null and the assertion below stops the test.
    if (Engine::GameObject* root = Engine::GameObject::Find("Level"))
    {
        sceneLevel = root->GetComponent<GameController>();
    }
    ASSERT_NE(sceneLevel, nullptr);
    ASSERT_NE(sceneLevel->discoPartyVFX(), nullptr);
    auto* party = sceneLevel->discoPartyVFX()->GetComponent<DiscoPartyVFX>();
    ASSERT_NE(party, nullptr);
    ASSERT_FALSE(party->lights.empty());
    DiscoPartyLightVFX* light = party->lights[0].get();
    // The lights start switched off, so that Show can be seen to turn the first one on at once.
    EXPECT_FALSE(light->gameObject()->activeSelf());

    party->Show();
    EXPECT_TRUE(light->gameObject()->activeSelf());
    World::RunFrames(30);
    // Once the fade has reached 0 the light is steady, and the changes over a single frame can be
    // measured.
    EXPECT_FLOAT_EQ(light->fadePos, 0.0f);
    const float yaw = light->transform()->localEulerAngles().y;
    const glm::vec4 colour = light->projector->material->color();
    World::RunFrames(1);
    // The rotation speed is added once a frame, in degrees, so one frame must turn the light by
    // exactly that much.
    EXPECT_NEAR(light->transform()->localEulerAngles().y, yaw + light->rotationSpeed, 1e-3f);
    EXPECT_NE(light->projector->material->color(), colour) << "the colour moves along its loop";
    // A whole-number scale step leaves the pulse where it is.
    EXPECT_FLOAT_EQ(light->projector->orthographicSize,
                    light->scaleBase + light->scalePulse.Evaluate(0) * light->scaleMultiplier);

    party->Hide();
    // Hiding fades the light first and switches its object off afterwards, so it is checked only
    // after 60 frames.
    World::RunFrames(60);
    EXPECT_FALSE(light->isPlaying);
    EXPECT_FALSE(light->gameObject()->activeSelf());
}
}  // namespace
