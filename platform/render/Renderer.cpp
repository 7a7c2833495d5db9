/*
 * Keeps each renderer's materials and works out the world box it occupies, for plain meshes,
 * skinned meshes and lines. Enabling a renderer puts it on the shared list and disabling or
 * destroying it takes it off, with slot_ as its handle there. Materials stay shared until
 * material() or materials() is called, which swaps in private copies. Boxes start in object space,
 * from a mesh or from the renderer's own setting, and WorldBounds carries them into the world.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/render/detail/Visibility.h"

namespace Render
{
namespace
{

// Starts from the first point, not from zero, so the origin is not drawn into the box. Points
// (0,0,0) and (2,4,0) give center (1,2,0) and size (2,4,0); no points give a zero box at the
// origin.
Bounds Enclose(const glm::vec3* points, std::size_t count)
{
    if (count == 0)
    {
        return {};
    }
    glm::vec3 lo = points[0];
    glm::vec3 hi = points[0];
    for (std::size_t i = 1; i < count; ++i)
    {
        lo = glm::min(lo, points[i]);
        hi = glm::max(hi, points[i]);
    }
    return {(lo + hi) * 0.5f, hi - lo};
}
}  // namespace

// The copy points at the same materials, even ones the other renderer had made its own, so every
// flag starts false and materials() will copy them again. The slot and the visibility state are
// left at their defaults, as they belong to the other renderer's place on the list.
Renderer::Renderer(const Renderer& other)
    : Engine::Component(other),
      shared_(other.shared_),
      instanced_(other.shared_.size(), false),
      block_(other.block_),
      localBounds_(other.localBounds_),
      sortingOrder_(other.sortingOrder_),
      castShadows_(other.castShadows_),
      receiveShadows_(other.receiveShadows_),
      lightProbes_(other.lightProbes_),
      reflectionProbes_(other.reflectionProbes_)
{
}

Renderer::~Renderer()
{
    Renderers().Remove(slot_);
}

void Renderer::OnEnable()
{
    Renderers().Add(this, slot_);
}

void Renderer::OnDisable()
{
    Renderers().Remove(slot_);
    // The flag is cleared here directly; no became-invisible call is made from this method.
    visible_ = false;
}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> materials)
{
    shared_ = std::move(materials);
    // The flags must stay as long as the material list, since materials() reads both with one
    // index.
    instanced_.assign(shared_.size(), false);
}

void Renderer::SetSharedMaterial(MaterialPtr material)
{
    if (shared_.empty())
    {
        shared_.push_back(std::move(material));
        instanced_.push_back(false);
        return;
    }
    shared_.front() = std::move(material);
    instanced_.front() = false;
}

// Goes through materials(), so it makes private copies for every slot, not just the first. Null
// when there are no slots or the first is empty.
Material* Renderer::material()
{
    const auto& all = materials();
    return all.empty() ? nullptr : all.front().get();
}

const std::vector<MaterialPtr>& Renderer::materials()
{
    for (std::size_t i = 0; i < shared_.size(); ++i)
    {
        // Empty slots are skipped with their flag left false. A flagged slot keeps its copy, so
        // later calls return the same material with the changes made to it.
        if (!instanced_[i] && shared_[i])
        {
            auto copy = std::make_shared<Material>(*shared_[i]);
            copy->SetName(shared_[i]->name() + " (Instance)");
            shared_[i] = std::move(copy);
            instanced_[i] = true;
        }
    }
    return shared_;
}

// A mesh on the object's MeshFilter takes precedence over the box set by SetLocalBounds or the
// scene properties.
Bounds Renderer::localBounds() const
{
    if (const auto* filter = GetComponent<MeshFilter>(); filter != nullptr && filter->mesh())
    {
        return filter->mesh()->bounds();
    }
    return localBounds_;
}

Bounds Renderer::bounds() const
{
    return WorldBounds(localBounds());
}

Bounds Renderer::WorldBounds(const Bounds& local) const
{
    const glm::vec3 lo = local.min();
    const glm::vec3 hi = local.max();
    // TransformPoint's matrix, read once for the eight corners.
    const glm::mat4 toWorld = transform()->localToWorldMatrix();
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of i pick the low or high side per axis: i = 5 gives hi.x, lo.y,
        // hi.z. All eight corners are needed because a rotation can make any of them the
        // outermost; a unit box turned 45 degrees about y becomes about 1.41 wide in x and z.
        const glm::vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        corners[i] = glm::vec3(toWorld * glm::vec4(c, 1.0f));
    }
    return Enclose(corners, 8);
}

bool Renderer::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "center")
    {
        return Engine::PropertyText::ReadVector3(value, localBounds_.center);
    }
    if (key == "size")
    {
        return Engine::PropertyText::ReadVector3(value, localBounds_.size);
    }
    if (key == "shadows" && (value == "true" || value == "false"))
    {
        castShadows_ = value == "true";
        return true;
    }
    return false;
}

// Uses its own mesh first; without one it falls back to the base rules.
Bounds SkinnedMeshRenderer::bounds() const
{
    return mesh_ ? WorldBounds(mesh_->bounds()) : Renderer::bounds();
}

// A refused list leaves the old vertices and bounds in place. An accepted one replaces any box
// given earlier to SetBounds.
void Mesh::SetVertices(std::vector<glm::vec3> vertices)
{
    if (vertices.size() > kMaxVertices)
    {
        Engine::Console::Write(
            Engine::LogLevel::Error,
            "[ERROR]Render: mesh of " + std::to_string(vertices.size()) + " vertices refused");
        return;
    }
    vertices_ = std::move(vertices);
    RecalculateBounds();
}

// Indices are checked against the current vertices, so those must be set first. Seven indices are
// refused and the old triangles stay; an empty list is accepted.
bool Mesh::SetTriangles(std::vector<std::uint32_t> indices)
{
    const bool inRange = std::all_of(indices.begin(), indices.end(),
                                     [&](std::uint32_t i) { return i < vertices_.size(); });
    if (indices.size() % 3 != 0 || !inRange)
    {
        Engine::Console::Write(
            Engine::LogLevel::Error,
            "[ERROR]Render: mesh triangles refused: " + std::to_string(indices.size()) +
                " indices, some not a multiple of 3 or beyond the " +
                std::to_string(vertices_.size()) + " vertices");
        return false;
    }
    triangles_ = std::move(indices);
    return true;
}

void Mesh::Clear()
{
    vertices_.clear();
    triangles_.clear();
    colors_.clear();
    uvs_.clear();
    normals_.clear();
    bounds_ = {};
}

void Mesh::RecalculateBounds()
{
    bounds_ = Enclose(vertices_.data(), vertices_.size());
}

void LineRenderer::SetPositionCount(int count)
{
    const auto clamped =
        static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(kMaxPositions)));
    if (static_cast<int>(clamped) != count)
    {
        Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]Render: line position count " +
                                                            std::to_string(count) + " clamped to " +
                                                            std::to_string(clamped));
    }
    // Existing points up to the new count are kept, and added ones start at zero.
    positions_.resize(clamped, glm::vec3(0.0f));
}

void LineRenderer::SetPosition(int index, glm::vec3 position)
{
    if (index >= 0 && index < positionCount())
    {
        positions_[static_cast<std::size_t>(index)] = position;
    }
}

glm::vec3 LineRenderer::GetPosition(int index) const
{
    return index >= 0 && index < positionCount() ? positions_[static_cast<std::size_t>(index)]
                                                 : glm::vec3(0.0f);
}

void LineRenderer::SetPositions(const std::vector<glm::vec3>& positions)
{
    SetPositionCount(static_cast<int>(positions.size()));
    // Copies as many points as the clamped count allows: of 5000 given, the first 4096.
    std::copy_n(positions.begin(), positions_.size(), positions_.begin());
}

void LineRenderer::SetWidths(float start, float end)
{
    startWidth_ = std::max(start, 0.0f);
    endWidth_ = std::max(end, 0.0f);
}

void LineRenderer::SetColors(glm::vec4 start, glm::vec4 end)
{
    startColor_ = start;
    endColor_ = end;
}

Bounds LineRenderer::bounds() const
{
    if (positions_.empty())
    {
        // A line without points is a zero-size box at the object's position.
        return {transform()->position(), glm::vec3(0.0f)};
    }
    auto place = [&](glm::vec3 p) { return worldSpace_ ? p : transform()->TransformPoint(p); };
    glm::vec3 lo = place(positions_.front());
    glm::vec3 hi = lo;
    for (const glm::vec3& p : positions_)
    {
        lo = glm::min(lo, place(p));
        hi = glm::max(hi, place(p));
    }
    // The larger width is added to the size on every axis, half on each side. Points at x = 0 and
    // 10 with widths 1 and 2 span -1 to 11.
    return {(lo + hi) * 0.5f, hi - lo + glm::vec3(std::max(startWidth_, endWidth_))};
}

}  // namespace Render
