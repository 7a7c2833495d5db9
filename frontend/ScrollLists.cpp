/*
 * Keeps long scroll lists cheap by disabling items outside the view, switches layout components
 * off and on, and moves a scroll view so that a chosen marker is centred. The updater collects the
 * items, tests them all once, and from then on tests only a window around the last visible range
 * as the view moves. The snapper takes requests from SnapTo, ScrollTo, scrollTargetIndex or
 * auto-centring and carries them out in Update, but not during a drag. It holds at most one jump
 * and one glide, and a new request replaces the callbacks of the previous one.
 */
#include "frontend/ScrollLists.h"

#include <algorithm>
#include <cmath>

#include "frontend/UIHelpers.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace FE
{
// ---- hideable items ----------------------------------------------------------------------------

void HideableScrollItem::Awake()
{
    // Set first because Hide returns at once for an item that isn't showing; the call at the end
    // would otherwise disable nothing.
    isShowing = true;
    std::vector<Engine::Component*> found;
    gameObject()->GetComponentsInChildren(found, true);
    for (Engine::Component* c : found)
    {
        // Rectangles place the item; they are not behaviours to switch off.
        if (dynamic_cast<UI::RectTransform*>(c) == nullptr)
        {
            _behaviours.emplace_back(c);
        }
    }
    Hide();
}

void HideableScrollItem::Hide()
{
    if (!isShowing)
    {
        return;
    }
    for (const auto& behaviour : _behaviours)
    {
        if (behaviour)
        {
            behaviour->SetEnabled(false);
        }
    }
    isShowing = false;
}

void HideableScrollItem::Show()
{
    if (isShowing)
    {
        return;
    }
    for (const auto& behaviour : _behaviours)
    {
        if (behaviour)
        {
            behaviour->SetEnabled(true);
        }
    }
    isShowing = true;
}

void HideableScrollItem::RemapReferences(const Engine::CloneMap& map)
{
    rectTransform = map.Remap(rectTransform);
    _behaviours.clear();  // collected again when the copy wakes
}

// ---- the updater -------------------------------------------------------------------------------

void HideableScrollItemUpdater::UpdateHideableItems()
{
    _scrollItems.clear();
    if (UI::ScrollRect* view = scrollRect.get(); view != nullptr && view->content)
    {
        std::vector<HideableScrollItem*> found;
        view->content->gameObject()->GetComponentsInChildren(found, false);
        for (HideableScrollItem* item : found)
        {
            _scrollItems.emplace_back(item);
        }
    }
    // The value -1 makes the next Update test every item, since the old visible range means
    // nothing for a new list.
    _lastShowingCount = -1;
}

// Tests the items from start to end, both included, and records the visible range among them.
// Items outside that range keep their state, so callers must include every item that may have
// changed.
void HideableScrollItemUpdater::PerformTesting(int start, int end)
{
    const int count = static_cast<int>(_scrollItems.size());
    if (count == 0 || !viewRect)
    {
        return;
    }
    // Callers may pass an index past either end, such as the bottom index plus one at the end of
    // the list.
    start = std::clamp(start, 0, count - 1);
    end = std::clamp(end, 0, count - 1);
    showingCount = hidingCount = rectTestedCount = 0;
    const UI::Rect view = UIHelpers::GetWorldRect(*viewRect);
    for (int i = start; i <= end; ++i)
    {
        HideableScrollItem* item = _scrollItems[static_cast<std::size_t>(i)].get();
        if (item == nullptr || !item->gameObject()->activeInHierarchy() || !item->rectTransform)
        {
            // Skipped items are neither shown nor hidden and don't enter the counts.
            continue;
        }
        ++rectTestedCount;
        if (UIHelpers::GetWorldRect(*item->rectTransform).Overlaps(view))
        {
            item->Show();
            // The first overlapping item sets the top index, and each later one moves the bottom
            // index on, so the last one found stays.
            if (showingCount == 0)
            {
                _topVisibleIndex = i;
            }
            _bottomVisibleIndex = i;
            ++showingCount;
        }
        else
        {
            item->Hide();
            ++hidingCount;
        }
    }
    // The largest number of items seen at once, which sizes the test window in Update. It only
    // grows.
    _maxShowing = std::max(_maxShowing, showingCount);
    _lastShowingCount = showingCount;
}

void HideableScrollItemUpdater::Update()
{
    const UI::ScrollRect* view = scrollRect.get();
    if (view == nullptr)
    {
        return;
    }
    const glm::vec2 p = view->normalizedPosition();
    const glm::vec2 d = p - _lastPosition;
    _lastPosition = p;
    const int count = static_cast<int>(_scrollItems.size());
    if (_lastShowingCount == -1)
    {
        PerformTesting(0, count - 1);
        return;
    }
    // A vertical normalized position runs from 1 at the top to 0 at the bottom, so its change is
    // negated. Positive movement then means towards later items on either axis.
    const float movement = view->vertical ? -d.y : d.x;
    if (movement == 0)
    {
        return;
    }
    showingCount = hidingCount = rectTestedCount = 0;
    // Halves go to the even neighbour (the default rounding mode).
    const int w = static_cast<int>(std::nearbyint(testingWindowScaler * _maxShowing));
    // The window covers the old visible range, to hide what has left, and reaches w items further
    // in the direction of travel, to show what has entered. With items 4 to 8 visible, w at 3 and
    // 20 items, moving forward tests 4 to 11 and moving back tests 1 to 9.
    if (movement > 0)
    {
        PerformTesting(_topVisibleIndex, std::min(_bottomVisibleIndex + w, count - 1));
    }
    else
    {
        PerformTesting(std::max(_topVisibleIndex - w, 0), _bottomVisibleIndex + 1);
    }
    // A jump longer than the window finds nothing visible, so the next frame falls back to testing
    // the whole list.
    if (showingCount == 0)
    {
        _lastShowingCount = -1;
    }
}

void HideableScrollItemUpdater::RemapReferences(const Engine::CloneMap& map)
{
    scrollRect = map.Remap(scrollRect);
    viewRect = map.Remap(viewRect);
    for (auto& item : _scrollItems)
    {
        item = map.Remap(item);
    }
}

// ---- layout switch -----------------------------------------------------------------------------

void LayoutDisabler::DisableLayout()
{
    // The fitter goes off first and comes back last; EnableLayout runs through the same three in
    // reverse. Any of them may be missing.
    for (Engine::Component* c : {static_cast<Engine::Component*>(contentFitter.get()),
                                 static_cast<Engine::Component*>(layoutGroup.get()),
                                 static_cast<Engine::Component*>(layoutElement.get())})
    {
        if (c != nullptr)
        {
            c->SetEnabled(false);
        }
    }
}

void LayoutDisabler::EnableLayout()
{
    for (Engine::Component* c : {static_cast<Engine::Component*>(layoutElement.get()),
                                 static_cast<Engine::Component*>(layoutGroup.get()),
                                 static_cast<Engine::Component*>(contentFitter.get())})
    {
        if (c != nullptr)
        {
            c->SetEnabled(true);
        }
    }
}

void LayoutDisabler::RemapReferences(const Engine::CloneMap& map)
{
    layoutGroup = map.Remap(layoutGroup);
    contentFitter = map.Remap(contentFitter);
    layoutElement = map.Remap(layoutElement);
}
}  // namespace FE

// ---- the snapper -------------------------------------------------------------------------------

bool ScrollSnapper::Ready()
{
    // The references are looked up on demand and kept. The result stays false until the scroll
    // view, its content and the rectangle on this object all exist, and the position methods below
    // rely on that.
    if (!_scrollRect)
    {
        _scrollRect = GetComponent<UI::RectTransform>();
    }
    if (!_contentRect && scroll)
    {
        _contentRect = scroll->content;
    }
    return scroll && _contentRect && _scrollRect;
}

void ScrollSnapper::RemapReferences(const Engine::CloneMap& map)
{
    scroll = map.Remap(scroll);
    for (auto& marker : manualMarkers)
    {
        marker = map.Remap(marker);
    }
}

bool ScrollSnapper::Vertical() const
{
    return scroll && scroll->vertical;
}

float ScrollSnapper::AxisPosition() const
{
    const glm::vec2 p = scroll->normalizedPosition();
    return Vertical() ? p.y : p.x;
}

void ScrollSnapper::SetAxisPosition(float p)
{
    Vertical() ? scroll->SetVerticalNormalizedPosition(p)
               : scroll->SetHorizontalNormalizedPosition(p);
}

// Gives the normalized position that puts the marker at the view's pivot. With content 1000 long,
// a view of 200 and a pivot of 0.5, a marker at y -300 gives (1000 - 300 - 100) / 800 = 0.75, and
// one at x 300 gives (300 - 100) / 800 = 0.25. The clamp stops at the content's edge for markers
// too near an end to be centred.
float ScrollSnapper::CentringPosition(const UI::RectTransform& marker) const
{
    const glm::vec2 content = _contentRect->rect().size;
    const glm::vec2 view = _scrollRect->rect().size;
    const glm::vec2 pivot = _scrollRect->pivot;
    if (Vertical())
    {
        return std::clamp(
            (content.y + marker.anchoredPosition.y - view.y * pivot.y) / (content.y - view.y), 0.0f,
            1.0f);
    }
    return std::clamp((marker.anchoredPosition.x - view.x * pivot.x) / (content.x - view.x), 0.0f,
                      1.0f);
}

// How far the marker is from the view's pivot, in content units and without a clamp. In the
// vertical example above, at position 0.5, this is |800 * 0.5 + 100 - 700| = 200.
float ScrollSnapper::Distance(const UI::RectTransform& marker) const
{
    const glm::vec2 content = _contentRect->rect().size;
    const glm::vec2 view = _scrollRect->rect().size;
    const glm::vec2 pivot = _scrollRect->pivot;
    const glm::vec2 q = scroll->normalizedPosition();
    if (Vertical())
    {
        return std::abs((content.y - view.y) * q.y + view.y * pivot.y -
                        (content.y + marker.anchoredPosition.y));
    }
    return std::abs(marker.anchoredPosition.x - view.x * pivot.x - (content.x - view.x) * q.x);
}

void ScrollSnapper::SetTarget(UI::RectTransform* marker)
{
    if (marker == nullptr || !Ready())
    {
        return;
    }
    // Restarts the full glide time from wherever the view is now, so retargeting in the middle of
    // a glide continues from the current position.
    _centeringTime = centerTime;
    _startingPos = scroll->normalizedPosition();
    const float t = CentringPosition(*marker);
    _targetPos = Vertical() ? glm::vec2(0, t) : glm::vec2(t, 0);
    _targetMarker = marker;
}

void ScrollSnapper::SnapTo(UI::RectTransform* marker, Dragged onDragged, Done onDone)
{
    // Only stores the request; the jump happens in DoSnapping. Dropping the target ends any glide,
    // which would otherwise go on after the jump.
    _targetMarker = nullptr;
    _snapToMarker = marker;
    _onDraggedCallback = std::move(onDragged);
    _onDoneCallback = std::move(onDone);
}

void ScrollSnapper::ScrollTo(UI::RectTransform* marker, Dragged onDragged, Done onDone)
{
    _snapToMarker = nullptr;
    _onDraggedCallback = std::move(onDragged);
    _onDoneCallback = std::move(onDone);
    SetTarget(marker);
}

void ScrollSnapper::AddMarker(UI::RectTransform* marker)
{
    // A marker added twice is kept once.
    if (std::find(_autoMarkers.begin(), _autoMarkers.end(), Engine::Handle(marker)) ==
        _autoMarkers.end())
    {
        _autoMarkers.emplace_back(marker);
    }
}

void ScrollSnapper::RemoveMarker(UI::RectTransform* marker)
{
    std::erase(_autoMarkers, Engine::Handle(marker));
}

void ScrollSnapper::OnBeginDrag(const UI::PointerEventData& e)
{
    (void)e;
    _dragging = true;
    if (_onDraggedCallback)
    {
        // Runs before the requests are cleared, so a snap or scroll started from inside it is
        // dropped as well. The done callback is discarded without being called, because the
        // movement didn't finish.
        _onDraggedCallback();
    }
    _onDoneCallback = nullptr;
    _snapToMarker = nullptr;
    _targetMarker = nullptr;
}

void ScrollSnapper::OnEndDrag(const UI::PointerEventData& e)
{
    (void)e;
    _dragging = false;
    // The wait before auto-centring starts at release, not at the start of the drag.
    _autoCenterCountdown = autoCenterDelay;
}

// Improves on the found and best passed in, so several lists can be searched in turn for one
// overall winner. The comparison is strict, so on a tie the earlier marker stays.
void ScrollSnapper::Nearest(const std::vector<Engine::Handle<UI::RectTransform>>& list,
                            UI::RectTransform*& found, float& best) const
{
    for (const auto& marker : list)
    {
        if (!marker || !marker->gameObject()->activeInHierarchy())
        {
            continue;
        }
        if (const float d = Distance(*marker); d < best)
        {
            best = d;
            found = marker.get();
        }
    }
}

UI::RectTransform* ScrollSnapper::GetMiddleMarker() const
{
    if (!_contentRect || !_scrollRect || !scroll)
    {
        return nullptr;
    }
    std::vector<Engine::Handle<UI::RectTransform>> children;
    // Considers only the content's direct children, whether or not they were registered as
    // markers.
    const Engine::Transform& content = *_contentRect->transform();
    for (std::size_t i = 0; i < content.childCount(); ++i)
    {
        if (auto* rect = content.GetChild(i)->gameObject()->GetComponent<UI::RectTransform>())
        {
            children.emplace_back(rect);
        }
    }
    UI::RectTransform* found = nullptr;
    float best = std::numeric_limits<float>::max();
    Nearest(children, found, best);
    return found;
}

void ScrollSnapper::CallDone(float from, float to)
{
    if (!_onDoneCallback)
    {
        return;
    }
    // Moved out and cleared before the call, so a done callback that starts another scroll can
    // install a new one without it being wiped afterwards.
    Done done = std::move(_onDoneCallback);
    _onDoneCallback = nullptr;
    // True means the view moved towards the end of the content: vertically from 1 to 0.75, or
    // horizontally from 0 to 0.25. No movement gives false.
    done(Vertical() ? from - to > 0 : from - to < 0);
}

void ScrollSnapper::DoSnapping()
{
    // A jump comes before any glide or auto-centring and finishes within this one call.
    if (UI::RectTransform* jump = _snapToMarker.get())
    {
        const float t = CentringPosition(*jump);
        const float b = AxisPosition();
        SetAxisPosition(t);
        _snapToMarker = nullptr;
        CallDone(b, t);
        onScrollDone.Invoke();
        return;
    }
    if (autoCenter && _autoCenterCountdown <= 0 && !_targetMarker)
    {
        UI::RectTransform* found = nullptr;
        float best = std::numeric_limits<float>::max();
        Nearest(manualMarkers, found, best);
        Nearest(_autoMarkers, found, best);
        // The content's children are used only when neither marker list has an active entry.
        if (found == nullptr)
        {
            found = GetMiddleMarker();
            best = found != nullptr ? Distance(*found) : 0;
        }
        // Without this tolerance a marker already in the centre would start a new glide each time
        // the last one ended.
        if (found != nullptr && best > 0.001f)
        {
            SetTarget(found);
        }
    }
    if (!_targetMarker)
    {
        return;
    }
    const int axis = Vertical() ? 1 : 0;
    _centeringTime -= Engine::Time::deltaTime();
    if (_centeringTime > 0.001f)
    {
        // k is the share of time left, so the curve is read at the share elapsed: 0.2 s left of
        // 0.5 s gives k = 0.4 and reads the curve at 0.6. If the curve returns 0.6 there, a glide
        // from 1 to 0.5 stands at 0.7.
        const float k = std::clamp(_centeringTime / centerTime, 0.0f, 1.0f);
        const float f = smoothingCurve.Evaluate(1 - k);
        SetAxisPosition(_startingPos[axis] + (_targetPos[axis] - _startingPos[axis]) * f);
        return;
    }
    // Writes the exact target, so the end position doesn't depend on the last frame's length or on
    // the curve's final value.
    SetAxisPosition(_targetPos[axis]);
    _snapToMarker = nullptr;
    // Cleared before the callbacks, so that a scroll started from one of them isn't cancelled
    // here.
    _targetMarker = nullptr;
    CallDone(_startingPos[axis], _targetPos[axis]);
    onScrollDone.Invoke();
}

void ScrollSnapper::Update()
{
    if (!Ready())
    {
        return;
    }
    if (!_dragging)
    {
        if (autoCenter && _autoCenterCountdown > 0)
        {
            _autoCenterCountdown -= Engine::Time::deltaTime();
        }
        // A one-shot request by index into manualMarkers, held back until the current glide ends.
        // It is reset to -1 even when the index is out of range, in which case nothing scrolls.
        if (!_targetMarker && scrollTargetIndex != -1)
        {
            _onDraggedCallback = nullptr;
            _onDoneCallback = nullptr;
            _snapToMarker = nullptr;
            if (scrollTargetIndex >= 0 &&
                static_cast<std::size_t>(scrollTargetIndex) < manualMarkers.size())
            {
                SetTarget(manualMarkers[static_cast<std::size_t>(scrollTargetIndex)].get());
            }
            scrollTargetIndex = -1;
        }
        DoSnapping();
    }
    // Runs during a drag too, so listeners follow the middle item while the user scrolls. The new
    // marker is stored before the call and reported once per change, and it can be null when no
    // active child is left.
    if (onMarkerChanged)
    {
        UI::RectTransform* middle = GetMiddleMarker();
        if (middle != _currentMiddleMarker.get())
        {
            _currentMiddleMarker = middle;
            onMarkerChanged(middle);
        }
    }
}
