#include "platform/device/Device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Paths.h"
#include "support/ConsoleRecorder.h"

namespace
{
class DeviceBackupStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-device-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Device::ReloadBackupStore();
    }
    void TearDown() override
    {
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    TestSupport::ConsoleRecorder console_;
};
}  // namespace

TEST_F(DeviceBackupStore, ValuesSurviveAReloadWithAwkwardCharacters)
{
    const std::string awkward = "tab\there\nline\\slash\r";
    Device::SetBackupValue("wnxq:token", awkward);
    Device::SetBackupValue("key\twith tab", "v");
    Device::ReloadBackupStore();
    EXPECT_EQ(Device::GetBackupValue("wnxq:token", "def"), awkward);
    EXPECT_EQ(Device::GetBackupValue("key\twith tab", "def"), "v");
    EXPECT_EQ(Device::GetBackupValue("missing", "def"), "def");
}

TEST_F(DeviceBackupStore, FileIsPrivateToItsOwner)
{
    Device::SetBackupValue("uid", "u1");
    struct stat st{};
    ASSERT_EQ(::stat((dir_ / "backup-store.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "backup-store.txt.tmp"));
}

TEST_F(DeviceBackupStore, DamagedLinesAreSkippedAndTheRestKept)
{
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "backup-store.txt") << "good\tvalue\nno tab here\nbad\\q\tx\nalso\tok\n";
    Device::ReloadBackupStore();
    EXPECT_EQ(Device::GetBackupValue("good", ""), "value");
    EXPECT_EQ(Device::GetBackupValue("also", ""), "ok");
    EXPECT_TRUE(console_.ContainsError("line 2 is damaged"));
    EXPECT_TRUE(console_.ContainsError("line 3 is damaged"));
}

TEST(DeviceFacts, TestsReplaceAndRestoreTheFacts)
{
    Device::Facts f = Device::DetectedFacts();
    EXPECT_FALSE(f.deviceModel.empty());
    EXPECT_EQ(f.platformName, "LinuxPlayer");
    EXPECT_GT(f.systemMemoryMB, 0);
    f.deviceModel = "SM-G960F";
    f.reachability = Device::Reachability::NotReachable;
    Device::SetFacts(f);
    EXPECT_EQ(Device::GetFacts().deviceModel, "SM-G960F");
    Device::ResetFacts();
    EXPECT_EQ(Device::GetFacts().deviceModel, Device::DetectedFacts().deviceModel);
}

TEST(DeviceLowMemory, WarningReachesListenersUntilUnsubscribed)
{
    std::vector<std::string> got;
    const auto id = Device::SubscribeLowMemory([&](const std::string& m) { got.push_back(m); });
    Device::RaiseLowMemoryWarning("low");
    Device::UnsubscribeLowMemory(id);
    Device::RaiseLowMemoryWarning("again");
    EXPECT_EQ(got, std::vector<std::string>{"low"});
}
