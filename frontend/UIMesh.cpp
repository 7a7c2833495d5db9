/*
 * Builds the vertex lists of interface graphics from stored triangle meshes or from a computed
 * ring wedge. A rebuild enters through OnPopulateMesh, which points _vh at the list being filled
 * and clears it; the AddVert helpers write through that shared pointer, so they need a rebuild in
 * progress. Mesh data comes from a text file or a model mesh, rests in vertexData with byte
 * colours, and gets float colours again when it is handed out for drawing.
 */
#include "frontend/UIMesh.h"

#include <cmath>
#include <sstream>

#include <glm/gtc/quaternion.hpp>

#include "foundation/Debug.h"
#include "platform/engine/Resources.h"
#include "platform/render/Renderer.h"

namespace Ostrel::UIComponent
{
UI::Color ToColor(Color32 c)
{
    return UI::Color(c) / 255.0f;
}

Color32 ToColor32(UI::Color c)
{
    // Clamping keeps a channel from wrapping when it is narrowed to a byte, and rounding lets a
    // byte survive the trip through ToColor and back. A channel of 0.5 gives 127.5 and so 128; 1.7
    // gives 255.
    const glm::vec4 bytes = glm::round(glm::clamp(c, 0.0f, 1.0f) * 255.0f);
    return Color32(bytes);
}

// ---- base ------------------------------------------------------------------------------------

void UIMesh::SetSprite(UI::Sprite* sprite)
{
    m_Sprite = sprite;
    SetVerticesDirty();
}

void UIMesh::SetOverrideSprite(UI::Sprite* sprite)
{
    m_OverrideSprite = sprite;
    SetVerticesDirty();
}

Render::MaterialPtr UIMesh::material() const
{
    if (material_)
    {
        return material_;
    }
    static const Render::MaterialPtr kDefault =
        std::make_shared<Render::Material>("Default UI Material", "UI/Default");
    return kDefault;
}

const Render::MaterialPtr& UIMesh::defaultETC1GraphicMaterial()
{
    static const Render::MaterialPtr s_ETC1DefaultUI =
        std::make_shared<Render::Material>("ETC1 Default UI Material", "UI/DefaultETC1");
    return s_ETC1DefaultUI;
}

UI::Sprite::Texture UIMesh::mainTexture() const
{
    const UI::Sprite* active = activeSprite();
    return active != nullptr ? active->texture() : nullptr;
}

std::vector<UI::UIVertex> UIMesh::SetVbo(const glm::vec2 (&positions)[4],
                                         const glm::vec2 (&uvs)[4]) const
{
    std::vector<UI::UIVertex> quad(4);
    for (std::size_t i = 0; i < 4; ++i)
    {
        quad[i].position = glm::vec3(positions[i], 0);
        quad[i].color = color();
        quad[i].uv0 = uvs[i];
    }
    return quad;
}

void UIMesh::AddVert(float x, float y)
{
    _vh->AddVert({x, y, 0}, color(), {0, 0});
}

void UIMesh::AddVertAlpha(float x, float y)
{
    UI::Color c = color();
    c.a = 0;
    _vh->AddVert({x, y, 0}, c, {0, 0});
}

void UIMesh::AddVert(glm::vec3 p, Color32 c)
{
    _vh->AddVert(p, ToColor(c), {0, 0});
}

void UIMesh::AddVHOffsetTriangle(int offset, int a, int b, int c)
{
    _vh->AddTriangle(offset + a, offset + b, offset + c);
}

// ---- mesh data -------------------------------------------------------------------------------

std::vector<UI::UIVertex> UIMeshObjectData::GetMesh(Color32 c) const
{
    std::vector<UI::UIVertex> out;
    if (!vertexData)
    {
        return out;
    }
    out.reserve(vertexData->size());
    const UI::Color tint = ToColor(c);
    for (const uiVertex& v : *vertexData)
    {
        // Red, green and blue come from the tint alone; the stored colour adds only its alpha.
        // Tint alpha 128 over stored alpha 128 gives about 0.502 * 0.502 = 0.252.
        out.push_back({v.position, {tint.r, tint.g, tint.b, tint.a * (v.color.a / 255.0f)}, v.uv0});
    }
    return out;
}

const std::vector<UI::UIVertex>& UIMeshObjectData::GetMesh()
{
    const std::size_t stored = vertexData ? vertexData->size() : 0;
    // Only the counts are compared. After stored vertices are edited in place, meshData has to be
    // cleared for the next call to pick up the change.
    if (meshData.size() != stored)
    {
        meshData.clear();
        for (const uiVertex& v : *vertexData)
        {
            meshData.push_back({v.position, ToColor(v.color), v.uv0});
        }
    }
    return meshData;
}

void UIMeshObjectData::ParseMesh(const Render::Mesh& mesh, std::string name, float scale,
                                 bool convertToAlpha)
{
    meshName = std::move(name);
    meshData.clear();
    UI::VertexHelper scratch;
    const auto& positions = mesh.vertices();
    // Colours and texture coordinates count only when there is one per position; otherwise the
    // whole mesh takes white or (0, 0), so no index runs past a shorter list.
    const bool perVertexColors = mesh.colors().size() == positions.size();
    const bool perVertexUvs = mesh.uvs().size() == positions.size();
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        UI::Color c = perVertexColors ? mesh.colors()[i] : UI::Color(1.0f);
        if (convertToAlpha)
        {
            // One value fills all four channels, so brightness becomes opacity: red 0.25 gives
            // alpha 0.25, stored below as byte 64.
            c = UI::Color(c.r);
        }
        scratch.AddVert(positions[i] * scale, c, perVertexUvs ? mesh.uvs()[i] : glm::vec2(0));
    }
    const auto& triangles = mesh.triangles();
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        scratch.AddTriangle(static_cast<int>(triangles[t]), static_cast<int>(triangles[t + 1]),
                            static_cast<int>(triangles[t + 2]));
    }
    scratch.GetUIVertexStream(meshData);
    vertexData.emplace();
    for (const UI::UIVertex& v : meshData)
    {
        uiVertex stored;
        stored.color = ToColor32(v.color);
        stored.position = v.position;
        stored.uv0 = v.uv0;
        vertexData->push_back(stored);
    }
}

void UIMeshObjectData::ClearMesh()
{
    meshData.clear();
    meshName = "-";
    vertexData.reset();
}

UIMeshObjectData* UIMeshObjectData::Load(std::string_view name)
{
    const std::string file = "data/" + std::string(name) + ".uimesh";
    const std::optional<std::string> text = Engine::Resources::LoadText(file);
    if (!text)
    {
        Kv4::Debug::LogErrorf("Interface mesh {0}: no file {1}", std::string(name), file);
        return nullptr;
    }
    auto data = std::make_unique<UIMeshObjectData>();
    data->meshName = std::string(name);
    data->vertexData.emplace();
    std::istringstream lines(*text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind.empty() || kind[0] == '#')
        {
            continue;
        }
        uiVertex v;
        // Read as ints because extracting into a byte type would take a single character, and
        // because a value such as 256 must be caught before narrowing turns it into 0.
        int rgba[4] = {0, 0, 0, 0};
        std::string rest;
        // A vertex line holds exactly seven numbers. The try for one more word rejects anything
        // after them, even a '#' comment.
        const bool read = kind == "vertex" && words >> v.position.x >> v.position.y >>
                                                  v.position.z >> rgba[0] >> rgba[1] >>
                                                  rgba[2] >> rgba[3] &&
                          !(words >> rest);
        bool bytes = read;
        for (int c : rgba)
        {
            bytes = bytes && c >= 0 && c <= 255 && std::isfinite(v.position.x) &&
                    std::isfinite(v.position.y) && std::isfinite(v.position.z);
        }
        // The limit is tested before the push: with 65536 vertices stored, one more vertex line
        // rejects the file. Since 65536 is not a multiple of 3, the largest mesh that loads has
        // 65535 vertices, or 21845 triangles.
        if (!bytes || data->vertexData->size() >= kMaxVertices)
        {
            Kv4::Debug::LogErrorf("{0} line {1}: cannot read \"{2}\"; the mesh is not used", file,
                                  number, line);
            return nullptr;
        }
        v.color = Color32(rgba[0], rgba[1], rgba[2], rgba[3]);
        data->vertexData->push_back(v);
    }
    // A file without vertex lines passes, as 0 is a multiple of 3; HasMeshData is then false and
    // nothing is drawn.
    if (data->vertexData->size() % 3 != 0)
    {
        Kv4::Debug::LogErrorf("{0}: {1} vertices do not make whole triangles; the mesh is not used",
                              file, data->vertexData->size());
        return nullptr;
    }
    data->GetMesh();
    return static_cast<UIMeshObjectData*>(Engine::Resources::Keep(std::move(data)));
}

// ---- mesh object -----------------------------------------------------------------------------

bool UIMeshObject::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "data")
    {
        return UIMesh::SetSceneProperty(key, value);
    }
    data = UIMeshObjectData::Load(value);
    SetVerticesDirty();
    return true;
}

void UIMeshObject::OnPopulateMesh(UI::VertexHelper& vh)
{
    _vh = &vh;
    // Cleared before the check, so a graphic whose data is now null does not keep its former
    // shape.
    vh.Clear();
    const UIMeshObjectData* d = data.get();
    if (d == nullptr || !d->HasMeshData())
    {
        return;
    }
    // As every graphic of the toolkit, the colour's alpha with the canvas groups' above.
    UI::Color tint = color();
    tint.a = inheritedAlpha();
    vh.AddUIVertexTriangleStream(d->GetMesh(ToColor32(tint)));
}

// ---- wedge -----------------------------------------------------------------------------------

void UIWedgeMesh::UpdateWidth(float width)
{
    wedge_width = width - 2 * padding;
    SetVerticesDirty();
}

void UIWedgeMesh::UpdateColors(Color32 top, Color32 bottom)
{
    _color_top = top;
    _color_bottom = bottom;
    SetVerticesDirty();
}

void UIWedgeMesh::DrawWedge(float width, Color32 top, Color32 bottom)
{
    UpdateWidth(width);
    UpdateColors(top, bottom);
}

glm::vec3 UIWedgeMesh::Point(float degrees, float radius) const
{
    // angleAxis needs a unit axis, while the length of _vectorRight scales the radius. With the
    // default vectors and radius 2, 0 degrees gives (0, 2, 0) and 90 degrees gives (2, 0, 0).
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::normalize(_vectorUp));
    return turn * (_vectorRight * radius);
}

void UIWedgeMesh::OnPopulateMesh(UI::VertexHelper& vh)
{
    _vh = &vh;
    vh.Clear();
    wedge_width_bottom = wedge_width - 2 * bottom_padding;
    // Rounding up keeps a step at half a degree or less. A width of 45 less the default padding is
    // 44.8, so n is 90 and an outer step about 0.498 degrees. A width of zero or less returns
    // before the divisions by n.
    const int n = static_cast<int>(std::ceil(wedge_width * 2));
    if (n <= 0)
    {
        return;
    }
    const float so = wedge_width / static_cast<float>(n);
    const float si = wedge_width_bottom / static_cast<float>(n);
    int m = 0;
    float start = 0;
    for (int i = 0; i < n; ++i, start += so)
    {
        // Counts the steps that begin within one full turn. Up to 360 degrees all n qualify; a
        // wedge_width of 400 has 800 steps, of which 721 start between 0 and 360.
        m += start >= 0 && start <= 360 ? 1 : 0;
    }
    if (m < 2)
    {
        return;
    }
    const float outer = _radius;
    const float inner = _radius - ringWidth;
    float a = padding;
    float b = bottom_padding;
    for (int k = 0; k < m; ++k, a += so, b += si)
    {
        // Each quad has four vertices of its own, in the order inner start, inner end, outer
        // start, outer end, hence the index base 4 * k. Both triangles wind the same way and share
        // the edge between vertices 1 and 2.
        AddVert(Point(b, inner), _color_bottom);
        AddVert(Point(b + si, inner), _color_bottom);
        AddVert(Point(a, outer), _color_top);
        AddVert(Point(a + so, outer), _color_top);
        AddVHOffsetTriangle(4 * k, 0, 2, 1);
        AddVHOffsetTriangle(4 * k, 2, 3, 1);
    }
}
}  // namespace Ostrel::UIComponent
