/*
 * Shows ranges and aiming marks by building a flat ring mesh, by sizing a projector and a particle
 * shape, or by switching between ready-made objects. The ring's settings are plain fields that
 * take effect only at the next DrawRing, which enabling, resizing and refreshing all reach. The
 * other two components store child paths first, resolve them in Awake and from then on push values
 * into the parts they found. Paths set after Awake therefore have no effect.
 */
#include "hud/MeshReticle.h"

#include <cmath>
#include <numbers>

#include "game/SceneChildren.h"
#include "hud/HudParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/render/Renderer.h"
#include "platform/ui/RichText.h"

namespace Ostrel::WNX
{
namespace
{
// A ring finer than this is not worth drawing and would only grow the mesh without bound.
constexpr double kMaxQuadsPerQuarter = 4096;
}  // namespace

// Only stores the value; nothing is redrawn here. False means an unknown key or a value that was
// not accepted.
bool MeshReticle::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "radius")
    {
        return ReadNonNegative(value, _radius);
    }
    if (key == "ringWidth")
    {
        return ReadNonNegative(value, ringWidth);
    }
    if (key == "crossMark")
    {
        return ReadFlag(value, useCrossMark);
    }
    if (key == "quadSections")
    {
        return ReadInt(value, quadSections) && quadSections >= 0;
    }
    if (key == "uvMultiplier")
    {
        return ReadInt(value, uvMultiplier) && uvMultiplier >= 0;
    }
    return false;
}

// DrawRing turns the renderer off for an empty ring but never on again, so this is where a ring
// that was once too small comes back. Refresh and ForceDrawRing do not do that.
void MeshReticle::SetReticleSize(float size)
{
    _radius = size;
    // A ring too small to draw stays hidden rather than showing the last size's mesh.
    if (DrawRing())
    {
        SetRendererOn(true);
    }
}

// Both references have to go: with only _mesh cleared, DrawRing would take the old mesh back from
// the filter. If the ring then proves too small, the filter is left without a mesh.
void MeshReticle::ForceDrawRing()
{
    if (auto* filter = gameObject()->GetComponent<Render::MeshFilter>())
    {
        filter->SetMesh(nullptr);
    }
    _mesh = nullptr;
    DrawRing();
}

void MeshReticle::SetRendererOn(bool on)
{
    if (auto* renderer = gameObject()->GetComponent<Render::MeshRenderer>())
    {
        renderer->SetEnabled(on);
    }
}

// Works out the quad count, then refills the mesh with one quad per step around the circle. With
// radius 2 and width 0.4 the circumference holds 31.4 widths, floored to 31; a quarter of that is
// 7.75, floored to 7. So q is 7 and n is 28, each quad spanning about 12.9 degrees.
bool MeshReticle::DrawRing()
{
    int q = quadSections;
    // With either flag on, the count comes from the size and overwrites quadSections, so a value
    // from the scene counts only when both are off.
    if (useCrossMark || equalizeSectionsToWidth)
    {
        // A width of zero makes this infinite or not a number, and a negative radius makes it
        // negative. The test below turns each of these into no quads, which hides the ring.
        const double around = 2.0 * std::numbers::pi * _radius / ringWidth;
        const double quarter = std::isfinite(around) && around > 0
                                   ? std::floor(std::floor(around) * 0.25)
                                   : 0.0;
        q = static_cast<int>(std::min(quarter, kMaxQuadsPerQuarter));
        if (equalizeSectionsToWidth)
        {
            q *= equalizedFaceMultiplier;
        }
        quadSections = q;
    }
    // Also bounds a count that skipped the branch above or grew by the multiplier.
    q = static_cast<int>(std::clamp<double>(q, 0, kMaxQuadsPerQuarter));
    const int n = 4 * q;
    const float step = n > 0 ? 360.0f / static_cast<float>(n) : 0.0f;
    if (useUVMultiplier)
    {
        uvCount = uvMultiplier * 4 * q;
    }
    // The share of the texture each quad covers. With the multiplier on it comes out as
    // uvMultiplier itself; with it off, a uvCount of 10 over 40 quads gives 0.25 each.
    _uvSizeX = n > 0 ? static_cast<float>(uvCount) / static_cast<float>(n) : 0.0f;
    // n is a multiple of four, so this catches exactly zero. It also keeps `k % q` below from
    // dividing by zero.
    if (n < 2)
    {
        SetRendererOn(false);
        return false;
    }

    auto* filter = gameObject()->GetComponent<Render::MeshFilter>();
    // The mesh the filter already holds is taken over and refilled; a new one is made only when
    // there is none.
    if (!_mesh && filter != nullptr)
    {
        _mesh = filter->mesh();
    }
    if (!_mesh)
    {
        _mesh = std::make_shared<Render::Mesh>();
        _mesh->SetName(gameObject()->name() + "_mesh");
        if (filter != nullptr)
        {
            filter->SetMesh(_mesh);
        }
    }
    // Emptied first, so that triangles of a larger ring are never paired with the shorter vertex
    // list of a smaller one.
    _mesh->Clear();

    const float outer = _radius;
    const float inner = _radius - ringWidth;
    // Where the cross marks stop on their way to the centre. With an inner edge of 1.6, a share of
    // 0.5 ends them at 0.8, while a fixed length of 0.5 ends them at 1.1.
    const float crossEnd =
        crossMarkAsPercentage ? inner * (1.0f - crossMarkLengthPercent) : inner - crossMarkLength;
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    // Indices need 32 bits: at the cap, 16,384 ring quads already make 65,536 vertices, and the
    // cross marks add 16 more.
    std::vector<std::uint32_t> triangles;
    const std::size_t quads = static_cast<std::size_t>(n) + (useCrossMark ? 4u : 0u);
    vertices.reserve(quads * 4);
    uvs.reserve(quads * 4);
    triangles.reserve(quads * 6);
    float u = 0;
    // Corners go near then far, each at r0 then r1, and the two triangles share the edge between
    // the second and third. Both wind the same way, so a change to one order must be made to the
    // other or half the quad faces away. `u` is captured by reference, so each quad takes the
    // offset current at its call.
    auto addQuad = [&](const glm::quat& r0, const glm::quat& r1, float near, float far)
    {
        const auto v = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back(r0 * (_vectorRight * near));
        vertices.push_back(r1 * (_vectorRight * near));
        vertices.push_back(r0 * (_vectorRight * far));
        vertices.push_back(r1 * (_vectorRight * far));
        normals.insert(normals.end(), 4, _vectorUp);
        triangles.insert(triangles.end(), {v, v + 2, v + 1, v + 2, v + 3, v + 1});
        uvs.insert(uvs.end(), {{u, 0.0f},
                               {u + _uvSizeX, 0.0f},
                               {u, _uvSizeY},
                               {u + _uvSizeX, _uvSizeY}});
    };
    for (int k = 0; k < n; ++k)
    {
        const float theta = static_cast<float>(k) * step;
        const glm::quat r0 = Engine::AngleAxis(theta, _vectorUp);
        const glm::quat r1 = Engine::AngleAxis(theta + step, _vectorUp);
        addQuad(r0, r1, inner, outer);
        // True at k = 0, q, 2q and 3q, that is at 0, 90, 180 and 270 degrees. The mark spans the
        // same angle as its ring quad, so it narrows towards the centre. It uses up a texture step
        // of its own, which shifts the ring quads after it by one.
        if (useCrossMark && k % q == 0)
        {
            addQuad(r0, r1, crossEnd, inner);
            u += _uvSizeX;
        }
        u += _uvSizeX;
    }
    _mesh->SetVertices(std::move(vertices));
    _mesh->SetUVs(std::move(uvs));
    _mesh->SetTriangles(std::move(triangles));
    _mesh->SetNormals(std::move(normals));
    // Worked out from the settings rather than measured from the vertices: 2.2 for radius 2 and
    // width 0.4. The small height keeps the box of a flat mesh from having no thickness.
    const float extent = _radius + ringWidth * 0.5f;
    _mesh->SetBounds({glm::vec3(0.0f), glm::vec3(extent, 0.1f, extent)});
    return true;
}

}  // namespace Ostrel::WNX

// ---- range indicator -----------------------------------------------------------------------

bool RangeIndicator::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "projectorArea" || key == "pulse")
    {
        (key == "pulse" ? pulsePath_ : projectorPath_) = std::string(value);
        return true;
    }
    return false;
}

// An empty projector path means this object's own projector, so that case does not go through the
// child search.
void RangeIndicator::Awake()
{
    if (projectorPath_.empty())
    {
        projectorArea = gameObject()->GetComponent<Render::Projector>();
    }
    else
    {
        FE::HudParts::FindPart(*this, projectorPath_, projectorArea);
    }
    FE::HudParts::FindPart(*this, pulsePath_, pulse);
}

// Both parts get the same unscaled radius, so a scale added to one has to be added to the other to
// keep them matching.
void RangeIndicator::Configure(float radius)
{
    if (Render::Projector* projector = projectorArea.get())
    {
        projector->orthographicSize = radius;
    }
    if (Particles::ParticleSystem* particles = pulse.get())
    {
        particles->shapeRadius = radius;
    }
}

// ---- reticle switcher ----------------------------------------------------------------------

bool ReticleSwitcher::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "reticles" || key == "selectedText")
    {
        (key == "reticles" ? reticlesPaths_ : textPath_) = std::string(value);
        return true;
    }
    return false;
}

void ReticleSwitcher::Awake()
{
    FE::HudParts::FindParts(*this, reticlesPaths_, reticles);
    FE::HudParts::FindPart(*this, textPath_, selectedText);
}

// An index outside the list matches no entry: SetReticle(-1) hides them all, yet it is still
// stored and shown on the label.
void ReticleSwitcher::SetReticle(int i)
{
    selectedId = i;
    for (std::size_t j = 0; j < reticles.size(); ++j)
    {
        FE::HudParts::SetActive(reticles[j].get(), static_cast<int>(j) == i);
    }
    if (UI::Text* label = selectedText.get())
    {
        label->SetText(std::to_string(i));
    }
}

// Steps on and wraps: with three reticles 2 is followed by 0. An empty list stays at 0, and after
// -1 the first reticle comes next.
void ReticleSwitcher::NextReticle()
{
    const int next = selectedId + 1;
    SetReticle(next < static_cast<int>(reticles.size()) ? next : 0);
}
