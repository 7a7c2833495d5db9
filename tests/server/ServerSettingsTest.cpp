/*
 * Checks how a settings file is read: good lines change fields, bad ones are reported on the
 * console and leave the load successful, and an absent file makes it fail. Each test works in a
 * folder of its own, which is removed afterwards.
 */
#include "server/ServerSettings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ServerTestSupport.h"

namespace
{
using HoldoutServer::ServerSettings;

class ServerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep tests running at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-server-settings-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

// A settings file's bad lines are each reported with the file and line, and every good line
// around them still takes effect.
TEST_F(ServerSettingsTest, ABadLineIsReportedAtItsLineAndTheOthersStillApply)
{
    const auto file = folder_ / "server.ini";
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // loaded.
    std::ofstream(file) << "# a comment\n"
                           "port = 9500\n"
                           "threads = many\n"
                           "no equals sign here\n"
                           "\n"
                           "  maxConnections = 12  \r\n"
                           "colour = blue\n"
                           "requestSecret = s3cr=t\n";
    ServerTest::LockedConsoleRecorder console;
    ServerSettings settings;
    // Kept from before the load, so the check holds whatever the default is.
    const int threadsBefore = settings.threads;

    ASSERT_TRUE(settings.LoadFile(file));

    EXPECT_EQ(settings.port, 9500);
    EXPECT_EQ(settings.threads, threadsBefore);
    EXPECT_EQ(settings.maxConnections, 12u);
    // Only the first equals sign splits the line; the second belongs to the value.
    EXPECT_EQ(settings.requestSecret, "s3cr=t");
    // The blank line counts too, which puts "colour" at 7.
    for (const int line : {3, 4, 7})
    {
        EXPECT_TRUE(console.Contains(file.string() + ":" + std::to_string(line) + ": line skipped"))
            << "line " << line;
    }
    for (const int line : {1, 2, 6, 8})
    {
        EXPECT_FALSE(console.Contains(file.string() + ":" + std::to_string(line) + ":"))
            << "line " << line;
    }
}

TEST_F(ServerSettingsTest, AMissingFileIsNotRead)
{
    ServerSettings settings;
    EXPECT_FALSE(settings.LoadFile(folder_ / "absent.ini"));
}

}  // namespace
