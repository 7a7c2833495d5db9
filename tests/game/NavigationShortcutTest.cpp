#include <gtest/gtest.h>

#include "game/EnemyServices.h"
#include "game/LevelMarkers.h"
#include "game/NavigationShortcut.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

// Records what the passage asks of the zombie.
class RecordingPassenger final : public Engine::Component, public GameFlow::ShortcutPassenger
{
public:
    void StartShortcut(GameObject* thiefHolder) override
    {
        calls.push_back({"start", thiefHolder});
    }
    void EndShortcut(GameFlow::CoverPoint* newCover) override
    {
        calls.push_back({"end", newCover != nullptr ? newCover->gameObject() : nullptr});
    }
    // Kept in call order, so one comparison checks both the sequence and the objects passed.
    std::vector<std::pair<std::string, GameObject*>> calls;
};

class NavigationShortcutTest : public TestSupport::FreshWorld
{
};

TEST_F(NavigationShortcutTest, CarriesTheZombieFromItsEntranceToTheExitCover)
{
    GameObject* doorIn = GameObject::Create("DoorIn");
    GameObject* doorOut = GameObject::Create("DoorOut");
    GameObject* lift = GameObject::Create("Lift");
    GameObject* exit = GameObject::Create("ExitCover");
    exit->AddComponent<GameFlow::CoverPoint>();
    auto* shortcut = GameObject::Create("Shortcut")->AddComponent<GameFlow::NavigationShortcut>();
    doorOut->transform()->SetParent(shortcut->transform());
    doorOut->SetActive(false);
    // DoorOut is already inactive here, and its name must still be found.
    for (const auto& [key, value] :
         {std::pair{"deactivateStart", "DoorIn"}, std::pair{"activateEnd", "DoorOut"},
          std::pair{"thiefHolder", "Lift"}, std::pair{"thiefEndCover", "ExitCover"}})
    {
        ASSERT_TRUE(shortcut->SetSceneProperty(key, value)) << key;
    }
    // An unknown key is refused by the return value.
    EXPECT_FALSE(shortcut->SetSceneProperty("speed", "2"));
    Engine::World::Step();

    // Before anyone arrives, the end of the animation only switches the exit's objects.
    auto* zombie = GameObject::Create("Zombie")->AddComponent<RecordingPassenger>();
    shortcut->EndShortcut();
    EXPECT_TRUE(doorOut->activeSelf());
    EXPECT_TRUE(zombie->calls.empty());
    // Reset so that the second EndShortcut has to switch it on by itself.
    doorOut->SetActive(false);

    shortcut->ThiefArrived(zombie->gameObject());
    EXPECT_FALSE(doorIn->activeSelf());
    EXPECT_EQ(shortcut->thief(), zombie->gameObject());
    shortcut->EndShortcut();
    EXPECT_TRUE(doorOut->activeSelf());
    using Calls = std::vector<std::pair<std::string, GameObject*>>;
    EXPECT_EQ(zombie->calls, (Calls{{"start", lift}, {"end", exit}}));

    // A zombie removed during the passage is not called at its end.
    shortcut->ThiefArrived(zombie->gameObject());
    Engine::Destroy(zombie->gameObject());
    // The destruction has taken effect after this frame, while the shortcut has still not ended.
    Engine::World::Step();
    // No expectation follows: the test passes if the call returns without touching the removed
    // zombie.
    shortcut->EndShortcut();
}

}  // namespace
