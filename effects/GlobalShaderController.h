#pragma once
// The colour grade of a whole level: each preset tints zombies, masks, props, the van, the
// environment and the sky, adjusts the environment's hue, brightness, contrast and saturation
// and brings scene objects that go with the look. Applying one writes the global shader values
// named "_WNXQGS_..." that the game's shaders read; they hold until the next preset is applied.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

// A preset, authored as a component on an object of the level scene (usually a child of the
// controller's object).
class GlobalShaderPreset final : public Engine::Component
{
public:
    static constexpr glm::vec4 kGrey{0.5f, 0.5f, 0.5f, 1.0f};

    bool UseZombieColorTint = false;
    glm::vec4 ZombieColorTint = kGrey;
    float ZombieTintIntensity = 1;
    float ZombieLPImpact = 1;
    bool UseMaskColorTint = false;
    glm::vec4 MaskColorTint = kGrey;
    float MaskTintIntensity = 1;
    float MaskLPImpact = 1;
    bool UsePropColorTint = false;
    glm::vec4 PropColorTint = kGrey;
    float PropTintIntensity = 1;
    bool UseVanColorTint = false;
    glm::vec4 VanColorTint = kGrey;
    glm::vec4 VanColorTintMultiplier = kGrey;
    float VanTintIntensity = 1;
    bool UseSkyboxColorTint = false;
    glm::vec4 SkyboxColorTint = kGrey;
    float SkyboxTintIntensity = 1;
    bool UseEnvColorTint = false;
    glm::vec4 EnvColorTint = kGrey;
    float EnvTintIntensity = 1;
    bool UseEnvHBCS = false;
    float EnvHue = 0;
    float EnvBrightness = 0;
    float EnvContrast = 1;
    float EnvSaturation = 1;
    // Template names of the objects that belong to the look.
    std::vector<std::string> sceneObjects;
    // One per template of the last instantiation; empty where the template was missing.
    std::vector<Engine::Handle<Engine::GameObject>> sceneObjectInstances;

    void ApplyGlobalValues() const;
    // Replaces the objects of an earlier instantiation.
    void InstantiateSceneObjects();
    // Objects already gone with their scene are skipped.
    void DestroySceneObjectInstances();

    // Scene properties: every field above by its name (flags true/false, colours "r,g,b,a"),
    // sceneObjects as a ';'-separated list of template names.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// One per level scene: the presets the level may use and the one it shows.
class GlobalShaderController final : public Engine::Component
{
public:
    // The controller of the loaded level, or null.
    static GlobalShaderController* instance();
    // Registers "GlobalShaderController" and "GlobalShaderPreset".
    static void Connect();

    std::vector<Engine::Handle<GlobalShaderPreset>> presets;
    Engine::Handle<GlobalShaderPreset> preset;

    // A uniformly random one of `presets`; with none the scene's choice stays.
    void PickRandomShaderPreset();
    void ApplyShaderPreset();
    void InstantiateSceneObjects();
    void DestroySceneObjectInstances();

    // Scene properties: presets (';'-separated child paths), preset (a child path).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string presetsText_;
    std::string presetPath_;
};
