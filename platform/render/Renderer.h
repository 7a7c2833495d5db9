#pragma once
// Renderers: what a scene object draws with (materials, a property block, bounds) and whether
// a camera sees it. Visibility is worked out after LateUpdate each frame by a frustum test of
// the renderer's world bounds; changes reach the object's components as became-visible and
// became-invisible calls.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"

namespace Render
{
// An axis-aligned box.
struct Bounds
{
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    glm::vec3 min() const { return center - size * 0.5f; }
    glm::vec3 max() const { return center + size * 0.5f; }
};

// A component told when its object's renderers come into or leave every camera's view.
class VisibilityReceiver
{
public:
    virtual ~VisibilityReceiver() = default;
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
};

// How a renderer takes light from probes of the scene.
enum class LightProbeUsage : std::uint8_t
{
    Off,
    BlendProbes,
};
enum class ReflectionProbeUsage : std::uint8_t
{
    Off,
    BlendProbes,
};

class Renderer : public Engine::Component
{
public:
    Renderer() = default;
    Renderer(const Renderer& other);
    ~Renderer() override;

    // Shared materials are those of the asset; material() gives this renderer its own copy
    // (named "<name> (Instance)") on first use and returns it after.
    const std::vector<MaterialPtr>& sharedMaterials() const { return shared_; }
    void SetSharedMaterials(std::vector<MaterialPtr> materials);
    MaterialPtr sharedMaterial() const { return shared_.empty() ? nullptr : shared_.front(); }
    void SetSharedMaterial(MaterialPtr material);
    Material* material();
    const std::vector<MaterialPtr>& materials();

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }

    // Bounds in the object's own space (a unit box by default) and in the world.
    Bounds localBounds() const;
    void SetLocalBounds(Bounds bounds) { localBounds_ = bounds; }
    virtual Bounds bounds() const;

    // Seen by some enabled camera as of the last frame.
    bool isVisible() const { return visible_; }
    bool shadowCasting() const { return castShadows_; }
    void SetShadowCasting(bool cast) { castShadows_ = cast; }
    bool receiveShadows() const { return receiveShadows_; }
    void SetReceiveShadows(bool receive) { receiveShadows_ = receive; }
    LightProbeUsage lightProbeUsage() const { return lightProbes_; }
    void SetLightProbeUsage(LightProbeUsage usage) { lightProbes_ = usage; }
    ReflectionProbeUsage reflectionProbeUsage() const { return reflectionProbes_; }
    void SetReflectionProbeUsage(ReflectionProbeUsage usage) { reflectionProbes_ = usage; }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    // Scene properties: center=x,y,z, size=x,y,z, shadows=<bool>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // The world box around a box in the object's own space.
    Bounds WorldBounds(const Bounds& local) const;

private:
    friend struct VisibilityAccess;

    std::vector<MaterialPtr> shared_;
    std::vector<bool> instanced_;
    MaterialPropertyBlock block_;
    Bounds localBounds_{glm::vec3(0.0f), glm::vec3(1.0f)};
    int sortingOrder_ = 0;
    bool castShadows_ = true;
    bool receiveShadows_ = true;
    LightProbeUsage lightProbes_ = LightProbeUsage::BlendProbes;
    ReflectionProbeUsage reflectionProbes_ = ReflectionProbeUsage::BlendProbes;
    bool visible_ = false;
    int slot_ = -1;
    // What the visibility step last decided from: the world box, the layer and the cameras'
    // state as it stood then (by number; 0: nothing decided yet), and what it decided.
    Bounds seenBox_{};
    std::uint32_t seenLayer_ = 0;
    std::uint64_t seenCameras_ = 0;
    bool seen_ = false;
};

// A mesh built from vertex and index arrays.
class Mesh
{
public:
    static constexpr std::size_t kMaxVertices = 1u << 20;

    void SetVertices(std::vector<glm::vec3> vertices);
    // Refused (logged) when the count is not a multiple of 3 or an index is out of range.
    bool SetTriangles(std::vector<std::uint32_t> indices);
    void SetColors(std::vector<glm::vec4> colors) { colors_ = std::move(colors); }
    void SetUVs(std::vector<glm::vec2> uvs) { uvs_ = std::move(uvs); }
    void SetNormals(std::vector<glm::vec3> normals) { normals_ = std::move(normals); }
    void Clear();
    void RecalculateBounds();
    // Bounds set by the builder in place of the box around the vertices.
    void SetBounds(Bounds bounds) { bounds_ = bounds; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& triangles() const { return triangles_; }
    const std::vector<glm::vec4>& colors() const { return colors_; }
    const std::vector<glm::vec2>& uvs() const { return uvs_; }
    const std::vector<glm::vec3>& normals() const { return normals_; }
    const Bounds& bounds() const { return bounds_; }

private:
    std::string name_;
    std::vector<glm::vec3> vertices_;
    std::vector<glm::vec3> normals_;
    std::vector<std::uint32_t> triangles_;
    std::vector<glm::vec4> colors_;
    std::vector<glm::vec2> uvs_;
    Bounds bounds_;
};

// The mesh a renderer on the same object draws; its bounds are the renderer's.
class MeshFilter final : public Engine::Component
{
public:
    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

private:
    std::shared_ptr<Mesh> mesh_;
};

class MeshRenderer final : public Renderer
{
};

// A renderer of a mesh deformed by bones (characters); its bounds are the mesh's.
class SkinnedMeshRenderer final : public Renderer
{
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
    Bounds bounds() const override;

private:
    std::shared_ptr<Mesh> mesh_;
};

// A strip through points, in world space or the object's own.
class LineRenderer final : public Renderer
{
public:
    static constexpr std::size_t kMaxPositions = 4096;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // Counts above kMaxPositions are clamped (logged).
    void SetPositionCount(int count);
    void SetPosition(int index, glm::vec3 position);
    glm::vec3 GetPosition(int index) const;
    void SetPositions(const std::vector<glm::vec3>& positions);
    bool useWorldSpace() const { return worldSpace_; }
    void SetUseWorldSpace(bool world) { worldSpace_ = world; }
    float startWidth() const { return startWidth_; }
    float endWidth() const { return endWidth_; }
    void SetWidths(float start, float end);
    glm::vec4 startColor() const { return startColor_; }
    glm::vec4 endColor() const { return endColor_; }
    void SetColors(glm::vec4 start, glm::vec4 end);
    // The box around the points, widened by the larger width.
    Bounds bounds() const override;

private:
    std::vector<glm::vec3> positions_;
    bool worldSpace_ = true;
    float startWidth_ = 1;
    float endWidth_ = 1;
    glm::vec4 startColor_{1.0f};
    glm::vec4 endColor_{1.0f};
};

}  // namespace Render
