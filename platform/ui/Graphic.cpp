/*
 * Builds the vertex lists of interface graphics and keeps the sprites they refer to findable by
 * name. Setters only mark a graphic dirty; Rebuild later clears its mesh, calls the virtual
 * OnPopulateMesh and passes the result through the enabled mesh modifiers beside it. Positions are
 * in the graphic's own rectangle, and texture coordinates run from 0 to 1 across it unless a raw
 * image gives its own range. Sprites are owned by the engine's resources, while the list here
 * holds handles that turn empty once a sprite is gone.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/Paths.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

namespace UI
{
namespace
{
// Entries may be empty handles, so each use has to test them first.
std::vector<Engine::Handle<Sprite>>& SpriteList()
{
    static std::vector<Engine::Handle<Sprite>> sprites;
    return sprites;
}

// Corners go bottom left, top left, top right, bottom right, and AddQuad splits them along the
// diagonal from the first to the third.
void AddRect(VertexHelper& vh, glm::vec2 lo, glm::vec2 hi, Color c, glm::vec2 uvLo = {0, 0},
             glm::vec2 uvHi = {1, 1})
{
    const UIVertex q[4] = {{{lo.x, lo.y, 0}, c, {uvLo.x, uvLo.y}},
                           {{lo.x, hi.y, 0}, c, {uvLo.x, uvHi.y}},
                           {{hi.x, hi.y, 0}, c, {uvHi.x, uvHi.y}},
                           {{hi.x, lo.y, 0}, c, {uvHi.x, uvLo.y}}};
    vh.AddQuad(q);
}
}  // namespace

void VertexHelper::AddTriangle(int a, int b, int c)
{
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

void VertexHelper::AddQuad(const UIVertex (&corners)[4])
{
    // Taken before the vertices are added, so the indices point at this quad: in a list that
    // already holds 4 vertices the triangles are 4, 5, 6 and 6, 7, 4.
    const int base = currentVertCount();
    for (const UIVertex& v : corners)
    {
        vertices_.push_back(v);
    }
    AddTriangle(base, base + 1, base + 2);
    AddTriangle(base + 2, base + 3, base);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream)
{
    // Written as i + 2 < size because size - 2 would wrap around for a stream shorter than two.
    // Leftover vertices are dropped: 7 give two triangles.
    for (std::size_t i = 0; i + 2 < stream.size(); i += 3)
    {
        const int base = currentVertCount();
        vertices_.push_back(stream[i]);
        vertices_.push_back(stream[i + 1]);
        vertices_.push_back(stream[i + 2]);
        AddTriangle(base, base + 1, base + 2);
    }
}

// Replaces what `out` held. A quad of 4 vertices and 6 indices comes out as 6 vertices, a form
// that AddUIVertexTriangleStream takes back after a Clear.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& out) const
{
    out.clear();
    for (int i : indices_)
    {
        out.push_back(vertices_[static_cast<std::size_t>(i)]);
    }
}

Sprite* Sprite::Create(std::string name, glm::vec2 size, float pixelsPerUnit, Texture texture)
{
    auto* sprite = static_cast<Sprite*>(Engine::Resources::Keep(
        std::make_unique<Sprite>(std::move(name), size, pixelsPerUnit, std::move(texture))));
    auto& list = SpriteList();
    // Dropping the empty handles on each creation keeps the list from growing as sprites come and
    // go.
    std::erase_if(list, [](const Engine::Handle<Sprite>& s) { return !s; });
    list.emplace_back(sprite);
    return sprite;
}

// When several live sprites share a name, the one created first is returned.
Sprite* Sprite::Find(std::string_view name)
{
    for (const auto& s : SpriteList())
    {
        if (s && s->name() == name)
        {
            return s.get();
        }
    }
    return nullptr;
}

std::string ToHtmlStringRGBA(Color color)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 4; ++i)
    {
        // 0.5 becomes 127.5, which rounds to 128 and is written as "80": the high four bits first,
        // then the low four.
        const int v = static_cast<int>(std::lround(std::clamp(color[i], 0.0f, 1.0f) * 255));
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

Sprite* Sprite::LoadImage(std::string name, std::string_view file)
{
    const std::optional<std::string> bytes = Engine::Resources::LoadText(file);
    if (!bytes)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               Engine::Format("Sprite {0}: no image file {1}", name, file));
        return nullptr;
    }
    std::string error;
    // Only a view into `bytes`, which must therefore stay alive until the decoder has returned.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    std::optional<::Image::Rgba> image = ::Image::Decode({data, bytes->size()}, &error);
    if (!image)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               Engine::Format("Sprite {0}: {1}: {2}", name, file, error));
        return nullptr;
    }
    const glm::vec2 size(static_cast<float>(image->width), static_cast<float>(image->height));
    // At 100 pixels per unit, SetNativeSize makes an image exactly as large as the file's pixel
    // size.
    return Create(std::move(name), size, 100.0f,
                  std::make_shared<const ::Image::Rgba>(std::move(*image)));
}

void Sprite::RegisterImageFolder(std::string_view folder)
{
    constexpr std::size_t kMaxFiles = 4096;
    std::error_code error;
    std::filesystem::directory_iterator it(Engine::AssetsFolder() / folder, error);
    // A folder that can't be opened, or an error while stepping through it, ends the loop without
    // a message; names registered up to then stay. Only accepted files count towards the limit, so
    // other files in the folder don't use it up.
    for (std::size_t files = 0; !error && it != std::filesystem::directory_iterator() &&
                                files < kMaxFiles;
         it.increment(error))
    {
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // The cast to unsigned char matters: tolower is undefined for the negative values a plain
        // char can hold.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string name = path.stem().string();
        if ((extension != ".png" && extension != ".jpg" && extension != ".jpeg") ||
            !Engine::Resources::IsSafeName(name))
        {
            continue;
        }
        ++files;
        std::string file = std::string(folder) + "/" + path.filename().string();
        // Nothing is decoded here; the file is read when the callback runs. The callback owns its
        // copy of the path, since `folder` is a view that may not outlive this call.
        Engine::Resources::RegisterAddress(name, [file](const std::string& address)
                                           { return LoadImage(address, file); });
    }
}

// The mesh, the inherited alpha and the dirty flag are left at their defaults, so a copy starts
// dirty and builds its own vertices instead of taking over the other's.
Graphic::Graphic(const Graphic& other)
    : UIBehaviour(other), raycastTarget(other.raycastTarget), color_(other.color_)
{
}

void Graphic::SetColor(Color color)
{
    // Setting the same colour again costs no rebuild, so callers may do it every frame.
    if (color != color_)
    {
        color_ = color;
        SetVerticesDirty();
    }
}

// Dereferences the game object, so the graphic must be attached to one before this or a rebuild is
// called.
RectTransform& Graphic::rectTransform() const
{
    return RectOf(*gameObject());
}

Canvas* Graphic::canvas() const
{
    return GetComponentInParent<Canvas>(true);
}

// Modifiers run in component order, each on the output of the one before. Starting from an empty
// mesh keeps effects that multiply colours from piling up over several rebuilds. The flag is
// cleared last, so a SetVerticesDirty made on this graphic during the rebuild is lost.
void Graphic::Rebuild()
{
    mesh_.Clear();
    OnPopulateMesh(mesh_);
    const Engine::GameObject& object = *gameObject();
    for (std::size_t i = 0; i < object.componentCount(); ++i)
    {
        Engine::Component* c = object.GetComponentAt(i);
        if (auto* modifier = Engine::ComponentCast<MeshModifier>(c); modifier && c->enabled())
        {
            modifier->ModifyMesh(mesh_);
        }
    }
    dirty_ = false;
}

void Graphic::OnPopulateMesh(VertexHelper& vh)
{
    const Rect r = rectTransform().rect();
    Color c = color_;
    // Replaces the alpha instead of multiplying by it, because the inherited value already
    // contains the colour's own alpha.
    c.a = inheritedAlpha_;
    AddRect(vh, r.min, r.max(), c);
}

void Image::SetSprite(Sprite* sprite)
{
    sprite_ = sprite;
    SetVerticesDirty();
}

bool Image::SetSpriteByName(std::string_view name)
{
    Sprite* s = Sprite::Find(name);
    if (s == nullptr)
    {
        Engine::Console::Write(Engine::LogLevel::Warning,
                               "Image: no sprite named \"" + std::string(name) + "\"", this);
        return false;
    }
    SetSprite(s);
    return true;
}

void Image::SetType(Type type)
{
    type_ = type;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method)
{
    fillMethod_ = method;
    SetVerticesDirty();
}

void Image::SetFillAmount(float amount)
{
    // Clamped before the comparison, so setting 1.5 on a full image changes nothing and marks
    // nothing.
    const float clamped = std::clamp(amount, 0.0f, 1.0f);
    if (clamped != fillAmount_)
    {
        fillAmount_ = clamped;
        SetVerticesDirty();
    }
}

void Image::SetNativeSize()
{
    if (const Sprite* s = sprite())
    {
        RectTransform& r = rectTransform();
        // With the anchors together, sizeDelta is the size itself and not an addition to a
        // stretched span. A sprite 64 pixels wide at 50 pixels per unit becomes 128 wide.
        r.anchorMax = r.anchorMin;
        r.sizeDelta = s->size() / s->pixelsPerUnit() * 100.0f;
        SetVerticesDirty();
    }
}

void Image::OnPopulateMesh(VertexHelper& vh)
{
    const Rect r = rectTransform().rect();
    Color c = color();
    c.a = inheritedAlpha();
    // Every type but Filled, and a complete fill, is one quad over the whole rectangle. The code
    // below can therefore rely on a share strictly between 0 and 1.
    if (type_ != Type::Filled || fillAmount_ >= 1)
    {
        AddRect(vh, r.min, r.max(), c);
        return;
    }
    if (fillAmount_ <= 0)
    {
        return;
    }
    const glm::vec2 lo = r.min;
    const glm::vec2 hi = r.max();
    switch (fillMethod_)
    {
        case FillMethod::Horizontal:
        {
            // The texture coordinates are cut by the same share, so the image is uncovered and not
            // squeezed. At 0.25 of a width of 200 from the right, the quad is the last 50 units
            // with u from 0.75 to 1.
            const float w = r.size.x * fillAmount_;
            fillOrigin == 1 ? AddRect(vh, {hi.x - w, lo.y}, hi, c, {1 - fillAmount_, 0}, {1, 1})
                            : AddRect(vh, lo, {lo.x + w, hi.y}, c, {0, 0}, {fillAmount_, 1});
            return;
        }
        case FillMethod::Vertical:
        {
            const float h = r.size.y * fillAmount_;
            fillOrigin == 1 ? AddRect(vh, {lo.x, hi.y - h}, hi, c, {0, 1 - fillAmount_}, {1, 1})
                            : AddRect(vh, lo, {hi.x, lo.y + h}, c, {0, 0}, {1, fillAmount_});
            return;
        }
        default:
            break;
    }
    // Radial fills: a fan about the centre (Radial360), an edge midpoint (Radial180) or a
    // corner (Radial90), sweeping the filled share of its angle from the origin side.
    const float sweepTotal = fillMethod_ == FillMethod::Radial360   ? 360.0f
                             : fillMethod_ == FillMethod::Radial180 ? 180.0f
                                                                    : 90.0f;
    // fillOrigin is a public field and may hold any int, while the result indexes arrays of four.
    // The second step handles negatives: -1 becomes 3, and 6 becomes 2.
    const int origin = ((fillOrigin % 4) + 4) % 4;
    const glm::vec2 centre = r.center();
    const glm::vec2 half = r.size * 0.5f;
    // Start direction per origin: bottom, right, top, left (degrees from +x, counter-clockwise).
    const float startAngles[4] = {-90, 0, 90, 180};
    glm::vec2 pivot = centre;
    float start = startAngles[origin];
    if (fillMethod_ == FillMethod::Radial180)
    {
        pivot =
            centre + half * glm::vec2(std::cos(glm::radians(start)), std::sin(glm::radians(start)));
        start += fillClockwise ? 90.0f : -90.0f;
    }
    else if (fillMethod_ == FillMethod::Radial90)
    {
        const glm::vec2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
        pivot = corners[origin];
        // Both directions cover the quarter that lies inside the rectangle. From the bottom left
        // corner, clockwise runs from 90 degrees down to 0 and counter-clockwise from 0 up to 90.
        start = 90.0f - 90.0f * static_cast<float>(origin);
        start += fillClockwise ? 0.0f : -90.0f;
    }
    // Angles grow counter-clockwise, so a clockwise sweep is negative.
    const float sweep = sweepTotal * fillAmount_ * (fillClockwise ? -1.0f : 1.0f);
    constexpr int kSteps = 32;
    // The segment count follows the share, which keeps segments about equally wide: a quarter of
    // Radial360 is 8 steps of 11.25 degrees. At least one step is needed, as the loop divides by
    // it.
    const int steps = std::max(1, static_cast<int>(std::ceil(kSteps * fillAmount_)));
    const int centreIndex = vh.currentVertCount();
    // The pivot is the fan's first vertex, and rim vertex i follows at centreIndex + 1 + i. The
    // lower bound on the size avoids a division by zero in an empty rectangle.
    vh.AddVert({pivot, 0}, c, (pivot - lo) / glm::max(r.size, glm::vec2(1e-6f)));
    for (int i = 0; i <= steps; ++i)
    {
        const float a = glm::radians(start + sweep * static_cast<float>(i) / steps);
        const glm::vec2 dir(std::cos(a), std::sin(a));
        // The ray from the pivot to the rectangle's edge.
        float t = 1e9f;
        // The nearer of the two edges ahead stops the ray; an axis the ray hardly moves along is
        // skipped to avoid dividing by almost zero. From the centre of a 100 by 50 rectangle at 45
        // degrees, x allows 70.7 and y 35.4, so the point lies 25 right and 25 up.
        for (int axis = 0; axis < 2; ++axis)
        {
            if (std::abs(dir[axis]) > 1e-6f)
            {
                const float edge = dir[axis] > 0 ? hi[axis] : lo[axis];
                t = std::min(t, (edge - pivot[axis]) / dir[axis]);
            }
        }
        const glm::vec2 p = pivot + dir * std::max(t, 0.0f);
        vh.AddVert({p, 0}, c, (p - lo) / glm::max(r.size, glm::vec2(1e-6f)));
        if (i > 0)
        {
            // Joins the pivot with the previous rim vertex and this one, so the first pass has no
            // triangle to add.
            vh.AddTriangle(centreIndex, centreIndex + i, centreIndex + i + 1);
        }
    }
}

bool Image::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "sprite")
    {
        return SetSpriteByName(value);
    }
    if (key == "fillAmount")
    {
        float v = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        // The whole text must be a number, so "0.5x" is refused. A number out of range is still
        // accepted here, as SetFillAmount clamps it.
        if (r.ec != std::errc{} || r.ptr != value.data() + value.size())
        {
            return false;
        }
        SetFillAmount(v);
        return true;
    }
    if (key == "type")
    {
        static constexpr std::pair<std::string_view, Type> kTypes[] = {
            {"Simple", Type::Simple}, {"Sliced", Type::Sliced}, {"Tiled", Type::Tiled},
            {"Filled", Type::Filled}};
        for (const auto& [name, type] : kTypes)
        {
            if (value == name)
            {
                SetType(type);
                return true;
            }
        }
        return false;
    }
    if (key == "fillOrigin")
    {
        int v = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        // Unlike the fill amount, an origin outside 0 to 3 is refused and the old one stays.
        if (r.ec != std::errc{} || r.ptr != value.data() + value.size() || v < 0 || v > 3)
        {
            return false;
        }
        fillOrigin = v;
        // fillOrigin is a plain field without a setter, so the mark has to be made here.
        SetVerticesDirty();
        return true;
    }
    return false;
}

void RawImage::OnPopulateMesh(VertexHelper& vh)
{
    const Rect r = rectTransform().rect();
    Color c = color();
    c.a = inheritedAlpha();
    // A uvRect from (0.5, 0) to (1, 1) stretches the right half of the texture over the whole
    // rectangle.
    AddRect(vh, r.min, r.max(), c, uvRect.min, uvRect.max());
}

}  // namespace UI
