// The headless analytics service: when it says it is initialised, what it keeps in memory,
// and the events file it appends each received event to as one JSON line.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/analytics/Analytics.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Analytics::Event;
using Analytics::Service;

class AnalyticsServiceTest : public TestSupport::FreshWorld
{
protected:
    // Nothing here creates the folder, so a test that writes events before making it relies on
    // Start or Send to do so.
    AnalyticsServiceTest()
        : dir_(std::filesystem::temp_directory_path() /
               ("holdout-analytics-" + std::to_string(::getpid())))
    {
        // A process with the same id may have left this folder behind, and old lines would spoil
        // the line counts, because the service appends.
        std::filesystem::remove_all(dir_);
    }
    ~AnalyticsServiceTest() override
    {
        // The service's state lives with the world, so it is reset before the folder it writes to
        // is deleted.
        Engine::World::Reset();
        std::filesystem::remove_all(dir_);
    }

    // Reads the file afresh on each call and drops the line ends. A file that can't be opened
    // gives an empty list, so a missing file shows up as a wrong line count.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "events.jsonl");
        std::string line;
        while (std::getline(in, line))
        {
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path dir_;
};

TEST_F(AnalyticsServiceTest, ItIsInitialisedOnlyAfterItsStartFrames)
{
    EXPECT_FALSE(Service::IsInitialised());
    Engine::World::Step();
    EXPECT_FALSE(Service::IsInitialised());  // never started
    // With no file path and two start frames, the first step after this leaves the service
    // uninitialised and the second completes it. The step taken earlier doesn't count.
    Service::Start({}, 2);
    Engine::World::Step();
    EXPECT_FALSE(Service::IsInitialised());
    Engine::World::Step();
    EXPECT_TRUE(Service::IsInitialised());
    Engine::World::Reset();
    EXPECT_FALSE(Service::IsInitialised());
}

TEST_F(AnalyticsServiceTest, EveryEventIsAppendedAsOneJsonLineWithItsTypedParameters)
{
    Service::Start(dir_ / "events.jsonl");
    // Each parameter has a different type. The time needs more than 32 bits, 0.5 has an exact
    // binary form, and the note's quotes and line break must be escaped to stay on one line.
    Event first{"waveEnd", {}};
    first.Add("wave", std::int32_t{2})
        .Add("waveTime", std::int64_t{1234567890123})
        .Add("lookSensitivity", 0.5f)
        .Add("note", std::string("a \"quoted\"\nline"));
    Service::Send(first);
    Service::Send(Event{"appStart", {}});
    // Read with no step in between, so each event must have reached the file by the time Send
    // returns.
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              R"({"event":"waveEnd","params":{"wave":2,"waveTime":1234567890123,)"
              R"("lookSensitivity":0.5,"note":"a \"quoted\"\nline"}})");
    EXPECT_EQ(lines[1], R"({"event":"appStart","params":{}})");

    // A later run appends to the same file.
    Engine::World::Reset();
    Service::Start(dir_ / "events.jsonl");
    Service::Send(Event{"analyticsInitialised", {}});
    EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(AnalyticsServiceTest, MemoryKeepsTheNewestEventsAndForgetsThemWithTheWorld)
{
    // Events are numbered from 0 and three more than the limit are sent, so 0, 1 and 2 drop out
    // and the oldest one kept is 3. Start isn't called, so keeping events in memory doesn't depend
    // on it.
    for (std::size_t i = 0; i < Service::kMaxKept + 3; ++i)
    {
        Service::Send(Event{"waveStart", {{"wave", static_cast<std::int32_t>(i)}}});
    }
    ASSERT_EQ(Service::sent().size(), Service::kMaxKept);
    EXPECT_EQ(std::get<std::int32_t>(*Service::sent().front().Find("wave")), 3);
    Engine::World::Reset();
    EXPECT_TRUE(Service::sent().empty());
}

TEST_F(AnalyticsServiceTest, AnEventsFileThatCannotBeOpenedIsReportedOnceAndEventsStillArrive)
{
    std::filesystem::create_directories(dir_);
    // The temporary stream closes at the end of the statement, leaving a regular file. No path
    // below it can be opened, whatever rights the process has.
    std::ofstream(dir_ / "blocker") << "a file where a folder should be";
    Service::Start(dir_ / "blocker" / "events.jsonl");
    Service::Send(Event{"appStart", {}});
    Service::Send(Event{"waveStart", {}});
    EXPECT_EQ(Service::sent().size(), 2u);
    int errors = 0;
    for (const auto& line : console.lines)
    {
        errors += line.text.find("Analytics: cannot open") != std::string::npos ? 1 : 0;
    }
    // Two events were sent, so a report for each failed write would give 2.
    EXPECT_EQ(errors, 1);
}

}  // namespace
