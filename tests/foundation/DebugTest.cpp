/*
 * Checks the console output of the Debug functions: the prefix a line carries, its level and how
 * many lines a call writes. A ConsoleRecorder in the fixture collects the lines, and the tests
 * compare them with the expected text. The switches on Debug and the stack trace mode on Console
 * are static, so the fixture puts them back after each test. The last two tests cover timing with
 * Tick and Tock, and the segments that DrawLine and DrawRay hand to the platform.
 */
#include "foundation/Debug.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "support/ConsoleRecorder.h"

using Engine::Console;
using Engine::LogLevel;
using Engine::StackTraceMode;
using Kv4::Debug;

namespace
{
class DebugTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so a disabled info flag or a throwing assert
    // cannot leak into the next test.
    void TearDown() override
    {
        Debug::infoLoggingEnabled = true;
        Debug::throwOnAssert = false;
        Console::SetStackTraceMode(LogLevel::Log, StackTraceMode::ScriptOnly);
    }
    TestSupport::ConsoleRecorder console;
};
}  // namespace

TEST_F(DebugTest, InfoWritesOneMarkedLineWithoutStackAndRestoresMode)
{
    Console::SetStackTraceMode(LogLevel::Log, StackTraceMode::Full);
    // Starts at Full, so the check for None below can pass only if the callback ran during the
    // call.
    StackTraceMode seen = StackTraceMode::Full;
    const auto id = Console::Subscribe([&](const Engine::ConsoleLine&)
                                       { seen = Console::GetStackTraceMode(LogLevel::Log); });
    Debug::Info("x");
    Console::Unsubscribe(id);
    // ASSERT, not EXPECT, because the lines below index lines[0], which must exist.
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text, "[INFO]x");
    EXPECT_EQ(console.lines[0].level, LogLevel::Log);
    EXPECT_TRUE(console.lines[0].stack.empty());
    EXPECT_EQ(seen, StackTraceMode::None);
    // Full is what this test set, not the ScriptOnly of TearDown, so the caller's own mode has
    // come back.
    EXPECT_EQ(Console::GetStackTraceMode(LogLevel::Log), StackTraceMode::Full);
}

TEST_F(DebugTest, LinesPerCall)
{
    struct Case
    {
        std::function<void()> call;
        LogLevel level;
        std::string text;
    };
    // A null message leaves the bare prefix. Warnings, ILog and exceptions carry no prefix at all.
    const Case cases[] = {
        {[] { Debug::LogError(nullptr); }, LogLevel::Error, "[ERROR]"},
        {[] { Debug::LogError("bad"); }, LogLevel::Error, "[ERROR]bad"},
        {[] { Debug::Infof("{0}-{1}", 1, 2); }, LogLevel::Log, "[INFO]1-2"},
        {[] { Debug::LogErrorf("n={0}", 7); }, LogLevel::Error, "[ERROR]n=7"},
        {[] { Debug::LogWarning("careful"); }, LogLevel::Warning, "careful"},
        {[] { Debug::LogWarningf("{0}!", "hey"); }, LogLevel::Warning, "hey!"},
        {[] { Debug::ILog("plain"); }, LogLevel::Log, "plain"},
        {[] { Debug::LogException(std::runtime_error("boom")); }, LogLevel::Exception, "boom"},
        {[] { Debug::Info(42); }, LogLevel::Log, "[INFO]42"},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so the size check counts the lines of this call alone.
        console.lines.clear();
        c.call();
        ASSERT_EQ(console.lines.size(), 1u) << c.text;
        EXPECT_EQ(console.lines[0].text, c.text);
        EXPECT_EQ(console.lines[0].level, c.level) << c.text;
    }
}

TEST_F(DebugTest, PlainLogWritesNothingAndILogHonoursItsFlag)
{
    // The info flag is still true here, so the silence of Log and Logf does not depend on it.
    Debug::Log("anything");
    Debug::Logf("{0}", 1);
    Debug::infoLoggingEnabled = false;
    Debug::ILog("hidden");
    // Info does not obey the flag that silences ILog.
    Debug::Info("shown");
    EXPECT_EQ(console.Texts(), std::vector<std::string>{"[INFO]shown"});
}

TEST_F(DebugTest, FailedAssertWritesAssertThenBreaksOrThrows)
{
    // The count is a running total shared with other tests, so only the difference means anything.
    const auto breaks = Console::breakCount();
    Debug::Assert(true);
    EXPECT_TRUE(console.lines.empty());
    Debug::Assert(false);
    EXPECT_EQ(console.Texts(), std::vector<std::string>{"ASSERT"});
    EXPECT_EQ(console.lines[0].level, LogLevel::Error);
    EXPECT_EQ(Console::breakCount(), breaks + 1);

    Debug::throwOnAssert = true;
    try
    {
        Debug::Assert(false);
        FAIL() << "expected a throw";
    }
    catch (const Debug::AssertionException& e)
    {
        EXPECT_STREQ(e.what(), "Assertion failed");
    }
    // One line from each failure: the throwing assert writes its line before the exception leaves.
    EXPECT_EQ(console.lines.size(), 2u);

    Debug::Assertf(false, "value {0}", 3);  // never throws
    EXPECT_EQ(console.lines.back().text, "value 3");
}

TEST_F(DebugTest, FormattingCallsReturnTextAndWriteNothing)
{
    EXPECT_EQ(Debug::InfoFormat("a"), "[INFO]a");
    EXPECT_EQ(Debug::ErrorFormatf("{0}{1}", "a", 2), "[ERROR]a2");
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(DebugTest, TockMeasuresFromTick)
{
    std::int64_t tick = 0;
    Debug::Tick(tick);
    // A tick taken two seconds earlier, in the clock's own units.
    const auto twoSeconds =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(2));
    // A negative start value fails the first check if Tock never writes its result.
    double secs = -1;
    // Moving the start back avoids a real wait of two seconds. The upper bound leaves room for a
    // slow machine but still catches a wrong unit.
    Debug::Tock(tick - twoSeconds.count(), secs);
    EXPECT_GE(secs, 2.0);
    EXPECT_LT(secs, 60.0);
}

TEST_F(DebugTest, DrawLineAndDrawRayPassTheirSegmentToThePlatform)
{
    const std::uint64_t before = Engine::Console::drawnLineCount();
    Debug::DrawLine(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6));
    auto line = Engine::Console::lastDrawnLine();
    EXPECT_EQ(line.start, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(line.end, (std::array<float, 3>{4, 5, 6}));
    // The call gave only the two end points, so colour, duration and depth test are the defaults.
    EXPECT_EQ(line.color, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(line.duration, 0.0f);
    EXPECT_TRUE(line.depthTest);

    Debug::DrawRay(glm::vec3(1, 2, 3), glm::vec3(0, -2, 10), glm::vec4(1, 0, 0, 0.5f), 2.5f, false);
    line = Engine::Console::lastDrawnLine();
    EXPECT_EQ(line.start, (std::array<float, 3>{1, 2, 3}));
    // DrawRay takes a direction, not an end point: (1, 2, 3) + (0, -2, 10) = (1, 0, 13).
    EXPECT_EQ(line.end, (std::array<float, 3>{1, 0, 13}));
    EXPECT_EQ(line.color, (std::array<float, 4>{1, 0, 0, 0.5f}));
    EXPECT_EQ(line.duration, 2.5f);
    EXPECT_FALSE(line.depthTest);
    EXPECT_EQ(Engine::Console::drawnLineCount(), before + 2);
    EXPECT_TRUE(console.lines.empty());
}
