#pragma once
// A mask an enemy wears: the mesh and texture it is drawn with, its base material, an optional
// effect shown on it, and whether the head stays visible under it. Looked up by the name the
// mask table gives, among the cached assets.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"

namespace Engine
{
class GameObject;
class Transform;
}  // namespace Engine
namespace Render
{
class Mesh;
class Material;
class Texture;
}  // namespace Render

class MaskAsset final : public Engine::Object
{
public:
    explicit MaskAsset(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }

    std::shared_ptr<Render::Mesh> _mesh;
    std::shared_ptr<Render::Texture> _texture;
    std::shared_ptr<Render::Material> _baseMaterial;
    Engine::Handle<Engine::GameObject> _zombieEffectPrefab;
    bool _showHead = true;

    // Mask files ("masks/<name>.mask", one entry per line, '#' starts a comment):
    //   texture <name> <width> <height>
    //   material <name> <shader>
    //   showHead <true|false>
    //   effect <template name>          (optional)
    // A malformed line is logged and skipped; a file without a texture or a material is no
    // mask (null, logged).
    // A new object named `name` under `parent` that draws this mask: its mesh and a copy of
    // its base material with its texture, casting and receiving no shadows, blending light
    // probes and taking no reflection probes.
    Engine::GameObject* CreateObject(std::string name, Engine::Transform* parent) const;

    static std::unique_ptr<MaskAsset> Parse(std::string name, std::string_view text);
    // Makes each mask file of the assets folder loadable by its name, as the mask table names
    // it; a later call picks up files added since.
    static void RegisterAddresses();

    static constexpr std::string_view kFolder = "masks";
    static constexpr std::string_view kExtension = ".mask";

private:
    std::string name_;
};

// The eyes and glow beams of a mask's effect template; configured there, no behaviour.
class ZombieMaskEffect : public Engine::Component
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> eyes;
    std::vector<Engine::Handle<Engine::GameObject>> glowBeams;
};
