// The level's shader presets: the global values a preset writes, the random pick, the objects
// that go with a look, and which controller is the level's.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "effects/GlobalShaderController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using Render::Shader;

// Builds preset scenes from plain text values, the way a level's scene data would set them, so the
// tests cover the parsing as well as the result.
class GlobalShaderControllerTest : public TestSupport::FreshWorld
{
protected:
    // A controller over presets named by `names`, each a child with the given properties.
    GlobalShaderController* MakeController(
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
            named,
        const std::string& chosen)
    {
        GameObject* root = GameObject::Create("ShaderPresets");
        // The root stays inactive while it is built, and switching it on comes last, so the
        // controller comes to life with its presets, their values and the choice already in place.
        root->SetActive(false);
        std::string list;
        for (const auto& [name, properties] : named)
        {
            GameObject* child = GameObject::Create(name);
            child->transform()->SetParent(root->transform(), false);
            auto* preset = child->AddComponent<GlobalShaderPreset>();
            for (const auto& [key, value] : properties)
            {
                // This has to be an `EXPECT`: a gtest `ASSERT` returns without a value and does
                // not compile in a method that returns a pointer.
                EXPECT_TRUE(preset->SetSceneProperty(key, value)) << key;
            }
            // Each name is followed by a semicolon, the last one too, so A, B and C become
            // "A;B;C;".
            list += name + ";";
        }
        auto* controller = root->AddComponent<GlobalShaderController>();
        controller->SetSceneProperty("presets", list);
        controller->SetSceneProperty("preset", chosen);
        root->SetActive(true);
        return controller;
    }
};

TEST_F(GlobalShaderControllerTest, ADefaultPresetWritesEveryGlobalValue)
{
    // No properties are set, so every value read below comes from the preset's own field defaults.
    GlobalShaderController* controller = MakeController({{"Plain", {}}}, "Plain");
    ASSERT_EQ(GlobalShaderController::instance(), controller);
    controller->ApplyShaderPreset();

    const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    for (const char* flag :
         {"UseZombieColorTint", "UseMaskColorTint", "UsePropColorTint", "UseVanColorTint",
          "UseEnvColorTint", "UseSkyboxColorTint", "UseEnvHBCS"})
    {
        // The switches reach the shaders as floats, 0 for off and 1 for on, as the next test shows
        // with a switch turned on.
        EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(std::string("_WNXQGS_") + flag), 0.0f) << flag;
    }
    for (const char* one : {"ZombieTintIntensity", "MaskTintIntensity", "PropTintIntensity",
                            "VanTintIntensity", "EnvTintIntensity", "SkyboxTintIntensity",
                            "ZombieLPImpact", "MaskLPImpact", "EnvContrast", "EnvSaturation"})
    {
        EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(std::string("_WNXQGS_") + one), 1.0f) << one;
    }
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_WNXQGS_EnvHue"), 0.0f);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_WNXQGS_EnvBrightness"), 0.0f);
    for (const char* colour : {"ZombieColorTint", "MaskColorTint", "PropColorTint", "VanColorTint",
                               "VanColorTintMultiplier", "EnvColorTint", "SkyboxColorTint"})
    {
        EXPECT_EQ(Shader::GetGlobalColor(std::string("_WNXQGS_") + colour), grey) << colour;
    }
}

TEST_F(GlobalShaderControllerTest, APresetsSceneValuesReachTheShaders)
{
    GlobalShaderController* controller = MakeController({{"Night",
                                                          {{"UseZombieColorTint", "true"},
                                                           {"ZombieColorTint", "0.4,0.6,1,1"},
                                                           {"EnvBrightness", "-0.3"}}}},
                                                        "Night");
    controller->ApplyShaderPreset();
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_WNXQGS_UseZombieColorTint"), 1.0f);
    EXPECT_EQ(Shader::GetGlobalColor("_WNXQGS_ZombieColorTint"), glm::vec4(0.4f, 0.6f, 1, 1));
    // A negative value passes through as it is, with no clamping at zero.
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_WNXQGS_EnvBrightness"), -0.3f);

    // Setting properties needs no game object. A value that does not parse or an unknown name
    // returns false, and the refused colour keeps its grey default.
    GlobalShaderPreset bad;
    EXPECT_FALSE(bad.SetSceneProperty("ZombieColorTint", "red"));
    EXPECT_FALSE(bad.SetSceneProperty("UseEnvHBCS", "maybe"));
    EXPECT_FALSE(bad.SetSceneProperty("NoSuchField", "1"));
    EXPECT_EQ(bad.ZombieColorTint, GlobalShaderPreset::kGrey);
}

TEST_F(GlobalShaderControllerTest, TheRandomPickIsOneOfTheLevelsPresets)
{
    // No preset is chosen by name here, so the pick itself has to fill `preset`, and with a single
    // entry it can only be that one.
    GlobalShaderController* single = MakeController({{"Only", {}}}, "");
    for (int i = 0; i < 5; ++i)
    {
        single->PickRandomShaderPreset();
        ASSERT_NE(single->preset.get(), nullptr);
        EXPECT_EQ(single->preset->gameObject()->name(), "Only");
    }

    // The reset ends the first scene, so `single` must not be used after this line.
    World::Reset();
    GlobalShaderController* many = MakeController({{"A", {}}, {"B", {}}, {"C", {}}}, "A");
    std::set<std::string> picked;
    // With even odds, the chance that 40 draws miss one of the three presets is about 3 *
    // (2/3)^40, or less than one in a million.
    for (int i = 0; i < 40; ++i)
    {
        many->PickRandomShaderPreset();
        picked.insert(many->preset->gameObject()->name());
    }
    EXPECT_EQ(picked, (std::set<std::string>{"A", "B", "C"}));

    many->presets.clear();
    GlobalShaderPreset* before = many->preset.get();
    many->PickRandomShaderPreset();
    EXPECT_EQ(many->preset.get(), before);  // with no list the scene's choice stays
}

TEST_F(GlobalShaderControllerTest, ALooksObjectsAreMadeOnceAndForgottenWithTheirScene)
{
    // The template's builder does nothing, as the test only needs an object that can be made and
    // destroyed. The second name in the list below is left unregistered on purpose.
    Engine::Resources::RegisterTemplate("PresetFog", [](GameObject&) {});
    GlobalShaderController* controller =
        MakeController({{"Foggy", {{"sceneObjects", "PresetFog;NoSuchTemplate"}}}}, "Foggy");
    GlobalShaderPreset* preset = controller->preset.get();

    controller->InstantiateSceneObjects();
    // The unknown template keeps its place as an empty handle, so the instances stay in step with
    // the list of names.
    ASSERT_EQ(preset->sceneObjectInstances.size(), 2u);
    // A handle turns empty once its object is destroyed, so the first object can still be asked
    // about after the second call has replaced it.
    const Engine::Handle<GameObject> first = preset->sceneObjectInstances[0];
    ASSERT_TRUE(first);
    EXPECT_FALSE(preset->sceneObjectInstances[1]);

    controller->InstantiateSceneObjects();
    World::Step();
    EXPECT_FALSE(first);  // the first set was destroyed
    ASSERT_TRUE(preset->sceneObjectInstances[0]);

    // An object already gone is passed over.
    Engine::Destroy(preset->sceneObjectInstances[0].get());
    World::Step();
    // The list still has its entries, but the object behind the first is gone; the call has to
    // step over it and still leave the list empty.
    controller->DestroySceneObjectInstances();
    EXPECT_TRUE(preset->sceneObjectInstances.empty());
}

TEST_F(GlobalShaderControllerTest, TheFirstLiveControllerIsTheLevelsUntilItGoes)
{
    GlobalShaderController* first = MakeController({{"A", {}}}, "A");
    GlobalShaderController* second = MakeController({{"B", {}}}, "B");
    EXPECT_EQ(GlobalShaderController::instance(), first);
    Engine::Destroy(first->gameObject());
    World::Step();
    // The second controller is alive but does not move up, so the level is left without one.
    EXPECT_EQ(GlobalShaderController::instance(), nullptr);
    (void)second;
}

}  // namespace
