#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/EnemyComponents.h"
#include "game/GameAssets.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/LevelMarkers.h"
#include "game/Pawn.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using SpawnPos = GameController::SpawnPos;

// Looks for the text anywhere within a recorded line and at any log level, so a match says nothing
// about how severe the line was.
bool HasLine(const TestSupport::ConsoleRecorder& console, std::string_view text)
{
    for (const auto& line : console.lines)
    {
        if (line.text.find(text) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// Registers the component types that the built-in scenes are made of before a test loads one.
// Tests with a hand-made level use the same fixture and skip the loading.
class GameControllerTest : public TestSupport::FreshWorld
{
protected:
    GameControllerTest()
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
    }
    // These hooks are global and outlive the world. Tests give them local objects or lambdas that
    // refer to locals, so they are emptied here, which also covers a test that stopped early at a
    // failed assertion.
    ~GameControllerTest() override
    {
        GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
        GameFlow::EnemyServices::zombies = nullptr;
        GameController::SetSignalRoute(GameSignal::Thief, nullptr);
        GameController::SetSignalRoute(GameSignal::Sniper, nullptr);
    }

    // Loading is asynchronous, so the world is stepped until the operation is done; the controller
    // is asked for only then. Set-up has not run at this point, which lets a test change the level
    // first.
    static GameController* LoadLevel(const std::string& scene)
    {
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        return GameController::instance();
    }

    // Runs the level set-up to its end; false when it did not end within 30 frames.
    static bool RunSetup(GameController& level)
    {
        const Engine::RoutineHandle setup = level.StartRoutine(level.SetupStart());
        return World::RunUntil([&] { return !setup.running(); }, 30);
    }

    // A hand-made level: a controller and points with cover kinds.
    GameController& HandLevel()
    {
        GameObject* root = GameObject::Create("Level");
        return *root->AddComponent<GameController>();
    }
    GameObject* Point(const std::string& name, GameFlow::CoverType type)
    {
        GameObject* p = GameObject::Create(name);
        p->AddComponent<GameFlow::CoverPoint>()->type = type;
        return p;
    }
};

TEST_F(GameControllerTest, SetupOnABuiltInLevelSpawnsTheSniperAndBuildsThePhysicMap)
{
    // The local player's record has to exist before set-up, because set-up binds the spawned
    // sniper to it.
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    GameController* level = LoadLevel("Docks");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(RunSetup(*level));

    // The sniper stands at its spawn point, bound to the local participant.
    SniperPlayer* sniper = SniperPlayer::instance();
    ASSERT_NE(sniper, nullptr);
    ASSERT_TRUE(level->sniperSpawnPoint);
    EXPECT_EQ(sniper->transform()->position(), level->sniperSpawnPoint->transform()->position());
    EXPECT_FALSE(level->sniperSpawnFailed());
    ASSERT_NE(sniper->gamePlayer, nullptr);
    EXPECT_EQ(sniper->gamePlayer->playerID, GamePlayer::kLocalPlayerID);
    EXPECT_EQ(sniper->gamePlayer->pawnID, sniper->gameObject()->GetInstanceID());
    ASSERT_TRUE(level->sniperShootingPosition().has_value());

    // The assets are loaded and the surfaces mapped, without the default entry.
    GameAssets* assets = GameController::assets();
    ASSERT_NE(assets, nullptr);
    ASSERT_GT(assets->physicProperties.size(), 2u);
    // The map holds indices into this list. Entry 0 is the default and is left out of the map, so
    // Concrete is found at index 1.
    EXPECT_EQ(assets->physicProperties[0].material, "Default");
    EXPECT_EQ(level->physicMap.count("Default"), 0u);
    EXPECT_EQ(level->physicMap.at("Concrete"), 1);
    const PhysicProperties* weak = level->FindPhysicProperties("Headshot");
    ASSERT_NE(weak, nullptr);
    EXPECT_TRUE(weak->forceHeadshot);
    // An unknown surface has no properties (not the default entry).
    EXPECT_EQ(level->FindPhysicProperties("Marble"), nullptr);
    // The zip lines' cable and the loot zombie's sounds come with the built-in set.
    ASSERT_NE(assets->ziplineMaterial, nullptr);
    EXPECT_EQ(assets->ziplineMaterial->name(), "Zipline");
    for (const auto* sound : {&assets->lootGoblinAppearFoley, &assets->lootGoblinRunFoley,
                              &assets->lootGoblinHitFoley, &assets->lootGoblinDeathFoley})
    {
        EXPECT_TRUE(*sound);
    }

    // Big twins are filled from the sectors; the camera rig is back on.
    EXPECT_FALSE(level->sectorBigSpawnPoints[static_cast<int>(SpawnPos::FAR_LEFT)].empty());
    // An empty big list is a valid outcome of set-up. GetThiefSpawnPoint looks elsewhere when such
    // a list is asked for.
    EXPECT_TRUE(level->sectorBigSpawnPoints[static_cast<int>(SpawnPos::CLOSE_LEFT)].empty());
    ASSERT_TRUE(level->gameCamera);
    EXPECT_TRUE(level->gameCamera->gameObject()->activeSelf());
    // A set-up that reaches its end but logged an error on the way still fails here.
    for (const auto& line : console.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
}

TEST_F(GameControllerTest, SetupMovesTheGadgetTemplatesIntoTheAssetCache)
{
    Engine::Resources::RegisterTemplate("SetupTestMine", [](GameObject&) {});
    GameController* level = LoadLevel("Docks");
    ASSERT_NE(level, nullptr);
    // Loads the asset set ahead of set-up, so that a gadget can be put into it by hand.
    const Engine::RoutineHandle preload = level->StartRoutine(GameController::PreloadGameAssets());
    ASSERT_TRUE(World::RunUntil([&] { return !preload.running(); }, 10));
    ASSERT_NE(GameController::assets(), nullptr);
    GameObject* mine = Engine::Resources::Load("SetupTestMine");
    GameController::assets()->gadgets["Mine_L1"] = mine;

    // Set-up has to keep the set that is already loaded; loading a new one would lose the mine,
    // and the lookup below would find nothing.
    ASSERT_TRUE(RunSetup(*level));
    EXPECT_TRUE(GameController::assets()->gadgets.empty());
    // Cached under its own key: no template of that name exists to load.
    EXPECT_EQ(level->GetCachedAsset("Mine_L1", ""), mine);
}

TEST_F(GameControllerTest, MaterialVariantsAndFrozenCopiesAreMadeOnce)
{
    GameController& level = HandLevel();
    const auto frozenTexture = std::make_shared<Render::Texture>("skin", 64, 64);
    // The frozen copy needs a material from the asset set, so without one the answer is null. That
    // failure is not remembered: the same texture gets its copy further down, once the assets are
    // loaded.
    EXPECT_EQ(level.FetchFrozenMaterial(frozenTexture), nullptr);  // no asset set yet

    const auto shared = std::make_shared<Render::Material>("Zombie", "Standard");
    // A variant is a copy with another shader. The shared material must keep "Standard", since
    // whatever else uses it would change its look too.
    const auto seeThrough = level.FetchMaterialVariant(shared, "SeeThrough");
    ASSERT_NE(seeThrough, nullptr);
    EXPECT_NE(seeThrough, shared);
    EXPECT_EQ(seeThrough->shader(), "SeeThrough");
    EXPECT_EQ(shared->shader(), "Standard");
    // Variants are kept by material and shader together: the same pair gives the same object back,
    // while "Heat" gets a copy of its own.
    EXPECT_EQ(level.FetchMaterialVariant(shared, "SeeThrough"), seeThrough);
    EXPECT_NE(level.FetchMaterialVariant(shared, "Heat"), seeThrough);

    const Engine::RoutineHandle preload = level.StartRoutine(GameController::PreloadGameAssets());
    ASSERT_TRUE(World::RunUntil([&] { return !preload.running(); }, 10));
    const auto frozen = level.FetchFrozenMaterial(frozenTexture);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->mainTexture(), frozenTexture);
    EXPECT_NE(frozen, GameController::assets()->frozenThiefMaterial);
    EXPECT_EQ(level.FetchFrozenMaterial(frozenTexture), frozen);
    // Frozen copies are kept by texture, so another texture must not be handed the skin's copy.
    EXPECT_NE(level.FetchFrozenMaterial(std::make_shared<Render::Texture>("other", 8, 8)), frozen);
}

TEST_F(GameControllerTest, EveryBuiltInLevelSetsUpWithoutErrors)
{
    for (const char* scene : {"Lab_v2", "Mall", "Rooftops", "Suburbs"})
    {
        SCOPED_TRACE(scene);
        // The world starts over for each scene within one test, so the types the fixture
        // registered are registered again.
        World::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        // A recorder for each pass keeps the lines of one scene apart from the next, so an error
        // is reported under the scene that caused it.
        TestSupport::ConsoleRecorder lines;
        ASSERT_TRUE(GamePlayer::AssemblePlayerList());
        GameController* level = LoadLevel(scene);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(RunSetup(*level));
        EXPECT_NE(SniperPlayer::instance(), nullptr);
        for (const auto& line : lines.lines)
        {
            EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
        }
    }
}

TEST_F(GameControllerTest, AMissingSniperSpawnPointEndsTheSetupWithAnError)
{
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    GameController* level = LoadLevel("Docks");
    ASSERT_NE(level, nullptr);
    // The point is taken away between loading and set-up. The routine still has to end, with the
    // failure shown by the flag and two log lines, so that a caller waiting for it does not wait
    // forever.
    level->sniperSpawnPoint = nullptr;
    ASSERT_TRUE(RunSetup(*level));
    EXPECT_TRUE(level->sniperSpawnFailed());
    EXPECT_EQ(SniperPlayer::instance(), nullptr);
    EXPECT_TRUE(HasLine(console, "Null spawn point when spawning sniper"));
    EXPECT_TRUE(HasLine(console, "Level set-up of Docks ended without a sniper"));
}

TEST_F(GameControllerTest, NetIdsKeepTheHighBitsAndWrapTheLowTwelve)
{
    // The table uses unsigned values so that the bit patterns can be read directly. The controller
    // works with signed 16-bit ids, where 0xFFFE would be -2, hence the casts around each call.
    struct Case
    {
        std::uint16_t cookie;
        int n;
        std::uint16_t first;
        std::uint16_t after;
    };
    // The first id handed out is the one after the cookie, and the cookie ends on the last id of
    // the block. From 0xFFFE a block of 3 takes 0xFFFF, 0xF000 and 0xF001: the low twelve bits
    // wrap to zero and the top four stay. A count of 0 takes one id, as the row with 0x0005 and 0
    // shows.
    const Case cases[] = {
        {0x0000, 1, 0x0001, 0x0001}, {0x1FFF, 1, 0x1000, 0x1000}, {0x0005, 3, 0x0006, 0x0008},
        {0x0005, 0, 0x0006, 0x0006}, {0xFFFE, 3, 0xFFFF, 0xF001}, {0x0FFF, 2, 0x0000, 0x0001},
    };
    GameController& level = HandLevel();
    EXPECT_EQ(level.netIDCookie(), 0);
    for (const Case& c : cases)
    {
        level.SetNetIDCookie(static_cast<std::int16_t>(c.cookie));
        EXPECT_EQ(static_cast<std::uint16_t>(level.AllocNetID(c.n)), c.first) << c.cookie;
        EXPECT_EQ(static_cast<std::uint16_t>(level.netIDCookie()), c.after) << c.cookie;
    }
    EXPECT_EQ(static_cast<std::uint16_t>(GameController::NextNetID(0x2FFF)), 0x2000);
}

TEST_F(GameControllerTest, BigOnlySpawnsFallBackToTheLevelThenToAnyPoint)
{
    using GameFlow::CoverType;
    GameController& level = HandLevel();
    const int farLeft = static_cast<int>(SpawnPos::FAR_LEFT);
    const int farRight = static_cast<int>(SpawnPos::FAR_RIGHT);
    level.sectorSpawnPoints[farLeft] = {Point("FarLeft1", CoverType::Start)};
    level.sectorSpawnPoints[farRight] = {Point("FarRight1", CoverType::Start),
                                         Point("FarRightBig", CoverType::BigStart)};
    // Sorts the big points out of the sector lists, so those lists have to be filled before this
    // call.
    level.SetupBigZombiePoints();
    for (int i = 0; i < 10; ++i)
    {
        // Far left has no big point, so the request goes to the one big point of the whole level.
        // Normal requests stay in their own sector. The loop is there because points are drawn at
        // random.
        EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::FAR_LEFT, true).name, "FarRightBig");
        EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::FAR_LEFT, false).name, "FarLeft1");
    }

    // A level with no big point at all spawns big zombies anywhere.
    GameController& plain = HandLevel();
    plain.sectorSpawnPoints[farLeft] = {Point("OnlyNormal", CoverType::Start)};
    plain.sectorSpawnPoints[farRight] = {Point("OtherNormal", CoverType::Normal)};
    plain.SetupBigZombiePoints();
    // Without any big point, both sectors' points must turn up, although far left was asked for
    // and one point is of the Normal kind. If both are equally likely, 40 draws practically cannot
    // miss one.
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i)
    {
        seen.insert(plain.GetThiefSpawnPoint(SpawnPos::FAR_LEFT, true).name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"OnlyNormal", "OtherNormal"}));
}

TEST_F(GameControllerTest, StartPositionsUseTheirOwnLists)
{
    using GameFlow::CoverType;
    GameController& level = HandLevel();
    // The only sector point is a big one, so the RANDOM request for a big zombie below has a
    // single possible answer.
    level.sectorSpawnPoints[0] = {Point("Sector", CoverType::BigStart)};
    level.lieInitialSpawnPoints = {Point("Lying", CoverType::Start)};
    level.attackInitialSpawnPoints = {Point("Attacking", CoverType::Start)};
    level.eatInitialSpawnPoints = {Point("Eating", CoverType::Start)};
    GameObject* area = GameObject::Create("StartArea");
    area->transform()->SetLocalPosition({10, 0, 20});
    auto* spawnArea = area->AddComponent<GameFlow::SpawnArea>();
    spawnArea->xSize = 2;
    spawnArea->zSize = 1;
    level.initialSpawnAreas = {spawnArea};
    level.SetupBigZombiePoints();

    // The start lists stand for both the normal and the big choice.
    EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::START_LYING, true).name, "Lying");
    EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::START_ATTACKING, false).name, "Attacking");
    EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::START_EATING, true).name, "Eating");
    EXPECT_EQ(level.GetThiefSpawnPoint(SpawnPos::RANDOM, true).name, "Sector");
    for (int i = 0; i < 20; ++i)
    {
        // START draws a place inside one of the start areas, and the point carries the name of the
        // area's object.
        const SpawnPoint p = level.GetThiefSpawnPoint(SpawnPos::START, true);
        EXPECT_EQ(p.name, "StartArea");
        // Offsets are divided by the half-axes 2 and 1, which turns the ellipse into a unit
        // circle. A point at x 12, z 20 gives 1 and 0 and lies right on the rim; the small excess
        // allowed is for rounding.
        const float x = (p.position.x - 10) / 2;
        const float z = (p.position.z - 20) / 1;
        EXPECT_LE(x * x + z * z, 1.0001f);
    }
}

// Half the points fall inside half the radius (an even spread over the area would put a
// quarter there), and every heading is a whole number of degrees.
TEST_F(GameControllerTest, ASpawnAreaBunchesItsPointsTowardsItsCentreWithWholeDegreeHeadings)
{
    GameObject* area = GameObject::Create("Area");
    area->transform()->SetLocalPosition({10, 0, 20});
    auto* spawnArea = area->AddComponent<GameFlow::SpawnArea>();
    spawnArea->xSize = 4;
    spawnArea->zSize = 2;
    // With 4000 draws the share of inner points strays by about 0.008, so the tolerance of 0.05 is
    // some six times that and a chance failure is very unlikely.
    constexpr int kDraws = 4000;
    int inner = 0;
    std::set<int> headings;
    for (int i = 0; i < kDraws; ++i)
    {
        const SpawnPoint p = spawnArea->GetRandomPositionInArea();
        EXPECT_EQ(p.name, "Area");
        const float x = (p.position.x - 10) / 4;
        const float z = (p.position.z - 20) / 2;
        EXPECT_EQ(p.position.y, 0.0f);
        EXPECT_LE(x * x + z * z, 1.0001f);
        // Counts the point when it is inside half the radius; the compared value is squared, so
        // the limit is 0.25 and not 0.5.
        inner += x * x + z * z < 0.25f;
        const float yaw = Engine::EulerAngles(p.rotation).y;
        // The yaw went through a quaternion and back, so it is compared with the nearest whole
        // degree within a small tolerance.
        EXPECT_NEAR(yaw, std::round(yaw), 2e-3f);
        // The remainder makes a yaw read as 360 count as the same heading as 0.
        headings.insert(static_cast<int>(std::lround(yaw)) % 360);
    }
    EXPECT_NEAR(static_cast<float>(inner) / kDraws, 0.5f, 0.05f);
    // There are 360 whole-degree headings and about eleven draws for each, so nearly all of them
    // should turn up.
    EXPECT_GT(headings.size(), 340u);
}

TEST_F(GameControllerTest, CachedAssetsPreferTheJoinedNameAndRememberMisses)
{
    static int joinedBuilds = 0;
    Engine::Resources::RegisterTemplate("CacheTestGadget_L2", [](GameObject&) { ++joinedBuilds; });
    Engine::Resources::RegisterTemplate("CacheTestGadget", [](GameObject&) {});
    GameController& level = HandLevel();
    // Name and suffix are joined and tried first. There is no "_L9" template, so that request
    // falls back to the plain name.
    Engine::Object* joined = level.GetCachedAsset("CacheTestGadget", "_L2");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->name(), "CacheTestGadget_L2");
    EXPECT_EQ(level.GetCachedAsset("CacheTestGadget", "_L9"),
              Engine::Resources::Load("CacheTestGadget"));
    EXPECT_EQ(level.GetCachedAsset("CacheTestGadget", "_L2"), joined);

    // The miss itself is cached: registering the template afterwards does not change the answer of
    // this level. Templates therefore have to be registered before the first lookup of their name.
    EXPECT_EQ(level.GetCachedAsset("CacheTestLater", ""), nullptr);
    Engine::Resources::RegisterTemplate("CacheTestLater", [](GameObject&) {});
    EXPECT_EQ(level.GetCachedAsset("CacheTestLater", ""), nullptr);
}

// The routes write into these lists, which stay alive between tests, so the test empties them
// before use.
std::vector<std::int16_t> routedThief;
std::vector<std::int16_t> routedSniper;

TEST_F(GameControllerTest, SignalsGoToTheRouteOfTheirKind)
{
    routedThief.clear();
    routedSniper.clear();
    GameController::SetSignalRoute(GameSignal::Thief,
                                   [](const IRoutable& s) { routedThief.push_back(s.netID()); });
    GameController::SetSignalRoute(GameSignal::Sniper,
                                   [](const IRoutable& s) { routedSniper.push_back(s.netID()); });
    // This route writes into the sniper's list, so a Drone signal that got through would show up
    // there as 9.
    GameController::SetSignalRoute(GameSignal::Drone,
                                   [](const IRoutable& s) { routedSniper.push_back(s.netID()); });
    GameController& level = HandLevel();
    level.Signal(GameSignal::Thief, Routable(7, 1));
    level.Signal(GameSignal::Sniper, Routable(1, 1));
    level.Signal(GameSignal::Drone, Routable(9, 1));
    // No route was set for Scripted signals; the signal has to be dropped without an error or a
    // trace in either list.
    level.Signal(GameSignal::Scripted, Routable(6, 1));
    EXPECT_EQ(routedThief, (std::vector<std::int16_t>{7}));
    EXPECT_EQ(routedSniper, (std::vector<std::int16_t>{1}));
    // The fixture clears only the Thief and Sniper routes, so this one is taken out by the test
    // that set it.
    GameController::SetSignalRoute(GameSignal::Drone, nullptr);
}

// Writes the calls it receives into a list owned by the test. The level owns the spawner itself,
// so the list is passed in as a pointer and can be read without reaching into the level.
class RecordingSpawner final : public GameFlow::HordeSpawnerOps
{
public:
    std::vector<std::string>* calls;
    explicit RecordingSpawner(std::vector<std::string>* c) : calls(c) {}
    void SpawnInitialZombies() override { calls->push_back("initial"); }
    void Update(float dt) override { calls->push_back("update " + std::to_string(dt)); }
    // The opposite of what the level answers without a spawner, so a false result proves that the
    // question was passed on.
    bool AreAllZombiesDead() const override { return false; }
    // There is no horde to return a reference to, so a call that is not expected here stops the
    // test run at once.
    GameFlow::HordeInfo& Horde() override { std::abort(); }
    void ResetWave() override { calls->push_back("reset wave"); }
    void NextWave() override { calls->push_back("next wave"); }
    void ResetTime(float d) override { calls->push_back("reset time " + std::to_string(d)); }
    GameObject* SpawnOneZombie(const Constants::ZombieDef&) override { return nullptr; }
    void SpawnMiniZombies(glm::vec3, int count, const Constants::ZombieDef&) override
    {
        calls->push_back("mini " + std::to_string(count));
    }
};

TEST_F(GameControllerTest, WaveOperationsGoToTheInstalledSpawner)
{
    GameController& level = HandLevel();
    // Before a spawner exists, the level counts as cleared and logs that it was asked too early.
    EXPECT_TRUE(level.AreAllZombiesDead());
    EXPECT_TRUE(HasLine(console, "before the level's horde spawner was made"));
    // The game timer runs even without a spawner.
    level.PlayUpdate(0.25f);
    EXPECT_FLOAT_EQ(level.gameTimer, 0.25f);

    std::vector<std::string> calls;
    // The factory has to be in place before SetupStartPart2, which is the call that makes the
    // spawner.
    GameFlow::EnemyServices::hordeSpawnerFactory = [&calls](std::shared_ptr<Constants::StageDef>)
    { return std::make_unique<RecordingSpawner>(&calls); };
    level.SetupStartPart2();
    ASSERT_TRUE(level.hasSpawner());
    level.SpawnInitialZombies();
    level.PlayUpdate(0.5f);
    level.ResetWave();
    level.NextWave();
    level.ResetZombieSpawnerTime(2.0f);
    EXPECT_FALSE(level.AreAllZombiesDead());
    // Both updates count towards the timer, 0.25 + 0.5, while the spawner saw only the second one.
    EXPECT_FLOAT_EQ(level.gameTimer, 0.75f);
    EXPECT_EQ(calls, (std::vector<std::string>{"initial", "update 0.500000", "reset wave",
                                               "next wave", "reset time 2.000000"}));
}

TEST_F(GameControllerTest, PlayStartKillsAndBarricadesReachTheirSides)
{
    // Keeps the event ids so that the number of events can be checked along with the id.
    struct Tutorial final : LevelTutorial
    {
        std::vector<int> events;
        void OnTutorialEvent(int eventId) override { events.push_back(eventId); }
    } tutorial;
    struct Roster final : GameFlow::ZombieRoster
    {
        int kills = 0;
        void KillAllZombies() override { ++kills; }
    } roster;
    GameController& level = HandLevel();
    level.KillAllZombies();  // nothing installed: nothing happens
    GameFlow::EnemyServices::zombies = &roster;
    level.KillAllZombies();
    EXPECT_EQ(roster.kills, 1);

    level.PlayStart();  // no tutorial: nothing happens
    // The fixture does not reset the tutorial source, so it is set and taken out around this
    // single call. The earlier PlayStart had nobody to tell, which leaves exactly one event, with
    // id 6.
    LevelTutorial::SetSource(&tutorial);
    level.PlayStart();
    LevelTutorial::SetSource(nullptr);
    EXPECT_EQ(tutorial.events, (std::vector<int>{6}));

    GameObject* barricades = GameObject::Create("Barricades");
    level.ToggleBarricades(false);  // none set: nothing happens
    level.barricadesContainer = barricades;
    level.ToggleBarricades(false);
    EXPECT_FALSE(barricades->activeSelf());
    level.ToggleBarricades(true);
    EXPECT_TRUE(barricades->activeSelf());
}

TEST_F(GameControllerTest, ParticipantsBindOnlyToTheirOwnRole)
{
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    const auto zombie = GamePlayer::AddZombiePlayer();
    GameController& level = HandLevel();
    Pawn::InitializeSet();
    GameObject* thiefObject = GameObject::Create("Zombie");
    const Pawn* thief = thiefObject->AddComponent<Pawn>();
    GameObject* shooter = GameObject::Create("Shooter");
    const SniperPlayer* sniper = shooter->AddComponent<SniperPlayer>();

    // A zombie's record takes no shooter and the sniper's takes no zombie.
    EXPECT_EQ(level.AddSniper(*sniper, zombie->playerID), zombie);
    EXPECT_EQ(zombie->pawnID, 0);
    EXPECT_EQ(level.AddThief(*thief, GamePlayer::kLocalPlayerID)->pawnID, 0);
    EXPECT_EQ(level.AddThief(*thief, zombie->playerID), zombie);
    EXPECT_EQ(zombie->pawnID, thief->pawnID());
    EXPECT_EQ(level.AddSniper(*sniper, GamePlayer::kLocalPlayerID)->pawnID,
              shooter->GetInstanceID());
    // A bound sniper record keeps its first shooter.
    GameObject* other = GameObject::Create("Other");
    // The first shooter is still alive, so its id stays in the record and the newcomer is turned
    // away without an error.
    EXPECT_EQ(
        level.AddSniper(*other->AddComponent<SniperPlayer>(), GamePlayer::kLocalPlayerID)->pawnID,
        shooter->GetInstanceID());

    // Only an unknown player id gives null, together with a log line that names the id.
    EXPECT_EQ(level.AddThief(*thief, 9999), nullptr);
    EXPECT_TRUE(HasLine(console, "AddThief: failed to find player %9999"));
}

TEST_F(GameControllerTest, TheNextStagesSniperTakesOverTheRecordOfTheOneDestroyedBeforeIt)
{
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    GameController& level = HandLevel();
    GameObject* first = GameObject::Create("Stage 1 sniper");
    auto* sniper = first->AddComponent<SniperPlayer>();
    // Set-up does not run on a hand-made level, so the test stores the record on the sniper
    // itself.
    sniper->gamePlayer = level.AddSniper(*sniper, GamePlayer::kLocalPlayerID);
    ASSERT_NE(sniper->gamePlayer, nullptr);
    const auto record = sniper->gamePlayer;
    EXPECT_EQ(record->pawnID, static_cast<int>(first->GetInstanceID()));

    Engine::Destroy(first);
    // The destruction has to be complete before the second sniper asks. With the first one still
    // alive the record would stay bound to it, as the test above shows.
    World::Step();
    GameObject* second = GameObject::Create("Stage 2 sniper");
    EXPECT_EQ(level.AddSniper(*second->AddComponent<SniperPlayer>(), GamePlayer::kLocalPlayerID),
              record);
    EXPECT_EQ(record->pawnID, static_cast<int>(second->GetInstanceID()));
    // The lookup by pawn id has to find the same record under the new sniper's id.
    EXPECT_EQ(GamePlayer::FindPlayerWithPawnID(record->pawnID), record);
}

TEST_F(GameControllerTest, DeactivatePawnsPutsPlainPawnsIntoStasis)
{
    Pawn::InitializeSet();
    GameController& level = HandLevel();
    GameObject* a = GameObject::Create("A");
    Pawn* pa = a->AddComponent<Pawn>();
    GameObject* b = GameObject::Create("B");
    Pawn* pb = b->AddComponent<Pawn>();
    level.DeactivatePawns();
    for (const Pawn* p : {pa, pb})
    {
        // Tests the one bit and not the whole value, since a pawn may carry other flags too.
        EXPECT_NE(p->pawnFlags & Pawn::Stasis, 0u);
        EXPECT_FALSE(p->gameObject()->activeSelf());
    }
}

// Notes the clip, priority and volume of each foley sound and leaves the position out. Ambience
// and camera attachment are not part of these checks, so they do nothing.
class RecordingSound final : public LevelSoundPlayer
{
public:
    std::vector<std::string> played;
    void PlayFoleyAt(const Audio::Clip& clip, glm::vec3, int priority, float volume) override
    {
        played.push_back(clip.name() + " " + std::to_string(priority) + " " +
                         std::to_string(volume));
    }
    void PlayAmbience(const GameObject&) override {}
    void AttachToCamera(Engine::Transform&) override {}
};

TEST_F(GameControllerTest, FootstepsPlayTheSoundOfTheWalkersSize)
{
    RecordingSound sound;
    LevelSoundPlayer::SetSource(&sound);
    GameController& level = HandLevel();
    using Size = Constants::ZombieDef::Size;
    level.PlayFootstep({}, Size::Big);  // no sounds set: nothing plays
    // Four different clips, so that the recorded name tells which field the controller picked.
    level.footstepFoley = Audio::Clip::Load("footstep");
    level.footstepFoleyBig = Audio::Clip::Load("zombie_grunt");
    level.footstepFoleySmall = Audio::Clip::Load("ui_click");
    level.footstepFoleyThief = Audio::Clip::Load("zombie_taunt");
    level.PlayFootstep({}, Size::Big);
    level.PlayFootstep({}, Size::Medium);
    level.PlayFootstep({}, Size::Small);
    // A size outside the known values gets the normal footstep, the same as Medium, and does not
    // stay silent.
    level.PlayFootstep({}, static_cast<Size>(7));
    level.PlayThiefFootstep({});
    LevelSoundPlayer::SetSource(nullptr);
    EXPECT_EQ(sound.played,
              (std::vector<std::string>{"zombie_grunt 8 1.000000", "footstep 8 1.000000",
                                        "ui_click 8 1.000000", "footstep 8 1.000000",
                                        "zombie_taunt 8 1.000000"}));
}

TEST_F(GameControllerTest, AssetTextSkipsBadLinesAndKeepsSurfaceNamesUnique)
{
    const auto assets = GameAssets::Parse(
        "# comment\n"
        "sniper OtherSniper\n"
        "stunFxDuration 3.5\n"
        "stunFxBone None\n"
        "frozenFxBone Elbow\n"
        "physic Default\n"
        "physic Glass forceHeadshot=true damageType=Explosion forceDamageType=true\n"
        "physic Glass\n"
        "physic Tin colour=red\n"
        "noSuchField 1\n"
        "gadgetUseSfx mine footstep\n");
    EXPECT_EQ(assets->sniper, "OtherSniper");
    EXPECT_FLOAT_EQ(assets->stunFxDuration, 3.5f);
    // "None" is a valid value that clears the bone, whereas the unknown "Elbow" leaves the frozen
    // bone at Chest.
    EXPECT_FALSE(assets->stunFxBone.has_value());
    EXPECT_EQ(assets->frozenFxBone, Anim::HumanBodyBones::Chest);
    // Default and the first Glass remain. The second Glass repeats a name and Tin has an unknown
    // attribute, so neither adds an entry.
    ASSERT_EQ(assets->physicProperties.size(), 2u);
    EXPECT_TRUE(assets->physicProperties[1].forceHeadshot);
    EXPECT_EQ(assets->physicProperties[1].damageType, DamageType::Explosion);
    for (const char* bad : {"line 5", "line 8", "line 9", "line 10"})
    {
        EXPECT_TRUE(HasLine(console, bad)) << bad;
    }
    Audio::Clip* clip = nullptr;
    EXPECT_TRUE(assets->TryGetFoleyAsset("mine", clip));
    EXPECT_NE(clip, nullptr);
    // A gadget without a sound gives false, so the caller must look at the result before using the
    // clip.
    EXPECT_FALSE(assets->TryGetFoleyAsset("drone", clip));
    // A health bar type outside the known values gets the normal bar.
    EXPECT_EQ(assets->GetHealthBar(static_cast<HealthBarType>(42)),
              assets->GetHealthBar(HealthBarType::Normal));
}

}  // namespace

// The ricochet code finds its level through one global source, which a controller takes when it is
// created and gives up when it is destroyed. Two levels can overlap while one replaces the other,
// so a controller may clear the source only if it is still its own.
TEST_F(GameControllerTest, TheLevelRunsTheRicochetsWhileItsControllerExists)
{
    EXPECT_EQ(Constants::RunLevel::Source(), nullptr);
    GameController& first = HandLevel();
    EXPECT_EQ(Constants::RunLevel::Source(), &first);
    EXPECT_EQ(first.controller(), &first);
    GameController& second = HandLevel();  // the level loaded last takes over
    EXPECT_EQ(Constants::RunLevel::Source(), &second);
    // Removes the older level first, the order in which a careless clean-up would wipe out the
    // newer one's entry. The step afterwards lets the destruction take place before the check.
    Engine::Destroy(first.gameObject());
    World::Step();
    EXPECT_EQ(Constants::RunLevel::Source(), &second);  // an older level leaves it alone
    Engine::Destroy(second.gameObject());
    World::Step();
    EXPECT_EQ(Constants::RunLevel::Source(), nullptr);
}
