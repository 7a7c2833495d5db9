/*
 * Shapes messages into console lines and times code. Info and ILog go through WriteNoStack, which
 * switches a console setting around one write, while errors, warnings and exceptions are written
 * directly under their own level. Tick and Tock work as a pair through a value the caller keeps.
 */
#include "foundation/Debug.h"

#include <chrono>

namespace Kv4
{
using Engine::Console;
using Engine::LogLevel;

void Debug::WriteNoStack(const std::string& line, Context ctx)
{
    // The mode belongs to the whole level, not to this call, so it is saved here and put back
    // after the write; otherwise later Log lines would lose their traces too.
    const Engine::StackTraceMode saved = Console::GetStackTraceMode(LogLevel::Log);
    Console::SetStackTraceMode(LogLevel::Log, Engine::StackTraceMode::None);
    Console::Write(LogLevel::Log, line, ctx);
    Console::SetStackTraceMode(LogLevel::Log, saved);
}

void Debug::Info(const Engine::FormatArg& msg, Context ctx) { WriteNoStack(InfoFormat(msg), ctx); }

void Debug::ILog(const Engine::FormatArg& msg, Context ctx)
{
    // The switch governs ILog but not Info. When it is off, the message is not even converted to
    // text.
    if (infoLoggingEnabled)
    {
        WriteNoStack(Engine::ToText(msg), ctx);
    }
}

void Debug::LogError(const Engine::FormatArg& msg, Context ctx)
{
    Console::Write(LogLevel::Error, ErrorFormat(msg), ctx);
}

void Debug::LogWarning(const Engine::FormatArg& msg, Context ctx)
{
    Console::Write(LogLevel::Warning, Engine::ToText(msg), ctx);
}

void Debug::LogException(const std::exception& e, Context ctx)
{
    Console::Write(LogLevel::Exception, e.what(), ctx);
}

std::string Debug::InfoFormat(const Engine::FormatArg& msg) { return "[INFO]" + Engine::ToText(msg); }

std::string Debug::ErrorFormat(const Engine::FormatArg& msg)
{
    return "[ERROR]" + Engine::ToText(msg);
}

void Debug::Assert(Context ctx, bool cond)
{
    if (cond)
    {
        return;
    }
    // Written before the throw, so the line appears even when a caller catches the exception.
    Console::Write(LogLevel::Error, "ASSERT", ctx);
    if (throwOnAssert)
    {
        throw AssertionException("Assertion failed");
    }
    Console::Break();
}

void Debug::AssertFailed(Context ctx, const std::string& text)
{
    Console::Write(LogLevel::Error, text, ctx);
    Console::Break();
}

void Debug::Tick(std::int64_t& tick)
{
    // Stores raw steady-clock ticks, which are meaningful only to Tock; changes to the system time
    // don't disturb them.
    tick = std::chrono::steady_clock::now().time_since_epoch().count();
}

void Debug::Tock(std::int64_t tick, double& secs)
{
    using Clock = std::chrono::steady_clock;
    const auto elapsed = Clock::now().time_since_epoch().count() - tick;
    // The cast comes first so fractions survive: with nanosecond ticks, 1,500,000,000 gives 1.5
    // seconds.
    secs = static_cast<double>(elapsed) * Clock::period::num / Clock::period::den;
}

}  // namespace Kv4
