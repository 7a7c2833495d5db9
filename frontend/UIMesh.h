#pragma once
// Interface graphics that build their own vertex lists, for shapes the toolkit's images
// cannot draw: a model mesh converted to interface vertices (the reticle shapes and the rage
// ring), tinted by the graphic colour, and one wedge of a ring with a top and a bottom colour
// (the segments of the wheel of fortune).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/render/Material.h"
#include "platform/ui/Graphic.h"

namespace Render
{
class Mesh;
}

namespace Ostrel::UIComponent
{
using Color32 = glm::u8vec4;

UI::Color ToColor(Color32 c);
Color32 ToColor32(UI::Color c);

// The base: a graphic that answers layout queries with no size of its own.
class UIMesh : public UI::Graphic
{
public:
    Color32 mainColor{255, 255, 255, 255};

    UI::Sprite* sprite() const { return m_Sprite.get(); }
    void SetSprite(UI::Sprite* sprite);
    // The override when set, else the sprite.
    UI::Sprite* overrideSprite() const { return activeSprite(); }
    void SetOverrideSprite(UI::Sprite* sprite);
    UI::Sprite* activeSprite() const { return m_OverrideSprite ? m_OverrideSprite.get() : m_Sprite.get(); }

    // The graphic's own material when set, else the interface default.
    Render::MaterialPtr material() const;
    void SetMaterial(Render::MaterialPtr material) { material_ = std::move(material); }
    // The interface material for textures with a split alpha channel, made once.
    static const Render::MaterialPtr& defaultETC1GraphicMaterial();
    // The active sprite's pixels; null stands for the toolkit's white texture.
    UI::Sprite::Texture mainTexture() const;

    // Layout answers: no minimum or preferred size, no flexibility, priority 0.
    float minWidth() const { return 0; }
    float minHeight() const { return 0; }
    float preferredWidth() const { return 0; }
    float preferredHeight() const { return 0; }
    float flexibleWidth() const { return -1; }
    float flexibleHeight() const { return -1; }
    int layoutPriority() const { return 0; }
    void CalculateLayoutInputHorizontal() {}
    void CalculateLayoutInputVertical() {}

    static Color32 ColorAlpha(Color32 color, std::uint8_t alpha)
    {
        color.a = alpha;
        return color;
    }
    // Four vertices at the quad's corners with texture coordinates i, in the graphic colour.
    std::vector<UI::UIVertex> SetVbo(const glm::vec2 (&positions)[4],
                                     const glm::vec2 (&uvs)[4]) const;

protected:
    UIMesh() = default;
    UIMesh(const UIMesh&) = default;

    void OnEnable() override { SetVerticesDirty(); }
    virtual void GeneratedUVs() {}

    // Each adds to `_vh`, the list being rebuilt; texture coordinates (0, 0).
    void AddVert(glm::vec2 p) { AddVert(p.x, p.y); }
    void AddVert(float x, float y);
    void AddVertAlpha(glm::vec2 p) { AddVertAlpha(p.x, p.y); }
    void AddVertAlpha(float x, float y);
    void AddVert(glm::vec3 p, Color32 color);
    void AddVert(float x, float y, float z, Color32 color) { AddVert({x, y, z}, color); }
    void AddVHOffsetTriangle(int offset, int a, int b, int c);

    UI::VertexHelper* _vh = nullptr;
    Engine::Handle<UI::Sprite> m_Sprite;
    Engine::Handle<UI::Sprite> m_OverrideSprite;

private:
    Render::MaterialPtr material_;
};

// A model mesh converted to interface vertices, stored as a triangle list.
class UIMeshObjectData final : public Engine::Object
{
public:
    struct uiVertex
    {
        Color32 color{255, 255, 255, 255};
        glm::vec3 normal{0, 0, -1};
        glm::vec3 position{0.0f};
        glm::vec4 tangent{1, 0, 0, -1};
        glm::vec2 uv0{0.0f};
    };

    std::vector<UI::UIVertex> meshData;
    std::string meshName = "none";
    std::optional<std::vector<uiVertex>> vertexData;

    const std::string& name() const override { return meshName; }

    bool HasMeshData() const { return vertexData && vertexData->size() > 2; }
    // Every stored vertex in `c`'s colour, its alpha scaled by the stored alpha.
    std::vector<UI::UIVertex> GetMesh(Color32 c) const;
    // The stored vertices in their own colours (rebuilt when out of step).
    const std::vector<UI::UIVertex>& GetMesh();

    // Converts a model mesh: positions scaled, colours from the mesh (white without any),
    // with `convertToAlpha` every channel but red taking red's value.
    void ParseMesh(const Render::Mesh& mesh, std::string name, float scale, bool convertToAlpha);
    void ClearMesh();

    // The converted mesh of "data/<name>.uimesh", kept with the assets; null (logged with the
    // file and line) for a missing or malformed file. Lines: "vertex x y z r g b a" (colour
    // bytes), every three vertices one triangle; '#' comments.
    static UIMeshObjectData* Load(std::string_view name);
    static constexpr std::size_t kMaxVertices = 1u << 16;
};

class UIMeshObject final : public UIMesh
{
public:
    UIMeshObject() = default;
    UIMeshObject(const UIMeshObject&) = default;

    Engine::Handle<UIMeshObjectData> data;

    // Scene property "data": the name of a mesh file.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnPopulateMesh(UI::VertexHelper& vh) override;
};

// One wedge of a ring: an outer edge `wedge_width` degrees wide from `padding` on, an inner
// edge from `bottom_padding`, two quads a degree; angle 0 points up, angles grow clockwise.
class UIWedgeMesh final : public UIMesh
{
public:
    UIWedgeMesh() = default;
    UIWedgeMesh(const UIWedgeMesh&) = default;

    UI::Color testColorTop{1, 0, 0, 1};
    UI::Color testColorBottom{0, 0, 1, 1};
    float wedge_width = 0;
    float wedge_width_bottom = 0;
    float padding = 0.1f;
    float bottom_padding = 0.12f;
    float _radius = 2;
    float ringWidth = 0.4f;
    glm::vec3 _vectorUp{0, 0, -1};
    glm::vec3 _vectorRight{0, 1, 0};
    Color32 _color_top{255, 255, 255, 255};
    Color32 _color_bottom{255, 255, 255, 255};

    // The wedge `width` degrees less the padding at both ends.
    void UpdateWidth(float width);
    void UpdateColors(Color32 top, Color32 bottom);
    void DrawWedge(float width, Color32 top, Color32 bottom);

protected:
    void OnPopulateMesh(UI::VertexHelper& vh) override;

private:
    glm::vec3 Point(float degrees, float radius) const;
};
}  // namespace Ostrel::UIComponent
