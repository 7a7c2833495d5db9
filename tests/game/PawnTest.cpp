#include "game/Pawn.h"

#include <gtest/gtest.h>

#include "game/LevelServices.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/World.h"
#include "support/ActorFixtures.h"

namespace
{
using TestSupport::LootZombiePawn;
using TestSupport::RecordingPawn;
using TestSupport::RecordingRun;
using TestSupport::ZombiePawn;

// Stands in for the level's assets and HUD; records what the pawns show.
class RecordingPresentation final : public PawnPresentation
{
public:
    RecordingPresentation()
    {
        bar = Engine::GameObject::CreateTemplate("Bar");
        vfx = Engine::GameObject::CreateTemplate("HitVfx");
        root = Engine::GameObject::Create("HealthBars")->transform();
        // Installed last, once the templates and the root that pawns may ask for exist.
        SetSource(this);
    }
    // Withdraws the source so that no pawn of a later test reaches a destroyed object.
    ~RecordingPresentation() override { SetSource(nullptr); }
    // Copying is barred because the installed source is this object's address, and destroying a
    // copy would clear it for the original.
    RecordingPresentation(const RecordingPresentation&) = delete;
    RecordingPresentation& operator=(const RecordingPresentation&) = delete;

    const Engine::GameObject* HealthBarTemplate(HealthBarType) const override { return bar; }
    const Engine::GameObject* HitVfxTemplate() const override { return vfx; }
    Engine::Transform* HealthBarsRoot() const override { return root; }
    // Counting is enough to show that a bar is bound once and not again on each change.
    void BindHealthBar(Engine::GameObject&) override { ++bound; }
    void ShowHealthChange(Engine::GameObject&, const HealthChangeDescriptor& c) override
    {
        shown.push_back(c.health);
    }

    Engine::GameObject* bar = nullptr;
    Engine::GameObject* vfx = nullptr;
    Engine::Transform* root = nullptr;
    int bound = 0;
    std::vector<int> shown;
};

// Layer numbers, turned into masks by shifting: layer 8 gives 256 and layer 10 gives 1024.
constexpr int kFloorLayer = 8;
constexpr int kZombieLayer = 10;

class RecordingLevel final : public LevelServices
{
public:
    RecordingLevel() { SetSource(this); }
    ~RecordingLevel() override { SetSource(nullptr); }
    RecordingLevel(const RecordingLevel&) = delete;
    RecordingLevel& operator=(const RecordingLevel&) = delete;

    float time = 0;
    // Empty means that the level has no sniper, which is also how each test starts.
    std::optional<glm::vec3> sniper;
    float gameTime() const override { return time; }
    Physics::LayerMask floorLayers() const override { return 1u << kFloorLayer; }
    Physics::LayerMask canShootZombieLayers() const override
    {
        // Includes the floor so that walls can stop a shot: 256 | 1024 = 1280.
        return (1u << kFloorLayer) | (1u << kZombieLayer);
    }
    std::optional<glm::vec3> sniperShootingPosition() const override { return sniper; }
};

class PawnTest : public TestSupport::SpawnerWorld
{
protected:
    // Returns a descriptor by value because OnTakeDamage may change the amount in the object it is
    // given.
    static DamageDescriptor Hit(DamageType type, int amount)
    {
        DamageDescriptor d;
        d.type = type;
        d.amount = amount;
        return d;
    }
};

TEST_F(PawnTest, TheRegistryListsEnabledPawnsByTheirExactClass)
{
    ZombiePawn* zombie = MakePawn<ZombiePawn>("Zombie", {0, 0, 0}, 10);
    LootZombiePawn* loot = MakePawn<LootZombiePawn>("Loot", {1, 0, 0}, 10);
    RecordingPawn* plain = MakePawn<RecordingPawn>("Plain", {2, 0, 0}, 10);

    std::vector<ZombiePawn*> zombies;
    ASSERT_TRUE(Pawn::Get<ZombiePawn>(zombies));
    EXPECT_EQ(zombies, std::vector<ZombiePawn*>{zombie});
    std::vector<LootZombiePawn*> loots;
    ASSERT_TRUE(Pawn::Get<LootZombiePawn>(loots));
    EXPECT_EQ(loots, std::vector<LootZombiePawn*>{loot});
    // Starts with an entry so that the empty result proves Get clears the list. It still returns
    // true, since Pawn is a known class with no pawn of exactly that type.
    std::vector<Pawn*> bases{plain};
    EXPECT_TRUE(Pawn::Get<Pawn>(bases));
    EXPECT_TRUE(bases.empty());
    // Vectors compare in order, so this also fixes the order of the list as the one in which the
    // pawns were made.
    EXPECT_EQ(Pawn::GetAllPawns(), (std::vector<Pawn*>{zombie, loot, plain}));

    // Deactivating is enough to leave the registry; the remaining pawns keep their order.
    zombie->gameObject()->SetActive(false);
    EXPECT_TRUE(Pawn::Get<ZombiePawn>(zombies));
    EXPECT_TRUE(zombies.empty());
    EXPECT_EQ(Pawn::GetAllPawns(), (std::vector<Pawn*>{loot, plain}));
}

TEST_F(PawnTest, APawnOfAClassTheGameNeverDeclaredIsRefusedAndLogged)
{
    auto* stray = MakePawn<TestSupport::StrayPawn>("Stray", {0, 0, 0}, 10);
    EXPECT_TRUE(console.ContainsError("is not registered"));
    // Filled in advance as well: a refused class returns false, but the caller's list is emptied
    // all the same.
    std::vector<TestSupport::StrayPawn*> strays{stray};
    EXPECT_FALSE(Pawn::Get<TestSupport::StrayPawn>(strays));
    EXPECT_TRUE(strays.empty());
    EXPECT_TRUE(Pawn::GetAllPawns().empty());
    stray->gameObject()->SetActive(false);  // nothing to take out, nothing breaks
    EXPECT_TRUE(Pawn::GetAllPawns().empty());
}

// The chapter replayed never scales it: a player back on an early chapter keeps the gadget
// strength of the last chapter unlocked.
TEST_F(PawnTest, GadgetDamageIsScaledByTheLastUnlockedChapter)
{
    struct Case
    {
        const char* what;
        bool run;
        float multiplier;  // below 0: a run with no last unlocked chapter
        DamageType type;
        int expected;
    };
    // With a base of 7 the results are 7 * 1.5 = 10.5, cut to 10, then 7 * 2 = 14, and 7 * 0.5 =
    // 3.5, cut to 3. Bullets stay at 7 whatever the multiplier, and so does a gadget when no
    // unlocked chapter supplies one.
    const Case cases[] = {
        {"no run", false, 0, DamageType::Explosion, 7},
        {"run without an unlocked chapter", true, -1, DamageType::Explosion, 7},
        {"unlocked 1.5", true, 1.5f, DamageType::Explosion, 10},
        {"bullets never", true, 1.5f, DamageType::Bullet, 7},
        {"turret", true, 2.0f, DamageType::TurretBullet, 14},
        {"rounded down", true, 0.5f, DamageType::FireDOT, 3},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so each case begins without the run of the case before.
        std::unique_ptr<RecordingRun> run;
        if (c.run)
        {
            run = std::make_unique<RecordingRun>();
            // Its multiplier of 3 would turn 7 into 21, so using the played chapter by mistake
            // could not go unnoticed.
            run->chapter = RecordingRun::Chapter(1, 3.0f);  // the one being played
            if (c.multiplier >= 0)
            {
                run->unlocked = RecordingRun::Chapter(4, c.multiplier);
            }
        }
        RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0, 0}, 100);
        DamageDescriptor d = Hit(c.type, 7);
        p->OnTakeDamage(d);
        // The scaled amount is written back into the descriptor, so the caller sees the damage
        // really dealt.
        EXPECT_EQ(d.amount, c.expected) << c.what;
        EXPECT_EQ(p->health, 100 - c.expected) << c.what;
    }
}

TEST_F(PawnTest, DamageBecomesOneHealthChangeNeverBelowZero)
{
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {1, 2, 3}, 30);
    DamageDescriptor first = Hit(DamageType::Bullet, 10);
    first.headshot = true;
    p->OnTakeDamage(first);
    // Far more than the 20 health left, to show that the result stops at 0 instead of going to
    // -480.
    DamageDescriptor fatal = Hit(DamageType::Bullet, 500);
    p->OnTakeDamage(fatal);
    ASSERT_EQ(p->changes.size(), 2u);
    EXPECT_EQ(p->changes[0].health, 20);
    EXPECT_TRUE(p->changes[0].damageDescriptor.headshot);
    // The first three parts of whence hold the pawn's position when it was hit.
    EXPECT_EQ(glm::vec3(p->changes[0].whence), glm::vec3(1, 2, 3));
    EXPECT_EQ(p->changes[0].anim, 0);  // no death animations to choose from
    EXPECT_EQ(p->changes[1].health, 0);
    EXPECT_EQ(p->health, 0);
    EXPECT_FALSE(p->IsAlive());

    DamageDescriptor more = Hit(DamageType::Bullet, 5);
    p->OnTakeDamage(more);
    // A dead pawn ignores further hits, so the count stays at two and death is not reported again.
    EXPECT_EQ(p->changes.size(), 2u);
}

TEST_F(PawnTest, APawnInStasisTakesNoDamageAndIsNotHealed)
{
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0, 0}, 30);
    p->pawnFlags = Pawn::Stasis;
    DamageDescriptor d = Hit(DamageType::Bullet, 10);
    p->OnTakeDamage(d);
    p->OnHeal(5, EffectType::NoEffect);
    EXPECT_EQ(p->health, 30);
    // Neither call may leave even an unchanged health entry behind.
    EXPECT_TRUE(p->changes.empty());
    EXPECT_FALSE(p->inGame());
    p->pawnFlags = Pawn::None;
    // Once the flag is cleared healing works again: 30 + 50 = 80, above the 30 the pawn was made
    // with.
    p->OnHeal(50, EffectType::NoEffect);
    EXPECT_EQ(p->health, 80);  // no cap at the full health
}

TEST_F(PawnTest, TheDeathAnimationIsDrawnWithinItsCount)
{
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0, 0}, 1000);
    p->deathAnimCount = 3;
    std::vector<int> seen(3, 0);
    // Each hit costs 1 of 1000 health, so the pawn survives all 60 and each hit draws an
    // animation. With an even draw, one given index would be absent with a chance of (2/3)^60,
    // about 3 in 100 billion.
    for (int i = 0; i < 60; ++i)
    {
        DamageDescriptor d = Hit(DamageType::Bullet, 1);
        p->OnTakeDamage(d);
        const int anim = p->changes.back().anim;
        // These stop the test before a bad value is used as an index into seen.
        ASSERT_GE(anim, 0);
        ASSERT_LT(anim, 3);
        ++seen[static_cast<std::size_t>(anim)];
    }
    // The two ends are the values a range that is off by one would lose.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(PawnTest, SpawnedPawnsTakeTheirHealthFromTheSpawnValue)
{
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("Zombie");
    auto* t = templ->AddComponent<ZombiePawn>();
    t->health = 60;
    t->maxHealth = 60;

    // The stored value belongs to the next spawn, so it has to be set right before it. It replaces
    // both the current and the full health of the template.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 250);
    auto* a = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0))
                  ->GetComponent<ZombiePawn>();
    EXPECT_EQ(a->health, 250);
    EXPECT_EQ(a->maxHealth, 250);

    // Zero counts as a value that was given, so nothing is logged, but the template's 60 is kept.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 0);
    auto* b = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0))
                  ->GetComponent<ZombiePawn>();
    EXPECT_EQ(b->health, 60);
    EXPECT_FALSE(console.ContainsError("No instantiation data"));

    // Nothing is stored this time, which is what brings the error. It comes after the check above
    // that expects no such error.
    PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(console.ContainsError("No instantiation data of type Health"));

    PrefabSpawner::StoreInstantiationData(InstantiationDataType::IsPresentation, true);
    auto* shown = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0))
                      ->GetComponent<ZombiePawn>();
    EXPECT_TRUE(shown->isPresentation());
    // No health was stored for this one either, so it keeps the template's 60.
    EXPECT_EQ(shown->health, 60);
}

TEST_F(PawnTest, TheHealthBarShowsOnDamageAndGoesAtZero)
{
    RecordingPresentation presentation;
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0, 0}, 30);
    p->showHealthBarOnDamage = true;
    p->showHitVFX = true;
    DamageDescriptor d = Hit(DamageType::Bullet, 10);
    p->OnTakeDamage(d);
    ASSERT_TRUE(p->healthBar);
    // Kept as a plain pointer because the pawn lets go of its handle at zero health, and the bar
    // itself is examined after that.
    Engine::GameObject* bar = p->healthBar.get();
    EXPECT_EQ(bar->transform()->parent(), presentation.root);
    EXPECT_EQ(presentation.bound, 1);
    EXPECT_EQ(presentation.shown, std::vector<int>{20});
    EXPECT_NE(Engine::GameObject::Find("HitVfx(Clone)"), nullptr);
    // Making the bar and the hit effect must not leave values behind for an unrelated spawn.
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());

    DamageDescriptor fatal = Hit(DamageType::Bullet, 99);
    p->OnTakeDamage(fatal);
    EXPECT_FALSE(p->healthBar);
    // The bar is switched off rather than destroyed, so the pointer may still be read.
    EXPECT_FALSE(bar->activeSelf());
    // The bar is told of the 0 before it goes.
    EXPECT_EQ(presentation.shown, (std::vector<int>{20, 0}));
}

TEST_F(PawnTest, ABarShownOnSpawnIsRemovedByAChangeToZero)
{
    RecordingPresentation presentation;
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("Zombie");
    templ->AddComponent<ZombiePawn>()->showHealthBarOnSpawn = true;
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 5);
    auto* z = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0))
                  ->GetComponent<ZombiePawn>();
    ASSERT_TRUE(z->healthBar);
    // Exactly the 5 health it was spawned with, so the change lands on 0 without being cut off.
    DamageDescriptor fatal = Hit(DamageType::Bullet, 5);
    z->OnTakeDamage(fatal);
    EXPECT_FALSE(z->healthBar);
}

TEST_F(PawnTest, APooledPawnLeavesTheRegistryAsleepAndReturnsWhenSpawnedAgain)
{
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("Zombie");
    templ->AddComponent<ZombiePawn>();
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 10);
    Engine::GameObject* z = PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    std::vector<ZombiePawn*> zombies;
    Pawn::Get<ZombiePawn>(zombies);
    EXPECT_EQ(zombies.size(), 1u);

    z->GetComponent<ZombiePawn>()->DespawnSelf();
    Pawn::Get<ZombiePawn>(zombies);
    EXPECT_TRUE(zombies.empty());
    // A sleeping pawn must also stop receiving play updates, not merely vanish from the registry.
    EXPECT_EQ(GameStateManager::instance()->playUpdateableCount(), 0u);

    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 10);
    // The same object comes back, so everything undone on its return to the pool has to be set up
    // again.
    EXPECT_EQ(PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0)), z);
    Pawn::Get<ZombiePawn>(zombies);
    EXPECT_EQ(zombies, std::vector<ZombiePawn*>{z->GetComponent<ZombiePawn>()});
    // One and not two: the reused pawn is signed up for updates a single time.
    EXPECT_EQ(GameStateManager::instance()->playUpdateableCount(), 1u);
}

TEST_F(PawnTest, AHealthChangeCarriesTheLevelsGameTime)
{
    RecordingLevel level;
    level.time = 12.5f;
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0, 0}, 30);
    DamageDescriptor d = Hit(DamageType::Bullet, 1);
    p->OnTakeDamage(d);
    // The fourth part of whence holds the time. Using at() makes an absent change throw instead of
    // reading past the end.
    EXPECT_FLOAT_EQ(p->changes.at(0).whence.w, 12.5f);
}

TEST_F(PawnTest, TheSniperCanShootAPawnOnlyWithNothingInTheWay)
{
    RecordingLevel level;
    RecordingPawn* p = MakePawn<RecordingPawn>("Zombie", {0, 0, 10}, 30);
    p->gameObject()->SetLayer(kZombieLayer);
    // Physics queries work on synchronized positions, so the pawn's move and layer have to be
    // passed on before asking.
    Physics::SyncTransforms();
    EXPECT_FALSE(p->CanSniperShootMe());  // no sniper
    level.sniper = glm::vec3(0, 0, 0);
    EXPECT_TRUE(p->CanSniperShootMe());

    Engine::GameObject* wall = Engine::GameObject::Create("Wall");
    wall->SetLayer(kFloorLayer);
    wall->transform()->SetPosition({0, 0, 5});
    // Centred at z = 5 and 0.5 thick, it fills 4.75 to 5.25 on the straight line from the sniper
    // at 0 to the pawn at 10.
    wall->AddComponent<Physics::BoxCollider>()->SetSize({4, 4, 0.5f});
    Physics::SyncTransforms();
    EXPECT_FALSE(p->CanSniperShootMe());
}

TEST_F(PawnTest, APawnAlignsToAGentleSlopeButNotToASteepOne)
{
    RecordingLevel level;
    // Builds a floor tilted about the forward axis. Its box is 1 high and centred at -0.5, so
    // above the origin the top lies at -0.5 + 0.5 / cos(angle): about 0.01 for 10 degrees and 0.08
    // for 30. The pawn at 0.2 starts above both.
    auto slope = [](float degrees)
    {
        Engine::GameObject* ground = Engine::GameObject::Create("Ground");
        ground->SetLayer(kFloorLayer);
        ground->transform()->SetPositionAndRotation({0, -0.5f, 0},
                                                    Engine::AngleAxis(degrees, Engine::kForward));
        ground->AddComponent<Physics::BoxCollider>()->SetSize({20, 1, 20});
        Physics::SyncTransforms();
        return ground;
    };
    auto tiltOf = [](const Pawn& p)
    {
        const glm::vec3 up = p.rotation() * Engine::kUp;
        // Rounding can push the dot product just past 1, where acos would return NaN, so it is
        // clamped first.
        return glm::degrees(std::acos(std::clamp(glm::dot(up, Engine::kUp), -1.0f, 1.0f)));
    };
    RecordingPawn* p = MakePawn<RecordingPawn>("P", {0, 0.2f, 0}, 30);
    // Keeps the pawn's own layer out of the floor mask.
    p->gameObject()->SetLayer(kZombieLayer);

    Engine::GameObject* gentle = slope(10);
    p->AlignToGround();
    EXPECT_NEAR(tiltOf(*p), 10.0f, 0.5f);

    // The gentle floor has to be gone before the steep one is built, or the pawn could still align
    // to it.
    Engine::Destroy(gentle);
    Engine::World::Step();
    // Removes the 10 degrees left by the first alignment, so that any tilt found below comes from
    // the steep floor.
    p->transform()->SetRotation(glm::quat(1, 0, 0, 0));
    slope(30);
    p->AlignToGround();
    EXPECT_NEAR(tiltOf(*p), 0.0f, 0.01f);
}

}  // namespace
