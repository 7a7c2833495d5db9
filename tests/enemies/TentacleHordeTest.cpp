// The tentacle horde on a built-in level with its van and spawn points: waves rise from the
// tables one tentacle after another, tentacles strike the van or grab a zombie or a barrel and
// throw it there, sink away when hurt enough, rise again and stay dead once their health is
// gone; the play step sees the horde clear only then.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingPopups.h"
#include "ZombieLevel.h"
#include "data/ChapterDef.h"
#include "data/HordeDefs.h"
#include "effects/SharedShake.h"
#include "enemies/Destructible.h"
#include "enemies/GetawayVan.h"
#include "enemies/Tentacle.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/Throwable.h"
#include "game/DamageDescriptor.h"
#include "game/GameDataChapterRun.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"

namespace
{
using Engine::World;
using Tag = TentacleSpawn::PositionTag;

// Gives the cases a level with its van and spawner, and the helpers they share: Def and Horde
// build the tables, Raise brings one tentacle up, and Shoot and the two run helpers move it on. A
// case changes a Def before raising it.
class TentacleHorde : public TestSupport::ZombieLevel
{
protected:
    TentacleHorde()
    {
        LoadAssets();
        GameDataChapterRun::Install();
        auto& chapter = GameDataManager::instance()->chapterData();
        // One landed attack does 25 damage, so the cases expect the van to go from 100 to 75.
        chapter.vanHealth = chapter.vanMaxHealth = 100;
        van = GetawayVan::instance();
        // A missing van is passed over here; the cases that need one assert on it first.
        if (van != nullptr)
        {
            van->SetupStart();
        }
        // The fixture's controller stands in for the scene's: it takes the scene's points.
        if (Engine::GameObject* points = Engine::GameObject::Find("TentacleSpawnPoints"))
        {
            for (std::size_t i = 0; i < points->transform()->childCount(); ++i)
            {
                level->tentacleSpawnPoints.emplace_back(
                    points->transform()->GetChild(i)->gameObject());
            }
        }
        // The spawn points are in the level's list before the spawner is initialized, and play
        // starts last.
        spawner = TentacleSpawner::instance();
        spawner->Initialize();
        Play();
    }
    // The shake amplitude is static and outlives the level, so it is cleared for the next test.
    ~TentacleHorde() override { SharedShake::amplitude = 0; }

    // A tentacle as the shipped tables give it, rising at once.
    static std::shared_ptr<Constants::TentacleDef> Def(Tag tag)
    {
        // With health 300 and a threshold of 150, a tentacle hides after losing half its health.
        // The hit rate of 4 s and the throw delay of 1.5 s decide how long the cases wait for an
        // attack and a throw. spawnDelay keeps its default.
        auto def = std::make_shared<Constants::TentacleDef>();
        def->positionTag = tag;
        def->health = 300;
        def->hpDespawnThreshold = 150;
        def->respawnDelay = 6;
        def->hitRate = 4;
        def->damage = 25;
        def->throwDelay = 1.5f;
        def->throwSpeed = 12;
        def->throwableHp = 40;
        def->cash = 20;
        def->scale = 1;
        return def;
    }
    // Wraps the tentacles in a horde of a single wave. The definitions are shared, not copied, so
    // a case can pass the same one again to replay its wave.
    static std::shared_ptr<Constants::TentacleHordeDef> Horde(
        std::vector<std::shared_ptr<Constants::TentacleDef>> tentacles, bool globalHp = false)
    {
        auto wave = std::make_shared<Constants::TentacleWaveDef>();
        for (auto& t : tentacles)
        {
            wave->tentacles.push_back(t);
        }
        wave->globalHp = globalHp;
        auto horde = std::make_shared<Constants::TentacleHordeDef>();
        horde->waves.push_back(wave);
        return horde;
    }
    // Raises one tentacle of `def` and returns it once it stands.
    Tentacle* Raise(std::shared_ptr<Constants::TentacleDef> def)
    {
        // A tentacle a case put away is still listed until the list is refreshed.
        spawner->UpdateState();
        // Counted after the refresh: if an old entry dropped out later, the size would not grow
        // and the new tentacle would be missed.
        const std::size_t before = spawner->tentacles.size();
        // Read before def is moved into the horde, which leaves the pointer null.
        const float delay = def->spawnDelay;
        spawner->Spawn(Horde({std::move(def)}));
        RunUntil([&] { return spawner->tentacles.size() > before; }, delay + 1);
        // Null when nothing rose in time, which the callers assert on.
        return spawner->tentacles.size() > before ? spawner->tentacles.back() : nullptr;
    }
    // Returns the first point with the tag in list order. The level has two of each tag, so a case
    // that needs both walks the list itself.
    TentacleSpawn* Point(Tag tag) const
    {
        for (const auto& object : level->tentacleSpawnPoints)
        {
            auto* point = object->GetComponent<TentacleSpawn>();
            if (point != nullptr && point->positionTag == tag)
            {
                return point;
            }
        }
        return nullptr;
    }
    static void Shoot(Tentacle& tentacle, int amount)
    {
        DamageDescriptor d = Hit(DamageType::Bullet, amount);
        tentacle.OnTakeDamage(d);
    }
    // Goes by the world's clock; the large frame limit is only there to end the run if the time is
    // never reached.
    static void RunSeconds(float seconds)
    {
        const float until = Now() + seconds;
        World::RunUntil([&] { return Now() >= until; }, 100000);
    }
    // Allows 30 frames for a second, plus one because the cast rounds down: 0.5 s becomes 16
    // frames. The result is false when the time runs out first.
    static bool RunUntil(const std::function<bool()>& done, float seconds)
    {
        return World::RunUntil(done, static_cast<int>(seconds * 30) + 1);
    }
    int VanHealth() const { return van->currentHealth(); }

    GetawayVan* van = nullptr;
    TentacleSpawner* spawner = nullptr;
};

TEST_F(TentacleHorde, TheShippedStagesRaiseTheirWaveAndAreClearOnlyOnceItsTentacleIsKilled)
{
    ASSERT_NE(van, nullptr);
    auto& run = GameDataManager::instance()->chapterData();
    run.def = Constants::GetChapterById(1);
    ASSERT_NE(run.def, nullptr);
    // The first stage has no tentacles: its waves need not wait for any.
    GameDataManager::instance()->ChangeStage(0);
    EXPECT_FALSE(spawner->TrySpawn());
    EXPECT_TRUE(spawner->hasFinished());

    spawner->Initialize();
    GameDataManager::instance()->ChangeStage(2);
    ASSERT_TRUE(spawner->TrySpawn());
    // Initialized covers the wait before the rise. Nothing is up after 1.8 s and a tentacle is up
    // within the next 0.5 s, which brackets the delay in the table.
    EXPECT_EQ(spawner->state, TentacleSpawner::State::Initialized);
    RunSeconds(1.8f);
    EXPECT_TRUE(spawner->tentacles.empty());
    ASSERT_TRUE(RunUntil([&] { return !spawner->tentacles.empty(); }, 0.5f));
    Tentacle* tentacle = spawner->tentacles.front();
    TentacleSpawn* farLeft = Point(Tag::FarLeft);
    EXPECT_EQ(tentacle->spawn.get(), farLeft);
    EXPECT_EQ(farLeft->tentacle.get(), tentacle);
    EXPECT_EQ(tentacle->position(), farLeft->transform()->position());
    EXPECT_EQ(tentacle->health, 300);
    EXPECT_EQ(tentacle->currentHpThreshold, 150);
    EXPECT_TRUE(tentacle->throws);  // the far points throw
    // The Finished state says that the wave has risen. hasFinished() also needs its tentacles
    // dead, so the two differ while one still stands.
    EXPECT_EQ(spawner->state, TentacleSpawner::State::Finished);
    EXPECT_FALSE(spawner->hasFinished());

    const int cashBefore = run.earnedCash;
    // 300 is the tentacle's full health, so this single hit kills it.
    Shoot(*tentacle, 300);
    EXPECT_TRUE(tentacle->processing);
    EXPECT_FALSE(tentacle->animator->GetBool(Tentacle::kActiveId));
    // It sinks away first; only then is it dead and the horde clear.
    EXPECT_FALSE(spawner->hasFinished());
    ASSERT_TRUE(RunUntil([&] { return spawner->hasFinished(); }, 3));
    EXPECT_FALSE(tentacle->gameObject()->activeInHierarchy());
    // The kill pays the definition's cash of 20.
    EXPECT_EQ(run.earnedCash, cashBefore + 20);
    EXPECT_FALSE(farLeft->occupied());
}

TEST_F(TentacleHorde, AStrikerRisesWithAShakeAndHitsTheVanHalfASecondIntoEachStrike)
{
    ASSERT_NE(van, nullptr);
    auto def = Def(Tag::CloseLeft);
    def->scale = 1.3f;
    Tentacle* tentacle = Raise(def);
    ASSERT_NE(tentacle, nullptr);
    // A tentacle on a close point strikes; those on the far points throw.
    EXPECT_FALSE(tentacle->throws);
    EXPECT_EQ(tentacle->transform()->localScale(), glm::vec3(1.3f));
    // The template shakes the view by 0.5 for 0.6 s as it rises.
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0.5f);
    RunSeconds(0.7f);
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0.0f);
    // The hit rate is 4 s, so the first strike has to start within 4.1 s.
    ASSERT_TRUE(RunUntil([&] { return tentacle->state == Tentacle::State::Hit; }, 4.1f));
    const float struck = Now();
    // Entering Hit does no damage yet; the blow lands half a second later. The tolerance of 0.05 s
    // leaves room for one frame of about 0.033 s.
    EXPECT_EQ(VanHealth(), 100);
    ASSERT_TRUE(RunUntil([&] { return VanHealth() < 100; }, 0.6f));
    EXPECT_NEAR(Now() - struck, 0.5f, 0.05f);
    EXPECT_EQ(VanHealth(), 75);
    EXPECT_EQ(tentacle->state, Tentacle::State::Idle);
}

TEST_F(TentacleHorde, AThrowerGrabsAZombieAndThrowsItAtTheVan)
{
    ASSERT_NE(van, nullptr);
    const Engine::GameObject* zombie = Engine::Resources::Load("TentacleThrownZombie");
    ASSERT_NE(zombie, nullptr);
    // The prefab has to be on the template's own list before the case narrows the choice to it, so
    // that the case throws something a normal tentacle can also pick.
    const auto& listed =
        Engine::Resources::Load("Tentacle")->GetComponent<Tentacle>()->throwablePrefabs;
    ASSERT_NE(std::find(listed.begin(), listed.end(), zombie), listed.end());

    Tentacle* tentacle = Raise(Def(Tag::FarLeft));
    ASSERT_NE(tentacle, nullptr);
    ASSERT_TRUE(tentacle->throws);
    // With a single prefab listed, the pick is no longer open.
    tentacle->throwablePrefabs = {zombie};
    ASSERT_TRUE(RunUntil([&] { return tentacle->state == Tentacle::State::Grab; }, 4.1f));
    // The grab animation brings it into the grip.
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(tentacle->throwable); }, 1));
    // The plain pointer is kept because the tentacle's own reference is empty once the throw is
    // over, while the object goes back to its pool and can still be inspected.
    Throwable* thrown = tentacle->throwable.get();
    // A backward search that starts at position 0 can only match there, so this tests for a prefix
    // and allows an instance name with a suffix.
    EXPECT_EQ(thrown->gameObject()->name().rfind("TentacleThrownZombie", 0), 0u);
    EXPECT_EQ(thrown->transform()->parent(), tentacle->grabPivot->transform());
    EXPECT_EQ(thrown->transform()->localPosition(), glm::vec3(0.0f));
    EXPECT_EQ(thrown->GetComponent<Destructible>()->health, 40);
    EXPECT_FALSE(thrown->flying());

    ASSERT_TRUE(RunUntil([&] { return thrown->flying(); }, 2));
    EXPECT_EQ(thrown->transform()->parent(), nullptr);
    EXPECT_FLOAT_EQ(thrown->speed, 12);
    EXPECT_EQ(tentacle->state, Tentacle::State::Idle);
    // Throwing costs the van nothing; the damage comes with the landing.
    EXPECT_EQ(VanHealth(), 100);
    const glm::vec3 target = tentacle->vanThrowPoint;
    ASSERT_TRUE(RunUntil([&] { return !thrown->flying(); }, thrown->throwTime() + 0.2f));
    EXPECT_EQ(VanHealth(), 75);
    EXPECT_FALSE(thrown->gameObject()->activeInHierarchy());  // broken, back in the pool
    EXPECT_LT(glm::distance(thrown->transform()->position(), target), 1.0f);
}

TEST_F(TentacleHorde, AThrowerHurtEnoughWhileGrabbingThrowsFirstAndThenHides)
{
    ASSERT_NE(van, nullptr);
    Tentacle* tentacle = Raise(Def(Tag::FarLeft));
    ASSERT_NE(tentacle, nullptr);
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(tentacle->throwable); }, 5));
    Throwable* thrown = tentacle->throwable.get();
    // 150 uses up the whole threshold, so the tentacle has to go down, but the grab it has begun
    // runs on to the throw.
    Shoot(*tentacle, 150);
    ASSERT_TRUE(tentacle->processing);
    EXPECT_EQ(tentacle->state, Tentacle::State::Grab);
    ASSERT_TRUE(RunUntil([&] { return thrown->flying(); }, 2));
    EXPECT_EQ(thrown->transform()->parent(), nullptr);
    // It went on sinking away as it threw, and stays down while the object flies.
    EXPECT_TRUE(tentacle->Hidden());
    ASSERT_TRUE(RunUntil([&] { return !thrown->flying(); }, thrown->throwTime() + 0.2f));
    EXPECT_TRUE(tentacle->Hidden());
    EXPECT_FALSE(tentacle->throwable);
    EXPECT_EQ(VanHealth(), 75);
    // Down, then up again once its respawn delay is over.
    ASSERT_TRUE(RunUntil([&] { return !tentacle->Hidden(); }, 8));
    // Hiding does not heal: 300 - 150 leaves 150.
    EXPECT_EQ(tentacle->health, 150);
}

TEST_F(TentacleHorde, AnObjectShotOutOfTheGripOrInFlightHurtsNothing)
{
    ASSERT_NE(van, nullptr);
    for (const bool inFlight : {false, true})
    {
        SCOPED_TRACE(inFlight ? "in flight" : "in the grip");
        // The passes use different points, so the first tentacle, which is deactivated and not
        // killed, cannot stand in the way of the second.
        Tentacle* tentacle = Raise(Def(inFlight ? Tag::FarRight : Tag::FarLeft));
        ASSERT_NE(tentacle, nullptr);
        ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(tentacle->throwable); }, 5));
        Throwable* thrown = tentacle->throwable.get();
        if (inFlight)
        {
            ASSERT_TRUE(RunUntil([&] { return thrown->flying(); }, 2));
        }
        // 40 is the definition's throwableHp, so one shot breaks the object.
        DamageDescriptor shot = Hit(DamageType::Bullet, 40);
        thrown->GetComponent<Destructible>()->OnTakeDamage(shot);
        EXPECT_FALSE(thrown->gameObject()->activeInHierarchy());
        EXPECT_FALSE(tentacle->throwable);
        EXPECT_EQ(tentacle->state, Tentacle::State::Idle);
        // Nothing lands: the next attack starts only after a whole hit rate.
        RunSeconds(3);
        EXPECT_EQ(VanHealth(), 100);
        EXPECT_FALSE(tentacle->throwable);
        // Keeps this tentacle from attacking during the next pass; the refresh in Raise then drops
        // it from the list.
        tentacle->gameObject()->SetActive(false);
    }
}

TEST_F(TentacleHorde, ATentacleHidesOnceItsThresholdIsUsedUpAndRisesWhereItsDefinitionSays)
{
    for (const bool stay : {false, true})
    {
        SCOPED_TRACE(stay ? "staying" : "moving");
        auto def = Def(Tag::Random);
        def->hpDespawnThreshold = 30;
        def->respawnDelay = 2;
        def->stay = stay;
        Tentacle* tentacle = Raise(def);
        ASSERT_NE(tentacle, nullptr);
        TentacleSpawn* first = tentacle->spawn.get();
        ASSERT_NE(first, nullptr);

        // Made anew in each pass: it is the label source while it lives and clears the source when
        // it goes.
        TestSupport::RecordingPopups popups;
        Shoot(*tentacle, 20);
        // Each hit's label shows the tentacle's cash.
        ASSERT_EQ(popups.shown.size(), 1u);
        EXPECT_EQ(popups.shown[0], (TestSupport::RecordingPopups::Shown{20, 20, false}));
        // The first shot takes the threshold from 30 to 10 and the tentacle stays up. The second,
        // of 15, goes past what is left and sends it down.
        EXPECT_EQ(tentacle->currentHpThreshold, 10);
        EXPECT_FALSE(tentacle->processing);
        Shoot(*tentacle, 15);
        EXPECT_TRUE(tentacle->processing);
        // Both passes expect 265 here, so the global figure starts again at 300 with a newly
        // spawned horde.
        EXPECT_EQ(spawner->currentGlobalHealth, 300 - 35);
        EXPECT_FLOAT_EQ(spawner->GetNormalizedGlobalHealth(), 265.0f / 300.0f);
        ASSERT_TRUE(RunUntil([&] { return tentacle->Hidden(); }, 0.2f));
        // Down once its hide animation has played; a moving one leaves its point then.
        if (!stay)
        {
            ASSERT_TRUE(RunUntil([&] { return !first->occupied(); }, 2));
            EXPECT_TRUE(tentacle->Hidden());
        }
        ASSERT_TRUE(RunUntil([&] { return !tentacle->Hidden(); }, 4));
        EXPECT_EQ(tentacle->state, Tentacle::State::Idle);
        EXPECT_FALSE(tentacle->processing);
        EXPECT_TRUE(tentacle->animator->GetBool(Tentacle::kActiveId));
        // Rising refills the threshold to the full 30; the 5 points by which the last shot went
        // past it are not carried over. Health keeps its loss.
        EXPECT_EQ(tentacle->currentHpThreshold, 30);
        EXPECT_EQ(tentacle->health, 265);
        TentacleSpawn* back = tentacle->spawn.get();
        ASSERT_NE(back, nullptr);
        // A staying tentacle comes back on its old point, a moving one on the other Random point.
        EXPECT_EQ(back == first, stay);
        EXPECT_EQ(back->positionTag, Tag::Random);
        EXPECT_EQ(back->tentacle.get(), tentacle);
        EXPECT_EQ(tentacle->position(), back->transform()->position());
        if (!stay)
        {
            EXPECT_FALSE(first->occupied());
        }
        tentacle->gameObject()->SetActive(false);
        // The tentacle was put away and not killed, so its point is freed by hand and the next
        // pass finds both Random points open.
        back->Free();
    }
}

TEST_F(TentacleHorde, AKilledTentacleThatStaysOnItsPointLeavesItFree)
{
    auto def = Def(Tag::CloseLeft);
    // A staying tentacle keeps its point while it hides, so here it is the kill that has to free
    // it.
    def->stay = true;
    Tentacle* tentacle = Raise(def);
    ASSERT_NE(tentacle, nullptr);
    TentacleSpawn* point = Point(Tag::CloseLeft);
    Shoot(*tentacle, 300);
    ASSERT_TRUE(RunUntil([&] { return !tentacle->gameObject()->activeInHierarchy(); }, 3));
    EXPECT_FALSE(point->occupied());
    EXPECT_EQ(spawner->GetValidSpawnPoint(Tag::CloseLeft), point);
}

TEST_F(TentacleHorde, SpawnDelaysRunOneAfterAnother)
{
    auto a = Def(Tag::CloseLeft);
    auto b = Def(Tag::CloseCentral);
    auto c = Def(Tag::CloseRight);
    // A delay counts from the rise before it: 2, then 2 + 0, then 2 + 1, so the tentacles rise at
    // 2, 2 and 3 s.
    a->spawnDelay = 2;
    b->spawnDelay = 0;
    c->spawnDelay = 1;
    const float start = Now();
    spawner->Spawn(Horde({a, b, c}));
    std::vector<float> rose;
    World::RunUntil(
        [&]
        {
            // A loop and not a single check, because the first two tentacles are due at the same
            // moment and may both appear between two calls.
            while (rose.size() < spawner->tentacles.size())
            {
                rose.push_back(Now() - start);
            }
            return rose.size() == 3;
        },
        200);
    ASSERT_EQ(rose.size(), 3u);
    EXPECT_NEAR(rose[0], 2, 0.1f);
    EXPECT_NEAR(rose[1], 2, 0.1f);
    EXPECT_NEAR(rose[2], 3, 0.1f);
    EXPECT_EQ(spawner->tentacles[2]->spawn.get(), Point(Tag::CloseRight));
}

TEST_F(TentacleHorde, ATentacleTakesOnlyAFreePointOfItsTag)
{
    // The level has two points of each tag, so that a tentacle can rise elsewhere.
    std::vector<TentacleSpawn*> farLeft;
    for (const auto& object : level->tentacleSpawnPoints)
    {
        if (auto* point = object->GetComponent<TentacleSpawn>(); point->positionTag == Tag::FarLeft)
        {
            farLeft.push_back(point);
        }
    }
    ASSERT_EQ(farLeft.size(), 2u);
    TentacleSpawn* first = farLeft[0];
    TentacleSpawn* second = farLeft[1];
    Tentacle* standing = Raise(Def(Tag::CloseLeft));
    ASSERT_NE(standing, nullptr);
    // The tentacle raised on a close point is borrowed to occupy this one; Place accepts it
    // whatever its definition's tag.
    first->Place(*standing);
    // Repeated because a single draw could give the right point by chance.
    for (int draw = 0; draw < 20; ++draw)
    {
        EXPECT_EQ(spawner->GetValidSpawnPoint(Tag::FarLeft), second);
        // Without a tag only points tagged Random are given: Random is a tag of its own and does
        // not mean any point.
        const TentacleSpawn* random = spawner->GetValidSpawnPoint();
        ASSERT_NE(random, nullptr);
        EXPECT_EQ(random->positionTag, Tag::Random);
    }
    // None free: none, or the point it came from.
    second->Place(*standing);
    EXPECT_EQ(spawner->GetValidSpawnPoint(Tag::FarLeft), nullptr);
    // Given the point a tentacle comes from, the search falls back on it, even though it is
    // occupied here.
    EXPECT_EQ(spawner->GetValidSpawnPoint(first, Tag::FarLeft), first);
}

TEST_F(TentacleHorde, AReplayedWaveKeepsItsStateUntilItHasRisenAndRisesOnlyOnce)
{
    auto def = Def(Tag::CloseCentral);
    def->spawnDelay = 2;
    Tentacle* tentacle = Raise(def);
    ASSERT_NE(tentacle, nullptr);
    Shoot(*tentacle, 300);
    ASSERT_TRUE(RunUntil([&] { return spawner->hasFinished(); }, 3));

    // The next play entry: still clear while its tentacle waits to rise.
    spawner->Spawn(Horde({def}));
    RunSeconds(1);
    EXPECT_TRUE(spawner->hasFinished());
    // A continue starts the wave over: the first attempt raises nothing more.
    spawner->Spawn(Horde({def}));
    // The new attempt's 2 s delay counts from this Spawn, so 2.1 s is enough for it.
    ASSERT_TRUE(RunUntil([&] { return !spawner->tentacles.empty(); }, 2.1f));
    EXPECT_FALSE(spawner->hasFinished());
    EXPECT_EQ(spawner->state, TentacleSpawner::State::Finished);
    // The first attempt was due 2 s after its own Spawn, so if it were still running, its tentacle
    // would be in the list as a second one by now.
    RunSeconds(3);
    EXPECT_EQ(spawner->tentacles.size(), 1u);
}

}  // namespace
