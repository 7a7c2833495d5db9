#pragma once
// Cheap shadows for zombies and vehicles: a square laid flat on the ground under each target,
// all of a level's squares drawn as one mesh rebuilt every frame. Objects register for a shadow
// through a BlobShadow while it is enabled; the manager keeps at most 25 zombies, 3 cars and 3
// trucks, and the renderer on the level camera rebuilds and draws the mesh.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "game/Effector.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

enum class BlobShadowType : std::int32_t
{
    Thief = 0,
    Car = 1,
    Truck = 2,
};

class BlobShadow final : public Engine::Component
{
public:
    BlobShadowType type = BlobShadowType::Thief;
    // The transform under which the shadow lies; the shadow's own object when none is named.
    Engine::Transform* target() const;

    // Scene properties: type=Thief|Car|Truck (or 0..2), target=<child path>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    // Registers the component type and lets level visibility switches find blob shadows.
    static void Connect();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::string targetPath_;
    Engine::Handle<Engine::GameObject> target_;
};

class BlobShadowManager
{
public:
    static constexpr int kTypeCount = 3;
    static constexpr int MAX_THIEF_SHADOWS = 25;
    static constexpr std::array<int, kTypeCount> kTypeMax{25, 3, 3};
    static constexpr std::array<float, kTypeCount> kTypeHalfEdge{0.75f, 2.0f, 3.0f};
    static constexpr int kSquares = 25 + 3 + 3;

    // Registers the shadow's target while its type has room; otherwise it is not drawn.
    static void Add(const BlobShadow& shadow);
    static void Remove(const BlobShadow& shadow);
    // Rebuilds the mesh for a camera at `cameraPosition` looking along `cameraForward`.
    static void Update(glm::vec3 cameraPosition, glm::vec3 cameraForward, float minDot,
                       Physics::LayerMask floorLayers);

    // The mesh "BlobShadows": one square per possible shadow, Thief slots, then Car, then
    // Truck.
    static const std::shared_ptr<Render::Mesh>& mesh();
    static int RegisteredCount(BlobShadowType type);
    // Forgets every registration (the world was reset).
    static void Reset();
};

// On the level camera: rebuilds the shadow mesh after the frame's steps and draws it after the
// camera, with the first pass of the level's blob shadow material.
class BlobShadowRenderer final : public GameAgent
{
public:
    float minDot = 0.5f;

    // Scene property: minDot.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    // The drawing recorded for the camera; empty until a blob shadow material is loaded.
    const std::shared_ptr<Render::CommandBuffer>& commands() const { return commands_; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    std::shared_ptr<Render::CommandBuffer> commands_ = std::make_shared<Render::CommandBuffer>();
    Engine::Handle<Render::Camera> camera_;
};
