#pragma once
// The one logging facade of the system: single console lines, "[INFO]" and "[ERROR]" marks
// that log forwarding recognises, asserts, timing calls and the platform's debug pass-throughs.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"

namespace Kv4
{
// Colour argument that many calls accept and every call ignores; Bold is a separate bit.
enum class LogMode : std::uint8_t
{
    None = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
    Yellow = 4,
    Magenta = 5,
    Cyan = 6,
    Orange = 7,
    White = 8,
    Bold = 16,
};

class Debug
{
public:
    class AssertionException : public std::runtime_error
    {
    public:
        AssertionException() : std::runtime_error("Assertion failed") {}
        explicit AssertionException(const std::string& message) : std::runtime_error(message) {}
        AssertionException(const std::string& message, std::exception_ptr inner)
            : std::runtime_error(message), inner_(std::move(inner))
        {
        }
        const std::exception_ptr& inner() const { return inner_; }

    private:
        std::exception_ptr inner_;
    };

    using Context = const Engine::Object*;

    static inline bool infoLoggingEnabled = true;
    static inline bool throwOnAssert = false;

    static std::string Colorize(LogMode, std::string_view msg) { return std::string(msg); }

    // A message is any value; its text is its invariant string conversion (null gives "").
    static void Info(const Engine::FormatArg& msg, Context ctx = nullptr);
    static void Info(LogMode, const Engine::FormatArg& msg, Context ctx = nullptr)
    {
        Info(msg, ctx);
    }
    template <class... Args>
    static void Infof(std::string_view fmt, const Args&... args)
    {
        WriteNoStack(InfoFormat(Engine::Format(fmt, args...)), nullptr);
    }
    template <class... Args>
    static void Infof(Context ctx, std::string_view fmt, const Args&... args)
    {
        WriteNoStack(InfoFormat(Engine::Format(fmt, args...)), ctx);
    }
    template <class... Args>
    static void Infof(LogMode, std::string_view fmt, const Args&... args)
    {
        Infof(fmt, args...);
    }

    static void ILog(const Engine::FormatArg& msg, Context ctx = nullptr);

    static void LogError(const Engine::FormatArg& msg, Context ctx = nullptr);
    static void LogError(LogMode, const Engine::FormatArg& msg, Context ctx = nullptr)
    {
        LogError(msg, ctx);
    }
    template <class... Args>
    static void LogErrorf(std::string_view fmt, const Args&... args)
    {
        Engine::Console::Write(Engine::LogLevel::Error, ErrorFormat(Engine::Format(fmt, args...)));
    }
    template <class... Args>
    static void LogErrorf(Context ctx, std::string_view fmt, const Args&... args)
    {
        Engine::Console::Write(Engine::LogLevel::Error, ErrorFormat(Engine::Format(fmt, args...)),
                               ctx);
    }

    static void LogWarning(const Engine::FormatArg& msg, Context ctx = nullptr);
    static void LogWarning(LogMode, const Engine::FormatArg& msg, Context ctx = nullptr)
    {
        LogWarning(msg, ctx);
    }
    template <class... Args>
    static void LogWarningf(std::string_view fmt, const Args&... args)
    {
        Engine::Console::Write(Engine::LogLevel::Warning, Engine::Format(fmt, args...));
    }
    template <class... Args>
    static void LogWarningf(Context ctx, std::string_view fmt, const Args&... args)
    {
        Engine::Console::Write(Engine::LogLevel::Warning, Engine::Format(fmt, args...), ctx);
    }

    static void LogException(const std::exception& e, Context ctx = nullptr);

    // Plain log calls write nothing at all.
    template <class... Args>
    static void Log(const Args&...)
    {
    }
    template <class... Args>
    static void Logf(const Args&...)
    {
    }

    static std::string InfoFormat(const Engine::FormatArg& msg);
    static std::string ErrorFormat(const Engine::FormatArg& msg);
    template <class... Args>
    static std::string InfoFormatf(std::string_view fmt, const Args&... args)
    {
        return InfoFormat(Engine::Format(fmt, args...));
    }
    template <class... Args>
    static std::string ErrorFormatf(std::string_view fmt, const Args&... args)
    {
        return ErrorFormat(Engine::Format(fmt, args...));
    }

    // A failed assert writes "ASSERT" at level Error, then throws when throwOnAssert is set
    // and asks for a debugger break otherwise.
    static void Assert(bool cond) { Assert(nullptr, cond); }
    static void Assert(Context ctx, bool cond);
    // A failed formatted assert writes its text at level Error and asks for a break; never throws.
    template <class... Args>
    static void Assertf(bool cond, std::string_view fmt, const Args&... args)
    {
        if (!cond)
        {
            AssertFailed(nullptr, Engine::Format(fmt, args...));
        }
    }
    template <class... Args>
    static void Assertf(Context ctx, bool cond, std::string_view fmt, const Args&... args)
    {
        if (!cond)
        {
            AssertFailed(ctx, Engine::Format(fmt, args...));
        }
    }

    static void Tick(std::int64_t& tick);
    static void Tock(std::int64_t tick, double& secs);

    static void BeginSample(std::string_view) {}
    static void BeginSample(std::string_view, const void*) {}
    static void EndSample() {}

    static bool isDebugBuild() { return Engine::Console::isDebugBuild(); }
    static bool developerConsoleVisible() { return Engine::Console::developerConsoleVisible(); }
    static void SetDeveloperConsoleVisible(bool v)
    {
        Engine::Console::SetDeveloperConsoleVisible(v);
    }
    static void ClearDeveloperConsole() { Engine::Console::ClearDeveloperConsole(); }
    static void Break() { Engine::Console::Break(); }
    // Omitted arguments take the platform's defaults: white, one frame, depth-tested.
    static void DrawLine(const glm::vec3& start, const glm::vec3& end,
                         const glm::vec4& color = glm::vec4(1), float duration = 0,
                         bool depthTest = true)
    {
        Engine::Console::DrawLine(start.x, start.y, start.z, end.x, end.y, end.z, color.r, color.g,
                                  color.b, color.a, duration, depthTest);
    }
    // The line from `start` to `start + dir`.
    static void DrawRay(const glm::vec3& start, const glm::vec3& dir, const glm::vec4& color,
                        float duration = 0, bool depthTest = true)
    {
        DrawLine(start, start + dir, color, duration, depthTest);
    }

private:
    // Writes at level Log with that level's stack trace off for the call only.
    static void WriteNoStack(const std::string& line, Context ctx);
    static void AssertFailed(Context ctx, const std::string& text);
};

}  // namespace Kv4
