/*
 * Turns anchors, pivot, offset and size into a rectangle in canvas units, and converts points and
 * sizes against it. Arrange does the main step from the parent's rectangle and scale, and stores
 * results that the queries and conversions read until the next layout. Around it,
 * AdoptTransformMove first takes in outside moves of the transform, and WriteTransform afterwards
 * puts the transform at the new pivot and remembers what it wrote.
 */
#include "platform/ui/RectTransform.h"

#include <charconv>

#include "platform/engine/GameObject.h"
#include "platform/ui/Canvas.h"

namespace UI
{
namespace
{
// Both halves must be read to their last character, so "0.5,1" is accepted, while a missing comma,
// a third number or a space after the comma fails. The output is written only on success.
bool ParseVec2(std::string_view text, glm::vec2& out)
{
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
    {
        return false;
    }
    float v[2];
    const std::string_view parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i)
    {
        const auto r = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), v[i]);
        if (r.ec != std::errc{} || r.ptr != parts[i].data() + parts[i].size())
        {
            return false;
        }
    }
    out = {v[0], v[1]};
    return true;
}
}  // namespace

Rect RectTransform::canvasRect() const
{
    Rect r = canvasRect_;
    r.min += (anchoredPosition - arrangedAnchored_) * scale_;
    return r;
}

Rect RectTransform::screenRect() const
{
    const Rect r = canvasRect();
    return {r.min * canvasScale_, r.size * canvasScale_};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size)
{
    const int i = axis == Axis::Horizontal ? 0 : 1;
    // With anchors at 0.25 and 0.75 in a parent 400 wide, asking for 250 stores 250 - 200 = 50.
    // The size itself changes at the next Arrange.
    sizeDelta[i] = size - (anchorMax[i] - anchorMin[i]) * parentSize_[i];
}

void RectTransform::SetOffsets(glm::vec2 offsetMin, glm::vec2 offsetMax)
{
    // Size first, since the position is derived from it: offsets 10 and -20 with pivot 0.5 give a
    // delta of -30 and a position of 10 - 15 = -5.
    sizeDelta = offsetMax - offsetMin;
    anchoredPosition = offsetMin + sizeDelta * pivot;
}

glm::vec2 RectTransform::CanvasToLocal(glm::vec2 canvasPoint) const
{
    const Rect r = canvasRect();
    const glm::vec2 pivotPoint = r.min + r.size * pivot;
    return (canvasPoint - pivotPoint) / glm::max(scale_, glm::vec2(1e-6f));
}

glm::vec2 RectTransform::ScreenToLocal(glm::vec2 screenPoint) const
{
    return CanvasToLocal(screenPoint / (canvasScale_ > 0 ? canvasScale_ : 1.0f));
}

Canvas* RectTransform::canvas() const
{
    return GetComponentInParent<Canvas>(true);
}

RectTransform* RectTransform::parentRect() const
{
    const Engine::Transform* parent = transform()->parent();
    return parent != nullptr ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
}

void RectTransform::Arrange(const Rect& parent, glm::vec2 parentScale, float canvasScale)
{
    // On one axis, a parent 400 wide at scale 2 is 200 units. Anchors 0 and 1 with delta -20 give
    // size 180. Pivot 0.5 and position 10 put the pivot at (100 + 10) * 2 = 220 from the parent's
    // edge, so an unscaled child starts at 220 - 180 = 40.
    parentSize_ = parent.size / glm::max(parentScale, glm::vec2(1e-6f));
    canvasScale_ = canvasScale;
    const glm::vec2 ownScale =
        drivenByCanvas_ ? glm::vec2(1) : glm::vec2(transform()->localScale());
    scale_ = parentScale * ownScale;
    const glm::vec2 anchorSize = (anchorMax - anchorMin) * parentSize_;
    size_ = anchorSize + sizeDelta;
    // Anchor point and offsets are in the parent's units; the parent's scale applies to them.
    const glm::vec2 anchorPoint = anchorMin * parentSize_ + anchorSize * pivot;
    const glm::vec2 pivotInParent = parent.min + (anchorPoint + anchoredPosition) * parentScale;
    canvasRect_.size = size_ * scale_;
    canvasRect_.min = pivotInParent - canvasRect_.size * pivot;
    arrangedAnchored_ = anchoredPosition;
}

void RectTransform::AdoptTransformMove()
{
    // Before the first write there is nothing to compare with, and the transform's whole position
    // would count as a move.
    if (!hasWritten_)
    {
        return;
    }
    const glm::vec2 moved = glm::vec2(transform()->localPosition()) - writtenLocal_;
    // Differences up to 0.0001 units are taken as rounding and do not creep into the position.
    if (glm::dot(moved, moved) > 1e-8f)
    {
        anchoredPosition += moved;
    }
}

void RectTransform::WriteTransform(glm::vec2 parentPivot, glm::vec2 parentScale)
{
    const glm::vec2 local = (canvasPivot() - parentPivot) / glm::max(parentScale, glm::vec2(1e-6f));
    Engine::Transform& t = *transform();
    t.SetLocalPosition({local, t.localPosition().z});
    writtenLocal_ = local;
    hasWritten_ = true;
}

void RectTransform::GetWorldCorners(glm::vec3 (&corners)[4]) const
{
    const Rect r = rect();
    const glm::vec2 lo = r.min;
    const glm::vec2 hi = r.max();
    const glm::vec2 local[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = transform()->TransformPoint(glm::vec3(local[i], 0));
    }
}

bool RectTransform::SetSceneProperty(std::string_view key, std::string_view value)
{
    glm::vec2* field = key == "anchorMin"          ? &anchorMin
                       : key == "anchorMax"        ? &anchorMax
                       : key == "pivot"            ? &pivot
                       : key == "anchoredPosition" ? &anchoredPosition
                       : key == "sizeDelta"        ? &sizeDelta
                                                   : nullptr;
    // An unknown key and a malformed value both return false and leave the fields as they were.
    return field != nullptr && ParseVec2(value, *field);
}

RectTransform& RectOf(Engine::GameObject& object)
{
    if (auto* r = object.GetComponent<RectTransform>())
    {
        return *r;
    }
    return *object.AddComponent<RectTransform>();
}

}  // namespace UI
