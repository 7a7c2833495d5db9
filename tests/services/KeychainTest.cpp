/*
 * Checks how a stored identity lands on disk and in the console. The fixture points the user data
 * folder at a temporary directory named after the process id, and reloads the device's backup
 * store after each change of that folder so the store follows it. The test writes through the
 * keychain, inspects the file's mode, reloads, reads the values back and then scans the recorded
 * console lines.
 */
#include "services/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/BuildVersion.h"
#include "platform/device/Device.h"
#include "platform/engine/Paths.h"
#include "support/ConsoleRecorder.h"

namespace
{
class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-keychain-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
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

TEST_F(KeychainTest, IdentityIsKeptReadableByTheOwnerOnlyAndNeverLogged)
{
    // A stale temporary file from an older run must not hand its mode on.
    std::ofstream(dir_ / "backup-store.txt.tmp") << "old";
    ::chmod((dir_ / "backup-store.txt.tmp").c_str(), 0644);

    Kv4::Keychain::Set("uid", "u-123");
    Kv4::Keychain::Set("token", "secret-token-value");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir_ / "backup-store.txt").c_str(), &st), 0);
    // The mask drops the file type bits. 0600 leaves read and write to the owner and nothing to
    // group or others, although the leftover temporary file had 0644.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // After the reload the values have to come back from the file, not from what Set left in
    // memory.
    Device::ReloadBackupStore();
    EXPECT_EQ(Kv4::Keychain::Get("uid", ""), "u-123");
    EXPECT_EQ(Kv4::Keychain::Get("token", ""), "secret-token-value");
    EXPECT_EQ(Device::GetBackupValue(BuildVersion::GetStreamUniqueKey("token"), ""),
              "secret-token-value");
    // A name that was not stored gives the caller's default.
    EXPECT_EQ(Kv4::Keychain::Get("uid.local", "none"), "none");
    for (const std::string& line : console_.Texts())
    {
        EXPECT_EQ(line.find("secret-token-value"), std::string::npos) << line;
    }
}

}  // namespace
