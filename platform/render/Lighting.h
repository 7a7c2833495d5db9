#pragma once
// Lights, the scene-wide lighting settings (skybox, ambient light, fog) and full-screen image
// passes that a camera's object carries.

#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"

namespace Render
{
enum class LightType : std::uint8_t
{
    Directional,
    Point,
    Spot,
};

class Light final : public Engine::Component
{
public:
    LightType type = LightType::Directional;
    glm::vec4 color{1.0f};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    bool shadows = false;

    // Scene properties: type=directional|point|spot, intensity, range, spotAngle,
    // color=r,g,b,a, shadows=<bool>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// Throws its material's picture onto what lies below it, as a decal of `orthographicSize`
// (half its width) around the object; the material's "_Color" tints it.
class Projector final : public Engine::Component
{
public:
    MaterialPtr material = std::make_shared<Material>("Projector", "Projector/Decal");
    float orthographicSize = 1;

    Projector() = default;
    // A copy shares the material, as every object made from one template does.
    Projector(const Projector& other) = default;

    // Scene properties: size, color=r,g,b,a, texture=<image file under the assets> (the
    // picture it throws).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// Lighting of the whole world; back to the defaults with each world.
class RenderSettings
{
public:
    static const MaterialPtr& skybox();
    static void SetSkybox(MaterialPtr material);
    static glm::vec4 ambientLight();
    static void SetAmbientLight(glm::vec4 color);
    static bool fog();
    static void SetFog(bool on);
    static glm::vec4 fogColor();
    static void SetFogColor(glm::vec4 color);
    static float fogDensity();
    static void SetFogDensity(float density);
};

// The sky a camera draws behind everything in place of the scene-wide one.
class Skybox final : public Engine::Component
{
public:
    MaterialPtr material;
};

// A full-screen pass drawn after the camera on the same object, with its material and the
// numeric settings of its kind (effect components derive from it or carry one).
class ImagePass : public Engine::Component
{
public:
    const MaterialPtr& material() const { return material_; }
    void SetMaterial(MaterialPtr material) { material_ = std::move(material); }
    // Settings by name; 0 for one never set.
    void SetSetting(std::string_view name, float value);
    float GetSetting(std::string_view name) const;
    // Scene properties: any name=number is a setting.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // Each frame the camera on the same object has rendered, while the pass is enabled: turns
    // the finished picture into the one shown. Headless pictures have sizes, no pixels.
    virtual void OnRenderImage(const RenderTexture& source, RenderTexture& destination)
    {
        (void)source;
        (void)destination;
    }

private:
    MaterialPtr material_;
    PropertySheet settings_;
};

}  // namespace Render
