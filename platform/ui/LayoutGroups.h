#pragma once
// Automatic layout: groups that place their active children in a row, a column or a grid,
// elements that state their own sizes, and fitters that size a rectangle to what it holds.
// The canvas's layout pass runs them top-down, each before its children are laid out.

#include <glm/glm.hpp>

#include "platform/ui/RectTransform.h"

namespace UI
{
struct Padding
{
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

// Sizes an element states for the groups and fitters; negative values are unset.
class LayoutElement final : public UIBehaviour
{
public:
    LayoutElement() : UIBehaviour(Part::LayoutElement) {}
    LayoutElement(const LayoutElement&) = default;
    bool ignoreLayout = false;
    float preferredWidth = -1;
    float preferredHeight = -1;
};

class LayoutGroup : public UIBehaviour
{
public:
    Padding padding;

    // Places the children inside `self` (the layout pass calls it).
    virtual void SetChildren(RectTransform& self) = 0;
    // The size the children need, padding included.
    virtual glm::vec2 PreferredSize(const RectTransform& self) const = 0;

protected:
    LayoutGroup() : UIBehaviour(Part::LayoutGroup) {}
    LayoutGroup(const LayoutGroup&) = default;
    // Puts a child's rectangle at (x, y) from the parent's top-left corner (y down), sized w x h.
    static void Place(RectTransform& child, float x, float y, float w, float h);
};

// A row (horizontal) or a column (vertical), from the top-left corner.
class LinearLayoutGroup : public LayoutGroup
{
public:
    float spacing = 0;
    // Whether the group sets its children's width and height: the main axis to their
    // preferred size, the cross axis to the group's inner size.
    bool childControlWidth = false;
    bool childControlHeight = false;

    void SetChildren(RectTransform& self) override;
    glm::vec2 PreferredSize(const RectTransform& self) const override;

protected:
    explicit LinearLayoutGroup(bool vertical) : vertical_(vertical) {}
    LinearLayoutGroup(const LinearLayoutGroup&) = default;

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public LinearLayoutGroup
{
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(false) {}
    HorizontalLayoutGroup(const HorizontalLayoutGroup&) = default;
};

class VerticalLayoutGroup final : public LinearLayoutGroup
{
public:
    VerticalLayoutGroup() : LinearLayoutGroup(true) {}
    VerticalLayoutGroup(const VerticalLayoutGroup&) = default;
};

// Cells of one size, row by row from the top-left corner.
class GridLayoutGroup final : public LayoutGroup
{
public:
    enum class Constraint : std::uint8_t
    {
        Flexible,  // as many columns as fit the width
        FixedColumnCount,
        FixedRowCount,
    };
    GridLayoutGroup() = default;
    GridLayoutGroup(const GridLayoutGroup&) = default;

    glm::vec2 cellSize{100, 100};
    glm::vec2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void SetChildren(RectTransform& self) override;
    glm::vec2 PreferredSize(const RectTransform& self) const override;
    // Columns for `childCount` children in a rectangle `width` wide.
    int Columns(int childCount, float width) const;
};

// Sizes its rectangle to the preferred size of what it holds.
class ContentSizeFitter final : public UIBehaviour
{
public:
    enum class FitMode : std::uint8_t
    {
        Unconstrained,
        PreferredSize,
    };
    ContentSizeFitter() : UIBehaviour(Part::Fitter) {}
    ContentSizeFitter(const ContentSizeFitter&) = default;

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    // The layout pass calls it before laying out the rectangle.
    void Fit(RectTransform& self) const;
};

// The preferred size of an element: its layout element's, its layout group's or its
// text's, else its current size.
glm::vec2 PreferredSizeOf(const RectTransform& rect);

}  // namespace UI
