#pragma once
// The engine's console: one line per write at one of five levels, a stack-trace mode per
// level, and a line event that every written line raises (log forwarding listens to it).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine
{
class Object;  // common base of scene objects and components (a line's context)

enum class LogLevel : std::uint8_t
{
    Error,
    Assert,
    Warning,
    Log,
    Exception,
};

enum class StackTraceMode : std::uint8_t
{
    None,
    ScriptOnly,
    Full,
};

// The level's name as the console reports it ("Error", "Assert", "Warning", "Log", "Exception").
std::string_view LogLevelName(LogLevel level);

struct ConsoleLine
{
    LogLevel level = LogLevel::Log;
    std::string text;
    std::string stack;  // empty when the level's stack-trace mode is None
    const Object* context = nullptr;
};

class Console
{
public:
    using Listener = std::function<void(const ConsoleLine&)>;
    using Subscription = std::uint64_t;

    // Writes one line: to the output sink, then to every line listener. Main thread only.
    static void Write(LogLevel level, std::string_view text, const Object* context = nullptr);

    static StackTraceMode GetStackTraceMode(LogLevel level);
    static void SetStackTraceMode(LogLevel level, StackTraceMode mode);

    // Line event. Adding or removing a listener replaces the list as one step, so a listener
    // may unsubscribe itself while a line is being raised.
    static Subscription Subscribe(Listener listener);
    static void Unsubscribe(Subscription id);

    // Where lines are printed; standard error by default. An empty sink restores the default.
    static void SetOutput(Listener sink);
    // Stops printing (tests that only listen keep their output clean).
    static void SetQuiet(bool quiet);

    // A debugger break. Headless there is no debugger: the break is counted and the run goes on.
    static void Break();
    static std::uint64_t breakCount();

    static bool isDebugBuild();
    static bool developerConsoleVisible();
    static void SetDeveloperConsoleVisible(bool visible);
    static void ClearDeveloperConsole();

    // Debug lines are drawn by a renderer; headless they are counted and the last is kept.
    static void DrawLine(float sx, float sy, float sz, float ex, float ey, float ez, float r = 1,
                         float g = 1, float b = 1, float a = 1, float duration = 0,
                         bool depthTest = true);
    static std::uint64_t drawnLineCount();
    struct DebugLine
    {
        std::array<float, 3> start{};
        std::array<float, 3> end{};
        std::array<float, 4> color{};
        float duration = 0;
        bool depthTest = true;
    };
    static DebugLine lastDrawnLine();
};

}  // namespace Engine
