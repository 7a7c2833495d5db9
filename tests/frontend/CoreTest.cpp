// The menu scene's core against the stand-in server on the virtual clock: the boot up to its
// ready point, a refused chapter start that leaves everything as it was, an accepted one that
// loads the level's scene set (here through the first-time tutorial's start), and a tuning
// change that reads the tables again.

#include "frontend/CoreFixture.h"

namespace
{
using CoreTest = TestSupport::CoreFixture;

TEST_F(CoreTest, TheBootWaitsForTheTuningAndTheProfileAndLoadsTheDataOnce)
{
    FE::Core& core = Boot(false);
    EXPECT_TRUE(PlayerProfile::initialized);
    // The core made the program's asset cache, and the tables' masks are loaded into it.
    ASSERT_NE(ResourceManager::instance(), nullptr);
    EXPECT_TRUE(
        RunUntil([] { return ResourceManager::instance()->HasCachedAsset("Mask_Gas"); }, 5));
    ASSERT_NE(GameData::Instance(), nullptr);
    EXPECT_TRUE(GameData::Instance()->Ready);
    // One load, with the server's tuning: none before the record had synced.
    EXPECT_EQ(initialised_, 1);
    EXPECT_EQ(core.gameDataLoads(), 1);
    EXPECT_NE(hub_->tuningData->lastSync, 0);
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(initialised_, 1) << "an unchanged tuning reads nothing again";

    // A tuning whose signature differs from the one read: the next frames read every table
    // again and raise the game data's signal again.
    hub_->lastTuningSig = "stale";
    EXPECT_TRUE(RunUntil([this] { return initialised_ == 2; }, 5));
    EXPECT_EQ(core.gameDataLoads(), 2);
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(initialised_, 2);
}

TEST_F(CoreTest, TheAssetCacheOutlivesTheCoreThatMadeIt)
{
    FE::Core& core = Boot(false);
    ResourceManager* cache = ResourceManager::instance();
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(RunUntil([cache] { return cache->HasCachedAsset("Mask_Gas"); }, 5));
    // A level's scene replaces the menu's, and its core with it; its zombies still find
    // their masks.
    Engine::Destroy(core.gameObject());
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(FE::Core::instance(), nullptr);
    EXPECT_EQ(ResourceManager::instance(), cache);
    EXPECT_TRUE(cache->HasCachedAsset("Mask_Gas"));
}

TEST_F(CoreTest, ARefusedChapterStartLeavesEverythingAsItWas)
{
    FE::Core& core = Boot(false);
    const std::string scene = Engine::SceneManager::GetActiveScene().name();
    const std::int32_t energy = PlayerProfile::instance()->energy;
    // A new player's chapter 1 is still locked.
    core.OnSelectChapter(1);
    std::optional<bool> answer;
    core.RequestStartGame([&](bool success) { answer = success; });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().name(), scene);
    EXPECT_FALSE(GameSceneLoader::HasInstance());
    EXPECT_FALSE(GameStateManager::HasInstance());
    EXPECT_EQ(Matchmaking::matchDescription, nullptr);
    EXPECT_EQ(PlayerProfile::instance()->energy, energy);
    EXPECT_EQ(core.currentChapterId, 1);
}

TEST_F(CoreTest, ANewPlayersBootStartsTheTutorialChapterAndLoadsItsScenes)
{
    FE::Core& core = Boot(true);
    ASSERT_FALSE(PlayerProfile::instance()->HasCompletedFTUE());
    const std::int32_t energy = PlayerProfile::instance()->energy;
    EXPECT_EQ(core.currentChapterId, 0);
    const auto chapter = Constants::GetChapterById(0);
    ASSERT_TRUE(chapter);
    const std::string map =
        Constants::GetMapInfo(chapter->GetStage(0)->sceneName, false)->GetResolvedSceneName();
    ASSERT_TRUE(RunUntil([&] { return Engine::SceneManager::GetActiveScene().name() == map; }));

    // The splash replaced the menu; the HUD, the in-run interface and the map came beside it.
    for (const std::string& name :
         {std::string(GameSceneLoader::kSplashScene), std::string(GameSceneLoader::kHudScene),
          std::string(GameSceneLoader::kGameUiScene), map})
    {
        EXPECT_TRUE(Engine::SceneManager::GetSceneByName(name).isLoaded()) << name;
    }
    EXPECT_FALSE(Engine::SceneManager::GetSceneByName(FE::Core::MAIN_SCENE).isLoaded());
    EXPECT_EQ(FE::Core::instance(), nullptr) << "the core went with its scene";
    ASSERT_NE(Matchmaking::matchDescription, nullptr);
    EXPECT_EQ(Matchmaking::matchDescription->chapterId, 0);
    EXPECT_EQ(Matchmaking::matchDescription->playerRole, GameRole::Sniper);
    ASSERT_TRUE(GameStateManager::HasInstance());
    EXPECT_NE(GameStateManager::instance()->machine(), nullptr);
    EXPECT_LT(PlayerProfile::instance()->energy, energy) << "the game begin was paid";
}

}  // namespace
