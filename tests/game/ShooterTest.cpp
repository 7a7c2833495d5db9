// The shooter on a built-in level: one shot's cast, hits in distance order, surfaces that force
// head shots or damage types, damage to the root effectors, ammunition, fire timing, gadget
// shots, failures kept inside the shot; and the modified reload, clip, interval and recoil.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/Shooter.h"
#include "game/ShooterFixture.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "support/ActorFixtures.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using TestSupport::RecordingRoot;
using TestSupport::TestShooter;

// The shooter stands at z = 30 and fires along +z, so a target's z is also its order on the ray.
// Unless a test puts something solid in the way, the shot ends at the warehouse wall at z = 61.
class ShooterShotTest : public TestSupport::ShooterFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first because loading the level relies on the component types it
        // registers.
        ShooterFixture::SetUp();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs with a
        // null shooter_.
        ASSERT_NE(LoadDocks(), nullptr);
        shooter_ = MakeShooter(glm::vec3(35, 1.5f, 30));
    }

    // The layer the level keeps its actors on, the one zombies' bones are on.
    static int PawnLayer() { return Physics::Layers::NameToLayer("Pawns"); }

    // A zombie-like actor: a root with a body collider and, when asked, a head collider of the
    // head-shot surface, both on the ray x = 35, y = 1.5.
    RecordingRoot* Zombie(const char* name, float bodyZ, float headZ = -1)
    {
        // The root itself carries no collider. The parts carry them and point back to the root, so
        // damage to body and head is recorded in one list. The default headZ of -1 means no head.
        GameObject* go = GameObject::Create(name);
        auto* root = go->AddComponent<RecordingRoot>();
        Part(root, "Body", bodyZ, "");
        if (headZ > 0)
        {
            Part(root, "Head", headZ, "Headshot");
        }
        return root;
    }
    // Adds one hittable sphere. An empty material leaves the part without a named surface;
    // "Headshot" selects the surface that forces head shots. With radius 0.3 a part at z = 40 is
    // struck at about z = 39.7.
    void Part(RecordingRoot* root, const char* name, float z, const std::string& material)
    {
        GameObject* part = GameObject::Create(name);
        // The layer decides whether the shot sees the part at all; on "Default" the ray would pass
        // through it.
        part->SetLayer(PawnLayer());
        part->transform()->SetPosition({35, 1.5f, z});
        auto* c = part->AddComponent<Physics::SphereCollider>();
        c->SetRadius(0.3f);
        c->SetSharedMaterialName(material);
        // This link carries the damage to the root, as the part is not made a child of the root's
        // transform.
        part->AddComponent<Effector>()->parentEffector = root;
    }
    ShootResult Fire()
    {
        // The tests place their colliders without stepping the world, so the new positions are
        // pushed to the physics scene before the ray is cast.
        Physics::SyncTransforms();
        return shooter_->Shoot(Render::Ray{{35, 1.5f, 30}, {0, 0, 1}});
    }

    TestShooter* shooter_ = nullptr;
};

// Covers the order of the hits, the damage of each and the summary flags in one piercing shot.
// Damage goes to the recorded roots in the same near-to-far order as the effect entries.
TEST_F(ShooterShotTest, PiercingShotThroughBodyHeadAndWallGivesThreeEntriesInDistanceOrder)
{
    // Railgun mode lets the shot go on through what it hits; otherwise the result would hold just
    // the nearest body.
    shooter_->rifle()->SetRailgunMode(true);
    // Made far first, so the cast's own order is not the distance order by chance.
    RecordingRoot* headed = Zombie("Headed", 44, 45);
    // Nearer than the actor made before it, so creation order and distance order differ.
    RecordingRoot* bodied = Zombie("Bodied", 40);
    const ShootResult sr = Fire();

    ASSERT_TRUE(sr.hitFX.has_value());
    // Body at 40, body of the second at 44, its head at 45, then the warehouse wall at 61.
    ASSERT_EQ(sr.hitFX->size(), 4u) << "the level put something else on the ray";
    // The comparison is strict: two entries at the same depth would fail as well.
    const auto& fx = *sr.hitFX;
    for (std::size_t i = 1; i < fx.size(); ++i)
    {
        EXPECT_LT(fx[i - 1].point.z, fx[i].point.z);
    }
    EXPECT_NEAR(fx[3].point.z, 61, 0.1f);
    ASSERT_NE(fx[2].physicsProperty, nullptr);
    EXPECT_TRUE(fx[2].physicsProperty->forceHeadshot);
    ASSERT_NE(fx[3].physicsProperty, nullptr);
    EXPECT_EQ(fx[3].physicsProperty->material, "Brick");

    ASSERT_EQ(bodied->damage.size(), 1u);
    EXPECT_FALSE(bodied->damage[0].headshot);
    // Plain rifle damage, since no perk is set and criticals have chance 0.
    EXPECT_EQ(bodied->damage[0].amount, 100);
    EXPECT_EQ(bodied->damage[0].type, DamageType::Bullet);
    EXPECT_EQ(bodied->damage[0].effectDirection, glm::vec3(0, 0, 1));
    // Body and head belong to one root, yet the two hits are not merged: it takes 100 first and a
    // separate 300 after that.
    ASSERT_EQ(headed->damage.size(), 2u);
    EXPECT_FALSE(headed->damage[0].headshot);
    EXPECT_TRUE(headed->damage[1].headshot);
    // 100 times the head-shot multiplier of 3 that the fixture sets.
    EXPECT_EQ(headed->damage[1].amount, 300);
    // The wall makes it a miss, and the last hit (the wall) decides the head-shot flag.
    EXPECT_TRUE(sr.miss);
    EXPECT_FALSE(sr.headshot);
    // One round is spent however many things the shot passes through.
    EXPECT_EQ(sr.ammoUsed, 1);
    // The interval is one over the fire rate: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(shooter_->GetRemainingShotTime(), 0.5f);
}

// Here the body and the head belong to the same actor and no other stands on the ray. The wall
// still turns the shot into a miss, although two hits dealt damage before it.
TEST_F(ShooterShotTest, ThreeHitsBodyHeadWallAsTheReviewerSeesThem)
{
    shooter_->rifle()->SetRailgunMode(true);
    GameObject* go = GameObject::Create("One");
    auto* root = go->AddComponent<RecordingRoot>();
    Part(root, "Body", 40, "");
    Part(root, "Head", 45, "Headshot");
    const ShootResult sr = Fire();
    ASSERT_TRUE(sr.hitFX.has_value());
    ASSERT_EQ(sr.hitFX->size(), 3u);
    ASSERT_EQ(root->damage.size(), 2u);
    EXPECT_FALSE(root->damage[0].headshot);
    EXPECT_TRUE(root->damage[1].headshot);
    EXPECT_TRUE(sr.miss);
    EXPECT_FALSE(sr.headshot);
}

// The streak is updated hit by hit, not once per shot, so the body in front of the head matters.
// With the reset on, a streak of 3 goes to 0 at the body and to 1 at the head.
TEST_F(ShooterShotTest, HeadshotsRaiseTheRageStreakAndBodyShotsClearItWhenTuned)
{
    shooter_->rifle()->SetRailgunMode(true);
    Zombie("A", 40, 45);
    // Taken by reference, so the checks below read what the shots wrote and not a copy.
    auto& run = GameDataManager::instance()->chapterData();
    run.rageHeadshotStreak = 2;
    Constants::GameGlobals::rageResetOnBodyshot = false;
    Fire();
    EXPECT_EQ(run.rageHeadshotStreak, 3);  // body left it, the head added one
    Constants::GameGlobals::rageResetOnBodyshot = true;
    // Shoot does not check the fire timer itself, so this second shot counts although the first
    // has just started the interval.
    Fire();
    EXPECT_EQ(run.rageHeadshotStreak, 1);  // body cleared it, the head added one
    // The switch is global and would carry over into later tests in the same process.
    Constants::GameGlobals::rageResetOnBodyshot = false;
}

// The forced type takes effect from the shield onwards along the ray: the actor at 38 is already
// damaged when the shield at 42 is reached, and the one behind it gets nothing.
TEST_F(ShooterShotTest, ASurfaceForcingNoDamageStopsDamageForEveryLaterHit)
{
    AddSurface("Shield", DamageType::None);
    shooter_->rifle()->SetRailgunMode(true);
    RecordingRoot* before = Zombie("Before", 38);
    GameObject* shield = GameObject::Create("Shield");
    // This layer stops a shot but is not one that takes damage, so the shield is listed as a hit.
    shield->SetLayer(Physics::Layers::NameToLayer("Props"));
    shield->transform()->SetPosition({35, 1.5f, 42});
    shield->AddComponent<Physics::BoxCollider>()->SetSharedMaterialName("Shield");
    RecordingRoot* after = Zombie("After", 46, 48);
    const ShootResult sr = Fire();
    ASSERT_TRUE(sr.hitFX.has_value());
    // The effects still cover the hits without damage: body at 38, shield at 42, body at 46, head
    // at 48 and the wall.
    EXPECT_EQ(sr.hitFX->size(), 5u);
    EXPECT_EQ(before->damage.size(), 1u);
    EXPECT_TRUE(after->damage.empty());
}

// The shot ends at the first body. The wall is not reached, so unlike in the piercing tests the
// shot is no miss.
TEST_F(ShooterShotTest, OnlyTheNearestHitCountsWithoutPiercing)
{
    RecordingRoot* first = Zombie("First", 40);
    RecordingRoot* second = Zombie("Second", 44);
    const ShootResult sr = Fire();
    ASSERT_TRUE(sr.hitFX.has_value());
    EXPECT_EQ(sr.hitFX->size(), 1u);
    EXPECT_EQ(first->damage.size(), 1u);
    EXPECT_TRUE(second->damage.empty());
    EXPECT_FALSE(sr.miss);
    EXPECT_EQ(sr.ammoUsed, 1);
}

// The level's layers decide what a shot sees and what it damages.
TEST_F(ShooterShotTest, TheLevelsLayersDecideWhatTheShotDamages)
{
    // One row per layer. Damage and push direction are separate columns because "Scripted" actors
    // take damage with a zero direction, while "Pawns" also get the direction of the ray.
    struct Case
    {
        const char* layer;
        bool damaged;
        bool withDirection;
        bool miss;
        float hitZ;  // about where the shot stops
    };
    const Case cases[] = {
        {"Pawns", true, true, false, 40},    {"Scripted", true, false, false, 40},
        {"Props", false, false, true, 40},   {"Vehicle", false, false, true, 40},
        {"Default", false, false, true, 61},  // not solid to a shot: the warehouse behind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        const int layer = Physics::Layers::NameToLayer(c.layer);
        // Stops before an unknown layer name could be used as a layer number.
        ASSERT_GE(layer, 0);
        GameObject* go = GameObject::Create(c.layer);
        auto* actor = go->AddComponent<RecordingRoot>();
        GameObject* body = GameObject::Create("Body");
        body->SetLayer(layer);
        body->transform()->SetPosition({35, 1.5f, 40});
        body->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
        body->AddComponent<Effector>()->parentEffector = actor;

        const ShootResult sr = Fire();
        ASSERT_TRUE(sr.hitFX.has_value());
        ASSERT_EQ(sr.hitFX->size(), 1u);
        // The tolerance is wide enough for the sphere's radius, where 40 is struck near 39.7, and
        // still far too small to confuse 40 with the wall at 61.
        EXPECT_NEAR((*sr.hitFX)[0].point.z, c.hitZ, 1.5f);
        // Asserted rather than expected, because the next check reads element 0.
        ASSERT_EQ(actor->damage.size(), c.damaged ? 1u : 0u);
        if (c.damaged)
        {
            EXPECT_EQ(actor->damage[0].effectDirection,
                      c.withDirection ? glm::vec3(0, 0, 1) : glm::vec3(0.0f));
        }
        EXPECT_EQ(sr.miss, c.miss);
        // The following case puts its body at the same spot, so this one has to be gone by then;
        // the step lets the destruction take effect.
        Engine::Destroy(body);
        Engine::Destroy(go);
        Engine::World::Step();
    }
}

// A solid surface that belongs to no actor counts as a miss but is still listed as a hit, so its
// impact can be shown.
TEST_F(ShooterShotTest, NearestHitOnTheSceneIsAMissWithoutDamage)
{
    const ShootResult sr = Fire();  // straight into the warehouse
    ASSERT_TRUE(sr.hitFX.has_value());
    EXPECT_EQ(sr.hitFX->size(), 1u);
    EXPECT_TRUE(sr.miss);
    EXPECT_EQ(sr.ammoUsed, 1);
}

// Hitting nothing differs from hitting the scene: there is no hit list and the miss flag stays
// false. The round and the interval are spent all the same.
TEST_F(ShooterShotTest, AShotIntoTheSkyUsesAmmunitionButAMachineGunDoesNot)
{
    Physics::SyncTransforms();
    const Render::Ray up{{35, 1.5f, 30}, {0, 1, 0}};
    ShootResult sr = shooter_->Shoot(up);
    EXPECT_FALSE(sr.miss);
    EXPECT_FALSE(sr.hitFX.has_value());
    EXPECT_EQ(sr.ammoUsed, 1);
    EXPECT_FLOAT_EQ(shooter_->GetRemainingShotTime(), 0.5f);

    auto gun = std::make_shared<MachineGunGadgetData>();
    // While the machine gun is active its rate replaces the rifle's: 1 / 10 = 0.1 between shots,
    // and the clip is left alone.
    gun->fireRate = 10;
    shooter_->ActivateMachineGun(gun);
    sr = shooter_->Shoot(up);
    EXPECT_EQ(sr.ammoUsed, 0);
    EXPECT_FLOAT_EQ(shooter_->GetRemainingShotTime(), 0.1f);
}

// A loaded gadget turns the next shot into a launch: the ray only finds the place, and the rifle's
// damage, ammunition and timer stay out of it.
TEST_F(ShooterShotTest, AGadgetShotLaunchesAtTheFirstHitWithoutDamageAmmoOrTimer)
{
    shooter_->gamePlayer = GamePlayer::FindLocalPlayer();
    ASSERT_NE(shooter_->gamePlayer, nullptr);
    RecordingRoot* zombie = Zombie("Z", 40);
    // With -1 no slot is named, and on the empty wheel the gadget lands in slot 0.
    const int slot = shooter_->AddGadget(-1, "gadget_rpg_explosive", 0);
    ASSERT_EQ(slot, 0);
    shooter_->LoadGadget(slot);
    const ShootResult sr = Fire();
    EXPECT_TRUE(zombie->damage.empty());
    EXPECT_EQ(sr.ammoUsed, 0);
    EXPECT_FALSE(sr.miss);
    EXPECT_FLOAT_EQ(shooter_->GetRemainingShotTime(), 0);
    // The launch took the slot through a forced activation.
    EXPECT_TRUE(shooter_->gadgetWheel()->Slot(0)->isActive ||
                shooter_->gadgetWheel()->Slot(0)->coolDownTimer > 0);
    // The participant counts the use, as the gadget missions read it.
    EXPECT_EQ(shooter_->gamePlayer->totalGadgetsUsed(), 1);
    // The index operator inserts a missing key with the value 0, so an uncounted gadget shows up
    // here as a failed comparison.
    EXPECT_EQ(shooter_->gamePlayer->gadgetsUsed["gadget_rpg_explosive"], 1);
}

// The failure is caught inside Shoot: the caller gets an empty result, the use is not counted and
// the reason goes to the log.
TEST_F(ShooterShotTest, ARefusedLaunchIsLoggedAndTheShotStillAnswers)
{
    Zombie("Z", 40);
    const int slot = shooter_->AddGadget(-1, "gadget_rpg_explosive", 0);
    shooter_->gadgetWheel()->Slot(slot)->isActive = true;  // an active slot refuses
    shooter_->gamePlayer = GamePlayer::FindLocalPlayer();
    shooter_->LoadGadget(slot);
    const ShootResult sr = Fire();
    EXPECT_FALSE(sr.hitFX.has_value());
    EXPECT_EQ(sr.ammoUsed, 0);
    EXPECT_EQ(shooter_->gamePlayer->totalGadgetsUsed(), 0);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "could not be launched"));
}

// An actor whose damage handler fails.
class FailingRoot final : public Effector
{
public:
    // Throws from the middle of damage handling, when the shot has already found its hit.
    void OnTakeDamage(DamageDescriptor&) override { throw std::runtime_error("handler broke"); }
};

// Once a handler throws, the partly built result is dropped: there is no hit list and no round
// spent, although the body was struck.
TEST_F(ShooterShotTest, AFailingActorLeavesTheEmptyResultAndTheShotAnswers)
{
    GameObject* go = GameObject::Create("Broken");
    auto* root = go->AddComponent<FailingRoot>();
    GameObject* part = GameObject::Create("Body");
    part->SetLayer(PawnLayer());
    part->transform()->SetPosition({35, 1.5f, 40});
    part->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
    part->AddComponent<Effector>()->parentEffector = root;
    // Declared outside the macro so the checks after the call can read it.
    ShootResult sr;
    EXPECT_NO_THROW(sr = Fire());
    EXPECT_FALSE(sr.hitFX.has_value());
    EXPECT_EQ(sr.ammoUsed, 0);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "handler broke"));
}

TEST_F(ShooterShotTest, FailuresStayInsideTheShot)
{
    // SetRifle accepts null and really leaves the shooter unarmed, whereas InitialiseRifle ignores
    // a null rifle.
    shooter_->SetRifle(nullptr);
    const ShootResult sr = Fire();
    EXPECT_FALSE(sr.hitFX.has_value());
    EXPECT_EQ(sr.ammoUsed, 0);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "needs a rifle"));
}

// Both calls work from the same result. The test accepts an asset set without a rail trace, but no
// error other than a failed trace.
TEST_F(ShooterShotTest, ImpactEffectsAndTracesUseTheLevelAssets)
{
    shooter_->rifle()->SetRailgunMode(true);
    Zombie("Z", 40);
    const ShootResult sr = Fire();
    shooter_->ShowImpactFX(sr);
    shooter_->ShowShotTrail(sr);
    // A trace the set lacks is logged and the others still spawn.
    if (!GameController::assets()->railTracePrefab)
    {
        EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "failed to instantiate trace"));
    }
    for (const auto& line : console.lines)
    {
        if (line.level == Engine::LogLevel::Error)
        {
            EXPECT_NE(line.text.find("failed to instantiate trace"), std::string::npos)
                << line.text;
        }
    }
}

// The sound goes through a replaceable static function, so the test can capture the clip and its
// priority instead of playing it.
TEST_F(ShooterShotTest, TheShotSoundIsTheRiflesFirstPersonSoundOnTheDubBus)
{
    std::vector<std::pair<const Audio::Clip*, int>> played;
    Shooter::dubPlayer = [&](const Audio::Clip& clip, int priority)
    {
        // The address is stored, so the check below asks for the very clip object of the asset
        // set, not one that looks the same.
        played.emplace_back(&clip, priority);
        return 1;
    };
    shooter_->PlayShotFx();
    // The function captures the local list by reference and has to be removed before that list
    // goes out of scope.
    Shooter::dubPlayer = nullptr;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].first, GameController::assets()->bulletFoley1stPerson.get());
    EXPECT_EQ(played[0].second, Shooter::RIFLE_SOUND_PRIORITY);
}

// The timer may run below zero during play: 0.5 - 0.3 - 0.3 = -0.1. Firing is allowed from there,
// and PlayEnd brings the value back to 0.
TEST_F(ShooterShotTest, FireTimerRunsDownInPlayAndEndsAtZero)
{
    TestShooter* s = shooter_;
    s->Shoot(Render::Ray{{0, 50, 0}, {0, 1, 0}});
    EXPECT_FALSE(s->canFire());
    s->PlayUpdate(0.3f);
    s->PlayUpdate(0.3f);
    EXPECT_TRUE(s->canFire());
    EXPECT_LT(s->GetRemainingShotTime(), 0);
    s->PlayEnd();
    EXPECT_FLOAT_EQ(s->GetRemainingShotTime(), 0);
    // Reloading blocks both firing and a second reload, even though the timer has run out.
    s->SetReloading(true);
    EXPECT_FALSE(s->canFire());
    EXPECT_FALSE(s->canReload());
}

// These tests need no level; a shooter in an empty world is enough for the computed values.
class ShooterValuesTest : public TestSupport::ShooterFixture
{
};

// Run bonuses and perk totals are added together before they are applied to the rifle's own
// values.
TEST_F(ShooterValuesTest, ReloadClipIntervalAndRecoilTakeRunAndPerks)
{
    TestShooter* s = MakeShooter(glm::vec3(0.0f));
    auto& run = GameDataManager::instance()->chapterData();
    perks_.perks["perk_rifle_reload_time_decrease"] = 0.25f;
    // The clip counts whole rounds, so the fraction is cut off and 2.9 adds 2.
    perks_.perks["perk_rifle_ammo_increase"] = 2.9f;
    perks_.perks["perk_rifle_fire_rate_increase"] = 0.5f;
    run.rifleReloadTimeReductionScale = 0.25f;
    run.rifleClipIncrease = 1;
    run.fireRateScale = 0.5f;
    EXPECT_FLOAT_EQ(s->GetReloadTime(), 1.0f);     // 2 - 2 x 0.5
    EXPECT_EQ(s->GetAmmoClip(), 8);                // 5 + 1 + 2
    EXPECT_FLOAT_EQ(s->GetNextShotTime(), 0.25f);  // 1 / (2 x 2)
    // The reduction is now 5.25, which would give 2 - 10.5 = -8.5 seconds; the result is held at
    // the minimum of 0.05.
    run.rifleReloadTimeReductionScale = 5;
    EXPECT_FLOAT_EQ(s->GetReloadTime(), 0.05f);

    // Recoil is capped, so 300 becomes 255. A fire rate of 0 gives an interval of 0 instead of a
    // division by zero.
    s->SetRifle(Rifle("pid,level,base recoil,base fire rate\nr,0,300,0\n"));
    EXPECT_FLOAT_EQ(s->GetRecoil(), 255);
    EXPECT_FLOAT_EQ(s->GetNextShotTime(), 0);
}

// A failed equip must not leave the shooter without a weapon: the old rifle stays, and the same
// holds when InitialiseRifle is given null.
TEST_F(ShooterValuesTest, AnUnknownRifleIdIsLoggedAndNotEquipped)
{
    TestShooter* s = MakeShooter(glm::vec3(0.0f));
    const RiflePtr before = s->rifle();
    EXPECT_FALSE(s->EquipRifle("r_nothing", 0));
    EXPECT_EQ(s->rifle(), before);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "r_nothing"));
    s->InitialiseRifle(nullptr);
    EXPECT_EQ(s->rifle(), before);
}

// The lookup goes through the shooter's participant, by player ID or by pawn ID, and an ID that
// nobody has gives null.
TEST_F(ShooterValuesTest, ShootersAreFoundByTheirParticipant)
{
    TestShooter* s = MakeShooter(glm::vec3(0.0f));
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    s->gamePlayer = GamePlayer::FindLocalPlayer();
    s->gamePlayer->pawnID = 77;
    EXPECT_EQ(Shooter::FindWithPlayerID(GamePlayer::kLocalPlayerID), s);
    EXPECT_EQ(Shooter::FindWithPawnID(77), s);
    EXPECT_EQ(Shooter::FindWithPlayerID(5), nullptr);
    // After the step the shooter no longer exists, so s must not be used; the lookup has to answer
    // null and not a stale pointer.
    Engine::Destroy(s->gameObject());
    Engine::World::Step();
    EXPECT_EQ(Shooter::FindWithPawnID(77), nullptr);
}

}  // namespace
