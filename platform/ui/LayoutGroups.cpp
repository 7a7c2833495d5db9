/*
 * Measures and places the children of layout groups, and fits a rectangle to its content.
 * Measuring goes through PreferredSizeOf, which asks a nested group, which in turn may ask its own
 * children, so it recurses down the hierarchy and changes nothing. Placing is done by each group's
 * SetChildren, which writes anchors, size and position through Place. Both walk the same filtered
 * child list, so a child that takes no space when measured gets no place either.
 */
#include "platform/ui/LayoutGroups.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/engine/GameObject.h"
#include "platform/ui/Graphic.h"

namespace UI
{
namespace
{
// Calls `f` for each child the group lays out.
template <class F>
void ForEachLaidOutChild(const RectTransform& self, F f)
{
    // Children come in hierarchy order, which decides their place in the group. Inactive children
    // are skipped, as are those without a RectTransform; an ignoreLayout counts only while its
    // LayoutElement is enabled.
    const Engine::Transform* t = self.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        Engine::GameObject* go = t->GetChild(i)->gameObject();
        if (!go->activeSelf())
        {
            continue;
        }
        // Both parts are final classes: a type compare finds them without a cast per part.
        RectTransform* rect = nullptr;
        // Reset for each child, so an element found on one child can't affect the next.
        const LayoutElement* element = nullptr;
        for (std::size_t c = 0; c < go->componentCount(); ++c)
        {
            Engine::Component* part = go->GetComponentAt(c);
            if (typeid(*part) == typeid(RectTransform))
            {
                rect = static_cast<RectTransform*>(part);
            }
            else if (typeid(*part) == typeid(LayoutElement))
            {
                element = static_cast<const LayoutElement*>(part);
            }
        }
        if (rect == nullptr || (element != nullptr && element->enabled() && element->ignoreLayout))
        {
            continue;
        }
        f(*rect);
    }
}

// The size without waiting for a layout: the size delta along axes whose anchors meet.
glm::vec2 CurrentSize(const RectTransform& r)
{
    // Stays in use for the axes whose anchors are apart, where sizeDelta alone doesn't tell the
    // size.
    glm::vec2 size = r.rect().size;
    for (int i = 0; i < 2; ++i)
    {
        if (r.anchorMin[i] == r.anchorMax[i])
        {
            size[i] = r.sizeDelta[i];
        }
    }
    return size;
}

int CountLaidOut(const RectTransform& self)
{
    int n = 0;
    ForEachLaidOutChild(self, [&n](RectTransform&) { ++n; });
    return n;
}
}  // namespace

// Later sources override earlier ones: the current size, then an enabled group or else the
// graphic's own size, then the LayoutElement. A graphic beside an enabled group isn't asked, but
// one beside a disabled group is.
glm::vec2 PreferredSizeOf(const RectTransform& rect)
{
    glm::vec2 size = CurrentSize(rect);
    const Engine::GameObject& go = *rect.gameObject();
    if (const auto* group = go.GetComponent<LayoutGroup>(); group != nullptr && group->enabled())
    {
        size = group->PreferredSize(rect);
    }
    else if (const auto* graphic = go.GetComponent<Graphic>(); graphic != nullptr)
    {
        glm::vec2 own;
        if (graphic->PreferredSize(own))
        {
            size = own;
        }
    }
    if (const auto* element = go.GetComponent<LayoutElement>();
        element != nullptr && element->enabled())
    {
        // A negative value means not set, while 0 is a real size. A width of 120 with a height of
        // -1 replaces the width and keeps the height found above. Each axis is decided on its own.
        size.x = element->preferredWidth >= 0 ? element->preferredWidth : size.x;
        size.y = element->preferredHeight >= 0 ? element->preferredHeight : size.y;
    }
    return size;
}

// Takes x and y as the distance of the child's top left corner from the parent's, with y growing
// downwards.
void LayoutGroup::Place(RectTransform& child, float x, float y, float w, float h)
{
    child.anchorMin = glm::vec2(0, 1);
    child.anchorMax = glm::vec2(0, 1);
    child.sizeDelta = glm::vec2(w, h);
    // The position is that of the pivot, and y grows upwards from the top anchor, hence the minus
    // sign. A child of 100 by 40 at (10, 20) with a centred pivot gets (60, -40).
    child.anchoredPosition = glm::vec2(x + w * child.pivot.x, -(y + h * (1 - child.pivot.y)));
}

void LinearLayoutGroup::SetChildren(RectTransform& self)
{
    const glm::vec2 inner =
        self.rect().size - glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
    // Distance from the leading edge to the next child. Stacked vertically with a top padding of
    // 10 and a spacing of 5, heights of 30 and 20 start at 10 and 45.
    float along = vertical_ ? padding.top : padding.left;
    ForEachLaidOutChild(self,
                        [&](RectTransform& child)
                        {
                            // Preferred sizes are measured only when at least one axis is
                            // controlled, since that can walk a whole subtree. An axis that isn't
                            // controlled is then put back to the child's current size.
                            glm::vec2 size = childControlWidth || childControlHeight
                                                 ? PreferredSizeOf(child)
                                                 : CurrentSize(child);
                            if (!childControlWidth)
                            {
                                size.x = CurrentSize(child).x;
                            }
                            if (!childControlHeight)
                            {
                                size.y = CurrentSize(child).y;
                            }
                            // Across the stacking direction a controlled child fills the room
                            // inside the padding, whatever it prefers; along it, the preferred
                            // size stands.
                            if (vertical_ && childControlWidth)
                            {
                                size.x = inner.x;
                            }
                            if (!vertical_ && childControlHeight)
                            {
                                size.y = inner.y;
                            }
                            if (vertical_)
                            {
                                Place(child, padding.left, along, size.x, size.y);
                                along += size.y + spacing;
                            }
                            else
                            {
                                Place(child, along, padding.top, size.x, size.y);
                                along += size.x + spacing;
                            }
                        });
}

glm::vec2 LinearLayoutGroup::PreferredSize(const RectTransform& self) const
{
    float along = 0;
    float across = 0;
    int n = 0;
    ForEachLaidOutChild(self,
                        [&](RectTransform& child)
                        {
                            const glm::vec2 s = PreferredSizeOf(child);
                            along += vertical_ ? s.y : s.x;
                            // The widest child of a column, or the tallest of a row, decides the
                            // size across.
                            across = std::max(across, vertical_ ? s.x : s.y);
                            ++n;
                        });
    // Gaps lie only between children, so three children have two. The lower bound keeps an empty
    // group from getting a negative gap, which leaves it with just its padding.
    along += spacing * static_cast<float>(std::max(n - 1, 0));
    const glm::vec2 pad(padding.left + padding.right, padding.top + padding.bottom);
    return (vertical_ ? glm::vec2(across, along) : glm::vec2(along, across)) + pad;
}

// The result is at least 1 in every mode, which SetChildren and PreferredSize need because they
// divide by it.
int GridLayoutGroup::Columns(int childCount, float width) const
{
    switch (constraint)
    {
        case Constraint::FixedColumnCount:
            return std::max(constraintCount, 1);
        case Constraint::FixedRowCount:
        {
            const int rows = std::max(constraintCount, 1);
            // Rounds up so that the children fit into the given rows: 7 children in 3 rows need 3
            // columns.
            return std::max((childCount + rows - 1) / rows, 1);
        }
        case Constraint::Flexible:
            break;
    }
    const float inner = width - padding.left - padding.right;
    // n columns take n cells and n - 1 gaps, so one gap is added to the width before dividing. A
    // width of 320 with cells of 100 and gaps of 10 gives 330 / 110 = 3. The small extra keeps a
    // rounding error from turning an exact fit into one column less.
    const int fit =
        static_cast<int>(std::floor((inner + spacing.x + 1e-3f) / (cellSize.x + spacing.x)));
    return std::max(fit, 1);
}

void GridLayoutGroup::SetChildren(RectTransform& self)
{
    // Only a fixed row count needs the number of children first.
    const int count = constraint == Constraint::FixedRowCount ? CountLaidOut(self) : 0;
    // The count stays 0 in the other modes, where Columns doesn't read it.
    const int columns = Columns(count, self.rect().size.x);
    int index = 0;
    ForEachLaidOutChild(self,
                        [&](RectTransform& child)
                        {
                            // Fills row by row from the top left: with 3 columns, index 4 goes to
                            // column 1 of row 1. Each child gets the cell size, whatever it
                            // prefers.
                            const int col = index % columns;
                            const int row = index / columns;
                            Place(child,
                                  padding.left + static_cast<float>(col) * (cellSize.x + spacing.x),
                                  padding.top + static_cast<float>(row) * (cellSize.y + spacing.y),
                                  cellSize.x, cellSize.y);
                            ++index;
                        });
}

glm::vec2 GridLayoutGroup::PreferredSize(const RectTransform& self) const
{
    const int n = CountLaidOut(self);
    // In flexible mode the columns follow from the current width, so the preferred height changes
    // with the width the group has now.
    const int columns = Columns(n, self.rect().size.x);
    const int rows = n > 0 ? (n + columns - 1) / columns : 0;
    // Columns that stay empty take no width: 2 children in a grid of 5 columns ask for 2 cells.
    const int shownColumns = std::min(columns, std::max(n, 1));
    // Three cells of 100 with gaps of 10 make 320.
    const auto span = [](int count, float cell, float gap)
    {
        return count > 0 ? static_cast<float>(count) * cell + static_cast<float>(count - 1) * gap
                         : 0.0f;
    };
    return {padding.left + padding.right + span(shownColumns, cellSize.x, spacing.x),
            padding.top + padding.bottom + span(rows, cellSize.y, spacing.y)};
}

void ContentSizeFitter::Fit(RectTransform& self) const
{
    // Leaves before measuring, which could walk the whole subtree for nothing.
    if (horizontalFit == FitMode::Unconstrained && verticalFit == FitMode::Unconstrained)
    {
        return;
    }
    // Measured once, before either axis is set, so the height used below belongs to the width the
    // rectangle had on entry.
    const glm::vec2 preferred = PreferredSizeOf(self);
    if (horizontalFit == FitMode::PreferredSize)
    {
        self.SetSizeWithCurrentAnchors(Axis::Horizontal, preferred.x);
    }
    if (verticalFit == FitMode::PreferredSize)
    {
        self.SetSizeWithCurrentAnchors(Axis::Vertical, preferred.y);
    }
}

}  // namespace UI
