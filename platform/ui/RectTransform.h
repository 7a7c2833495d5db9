#pragma once
// The rectangle of an interface element: anchors in the parent's rectangle, a pivot, a size
// and an offset. The canvas's layout pass turns them into a rectangle in canvas units
// (origin bottom left, y up) once a frame, or when asked.

#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/ui/UIBehaviour.h"

namespace UI
{
class Canvas;

// A rectangle by its bottom-left corner and size.
struct Rect
{
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};

    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool Contains(glm::vec2 p) const
    {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
    bool Overlaps(const Rect& o) const
    {
        return min.x <= o.max().x && o.min.x <= max().x && min.y <= o.max().y && o.min.y <= max().y;
    }
};

enum class Axis : std::uint8_t
{
    Horizontal,
    Vertical,
};

class RectTransform final : public UIBehaviour
{
public:
    RectTransform() : UIBehaviour(Part::Rect) {}
    RectTransform(const RectTransform&) = default;

    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    // The pivot's offset from the anchor point (the anchors' rectangle, at the pivot).
    glm::vec2 anchoredPosition{0.0f};
    // The size beyond the anchors' rectangle: the size itself when both anchors meet.
    glm::vec2 sizeDelta{100.0f};

    // The size and place the layout gave it: the local rectangle about the pivot.
    Rect rect() const { return {-size_ * pivot, size_}; }
    // The rectangle in its canvas's units (scaled by the transforms' scales), as of the last
    // layout, moved by any change of `anchoredPosition` since.
    Rect canvasRect() const;
    // In screen pixels.
    Rect screenRect() const;
    // The product of the scales down to this rectangle, as of the last layout.
    glm::vec2 lossyScale() const { return scale_; }
    // The pivot in canvas units.
    glm::vec2 canvasPivot() const { return canvasRect().min + canvasRect().size * pivot; }

    // Keeps the anchors and sets the size along one axis (parent size from the last layout).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Sets size and position from the corners' offsets to their anchors (offsetMin from
    // the bottom-left anchor, offsetMax from the top-right one).
    void SetOffsets(glm::vec2 offsetMin, glm::vec2 offsetMax);
    // A point in canvas units to this rectangle's local space (pivot at the origin).
    glm::vec2 CanvasToLocal(glm::vec2 canvasPoint) const;
    glm::vec2 ScreenToLocal(glm::vec2 screenPoint) const;

    // The nearest canvas up the hierarchy (its own included); null outside any canvas.
    Canvas* canvas() const;
    RectTransform* parentRect() const;

    // The corners of the rectangle through the transforms (for a screen-space canvas, screen
    // pixels), as of the last layout: bottom left, top left, top right, bottom right.
    void GetWorldCorners(glm::vec3 (&corners)[4]) const;

    // Computes this rectangle inside `parent` (canvas units); the layout pass calls it.
    void Arrange(const Rect& parent, glm::vec2 parentScale, float canvasScale);
    // Keeps the transform in step with the rectangle, both ways: a move of the transform
    // since the last layout moves `anchoredPosition` by as much (Adopt, before Arrange), and
    // the transform is then put at the pivot (Write, after Arrange).
    void AdoptTransformMove();
    void WriteTransform(glm::vec2 parentPivot, glm::vec2 parentScale);
    // A screen-space root canvas's transform carries the canvas scale and is set by the
    // canvas, not read as the rectangle's own scale.
    void SetDrivenByCanvas(bool driven) { drivenByCanvas_ = driven; }

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

private:
    friend class LayoutPass;
    glm::vec2 size_{100.0f};
    Rect canvasRect_;
    glm::vec2 parentSize_{0.0f};
    glm::vec2 scale_{1.0f};             // product of the scales down to this rectangle
    glm::vec2 arrangedAnchored_{0.0f};  // anchoredPosition at the last layout
    float canvasScale_ = 1;
    glm::vec2 writtenLocal_{0.0f};  // the transform's local position the last layout wrote
    bool hasWritten_ = false;
    bool drivenByCanvas_ = false;
};

// The element's rectangle, added when the object has none.
RectTransform& RectOf(Engine::GameObject& object);

}  // namespace UI
