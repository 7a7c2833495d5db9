/*
 * Drives the input system from text scripts and from direct calls, and checks that game code sees
 * the same thing either way. TouchScript::Parse turns text into timed events or a list of errors,
 * System::PlayScript queues them, and World::Step hands out those that are due. InputRecorder
 * notes the result during Update, so a run becomes a list with one string per frame. Playback,
 * touches, pause and focus are shared System state, which World::Reset clears between runs.
 */
#include "platform/input/TouchScript.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Input::System;
using Input::TouchPhase;
using Input::TouchScript;

const char* PhaseName(TouchPhase p)
{
    // Indexed by the enumerator's value, so the order here must follow TouchPhase.
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "canceled"};
    return kNames[static_cast<int>(p)];
}

// Writes down what game code sees of the input in each frame's Update.
class InputRecorder final : public Engine::Component
{
public:
    // Not owned; it has to be set before the first step, because Update writes through it.
    std::vector<std::string>* frames = nullptr;

private:
    void Update() override
    {
        // A frame without input still adds an empty string, so the index in the list stays the
        // frame number less one.
        std::string seen;
        for (const Input::Touch& t : System::touches())
        {
            seen +=
                Engine::Format("{0} {1} {2},{3} d{4},{5}; ", t.fingerId, PhaseName(t.phase),
                               t.position.x, t.position.y, t.deltaPosition.x, t.deltaPosition.y);
        }
        if (System::backKeyDown())
        {
            seen += "back; ";
        }
        if (System::isPaused())
        {
            seen += "paused; ";
        }
        if (!System::hasFocus())
        {
            seen += "unfocused; ";
        }
        frames->push_back(seen);
    }
};

// Frame 4 has no line, which shows the held finger as stationary, and "time 0.2" falls on frame 6
// at 30 frames a second. Pause and focus have no closing line, so they last to the end of the run.
constexpr const char* kDragAndTap = R"(# a drag with finger 0, then a tap with finger 1
screen 1280 720 dpi 240 safe 40 0 1200 720
frame 1 touch 0 began 100 100
frame 2 touch 0 moved 150 100
frame 3 touch 0 moved 200 120
frame 5 touch 0 ended 200 120
time 0.2 touch 1 began 600 300
frame 7 touch 1 ended 600 300
frame 7 back
frame 8 pause on
frame 9 focus off
)";

class TouchScripts : public TestSupport::FreshWorld
{
protected:
    // beforeFrame runs ahead of the step, so what it injects for a frame is seen in that frame's
    // Update. The recorder's pointer to the local list is good only during this call, so reset the
    // world before stepping it again.
    std::vector<std::string> Record(int frameCount, const std::function<void(int)>& beforeFrame)
    {
        std::vector<std::string> frames;
        Engine::GameObject::Create("recorder")->AddComponent<InputRecorder>()->frames = &frames;
        for (int frame = 1; frame <= frameCount; ++frame)
        {
            beforeFrame(frame);
            Engine::World::Step();
        }
        return frames;
    }
};

TEST_F(TouchScripts, AScriptedDragAndTapMatchTheSameTouchesInjectedFromCode)
{
    std::vector<std::string> errors;
    const std::optional<TouchScript> script = TouchScript::Parse(kDragAndTap, errors);
    ASSERT_TRUE(script) << (errors.empty() ? "" : errors.front());
    System::PlayScript(*script);
    EXPECT_EQ(System::screen().width, 1280);
    EXPECT_FLOAT_EQ(System::screen().dpi, 240.0f);
    EXPECT_FLOAT_EQ(System::screen().safeArea.x, 40.0f);
    const std::vector<std::string> scripted = Record(10, [](int) {});
    EXPECT_EQ(System::scriptEventsLeft(), 0u);

    // The first run ends paused and unfocused; without this the second would start that way and
    // the two lists would differ.
    Engine::World::Reset();
    const std::vector<std::string> injected =
        Record(10,
               [](int frame)
               {
                   switch (frame)
                   {
                       case 1:
                           System::AddTouchEvent(0, TouchPhase::Began, {100, 100});
                           break;
                       case 2:
                           System::AddTouchEvent(0, TouchPhase::Moved, {150, 100});
                           break;
                       case 3:
                           System::AddTouchEvent(0, TouchPhase::Moved, {200, 120});
                           break;
                       case 5:
                           System::AddTouchEvent(0, TouchPhase::Ended, {200, 120});
                           break;
                       case 6:
                           System::AddTouchEvent(1, TouchPhase::Began, {600, 300});
                           break;
                       case 7:
                           System::AddTouchEvent(1, TouchPhase::Ended, {600, 300});
                           System::AddBackKeyEvent();
                           break;
                       case 8:
                           System::AddPauseEvent(true);
                           break;
                       case 9:
                           System::AddFocusEvent(false);
                           break;
                       default:
                           break;
                   }
               });

    // Deltas are against the previous frame: going from 150,100 to 200,120 gives 50,20. The
    // touches end where they last were, so their final delta is 0,0.
    const std::vector<std::string> expected = {
        "0 began 100,100 d0,0; ",       "0 moved 150,100 d50,0; ",
        "0 moved 200,120 d50,20; ",     "0 stationary 200,120 d0,0; ",
        "0 ended 200,120 d0,0; ",       "1 began 600,300 d0,0; ",
        "1 ended 600,300 d0,0; back; ", "paused; ",
        "paused; unfocused; ",          "paused; unfocused; ",
    };
    EXPECT_EQ(scripted, expected);
    EXPECT_EQ(injected, scripted);
}

TEST_F(TouchScripts, FramesCountFromTheStartOfPlayback)
{
    // Puts the world's own count well past 2, so the event can come on the second step only if
    // frames count from PlayScript.
    Engine::World::RunFrames(20);
    std::vector<std::string> errors;
    System::PlayScript(*TouchScript::Parse("frame 2 touch 3 began 5 5\n", errors));
    Engine::World::Step();
    EXPECT_EQ(System::touchCount(), 0);
    EXPECT_EQ(System::scriptEventsLeft(), 1u);
    Engine::World::Step();
    ASSERT_EQ(System::touchCount(), 1);
    EXPECT_EQ(System::GetTouch(0).fingerId, 3);
    // A new script starts again at frame 1, which is the very next step.
    System::PlayScript(*TouchScript::Parse("frame 1 key 48 down\nframe 2 key 48 up\n", errors));
    Engine::World::Step();
    EXPECT_TRUE(System::GetKeyDown(48));
    Engine::World::Step();
    EXPECT_TRUE(System::GetKeyUp(48));
    // No script line lifted finger 3, so the count of 0 below shows that a held touch does not
    // outlive the reset.
    Engine::World::Reset();
    EXPECT_EQ(System::scriptEventsLeft(), 0u);
    EXPECT_EQ(System::touchCount(), 0);
}

TEST(TouchScriptParse, EveryMalformedLineIsReportedWithItsNumber)
{
    struct Case
    {
        const char* line;
        const char* reason;
    };
    // Several cases sit just past a limit: finger 32 of 0 to 31, key 510 of 0 to 509, a safe area
    // 200 wide on a screen of 100. The standard conversions read "nan" as a floating-point value,
    // but it is no usable position.
    const Case cases[] = {
        {"frame 0 touch 0 began 1 1", "the frame must be a whole number from 1"},
        {"frame x touch 0 began 1 1", "the frame must be a whole number from 1"},
        {"time -1 touch 0 began 1 1", "the time must be seconds from 0"},
        {"frame 1 touch 32 began 1 1", "the finger must be 0 to 31"},
        {"frame 1 touch 0 pressed 1 1", "unknown phase 'pressed'"},
        {"frame 1 touch 0 began 1", "touch needs a finger, a phase, x and y"},
        {"frame 1 touch 0 began 1 nan", "x and y must be numbers of pixels"},
        {"frame 1 focus maybe", "focus needs on or off"},
        {"frame 1 back now", "back takes nothing more"},
        {"frame 1 key 48", "key needs a key code and down or up"},
        {"frame 1 key 510 down", "the key code must be 0 to 509"},
        {"frame 1 shake", "unknown event 'shake'"},
        {"tap 1 2", "unknown line 'tap'"},
        {"screen 0 720", "screen needs a width and a height of 1 to 16384 pixels"},
        {"screen 100 100 safe 0 0 200 100", "safe needs x y width height inside the screen"},
        {"screen 100 100 dpi -3", "dpi needs a positive number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<std::string> errors;
        // Two good lines come first, so the reported number 3 shows that comment lines are counted
        // as well.
        const std::string text = std::string("# fine\nframe 1 back\n") + c.line + "\n";
        EXPECT_FALSE(TouchScript::Parse(text, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("line 3: ") + c.reason);
    }

    std::vector<std::string> errors;
    const std::string text =
        "screen 10 10\nscreen 10 10\nframe 1 back\n" + std::string(300, 'x') + "\nframe -2 back";
    EXPECT_FALSE(TouchScript::Parse(text, errors));
    const std::vector<std::string> expected = {"line 2: a second screen line",
                                               "line 4: longer than 256 characters",
                                               "line 5: the frame must be a whole number from 1"};
    EXPECT_EQ(errors, expected);
}

TEST(TouchScriptParse, ALoadReadsTheFileAndReportsAMissingOne)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / Engine::Format("touches-{0}.txt", ::getpid());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load. The CRLF endings check that a carriage return does not stick to the last word.
    std::ofstream(file) << "frame 1 touch 0 began 1 2\r\ntime 0.5 pause on\r\n";
    std::vector<std::string> errors;
    const std::optional<TouchScript> script = TouchScript::Load(file, errors);
    ASSERT_TRUE(script) << (errors.empty() ? "" : errors.front());
    ASSERT_EQ(script->events().size(), 2u);
    EXPECT_EQ(script->events()[1].kind, TouchScript::Kind::Pause);
    EXPECT_DOUBLE_EQ(script->events()[1].time, 0.5);
    EXPECT_EQ(script->events()[1].line, 2);
    std::filesystem::remove(file);

    EXPECT_FALSE(TouchScript::Load(file, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot read"), std::string::npos);
}

}  // namespace
