// The file of forwarded client log lines: bounded per connection and per player, capped and
// rotated, readable only by the server's user, and written again once a full disk has room.

#include "server/ClientLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
    ClientLog log(folder_ / "client.log", {10, 1u << 20, 1});
    const std::int64_t t0 = 1700000000000;
    for (int i = 0; i < 50; ++i)
    {
        log.Append({1, "error", "flood", {}, "u1", "u1", false}, t0 + i);
    }
    // Another connection of the same player is held by the player's share.
    for (int i = 0; i < 5; ++i)
    {
        log.Append({2, "error", "more", {}, "u1", "u1", false}, t0 + 100 + i);
    }
    // Another player on a quiet connection still gets through.
    log.Append({3, "error", "quiet", {}, "u2", "u2", false}, t0 + 200);
    EXPECT_EQ(Lines().size(), 11u);

    // The next minute opens with what was dropped.
    log.Append({1, "error", "later", {}, "u1", "u1", false}, t0 + 60000);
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
    ClientLog log(folder_ / "client.log", {1000000, 8192, 1});
    const std::string text(500, 'x');
    for (int i = 0; i < 100; ++i)
    {
        log.Append({static_cast<std::uint64_t>(i), "error", text, {}, "u", "u", false},
                   1700000000000 + i);
    }
    EXPECT_LE(std::filesystem::file_size(folder_ / "client.log"), 8192u);
    EXPECT_LE(std::filesystem::file_size(folder_ / "client.log.1"), 8192u);
    EXPECT_GT(std::filesystem::file_size(folder_ / "client.log.1"), 4096u);
    EXPECT_FALSE(Lines().empty());
}

TEST_F(ClientLogTest, OlderFilesMoveUpAndOnlyThoseBeyondTheLimitGo)
{
    ClientLog log(folder_ / "client.log", {1000000, 4096, 3});
    const std::int64_t t0 = 1700000000000;
    log.Append({1, "error", "the first line", {}, "u", "u", false}, t0);
    const std::string text(1000, 'x');
    // Each file holds 3 of these lines: 12 more lines are three rotations.
    for (int i = 0; i < 12; ++i)
    {
        log.Append({1, "error", text, {}, "u", "u", false}, t0 + i);
    }
    ASSERT_FALSE(Lines("client.log.3").empty());
    EXPECT_NE(Lines("client.log.3").front().find("the first line"), std::string::npos)
        << "three rotations later the first line is still kept";
    for (int i = 0; i < 3; ++i)
    {
        log.Append({1, "error", text, {}, "u", "u", false}, t0 + 100 + i);
    }
    EXPECT_EQ(Lines("client.log.3").front().find("the first line"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "client.log.4"));
}

// Client lines can carry what players typed: only the server's user may read them, whether the
// file is new, rotated or left by an older server with wider permissions.
TEST_F(ClientLogTest, FileAndItsRotationsAreOwnerOnly)
{
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "client.log") << "an older line\n";
    std::filesystem::permissions(folder_ / "client.log", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
    ClientLog log(folder_ / "client.log", {1000000, 4096, 2});
    const std::string text(1000, 'x');
    for (int i = 0; i < 10; ++i)
    {
        log.Append({1, "error", text, {}, "u", "u", false}, 1700000000000 + i);
    }
    for (const char* name : {"client.log", "client.log.1", "client.log.2"})
    {
        struct stat st = {};
        ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// A full disk loses the lines written meanwhile, and only those: once there is room again the
// log goes on, saying how many were lost.
TEST_F(ClientLogTest, WritingResumesWhenTheDiskHasRoomAgain)
{
    if (!std::filesystem::exists("/dev/full"))
    {
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    }
    std::filesystem::create_directories(folder_);
    std::filesystem::create_symlink("/dev/full", folder_ / "client.log");
    ClientLog log(folder_ / "client.log", {1000000, 1u << 20, 1});
    const std::int64_t t0 = 1700000000000;
    for (int i = 0; i < 3; ++i)
    {
        log.Append({1, "error", "lost", {}, "u", "u", false}, t0 + i);
    }
    std::filesystem::remove(folder_ / "client.log");
    log.Append({1, "error", "after", {}, "u", "u", false}, t0 + 10);
    log.Append({1, "error", "and on", {}, "u", "u", false}, t0 + 11);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("3 lines were lost"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("after"), std::string::npos);
    EXPECT_NE(lines[2].find("and on"), std::string::npos);
}
