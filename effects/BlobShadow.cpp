/*
 * Keeps a flat square on the ground under each registered object and holds all squares in one
 * shared mesh. Enabled shadows enter their target in a per-type list of the registry and leave it
 * when disabled. Each frame the renderer component passes its own position and direction to the
 * manager, which casts a ray down from the listed objects in view, rewrites the corners and
 * uploads them. The renderer then records the draw in a command buffer that its camera holds while
 * the component is enabled.
 */
#include "effects/BlobShadow.h"

#include <algorithm>
#include <cmath>

#include "foundation/Debug.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/LevelUtilities.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"

namespace
{
// Used twice: it starts the ray a little above the target, so ground level with the target is
// still below the start, and it raises the square off the surface.
constexpr float kLift = 0.1f;
// The ray starts 0.1 above the target, so ground more than 9.9 below the target gets no shadow.
constexpr float kGroundProbe = 10.0f;

struct Registry
{
    std::array<std::vector<Engine::Handle<Engine::GameObject>>, BlobShadowManager::kTypeCount>
        types;
    std::shared_ptr<Render::Mesh> mesh;
    // Four corners per square, in type and then slot order; the mesh gets a fresh copy at each
    // update.
    std::vector<glm::vec3> vertices;
};

// The triangles and UVs are fixed here and only positions change later. Square 1, for example,
// owns vertices 4 to 7 and the triangles 4, 5, 6 and 4, 6, 7.
std::shared_ptr<Render::Mesh> BuildMesh()
{
    auto mesh = std::make_shared<Render::Mesh>();
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t k = 0; k < BlobShadowManager::kSquares; ++k)
    {
        uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        const std::uint32_t v = 4 * k;
        triangles.insert(triangles.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    mesh->SetVertices(std::vector<glm::vec3>(4 * BlobShadowManager::kSquares, glm::vec3(0.0f)));
    mesh->SetUVs(std::move(uvs));
    mesh->SetTriangles(std::move(triangles));
    return mesh;
}

Registry& registry()
{
    static Registry r = []
    {
        Registry fresh;
        for (int t = 0; t < BlobShadowManager::kTypeCount; ++t)
        {
            fresh.types[t].reserve(BlobShadowManager::kTypeMax[t]);
        }
        fresh.mesh = BuildMesh();
        fresh.vertices.assign(4 * BlobShadowManager::kSquares, glm::vec3(0.0f));
        return fresh;
    }();
    // Registered once, on first use. The per-frame step is empty; the entry is there for the
    // callback that calls Reset.
    static const int reset = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] {}, [] { BlobShadowManager::Reset(); });
    (void)reset;
    return r;
}

int TypeIndex(BlobShadowType type)
{
    // Clamped because the result indexes the per-type arrays directly.
    return std::clamp(static_cast<int>(type), 0, BlobShadowManager::kTypeCount - 1);
}

// The rotation that turns the forward axis onto `normal`.
glm::quat ForwardOnto(glm::vec3 normal)
{
    const glm::vec3 n = glm::normalize(normal);
    const float d = glm::dot(Engine::kForward, n);
    // For nearly opposite directions the cross product and 1 + d both approach zero, leaving
    // nothing to normalise, so a half turn about the up axis is used.
    if (d < -0.9999f)
    {
        return Engine::AngleAxis(180.0f, Engine::kUp);
    }
    const glm::vec3 axis = glm::cross(Engine::kForward, n);
    // Normalising (1 + d, axis) halves the angle as a quaternion needs: for perpendicular
    // directions d is 0 and w becomes 0.707, a 90 degree turn.
    return glm::normalize(glm::quat(1.0f + d, axis.x, axis.y, axis.z));
}

Engine::Component* FindBlobShadow(Engine::GameObject& object)
{
    return object.GetComponent<BlobShadow>();
}
}  // namespace

Engine::Transform* BlobShadow::target() const
{
    return target_ ? target_->transform() : transform();
}

bool BlobShadow::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "type")
    {
        static constexpr std::array<std::string_view, 3> kNames{"Thief", "Car", "Truck"};
        for (std::size_t i = 0; i < kNames.size(); ++i)
        {
            // Takes the name or the index, so "Car" and "1" mean the same; anything else leaves
            // the type unchanged.
            if (value == kNames[i] || value == std::to_string(i))
            {
                type = static_cast<BlobShadowType>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "target")
    {
        // Only the path is kept; Awake looks it up from this transform.
        targetPath_ = std::string(value);
        return true;
    }
    return false;
}

void BlobShadow::Awake()
{
    if (targetPath_.empty())
    {
        return;
    }
    if (Engine::Transform* t = transform()->Find(targetPath_))
    {
        target_ = t->gameObject();
    }
    else
    {
        Kv4::Debug::LogErrorf("BlobShadow {0}: no target {1}", name(), targetPath_);
    }
}

void BlobShadow::OnEnable()
{
    BlobShadowManager::Add(*this);
}

void BlobShadow::OnDisable()
{
    BlobShadowManager::Remove(*this);
}

void BlobShadow::Connect()
{
    Engine::ComponentTypes::Register<BlobShadow>("BlobShadow");
    Engine::ComponentTypes::Register<BlobShadowRenderer>("BlobShadowRenderer");
    GameFlow::Visibility::SetShadowFinder(&FindBlobShadow);
}

void BlobShadowManager::Add(const BlobShadow& shadow)
{
    auto& list = registry().types[TypeIndex(shadow.type)];
    Engine::GameObject* target = shadow.target()->gameObject();
    // A full list or a target already listed is passed over silently, so the list never outgrows
    // its block of squares.
    if (static_cast<int>(list.size()) < kTypeMax[TypeIndex(shadow.type)] &&
        std::none_of(list.begin(), list.end(), [&](const auto& h) { return h.get() == target; }))
    {
        list.emplace_back(target);
    }
}

void BlobShadowManager::Remove(const BlobShadow& shadow)
{
    auto& list = registry().types[TypeIndex(shadow.type)];
    Engine::GameObject* target = shadow.target()->gameObject();
    // Also drops handles whose object is gone. Later entries move down a slot, which is harmless
    // because Update rewrites every square.
    std::erase_if(list, [&](const auto& h) { return !h || h.get() == target; });
}

void BlobShadowManager::Update(glm::vec3 cameraPosition, glm::vec3 cameraForward, float minDot,
                               Physics::LayerMask floorLayers)
{
    Registry& r = registry();
    std::size_t square = 0;
    for (int t = 0; t < kTypeCount; ++t)
    {
        const float h = kTypeHalfEdge[t];
        const auto& list = r.types[t];
        // The square index advances for empty and skipped slots too, so each type keeps its own
        // block. The slots of all types together must not exceed kSquares, or the corner pointer
        // would leave the array.
        for (int slot = 0; slot < kTypeMax[t]; ++slot, ++square)
        {
            glm::vec3* corners = &r.vertices[4 * square];
            // Collapsed first, so every early exit below leaves a square without area instead of
            // last frame's shadow.
            std::fill(corners, corners + 4, glm::vec3(0.0f));
            if (slot >= static_cast<int>(list.size()) || !list[slot])
            {
                continue;
            }
            const glm::vec3 p = list[slot]->transform()->position() + glm::vec3(0, kLift, 0);
            const glm::vec3 toTarget = p - cameraPosition;
            const float length = glm::length(toTarget);
            // The cosine of the angle off the view direction, given a unit forward vector: a
            // minDot of 0.5 keeps targets within 60 degrees. A target exactly at the camera counts
            // as straight ahead, which avoids dividing by zero.
            const float d = length > 0 ? glm::dot(cameraForward, toTarget / length) : 1.0f;
            Physics::RaycastHit hit;
            // The view test comes first and spares the raycast for targets out of view.
            if (d < minDot || !Physics::Raycast(p, -Engine::kUp, hit, kGroundProbe, floorLayers))
            {
                continue;
            }
            const glm::quat turn = ForwardOnto(hit.normal);
            const glm::vec3 origin = hit.point + glm::vec3(0, kLift, 0);
            // The square lies across the forward axis with sides of 2h, so turning forward onto
            // the ground normal lays it flat on a slope.
            const glm::vec3 local[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
            for (int c = 0; c < 4; ++c)
            {
                corners[c] = origin + turn * local[c];
            }
        }
    }
    r.mesh->SetVertices(r.vertices);
    // The corners are world positions that change with the targets, so the bounds must follow
    // them.
    r.mesh->RecalculateBounds();
}

const std::shared_ptr<Render::Mesh>& BlobShadowManager::mesh()
{
    return registry().mesh;
}

int BlobShadowManager::RegisteredCount(BlobShadowType type)
{
    return static_cast<int>(registry().types[TypeIndex(type)].size());
}

// Empties the lists and collapses the squares but keeps the mesh object, so pointers handed out by
// mesh() still refer to the one in use.
void BlobShadowManager::Reset()
{
    Registry& r = registry();
    for (auto& list : r.types)
    {
        list.clear();
    }
    std::fill(r.vertices.begin(), r.vertices.end(), glm::vec3(0.0f));
    r.mesh->SetVertices(r.vertices);
    r.mesh->RecalculateBounds();
}

bool BlobShadowRenderer::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "minDot")
    {
        return Engine::PropertyText::ReadFinite(value, minDot);
    }
    return false;
}

void BlobShadowRenderer::OnEnable()
{
    commands_->name = "BlobShadows";
    camera_ = gameObject()->GetComponent<Render::Camera>();
    if (camera_)
    {
        camera_->AddCommandBuffer(Render::CameraEvent::AfterEverything, commands_);
    }
}

void BlobShadowRenderer::OnDisable()
{
    // The handle is tested again because the camera may be missing or already gone.
    if (camera_)
    {
        camera_->RemoveCommandBuffer(Render::CameraEvent::AfterEverything, commands_);
    }
}

void BlobShadowRenderer::LateUpdate()
{
    const GameController* level = GameController::instance();
    // Without a level the rays may hit every layer.
    const Physics::LayerMask floor = level != nullptr ? level->floorLayers() : Physics::kAllLayers;
    const Engine::Transform* view = transform();
    BlobShadowManager::Update(view->position(), view->forward(), minDot, floor);
    // The shadow mesh is drawn at the world origin after the camera, with the first pass of
    // the level's blob shadow material; headless the draw is the recorded command.
    commands_->Clear();
    const GameAssets* assets = GameController::assets();
    // The buffer has been cleared by now, so a missing material means no draw rather than a repeat
    // of the last one.
    if (assets != nullptr && assets->blobShadowMaterial)
    {
        commands_->DrawRenderer("BlobShadows");
    }
}
