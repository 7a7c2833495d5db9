#pragma once
// The menu scene's core on the stand-in server on the virtual clock: the services as the game
// assembles them, the templates of the long-lived objects, and a core booted to its ready point.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GameData.h"
#include "data/MapInfo.h"
#include "data/TextBible.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "foundation/ResourceManager.h"
#include "frontend/Core.h"
#include "game/GameFlowComponents.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateManager.h"
#include "hud/HudComponents.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "server/EconomyCommands.h"
#include "services/Dataset.h"
#include "services/Meta.h"

namespace TestSupport
{
class CoreFixture : public ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        HoldoutServer::EconomyCommands::Install(*records_, *core_);
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        FE::RegisterFrontEndComponentTypes();
        RegisterAnimStateBehaviours();
        FE::Core::Templates templates;
        templates.textService = []
        {
            Engine::GameObject* object = Engine::GameObject::Create("TextBible");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                            std::vector<std::string>{"en-GB"});
        };
        templates.gameData = [this]
        {
            Engine::GameObject* object = Engine::GameObject::Create("GameData");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<PlayerProfile>()->SetEnabled(false);
            GameData* data = object->AddComponent<GameData>();
            data->OnInitialised.Add([this] { ++initialised_; });
        };
        FE::Core::SetTemplates(std::move(templates));
    }
    void TearDown() override
    {
        FE::Core::SetTemplates({});
        FE::Core::startFirstTimeTutorial = true;
        Matchmaking::matchDescription.reset();
        ProfileServerFixture::TearDown();
    }

    // The services as the game assembles them, and a menu scene's core booted to its ready
    // point (the game data made by its template, the profile on it).
    FE::Core& Boot(bool tutorialStart)
    {
        FE::Core& core = StartCore(tutorialStart);
        EXPECT_TRUE(RunUntil([&core] { return core.ready; }));
        return core;
    }
    // The same, not waiting for anything.
    FE::Core& StartCore(bool tutorialStart)
    {
        StartServices(tutorialStart);
        FE::Core* core = Engine::GameObject::Create("FrontEnd")->AddComponent<FE::Core>();
        EXPECT_EQ(FE::Core::instance(), core);
        return *core;
    }
    // The services as the game assembles them, without a core.
    // `connection` null uses the in-process host.
    void StartServices(bool tutorialStart, std::shared_ptr<Kv4::ServerConnection> connection = {})
    {
        FE::Core::startFirstTimeTutorial = tutorialStart;
        Kv4::ServerMessenger& messenger = StartMessenger(std::move(connection));
        Engine::DontDestroyOnLoad(services_);
        hub_ = services_->AddComponent<Kv4::Meta>();
        Engine::GameObject* userObject = Engine::GameObject::Create("user data");
        userObject->transform()->SetParent(services_->transform());
        Kv4::Dataset::Settings user;
        user.messenger = &messenger;
        user_ = userObject->AddComponent<Kv4::Dataset>(user);
        Engine::GameObject* tuningObject = Engine::GameObject::Create("tuning");
        tuningObject->transform()->SetParent(services_->transform());
        Kv4::Dataset::Settings tuning;
        tuning.model = "tuning";
        tuning.uniqueId = "tuning";
        tuning.readOnly = true;
        tuning.allowNew = false;
        tuning.messenger = &messenger;
        hub_->tuningData = tuningObject->AddComponent<Kv4::Dataset>(tuning);
    }

    Kv4::Meta* hub_ = nullptr;
    int initialised_ = 0;
};
}  // namespace TestSupport
