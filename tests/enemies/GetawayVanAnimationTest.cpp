/*
 * Checks what the van shows in the loaded "Docks" level: upgrade parts, reactions to loss and gain
 * of health, shader values, random draws and door swings. The fixture writes the chapter data,
 * loads the level, takes the visuals from the GetawayVan instance and swaps in two effect
 * templates that count themselves as they wake. Tests then call the visuals directly, giving
 * health as a fraction of the maximum, and run frames at 30 a second until the timed changes have
 * played out. A reaction depends on the fraction given before, so the order of the calls within a
 * test matters.
 */
#include "enemies/GetawayVanAnimation.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/GameDataManager.h"
#include "data/MapInfo.h"
#include "effects/AudioController.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "game/GameFlowComponents.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using Door = GetawayVanAnimation::DoorType;

// Counts the instances of an effect template as they wake.
class FxCounter final : public Engine::Component
{
public:
    // Static, as the copies are made by the visuals and no test holds them. It outlives a test, so
    // the fixture clears it.
    static inline std::map<std::string, int> woken;

protected:
    // A copy is named after its template, with a mark of its own after the name.
    void Awake() override
    {
        // Only two templates carry this component, so a name without the hit prefix must belong to
        // a heal copy.
        ++woken[gameObject()->name().starts_with("HitFx") ? "HitFx" : "HealFx"];
    }
};

// The visuals of the built-in level "Docks" van, with a hit and a heal template of their own.
class VanVisualsTest : public TestSupport::FreshWorld
{
protected:
    VanVisualsTest()
    {
        // The component types have to be registered before the scene loads, or its objects could
        // not be built with them.
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        Constants::LoadMaps();
        AudioController::FindOrLoad();
        auto& c = GameDataManager::instance()->chapterData();
        // Written before the level loads, because the visuals read the bought upgrades as the
        // stage starts.
        c.vanHealth = 50;
        c.vanMaxHealth = 100;
        c.vanHealthBoostLevel = 2;
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        World::Step();
        GetawayVan* van = GetawayVan::instance();
        visuals = van != nullptr ? van->vanAnimation() : nullptr;
        if (visuals == nullptr)
        {
            // A constructor cannot use the ASSERT macros, so the failure is recorded here and the
            // tests that need the visuals check the pointer again.
            ADD_FAILURE() << "no van visuals";
            return;
        }
        // Cleared before the templates are made, so each template counts as exactly one wake.
        // After one hit the map holds 2 for "HitFx", and Count gives 2 - 1 = 1.
        FxCounter::woken.clear();
        hitTemplate = GameObject::Create("HitFx");
        hitTemplate->AddComponent<FxCounter>();
        healTemplate = GameObject::Create("HealFx");
        healTemplate->AddComponent<FxCounter>();
        visuals->hitPrefab = hitTemplate;
        visuals->healPrefab = healTemplate;
    }

    Engine::Transform* Part(std::string_view path) const
    {
        return visuals->transform()->Find(path);
    }
    // Instances of a template, the template itself not counted.
    static int Count(const std::string& name) { return FxCounter::woken[name] - 1; }
    glm::vec4 BodyMaterial(std::string_view property) const
    {
        // The first renderer stands for the whole body.
        return visuals->vanPartsRenderers.front()->material()->GetColor(property);
    }

    GetawayVanAnimation* visuals = nullptr;
    GameObject* hitTemplate = nullptr;
    GameObject* healTemplate = nullptr;
};

TEST_F(VanVisualsTest, AStageStartsWithTheWholeBodyAndTheBoughtUpgrades)
{
    ASSERT_NE(visuals, nullptr);
    // Health 50 of 100, yet the body shows full health until the health changes.
    EXPECT_EQ(visuals->vanPivot->position(), Part("Van/BodyFull")->position());
    EXPECT_FALSE(Part("Van/Pivot/Damage/Dents")->gameObject()->activeSelf());
    EXPECT_EQ(BodyMaterial(GetawayVanAnimation::VAN_SHADER_TINT), visuals->vanTint);
    // Levels count from zero and part names from one, so level 2 shows Armour3.
    EXPECT_TRUE(Part("Van/Pivot/Upgrades/Armour3")->gameObject()->activeSelf());
    EXPECT_FALSE(Part("Van/Pivot/Upgrades/Armour1")->gameObject()->activeSelf());
    EXPECT_FALSE(Part("Van/Pivot/Upgrades/Spikes1")->gameObject()->activeSelf());
}

TEST_F(VanVisualsTest, UpgradeLevelsShowOneSetAndOutOfRangeLevelsHideThemAll)
{
    ASSERT_NE(visuals, nullptr);
    const auto& chapter = GameDataManager::instance()->chapterData();
    struct Case
    {
        int level;
        const char* shown;  // null: none
    };
    for (const Case& c :
         {Case{0, "Spikes1"}, Case{3, "Spikes4"}, Case{-1, nullptr}, Case{4, nullptr}})
    {
        SCOPED_TRACE(c.level);
        visuals->ShowDamageReflectUpdgrade(c.level);
        // The call also stores the level in the chapter data, and stores it unclamped: -1 and 4
        // are kept as given though they show nothing.
        EXPECT_EQ(chapter.vanDamageReflectLevel, c.level);
        for (const char* name : {"Spikes1", "Spikes2", "Spikes3", "Spikes4"})
        {
            // The null check comes first, since a std::string cannot be built from a null pointer.
            const bool want = c.shown != nullptr && std::string(c.shown) == name;
            EXPECT_EQ(Part(std::string("Van/Pivot/Upgrades/") + name)->gameObject()->activeSelf(),
                      want)
                << name;
        }
        // The other kind is left as it was.
        EXPECT_TRUE(Part("Van/Pivot/Upgrades/Armour3")->gameObject()->activeSelf());
    }
}

TEST_F(VanVisualsTest, ALossShowsTheHitAndAGainTheHealOnceEach)
{
    ASSERT_NE(visuals, nullptr);
    const glm::vec3 front = Part("Van/Pivot/HitLocator")->position() + glm::vec3(0, 0, 4);
    // The visuals start from full health, so 0.5 counts as a loss.
    visuals->TakeDamage(0.5f, front);
    visuals->TakeDamage(0.5f, front);  // the same fraction again: nothing more
    EXPECT_EQ(Count("HitFx"), 1);
    EXPECT_EQ(Count("HealFx"), 0);
    EXPECT_TRUE(visuals->_isDamaging);
    // The tint is a passing flash, so it is sampled after a few frames, while it still shows.
    World::RunFrames(5);
    const glm::vec4 hitTint = BodyMaterial(GetawayVanAnimation::VAN_SHADER_TINT);
    EXPECT_GT(hitTint.r, hitTint.g);  // towards the hit colour

    // Halfway to the wrecked placement, dents showing, darker, the bar half red.
    const glm::vec3 full = Part("Van/BodyFull")->position();
    const glm::vec3 wrecked = Part("Van/BodyWrecked")->position();
    // 45 frames after the hit, or 1.5 s, the body has settled. Half health puts it at the midpoint
    // of the two placements, and smoke is not yet due.
    World::RunFrames(40);
    EXPECT_LT(glm::distance(visuals->vanPivot->position(), (full + wrecked) * 0.5f), 1e-4f);
    EXPECT_TRUE(Part("Van/Pivot/Damage/Dents")->gameObject()->activeSelf());
    EXPECT_FALSE(Part("Van/Pivot/Damage/Smoke")->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 0.5f);
    EXPECT_EQ(Render::Shader::GetGlobalColor("_WNXQGS_VanHealthColor"),
              glm::vec4(0.5f, 0.5f, 0, 1));

    // Up from 0.5 to 0.9 is a gain, which ends the damaging state at once, before a frame has run.
    visuals->TakeDamage(0.9f);
    EXPECT_EQ(Count("HealFx"), 1);
    EXPECT_FALSE(visuals->_isDamaging);
    World::RunFrames(5);
    const glm::vec4 healTint = BodyMaterial(GetawayVanAnimation::VAN_SHADER_TINT);
    EXPECT_GT(healTint.g, healTint.r);  // towards the heal colour
    visuals->TakeDamage(0.9f);
    EXPECT_EQ(Count("HealFx"), 1);
}

TEST_F(VanVisualsTest, HitsLandOnTheShellOrAtTheLocatorWhenTheRayMissesIt)
{
    ASSERT_NE(visuals, nullptr);
    const glm::vec3 locator = Part("Van/Pivot/HitLocator")->position();
    auto hitPosition = [&]
    {
        // Read from the material on each call, so the lambda gives the position of the latest hit.
        // The shader value has four components, of which the first three are the point.
        return glm::vec3(visuals->vanPartsRenderers.front()->material()->values().GetVector(
            Render::Shader::PropertyToID(GetawayVanAnimation::VAN_SHADER_HIT_POSITION)));
    };
    // From 4 units in front: on the shell's front face, 2.5 from its centre.
    visuals->TakeDamage(0.8f, locator + glm::vec3(0, 0, 4));
    EXPECT_NEAR(hitPosition().z, Part("Van/Pivot/Body")->position().z + 2.5f, 1e-3f);
    // From 30 units away the 10-unit ray never reaches the shell: the hit is where the locator
    // stood (the body then sinks further).
    const glm::vec3 standing = Part("Van/Pivot/HitLocator")->position();
    // 0.6 is below the 0.8 of the first hit; an equal fraction would be ignored and leave the old
    // position in place.
    visuals->TakeDamage(0.6f, standing + glm::vec3(0, 0, 30));
    EXPECT_LT(glm::distance(hitPosition(), standing), 1e-4f);
}

TEST_F(VanVisualsTest, DrawsStayInTheirRangesAndEqualVibratoBoundsGiveThatValue)
{
    GetawayVanAnimation::VanShakeSettings shake;
    GetawayVanAnimation::VanPunchSettings punch;
    shake.xMin = 1;
    shake.xMax = 3;
    punch.vibratoMin = 2;
    punch.vibratoMax = 5;
    // The draws are random, so each range is sampled fifty times.
    for (int i = 0; i < 50; ++i)
    {
        // The shake's vibrato bounds keep their defaults, which are equal, so there is nothing to
        // draw between.
        EXPECT_EQ(shake.vibrato(), 1);
        const float x = shake.shakeX();
        EXPECT_TRUE(x >= 1 && x <= 3) << x;
        const int v = punch.vibrato();
        // The whole-number draw leaves out its upper bound: 2 to 5 gives 2, 3 or 4. The float draw
        // above may reach its maximum.
        EXPECT_TRUE(v >= 2 && v < 5) << v;
        EXPECT_EQ(shake.shakeVectorXY().z, 0.0f);
    }
}

TEST_F(VanVisualsTest, DoorsOpenCloseAndOpenAndCloseWithTheirTimes)
{
    ASSERT_NE(visuals, nullptr);
    Engine::Transform* left = Part("Van/Pivot/LeftDoor");
    visuals->OpenDoor(Door::Left);
    World::RunFrames(16);  // 0.5 s
    // 280 degrees is the same turn as -80, the mirror of the right door's 80.
    EXPECT_LT(glm::distance(left->localEulerAngles(), glm::vec3(0, 280, 0)), 1e-2f);
    visuals->CloseDoor(Door::Left);
    World::RunFrames(8);  // 0.25 s
    // A closed door has no rotation, which leaves the quaternion's x, y and z at zero. Euler
    // angles could read as 0 or 360 for the same pose.
    EXPECT_LT(glm::length(glm::vec3(left->localRotation().x, left->localRotation().y,
                                    left->localRotation().z)),
              1e-4f);

    Engine::Transform* right = Part("Van/Pivot/RightDoor");
    visuals->OpenAndCloseDoor(Door::Right);
    // 22 frames are about 0.73 s: past the 0.5 s of opening and still within the pause. The 16
    // after them bring it to about 1.27 s, which covers the rest of the pause and the 0.25 s of
    // closing.
    World::RunFrames(22);  // opened, pausing
    EXPECT_LT(glm::distance(right->localEulerAngles(), glm::vec3(0, 80, 0)), 1e-2f);
    World::RunFrames(16);  // closed again
    EXPECT_LT(glm::length(glm::vec3(right->localRotation().x, right->localRotation().y,
                                    right->localRotation().z)),
              1e-4f);
}

}  // namespace
