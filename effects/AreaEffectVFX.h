#pragma once
// The visuals of area effects that scale their particle systems to an effect's radius, started
// by their object's scene event with the radius and level it sets; and the locator beam shown
// over a zombie, which its zombie turns to the camera and fades out.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class Renderer;
}

// Child systems named by path in the scene and resolved when the component wakes.
class NamedParticleSystems
{
public:
    struct Slot
    {
        std::string name;
        std::string path;
        Engine::Handle<Particles::ParticleSystem> system;
    };

    // Sets the path of the slot `name`; false for a name the kind does not have.
    bool SetPath(std::string_view name, std::string_view path);
    void Resolve(const Engine::Component& owner);
    void Remap(const Engine::CloneMap& map);
    Particles::ParticleSystem* Get(std::string_view name) const;

    std::vector<Slot> slots;  // one per system the kind has
};

class AOEBaseVFX : public Engine::Component
{
public:
    float radius = 3;
    Engine::Handle<Particles::ParticleSystem> coreParticleSystem;
    Engine::Handle<Engine::GameObject> vfxRoot;

    AOEBaseVFX() = default;
    AOEBaseVFX(const AOEBaseVFX& other) = default;

    // Stores the radius and level; the kinds show the effect at them.
    virtual void Explode(float effectRadius, std::int32_t level);
    virtual void Clear() {}
    // Replays the stored radius and level: the entry the scene event binds.
    void Explode() { Explode(radius, _level); }
    std::int32_t level() const { return _level; }

    // "radius", "level", "core" and "root" (child paths), and each system of the kind by name.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    explicit AOEBaseVFX(const std::vector<std::string>& systemNames)
    {
        for (const std::string& name : systemNames)
        {
            systems_.slots.push_back({name, {}, {}});
        }
    }
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    // Switches the root on, keeps the radius and stops the core: the kinds' common start.
    void Begin(float r);
    void SetShapeRadius(std::string_view system, float r) const;
    void SetStartSize(std::string_view system, float size) const;
    void PlayCore() const;

    NamedParticleSystems systems_;
    std::int32_t _level = 1;

private:
    std::string corePath_, rootPath_;
};

class AOEFireVFX final : public AOEBaseVFX
{
public:
    AOEFireVFX() : AOEBaseVFX({"fireRing", "groundFire", "groundDust", "fireDome"}) {}
    using AOEBaseVFX::Explode;
    void Explode(float effectRadius, std::int32_t level) override;
};

class AOEFreezeVFX final : public AOEBaseVFX
{
public:
    AOEFreezeVFX() : AOEBaseVFX({"snow", "frostDome", "groundFlash"}) {}
    using AOEBaseVFX::Explode;
    void Explode(float effectRadius, std::int32_t level) override;
};

// Poison and disease look alike: rings, ground, dust and a dome.
class AOEPoisonVFX : public AOEBaseVFX
{
public:
    AOEPoisonVFX() : AOEBaseVFX({"ring", "ring2", "ground", "groundDust", "dome"}) {}
    using AOEBaseVFX::Explode;
    void Explode(float effectRadius, std::int32_t level) override;
};

class AOEFDiseaseVFX final : public AOEPoisonVFX
{
};

// The rocket's blast: systems whose ring or size follow the radius and one object per level.
class AOERocketVFX final : public AOEBaseVFX
{
public:
    std::vector<Engine::Handle<Particles::ParticleSystem>> radiusCircle;
    std::vector<Engine::Handle<Particles::ParticleSystem>> radiusToSize;
    std::vector<Engine::Handle<Engine::GameObject>> vfxLevels;

    AOERocketVFX() = default;
    using AOEBaseVFX::Explode;
    void Explode(float effectRadius, std::int32_t level) override;

    // Besides the base's: "radiusCircle", "radiusToSize", "levels" (';'-separated child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string circlePaths_, sizePaths_, levelPaths_;
};

class ZombieLocatorEffect final : public Engine::Component
{
public:
    Engine::Handle<Engine::GameObject> beamCore;
    Engine::Handle<Particles::ParticleSystem> vfxGround;
    Engine::Handle<Particles::ParticleSystem> vfxCore;
    Engine::Handle<Render::Renderer> renderer;
    float fadeTime = 1;
    glm::vec4 onColor{0.0f, 1.0f, 0.0f, 1.0f};
    glm::vec4 offColor{0.0f, 0.0f, 0.0f, 1.0f};

    ZombieLocatorEffect() = default;
    ZombieLocatorEffect(const ZombieLocatorEffect& other) = default;

    // The beam turns about the vertical to face the camera at the beam's own height.
    void UpdateCameraLook(const Engine::Transform& cam);
    void DeactivateBeam();
    bool isFading() const { return _isFading; }
    glm::vec4 beamColor() const;

    // "beam" (child path of the beam, its renderer on it), "ground", "core" (child paths of
    // the particle systems), "fadeTime", "onColor", "offColor".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void SetBeamColor(glm::vec4 color) const;

    std::string beamPath_, groundPath_, corePath_;
    bool _isFading = false;
    float _fadeTime = 0;
};
