/*
 * Checks how ClientStats gathers metrics into a queue until a request carries them away. Nothing
 * is recorded before Start, which also makes the object the current instance. StepFrame averages
 * the frame rate over a time window and queues the result when the window closes, while RecordStat
 * and RecordLog queue at once. InjectStats writes the queue into an open JSON object and empties
 * it. Frame lengths are mostly powers of two, so the times add up without rounding and a window
 * can be tested on its exact boundary.
 */
#include "foundation/ClientStats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Json.h"
#include "support/ConsoleRecorder.h"

using Kv4::ClientStats;

namespace
{
// Steps `frames` frames of `dt` seconds at time scale 1 starting after `t`, returns the new time.
float RunFrames(ClientStats& stats, float t, int frames, float dt)
{
    // Time moves on before the step, so each frame is stamped with its end. Passing the returned
    // time to the next call keeps the clock continuous.
    for (int i = 0; i < frames; ++i)
    {
        t += dt;
        stats.StepFrame(1.0f, dt, t);
    }
    return t;
}
}  // namespace

TEST(ClientStats, RecordingBeforeStartDoesNothing)
{
    TestSupport::ConsoleRecorder console;
    ClientStats stats;
    stats.RecordStat(ClientStats::Stat::Latency, 12);
    EXPECT_TRUE(stats.pending().empty());
    EXPECT_TRUE(console.lines.empty());
}

TEST(ClientStats, StartBecomesInstanceAndRecordsCrashOfPreviousRun)
{
    ClientStats* linked = nullptr;
    // The first link receives the started object, the second tells whether the previous run
    // crashed. They are static and outlast this test's objects.
    ClientStats::SetStartLinks({[&](ClientStats* s) { linked = s; }, [] { return true; }});
    {
        // The block ends the object's life, after which Instance must be null again and not point
        // at it.
        ClientStats stats;
        stats.Start();
        EXPECT_EQ(ClientStats::Instance(), &stats);
        EXPECT_EQ(linked, &stats);
        ASSERT_EQ(stats.pending().size(), 1u);
        EXPECT_EQ(stats.pending()[0].id, "client_crash");
        EXPECT_EQ(stats.pending()[0].value, 1.0f);
        EXPECT_FALSE(stats.pending()[0].labels.has_value());
    }
    EXPECT_EQ(ClientStats::Instance(), nullptr);
    // The first link captures a local by reference, so it must be removed before the test returns.
    ClientStats::SetStartLinks({});
}

TEST(ClientStats, QueueRefusesTheMetricAfter101)
{
    TestSupport::ConsoleRecorder console;
    ClientStats stats;
    stats.Start();
    // Fills the queue with the values 0 to 100. The next metric is the 102nd: it is dropped with
    // an error, and those already waiting stay.
    for (int i = 0; i < 101; ++i)
    {
        stats.RecordStat(ClientStats::Stat::Latency, static_cast<float>(i));
    }
    EXPECT_TRUE(console.lines.empty());
    stats.RecordStat(ClientStats::Stat::Latency, 999);
    EXPECT_EQ(stats.pending().size(), 101u);
    EXPECT_TRUE(console.ContainsError("ClientStats: too many stats"));
}

TEST(ClientStats, LogLevelsCountAsTheirStatistic)
{
    ClientStats stats;
    stats.Start();
    using L = Engine::LogLevel;
    // Five levels give four metrics: a plain Log counts for nothing and an Assert counts as an
    // error. The two errors stay separate entries; they are not merged as frame rates are.
    for (L level : {L::Error, L::Assert, L::Warning, L::Log, L::Exception})
    {
        stats.RecordLog(level);
    }
    std::vector<std::string> ids;
    for (const auto& m : stats.pending())
    {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"client_error", "client_error", "client_warning",
                                             "client_exception"}));
}

TEST(ClientStats, FirstWindowClosesAfterTwentySecondsThenEveryTen)
{
    ClientStats stats;
    stats.Start();
    float t = RunFrames(stats, 0, 20 * 32, 1.0f / 32);  // exactly 20 s: not yet past
    EXPECT_TRUE(stats.pending().empty());
    // The window closes only when its end has been passed, so this one extra frame brings the
    // metric.
    t = RunFrames(stats, t, 1, 1.0f / 32);
    ASSERT_EQ(stats.pending().size(), 1u);
    EXPECT_EQ(stats.pending()[0].id, "client_fps");
    EXPECT_EQ(stats.pending()[0].value, 32.0f);
    EXPECT_EQ(stats.pending()[0].labels, std::optional<std::string>("main"));
    // The next window closes 10 s later; it merges into the waiting metric.
    t = RunFrames(stats, t, 10 * 16, 1.0f / 16);
    // Exactly 10 s have gone by since the first close, so the second window is still open and the
    // value is untouched.
    EXPECT_EQ(stats.pending()[0].value, 32.0f);
    RunFrames(stats, t, 1, 1.0f / 16);
    ASSERT_EQ(stats.pending().size(), 1u);
    // The mean of both windows: (32 + 16) / 2 = 24.
    EXPECT_EQ(stats.pending()[0].value, 24.0f);
}

TEST(ClientStats, TwoWindowsBeforeARequestAverageIntoOneMetric)
{
    ClientStats stats;
    stats.Start();
    float t = RunFrames(stats, 0, 20 * 32 + 1, 1.0f / 32);  // a window of 32 fps
    ASSERT_EQ(stats.pending().size(), 1u);
    EXPECT_EQ(stats.pending()[0].value, 32.0f);
    RunFrames(stats, t, 10 * 64 + 1, 1.0f / 64);  // then one of 64 fps
    ASSERT_EQ(stats.pending().size(), 1u);
    // Both windows weigh the same although the second holds twice as many frames per second: (32 +
    // 64) / 2 = 48.
    EXPECT_EQ(stats.pending()[0].value, 48.0f);
}

TEST(ClientStats, PausedWindowRecordsNothing)
{
    ClientStats stats;
    stats.Start();
    float t = RunFrames(stats, 0, 100, 0.1f);
    // The rate of a frame is time scale over length, so this one would be NaN and would spoil the
    // average of its window. The whole window is dropped instead.
    stats.StepFrame(0.0f, 0.0f, t);  // paused frame: 0 / 0
    RunFrames(stats, t, 20, 0.1f);
    stats.StepFrame(1.0f, 0.0f, t + 3);  // zero-length frame: infinite rate
    // Runs on to about 35 s, far enough for a later window without a bad frame to close at 1 / 0.1
    // = 10.
    RunFrames(stats, t + 3, 200, 0.1f);
    for (const auto& m : stats.pending())
    {
        EXPECT_TRUE(std::isfinite(m.value));
        EXPECT_EQ(m.value, 10.0f);
    }
}

TEST(ClientStats, NewContextDelaysTheWindowByTwoLengthsAndLabelsIt)
{
    ClientStats stats;
    stats.Start();
    float t = RunFrames(stats, 0, 40, 0.125f);  // 5 s
    // The new context replaces the running 20 s window: the end moves from 20 s to 13 s and the
    // label changes with it.
    stats.SetFpsContext("level", 4);
    t = RunFrames(stats, t, 64, 0.125f);  // 13 s: the window ends after 5 + 2 * 4
    EXPECT_TRUE(stats.pending().empty());
    RunFrames(stats, t, 1, 0.125f);
    ASSERT_EQ(stats.pending().size(), 1u);
    EXPECT_EQ(stats.pending()[0].labels, std::optional<std::string>("level"));
}

TEST(ClientStats, InjectWritesStatsMemberAndEmptiesTheQueue)
{
    ClientStats stats;
    stats.Start();
    Kv4::Json json;
    json.BeginObject().Name("id").Value("x");
    // Must be called while the object is open, since it adds a member to it.
    stats.InjectStats(json);  // nothing waiting: no member at all
    json.EndObject();
    EXPECT_EQ(json.ToString(), R"({"id":"x"})");

    stats.RecordStat(ClientStats::Stat::FPS, 29, "main");
    stats.RecordLog(Engine::LogLevel::Error);
    json.Clear();
    json.BeginObject().Name("id").Value("x");
    stats.InjectStats(json);
    json.EndObject();
    // Each metric becomes an array of id, value and label, in the order recorded; a missing label
    // is written as empty text.
    EXPECT_EQ(json.ToString(),
              R"({"id":"x","stats":[["client_fps",29,"main"],["client_error",1,""]]})");
    EXPECT_TRUE(stats.pending().empty());

    // Recording works again once a request has carried the queue.
    stats.RecordStat(ClientStats::Stat::Latency, 3);
    EXPECT_EQ(stats.pending().size(), 1u);
}
