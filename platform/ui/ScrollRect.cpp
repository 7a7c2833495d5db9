/*
 * Moves a content rectangle within a viewport, from drags, from coasting or spring-back after a
 * release, and from positions set by code. Drag handlers record a starting point and place the
 * content relative to it, while LateUpdate measures the drag's speed and, once dragging_ is false,
 * uses it to coast. Both ask Overshoot how far a proposed place lies past the edges and correct it
 * according to movementType. Every move ends in SetContentPosition, which holds locked axes still
 * and reports changes to listeners.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace UI
{
namespace
{
// How far a drag beyond the edge actually moves the content: less the further it goes.
float Rubber(float overStretch, float viewSize)
{
    if (viewSize <= 0)
    {
        return 0;
    }
    // The result approaches viewSize but never reaches it. With a view of 100, an overstretch of
    // 100 gives (1 - 1 / 1.55) * 100, about 35.5, and the sign of the overstretch is put back at
    // the end.
    return (1 - 1 / (std::abs(overStretch) * 0.55f / viewSize + 1)) * viewSize *
           (overStretch < 0 ? -1.0f : 1.0f);
}
}  // namespace

bool ScrollRect::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "content" || key == "viewport")
    {
        (key == "content" ? contentPath_ : viewportPath_) = std::string(value);
        return true;
    }
    if ((key == "horizontal" || key == "vertical") && (value == "true" || value == "false"))
    {
        (key == "horizontal" ? horizontal : vertical) = value == "true";
        return true;
    }
    if (key == "movementType")
    {
        // An unknown name leaves the optional empty, so the present movementType stays and the
        // caller gets false.
        const auto type = value == "Unrestricted" ? MovementType::Unrestricted
                          : value == "Elastic"    ? MovementType::Elastic
                          : value == "Clamped"    ? MovementType::Clamped
                                                  : std::optional<MovementType>();
        movementType = type.value_or(movementType);
        return type.has_value();
    }
    return false;
}

void ScrollRect::Awake()
{
    const auto resolve = [this](const std::string& path, Engine::Handle<RectTransform>& out)
    {
        // A handle that is already set wins over its path, and a path that finds nothing leaves
        // the handle unset.
        Engine::Transform* found = path.empty() || out ? nullptr : transform()->Find(path);
        if (found != nullptr)
        {
            out = found->gameObject()->GetComponent<RectTransform>();
        }
    };
    resolve(contentPath_, content);
    resolve(viewportPath_, viewport);
}

RectTransform* ScrollRect::View() const
{
    if (RectTransform* v = viewport.get())
    {
        return v;
    }
    return gameObject()->GetComponent<RectTransform>();
}

glm::vec2 ScrollRect::Overshoot(glm::vec2 delta) const
{
    const RectTransform* c = content.get();
    const RectTransform* v = View();
    if (c == nullptr || v == nullptr)
    {
        return glm::vec2(0);
    }
    const Rect view = v->canvasRect();
    Rect box = c->canvasRect();
    // The delta is in anchoredPosition units, so it is scaled to compare with the canvas
    // rectangles.
    box.min += delta * c->lossyScale();
    glm::vec2 out(0);
    for (int i = 0; i < 2; ++i)
    {
        // Content that fits has just one resting place, so a shift either way counts. In a view
        // from 0 to 100, content 40 high rests at 60 vertically, and a bottom edge at 50 gives
        // -10.
        if (box.size[i] <= view.size[i])
        {
            // Content smaller than the view keeps to the view's start (top for vertical).
            const float want = i == 1 ? view.max()[i] - box.size[i] : view.min[i];
            out[i] = box.min[i] - want;
        }
        else if (box.min[i] > view.min[i])
        {
            // Larger content is out only when it leaves a gap. In a view from 0 to 100, content
            // 300 wide starting at 20 gives 20, starting at -220 gives -20, and starting at -150
            // gives 0.
            out[i] = box.min[i] - view.min[i];
        }
        else if (box.max()[i] < view.max()[i])
        {
            out[i] = box.max()[i] - view.max()[i];
        }
    }
    // Back to anchoredPosition units, so callers can subtract the result directly. The floor
    // prevents a division by zero at zero scale.
    return out / glm::max(c->lossyScale(), glm::vec2(1e-6f));
}

glm::vec2 ScrollRect::normalizedPosition() const
{
    const RectTransform* c = content.get();
    const RectTransform* v = View();
    if (c == nullptr || v == nullptr)
    {
        return glm::vec2(0);
    }
    const Rect view = v->canvasRect();
    const Rect box = c->canvasRect();
    glm::vec2 out(0);
    for (int i = 0; i < 2; ++i)
    {
        const float range = box.size[i] - view.size[i];
        // Content that fits has no range to divide by, so it reports one end or the other.
        if (range <= 1e-4f)
        {
            out[i] = view.min[i] > box.min[i] ? 1.0f : 0.0f;
        }
        else
        {
            // Not clamped: content pulled beyond an edge reads below 0 or above 1. With a range of
            // 200 and the content starting 50 before the view, this is 0.25.
            out[i] = (view.min[i] - box.min[i]) / range;
        }
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(glm::vec2 position)
{
    RectTransform* c = content.get();
    const RectTransform* v = View();
    if (c == nullptr || v == nullptr)
    {
        return;
    }
    const Rect view = v->canvasRect();
    const Rect box = c->canvasRect();
    glm::vec2 anchored = c->anchoredPosition;
    for (int i = 0; i < 2; ++i)
    {
        const float range = box.size[i] - view.size[i];
        const float wantMin = view.min[i] - position[i] * std::max(range, 0.0f);
        const float scale = std::max(c->lossyScale()[i], 1e-6f);
        // Shifting by the difference, instead of computing a position outright, keeps this
        // independent of the content's anchors and pivot.
        anchored[i] += (wantMin - box.min[i]) / scale;
    }
    SetContentPosition(anchored);
    // Otherwise leftover speed would carry the content away from the place just set.
    velocity_ = glm::vec2(0);
}

void ScrollRect::SetHorizontalNormalizedPosition(float x)
{
    SetNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::SetVerticalNormalizedPosition(float y)
{
    SetNormalizedPosition({normalizedPosition().x, y});
}

void ScrollRect::SetContentPosition(glm::vec2 anchored)
{
    RectTransform* c = content.get();
    if (c == nullptr)
    {
        return;
    }
    if (!horizontal)
    {
        anchored.x = c->anchoredPosition.x;
    }
    if (!vertical)
    {
        anchored.y = c->anchoredPosition.y;
    }
    c->anchoredPosition = anchored;
    NotifyIfMoved();
}

void ScrollRect::NotifyIfMoved()
{
    const glm::vec2 p = normalizedPosition();
    if (p != lastNotified_)
    {
        // Recorded before the call, so a listener that sets the same position again does not set
        // off another round.
        lastNotified_ = p;
        onValueChanged.Invoke(p);
    }
}

void ScrollRect::OnInitializePotentialDrag(const PointerEventData& e)
{
    (void)e;
    velocity_ = glm::vec2(0);
}

void ScrollRect::OnBeginDrag(const PointerEventData& e)
{
    const RectTransform* v = View();
    if (content.get() == nullptr || v == nullptr || !isActiveAndEnabled())
    {
        return;
    }
    pointerStart_ = v->ScreenToLocal(e.position);
    contentStart_ = content->anchoredPosition;
    // Without this the first speed sample in LateUpdate would measure from where an earlier drag
    // ended.
    previousPosition_ = contentStart_;
    dragging_ = true;
}

void ScrollRect::OnDrag(const PointerEventData& e)
{
    const RectTransform* v = View();
    RectTransform* c = content.get();
    if (!dragging_ || c == nullptr || v == nullptr)
    {
        return;
    }
    // Always worked out from the start of the drag, so the edge correction of one move does not
    // build up in the next.
    glm::vec2 position = contentStart_ + (v->ScreenToLocal(e.position) - pointerStart_);
    // Overshoot measures from where the content is now, hence the difference and not the position
    // itself.
    const glm::vec2 over = Overshoot(position - c->anchoredPosition);
    if (movementType == MovementType::Clamped)
    {
        position -= over;
    }
    else if (movementType == MovementType::Elastic)
    {
        const glm::vec2 viewSize = v->rect().size;
        for (int i = 0; i < 2; ++i)
        {
            if (over[i] != 0)
            {
                // The full excess is taken off and only its damped share given back.
                position[i] = position[i] - over[i] + Rubber(over[i], viewSize[i]);
            }
        }
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(const PointerEventData& e)
{
    (void)e;
    dragging_ = false;
}

void ScrollRect::LateUpdate()
{
    RectTransform* c = content.get();
    if (c == nullptr)
    {
        return;
    }
    const float dt = Engine::Time::unscaledDeltaTime();
    // A frame without time has no speed, and the drag branch divides by dt.
    if (dt <= 0)
    {
        return;
    }
    if (dragging_)
    {
        // The speed a release hands over: the drag's recent movement, smoothed.
        const glm::vec2 frameVelocity = (c->anchoredPosition - previousPosition_) / dt;
        // At 0.02 seconds a frame, a fifth of the new speed is mixed in. Holding the pointer still
        // before release therefore wears the speed down.
        velocity_ = glm::mix(velocity_, frameVelocity, std::min(dt * 10, 1.0f));
        previousPosition_ = c->anchoredPosition;
        return;
    }
    const glm::vec2 over = Overshoot(glm::vec2(0));
    glm::vec2 position = c->anchoredPosition;
    bool moved = false;
    for (int i = 0; i < 2; ++i)
    {
        if (movementType == MovementType::Elastic && over[i] != 0)
        {
            // Back towards the edge, most of the way within `elasticity` seconds.
            const float keep = std::exp(-dt / std::max(elasticity, 1e-3f) * 3);
            const float next = over[i] * keep;
            // With elasticity 0.1 and dt 0.02, keep is exp(-0.6), so about 55% of the excess
            // remains. A remainder under 0.01 becomes 0, which ends the spring instead of leaving
            // it to creep.
            position[i] -= over[i] - (std::abs(next) < 0.01f ? 0 : next);
            velocity_[i] = 0;
            moved = true;
        }
        else if (inertia && velocity_[i] != 0)
        {
            // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, half
            // a second leaves about 37%.
            velocity_[i] *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
            if (std::abs(velocity_[i]) < 1)
            {
                velocity_[i] = 0;
            }
            position[i] += velocity_[i] * dt;
            moved = true;
        }
        else
        {
            velocity_[i] = 0;
        }
    }
    // Content put beyond its range by code is brought back at once.
    moved = moved || (movementType == MovementType::Clamped && over != glm::vec2(0));
    if (moved)
    {
        if (movementType == MovementType::Clamped)
        {
            // Measured again for the proposed place, since coasting may have crossed an edge in
            // this frame.
            const glm::vec2 clampOver = Overshoot(position - c->anchoredPosition);
            position -= clampOver;
            for (int i = 0; i < 2; ++i)
            {
                // An axis that hit its edge stops, while the other keeps coasting.
                velocity_[i] = clampOver[i] != 0 ? 0 : velocity_[i];
            }
        }
        SetContentPosition(position);
    }
}

}  // namespace UI
