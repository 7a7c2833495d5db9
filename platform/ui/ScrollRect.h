#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging, clamped or pulled
// back elastically at the edges, coasting on after a release with inertia. Its normalised
// position runs from 0 to 1 on each axis (0 at the content's left and bottom ends).

#include <string>
#include <string_view>

#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIEvent.h"

namespace UI
{
class ScrollRect final : public UIBehaviour,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler
{
public:
    enum class MovementType : std::uint8_t
    {
        Unrestricted,
        Elastic,
        Clamped,
    };
    ScrollRect() : UIBehaviour(Part::Other) {}
    ScrollRect(const ScrollRect&) = default;

    Engine::Handle<RectTransform> content;
    // The view's own rectangle when unset.
    Engine::Handle<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    // Seconds the content takes to come back from beyond an edge (roughly).
    float elasticity = 0.1f;
    bool inertia = true;
    // The share of the speed kept after one second of coasting.
    float decelerationRate = 0.135f;
    Event<glm::vec2> onValueChanged;

    // Canvas units per second.
    glm::vec2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = glm::vec2(0); }
    bool dragging() const { return dragging_; }

    glm::vec2 normalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float x);
    void SetVerticalNormalizedPosition(float y);

    void OnInitializePotentialDrag(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

    // Scene keys: content and viewport (child paths, found when the view wakes), horizontal
    // and vertical (true or false), movementType (Unrestricted, Elastic or Clamped).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void RemapReferences(const Engine::CloneMap& map) override
    {
        content = map.Remap(content);
        viewport = map.Remap(viewport);
    }

private:
    RectTransform* View() const;
    // How far the content lies beyond the view's edges, in canvas units, for a content
    // moved by `delta` (positive: move the content by minus this to come back).
    glm::vec2 Overshoot(glm::vec2 delta) const;
    void SetContentPosition(glm::vec2 anchored);
    void NotifyIfMoved();

    glm::vec2 pointerStart_{0.0f};
    glm::vec2 contentStart_{0.0f};
    glm::vec2 velocity_{0.0f};
    glm::vec2 previousPosition_{0.0f};
    glm::vec2 lastNotified_{-1.0f};
    bool dragging_ = false;
    std::string contentPath_;
    std::string viewportPath_;
};

}  // namespace UI
