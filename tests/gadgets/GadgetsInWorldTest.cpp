// The gadgets in the world, on Docks in play with the built-in gadgets table: the turret, the
// mines and the tentacle trap, rockets and the brain decoy, each launched as the sniper's shot
// launches it and met by zombies spawned from their templates.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Sniper.h"
#include "data/ToolDefs.h"
#include "effects/AudioController.h"
#include "effects/RoundTracerEffect.h"
#include "effects/StageVFX.h"
#include "enemies/Ragdoll.h"
#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "gadgets/BrainGadget.h"
#include "gadgets/GadgetComponents.h"
#include "gadgets/GadgetKinds.h"
#include "gadgets/RPG.h"
#include "gadgets/SniperTrap.h"
#include "gadgets/TurretTrap.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GameDataChapterRun.h"
#include "game/SniperServices.h"
#include "hud/HudComponents.h"
#include "hud/MeshReticle.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/ui/RichText.h"
#include "support/QuietSniperServices.h"
#include "support/SceneComponents.h"

namespace
{
using Engine::World;

// Launches the gadgets of the table on Docks and steps the world frame by frame to see what they
// do to the zombies nearby. A test fetches a definition, spawns its walkers, launches at a point
// and then looks the placed object up in the active scene, because the launch hands nothing back
// to it. Times are turned into frames at 30 a second, often with a few to spare. The turret's
// range and ammunition tools and the HUD source are static, so they are reset in the tests or by
// the fixture.
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

// The HUD's rocket target, as a test sets it.
class RocketTarget final : public TestSupport::QuietSniperServices
{
public:
    // Null stands for nothing targeted, which leaves a rocket flying straight.
    Pawn* target = nullptr;
    Pawn* targetedZombie() const override { return target; }
};

// The templates' range rings and discs are the HUD's aiming marks.
void RegisterGadgetAndMarkTypes()
{
    Gadgets::RegisterComponentTypes();
    FE::RegisterHudComponentTypes();
}

// Brings Docks into play with the gadget and HUD mark types registered, and holds the helpers the
// tests share. The assets, the gadget and run hooks and the chapter's data are set up before Play,
// so the level starts with them in place.
class GadgetsInWorldTest : public TestSupport::ZombieLevel
{
protected:
    GadgetsInWorldTest() : ZombieLevel("Docks", &RegisterGadgetAndMarkTypes)
    {
        LoadAssets();
        Gadgets::Install();
        GameDataChapterRun::Install();
        GameDataManager::instance()->PrepareForChapter();
        Play();
    }
    ~GadgetsInWorldTest() override
    {
        // The source may point at a RocketTarget that lived inside a test, and the range
        // multiplier would widen the turrets of the next one.
        SniperServices::SetSource(nullptr);
        WnX::TurretTrap::rangeMult = 0;
    }

    // Looks the gadget up at level 0 and casts it to the wanted kind. The result is null when the
    // row is of another kind, so a failed check can also mean that the table changed.
    template <class T = GadgetData>
    static std::shared_ptr<T> Gadget(const std::string& pid)
    {
        return std::dynamic_pointer_cast<T>(Constants::FindGadget(pid, 0));
    }
    // A walker standing still (initial behaviour 0 waits for the van) at the point.
    Thief* Zombie(glm::vec3 at, int health = 100)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, at, 180);
        if (z != nullptr)
        {
            // The first frames run before the health is set, so they cannot change the value a
            // test starts from.
            World::RunFrames(3);
            z->health = z->maxHealth = health;
        }
        return z;
    }
    // Finds only what is active in the scene; objects that have gone back to their pool no longer
    // count.
    template <class T>
    static std::vector<T*> Placed()
    {
        return TestSupport::InActiveScene<T>();
    }
};

// ---- turret -----------------------------------------------------------------------------

TEST_F(GadgetsInWorldTest, ATurretShootsTheZombieInRangeAndScoresAGadgetKill)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    ASSERT_TRUE(turret);
    Thief* far = Zombie({40, 0, 40});  // beyond the turret's range
    // The turret lands at (0, 0, 15), so this walker is 5 away and the other about 47.
    Thief* near = Zombie({4, 0, 18});
    ASSERT_TRUE(far && near);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    const auto placed = Placed<WnX::TurretTrap>();
    ASSERT_EQ(placed.size(), 1u);
    WnX::TurretTrap* gun = placed[0];
    // A new turret starts with the full ammunition of its definition.
    EXPECT_EQ(gun->turretAmmo(), turret->turretAmmo());

    // Read before the shooting, so the check is on the gain of exactly one and not on a total.
    const int kills = GameDataManager::instance()->chapterData().totalGadgetKills;
    ASSERT_TRUE(World::RunUntil([&] { return !near->IsAlive(); }, 30 * 10));
    EXPECT_TRUE(far->IsAlive());
    EXPECT_LT(gun->turretAmmo(), turret->turretAmmo());
    EXPECT_EQ(gun->killStreak(), 1);
    EXPECT_EQ(GameDataManager::instance()->chapterData().totalGadgetKills, kills + 1);
}

TEST_F(GadgetsInWorldTest, ATurretAimsAtTheEarliestRegisteredZombieInRangeNotTheNearest)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    // About 10.6 from the turret against 2.8 for the second walker, but spawned first. A turret
    // that went for the nearest would pick the other one.
    Thief* first = Zombie({-8, 0, 22}, 100000);
    Thief* second = Zombie({2, 0, 17}, 100000);
    ASSERT_TRUE(first && second);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    WnX::TurretTrap* gun = Placed<WnX::TurretTrap>().at(0);
    World::RunFrames(30);
    EXPECT_EQ(gun->CurrentTargetThief(), first);
    // Losing its health is enough for the turret to let go of a target; two frames later it is on
    // the next in order.
    first->health = 0;
    World::RunFrames(2);
    EXPECT_EQ(gun->CurrentTargetThief(), second);
}

TEST_F(GadgetsInWorldTest, ATurretFiresAtMostOncePerFrameAndAtItsRate)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    // With a million health the target outlasts the test, so the shots are never interrupted by a
    // change of target.
    Thief* z = Zombie({0, 0, 20}, 1000000);
    ASSERT_NE(z, nullptr);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    WnX::TurretTrap* gun = Placed<WnX::TurretTrap>().at(0);
    const int clip = gun->turretAmmo();
    // Waits for the first shot, so the activation delay does not count in the second measured
    // below.
    ASSERT_TRUE(World::RunUntil([&] { return gun->turretAmmo() < clip; }, 30 * 3));
    // A second of play at 30 frames: the rate's shots, give or take the one in flight.
    const int before = gun->turretAmmo();
    World::RunFrames(30);
    EXPECT_NEAR(before - gun->turretAmmo(), gun->GetFireRate(), 1.0f);
    // A long frame still fires once.
    const int now = gun->turretAmmo();
    // At the turret's rate five seconds would hold several shots. Time left over from a long frame
    // must not be fired off in one burst.
    gun->PlayUpdate(5.0f);
    EXPECT_EQ(gun->turretAmmo(), now - 1);
}

// The live shot trails of one template, as the pool spawns them.
std::vector<RoundTracerEffect*> Trails(const std::string& templ)
{
    std::vector<RoundTracerEffect*> found;
    std::vector<Engine::GameObject*> roots;
    // The search goes down from the scene's root objects, so it finds a trail wherever it hangs.
    Engine::SceneManager::GetActiveScene().GetRootGameObjects(roots);
    for (Engine::GameObject* root : roots)
    {
        std::vector<RoundTracerEffect*> all;
        root->GetComponentsInChildren<RoundTracerEffect>(all);
        for (RoundTracerEffect* trail : all)
        {
            // Compared by its beginning, since a spawned copy's name may have something added
            // after the template's.
            if (trail->gameObject()->name().starts_with(templ))
            {
                found.push_back(trail);
            }
        }
    }
    return found;
}

TEST_F(GadgetsInWorldTest, ATurretShotLeavesATrailFromTheMuzzleToTheHit)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    Thief* z = Zombie({0, 0, 22}, 1000000);
    ASSERT_NE(z, nullptr);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    WnX::TurretTrap* gun = Placed<WnX::TurretTrap>().at(0);
    const int clip = gun->turretAmmo();
    // Stops in the frame of the first shot, while its trail still starts at the muzzle.
    ASSERT_TRUE(World::RunUntil([&] { return gun->turretAmmo() < clip; }, 30 * 3));
    const auto trails = Trails("ShotTrace_Bullet");
    ASSERT_FALSE(trails.empty());
    const Engine::Transform* trail = trails.back()->transform();
    const glm::vec3 muzzle = gun->fireTraceStart.get()->transform()->position();
    EXPECT_LT(glm::distance(trail->position(), muzzle), 0.01f);
    // Stretched to the shot's length, which ends on the zombie a few metres on.
    EXPECT_GT(trail->localScale().z, 4.0f);
    EXPECT_LT(trail->localScale().z, 10.0f);
    EXPECT_TRUE(trails.back()->tweening());
    // Without the railgun a shot leaves the bullet's trail alone.
    EXPECT_TRUE(Trails("ShotTrace_Rail").empty());
}

// The ring shows the turret's range from its landing; a range tool taken while it stands widens
// it at the turret's next step, and the ring never shrinks.
TEST_F(GadgetsInWorldTest, ATurretsRangeRingFollowsItsRangeAndNeverShrinks)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    ASSERT_TRUE(turret);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    WnX::TurretTrap* gun = Placed<WnX::TurretTrap>().at(0);
    // The turret holds its ring under a more general type, so the cast is needed to read the
    // radius.
    auto* ring = dynamic_cast<Ostrel::WNX::MeshReticle*>(gun->rangeRadiusRing.get());
    ASSERT_NE(ring, nullptr) << "the turret's template carries a range ring";
    const float range = gun->GetRange();
    ASSERT_GT(range, 0.0f);
    EXPECT_FLOAT_EQ(ring->_radius, range);
    EXPECT_FLOAT_EQ(gun->lastRange(), range);
    ASSERT_TRUE(ring->mesh());
    EXPECT_FALSE(ring->mesh()->vertices().empty());

    // The multiplier adds to the base range: 0.5 turns a range of 10 into 10 x (1 + 0.5) = 15. It
    // is static and so reaches turrets that already stand.
    WnX::TurretTrap::rangeMult = 0.5f;
    World::Step();
    EXPECT_FLOAT_EQ(ring->_radius, 1.5f * range);
    // The turret's own range falls back to its base here, but the ring and the last range keep the
    // largest value reached.
    WnX::TurretTrap::rangeMult = 0;
    World::Step();
    EXPECT_FLOAT_EQ(ring->_radius, 1.5f * range) << "the ring never shrinks";
    EXPECT_FLOAT_EQ(gun->lastRange(), 1.5f * range);
}

TEST_F(GadgetsInWorldTest, ATurretsLabelShowsItsRoundsLeftOnceActive)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    Thief* z = Zombie({0, 0, 22}, 1000000);
    ASSERT_NE(z, nullptr);
    turret->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 15}, {}, kNoRotation);
    WnX::TurretTrap* gun = Placed<WnX::TurretTrap>().at(0);
    Engine::GameObject* root = gun->bulletCountRoot.get();
    const UI::Text* label = gun->bulletCount.get();
    ASSERT_TRUE(root && label);
    // The text is filled in from the landing on, while the object around it stays hidden until the
    // turret is active.
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(label->text(), std::to_string(gun->turretAmmo()));

    World::RunFrames(static_cast<int>(WnX::TurretTrap::ACTIVATION_DELAY * 30) + 2);
    EXPECT_TRUE(root->activeSelf());
    // Read again at this point, because the turret may have fired since it landed.
    const int clip = gun->turretAmmo();
    ASSERT_TRUE(World::RunUntil([&] { return gun->turretAmmo() < clip; }, 30 * 3));
    EXPECT_EQ(label->text(), std::to_string(gun->turretAmmo()));
}

TEST_F(GadgetsInWorldTest, TheTurretsTrailTemplatesFollowItsAmmunitionTools)
{
    const GameAssets* assets = GameController::assets();
    ASSERT_NE(assets, nullptr);
    // Builds one ammunition tool the way its table row would, the second custom value naming the
    // effect its rounds carry.
    const auto ammo = [](const char* effect)
    {
        return std::make_shared<Constants::TurretExplosionAmmo>(Constants::ValueMap{
            {"custom 1", std::string("explosive_ammo")}, {"custom 2", std::string(effect)}});
    };
    struct Case
    {
        bool railgun;
        std::vector<const char*> effects;
        std::vector<const Engine::GameObject*> trails;
    };
    // Expected trails are listed in order: the rail first, then one for each element in the order
    // the tools were added. Elements take the place of the bullet's trail but are added to the
    // rail's.
    const Case cases[] = {
        {false, {}, {assets->bulletTracePrefab.get()}},
        {true, {}, {assets->railTracePrefab.get()}},
        {false,
         {"Frozen", "Burned"},
         {assets->frostTracePrefab.get(), assets->fireTracePrefab.get()}},
        {true, {"Zapped"}, {assets->railTracePrefab.get(), assets->electricTracePrefab.get()}},
        // Ammunition that carries no element leaves the plain bullet trace.
        {false, {"SpeedBoost"}, {assets->bulletTracePrefab.get()}},
    };
    for (const Case& c : cases)
    {
        // The tools are static and would pile up from case to case. The reset comes before the
        // railgun mode is set, so it cannot undo the case's own choice.
        WnX::TurretTrap::ResetTurretAmmo();
        WnX::TurretTrap::railgunMode = c.railgun;
        for (const char* effect : c.effects)
        {
            WnX::TurretTrap::AddAmmoTool(ammo(effect));
        }
        std::vector<Engine::Handle<Engine::GameObject>> got;
        WnX::TurretTrap::GetShotTrailPrefabs(*assets, got);
        std::vector<const Engine::GameObject*> names;
        // The handles are turned into plain pointers, so the comparison is by template and not by
        // handle.
        for (const auto& h : got)
        {
            names.push_back(h.get());
        }
        EXPECT_EQ(names, c.trails)
            << "railgun " << c.railgun << ", " << c.effects.size() << " tools";
    }
    WnX::TurretTrap::ResetTurretAmmo();
}

TEST_F(GadgetsInWorldTest, ANewTurretPastTheLimitPacksUpTheOldest)
{
    const auto turret = Gadget<TurretGadgetData>("gadget_turret");
    const int limit = Constants::GameGlobals::maxActiveTurrets;
    // Launches one more than the limit: with a limit of 2, three turrets are set and the first has
    // to go.
    for (int i = 0; i <= limit; ++i)
    {
        turret->LaunchObject(GamePlayer::kLocalPlayerID, {2.0f * static_cast<float>(i), 0, 15}, {},
                             kNoRotation);
        World::Step();
    }
    // The oldest leaves the list of active turrets at once, but its object may stay a while to
    // pack up. That is why the scene is counted only three seconds later.
    EXPECT_EQ(static_cast<int>(WnX::TurretTrap::activeTurrets().size()), limit);
    World::RunFrames(30 * 3);
    EXPECT_EQ(static_cast<int>(Placed<WnX::TurretTrap>().size()), limit);
}

// ---- mines and the tentacle trap ----------------------------------------------------------

TEST_F(GadgetsInWorldTest, AMineUnderAZombieExplodesAfterItsDelayWithTheEffectsFalloff)
{
    const auto mine = Gadget<TrapGadgetData>("gadget_mine_explosive");
    ASSERT_TRUE(mine);
    const auto blast = mine->AreaEffectDef();
    ASSERT_TRUE(blast && blast->prefab);
    Thief* over = Zombie({1, 0, 20}, 100000);
    // At 4.5 from the mine it is hurt by the blast but does not set the mine off itself.
    Thief* aside = Zombie({4.5f, 0, 20}, 100000);  // in the blast, beyond its inner radius
    ASSERT_TRUE(over && aside);
    mine->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 20}, {}, kNoRotation);
    const auto mines = Placed<SniperTrap>();
    ASSERT_EQ(mines.size(), 1u);
    SniperTrap* trap = mines[0];
    ASSERT_TRUE(World::RunUntil([&] { return trap->triggered(); }, 10));
    const float triggeredAt = Now();
    // Kept now, because the trap is gone from the scene by the time the distance is needed.
    const glm::vec3 centre = trap->transform()->position();
    const int before = aside->health;
    // The walker further out is touched by nothing but the blast, so the first loss of its health
    // marks the explosion.
    ASSERT_TRUE(World::RunUntil([&] { return aside->health < before; }, 30));
    // The frame of the trigger counts towards the delay.
    EXPECT_GE(Now() - triggeredAt, mine->triggerDelay() - 1.0f / 30.0f - 1e-3f);

    // The damage at the zombie's distance from the blast, as the table's falloff gives it.
    const float full = static_cast<float>(blast->GetEffectiveDamage());
    // Measured to the middle of the body and not to its feet, so the height counts as well.
    const float d = glm::distance(centre, aside->centerOfMassApprox());
    const float inner = std::max(0.1f, blast->innerRadius);
    // Within the inner radius the damage is full, and the falloff would not be tested at all.
    ASSERT_GT(d, inner);
    const float t = std::clamp((d - inner) / (blast->effectRadius - inner), 0.0f, 1.0f);
    // Runs from full damage at the inner radius to the attenuated share at the outer one. With 100
    // damage, an attenuation of 0.2 and a zombie halfway, it is 100 + (20 - 100) x 0.5 = 60.
    const float expected = full + (blast->distanceAttenuation * full - full) * t;
    // The game deals whole points, so the result is rounded up before the two are compared, with
    // one point of tolerance.
    EXPECT_NEAR(static_cast<float>(before - aside->health), std::ceil(expected), 1.0f);
    EXPECT_LT(before - aside->health, 100000 - over->health);
    EXPECT_TRUE(Placed<SniperTrap>().empty());
    // The blast shows for its life time and goes back to its pool.
    ASSERT_EQ(Placed<StageVFX>().size(), 1u);
    // The life time is read off the blast before it goes back, then run out with two frames to
    // spare.
    World::RunFrames(static_cast<int>(Placed<StageVFX>()[0]->lifetime * 30.0f) + 2);
    EXPECT_TRUE(Placed<StageVFX>().empty());
}

// A placed trap's ring and disc show its blast's reach; a presentation copy shows neither, and a
// copy taken back from the pool for play shows them again.
TEST_F(GadgetsInWorldTest, ATrapsRangeMarksShowItsBlastsReachButNotOnAPresentationCopy)
{
    for (const char* pid : {"gadget_mine_explosive", "gadget_tentacle_trap"})
    {
        SCOPED_TRACE(pid);
        const auto trap = Gadget<TrapGadgetData>(pid);
        ASSERT_TRUE(trap && trap->AreaEffectDef());
        const float reach = trap->AreaEffectDef()->effectRadius;
        ASSERT_GT(reach, 0.0f);
        // Stored ahead of the launch, which picks it up as it spawns the trap. The second launch
        // below is made without it and is expected to give a copy for play.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::IsPresentation, true);
        trap->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 5}, {}, kNoRotation);
        ASSERT_EQ(Placed<SniperTrap>().size(), 1u);
        SniperTrap* shown = Placed<SniperTrap>()[0];
        auto* ring = dynamic_cast<Ostrel::WNX::MeshReticle*>(shown->rangeRadiusRing.get());
        auto* disc = dynamic_cast<RangeIndicator*>(shown->rangeIndicator.get());
        ASSERT_TRUE(ring && disc) << "the template carries a range ring and a range disc";
        EXPECT_FALSE(ring->gameObject()->activeSelf());
        EXPECT_FALSE(disc->gameObject()->activeSelf());
        // Sends the copy back, so the next launch can get the same object with its marks still
        // hidden and has to show them again.
        shown->DestroySelf();
        World::RunFrames(2);

        trap->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 5}, {}, kNoRotation);
        SniperTrap* placed = nullptr;
        for (SniperTrap* t : Placed<SniperTrap>())
        {
            // The copy sent back may still be sinking away in the scene, so the one that is not
            // for presentation is picked out.
            placed = t->isPresentation() ? placed : t;
        }
        ASSERT_NE(placed, nullptr);
        // Looked up again, since the new trap need not be the same object.
        ring = dynamic_cast<Ostrel::WNX::MeshReticle*>(placed->rangeRadiusRing.get());
        disc = dynamic_cast<RangeIndicator*>(placed->rangeIndicator.get());
        ASSERT_TRUE(ring && disc);
        EXPECT_TRUE(ring->gameObject()->activeInHierarchy());
        EXPECT_TRUE(disc->gameObject()->activeInHierarchy());
        EXPECT_FLOAT_EQ(ring->_radius, reach);
        ASSERT_TRUE(disc->projectorArea && disc->pulse);
        EXPECT_FLOAT_EQ(disc->projectorArea->orthographicSize, reach);
        EXPECT_FLOAT_EQ(disc->pulse->shapeRadius, reach);
        placed->DestroySelf();
        // A tentacle trap stays for its hide time after it is dismissed. Waiting it out lets the
        // next round, which expects exactly one trap, begin with none.
        World::RunFrames(static_cast<int>(TentacleTrap::HIDE_TIME * 30.0f) + 5);
    }
}

// A mine on the ground marks where its trigger sphere meets the ground: the ground disc
// scaled to that circle and the trigger mark sized to it, each throwing its picture; the disc
// goes once the mine is set off.
TEST_F(GadgetsInWorldTest, AMineMarksItsTriggerCircleOnTheGroundUntilItIsSetOff)
{
    const auto trap = Gadget<TrapGadgetData>("gadget_mine_explosive");
    ASSERT_TRUE(trap);
    trap->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 5}, {}, kNoRotation);
    ASSERT_EQ(Placed<SniperTrap>().size(), 1u);
    SniperTrap* mine = Placed<SniperTrap>()[0];
    Engine::GameObject* disc = mine->radiusFX.get();
    auto* mark = dynamic_cast<RangeIndicator*>(mine->triggerRangeIndicator.get());
    ASSERT_TRUE(disc && mark && mark->projectorArea) << "the template carries both";
    ASSERT_TRUE(disc->activeInHierarchy()) << "the mine stands on the ground";
    // The scale of the disc is the radius of the circle.
    const float circle = disc->transform()->localScale().x;
    EXPECT_GT(circle, 0.0f);
    // A sphere cut by the ground below its centre gives a circle no larger than itself: a radius
    // of 5 with the centre 3 up leaves a circle of 4.
    EXPECT_LE(circle, mine->GetRadius());
    EXPECT_FLOAT_EQ(mark->projectorArea->orthographicSize, circle);
    const auto* decal = disc->GetComponentInChildren<Render::Projector>();
    ASSERT_TRUE(decal && decal->material->mainTexture());
    EXPECT_EQ(decal->material->mainTexture()->name(), "trap_ground_disc");
    ASSERT_TRUE(mark->projectorArea->material->mainTexture());
    EXPECT_EQ(mark->projectorArea->material->mainTexture()->name(), "trap_trigger_mark");

    // Set off directly without a zombie; the disc is hidden within the call and needs no further
    // frame.
    mine->Trigger();
    EXPECT_FALSE(disc->activeSelf());
}

TEST_F(GadgetsInWorldTest, MinesPastTheLimitRemoveTheOldestUnfired)
{
    const auto mine = Gadget<TrapGadgetData>("gadget_mine_explosive");
    const int limit = Constants::GameGlobals::maxActiveExplosiveMines;
    // One mine more than the limit, with no frame in between, so the limit has to be kept by the
    // launch itself.
    for (int i = 0; i <= limit; ++i)
    {
        mine->LaunchObject(GamePlayer::kLocalPlayerID, {3.0f * static_cast<float>(i), 0, 5}, {},
                           kNoRotation);
    }
    EXPECT_EQ(static_cast<int>(SniperTrap::sniperTraps().size()), limit);
}

TEST_F(GadgetsInWorldTest, ATentacleTrapKeepsAZombieWithinItsRadiusDown)
{
    const auto trap = Gadget<TrapGadgetData>("gadget_tentacle_trap");
    ASSERT_TRUE(trap);
    Thief* held = Zombie({1, 0, 20}, 100000);
    // At 12 from the trap it is out of reach and shows that the trap does not bring down every
    // zombie.
    Thief* away = Zombie({12, 0, 20}, 100000);
    ASSERT_TRUE(held && away && held->ragdoll);
    trap->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 20}, {}, kNoRotation);
    World::Step();
    EXPECT_TRUE(held->ragdoll->awake);
    // A walker without a ragdoll also counts as left standing.
    EXPECT_FALSE(away->ragdoll && away->ragdoll->awake);
    ASSERT_EQ(Placed<TentacleTrap>().size(), 1u);
    TentacleTrap* tentacle = Placed<TentacleTrap>()[0];
    ASSERT_TRUE(tentacle->gooVFX);
    // The goo has to last through the trap's life and its sinking away, or it would end before the
    // trap is gone.
    EXPECT_FLOAT_EQ(tentacle->gooVFX->duration(), tentacle->lifeTime() + TentacleTrap::HIDE_TIME);

    // Set off, it blasts and sinks away for its hide time before it goes.
    ASSERT_TRUE(World::RunUntil([&] { return tentacle->destroying(); }, 30 * 2));
    // Three frames short of the hide time the trap must still be there, and five frames later, two
    // past it, it must be gone.
    World::RunFrames(static_cast<int>(TentacleTrap::HIDE_TIME * 30.0f) - 3);
    EXPECT_EQ(Placed<TentacleTrap>().size(), 1u);
    World::RunFrames(5);
    EXPECT_TRUE(Placed<TentacleTrap>().empty());
}

// ---- rockets ----------------------------------------------------------------------------

TEST_F(GadgetsInWorldTest, AStraightRocketEndsAtItsPointWhateverTheFrameTime)
{
    const auto rocket = Gadget<RPGGadgetData>("gadget_rpg_explosive");
    ASSERT_TRUE(rocket);
    // No HUD source is set here, so there is no target to seek and the rocket holds its line to
    // the given point.
    rocket->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 30}, {0, 2, -40}, kNoRotation);
    RPG* rpg = Placed<RPG>().at(0);
    EXPECT_FALSE(rpg->heatSeeking());
    const glm::vec3 start = rpg->transform()->position();
    // One step of 100 seconds would carry the rocket far beyond its point if the end were only
    // checked once per frame and not along the way.
    rpg->PlayUpdate(100.0f);
    EXPECT_TRUE(rpg->exploded());
    const glm::vec3 end = rpg->transform()->position();
    // The flight ends a fixed overshoot beyond the aimed point, so that much is added to the
    // distance from the start.
    EXPECT_NEAR(glm::distance(start, end),
                glm::distance(start, glm::vec3(0, 0, 30)) + RPG::kOvershoot, 1e-3f);
}

TEST_F(GadgetsInWorldTest, ARocketLocksOnTheHudsTargetAndHitsIt)
{
    const auto rocket = Gadget<RPGGadgetData>("gadget_rpg_explosive");
    Thief* z = Zombie({6, 0, 20}, 100000);
    ASSERT_NE(z, nullptr);
    z->affectedByForces = false;  // where it stood when the rocket hit
    RocketTarget hud;
    hud.target = z;
    // Set before the launch, which is when the rocket takes its target.
    SniperServices::SetSource(&hud);
    // The aimed point is nearly 19 away from the walker, so a rocket that ignored the target would
    // miss it clearly.
    rocket->LaunchObject(GamePlayer::kLocalPlayerID, {-10, 0, 30}, {0, 2, -40}, kNoRotation);
    RPG* rpg = Placed<RPG>().at(0);
    ASSERT_TRUE(rpg->heatSeeking());
    EXPECT_EQ(rpg->targetZombie(), z);
    const int before = z->health;
    ASSERT_TRUE(World::RunUntil([&] { return rpg->exploded(); }, 30 * 10));
    EXPECT_LT(glm::distance(rpg->transform()->position(), z->position()), 0.5f);
    // The damage is looked at two frames after the hit, to give the blast time to act.
    World::RunFrames(2);
    EXPECT_LT(z->health, before);
}

TEST_F(GadgetsInWorldTest, ARocketWhoseTargetDiesFliesOnToWhereItWasLastSeen)
{
    const auto rocket = Gadget<RPGGadgetData>("gadget_rpg_explosive");
    Thief* z = Zombie({6, 0, 20}, 100000);
    RocketTarget hud;
    hud.target = z;
    SniperServices::SetSource(&hud);
    rocket->LaunchObject(GamePlayer::kLocalPlayerID, {-10, 0, 30}, {0, 2, -40}, kNoRotation);
    RPG* rpg = Placed<RPG>().at(0);
    // A few frames of flight with the target alive, so the rocket has a last position to remember.
    World::RunFrames(3);
    const glm::vec3 seen = z->position();
    z->health = 0;
    World::RunFrames(2);
    // The rocket gives up seeking but keeps the remembered position as its goal, and it explodes
    // there and not at the point it was launched at.
    EXPECT_FALSE(rpg->heatSeeking());
    EXPECT_LT(glm::distance(rpg->targetPosition(), seen), 0.1f);
    ASSERT_TRUE(World::RunUntil([&] { return rpg->exploded(); }, 30 * 10));
    EXPECT_LT(glm::distance(rpg->transform()->position(), rpg->targetPosition()), 0.01f);
}

// ---- brain decoy ------------------------------------------------------------------------

TEST_F(GadgetsInWorldTest, ABrainDecoyLuresWithinItsRangeForItsDurationThenLeaves)
{
    const auto brain = Gadget<BrainGadgetData>("gadget_brain");
    ASSERT_TRUE(brain);
    brain->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 20}, {}, kNoRotation);
    // Distances are taken from where the decoy really stands, not from the launch point.
    const glm::vec3 at = Placed<BrainGadget>().at(0)->transform()->position();
    const float range = brain->Range();
    // The range is exclusive: a hundredth inside it is lured, exactly on it is not.
    EXPECT_TRUE(BrainGadget::GetBrainInRange(at + glm::vec3(range - 0.01f, 0, 0)).hasBrain);
    EXPECT_FALSE(BrainGadget::GetBrainInRange(at + glm::vec3(range, 0, 0)).hasBrain);
    // The same lure can be asked for through the installed source, whose answer is used as a plain
    // yes or no.
    ASSERT_NE(BrainDecoys::Source(), nullptr);
    EXPECT_TRUE(BrainDecoys::Source()->GetBrainInRange(at + glm::vec3(1, 0, 0)));

    // The exit begins when the duration runs out; the lure stays until the decoy goes 2 s on.
    const int frames = static_cast<int>(std::ceil(brain->duration() * 30.0f));
    World::RunFrames(frames + 1);
    BrainGadget* decoy = Placed<BrainGadget>().at(0);
    EXPECT_TRUE(decoy->isExiting());
    EXPECT_TRUE(BrainGadget::GetBrainInRange(at).hasBrain);
    World::RunFrames(2 * 30 + 2);
    EXPECT_FALSE(BrainGadget::GetBrainInRange(at).hasBrain);
}

// Whether the clip is playing on the audio manager's dub bus.
bool DubPlaying(std::string_view clip)
{
    const AudioController* audio = AudioController::Find();
    if (audio == nullptr)
    {
        return false;
    }
    for (const AudioState& state : audio->activeSources())
    {
        const Audio::Source* source = state.source.get();
        // All of these must hold for one source: in use, the named clip, playing, on the dub bus
        // and at the decoy's priority. The right sound on another bus therefore counts as not
        // playing.
        if (state.cookie != 0 && source != nullptr && source->clip != nullptr &&
            source->clip->name() == clip && source->isPlaying() &&
            source->output == audio->dubBus.group &&
            source->priority == BrainGadget::kSoundPriority)
        {
            return true;
        }
    }
    return false;
}

bool FxPlaying(const Engine::Handle<Particles::ParticleSystem>& fx)
{
    // A handle with nothing behind it counts as not playing.
    return fx.get() != nullptr && fx.get()->isPlaying();
}

TEST_F(GadgetsInWorldTest, ADecoyGrowsInPulsesAndShrinksAwayWithItsEffectsAndSounds)
{
    const auto brain = Gadget<BrainGadgetData>("gadget_brain");
    brain->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 20}, {}, kNoRotation);
    BrainGadget* decoy = Placed<BrainGadget>().at(0);
    // The model starts from nothing, before the first step has run.
    EXPECT_EQ(decoy->modelScale(), 0.0f);
    EXPECT_TRUE(FxPlaying(decoy->vfxIntro));
    EXPECT_TRUE(FxPlaying(decoy->vfxMain));
    EXPECT_FALSE(FxPlaying(decoy->vfxPulse));
    // The sounds are looked for only after a step, while the effects above already play at the
    // launch.
    World::Step();
    EXPECT_TRUE(DubPlaying("brain_show"));

    // The grow-in runs on its ease, which overshoots the rest size before it settles.
    float grown = 0;
    for (int i = 0; i < static_cast<int>(BrainGadget::showTime * 30) + 2; ++i)
    {
        World::Step();
        // Sampled every frame with the largest value kept, because the overshoot is over by the
        // time the grow-in ends.
        grown = std::max(grown, decoy->modelScale());
    }
    EXPECT_GT(grown, 1.05f);
    // Past the grow-in: the pulse beats taller and narrower than the rest size, then back.
    EXPECT_TRUE(decoy->isPlaying());
    EXPECT_TRUE(FxPlaying(decoy->vfxPulse));
    EXPECT_TRUE(DubPlaying("brain_pulse"));
    float tallest = 0;
    // Starts above the rest size of 1, so the first sample replaces it.
    float narrowest = 2;
    for (int i = 0; i < 30; ++i)
    {
        World::Step();
        const glm::vec3 scale = decoy->modelScale3();
        EXPECT_EQ(scale.x, scale.z);
        tallest = std::max(tallest, scale.y);
        narrowest = std::min(narrowest, scale.x);
    }
    // The curves are read at 0.3, where the beat is strongest. Frames can fall a little to either
    // side of that moment, hence the tolerance.
    EXPECT_NEAR(tallest, decoy->pulseY.Evaluate(0.3f), 0.02f);
    EXPECT_NEAR(narrowest, decoy->pulseXZ.Evaluate(0.3f), 0.02f);

    decoy->PlayExit();
    // The main effect only stops giving off new particles, so those already out may fade, while
    // the pulse is stopped altogether.
    EXPECT_FALSE(decoy->vfxMain.get()->isEmitting());
    EXPECT_TRUE(decoy->vfxPulse.get()->isStopped());
    EXPECT_TRUE(FxPlaying(decoy->vfxExit));
    // The pulse no longer moves the model once the exit has begun.
    decoy->UpdateScale(0.3f);
    EXPECT_EQ(decoy->modelScale3(), glm::vec3(1.0f));
    World::Step();
    EXPECT_TRUE(DubPlaying("brain_exit"));
}

TEST_F(GadgetsInWorldTest, OfTwoDecoysTheNearerLuresAndTheEarlierOnATie)
{
    const auto brain = Gadget<BrainGadgetData>("gadget_brain");
    brain->LaunchObject(GamePlayer::kLocalPlayerID, {-2, 0, 20}, {}, kNoRotation);
    brain->LaunchObject(GamePlayer::kLocalPlayerID, {2, 0, 20}, {}, kNoRotation);
    ASSERT_EQ(BrainGadget::brainPositions().size(), 2u);
    // The positions are kept in the order of launching, so the first entry is the earlier decoy.
    const glm::vec3 a = BrainGadget::brainPositions()[0].pos;
    const glm::vec3 b = BrainGadget::brainPositions()[1].pos;
    // The midpoint is equally far from both, and the tie goes to the earlier one.
    EXPECT_EQ(BrainGadget::GetBrainInRange((a + b) * 0.5f).pos, a);
    // Half a unit beyond the second decoy, which is 0.5 away against 4.5 for the first.
    EXPECT_EQ(BrainGadget::GetBrainInRange(b + glm::vec3(0.5f, 0, 0)).pos, b);
}

TEST_F(GadgetsInWorldTest, ADecoyReturnedEarlyTakesItsLureWithIt)
{
    const auto brain = Gadget<BrainGadgetData>("gadget_brain");
    brain->LaunchObject(GamePlayer::kLocalPlayerID, {0, 0, 20}, {}, kNoRotation);
    BrainGadget* decoy = Placed<BrainGadget>().at(0);
    ASSERT_EQ(BrainGadget::brainPositions().size(), 1u);
    // Sent back to the pool directly, without the exit running. The lure must go within this call,
    // or zombies would be drawn to an empty spot.
    PrefabSpawner::Despawn(decoy->gameObject());
    EXPECT_TRUE(BrainGadget::brainPositions().empty());
}

}  // namespace
