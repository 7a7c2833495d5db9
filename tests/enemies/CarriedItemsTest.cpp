// Carried items and thrown barrels on a built-in level with its van: a carrier gets its item
// from the factory as the horde table names it, hands it over at the van or drops it, and a
// big zombie's barrel flies to the van.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "data/AreaEffectDef.h"
#include "data/GameGlobals.h"
#include "data/ZombieDefs.h"
#include "enemies/Carried.h"
#include "enemies/Destructible.h"
#include "enemies/GetawayVan.h"
#include "enemies/HordeZombie.h"
#include "enemies/ScavengerManager.h"
#include "enemies/Thief.h"
#include "enemies/ThiefBot.h"
#include "enemies/ThiefParam.h"
#include "enemies/Throwable.h"
#include "enemies/ZombieAttacks.h"
#include "enemies/ZombieFactory.h"
#include "game/DamageDescriptor.h"
#include "game/EnemyServices.h"
#include "game/GameStateManager.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/physics/Rigidbody.h"
#include "support/HeldWave.h"

namespace
{
using Engine::World;

// Spawns the box's zombies as the level's spawner would (here: beside the fixture).
class ReleasingSpawner final : public TestSupport::HeldWaveSpawner
{
public:
    using SpawnOne = std::function<Engine::GameObject*(const Constants::ZombieDef&)>;
    // The horde goes on to the base by reference, so the test that owns it keeps it alive for as
    // long as the level may use the spawner. The callback is moved in and kept.
    ReleasingSpawner(TestSupport::HeldHorde& horde, SpawnOne spawn)
        : HeldWaveSpawner(horde), spawn_(std::move(spawn))
    {
    }
    Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef& def) override
    {
        // Whatever the callback returns goes back unchanged, null included. It has to be set:
        // calling an empty std::function throws.
        return spawn_(def);
    }

private:
    SpawnOne spawn_;
};

// The match being played is the built-in chase chapter.
struct ChaseMatch final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    // Chapter 4 is also the id the chase test hands to GetChapterById, so the profile and the
    // chapter data name the same chapter. The other answers are plain zeros and nulls.
    std::int32_t matchChapterId() const override { return 4; }
};

// Fixture with the van at 100 health, so an expected value reads as 100 minus the damage done.
// Each test sets its carrier's item, damage and item health through Carrier().
class CarriedItems : public TestSupport::ZombieLevel
{
protected:
    CarriedItems()
    {
        LoadAssets();
        van = GetawayVan::instance();
        auto& c = GameDataManager::instance()->chapterData();
        // Written before SetupStart, after which the tests expect the van at 100. An item worth 20
        // damage then leaves 80.
        c.vanHealth = c.vanMaxHealth = 100;
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a missing van stays null
        // here and the tests that need it assert it first.
        if (van != nullptr)
        {
            van->SetupStart();
        }
    }

    // A carrier of the built-in kind, from the factory, whatever item it is given.
    Thief* Carrier(const std::string& item, const std::string& aoeOrKind, int amount, int health)
    {
        // A copy, because the params are replaced on the next line and the table's own entry has
        // to stay as it is for other spawns. The table must know "carrier", since the result is
        // dereferenced at once.
        auto kind = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("carrier"));
        // The order matters: item name, then the explosion or the zombie kind inside, then the
        // amount, then the item's health, all as text. {"ExplosiveBarrel",
        // "carried_bomb_explosion", "20", "1"} is a barrel that costs the van 20 and breaks at 1
        // damage, while {"CarriedBox", "runner", "3", "1"} is a box of three runners.
        kind->customParams = {item, aoeOrKind, std::to_string(amount), std::to_string(health)};
        auto entry = std::make_shared<Constants::ZombieWaveEntryDef>();
        // A failed spawn, or one without a Thief component, comes back as null, and the tests
        // check for that before using the result.
        Engine::GameObject* go = factory.Spawn(HordeZombie(kind, entry));
        Thief* zombie = go != nullptr ? go->GetComponent<Thief>() : nullptr;
        if (zombie != nullptr)
        {
            // Moved after the spawn, when the item already hangs from a bone, so it comes along
            // with its carrier.
            zombie->transform()->SetPosition({0, 0, 30});
        }
        return zombie;
    }
    static ZombieAttacks* Attacks(Thief* zombie) { return zombie->GetComponent<ZombieAttacks>(); }
    // Null once the carrier has handed over, dropped or lost its item. A test that needs the item
    // afterwards has to keep this pointer before the event.
    static Carried* Item(Thief* zombie) { return Attacks(zombie)->carriedObject.get(); }
    static bool CarryingParam(Thief* zombie)
    {
        // The animator's side of carrying. It has to fall together with the item pointer, or the
        // zombie would go on moving as if its arms were full.
        return zombie->animator->GetBool(ThiefParam::kCarrying);
    }
    static DamageDescriptor Shot(int amount, bool rage)
    {
        DamageDescriptor d;
        d.type = DamageType::Bullet;
        d.amount = amount;
        // Rage decides who feels a hit on a carried item: without it the damage stays with the
        // item, with it the carrier is hurt as well.
        d.rage = rage;
        return d;
    }

    GetawayVan* van = nullptr;
    ZombieFactory factory;
};

// Spawns straight from the table's entry instead of through Carrier(), so the values checked, 300
// van damage and 1 health, are the built-in ones and not a test's own.
TEST_F(CarriedItems, TheBuiltInCarrierHoldsItsExplosiveBarrelAtItsChest)
{
    const auto kind = Constants::FindZombieDef("carrier");
    ASSERT_NE(kind, nullptr);
    auto entry = std::make_shared<Constants::ZombieWaveEntryDef>();
    Engine::GameObject* go = factory.Spawn(HordeZombie(kind, entry));
    ASSERT_NE(go, nullptr);
    Thief* zombie = go->GetComponent<Thief>();
    auto* barrel = dynamic_cast<CarriedExplosive*>(Item(zombie));
    ASSERT_NE(barrel, nullptr);
    // The link runs both ways: the attack component holds the item and the item points back at
    // that component. Letting go has to clear both ends.
    EXPECT_EQ(barrel->carrier.get(), Attacks(zombie));
    EXPECT_EQ(barrel->transform()->parent(), zombie->GetBoneTransform(Anim::HumanBodyBones::Chest));
    EXPECT_EQ(barrel->transform()->localPosition(), glm::vec3(0.0f));
    ASSERT_NE(barrel->RB(), nullptr);
    // Kinematic while carried, so forces and gravity do not pull the barrel off the bone it is
    // parented to. A drop switches this off again.
    EXPECT_TRUE(barrel->RB()->isKinematic());
    ASSERT_NE(barrel->_areaEffectDef, nullptr);
    EXPECT_EQ(barrel->_areaEffectDef->name, "carried_bomb_explosion");
    EXPECT_EQ(barrel->_vanDamage, 300);
    EXPECT_EQ(barrel->GetComponent<Destructible>()->health, 1);
    EXPECT_TRUE(CarryingParam(zombie));
    EXPECT_EQ(zombie->animator->GetInteger(ThiefParam::kCarryType), 0);
    // Nothing the item was given is left for the next spawn.
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
}

// One call does the whole hand-over: the van loses 20 of its 100, the barrel goes back to the
// pool, and the carrier's pointer and animator flag are cleared. No frame is run after the call,
// so a delayed explosion would fail here.
TEST_F(CarriedItems, AnExplosiveHurtsTheVanWhenItsCarrierStartsAttackingAndBlowsUpAtOnce)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = Carrier("ExplosiveBarrel", "carried_bomb_explosion", 20, 1);
    ASSERT_NE(zombie, nullptr);
    Carried* barrel = Item(zombie);
    ASSERT_NE(barrel, nullptr);
    // Gives the new carrier a frame of its own before it is told to attack.
    World::Step();
    Attacks(zombie)->SetAttackingVan(true);
    EXPECT_EQ(van->currentHealth(), 80);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());  // back in the pool
    EXPECT_EQ(Item(zombie), nullptr);
    EXPECT_FALSE(CarryingParam(zombie));
}

// The carrier hunts the prey far from the van: its charge goes off at the prey it caught.
TEST_F(CarriedItems, InAChaseAnExplosiveHurtsThePreyItsCarrierReachedAndNotTheVan)
{
    ASSERT_NE(van, nullptr);
    ChaseMatch match;
    Constants::RunProfile::SetSource(&match);
    // Set before the prey are spawned, so they start at 100 and the blast's 20 leaves 80.
    Constants::GameGlobals::scavengerHealth = 100;
    ScavengerManager* crew = ScavengerManager::instance();
    ASSERT_NE(crew, nullptr);
    // The chapter data has to name the chase chapter as the profile does, and both are in place
    // before SpawnPrey is called.
    GameDataManager::instance()->chapterData().def = Constants::GetChapterById(4);
    crew->SpawnPrey();
    ASSERT_NE(crew->GetScavenger(0), nullptr);
    Thief* zombie = Carrier("ExplosiveBarrel", "carried_bomb_explosion", 20, 1);
    ASSERT_NE(zombie, nullptr);
    World::Step();
    // Picked by distance from the carrier before the charge goes off, since the nearest prey is
    // the one the blast is expected to hurt.
    ScavengerBase* prey = crew->ClosestScavenger(zombie->position());
    ASSERT_NE(prey, nullptr);
    // The counterpart of SetAttackingVan: the same item with the same 20 damage, but the target is
    // the prey the carrier reached, so the van stays at 100.
    Attacks(zombie)->SetAttackingScavenger(true);
    EXPECT_EQ(van->currentHealth(), 100);
    EXPECT_EQ(prey->health, 80);
    EXPECT_EQ(Item(zombie), nullptr);
    Constants::RunProfile::SetSource(nullptr);
}

// The item has 30 health here so that it survives one shot: 10 leaves 20, and the next 20 bring it
// to exactly 0, where it breaks. The van keeps its 100 because the carrier never got to attack it.
TEST_F(CarriedItems, AnExplosiveShotDownInTheFieldBlowsUpWithoutHurtingTheVan)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = Carrier("ExplosiveBarrel", "carried_bomb_explosion", 20, 30);
    ASSERT_NE(zombie, nullptr);
    Carried* barrel = Item(zombie);
    auto* destructible = barrel->GetComponent<Destructible>();
    ASSERT_EQ(destructible->health, 30);
    const int zombieHealth = zombie->health;
    DamageDescriptor hit = Shot(10, false);
    destructible->OnTakeDamage(hit);
    EXPECT_TRUE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(zombie->health, zombieHealth);  // a normal shot stays with the item
    DamageDescriptor last = Shot(20, false);
    destructible->OnTakeDamage(last);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(Item(zombie), nullptr);
    EXPECT_EQ(van->currentHealth(), 100);
}

// The shield has 500 health and is not hit, so the change in CanTaunt comes from dropping it and
// from nothing that broke it.
TEST_F(CarriedItems, ACarrierNeverTauntsUntilItHasDroppedItsItem)
{
    Play();
    Thief* zombie = Carrier("CarriedShield", "", 0, 500);
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(2);
    // The controller is held through a base pointer, so the cast also proves that this zombie runs
    // under a ThiefBot, which is the class that has CanTaunt.
    auto* bot = dynamic_cast<ThiefBot*>(zombie->thiefController);
    ASSERT_NE(bot, nullptr);
    ASSERT_NE(Item(zombie), nullptr);
    EXPECT_FALSE(bot->CanTaunt());
    Attacks(zombie)->DropCarriedItem();
    World::Step();
    EXPECT_TRUE(bot->CanTaunt());
}

// The same 40 damage counts twice: the shield goes from 500 to 460 and the carrier loses health
// too. The carrier's loss is checked just as a drop, without fixing its size.
TEST_F(CarriedItems, ARageShotOnACarriedItemHurtsItsCarrier)
{
    Thief* zombie = Carrier("CarriedShield", "", 0, 500);
    ASSERT_NE(zombie, nullptr);
    auto* destructible = Item(zombie)->GetComponent<Destructible>();
    const int zombieHealth = zombie->health;
    DamageDescriptor rage = Shot(40, true);
    destructible->OnTakeDamage(rage);
    EXPECT_LT(zombie->health, zombieHealth);
    EXPECT_EQ(destructible->health, 460);
}

// However the carrier lets go, the item falls where it is, no longer carried.
TEST_F(CarriedItems, ACarrierDropsItsItemWhenKilledOrKnockedDown)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table may not capture anything. They can
        // still call Shot because it is a static member.
        void (*letGo)(Thief&);
    };
    const Case cases[] = {
        {"killed",
         [](Thief& z)
         {
             // Ten more than the zombie has left, so a single hit kills it whatever health its
             // kind starts with.
             DamageDescriptor d = Shot(z.health + 10, false);
             z.OnTakeDamage(d);
         }},
        {"knocked down",
         [](Thief& z)
         {
             // The knock-down takes two calls: a slight upward push on the body, then the
             // acknowledgement that the zombie is down. The push is a velocity change, so the
             // body's mass does not matter.
             z.ApplyForce(
                 [](Physics::Rigidbody& b) {
                     b.AddForce({0, 0.2f, 0}, Physics::ForceMode::VelocityChange);
                 });
             z.AckKnockedOut();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Thief* zombie = Carrier("CarriedShield", "", 0, 5);
        ASSERT_NE(zombie, nullptr);
        World::Step();
        Carried* shield = Item(zombie);
        ASSERT_NE(shield, nullptr);
        // Letting go has to undo everything carrying set up: the links at both ends, the parent,
        // the kinematic body and the animator flag. The checks follow without a frame in between,
        // so all of it must happen inside the call.
        c.letGo(*zombie);
        EXPECT_EQ(Item(zombie), nullptr);
        EXPECT_EQ(shield->carrier.get(), nullptr);
        EXPECT_EQ(shield->transform()->parent(), nullptr);
        // The shield leaves a bone of the skeleton, and whatever scale the bone had must not stay
        // on it.
        EXPECT_EQ(shield->transform()->localScale(), glm::vec3(1.0f));
        EXPECT_FALSE(shield->RB()->isKinematic());
        EXPECT_EQ(shield->gameObject()->layer(), Physics::Layers::NameToLayer("Destructible"));
        // Unlike an explosive, a dropped shield stays in the world as an object of its own instead
        // of going back to the pool.
        EXPECT_TRUE(shield->gameObject()->activeInHierarchy());
        EXPECT_FALSE(CarryingParam(zombie));
    }
}

TEST_F(CarriedItems, ABoxReleasesItsZombiesAtOneSpotUnlessItsCarrierWasTheLastAlive)
{
    std::vector<Thief*> released;
    TestSupport::HeldHorde horde;
    // The factory is shared by the whole program, so the installed one is kept and put back as
    // soon as the level has built its spawner.
    auto installed = GameFlow::EnemyServices::hordeSpawnerFactory;
    GameFlow::EnemyServices::hordeSpawnerFactory = [&](auto)
    {
        return std::make_unique<ReleasingSpawner>(
            horde,
            [&](const Constants::ZombieDef& def) -> Engine::GameObject*
            {
                // Each zombie is spawned at the origin on purpose: it can end up behind the box
                // just by the release code moving it there, which the distance check below relies
                // on.
                Thief* z = Spawn(def.id, "ThiefChar_Zombie_small", 0, {0, 0, 0}, 0);
                // Failed spawns are recorded too, so the count covers every request and a null
                // shows up in the loop below.
                released.push_back(z);
                return z != nullptr ? z->gameObject() : nullptr;
            });
    };
    level->SetupSpawner();
    GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed);

    // The last live zombie: its box breaks empty.
    Thief* last = Carrier("CarriedBox", "runner", 3, 1);
    ASSERT_NE(last, nullptr);
    World::Step();
    Carried* emptyBox = Item(last);
    ASSERT_NE(emptyBox, nullptr);
    // Exactly the health it has left, which is enough, as a zombie dies at zero.
    DamageDescriptor kill = Shot(last->health, false);
    last->OnTakeDamage(kill);
    // With no other zombie alive the death must not bring new ones, or the wave would go on; the
    // box still breaks and returns to the pool.
    EXPECT_TRUE(released.empty());
    EXPECT_FALSE(emptyBox->gameObject()->activeInHierarchy());

    // Two alive: knocked down, the carrier's box lets three runners out behind it.
    Thief* other = Spawn("walker", "ThiefChar_maleZombie", 0, {5, 0, 30}, 0);
    Thief* carrier = Carrier("CarriedBox", "runner", 3, 1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(carrier, nullptr);
    World::Step();
    Carried* box = Item(carrier);
    // Read before the drop, because the box is back in the pool afterwards and its position no
    // longer tells where it broke.
    const glm::vec3 at = box->BodyPosition();
    Attacks(carrier)->DropCarriedItem();
    // Three is the amount given to Carrier(), and all of them are out by the time the drop
    // returns.
    ASSERT_EQ(released.size(), 3u);
    for (Thief* z : released)
    {
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->_zombieDef->id, "runner");
        // All three are compared with the same point, 1.5 units back along z from the box. A box
        // at z 30 would put each of them at z 28.5.
        EXPECT_LT(glm::distance(z->transform()->position(), at - glm::vec3(0, 0, 1.5f)), 1e-4f);
    }
    EXPECT_FALSE(box->gameObject()->activeInHierarchy());
}

// ---- the barrel throw ----

class BarrelThrow : public CarriedItems
{
protected:
    BarrelThrow()
    {
        // Set before a barrel is made, since the barrel takes its speed from here.
        Constants::GameGlobals::bigZombieBarrelSpeed = 12;
        brute = Spawn("brute", "ThiefChar_Zombie_big", 0, {0, 0, 30}, 180);
        if (brute != nullptr)
        {
            // Each landing costs the van 15, so one barrel leaves 85 of 100 and two leave 70.
            brute->_damage = 15;
        }
    }
    Thief* brute = nullptr;
};

// Follows a throw through its two calls, which have to come in this order: SnotSpawn puts the
// barrel into the hand, and Throw lets it go towards the van.
TEST_F(BarrelThrow, TheBarrelAppearsInTheHandFliesToTheVanAndHurtsItOnLanding)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    World::Step();
    ZombieAttacks* attacks = Attacks(brute);
    attacks->SnotSpawn();
    Throwable* barrel = attacks->throwable.get();
    ASSERT_NE(barrel, nullptr);
    EXPECT_NE(barrel->transform()->parent(), nullptr);
    EXPECT_FLOAT_EQ(barrel->speed, 12.0f);
    // With 1 health the barrel breaks at the weakest shot, which the tests below use.
    EXPECT_EQ(attacks->destructible->health, 1);

    attacks->Throw();
    EXPECT_EQ(barrel->transform()->parent(), nullptr);
    ASSERT_TRUE(barrel->flying());
    const float d = glm::distance(barrel->transform()->position(), van->transform()->position());
    // Flight time is distance divided by speed: 24 units at speed 12 would take 2 seconds.
    EXPECT_NEAR(barrel->throwTime(), d / 12.0f, 1e-4f);

    // In flight the van is whole; on landing it takes the zombie's damage once.
    const int frames = static_cast<int>(barrel->throwTime() * 30);
    World::RunFrames(frames - 2);
    EXPECT_EQ(van->currentHealth(), 100);
    World::RunFrames(4);
    EXPECT_EQ(van->currentHealth(), 85);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(attacks->throwable.get(), nullptr);
    // One more second to show that the landing is counted once and not again on later frames.
    World::RunFrames(30);
    EXPECT_EQ(van->currentHealth(), 85);
}

TEST_F(BarrelThrow, ABarrelShotInFlightGoesBackToThePoolWithoutHurtingTheVan)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    World::Step();
    ZombieAttacks* attacks = Attacks(brute);
    attacks->SnotSpawn();
    attacks->Throw();
    // The pointer is still set after Throw: the attack component keeps hold of its barrel while it
    // flies and lets go when it lands or breaks.
    Throwable* barrel = attacks->throwable.get();
    ASSERT_NE(barrel, nullptr);
    World::RunFrames(5);
    DamageDescriptor shot = Shot(1, false);
    attacks->destructible->OnTakeDamage(shot);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    // Runs past the moment the barrel would have landed, so an unharmed van means that the landing
    // was called off and is not just still to come.
    World::RunFrames(static_cast<int>(barrel->throwTime() * 30) + 5);
    EXPECT_EQ(van->currentHealth(), 100);
}

// A big zombie far from the van throws again before its last barrel lands: a shot or a landing
// ends the barrel it hit, never the other one in the air.
TEST_F(BarrelThrow, TwoBarrelsInFlightEachBreakAndLandOnTheirOwn)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    World::Step();
    ZombieAttacks* attacks = Attacks(brute);
    for (const bool shootFirst : {false, true})
    {
        SCOPED_TRACE(shootFirst ? "the first shot down" : "both land");
        // The van is shared by both passes, so the damage of the first is healed before the
        // second.
        van->SetCurrentHealth(100);
        attacks->SnotSpawn();
        attacks->Throw();
        // Both pointers are taken before the next SnotSpawn, after which the attack component
        // refers to the second barrel and the first can no longer be reached through it.
        Throwable* first = attacks->throwable.get();
        Destructible* firstBody = attacks->destructible.get();
        World::RunFrames(5);
        attacks->SnotSpawn();
        attacks->Throw();
        Throwable* second = attacks->throwable.get();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first, second);
        if (shootFirst)
        {
            DamageDescriptor shot = Shot(1, false);
            // Hits the first barrel's own body. The handle in the attack component belongs to the
            // second by now, which has to fly on untouched.
            firstBody->OnTakeDamage(shot);
            EXPECT_FALSE(first->gameObject()->activeInHierarchy());
            EXPECT_TRUE(second->flying());
        }
        // The second barrel left 5 frames later, so waiting out its flight and 10 frames more
        // covers both landings.
        World::RunFrames(static_cast<int>(second->throwTime() * 30) + 10);
        // Two landings cost 30 and leave 70; with the first shot down a single 15 is taken,
        // leaving 85.
        EXPECT_EQ(van->currentHealth(), shootFirst ? 85 : 70);
        EXPECT_FALSE(first->gameObject()->activeInHierarchy());
        EXPECT_FALSE(second->gameObject()->activeInHierarchy());
        EXPECT_EQ(attacks->throwable.get(), nullptr);
    }
}

// The thrower is the wave's last zombie and falls with its barrel in the air: the wave is won
// and the barrel's landing no longer hurts the van.
TEST_F(BarrelThrow, ABarrelLandingAfterTheWaveIsWonLeavesTheVanWhole)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    Play();
    ZombieAttacks* attacks = Attacks(brute);
    attacks->SnotSpawn();
    attacks->Throw();
    Throwable* barrel = attacks->throwable.get();
    ASSERT_NE(barrel, nullptr);
    World::RunFrames(5);
    DamageDescriptor kill = Shot(brute->health, false);
    brute->OnTakeDamage(kill);
    // The kill alone does not finish the wave, because the held spawner keeps it open until this
    // call.
    EndHeldWave();
    GameStateManager* flow = GameStateManager::instance();
    ASSERT_TRUE(World::RunUntil([&] { return flow->won; }, 60));
    // Without this check the test could pass for the wrong reason: the barrel has to be in the air
    // still when the win is declared.
    ASSERT_TRUE(barrel->flying());
    World::RunFrames(static_cast<int>(barrel->throwTime() * 30) + 10);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(van->currentHealth(), 100);
}

TEST_F(BarrelThrow, TheBigZombiesThrowClipSpawnsAndThrowsTheBarrel)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    World::Step();
    // Here nothing calls SnotSpawn or Throw directly. The trigger starts the clip, and both steps
    // have to come from it, each within 60 frames, or 2 seconds.
    brute->animator->SetTrigger(ThiefParam::kThrow);
    ZombieAttacks* attacks = Attacks(brute);
    ASSERT_TRUE(World::RunUntil([&] { return attacks->throwable.get() != nullptr; }, 60));
    Throwable* barrel = attacks->throwable.get();
    ASSERT_TRUE(World::RunUntil([&] { return barrel->flying(); }, 60));
    // Waits for the first loss of health, at most 10 seconds, instead of working out the landing
    // frame, as the clip decides when the barrel leaves the hand.
    ASSERT_TRUE(World::RunUntil([&] { return van->currentHealth() < 100; }, 300));
    EXPECT_EQ(van->currentHealth(), 85);
}

// Throw is never called here, so no flight is there to end: the zombie's death itself has to
// return the barrel, or it would be left hanging on the body.
TEST_F(BarrelThrow, ABarrelStillInHandGoesBackToThePoolWhenTheZombieDies)
{
    ASSERT_NE(brute, nullptr);
    World::Step();
    ZombieAttacks* attacks = Attacks(brute);
    attacks->SnotSpawn();
    Throwable* barrel = attacks->throwable.get();
    ASSERT_NE(barrel, nullptr);
    DamageDescriptor kill = Shot(brute->health, false);
    brute->OnTakeDamage(kill);
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(attacks->throwable.get(), nullptr);
}
TEST_F(BarrelThrow, WithoutAVanTheBarrelGoesBackToThePoolInsteadOfFlying)
{
    ASSERT_NE(van, nullptr);
    ASSERT_NE(brute, nullptr);
    World::Step();
    ZombieAttacks* attacks = Attacks(brute);
    attacks->SnotSpawn();
    Throwable* barrel = attacks->throwable.get();
    ASSERT_NE(barrel, nullptr);
    Engine::Destroy(van->gameObject());
    // The step lets the destruction take effect, so that instance() is null by the time of the
    // throw.
    World::Step();
    ASSERT_EQ(GetawayVan::instance(), nullptr);
    // With no target there is no flight to start, so the barrel is given back at once and the
    // pointer cleared, leaving the hand free.
    attacks->Throw();
    EXPECT_FALSE(barrel->flying());
    EXPECT_FALSE(barrel->gameObject()->activeInHierarchy());
    EXPECT_EQ(attacks->throwable.get(), nullptr);
}
}  // namespace
