// The navigation components' geometry and scene properties.

#include <string>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"

namespace Nav
{
namespace
{
namespace Values = Engine::PropertyText;

// Areas run from 0 to kMaxAreas - 1, so kMaxAreas itself is refused along with negative numbers
// and text that isn't an integer.
bool AreaValue(std::string_view value, int& area)
{
    return Values::ReadInt(value, area) && area >= 0 && area < kMaxAreas;
}
}  // namespace

// Takes over both arrays. The index array decides what Collect does with them: vertices given
// without indices are ignored and the box is used instead.
void NavMeshSource::SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices)
{
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
}

// Gives the geometry in world space: the mesh when there are indices, otherwise a box of size_
// centred on the object's origin.
BuildSource NavMeshSource::Collect() const
{
    BuildSource out;
    out.area = area_;
    const Engine::Transform& t = *transform();
    if (!indices_.empty())
    {
        for (const glm::vec3& v : vertices_)
        {
            // Points keep their order, so the indices can be copied unchanged below.
            out.vertices.push_back(t.TransformPoint(v));
        }
        out.indices = indices_;
        return out;
    }
    const glm::vec3 h = size_ * 0.5f;
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose the positive side on x, y and z. Corner 5 (binary 101) is
        // +x, -y, +z. The index table below relies on this numbering.
        out.vertices.push_back(
            t.TransformPoint({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}));
    }
    // Two triangles per face, in the order +y, -y, -z, +z, -x, +x. All share one winding: for a,
    // b, c the cross product (b - a) x (c - a) points into the box, so keep that order when
    // editing.
    out.indices = {2, 3, 7, 2, 7, 6, 0, 4, 5, 0, 5, 1, 0, 1, 3, 0, 3, 2,
                   4, 6, 7, 4, 7, 5, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return out;
}

// False stands for an unknown key as well as for a value that doesn't parse or is out of range.
bool NavMeshSource::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "size")
    {
        return Values::ReadVector3(value, size_);
    }
    if (key == "area")
    {
        return AreaValue(value, area_);
    }
    return false;
}

// Endpoints are stored relative to the object and turned into world positions here. The values are
// positional, so their order must follow LinkDef's members.
LinkDef OffMeshLink::Collect() const
{
    return {transform()->TransformPoint(start), transform()->TransformPoint(end), area,
            bidirectional, gameObject()};
}

bool OffMeshLink::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "start")
    {
        return Values::ReadVector3(value, start);
    }
    if (key == "end")
    {
        return Values::ReadVector3(value, end);
    }
    if (key == "area")
    {
        return AreaValue(value, area);
    }
    if (key == "bidirectional")
    {
        return Values::ReadFlag(value, bidirectional);
    }
    return false;
}

bool NavMeshAgent::SetSceneProperty(std::string_view key, std::string_view value)
{
    float f = 0;
    if (key == "speed" || key == "acceleration" || key == "stoppingDistance")
    {
        // The number is read into a local first, so a negative or unreadable one leaves the
        // agent's setting as it was.
        if (!Values::ReadFinite(value, f) || f < 0)
        {
            return false;
        }
        (key == "speed" ? speed : key == "acceleration" ? acceleration : stoppingDistance) = f;
        return true;
    }
    if (key == "radius" || key == "height")
    {
        const float before = key == "radius" ? radius_ : height_;
        if (!Values::ReadFinite(value, f))
        {
            return false;
        }
        key == "radius" ? SetRadius(f) : SetHeight(f);
        // The setter decides what is stored, so success is judged by reading the field back. With
        // 0.5 stored and 2 requested, the result is true only if the field now holds 2.
        return f == before || (key == "radius" ? radius_ : height_) == f;
    }
    if (key == "areaMask")
    {
        int mask = 0;
        // The comma expression runs the setter only after both checks pass, then yields true. A
        // non-negative int limits the mask to bits 0 to 30.
        return Values::ReadInt(value, mask) && mask >= 0 &&
               (SetAreaMask(static_cast<AreaMask>(mask)), true);
    }
    if (key == "autoTraverseOffMeshLink")
    {
        return Values::ReadFlag(value, autoTraverseOffMeshLink);
    }
    return false;
}

bool NavMeshObstacle::SetSceneProperty(std::string_view key, std::string_view value)
{
    float f = 0;
    if (key == "radius" && Values::ReadFinite(value, f))
    {
        SetRadius(f);
        // Reports whether the setter stored exactly the requested radius.
        return radius_ == f;
    }
    return false;
}

void RegisterComponents()
{
    Engine::ComponentTypes::Register<NavMeshSource>("NavMeshSource");
    Engine::ComponentTypes::Register<OffMeshLink>("OffMeshLink");
    Engine::ComponentTypes::Register<NavMeshAgent>("NavMeshAgent");
    Engine::ComponentTypes::Register<NavMeshObstacle>("NavMeshObstacle");
}

}  // namespace Nav
