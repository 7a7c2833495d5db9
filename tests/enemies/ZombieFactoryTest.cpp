/*
 * Checks how a factory turns a wave entry or a kind of zombie into a participant record, a spawn
 * point and a spawned object with its kind's values. The zombie carries the id of its record, and
 * data meant for it waits in the prefab spawner's pending store until the spawn uses it up. Ids
 * count up from 2001 in each factory while the player list is shared by all of them, so records of
 * an earlier factory have to give way to those of a new one. Random choices are tested by
 * repetition, with bounds wide enough for chance.
 */
#include "enemies/ZombieFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "HordeLevel.h"
#include "data/GameDataManager.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/SpawnSmallZombiesOnDeath.h"
#include "enemies/ZombieHordeSpawner.h"

namespace
{
using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
using SpawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour;
using ZombieType = ZombieHordeSpawnerTypes::ZombieType;

// Builds a wave entry by hand. The definition is looked up by the same id that goes into the row,
// so kind must name a zombie of the built-in table; fields not set here keep their defaults.
HordeZombie Entry(const std::string& kind, SpawnPos pos,
                  SpawnBehaviour behaviour = SpawnBehaviour::NONE)
{
    auto row = std::make_shared<Constants::ZombieWaveEntryDef>();
    row->zombieID = kind;
    row->spawnPos = pos;
    row->spawnBehaviour = behaviour;
    return HordeZombie(Constants::FindZombieDef(kind), row);
}

class ZombieFactoryTest : public TestSupport::HordeLevel
{
protected:
    // Whether `at` is one of the level's spawn points of that sector (or big sector).
    bool InSector(glm::vec3 at, int sector, bool big) const
    {
        // Both arms are members of the level, so the reference binds to the chosen list without a
        // copy. The sector is used as an unchecked index and must exist in that list.
        const auto& points = (big ? level->sectorBigSpawnPoints
                                  : level->sectorSpawnPoints)[static_cast<std::size_t>(sector)];
        for (const auto& p : points)
        {
            // Empty slots are skipped, and positions match within a millesimal distance rather
            // than exactly, so rounding in the transform does not matter.
            if (p && glm::distance(p->transform()->position(), at) < 1e-3f)
            {
                return true;
            }
        }
        return false;
    }

    // A new factory for each test, which is why every test can expect its first zombie to be 2001.
    ZombieFactory factory;
};

TEST_F(ZombieFactoryTest, EachZombieGetsAParticipantRecordNumberedFromTheLevelsFirst)
{
    GamePlayer::Ptr first = factory.GetPlayerDef(Entry("walker", SpawnPos::RANDOM));
    GamePlayer::Ptr second =
        factory.GetPlayerDef(ZombieType::Loot, std::string("mask_clown"), {1, 0.5f, 0, 1});
    EXPECT_EQ(first->playerID, 2001);
    EXPECT_EQ(first->persona.publicID, "2001");
    EXPECT_EQ(first->persona.index, 2001);
    // The number at the end is the running count from 1, not the id: 2001 gives 1 and 2002 gives
    // 2, across kinds.
    EXPECT_EQ(first->persona.name, "Zombie [Normal] 1");
    EXPECT_EQ(first->persona.avatarID, "ava_5");
    EXPECT_EQ(first->persona.gearID, "bg_4");
    EXPECT_EQ(first->persona.role, GameRole::Thief);
    EXPECT_TRUE(first->persona.isZombie);
    EXPECT_TRUE(first->persona.ai);
    EXPECT_TRUE(first->isAI());
    EXPECT_EQ(first->endState, GamePlayerEndState::None);
    EXPECT_EQ(second->playerID, 2002);
    EXPECT_EQ(second->persona.name, "Zombie [Loot] 2");
    EXPECT_EQ(second->persona.maskID, "mask_clown");
    EXPECT_EQ(second->persona.suitColour, glm::vec4(1, 0.5f, 0, 1));
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2002), second);
    // A second factory starts its own count, although a record with id 2001 from the first one was
    // already made.
    EXPECT_EQ(ZombieFactory().GetPlayerDef(Entry("walker", SpawnPos::RANDOM))->playerID, 2001);
}

// The next stage's level has a factory of its own, whose ids start again at 2001: the dead
// zombies of the stage before must not answer for them.
TEST_F(ZombieFactoryTest, ANewLevelsZombiesNeverBindToTheRecordsOfTheLevelBefore)
{
    // Fills the list with the regular participants first; the sniper with id 1 must survive the
    // clean-up checked at the end.
    GamePlayer::AssemblePlayerList();
    // Three old records, 2001 to 2003, against two new ones. The third id has no successor, so
    // finding nothing under 2003 proves that old records are removed and not merely hidden behind
    // new ones.
    for (int i = 0; i < 3; ++i)
    {
        GamePlayer::Ptr dead = factory.GetPlayerDef(Entry("walker", SpawnPos::RANDOM));
        dead->endState = GamePlayerEndState::Killed;
        dead->frozenTime = 4;
    }

    ZombieFactory nextLevel;
    GamePlayer::Ptr fresh = nextLevel.GetPlayerDef(Entry("walker", SpawnPos::RANDOM));
    nextLevel.GetPlayerDef(Entry("walker", SpawnPos::RANDOM));
    EXPECT_EQ(fresh->playerID, 2001);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2001), fresh);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2001)->endState, GamePlayerEndState::None);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2003), nullptr);
    std::set<int> ids;
    for (const GamePlayer::Ptr& p : GamePlayer::players)
    {
        // The insert reports false when the id is already in the set, so a duplicate is named at
        // the record where it occurs.
        EXPECT_TRUE(ids.insert(p->playerID).second) << "player id " << p->playerID << " twice";
    }
    EXPECT_EQ(ids, (std::set<int>{1, 2001, 2002}));  // the sniper stays
}

TEST_F(ZombieFactoryTest, AGiantStandsAtTheGiantSpawnPointWithItsWaveEntry)
{
    // The entry asks for the far left, yet the giant is expected at its own point: its kind
    // overrides the sector.
    Engine::GameObject* go = factory.Spawn(Entry("giant", SpawnPos::FAR_LEFT));
    ASSERT_NE(go, nullptr);
    const auto* giant = go->GetComponent<GiantBossZombie>();
    ASSERT_NE(giant, nullptr);
    EXPECT_EQ(go->transform()->position(), level->giantZombieSpawnPoint->transform()->position());
    EXPECT_EQ(giant->_thiefPlayerID, 2001);
    EXPECT_EQ(giant->maxHealth, 3000);
    EXPECT_EQ(giant->_zombieDef, Constants::FindZombieDef("giant"));
    ASSERT_TRUE(giant->_zombie.has_value());
    // The giant carries two definitions: its own, and in the wave entry the runner as the kind it
    // spawns.
    EXPECT_EQ(giant->_zombie->ZombieSpawnDef(), Constants::FindZombieDef("runner"));
    EXPECT_FLOAT_EQ(giant->_waitTimer, 8.0f);
    EXPECT_EQ(go->transform()->localScale(), glm::vec3(3.0f));
    // Everything stored for this spawn was taken by it, so nothing is left for a later one to pick
    // up.
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
}

TEST_F(ZombieFactoryTest, TheZombieIsSpawnedWithItsKindsValuesAtAPointOfItsSector)
{
    // The counts live in a shared instance, so they are emptied to make the 1 below belong to this
    // spawn alone.
    GameDataManager::instance()->waveData().zombiesSpawned.clear();
    Engine::GameObject* go =
        factory.Spawn(Entry("runner", SpawnPos::FAR_LEFT, SpawnBehaviour::LYING));
    ASSERT_NE(go, nullptr);
    const Thief* zombie = go->GetComponent<Thief>();
    ASSERT_NE(zombie, nullptr);
    EXPECT_TRUE(InSector(go->transform()->position(), 5, false));
    EXPECT_EQ(zombie->_thiefPlayerID, 2001);
    EXPECT_EQ(zombie->_zombieDef, Constants::FindZombieDef("runner"));
    EXPECT_EQ(zombie->_prefabName, "ThiefChar_Zombie_small");
    EXPECT_EQ(zombie->maxHealth, 60);
    EXPECT_EQ(zombie->_damage, 30);
    EXPECT_EQ(zombie->_initialBehaviour, static_cast<int>(SpawnBehaviour::LYING));
    EXPECT_EQ(go->transform()->localScale(), glm::vec3(0.85f));
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
    EXPECT_EQ(GameDataManager::instance()->waveData().zombiesSpawned.at("runner"), 1);
}

TEST_F(ZombieFactoryTest, BigZombiesTakeBigPointsAndAGiantTheGiantPoint)
{
    level->SetupBigZombiePoints();
    ASSERT_FALSE(level->sectorBigSpawnPoints[7].empty());
    // The big points must be fewer than the ordinary ones. With equal lists the loop below could
    // not tell which of them was used.
    ASSERT_LT(level->sectorBigSpawnPoints[7].size(), level->sectorSpawnPoints[7].size());
    // Drawn ten times, since a single draw from the wrong list could land on a big point by
    // chance.
    for (int i = 0; i < 10; ++i)
    {
        const SpawnPoint p = factory.GetSpawnPoint(ZombieType::BigAndSlow, SpawnPos::FAR_CENTRAL);
        EXPECT_TRUE(InSector(p.position, 7, true));
    }
    ASSERT_TRUE(level->giantZombieSpawnPoint);
    EXPECT_EQ(factory.GetSpawnPoint(ZombieType::StationaryGiant, SpawnPos::CLOSE_LEFT).position,
              level->giantZombieSpawnPoint->transform()->position());
    // With no giant point in the level, the request falls back to the ordinary points of the asked
    // sector, here 0 for the close left.
    level->giantZombieSpawnPoint = nullptr;
    EXPECT_TRUE(
        InSector(factory.GetSpawnPoint(ZombieType::StationaryGiant, SpawnPos::CLOSE_LEFT).position,
                 0, false));
}

TEST_F(ZombieFactoryTest, AKindWithoutItsOwnTemplateIsTheMaleOrTheFemaleZombie)
{
    std::map<std::string, int> seen;
    for (int i = 0; i < 200; ++i)
    {
        ++seen[ZombieFactory::GetRandomNormalZombie()];
    }
    ASSERT_EQ(seen.size(), 2u);
    // An even draw gives about 100 of each with a standard deviation near 7, so a bound of 70 lies
    // more than four deviations away and hardly ever fails by chance.
    EXPECT_GT(seen["ThiefChar_maleZombie"], 70);
    EXPECT_GT(seen["ThiefChar_female_Zombie"], 70);
}

TEST_F(ZombieFactoryTest, ARandomSpawnTakesTheKindsSizeWhateverThePooledObjectWas)
{
    const auto walker = Constants::FindZombieDef("walker");
    Engine::GameObject* go = factory.SpawnRandom(*walker);
    ASSERT_NE(go, nullptr);
    // Leaves a wrong size on the object before it goes back to the pool, as a half-size zombie
    // would.
    go->transform()->SetLocalScale(glm::vec3(0.5f));
    PrefabSpawner::Despawn(go);
    Engine::GameObject* again = nullptr;
    // A spawn need not return the same pooled object at once, so up to 20 are tried. The others
    // are despawned again, and the loop stops with the wanted one still alive.
    for (int i = 0; i < 20 && again != go; ++i)
    {
        again = factory.SpawnRandom(*walker);
        if (again != go)
        {
            PrefabSpawner::Despawn(again);
        }
    }
    ASSERT_EQ(again, go);  // the pooled object came back
    EXPECT_EQ(go->transform()->localScale(), glm::vec3(1.0f));
    EXPECT_EQ(go->GetComponent<Thief>()->_initialBehaviour, 0);
}

TEST_F(ZombieFactoryTest, ASpawnerZombieReleasesSmallOnesOnlyWhileTwoOthersLive)
{
    // Installed before the level set-up below, because the level runs without a spawner when no
    // factory is there at that moment.
    ZombieHordeSpawner::InstallFactory();
    auto* run = GameDataManager::instance();
    run->chapterData().def = Constants::GetChapterById(2);
    run->ChangeStage(1);
    level->SetupStartPart2();
    Engine::GameObject* go = factory.Spawn(Entry("spawner", SpawnPos::FAR_CENTRAL));
    ASSERT_NE(go, nullptr);
    auto* small = go->GetComponent<SpawnSmallZombiesOnDeath>();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->numMiniZombies(), 3);
    EXPECT_EQ(small->zombieDef(), Constants::FindZombieDef("runner"));
    factory.Spawn(Entry("walker", SpawnPos::CLOSE_LEFT));
    Engine::World::Step();
    Thief* spawner = go->GetComponent<Thief>();

    const auto die = [&]
    {
        spawner->health = 0;
        // Runs over a copy of the handler list, so a handler that changes the list cannot
        // invalidate the loop. Calling the handlers directly keeps the object in the world, so the
        // same zombie can die twice in this test.
        for (const auto& handler : std::vector(spawner->OnThiefKilled))
        {
            handler();
        }
    };
    die();  // one other zombie alive: nothing
    EXPECT_EQ(Thief::thieves().size(), 2u);
    // Brought back to life so that the second death starts from a living spawner, now with two
    // walkers beside it.
    spawner->health = 300;
    factory.Spawn(Entry("walker", SpawnPos::CLOSE_RIGHT));
    Engine::World::Step();
    die();  // two others: three small ones come where it fell
    Engine::World::Step();
    // The fallen spawner still counts in the list: 1 spawner, 2 walkers and 3 small ones make 6.
    EXPECT_EQ(Thief::thieves().size(), 6u);
    int small_ones = 0;
    for (Thief* t : Thief::thieves())
    {
        // A runner normally has scale 0.85, so 0.5 picks out the released ones. The exact
        // comparison holds because 0.5 has an exact float form.
        if (t->transform()->localScale() == glm::vec3(0.5f))
        {
            ++small_ones;
            EXPECT_EQ(t->_zombieDef, Constants::FindZombieDef("runner"));
        }
    }
    EXPECT_EQ(small_ones, 3);
    // The factory is static, so it is removed again or later tests would get a level with a
    // spawner.
    GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
}

}  // namespace
