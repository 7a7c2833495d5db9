/*
 * Measures elements from their four corners, resizes them through their offsets and walks
 * hierarchies to set layers. The three measuring calls fill the same scratch array and return
 * their result by value, so a result outlives the next call but the corners do not.
 */
#include "frontend/UIHelpers.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"

namespace
{
UI::Rect Enclose(const glm::vec3 (&corners)[4])
{
    glm::vec2 lo(corners[0]);
    glm::vec2 hi(corners[0]);
    // Taking the minimum and maximum over the corners makes their order irrelevant, so a rotated
    // element is enclosed too.
    for (const glm::vec3& c : corners)
    {
        lo = glm::min(lo, glm::vec2(c));
        hi = glm::max(hi, glm::vec2(c));
    }
    return {lo, hi - lo};
}
}  // namespace

glm::vec3 (&UIHelpers::worldCorners())[4]
{
    static glm::vec3 corners[4];
    return corners;
}

UI::Rect UIHelpers::GetWorldRect(const UI::RectTransform& rt)
{
    auto& corners = worldCorners();
    rt.GetWorldCorners(corners);
    return Enclose(corners);
}

UI::Rect UIHelpers::GetScreenRect(const UI::RectTransform& rt, const Render::Camera& camera)
{
    auto& corners = worldCorners();
    rt.GetWorldCorners(corners);
    for (glm::vec3& c : corners)
    {
        // Overwrites the scratch corners in place; Enclose then drops the depth.
        c = camera.WorldToScreenPoint(c);
    }
    return Enclose(corners);
}

Render::Bounds UIHelpers::WorldBounds(const UI::RectTransform& rt)
{
    auto& corners = worldCorners();
    rt.GetWorldCorners(corners);
    glm::vec3 lo = corners[0];
    glm::vec3 hi = corners[0];
    for (const glm::vec3& c : corners)
    {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    // Midpoint and full extent, not half: corners from 0 to 10 give 5 and 10.
    return {(lo + hi) * 0.5f, hi - lo};
}

void UIHelpers::SetSize(UI::RectTransform& rt, glm::vec2 size)
{
    // The change is split by the pivot. At pivot 0.25, offsets -25 and 75 grown from 100 to 140
    // become -35 and 105, so the pivot point stays at 0.
    const glm::vec2 d = size - GetSize(rt);
    const glm::vec2 offsetMin = rt.anchoredPosition - rt.sizeDelta * rt.pivot;
    const glm::vec2 offsetMax = rt.anchoredPosition + rt.sizeDelta * (glm::vec2(1) - rt.pivot);
    rt.SetOffsets(offsetMin - d * rt.pivot, offsetMax + d * (glm::vec2(1) - rt.pivot));
}

void UIHelpers::SetWidth(UI::RectTransform& rt, float width)
{
    // Passing the current height back makes the vertical change zero.
    SetSize(rt, {width, GetHeight(rt)});
}

void UIHelpers::SetHeight(UI::RectTransform& rt, float height)
{
    SetSize(rt, {GetWidth(rt), height});
}

std::string UIHelpers::ToRGBAString(UI::Color color)
{
    Engine::Console::Write(Engine::LogLevel::Warning,
                           "UIHelpers::ToRGBAString is deprecated; use UI::ToHtmlStringRGBA");
    std::string text = "#";
    for (int i = 0; i < 4; ++i)
    {
        char part[16];
        // A channel of 0.5 gives 127.5, cut to 127 and written 7F.
        std::snprintf(part, sizeof part, "%02X", static_cast<unsigned>(static_cast<int>(color[i] * 255)));
        text += part;
    }
    return text;
}

void UIHelpers::SetLayerRecursively(Engine::GameObject& object, int layer)
{
    object.SetLayer(layer);
    Engine::Transform& t = *object.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
    {
        SetLayerRecursively(*t.GetChild(i)->gameObject(), layer);
    }
}
