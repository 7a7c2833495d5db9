#pragma once
// What the menus' scroll views use: items that switch their behaviours off while outside the
// viewport (with an updater that re-tests only a window around the visible ones), a snapper
// that centres the view on marker objects, and a switch for a list's layout components.

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutGroups.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UIEvent.h"

namespace FE
{
class HideableScrollItem : public Engine::Component
{
public:
    Engine::Handle<UI::RectTransform> rectTransform;
    bool isShowing = false;

    // Disables every behaviour collected at creation (those gone since are skipped).
    virtual void Hide();
    virtual void Show();

protected:
    // Collects the behaviours at and below the item, inactive ones included, then hides:
    // items start hidden.
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

    std::vector<Engine::Handle<Engine::Component>> _behaviours;
};

class HideableScrollItemUpdater final : public Engine::Component
{
public:
    Engine::Handle<UI::ScrollRect> scrollRect;
    Engine::Handle<UI::RectTransform> viewRect;
    // The window tested beyond the visible items, as a share of the most ever visible.
    float testingWindowScaler = 0.5f;
    // Counters of the last test.
    int showingCount = 0;
    int hidingCount = 0;
    int rectTestedCount = 0;

    // Takes the active items under the content again, in hierarchy order; the next frame
    // tests them all.
    void UpdateHideableItems();
    // Shows the items of [start, end] that overlap the viewport and hides the others.
    void PerformTesting(int start, int end);

    const std::vector<Engine::Handle<HideableScrollItem>>& items() const { return _scrollItems; }

protected:
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::vector<Engine::Handle<HideableScrollItem>> _scrollItems;
    int _topVisibleIndex = -1;
    int _bottomVisibleIndex = -1;
    int _maxShowing = 1;
    int _lastShowingCount = -1;
    glm::vec2 _lastPosition{0.0f};
};

class LayoutDisabler final : public Engine::Component
{
public:
    Engine::Handle<UI::LayoutGroup> layoutGroup;
    Engine::Handle<UI::ContentSizeFitter> contentFitter;
    Engine::Handle<UI::LayoutElement> layoutElement;

    void DisableLayout();
    void EnableLayout();

protected:
    void RemapReferences(const Engine::CloneMap& map) override;
};
}  // namespace FE

// Centres a scroll view on markers: eases to the nearest one a while after a drag, to a
// requested one, or jumps to one.
class ScrollSnapper final : public Engine::Component,
                            public UI::IBeginDragHandler,
                            public UI::IEndDragHandler
{
public:
    using Dragged = std::function<void()>;
    // True when the view travelled towards the end of the content.
    using Done = std::function<void(bool)>;

    Engine::Handle<UI::ScrollRect> scroll;
    float centerTime = 2;
    // Must be set by the scene: the easing of a centring over [0, 1].
    Tween::Curve smoothingCurve;
    float autoCenterDelay = 2;
    bool autoCenter = true;
    std::vector<Engine::Handle<UI::RectTransform>> manualMarkers;
    UI::Event<> onScrollDone;
    std::function<void(UI::RectTransform*)> onMarkerChanged;
    // A request to centre on manualMarkers[index]; -1 for none.
    int scrollTargetIndex = -1;

    // Jumps to the marker on the next frame without a drag.
    void SnapTo(UI::RectTransform* marker, Dragged onDragged, Done onDone);
    // Eases to the marker over centerTime, starting now.
    void ScrollTo(UI::RectTransform* marker, Dragged onDragged, Done onDone);
    void AddMarker(UI::RectTransform* marker);
    void RemoveMarker(UI::RectTransform* marker);

    // Among the content's active children, the nearest to the centre (the first on ties).
    UI::RectTransform* GetMiddleMarker() const;
    UI::RectTransform* targetMarker() const { return _targetMarker.get(); }
    bool dragging() const { return _dragging; }

    void OnBeginDrag(const UI::PointerEventData& e) override;
    void OnEndDrag(const UI::PointerEventData& e) override;

protected:
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    // Finds the view's and the content's rectangles once the scroll view is set.
    bool Ready();
    bool Vertical() const;
    float CentringPosition(const UI::RectTransform& marker) const;
    float Distance(const UI::RectTransform& marker) const;
    float AxisPosition() const;
    void SetAxisPosition(float p);
    void SetTarget(UI::RectTransform* marker);
    void DoSnapping();
    // The nearest active marker of the list, when strictly nearer than `best`.
    void Nearest(const std::vector<Engine::Handle<UI::RectTransform>>& list,
                 UI::RectTransform*& found, float& best) const;
    void CallDone(float from, float to);

    Engine::Handle<UI::RectTransform> _targetMarker;
    bool _dragging = false;
    float _centeringTime = 0;
    float _autoCenterCountdown = 0;
    glm::vec2 _startingPos{0.0f};
    glm::vec2 _targetPos{0.0f};
    Engine::Handle<UI::RectTransform> _snapToMarker;
    Dragged _onDraggedCallback;
    Done _onDoneCallback;
    Engine::Handle<UI::RectTransform> _scrollRect;
    Engine::Handle<UI::RectTransform> _contentRect;
    std::vector<Engine::Handle<UI::RectTransform>> _autoMarkers;
    Engine::Handle<UI::RectTransform> _currentMiddleMarker;
};
