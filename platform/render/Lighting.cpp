/*
 * Holds the scene-wide render settings and fills lights, image passes and projectors from the key
 * and value text of scene properties. The settings live in one static object behind
 * RenderSettings, whose first use registers a handler that puts the defaults back. The
 * SetSceneProperty methods answer false for text they cannot read. RegisterComponentTypes ties the
 * rendering classes to the names that scenes use.
 */
#include "platform/render/Lighting.h"

#include <cmath>
#include <filesystem>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/image/Image.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

namespace Render
{
namespace
{
struct Settings
{
    MaterialPtr skybox;
    glm::vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    bool fog = false;
    glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.01f;
};

Settings& TheSettings()
{
    static Settings settings;
    // Registered once, at the first call. The step itself is empty; the handler assigns a fresh
    // Settings, which also lets go of the skybox material.
    static const int registration = Engine::FrameSystems::Add(Engine::FramePhase::Render, 1000, {},
                                                              [] { settings = Settings(); });
    (void)registration;
    return settings;
}

}  // namespace

bool Light::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "type")
    {
        static constexpr std::pair<std::string_view, LightType> kTypes[] = {
            {"directional", LightType::Directional},
            {"point", LightType::Point},
            {"spot", LightType::Spot}};
        // Names are matched exactly, so "Point" is refused and the light keeps its type.
        for (const auto& [name, t] : kTypes)
        {
            if (value == name)
            {
                type = t;
                return true;
            }
        }
        return false;
    }
    if (key == "shadows" && (value == "true" || value == "false"))
    {
        shadows = value == "true";
        return true;
    }
    if (key == "color")
    {
        return Engine::PropertyText::ReadVector4(value, color);
    }
    // An unknown key leaves the pointer null, and so does shadows with a value other than true or
    // false.
    float* field = key == "intensity"   ? &intensity
                   : key == "range"     ? &range
                   : key == "spotAngle" ? &spotAngle
                                        : nullptr;
    return field != nullptr && Engine::PropertyText::ReadFinite(value, *field) && *field >= 0;
}

const MaterialPtr& RenderSettings::skybox()
{
    // This refers to the shared object itself, so copy the pointer to keep the material past the
    // next SetSkybox.
    return TheSettings().skybox;
}
void RenderSettings::SetSkybox(MaterialPtr material)
{
    TheSettings().skybox = std::move(material);
}
glm::vec4 RenderSettings::ambientLight()
{
    return TheSettings().ambient;
}
void RenderSettings::SetAmbientLight(glm::vec4 color)
{
    TheSettings().ambient = color;
}
bool RenderSettings::fog()
{
    return TheSettings().fog;
}
void RenderSettings::SetFog(bool on)
{
    TheSettings().fog = on;
}
glm::vec4 RenderSettings::fogColor()
{
    return TheSettings().fogColor;
}
void RenderSettings::SetFogColor(glm::vec4 color)
{
    TheSettings().fogColor = color;
}
float RenderSettings::fogDensity()
{
    return TheSettings().fogDensity;
}
void RenderSettings::SetFogDensity(float density)
{
    // A negative, infinite or NaN density does not keep the old value but is stored as 0, as -0.5
    // would be.
    TheSettings().fogDensity = std::isfinite(density) && density >= 0 ? density : 0.0f;
}

void ImagePass::SetSetting(std::string_view name, float value)
{
    settings_.SetFloat(Shader::PropertyToID(name), value);
}

float ImagePass::GetSetting(std::string_view name) const
{
    return settings_.GetFloat(Shader::PropertyToID(name));
}

bool ImagePass::SetSceneProperty(std::string_view key, std::string_view value)
{
    float v = 0;
    if (!Engine::PropertyText::ReadFinite(value, v))
    {
        return false;
    }
    // Every key is taken as a setting's name, so only the value decides success. GetSetting finds
    // it through the same property id.
    SetSetting(key, v);
    return true;
}

bool Projector::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "size")
    {
        return Engine::PropertyText::ReadNonNegative(value, orthographicSize);
    }
    if (key == "color")
    {
        // Read into a local first, so the material changes only when the whole colour was read.
        glm::vec4 c{1.0f};
        if (!Engine::PropertyText::ReadVector4(value, c))
        {
            return false;
        }
        material->SetColor(c);
        return true;
    }
    if (key == "texture")
    {
        const std::optional<std::string> bytes = Engine::Resources::LoadText(value);
        // The view points into bytes, which outlives the decoding. A file that cannot be loaded or
        // decoded ends in false with the texture unchanged.
        const std::optional<::Image::Rgba> image =
            bytes ? ::Image::Decode({reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                     bytes->size()})
                  : std::nullopt;
        if (!image)
        {
            return false;
        }
        // Only the name and size are handed over: textures/blob.png at 64 by 64 becomes "blob",
        // 64, 64.
        material->SetMainTexture(std::make_shared<Texture>(
            std::filesystem::path(value).stem().string(), static_cast<int>(image->width),
            static_cast<int>(image->height)));
        return true;
    }
    return false;
}

void RegisterComponentTypes()
{
    // The strings are what scene files contain, independent of the class names; changing one
    // breaks the scenes that use it.
    Engine::ComponentTypes::Register<Camera>("Camera");
    Engine::ComponentTypes::Register<MeshRenderer>("MeshRenderer");
    Engine::ComponentTypes::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    Engine::ComponentTypes::Register<MeshFilter>("MeshFilter");
    Engine::ComponentTypes::Register<LineRenderer>("LineRenderer");
    Engine::ComponentTypes::Register<Projector>("Projector");
    Engine::ComponentTypes::Register<Light>("Light");
    Engine::ComponentTypes::Register<Skybox>("Skybox");
    Engine::ComponentTypes::Register<ImagePass>("ImagePass");
}

}  // namespace Render
