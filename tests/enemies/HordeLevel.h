/*
 * Builds a running level for horde tests and tears it down again, with helpers to pick a stage,
 * kill zombies and listen for sounds. The constructor works in order: data tables and component
 * types first, then the scene that needs them, then the walkable ground baked from that scene,
 * then spawner, audio and preloaded assets. Tests then step the world and ask for new sounds or
 * living zombies. Much of the state is global, so the destructor clears it for the next test.
 */
#pragma once
// A level for the horde tests: the built-in zombie kinds, chapters and zombie templates, the
// built-in Mall level with its controller, spawn points and walkable ground, the pooled
// spawner, and the audio manager with the level's spawn sounds. Records every spawn sound as
// it starts.

#include "HoldoutPaths.h"
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/ZombieDefs.h"
#include "effects/AudioController.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "support/FreshWorld.h"

namespace TestSupport
{
class HordeLevel : public FreshWorld
{
protected:
    static constexpr float kFrame = 1.0f / 30.0f;
    // The level of the second stage of chapter 2.
    static constexpr const char* kScene = "Mall";
    static constexpr const char* kSingle = "zombie_spawn";
    static constexpr const char* kSmall = "zombie_grunt";
    static constexpr const char* kLarge = "zombie_taunt";

    // One started sound: its clip name, its source's priority and the time the caller passed in.
    struct Heard
    {
        std::string clip;
        int priority;
        float time;
    };

    HordeLevel()
    {
        // Set before the loads below, which read their data from this folder.
        Engine::SetAssetsFolder(std::string(HOLDOUT_SOURCE_DIR) + "/assets");
        Constants::LoadZombieDefs();
        Constants::LoadChapterDefs();
        Constants::Thief::Load();
        ThiefTemplates::RegisterThiefTypes();
        GameFlow::RegisterComponentTypes();
        GamePlayer::players.clear();
        RegisterAnimStateBehaviours();
        const auto load = Engine::SceneManager::LoadSceneAsync(kScene);
        EXPECT_TRUE(Engine::World::RunUntil([&] { return load->isDone(); }, 5));
        level = GameController::instance();
        EXPECT_NE(level, nullptr);
        // Larger cells make the bake cheaper, at a precision that is enough for these tests.
        Nav::BuildSettings coarse;
        coarse.cellSize = 0.5f;
        coarse.cellHeight = 0.2f;
        EXPECT_TRUE(Nav::NavMesh::BakeScene(coarse));
        // A spawner is added only when the scene brought none, so there is a single instance.
        if (PrefabSpawner::instance() == nullptr)
        {
            Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        }
        audio = AudioController::FindOrLoad();
        level->StartRoutine(GameController::PreloadGameAssets());
        // Gives the preload routine frames to run before its assets are fetched below.
        Engine::World::RunFrames(2);
        // The level's three spawn sounds share one clip; distinct ones tell them apart here.
        GameAssets* assets = GameController::assets();
        EXPECT_NE(assets, nullptr);
        if (assets != nullptr)
        {
            assets->singleZombieSpawn = Audio::Clip::Load(kSingle);
            assets->smallHordeSpawn = Audio::Clip::Load(kSmall);
            assets->largeHordeSpawn = Audio::Clip::Load(kLarge);
        }
    }
    // The world is reset first, so its objects go while the folder, players and kinds they may
    // refer to are still in place.
    ~HordeLevel() override
    {
        Engine::World::Reset();
        Engine::SetAssetsFolder({});
        GamePlayer::players.clear();
        Constants::ZombieDefs.clear();
    }

    // An unknown chapter fails the test and gives null, so callers can still check the result.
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
            // The order of the conditions matters: a cookie is recorded only once its source has a
            // clip, so a sound seen too early is still reported by a later call.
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

    // Skips the damage path: it zeroes the health and raises the killed event directly, so no hit
    // effects or damage rules come into play.
    static void Kill(Thief& zombie)
    {
        zombie.health = 0;
        zombie.RaiseOnKilled();
    }
    // Returns a copy of the list, so a test can kill zombies while looping over it.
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
    // Cookies of sounds already reported. They are kept for the whole test, so a sound that plays
    // on for many frames is listed once.
    std::set<int> heardCookies_;
};

}  // namespace TestSupport
