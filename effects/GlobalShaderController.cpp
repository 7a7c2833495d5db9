/*
 * Writes a chosen set of tint and colour values into the global shader values, and makes or
 * removes the scene objects that go with the set. Scene properties fill each preset's fields by
 * name. The controller stores its own properties as paths and resolves them to presets when it
 * awakes, so it has no preset to work on before then. Picking a random preset only changes which
 * one is current; applying its values and creating its objects are separate calls, and each does
 * nothing while no preset is current.
 */
#include "effects/GlobalShaderController.h"

#include <array>
#include <utility>
#include <variant>

#include "foundation/ArrayEx.h"
#include "foundation/Debug.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/render/Material.h"

namespace
{
using Field = std::variant<bool GlobalShaderPreset::*, float GlobalShaderPreset::*,
                           glm::vec4 GlobalShaderPreset::*>;
using P = GlobalShaderPreset;

// The global values in the order they are written, with the field each one takes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kNames{{
    {"_WNXQGS_UseZombieColorTint", "UseZombieColorTint"},
    {"_WNXQGS_ZombieTintIntensity", "ZombieTintIntensity"},
    {"_WNXQGS_ZombieColorTint", "ZombieColorTint"},
    {"_WNXQGS_ZombieLPImpact", "ZombieLPImpact"},
    {"_WNXQGS_UseMaskColorTint", "UseMaskColorTint"},
    {"_WNXQGS_MaskTintIntensity", "MaskTintIntensity"},
    {"_WNXQGS_MaskColorTint", "MaskColorTint"},
    {"_WNXQGS_MaskLPImpact", "MaskLPImpact"},
    {"_WNXQGS_UsePropColorTint", "UsePropColorTint"},
    {"_WNXQGS_PropTintIntensity", "PropTintIntensity"},
    {"_WNXQGS_PropColorTint", "PropColorTint"},
    {"_WNXQGS_UseVanColorTint", "UseVanColorTint"},
    {"_WNXQGS_VanTintIntensity", "VanTintIntensity"},
    {"_WNXQGS_VanColorTint", "VanColorTint"},
    {"_WNXQGS_VanColorTintMultiplier", "VanColorTintMultiplier"},
    {"_WNXQGS_UseEnvColorTint", "UseEnvColorTint"},
    {"_WNXQGS_EnvTintIntensity", "EnvTintIntensity"},
    {"_WNXQGS_EnvColorTint", "EnvColorTint"},
    {"_WNXQGS_UseSkyboxColorTint", "UseSkyboxColorTint"},
    {"_WNXQGS_SkyboxTintIntensity", "SkyboxTintIntensity"},
    {"_WNXQGS_SkyboxColorTint", "SkyboxColorTint"},
    {"_WNXQGS_UseEnvHBCS", "UseEnvHBCS"},
    {"_WNXQGS_EnvHue", "EnvHue"},
    {"_WNXQGS_EnvBrightness", "EnvBrightness"},
    {"_WNXQGS_EnvSaturation", "EnvSaturation"},
    {"_WNXQGS_EnvContrast", "EnvContrast"},
}};

// Entry i here belongs to entry i of kNames, so both lists must keep the same order and length. A
// swapped pair would write one field under another's shader name. A missing last entry would still
// compile, leaving a null member pointer that the loops below would follow.
const std::array<Field, 26> kFields{
    &P::UseZombieColorTint,
    &P::ZombieTintIntensity,
    &P::ZombieColorTint,
    &P::ZombieLPImpact,
    &P::UseMaskColorTint,
    &P::MaskTintIntensity,
    &P::MaskColorTint,
    &P::MaskLPImpact,
    &P::UsePropColorTint,
    &P::PropTintIntensity,
    &P::PropColorTint,
    &P::UseVanColorTint,
    &P::VanTintIntensity,
    &P::VanColorTint,
    &P::VanColorTintMultiplier,
    &P::UseEnvColorTint,
    &P::EnvTintIntensity,
    &P::EnvColorTint,
    &P::UseSkyboxColorTint,
    &P::SkyboxTintIntensity,
    &P::SkyboxColorTint,
    &P::UseEnvHBCS,
    &P::EnvHue,
    &P::EnvBrightness,
    &P::EnvSaturation,
    &P::EnvContrast,
};

// The one handle behind instance(), kept inside a function so that it is constructed on first use.
Engine::Handle<GlobalShaderController>& Registered()
{
    static Engine::Handle<GlobalShaderController> registered;
    return registered;
}
}  // namespace

void GlobalShaderPreset::ApplyGlobalValues() const
{
    // Every value is written each time, including those whose Use flag is off, so nothing from a
    // previously applied preset remains among these names.
    for (std::size_t i = 0; i < kFields.size(); ++i)
    {
        const std::string_view property = kNames[i].first;
        std::visit(
            [&](auto member)
            {
                // The visitor receives a member pointer, and its type decides which setter is
                // compiled in for that field.
                const auto& value = this->*member;
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, glm::vec4>)
                {
                    Render::Shader::SetGlobalColor(property, value);
                }
                else
                {
                    // Flags go through here as well: true is written as 1 and false as 0.
                    Render::Shader::SetGlobalFloat(property, static_cast<float>(value));
                }
            },
            kFields[i]);
    }
}

void GlobalShaderPreset::InstantiateSceneObjects()
{
    // Clearing the earlier instances first means a repeated call replaces the objects instead of
    // adding a second set.
    DestroySceneObjectInstances();
    // One empty handle per name keeps both lists in step. A name that fails to load leaves its
    // handle empty, and the others keep their index.
    sceneObjectInstances.assign(sceneObjects.size(), {});
    for (std::size_t i = 0; i < sceneObjects.size(); ++i)
    {
        if (const Engine::GameObject* templ = Engine::Resources::Load(sceneObjects[i]))
        {
            sceneObjectInstances[i] = Engine::Instantiate(templ);
        }
    }
}

void GlobalShaderPreset::DestroySceneObjectInstances()
{
    for (const auto& instance : sceneObjectInstances)
    {
        // A handle that no longer leads to an object is passed over.
        if (Engine::GameObject* object = instance.get())
        {
            Engine::Destroy(object);
        }
    }
    sceneObjectInstances.clear();
}

bool GlobalShaderPreset::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "sceneObjects")
    {
        // A repeated property replaces the earlier list, it does not add to it.
        sceneObjects.clear();
        for (std::string_view name : GameFlow::SplitList(value))
        {
            sceneObjects.emplace_back(name);
        }
        return true;
    }
    for (std::size_t i = 0; i < kNames.size(); ++i)
    {
        // Keys are matched against the short name, without the shader prefix. "EnvHue" is found at
        // index 22, so the text is read into kFields[22], the EnvHue field.
        if (kNames[i].second != key)
        {
            continue;
        }
        // The field's type picks the reader, whose result is returned, so a known key can still
        // give false when its text is not accepted.
        return std::visit(
            [&](auto member)
            {
                auto& field = this->*member;
                using V = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<V, glm::vec4>)
                {
                    return Engine::PropertyText::ReadVector4(value, field);
                }
                else if constexpr (std::is_same_v<V, bool>)
                {
                    return Engine::PropertyText::ReadFlag(value, field);
                }
                else
                {
                    return Engine::PropertyText::ReadFinite(value, field);
                }
            },
            kFields[i]);
    }
    return false;
}

GlobalShaderController* GlobalShaderController::instance()
{
    return Registered().get();
}

void GlobalShaderController::Connect()
{
    Engine::ComponentTypes::Register<GlobalShaderController>("GlobalShaderController");
    Engine::ComponentTypes::Register<GlobalShaderPreset>("GlobalShaderPreset");
}

// Only the text is kept here; Awake turns it into handles, so a path set after that has no effect.
bool GlobalShaderController::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "presets" || key == "preset")
    {
        (key == "presets" ? presetsText_ : presetPath_) = std::string(value);
        return true;
    }
    return false;
}

void GlobalShaderController::Awake()
{
    for (std::string_view path : GameFlow::SplitList(presetsText_))
    {
        Engine::Handle<GlobalShaderPreset> found;
        GameFlow::FindChildComponent(*this, std::string(path), found);
        // A path without a preset is logged and left out, so the list holds only presets that were
        // found and can be shorter than the text.
        if (found)
        {
            presets.push_back(found);
        }
        else
        {
            Kv4::Debug::LogErrorf("No shader preset at '{0}'", path);
        }
    }
    // The starting preset is looked up on its own and does not have to be among the presets for
    // the random pick.
    GameFlow::FindChildComponent(*this, presetPath_, preset);
    // The first controller to awake stays the registered one while it exists; later ones still
    // work but instance() does not return them.
    if (Registered().get() == nullptr)
    {
        Registered() = Engine::Handle<GlobalShaderController>(this);
    }
}

void GlobalShaderController::OnDestroy()
{
    // Only the registered controller clears the entry, so destroying a second one leaves the first
    // reachable.
    if (Registered().get() == this)
    {
        Registered().Reset();
    }
}

void GlobalShaderController::PickRandomShaderPreset()
{
    if (!presets.empty())
    {
        // With an empty list the current preset stays as it was. The pick may also return the
        // preset already in use.
        preset = ArrayEx::RandomElement(presets);
    }
}

void GlobalShaderController::ApplyShaderPreset()
{
    if (const GlobalShaderPreset* p = preset.get())
    {
        p->ApplyGlobalValues();
    }
}

void GlobalShaderController::InstantiateSceneObjects()
{
    if (GlobalShaderPreset* p = preset.get())
    {
        p->InstantiateSceneObjects();
    }
}

void GlobalShaderController::DestroySceneObjectInstances()
{
    // The instances are held by the preset that made them. Call this before another preset is
    // picked, because afterwards it reaches only the new preset's objects and the old ones stay in
    // the scene.
    if (GlobalShaderPreset* p = preset.get())
    {
        p->DestroySceneObjectInstances();
    }
}
