#pragma once
// Rectangle and layer helpers over the interface toolkit: world and screen rectangles of an
// element, its size changed about its pivot, and render layers set down a hierarchy.

#include <string>

#include <glm/glm.hpp>

#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace Engine
{
class GameObject;
}
namespace Render
{
class Camera;
}

class UIHelpers
{
public:
    UIHelpers() = delete;

    // The smallest rectangle holding the x and y of the four world corners.
    static UI::Rect GetWorldRect(const UI::RectTransform& rt);
    // The same over the corners turned into screen points through the camera.
    static UI::Rect GetScreenRect(const UI::RectTransform& rt, const Render::Camera& camera);
    // Axis-aligned bounds of the four world corners.
    static Render::Bounds WorldBounds(const UI::RectTransform& rt);

    static glm::vec2 GetSize(const UI::RectTransform& rt) { return rt.rect().size; }
    static float GetWidth(const UI::RectTransform& rt) { return rt.rect().size.x; }
    static float GetHeight(const UI::RectTransform& rt) { return rt.rect().size.y; }
    // Grows or shrinks the rectangle about its pivot, keeping its anchors.
    static void SetSize(UI::RectTransform& rt, glm::vec2 size);
    static void SetWidth(UI::RectTransform& rt, float width);
    static void SetHeight(UI::RectTransform& rt, float height);

    // "#RRGGBBAA", each channel cut (not rounded) to 0..255. Deprecated in favour of
    // UI::ToHtmlStringRGBA, and says so in the log.
    static std::string ToRGBAString(UI::Color color);

    // The object's render layer and every descendant's, depth first.
    static void SetLayerRecursively(Engine::GameObject& object, int layer);

private:
    // Scratch corners shared by every call (main thread only).
    static glm::vec3 (&worldCorners())[4];
};
