/*
 * Sends each log line to one sink, or to stderr when none is set, and then to the subscribed
 * listeners. A single mutex-guarded state holds the sink, the listeners, the stack trace modes and
 * the debug-draw record. Write copies what it needs under the lock and calls out only after
 * releasing it, while the other methods make short locked reads or changes.
 */
#include "platform/engine/Console.h"

#include <execinfo.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Engine
{
namespace
{
struct ListenerEntry
{
    Console::Subscription id;
    Console::Listener fn;
};
using ListenerList = std::vector<ListenerEntry>;

struct ConsoleState
{
    std::mutex mutex;  // guards the fields below; listeners run outside it
    // Indexed by the numeric value of LogLevel, so every level must stay below 5.
    std::array<StackTraceMode, 5> modes{StackTraceMode::ScriptOnly, StackTraceMode::ScriptOnly,
                                        StackTraceMode::ScriptOnly, StackTraceMode::ScriptOnly,
                                        StackTraceMode::ScriptOnly};
    // A published list is never altered: Subscribe and Unsubscribe build a new one and swap the
    // pointer, so a Write in progress keeps walking the list it took.
    std::shared_ptr<const ListenerList> listeners = std::make_shared<ListenerList>();
    Console::Subscription nextId = 1;
    Console::Listener output;
    bool quiet = false;
    bool developerConsole = false;
    std::uint64_t breaks = 0;
    std::uint64_t lines = 0;
    Console::DebugLine lastLine;
};

ConsoleState& State()
{
    static ConsoleState state;
    return state;
}

std::string CaptureStack()
{
    // Holds at most 32 frames, so a deeper stack loses its outermost callers. With 10 frames
    // captured, entries 2 to 9 are written, one to a line.
    std::array<void*, 32> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    std::string text;
    char** symbols = backtrace_symbols(frames.data(), count);
    if (symbols == nullptr)
    {
        return text;
    }
    // Skip the console's own frames.
    for (int i = 2; i < count; ++i)
    {
        text += symbols[i];
        text += '\n';
    }
    // backtrace_symbols allocates the pointers and their strings as one block, so this single call
    // releases them all.
    std::free(symbols);
    return text;
}

void PrintToStderr(const ConsoleLine& line)
{
    // Written by length, so a null character inside the text does not cut the line short.
    std::fwrite(line.text.data(), 1, line.text.size(), stderr);
    std::fputc('\n', stderr);
}
}  // namespace

std::string_view LogLevelName(LogLevel level)
{
    switch (level)
    {
        case LogLevel::Error:
            return "Error";
        case LogLevel::Assert:
            return "Assert";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Log:
            return "Log";
        case LogLevel::Exception:
            return "Exception";
    }
    // Reached only by a value that is none of the named levels.
    return "Log";
}

void Console::Write(LogLevel level, std::string_view text, const Object* context)
{
    ConsoleState& s = State();
    ConsoleLine line{level, std::string(text), {}, context};
    std::shared_ptr<const ListenerList> listeners;
    Listener output;
    bool quiet = false;
    bool full = false;
    {
        // Because the lock ends with this block, a sink or listener may call Write, Subscribe or
        // Unsubscribe without deadlock. The price is that a listener unsubscribed during a Write
        // can still receive that line.
        std::lock_guard lock(s.mutex);
        full = s.modes[static_cast<std::size_t>(level)] == StackTraceMode::Full;
        listeners = s.listeners;
        output = s.output;
        quiet = s.quiet;
    }
    // Headless there is no script layer, so only the full mode has a stack to show.
    if (full)
    {
        line.stack = CaptureStack();
    }
    // Quiet silences only the sink or stderr; listeners still get the line.
    if (!quiet)
    {
        if (output)
        {
            output(line);
        }
        else
        {
            PrintToStderr(line);
        }
    }
    for (const ListenerEntry& entry : *listeners)
    {
        entry.fn(line);
    }
}

StackTraceMode Console::GetStackTraceMode(LogLevel level)
{
    std::lock_guard lock(State().mutex);
    return State().modes[static_cast<std::size_t>(level)];
}

void Console::SetStackTraceMode(LogLevel level, StackTraceMode mode)
{
    std::lock_guard lock(State().mutex);
    State().modes[static_cast<std::size_t>(level)] = mode;
}

Console::Subscription Console::Subscribe(Listener listener)
{
    ConsoleState& s = State();
    std::lock_guard lock(s.mutex);
    auto next = std::make_shared<ListenerList>(*s.listeners);
    // Ids count up from 1 and are not handed out again after an Unsubscribe.
    const Subscription id = s.nextId++;
    next->push_back({id, std::move(listener)});
    s.listeners = std::move(next);
    return id;
}

void Console::Unsubscribe(Subscription id)
{
    ConsoleState& s = State();
    std::lock_guard lock(s.mutex);
    // The remaining listeners keep their order, and an unknown id just yields an equal list.
    auto next = std::make_shared<ListenerList>();
    for (const ListenerEntry& entry : *s.listeners)
    {
        if (entry.id != id)
        {
            next->push_back(entry);
        }
    }
    s.listeners = std::move(next);
}

void Console::SetOutput(Listener sink)
{
    std::lock_guard lock(State().mutex);
    // An empty sink brings back printing to stderr.
    State().output = std::move(sink);
}

void Console::SetQuiet(bool quiet)
{
    std::lock_guard lock(State().mutex);
    State().quiet = quiet;
}

void Console::Break()
{
    std::lock_guard lock(State().mutex);
    // Execution is not stopped; the call is only counted.
    ++State().breaks;
}

std::uint64_t Console::breakCount()
{
    std::lock_guard lock(State().mutex);
    return State().breaks;
}

bool Console::isDebugBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool Console::developerConsoleVisible()
{
    std::lock_guard lock(State().mutex);
    return State().developerConsole;
}

void Console::SetDeveloperConsoleVisible(bool visible)
{
    std::lock_guard lock(State().mutex);
    State().developerConsole = visible;
}

void Console::ClearDeveloperConsole() {}

void Console::DrawLine(float sx, float sy, float sz, float ex, float ey, float ez, float r, float g,
                       float b, float a, float duration, bool depthTest)
{
    std::lock_guard lock(State().mutex);
    ++State().lines;
    // Each call overwrites the previous line, so only the latest can be read back, while the count
    // covers them all.
    State().lastLine = DebugLine{{sx, sy, sz}, {ex, ey, ez}, {r, g, b, a}, duration, depthTest};
}

Console::DebugLine Console::lastDrawnLine()
{
    std::lock_guard lock(State().mutex);
    return State().lastLine;
}

std::uint64_t Console::drawnLineCount()
{
    std::lock_guard lock(State().mutex);
    return State().lines;
}

}  // namespace Engine
