#include "platform/input/Input.h"

#include <algorithm>
#include <deque>

namespace Input
{
namespace
{
struct Event
{
    bool backKey = false;
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};
};

struct State
{
    std::deque<Event> queue;
    std::vector<Touch> touches;
    std::vector<int> touchedThisFrame;
    bool backKeyDown = false;
    ScreenFacts screen;
};

State& GetState()
{
    static State state;
    return state;
}

bool IsOver(TouchPhase phase)
{
    return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}
}  // namespace

void System::AddTouchEvent(int fingerId, TouchPhase phase, glm::vec2 position)
{
    GetState().queue.push_back(Event{false, fingerId, phase, position});
}

void System::AddBackKeyEvent()
{
    GetState().queue.push_back(Event{true, 0, TouchPhase::Began, glm::vec2(0.0f)});
}

void System::Update()
{
    State& s = GetState();
    std::erase_if(s.touches, [](const Touch& t) { return IsOver(t.phase); });
    for (Touch& t : s.touches)
    {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    s.backKeyDown = false;
    s.touchedThisFrame.clear();

    std::deque<Event> later;
    while (!s.queue.empty())
    {
        const Event e = s.queue.front();
        s.queue.pop_front();
        if (e.backKey)
        {
            s.backKeyDown = true;
            continue;
        }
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
            s.touches.push_back(Touch{e.fingerId, e.position, glm::vec2(0.0f), e.phase});
            continue;
        }
        it->deltaPosition = e.position - it->position;
        it->position = e.position;
        it->phase = e.phase;
    }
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

const ScreenFacts& System::screen()
{
    return GetState().screen;
}

void System::SetScreen(const ScreenFacts& facts)
{
    GetState().screen = facts;
}

void System::Reset()
{
    GetState() = State{};
}

}  // namespace Input
