#pragma once
// Aiming marks in the world and their preview tool: `MeshReticle` builds a flat ring with
// cross marks at its quarters (the turret's and the traps' range), `RangeIndicator` sizes a
// projected disc and a particle pulse to a radius, and `ReticleSwitcher` shows one of several
// reticle objects at a time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "gadgets/GadgetRangeMark.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Engine
{
class GameObject;
}
namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class Mesh;
class Projector;
}  // namespace Render
namespace UI
{
class Text;
}

namespace Ostrel::WNX
{
// Needs a MeshFilter and a MeshRenderer on its object.
class MeshReticle final : public GadgetRangeMark
{
public:
    float _radius = 2;
    float ringWidth = 0.4f;
    // Quads sized to the ring's width all round; the count is worked out from the radius.
    bool equalizeSectionsToWidth = true;
    int equalizedFaceMultiplier = 1;
    bool useUVMultiplier = true;
    int uvMultiplier = 1;
    bool useCrossMark = true;
    bool crossMarkAsPercentage = true;
    float crossMarkLength = 0.5f;
    float crossMarkLengthPercent = 0.5f;
    // Ring quads per quarter of the circle.
    int quadSections = 10;
    int uvCount = 10;
    float _uvSizeX = 1;
    float _uvSizeY = 1;
    glm::vec3 _vectorUp{0.0f, 1.0f, 0.0f};
    glm::vec3 _vectorRight{1.0f, 0.0f, 0.0f};

    // Scene properties: radius, ringWidth, crossMark=<bool>, quadSections, uvMultiplier.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // Shows the ring at radius `size`; hidden when it is too small for its width.
    void SetReticleSize(float size);
    void ShowRange(float radius) override { SetReticleSize(radius); }
    void Refresh() { DrawRing(); }
    // Builds on a new mesh rather than the one the filter holds.
    void ForceDrawRing();
    // False (renderer off, mesh untouched) when the ring has no quads at its size.
    bool DrawRing();

    const std::shared_ptr<Render::Mesh>& mesh() const { return _mesh; }

protected:
    void OnEnable() override { DrawRing(); }

private:
    void SetRendererOn(bool on);

    std::shared_ptr<Render::Mesh> _mesh;
};

}  // namespace Ostrel::WNX

// A projected disc and a particle pulse sized to a trap's radius; either part may be missing.
class RangeIndicator final : public GadgetRangeMark
{
public:
    // Child paths "projectorArea" and "pulse" (the object itself when empty).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Render::Projector> projectorArea;
    Engine::Handle<Particles::ParticleSystem> pulse;

    void Configure(float radius);
    void ShowRange(float radius) override { Configure(radius); }

protected:
    void Awake() override;

private:
    std::string projectorPath_, pulsePath_;
};

// Shows one reticle object at a time, with its index on a label; for trying reticles out.
class ReticleSwitcher final : public Engine::Component
{
public:
    // "reticles": child paths (";" between them); "selectedText": a label's child path.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<Engine::Handle<Engine::GameObject>> reticles;
    Engine::Handle<UI::Text> selectedText;
    int selectedId = 0;

    void SetReticle(int i);
    void NextReticle();

protected:
    void Awake() override;
    void Start() override { SetReticle(0); }

private:
    std::string reticlesPaths_, textPath_;
};
