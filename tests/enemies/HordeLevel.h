#pragma once
// A level for the horde tests: the built-in zombie kinds and chapters, a level controller
// with one spawn point per sector (big ones on the far side), the pooled spawner, the audio
// manager with the level's three spawn sounds, and zombie templates of every kind. Records
// every spawn sound as it starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/ZombieDefs.h"
#include "effects/AudioController.h"
#include "enemies/Thief.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace TestSupport
{
class HordeLevel : public FreshWorld
{
protected:
    static constexpr float kFrame = 1.0f / 30.0f;
    static constexpr int kBigSector = 7;  // FAR_CENTRAL

    struct Heard
    {
        std::string clip;
        int priority;
        float time;
    };

    HordeLevel()
    {
        Engine::SetAssetsFolder(std::string(HOLDOUT_SOURCE_DIR) + "/assets");
        Constants::LoadZombieDefs();
        Constants::LoadChapterDefs();
        WriteLevelAssets();
        GamePlayer::players.clear();
        for (const char* name : {"ThiefChar_maleZombie", "ThiefChar_female_Zombie",
                                 "ThiefChar_Zombie_small", "ThiefChar_Zombie_big",
                                 "ThiefChar_Zombie_loot", "ThiefChar_Zombie_giant"})
        {
            Engine::Resources::RegisterTemplate(name, [](Engine::GameObject& t)
                                                { t.AddComponent<Thief>(); });
        }
        Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        audio = AudioController::FindOrLoad();
        level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
        for (int sector = 0; sector < GameController::kSectorCount; ++sector)
        {
            Engine::GameObject* point =
                Engine::GameObject::Create("Sector" + std::to_string(sector));
            point->transform()->SetPosition(SectorPosition(sector));
            level->sectorSpawnPoints[static_cast<std::size_t>(sector)] = {point};
        }
        level->sectorBigSpawnPoints[kBigSector] =
            level->sectorSpawnPoints[static_cast<std::size_t>(kBigSector)];
        level->StartRoutine(GameController::PreloadGameAssets());
        Engine::World::RunFrames(2);
    }
    ~HordeLevel() override
    {
        Engine::World::Reset();
        Engine::SetAssetsFolder({});
        std::filesystem::remove_all(root_);
        GamePlayer::players.clear();
        Constants::ZombieDefs.clear();
    }

    static glm::vec3 SectorPosition(int sector)
    {
        return {10.0f * static_cast<float>(sector), 0.0f, 50.0f};
    }
    static std::shared_ptr<Constants::StageDef> Stage(int chapterId, int stageIndex)
    {
        auto chapter = Constants::GetChapterById(chapterId);
        EXPECT_TRUE(chapter);
        return chapter ? chapter->GetStage(stageIndex) : nullptr;
    }

    // Sounds that started since the last call.
    std::vector<Heard> NewSounds(float time)
    {
        std::vector<Heard> out;
        for (const AudioState& state : audio->activeSources())
        {
            const Audio::Source* source = state.source.get();
            if (source == nullptr || source->clip == nullptr ||
                !heardCookies_.insert(state.cookie).second)
            {
                continue;
            }
            out.push_back({source->clip->name(), source->priority, time});
        }
        return out;
    }

    static void Kill(Thief& zombie)
    {
        zombie.health = 0;
        zombie.RaiseOnKilled();
    }
    static std::vector<Thief*> Alive()
    {
        std::vector<Thief*> out;
        for (Thief* t : Thief::thieves())
        {
            if (t->IsAlive())
            {
                out.push_back(t);
            }
        }
        return out;
    }

    AudioController* audio = nullptr;
    GameController* level = nullptr;

private:
    void WriteLevelAssets()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                (std::string("holdout-horde-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "audio");
        std::filesystem::create_directories(root_ / "data");
        std::ofstream(root_ / "audio" / "clips.csv")
            << "name,length,channels,frequency\n"
               "zombie_single,1,1,44100\nhorde_small,1,1,44100\nhorde_large,1,1,44100\n";
        std::ofstream(root_ / "data" / "GameAssets.assets")
            << "singleZombieSpawn zombie_single\nsmallHordeSpawn horde_small\n"
               "largeHordeSpawn horde_large\n";
        Engine::SetAssetsFolder(root_);
    }

    std::filesystem::path root_;
    std::set<int> heardCookies_;
};

}  // namespace TestSupport
