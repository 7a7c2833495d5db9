// The file of forwarded client log lines: bounded per connection and per player, capped and
// rotated.

#include "server/ClientLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using HoldoutServer::ClientLog;
using HoldoutServer::ClientLogEntry;

class ClientLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-client-log-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::vector<std::string> Lines(const std::string& name = "client.log") const
    {
        std::ifstream in(folder_ / name);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
        {
            out.push_back(l);
        }
        return out;
    }
    std::filesystem::path folder_;
};
}  // namespace

TEST_F(ClientLogTest, LinesPastTheRateAreCountedPerConnectionAndPerPlayer)
{
    ClientLog log(folder_ / "client.log", 10, 1u << 20);
    const std::int64_t t0 = 1700000000000;
    for (int i = 0; i < 50; ++i)
    {
        log.Append({1, "error", "flood", {}, "u1", false}, t0 + i);
    }
    // Another connection of the same player is held by the player's share.
    for (int i = 0; i < 5; ++i)
    {
        log.Append({2, "error", "more", {}, "u1", false}, t0 + 100 + i);
    }
    // Another player on a quiet connection still gets through.
    log.Append({3, "error", "quiet", {}, "u2", false}, t0 + 200);
    EXPECT_EQ(Lines().size(), 11u);

    // The next minute opens with what was dropped.
    log.Append({1, "error", "later", {}, "u1", false}, t0 + 60000);
    const auto lines = Lines();
    bool counted = false;
    for (const std::string& l : lines)
    {
        counted = counted || l.find("40 lines over the limit of 10 a minute") != std::string::npos;
    }
    EXPECT_TRUE(counted);
    EXPECT_NE(lines.back().find("later"), std::string::npos);
}

TEST_F(ClientLogTest, FileIsRotatedAtItsCap)
{
    ClientLog log(folder_ / "client.log", 1000000, 8192);
    const std::string text(500, 'x');
    for (int i = 0; i < 100; ++i)
    {
        log.Append({static_cast<std::uint64_t>(i), "error", text, {}, "u", false},
                   1700000000000 + i);
    }
    EXPECT_LE(std::filesystem::file_size(folder_ / "client.log"), 8192u);
    EXPECT_LE(std::filesystem::file_size(folder_ / "client.log.1"), 8192u);
    EXPECT_GT(std::filesystem::file_size(folder_ / "client.log.1"), 4096u);
    EXPECT_FALSE(Lines().empty());
}
