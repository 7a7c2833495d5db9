#pragma once
// Small components that level scenes and effect templates are dressed with: a timed switcher
// of objects, paced show/hide steps along a 0..1 mark (the van's damage stages), a pooled
// object that returns itself after a life time, a switch of shadows and particle emission by
// on-screen visibility, and two records with no behaviour in the game (a typed marker and a
// stored camera placement).

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "game/Effector.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Renderer.h"

namespace GameFlow
{
class Enabler final : public Engine::Component
{
public:
    struct Entry
    {
        float delay = 0;
        Engine::Handle<Engine::GameObject> object_;
        bool activate = true;
        bool processed = false;
    };
    std::vector<Entry> entries;
    float _timer = 0;

    // Scene property "entries": `path:delay:true|false` items below this object, separated
    // by ';'.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    std::string entryText_;
};

class PacedEvents final : public Engine::Component
{
public:
    struct PacedObject
    {
        Engine::Handle<Engine::GameObject> elementToShow;
        Engine::Handle<Engine::GameObject> elementToHide;
        bool isActive = false;
        bool resetPosition = false;
        bool unparentOnShow = false;

        void Show();
        void Hide();
    };
    std::vector<PacedObject> pacedObjects;

    // Hides every paced object.
    void Init();
    // Shows the objects whose step the mark has reached (object i of n, from 1, shows while
    // the mark is at most 1 - i/n) and hides the rest; marks outside 0..1 are ignored.
    void PlayEvent(float timeMark);
};

class Recyclable final : public GameAgent
{
public:
    Recyclable() = default;
    Recyclable(const Recyclable&) = default;

    float lifeTime = 0;
    bool autoRecycle = false;
    float _lifeTimer = 0;
    bool _recycled = false;

    // The first call after enabling returns the object to the pool; later calls do nothing.
    void Recycle();

    // Scene properties: lifeTime, autoRecycle.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void Update() override;
};

// Switches the object's blob shadow and the emission of its particle systems on while its
// renderer is on screen and off while it is not; a pooled effect enabled off screen starts
// switched off.
class Visibility final : public Engine::Component, public Render::VisibilityReceiver
{
public:
    // The blob shadow component (of the effects) on the object at a path; the effects install
    // how to find it, since this layer does not know their types.
    using ShadowFinder = Engine::Component* (*)(Engine::GameObject& object);
    static void SetShadowFinder(ShadowFinder finder) { shadowFinder_ = finder; }

    Engine::Handle<Engine::Component> shadow;
    bool controlShadow = false;
    std::vector<Engine::Handle<Particles::ParticleSystem>> emitters;
    bool controlEmission = false;
    bool isVisible = false;
    // Bit 1: enabled, bit 2: started.
    std::uint8_t startMask = 0;

    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    // The start check without the mask: switches off when not on screen.
    void OnLateEnable();

    // Scene properties: shadow=<path>, controlShadow, emitters=<path>;<path>,
    // controlEmission.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;

private:
    void Switch(bool on);
    void CheckStarted();

    static inline ShadowFinder shadowFinder_ = nullptr;
    std::string shadowPath_;
    std::string emitterPaths_;
};

enum class MarkerType : std::int32_t
{
    SniperSpawn = 0,
    ThiefSpawn = 1,
    CoverPoint = 2,
    SplinePoint = 3,
    OffMeshLink = 4,
};

class Marker final : public Engine::Component
{
public:
    MarkerType type = MarkerType::SniperSpawn;
    // Scene property "type": a number 0..4.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// A stored camera placement for the level's authors.
class WorldCamera final : public Engine::Component
{
public:
    bool editCamera = false;
    bool snapCamera = false;
    glm::vec3 cameraPosition{0.0f};
    glm::quat cameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float cameraFOV = 60;
};

}  // namespace GameFlow
