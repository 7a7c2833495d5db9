/*
 * Keeps one input state for the whole process and moves it forward one frame at a time. The Add
 * methods only append to a queue; Update drains it into the touch list, key lists and flags that
 * the getters read. The first use of the state registers a frame callback that feeds due script
 * events and then runs Update, so a scripted event shows in the frame it falls due. Touch events
 * that cannot be applied yet go back into the queue for the next Update. Reset replaces the whole
 * state at once.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <deque>

#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"
#include "platform/input/TouchScript.h"

namespace Input
{
namespace
{
enum class EventKind : std::uint8_t
{
    Touch,
    BackKey,
    Focus,
    Pause,
    Key,
};

// One record serves all kinds. For Key, fingerId carries the key code; `on` carries the key
// direction, focus or pause, and touches leave it false.
struct Event
{
    EventKind kind = EventKind::Touch;
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};
    bool on = false;
};

struct Playback
{
    std::vector<TouchScript::Event> events;
    // Runs parallel to events, true once an event has been queued. `left` counts the entries still
    // false.
    std::vector<bool> queued;
    std::size_t left = 0;
    int startFrame = 0;
    double startTime = 0;
};

struct State
{
    std::deque<Event> queue;
    std::vector<Touch> touches;
    std::vector<int> touchedThisFrame;
    bool backKeyDown = false;
    // Keys held, and those that went down and up this frame, by key code.
    std::vector<int> keysHeld, keysDown, keysUp;
    bool hasFocus = true;
    bool paused = false;
    bool multiTouch = true;
    // Fingers that came while another was down, with multi-touch off: unseen until they lift.
    std::vector<int> unseen;
    ScreenFacts screen;
    glm::vec3 acceleration{0.0f};
    Playback script;
};

void FeedScript();

State& GetState()
{
    static State state;
    // A function-level static is initialized once, so the callbacks are registered on the first
    // call and stay registered when Reset assigns a fresh State.
    static const int pumped = Engine::FrameSystems::Add(
        Engine::FramePhase::Input, 0,
        []
        {
            FeedScript();
            System::Update();
        },
        [] { System::Reset(); });
    (void)pumped;
    return state;
}

// A little slack so "time 0.1" is due in the third frame at 30 fps despite rounding.
constexpr double kTimeSlack = 1e-6;

void FeedScript()
{
    Playback& p = GetState().script;
    // With no script, or one fully queued, the scan below is skipped.
    if (p.left == 0)
    {
        return;
    }
    // Frames are counted from the PlayScript call: started at frame count 10, an event for frame 1
    // falls due at 11.
    const int frame = Engine::Time::frameCount() - p.startFrame;
    const double elapsed = Engine::Time::unscaledTime() - p.startTime;
    for (std::size_t i = 0; i < p.events.size(); ++i)
    {
        const TouchScript::Event& e = p.events[i];
        // The sign of time picks the clock, as events placed by frame keep the default of -1.
        // Comparing with <= also catches events whose exact frame or time was passed over.
        const bool due = e.time >= 0 ? e.time <= elapsed + kTimeSlack : e.frame <= frame;
        if (p.queued[i] || !due)
        {
            continue;
        }
        p.queued[i] = true;
        --p.left;
        switch (e.kind)
        {
            case TouchScript::Kind::Touch:
                System::AddTouchEvent(e.fingerId, e.phase, e.position);
                break;
            case TouchScript::Kind::Back:
                System::AddBackKeyEvent();
                break;
            case TouchScript::Kind::Focus:
                System::AddFocusEvent(e.on);
                break;
            case TouchScript::Kind::Pause:
                System::AddPauseEvent(e.on);
                break;
            case TouchScript::Kind::Key:
                System::AddKeyEvent(e.keyCode, e.on);
                break;
        }
    }
}

bool Has(const std::vector<int>& keys, int code)
{
    return std::find(keys.begin(), keys.end(), code) != keys.end();
}

void ApplyKey(State& s, int code, bool down)
{
    // Down for a held key, or up for one not held, changes nothing, so a repeated down does not
    // make GetKeyDown true again.
    if (down == Has(s.keysHeld, code))
    {
        return;
    }
    if (down)
    {
        // A key that goes down and up within one Update ends up in both keysDown and keysUp but
        // not in keysHeld.
        s.keysHeld.push_back(code);
        s.keysDown.push_back(code);
    }
    else
    {
        std::erase(s.keysHeld, code);
        s.keysUp.push_back(code);
    }
}

bool IsOver(TouchPhase phase)
{
    return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}
}  // namespace

void System::AddTouchEvent(int fingerId, TouchPhase phase, glm::vec2 position)
{
    GetState().queue.push_back(Event{EventKind::Touch, fingerId, phase, position, false});
}

void System::AddBackKeyEvent()
{
    GetState().queue.push_back(Event{EventKind::BackKey, 0, TouchPhase::Began, {}, false});
}

void System::AddKeyEvent(int keyCode, bool down)
{
    GetState().queue.push_back(Event{EventKind::Key, keyCode, TouchPhase::Began, {}, down});
}

bool System::GetKey(int keyCode)
{
    return Has(GetState().keysHeld, keyCode);
}

bool System::GetKeyDown(int keyCode)
{
    return Has(GetState().keysDown, keyCode);
}

bool System::GetKeyUp(int keyCode)
{
    return Has(GetState().keysUp, keyCode);
}

void System::AddFocusEvent(bool hasFocus)
{
    GetState().queue.push_back(Event{EventKind::Focus, 0, TouchPhase::Began, {}, hasFocus});
}

void System::AddPauseEvent(bool paused)
{
    GetState().queue.push_back(Event{EventKind::Pause, 0, TouchPhase::Began, {}, paused});
}

void System::Update()
{
    State& s = GetState();
    // Finished touches go before the new events are applied, so readers had a full frame to see
    // Ended or Canceled, and a finger that comes down again gets a new entry at the end of the
    // list.
    std::erase_if(s.touches, [](const Touch& t) { return IsOver(t.phase); });
    for (Touch& t : s.touches)
    {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    s.backKeyDown = false;
    s.keysDown.clear();
    s.keysUp.clear();
    s.touchedThisFrame.clear();
    if (s.queue.empty())
    {
        return;
    }

    // Holds touch events only; the other kinds are applied in this Update, even when a touch
    // queued before them has to wait.
    std::deque<Event> later;
    while (!s.queue.empty())
    {
        const Event e = s.queue.front();
        s.queue.pop_front();
        if (e.kind == EventKind::BackKey)
        {
            s.backKeyDown = true;
            continue;
        }
        if (e.kind == EventKind::Key)
        {
            ApplyKey(s, e.fingerId, e.on);
            continue;
        }
        if (e.kind == EventKind::Focus || e.kind == EventKind::Pause)
        {
            (e.kind == EventKind::Focus ? s.hasFocus : s.paused) = e.on;
            continue;
        }
        // A finger takes one touch event per Update. Began and Ended queued together give Began in
        // this frame and Ended in the next.
        const bool busy = std::find(s.touchedThisFrame.begin(), s.touchedThisFrame.end(),
                                    e.fingerId) != s.touchedThisFrame.end();
        const bool waiting = std::any_of(later.begin(), later.end(),
                                         [&](const Event& w) { return w.fingerId == e.fingerId; });
        if (busy || waiting)
        {
            later.push_back(e);
            continue;
        }
        s.touchedThisFrame.push_back(e.fingerId);
        auto it = std::find_if(s.touches.begin(), s.touches.end(),
                               [&](const Touch& t) { return t.fingerId == e.fingerId; });
        if (it == s.touches.end())
        {
            const auto hidden = std::find(s.unseen.begin(), s.unseen.end(), e.fingerId);
            if (hidden != s.unseen.end())
            {
                // The lift of a hidden finger is swallowed as well; it only frees the finger to be
                // seen the next time it comes down.
                if (IsOver(e.phase))
                {
                    s.unseen.erase(hidden);
                }
            }
            else if (s.multiTouch || s.touches.empty())
            {
                // The first event seen for a finger makes its entry whatever the phase, with no
                // movement as there is no earlier position.
                s.touches.push_back(Touch{e.fingerId, e.position, glm::vec2(0.0f), e.phase});
            }
            else if (!IsOver(e.phase))
            {
                s.unseen.push_back(e.fingerId);
            }
            continue;
        }
        // The delta must be taken before the position is overwritten: from (100, 50) to (110, 50)
        // it is (10, 0).
        it->deltaPosition = e.position - it->position;
        it->position = e.position;
        it->phase = e.phase;
    }
    // What waited becomes the queue, ahead of anything added before the next Update.
    s.queue = std::move(later);
}

int System::touchCount()
{
    return static_cast<int>(GetState().touches.size());
}

Touch System::GetTouch(int index)
{
    const auto& touches = GetState().touches;
    if (index < 0 || index >= static_cast<int>(touches.size()))
    {
        return Touch{-1, glm::vec2(0.0f), glm::vec2(0.0f), TouchPhase::Canceled};
    }
    return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& System::touches()
{
    return GetState().touches;
}

bool System::backKeyDown()
{
    return GetState().backKeyDown;
}

bool System::hasFocus()
{
    return GetState().hasFocus;
}

bool System::isPaused()
{
    return GetState().paused;
}

void System::PlayScript(const TouchScript& script)
{
    State& s = GetState();
    // The events are copied, so the caller's script need not outlive playback. Events already in
    // the queue stay there.
    s.script.events = script.events();
    s.script.queued.assign(s.script.events.size(), false);
    s.script.left = s.script.events.size();
    s.script.startFrame = Engine::Time::frameCount();
    s.script.startTime = Engine::Time::unscaledTime();
    if (script.screen())
    {
        s.screen = *script.screen();
    }
}

std::size_t System::scriptEventsLeft()
{
    return GetState().script.left;
}

const ScreenFacts& System::screen()
{
    return GetState().screen;
}

void System::SetScreen(const ScreenFacts& facts)
{
    GetState().screen = facts;
}

void System::SetMultiTouchEnabled(bool enabled)
{
    GetState().multiTouch = enabled;
}

bool System::multiTouchEnabled()
{
    return GetState().multiTouch;
}

glm::vec3 System::acceleration()
{
    return GetState().acceleration;
}

void System::SetAcceleration(glm::vec3 acceleration)
{
    GetState().acceleration = acceleration;
}

void System::Reset()
{
    // Assigning a default State also drops playback progress, held keys and hidden fingers, with
    // nothing to list field by field.
    GetState() = State{};
}

}  // namespace Input
