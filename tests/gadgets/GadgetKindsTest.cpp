// The gadget kinds of the built-in gadgets table on the sniper of Docks: the machine gun is the
// rifle's while its gadget is on, the drone leaves from beside the sniper, and a gadget's
// template resolves once through the level's asset cache, a disguise picking one of its map's
// disguises.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/GadgetData.h"
#include "data/MapInfo.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "data/ToolDefs.h"
#include "effects/HitVFX.h"
#include "effects/StageVFX.h"
#include "gadgets/GadgetComponents.h"
#include "gadgets/GadgetKinds.h"
#include "gadgets/GadgetWheel.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/RifleSeries.h"
#include "game/RunSniperLink.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "support/FreshWorld.h"
#include "support/SceneComponents.h"

namespace
{
using Engine::World;

// Sets up Docks with a playing sniper by hand and checks what single gadgets do to the rifle, the
// wheel and the scene. The fixture registers the component types, loads the tables, loads the
// scene, runs the level's setup to its end and then starts the sniper's. That chain can stop early
// and leave the level or the sniper null, so the tests that use the sniper check it first. Several
// hooks and sources are static, and the tests and the destructor put them back.
class GadgetKindsTest : public TestSupport::FreshWorld
{
protected:
    GadgetKindsTest()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Effects::RegisterHitEffectTypes();
        Gadgets::RegisterComponentTypes();
        // The rifles and the tool table's steps are installed ahead of Load, so they are in place
        // when the tables are read.
        Constants::SniperRifles::Install();
        Constants::InstallToolTableSteps();
        Constants::Load();
        EXPECT_TRUE(GamePlayer::AssemblePlayerList());
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        level = GameController::instance();
        // An ASSERT cannot be used in a constructor because it returns from the function, so the
        // failure is recorded and the setup left by hand.
        if (level == nullptr)
        {
            ADD_FAILURE() << "no level";
            return;
        }
        const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
        // The level's setup is a routine spread over frames, and the sniper is fetched only after
        // it has finished.
        EXPECT_TRUE(World::RunUntil([&] { return !setup.running(); }, 30));
        sniper = SniperPlayer::instance();
        if (sniper != nullptr)
        {
            // The gear is chosen before the sniper's setup starts, since the tests expect a rifle
            // in hand afterwards.
            sniper->gamePlayer->persona.gearID = "r_start";
            // Unlike the level's setup this routine is not waited for. The tests therefore check
            // for the rifle and the wheel before they use them.
            sniper->StartRoutine(sniper->SetupStart());
            sniper->PlayStart();
        }
    }
    ~GadgetKindsTest() override
    {
        // The profile source may point at a Match that lived inside a test, so it is cleared here
        // even when that test ended early on an ASSERT.
        Constants::RunProfile::SetSource(nullptr);
        Constants::Sniper::loadRifles = nullptr;
    }

    GameController* level = nullptr;
    SniperPlayer* sniper = nullptr;
};

TEST_F(GadgetKindsTest, TheMachineGunIsTheRiflesFromItsLaunchToItsSwitchingOff)
{
    ASSERT_TRUE(sniper && sniper->rifle());
    const auto gun = Constants::FindGadget("gadget_machinegun", 0);
    // The cast checks that the table row was built as the machine gun's own kind and not as a
    // plain gadget.
    ASSERT_TRUE(std::dynamic_pointer_cast<Gadgets::MachineGunGadgetData>(gun));
    EXPECT_FALSE(sniper->rifle()->machineGunMode());
    gun->LaunchObject(GamePlayer::kLocalPlayerID, {}, {}, glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(sniper->rifle()->machineGunMode());
    // Called directly instead of letting the wheel run the gadget's time out; the mode must leave
    // the same rifle it was set on.
    gun->OnDeactivated();
    EXPECT_FALSE(sniper->rifle()->machineGunMode());
}

TEST_F(GadgetKindsTest, InRunToolsReachTheSnipersWheelAndRifle)
{
    ASSERT_TRUE(sniper && sniper->rifle() && sniper->gadgetWheel());
    // Installs the source through which a tool's Apply reaches the sniper in play. It is static,
    // so the last line of the test takes it out again.
    RunSniperLink::Install();
    const auto turret = Constants::FindToolById("tool_gadget_turret", 0);
    const auto ricochet = Constants::FindToolById("tool_ricochet", 0);
    ASSERT_TRUE(turret && ricochet);
    turret->Apply();
    const GadgetSlot* slot = sniper->GetGadget(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->productID(), "gadget_turret");
    ricochet->Apply();
    EXPECT_TRUE(sniper->rifle()->ricochetTool);
    Constants::RunSniper::SetSource(nullptr);
}

// The drone leaves from beside the sniper when its slot is switched on, unaimed, and shows until
// its template's life time is over.
TEST_F(GadgetKindsTest, SwitchingTheDroneOnLaunchesItBesideTheSniper)
{
    ASSERT_TRUE(sniper && sniper->gadgetWheel());
    // The -1 names no slot. The index that comes back is used from here on, and a negative one
    // means the gadget was not added.
    const int index = sniper->AddGadget(-1, "gadget_drone", 0);
    ASSERT_GE(index, 0);
    const GadgetSlot* slot = sniper->GetGadget(index);
    ASSERT_TRUE(slot && std::dynamic_pointer_cast<const Gadgets::DroneGadgetData>(slot->constData));
    ASSERT_NE(slot->constData->asset(), nullptr) << "the table's template";
    const auto launched = [] { return TestSupport::InActiveScene<StageVFX>(); };
    // With no stage effect in the scene beforehand, the one found after the activation must be the
    // drone.
    ASSERT_TRUE(launched().empty());

    sniper->ActivateGadget(index, GadgetActivationFlags::None);
    const auto drones = launched();
    ASSERT_EQ(drones.size(), 1u);
    const Engine::Transform* drone = drones[0]->transform();
    // The offset is added along the world's axes and the rotation is none, so the way the sniper
    // faces plays no part.
    EXPECT_EQ(drone->position(), sniper->transform()->position() + Shooter::DRONE_OFFSET);
    EXPECT_EQ(drone->rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_FALSE(slot->isActive) << "a Transient gadget goes straight to its cooldown";
    EXPECT_GT(slot->coolDownTimer, 0.0f);

    // At 30 frames a second a life time of 2 seconds runs 62 frames, two more than needed.
    World::RunFrames(static_cast<int>(drones[0]->lifetime * 30.0f) + 2);
    EXPECT_TRUE(launched().empty()) << "back in its pool";
}

// The match being played, for the disguise's map.
class Match final : public Constants::RunProfile
{
public:
    // Empty until a test sets it; the disguise's map is found by comparing with this scene.
    std::string scene;
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 0; }
    std::string matchScene() const override { return scene; }
};

TEST_F(GadgetKindsTest, ADisguiseResolvesOneOfItsMapsDisguisesOnceElseTheBush)
{
    std::vector<std::string> asked;
    const auto installed = GadgetData::cachedAsset;
    // Replaces the level's asset cache with one that notes each requested name and hands out a new
    // object. It refers to the local list, so the installed function is put back at the end.
    GadgetData::cachedAsset = [&](const std::string& name) -> Engine::GameObject*
    {
        asked.push_back(name);
        return Engine::GameObject::Create(name);
    };
    // Builds a definition from a single table row; the tag is what makes it a disguise.
    const auto rows = [](const std::string& pid)
    {
        Constants::ValueMap values;
        values["class"] = std::string("GadgetData");
        values["pid"] = pid;
        values["tag"] = std::string("disguise");
        auto g = std::make_shared<Gadgets::GadgetData>();
        g->Update(values);
        return g;
    };

    // Without a match there is no map to take a disguise from.
    const auto plain = rows("a");
    plain->Preload();
    ASSERT_EQ(asked, std::vector<std::string>{"BushGadget"});

    Match match;
    Constants::RunProfile::SetSource(&match);
    const auto docks = Constants::GetMapInfo("Docks", false);
    ASSERT_TRUE(docks);
    // The map is recognised by its scene file, so the match has to report exactly that one.
    match.scene = docks->SceneFile;
    const auto disguised = rows("b");
    disguised->Preload();
    disguised->Preload();
    ASSERT_TRUE(disguised->asset());
    // One request came from the plain row and one from this row's first Preload; the second
    // Preload and asset() added none.
    ASSERT_EQ(asked.size(), 2u);  // resolved once
    ASSERT_FALSE(docks->Disguises.empty());
    // Which of the map's disguises is picked is left open, only that it is one of them.
    EXPECT_NE(std::find(docks->Disguises.begin(), docks->Disguises.end(), asked[1]),
              docks->Disguises.end());
    GadgetData::cachedAsset = installed;
}
}  // namespace
