#pragma once
// Drawn interface elements: the graphic base (colour, raycast target, the vertex list it
// builds when marked for rebuild), images of sprites with their fill modes, raw images and
// masks. Sprites are assets found by name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/image/Image.h"
#include "platform/ui/RectTransform.h"

namespace UI
{
using Color = glm::vec4;

// "RRGGBBAA" in upper-case hexadecimal, each channel clamped to 0..1 and rounded.
std::string ToHtmlStringRGBA(Color color);

struct UIVertex
{
    glm::vec3 position{0.0f};
    Color color{1.0f};
    glm::vec2 uv0{0.0f};
};

// The vertex and triangle lists a graphic fills when it is rebuilt.
class VertexHelper
{
public:
    void Clear()
    {
        vertices_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }
    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    void AddVert(glm::vec3 position, Color color, glm::vec2 uv0)
    {
        vertices_.push_back({position, color, uv0});
    }
    void AddTriangle(int a, int b, int c);
    // Four vertices and the two triangles of a quad (corners counter-clockwise from bottom left).
    void AddQuad(const UIVertex (&corners)[4]);
    // Adds vertices as a triangle list: every three vertices one triangle.
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    // Every triangle's three vertices in order (shared vertices repeated).
    void GetUIVertexStream(std::vector<UIVertex>& out) const;
    const std::vector<UIVertex>& vertices() const { return vertices_; }
    std::vector<UIVertex>& mutableVertices() { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }

private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

// An image asset: pixel size, borders for sliced drawing and the pixels per canvas unit,
// with the decoded pixels when it was read from an image file.
class Sprite final : public Engine::Object
{
public:
    using Texture = std::shared_ptr<const ::Image::Rgba>;

    Sprite(std::string name, glm::vec2 size, float pixelsPerUnit = 100.0f, Texture texture = {})
        : name_(std::move(name)),
          size_(size),
          pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f),
          texture_(std::move(texture))
    {
    }
    const std::string& name() const override { return name_; }
    glm::vec2 size() const { return size_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Null for a sprite made without pixels.
    const Texture& texture() const { return texture_; }

    // A new sprite kept with the assets until the world is reset.
    static Sprite* Create(std::string name, glm::vec2 size, float pixelsPerUnit = 100.0f,
                          Texture texture = {});
    // The sprite of that name made with Create; null when there is none.
    static Sprite* Find(std::string_view name);

    // A sprite named `name` from a PNG or JPEG file of the assets folder, sized by its pixels;
    // null (logged with the file) when the file is missing, unsafe, too large or not an image
    // within the decoder's limits.
    static Sprite* LoadImage(std::string name, std::string_view file);
    // Makes every image file of an assets folder (".png", ".jpg", ".jpeg"; at most 4096)
    // loadable by its name without the extension, as an asynchronous resource load.
    static void RegisterImageFolder(std::string_view folder);

private:
    std::string name_;
    glm::vec2 size_;
    float pixelsPerUnit_;
    Texture texture_;
};

class Canvas;

class Graphic : public UIBehaviour
{
public:
    Color color() const { return color_; }
    void SetColor(Color color);
    // Whether the event system can hit it.
    bool raycastTarget = true;

    // The colour's alpha times the alpha of the canvas groups above, as of the last layout.
    float inheritedAlpha() const { return inheritedAlpha_; }
    RectTransform& rectTransform() const;
    // The canvas it draws in (nearest up the hierarchy).
    Canvas* canvas() const;

    // Asks for a new vertex list before the next render step.
    void SetVerticesDirty() { dirty_ = true; }
    bool verticesDirty() const { return dirty_; }
    // Fills the vertex list now (the canvas's render step calls it for dirty graphics), then
    // lets the enabled mesh modifiers beside it change it.
    void Rebuild();
    const VertexHelper& mesh() const { return mesh_; }

    // The size its content asks for, when it has one (texts).
    virtual bool PreferredSize(glm::vec2& size) const
    {
        (void)size;
        return false;
    }

protected:
    Graphic() : UIBehaviour(Part::Graphic) {}
    Graphic(const Graphic& other);
    // The default draws its rectangle in its colour.
    virtual void OnPopulateMesh(VertexHelper& vh);
    void OnEnable() override { SetVerticesDirty(); }

private:
    friend class LayoutPass;
    Color color_{1.0f};
    float inheritedAlpha_ = 1;
    bool dirty_ = true;
    VertexHelper mesh_;
};

class Image : public Graphic
{
public:
    enum class Type : std::uint8_t
    {
        Simple,
        Sliced,
        Tiled,
        Filled,
    };
    enum class FillMethod : std::uint8_t
    {
        Horizontal,
        Vertical,
        Radial90,
        Radial180,
        Radial360,
    };
    // Where the fill starts: for Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; radial
    // 0 bottom, 1 right, 2 top, 3 left (Radial90: the corner counter-clockwise from it).
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    Image() = default;
    Image(const Image&) = default;

    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite);
    // The sprite of that name; false (logged) and unchanged when there is none.
    bool SetSpriteByName(std::string_view name);
    Type type() const { return type_; }
    void SetType(Type type);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method);
    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);
    // Sizes the rectangle to the sprite's pixels over its pixels per unit.
    void SetNativeSize();

    // Scene properties: sprite=<name>, fillAmount=<0..1>, type=Simple|Sliced|Tiled|Filled,
    // fillOrigin=<0..3>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Engine::Handle<Sprite> sprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1;
};

// A texture drawn through a rectangle of its coordinates.
class RawImage final : public Graphic
{
public:
    std::string texture;
    Rect uvRect{{0, 0}, {1, 1}};

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

// Clips the graphics beneath it to its rectangle, for drawing and for hits.
class Mask final : public UIBehaviour
{
public:
    Mask() : UIBehaviour(Part::Mask) {}
    Mask(const Mask&) = default;
    bool showMaskGraphic = true;
};

}  // namespace UI
