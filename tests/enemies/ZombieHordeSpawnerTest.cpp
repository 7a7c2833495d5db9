/*
 * Checks the spawner that releases a stage's zombies over time and decides when a wave is cleared.
 * A stage holds a horde, the horde its waves, and a wave its rows of kind and time; set-up
 * releases the rows due at 0, then each update advances a timer and releases what has come due.
 * Spawns and deaths are counted per wave, but equal counts are not enough: rows still to come, a
 * living zombie or a living giant keep the wave open. The spawner also publishes its horde as a
 * global source and listens to deaths, so several tests turn on its lifetime.
 */
#include "enemies/ZombieHordeSpawner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HordeLevel.h"
#include "data/GameDataManager.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/LaunchThief.h"
#include "enemies/LootGoblin.h"
#include "enemies/SpawnSmallZombiesOnDeath.h"
#include "enemies/ZombieFactory.h"
#include "platform/physics/Rigidbody.h"

namespace
{
using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
using ZombieType = ZombieHordeSpawnerTypes::ZombieType;

// Makes an active row for a hand-made wave. The time is in whole seconds of wave time, and the
// kind is not checked here, so a test can pass an unknown one on purpose.
std::shared_ptr<Constants::ZombieWaveEntryDef> Row(const std::string& zombie, int time,
                                                   SpawnPos pos = SpawnPos::RANDOM)
{
    auto row = std::make_shared<Constants::ZombieWaveEntryDef>();
    row->active = true;
    row->zombieID = zombie;
    row->spawnTime = time;
    row->spawnPos = pos;
    return row;
}

// A stage whose horde has the given waves of (zombie id, time) rows.
std::shared_ptr<Constants::StageDef> StageOf(
    const std::vector<std::vector<std::shared_ptr<Constants::ZombieWaveEntryDef>>>& waves)
{
    auto horde = std::make_shared<Constants::ZombieHordeDef>();
    horde->id = "test";
    for (const auto& rows : waves)
    {
        // Rows keep the given order, which matters because release follows the table and not the
        // times. An empty list gives a wave with nothing to release.
        auto wave = std::make_shared<Constants::ZombieWaveDef>();
        wave->waveEntries = rows;
        horde->waves.push_back(wave);
    }
    auto stage = std::make_shared<Constants::StageDef>();
    stage->hordeDef = horde;
    return stage;
}

// Adds a clock to the level fixture that runs in step with the spawner's updates, so that each
// sound can be compared with the time of its row.
class ZombieHordeSpawnerTest : public TestSupport::HordeLevel
{
protected:
    // Plays frames until `seconds` of wave time, recording the spawn sounds.
    void Play(ZombieHordeSpawner& spawner, float seconds)
    {
        // The half frame absorbs rounding in the summed clock. Without it a sum just short of the
        // target would play one frame too many.
        while (clock_ + kFrame / 2 < seconds)
        {
            // Advanced before the update, so a sound is stamped with the time the spawner's timer
            // reaches in that same frame.
            clock_ += kFrame;
            spawner.Update(kFrame);
            for (const Heard& h : NewSounds(clock_))
            {
                heard.push_back(h);
            }
            Engine::World::Step();
        }
    }
    std::vector<Heard> heard;

private:
    // Never set back, so the seconds given to Play are a total since the test began, not a
    // duration, even after a change of wave.
    float clock_ = 0;
};

// The last wave of the second stage of chapter 2: one zombie at set-up, then a single, a pair,
// six at once and a last single.
TEST_F(ZombieHordeSpawnerTest, ABuiltInWaveReleasesItsEntriesAtTheirTimesWithOneSoundPerFrame)
{
    // Chapters are named by id but stages by an index from 0, so 1 is the second stage, as the id
    // c2s2 confirms.
    ZombieHordeSpawner spawner(Stage(2, 1));
    ASSERT_EQ(spawner.Horde().Id(), "c2s2");
    // The wave index also counts from 0: 3 picks the last of the four waves.
    spawner.Horde().CustomWave(3);
    spawner.SpawnInitialZombies();
    EXPECT_EQ(spawner.CurrentSpawned, 1);
    Engine::World::Step();
    EXPECT_TRUE(NewSounds(0).empty());  // the set-up spawn is silent

    Play(spawner, 9.0f);
    // One at set-up, then 1 + 2 + 6 + 1 from the timed rows.
    EXPECT_EQ(spawner.CurrentSpawned, 11);
    ASSERT_EQ(heard.size(), 4u);
    // The size of the group released in a frame picks the clip: one zombie gives the single sound,
    // two the small one and six the large one.
    const std::vector<std::pair<std::string, float>> expected = {
        {kSingle, 1.0f}, {kSmall, 3.0f}, {kLarge, 5.0f}, {kSingle, 8.0f}};
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(heard[i].clip, expected[i].first);
        // A row comes out in the first frame that reaches its time, so it can be up to one frame
        // late; the extra hundredth covers rounding.
        EXPECT_NEAR(heard[i].time, expected[i].second, kFrame * 1.01f);
        EXPECT_EQ(heard[i].priority, ZombieHordeSpawner::SPAWN_SOUND_PRIORITY);
    }
    // The timer stopped with the last release.
    EXPECT_NEAR(spawner.timer(), 8.0f, kFrame * 1.01f);
    EXPECT_EQ(Alive().size(), 11u);
}

TEST_F(ZombieHordeSpawnerTest, TheWaveIsClearedOnlyOnceTheLastLiveZombieHasDied)
{
    level->SetupStartPart2();  // no factory installed: the level runs without a spawner
    EXPECT_FALSE(level->hasSpawner());
    ZombieHordeSpawner::InstallFactory();
    auto* run = GameDataManager::instance();
    run->chapterData().def = Constants::GetChapterById(2);
    run->ChangeStage(1);
    level->SetupStartPart2();
    ASSERT_TRUE(level->hasSpawner());
    level->Horde()->CustomWave(3);
    level->SpawnInitialZombies();
    EXPECT_FALSE(level->AreAllZombiesDead());
    Engine::World::Step();
    // Kills and spawns now both stand at 1, so only the rows still waiting can keep the wave open.
    Kill(*Alive().at(0));
    // Every zombie spawned so far is dead, but entries remain to be released.
    EXPECT_FALSE(level->AreAllZombiesDead());

    // Nine seconds at 30 frames each, enough to pass the last row of this wave at 8 seconds.
    for (int frame = 0; frame < 9 * 30; ++frame)
    {
        level->PlayUpdate(kFrame);
        Engine::World::Step();
    }
    // A zombie the spawner did not make (one of the level's own) is alive too.
    MatchPersona persona;
    persona.role = GameRole::Thief;
    persona.isZombie = true;
    // The record has to be in the list before the spawn, which ties the zombie to it by id. 3000
    // lies clear of the ids that count up from 2001.
    GamePlayer::players.push_back(std::make_shared<GamePlayer>(persona, 3000, GamePlayerWho::AI));
    // Stored before the spawn call, since the new zombie takes its id, kind and health from this
    // data.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, 3000);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, std::string("walker"));
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, std::int32_t{100});
    Engine::GameObject* stray = PrefabSpawner::Spawn(
        ThiefTemplates::Find("ThiefChar_maleZombie"),
        level->GetThiefSpawnPoint(SpawnPos::FAR_LEFT, false).position, glm::quat(1, 0, 0, 0));
    ASSERT_NE(stray, nullptr);
    Engine::World::Step();
    std::vector<Thief*> alive = Alive();
    // Of the 11 zombies of the wave one is dead already; the other 10 and the stray make 11 again.
    ASSERT_EQ(alive.size(), 11u);
    for (Thief* t : alive)
    {
        EXPECT_FALSE(level->AreAllZombiesDead());
        if (t->gameObject() != stray)
        {
            Kill(*t);
            Kill(*t);  // a second hit in the same frame counts no second kill
        }
    }
    // Kills caught up with spawns, yet a zombie still lives: the wave stays open.
    EXPECT_FALSE(level->AreAllZombiesDead());
    // Setting the health directly raises no death event, so no kill is counted. The wave still
    // closes, which shows that it looks at who is alive as well as at the counts.
    stray->GetComponent<Thief>()->health = 0;
    EXPECT_TRUE(level->AreAllZombiesDead());
    GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
}

TEST_F(ZombieHordeSpawnerTest, ADeathByDamageOrBySilentKillIsCountedOnce)
{
    ZombieHordeSpawner spawner(StageOf({{Row("walker", 0), Row("runner", 0)}}));
    spawner.SpawnInitialZombies();
    Engine::World::Step();
    const std::vector<Thief*> alive = Alive();
    ASSERT_EQ(alive.size(), 2u);
    for (int hit = 0; hit < 3; ++hit)  // three shots in one frame, the first one kills
    {
        DamageDescriptor shot;
        shot.type = DamageType::Bullet;
        // Each shot alone is enough to kill, so the second and third strike a dead zombie and must
        // leave the kill count at 1.
        shot.amount = 150;
        alive[0]->OnTakeDamage(shot);
    }
    EXPECT_FALSE(alive[0]->IsAlive());
    EXPECT_EQ(spawner.CurrentKillCount, 1);
    EXPECT_FALSE(spawner.AreAllZombiesDead());
    // The silent path is taken twice as well: it must count a kill like damage does, and only the
    // first time.
    alive[1]->KillSilent();
    alive[1]->KillSilent();
    EXPECT_EQ(spawner.CurrentKillCount, 2);
    EXPECT_TRUE(spawner.AreAllZombiesDead());
}

TEST_F(ZombieHordeSpawnerTest, TheWaveStaysOpenWhileAGiantLivesEvenWithEveryOtherZombieDead)
{
    // The giant is left out of the wave and spawned by hand below, so it is missing from the spawn
    // count.
    ZombieHordeSpawner spawner(StageOf({{Row("walker", 0)}}));
    spawner.SpawnInitialZombies();
    ZombieFactory factory;
    const GamePlayer::Ptr record =
        factory.GetPlayerDef(ZombieType::StationaryGiant, std::nullopt, {1, 1, 1, 1});
    // The kind travels through the pending data, while position, player id and health are
    // arguments of the spawn call, so this has to come first.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, std::string("giant"));
    GiantBossZombie* giant = GiantBossZombie::Spawn("ThiefChar_Zombie_giant", {0, 0, 130},
                                                    glm::quat(1, 0, 0, 0), record->playerID, 3000);
    ASSERT_NE(giant, nullptr);
    Engine::World::Step();
    for (Thief* t : Alive())
    {
        Kill(*t);
    }
    // The counts are already equal here, so the living giant alone keeps the wave open.
    EXPECT_EQ(spawner.CurrentKillCount, spawner.CurrentSpawned);
    EXPECT_TRUE(GiantBossZombie::IsActive());
    EXPECT_FALSE(spawner.AreAllZombiesDead());
    giant->KillSilent();
    EXPECT_FALSE(GiantBossZombie::IsActive());
    EXPECT_TRUE(spawner.AreAllZombiesDead());
}

// The fourth wave of the last stage of chapter 2 opens with its giant at the giant spawn
// point; the wave stays open until the giant is dead too.
TEST_F(ZombieHordeSpawnerTest, ABuiltInWaveReleasesItsGiantAndIsClearedOnlyWithIt)
{
    ZombieHordeSpawner spawner(Stage(2, 2));
    spawner.Horde().CustomWave(3);
    spawner.SpawnInitialZombies();
    Engine::World::Step();
    GiantBossZombie* giant = GiantBossZombie::currentBoss();
    ASSERT_NE(giant, nullptr);
    EXPECT_EQ(giant->transform()->position(),
              level->giantZombieSpawnPoint->transform()->position());
    EXPECT_EQ(giant->_zombieDef, Constants::FindZombieDef("giant"));
    ASSERT_TRUE(giant->_zombie.has_value());
    EXPECT_FLOAT_EQ(giant->_timeBetweenAttacks, 8.0f);
    // Plays the wave through to its end, so that no waiting row can be the reason why it stays
    // open.
    Play(spawner, 13.0f);
    for (Thief* t : Alive())
    {
        Kill(*t);
    }
    // This giant came from a wave entry and is counted as spawned, so with all the others dead the
    // kills are exactly one short.
    EXPECT_EQ(spawner.CurrentKillCount + 1, spawner.CurrentSpawned);
    EXPECT_FALSE(spawner.AreAllZombiesDead());
    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    // Damage equal to the remaining health leaves 0, which must be enough to kill.
    shot.amount = giant->health;
    giant->OnTakeDamage(shot);
    EXPECT_EQ(spawner.CurrentKillCount, spawner.CurrentSpawned);
    EXPECT_TRUE(spawner.AreAllZombiesDead());
}

TEST_F(ZombieHordeSpawnerTest, KillsAndSpawnsAreCountedPerWave)
{
    ZombieHordeSpawner spawner(StageOf({{Row("walker", 0), Row("walker", 1)}, {Row("walker", 0)}}));
    spawner.SpawnInitialZombies();
    Engine::World::Step();
    Play(spawner, 2.0f);
    EXPECT_EQ(spawner.CurrentSpawned, 2);
    for (Thief* t : Alive())
    {
        Kill(*t);
    }
    EXPECT_EQ(spawner.CurrentKillCount, 2);
    EXPECT_TRUE(spawner.AreAllZombiesDead());

    // The counts of the finished wave are cleared before moving on. Carried over, its 2 kills
    // would stand against the first spawn of the next wave.
    spawner.ResetWave();
    spawner.NextWave();
    EXPECT_EQ(spawner.CurrentSpawned, 0);
    EXPECT_EQ(spawner.CurrentKillCount, 0);
    // Time 0 of a later wave comes with its first play frame, and is heard.
    EXPECT_FALSE(spawner.AreAllZombiesDead());
    // The clock stands at 2 seconds from the first wave, so this plays a single frame. The second
    // wave has its own timer, and its row at 0 is due at once.
    Play(spawner, 2.0f + kFrame);
    EXPECT_EQ(spawner.CurrentSpawned, 1);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().clip, kSingle);
}

TEST_F(ZombieHordeSpawnerTest, EntriesFollowTableOrderWhateverTheirTimes)
{
    // Row order 0, 5, 3: the 5 comes out with the 3 that stands after it; one long frame
    // releases everything due.
    ZombieHordeSpawner spawner(
        StageOf({{Row("walker", 0), Row("walker", 5), Row("runner", 3), Row("walker", 9)}}));
    spawner.SpawnInitialZombies();
    ZombieHordeSpawner::ZombieWave& wave = *spawner.horde().CurrentWave();
    EXPECT_EQ(wave.lastSpawned(), 0);
    // Only the row at 0 is out. The row at 3 is not due yet, and the row at 5 before it does not
    // come early on its own.
    spawner.Update(2.9f);
    EXPECT_EQ(spawner.CurrentSpawned, 1);
    // At 3.0 the third row is due. Release runs through the table up to the last row that is due,
    // so the 5 before it comes along and the count goes from 1 to 3.
    spawner.Update(0.1f);
    EXPECT_EQ(spawner.CurrentSpawned, 3);
    // The timer passes 9, which releases the last row; the three before it are not released again.
    spawner.Update(10.0f);
    EXPECT_EQ(spawner.CurrentSpawned, 4);
    EXPECT_FALSE(wave.AnyZombiesRemaining());
    EXPECT_TRUE(wave.GetZombies(100.0f).empty());  // released once only

    wave.Reset();
    // The index is 0 both after a reset and after the first row alone has come out, so it does not
    // tell whether that row was released.
    EXPECT_EQ(wave.lastSpawned(), 0);
}

TEST_F(ZombieHordeSpawnerTest, WaveChangesKeepOrRestartTheTimer)
{
    ZombieHordeSpawner spawner(StageOf({{Row("walker", 0), Row("walker", 4)},
                                        {Row("walker", 4), Row("walker", 6)},
                                        {Row("walker", 0)},
                                        {}}));
    // Without the set-up call, the first update releases the row at 0 together with the one at 4,
    // and the timer stays where the last release left it.
    spawner.Update(4.0f);
    EXPECT_FLOAT_EQ(spawner.timer(), 4.0f);
    // The timer restarts only when the first row of the new wave lies below it. Here 4 is not
    // below 4, so the rows at 4 and 6 follow on without a pause.
    spawner.NextWave();  // the first time equals the timer: the timer runs on
    EXPECT_FLOAT_EQ(spawner.timer(), 4.0f);
    spawner.Update(2.0f);
    EXPECT_FLOAT_EQ(spawner.timer(), 6.0f);
    spawner.NextWave();  // 0 lies below 6: back to 0
    EXPECT_FLOAT_EQ(spawner.timer(), 0.0f);
    spawner.ResetTime(1.5f);
    EXPECT_FLOAT_EQ(spawner.timer(), 1.5f);
    spawner.NextWave();  // an empty wave: nothing to release, nothing to compare
    EXPECT_FLOAT_EQ(spawner.timer(), 1.5f);
    spawner.ResetTime(2.0f);
    EXPECT_FLOAT_EQ(spawner.timer(), 2.0f);
    EXPECT_FALSE(spawner.Horde().AnyWavesRemaining());
    // The wave number counts from 1 and the index from 0, so the last of four waves has number 4.
    EXPECT_EQ(spawner.Horde().CurrentWaveNumber(), 4);
}

TEST_F(ZombieHordeSpawnerTest, TheHordeAnswersTheGameStatesAndTheResumeSave)
{
    ZombieHordeSpawner spawner(Stage(2, 1));
    GameFlow::HordeInfo& horde = spawner.Horde();
    // The source is a plain pointer to the horde inside the spawner, so it is valid only while
    // that spawner exists.
    EXPECT_EQ(Constants::RunHorde::Source(), &horde);
    ASSERT_EQ(horde.Waves().size(), 4u);
    // Pairs of asked and resulting index: with four waves, requests are held within 0 to 3.
    const std::vector<std::pair<int, int>> clamps = {{-3, 0}, {2, 2}, {9, 3}};
    for (const auto& [asked, got] : clamps)
    {
        horde.CustomWave(asked);
        EXPECT_EQ(horde.CurrentWaveIndex(), got) << asked;
    }
    horde.CustomWave(1);
    EXPECT_TRUE(horde.ShowUpgrades());
    EXPECT_TRUE(horde.ShowWheel());
    EXPECT_FALSE(horde.ShowInterstitial());
    EXPECT_TRUE(horde.AnyWavesRemaining());
    horde.CustomWave(2);
    EXPECT_TRUE(horde.ShowInterstitial());
    horde.Reset();
    EXPECT_EQ(horde.CurrentWaveIndex(), 0);
    {
        // The newer spawner takes over the source. When it goes, the source becomes null and does
        // not return to the older one, although that one still exists.
        ZombieHordeSpawner next(Stage(2, 0));
        EXPECT_EQ(Constants::RunHorde::Source(), &next.Horde());
    }
    EXPECT_EQ(Constants::RunHorde::Source(), nullptr);
}

TEST_F(ZombieHordeSpawnerTest, ALootZombieThatFailsItsDrawIsNeitherSpawnedNorCounted)
{
    // The built-in loot zombie spawns with a chance of one half.
    std::vector<std::shared_ptr<Constants::ZombieWaveEntryDef>> rows;
    // With a chance of one half about 10 of the 20 appear. The bounds accept 4 to 16, which chance
    // alone misses in roughly 3 runs out of 1000.
    for (int i = 0; i < 20; ++i)
    {
        rows.push_back(Row("loot", 1));
    }
    ZombieHordeSpawner spawner(StageOf({rows}));
    spawner.Update(1.0f);
    EXPECT_GT(spawner.CurrentSpawned, 3);
    EXPECT_LT(spawner.CurrentSpawned, 17);
    Engine::World::Step();
    // A failed draw must not be counted as spawned: no kill could ever make up for it, and the
    // wave would never close.
    EXPECT_EQ(static_cast<int>(Alive().size()), spawner.CurrentSpawned);
    for (Thief* t : Alive())
    {
        EXPECT_NE(dynamic_cast<LootGoblin*>(t), nullptr) << t->name();
        Kill(*t);
    }
    EXPECT_TRUE(spawner.AreAllZombiesDead());
}

TEST_F(ZombieHordeSpawnerTest, AnEntryWithoutAKindIsSkipped)
{
    ZombieHordeSpawner spawner(StageOf({{Row("ghost", 0), Row("walker", 0)}}));

    // The unknown kind is reported when the spawner is built, before anything is released, and its
    // row is dropped while the rest of the wave goes on.
    EXPECT_TRUE(console.ContainsError("Trying to get invalid zombie def ID: ghost"));
    spawner.SpawnInitialZombies();
    EXPECT_EQ(spawner.CurrentSpawned, 1);
}

TEST_F(ZombieHordeSpawnerTest, AStageWithoutAHordeBringsNoZombies)
{
    ZombieHordeSpawner spawner(std::make_shared<Constants::StageDef>());
    // Also reported on construction. The calls after it must cope with the absent horde, and a
    // stage with nothing to release counts as cleared.
    EXPECT_TRUE(console.ContainsError("the stage has no zombie horde"));
    spawner.SpawnInitialZombies();
    spawner.Update(5.0f);
    spawner.NextWave();
    EXPECT_EQ(spawner.CurrentSpawned, 0);
    EXPECT_TRUE(spawner.AreAllZombiesDead());
}

TEST_F(ZombieHordeSpawnerTest, MiniZombiesAreHalfSizeLaunchedAndCounted)
{
    ZombieHordeSpawner spawner(StageOf({{}}));
    const auto runner = Constants::FindZombieDef("runner");
    // A count of 0 is allowed and must leave the spawn count alone.
    spawner.SpawnMiniZombies({1, 2, 3}, 0, *runner);
    EXPECT_EQ(spawner.CurrentSpawned, 0);
    spawner.SpawnMiniZombies({1, 2, 3}, 3, *runner);
    // Small zombies belong to no row but are added to the count, so their deaths stay in balance
    // with the spawns.
    EXPECT_EQ(spawner.CurrentSpawned, 3);
    // The launch is looked at after one step of the world.
    Engine::World::Step();
    const std::vector<Thief*> alive = Alive();
    ASSERT_EQ(alive.size(), 3u);
    for (Thief* t : alive)
    {
        // The root is still at the spawn position after the step; the throw shows only in the
        // bodies of the ragdoll.
        EXPECT_EQ(t->transform()->position(), glm::vec3(1, 2, 3));
        EXPECT_EQ(t->transform()->localScale(), glm::vec3(0.5f));
        const LaunchThief* launch = t->GetComponent<LaunchThief>();
        ASSERT_NE(launch, nullptr);
        EXPECT_TRUE(launch->launched());
        // Thrown into its ragdoll, which flies upward.
        ASSERT_TRUE(t->ragdoll);
        EXPECT_TRUE(t->ragdoll->awake);
        ASSERT_FALSE(t->ragdoll->rigidbodies.empty());
        EXPECT_GT(t->ragdoll->rigidbodies[0]->velocity().y, 1.0f);
    }
}

// A zombie may be thrown before its own first frame (a mini whose launcher is stepped first):
// its knock-down still counts, so it gets up once it lands.
TEST_F(ZombieHordeSpawnerTest, AZombieThrownBeforeItsFirstFrameIsKnockedDown)
{
    ZombieHordeSpawner spawner(StageOf({{}}));
    Engine::GameObject* object = spawner.SpawnOneZombie(*Constants::FindZombieDef("runner"));
    ASSERT_NE(object, nullptr);
    Thief* t = object->GetComponent<Thief>();
    ASSERT_NE(t, nullptr);
    // Thrown and knocked out with no world step in between, so the zombie has not had a frame yet.
    // The step below is its first, and it must keep the down state instead of overwriting it.
    t->ApplyForce(&LaunchThief::LaunchZombie);
    t->AckKnockedOut();
    Engine::World::Step();
    ASSERT_TRUE(t->ragdoll);
    EXPECT_TRUE(t->ragdoll->awake);
    ASSERT_TRUE(t->affliction);
    EXPECT_EQ(t->affliction->current, ThiefAffliction::Affliction::Down);
}

TEST_F(ZombieHordeSpawnerTest, AKillRaisedAfterTheSpawnerIsGoneReachesNothing)
{
    // Declared outside the block because the zombie belongs to the world and lives on after the
    // spawner is destroyed.
    Thief* survivor = nullptr;
    {
        ZombieHordeSpawner spawner(StageOf({{Row("walker", 0)}}));
        spawner.SpawnInitialZombies();
        Engine::World::Step();
        survivor = Alive().at(0);
    }
    // The spawner had been listening for this death. Its handler must no longer touch the
    // destroyed object, yet the zombie still has to die as usual.
    Kill(*survivor);  // the next level's spawner took over; this one is gone
    EXPECT_FALSE(survivor->IsAlive());
}

}  // namespace
