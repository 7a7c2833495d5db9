/*
 * Checks that the backup store brings values back from disk whole or not at all, then that device
 * facts can be replaced and low-memory listeners removed. The store keeps its values in memory, so
 * tests write the file, call the reload and then read, which forces the values through the file.
 * Damage is made by hand-written files, and interrupted writes by killing a child process. The
 * user data folder, the facts and the listeners are process-wide, so each test puts back what it
 * changed.
 */
#include "platform/device/Device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <random>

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
        // The process id and the test name make the folder unique, so tests running side by side
        // don't share a store.
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-device-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        // The reload has to follow the change of folder; otherwise values read for the previous
        // folder would still be answered.
        Device::ReloadBackupStore();
    }
    void TearDown() override
    {
        Engine::SetUserDataFolder({});
        // Drops this test's values from memory, now that the store no longer points at its folder.
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    TestSupport::ConsoleRecorder console_;
};
}  // namespace

TEST_F(DeviceBackupStore, ValuesSurviveAReloadWithAwkwardCharacters)
{
    // A tab separates key and value, a line break ends an entry and a backslash starts an escape,
    // so each of these would corrupt the file if written as it is.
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
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir_ / "backup-store.txt").c_str(), &st), 0);
    // The mask 0077 covers the group's and everyone else's permission bits, and all of them must
    // be off.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // The temporary file must be gone once a write has finished.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "backup-store.txt.tmp"));
}

TEST_F(DeviceBackupStore, DamagedStoreIsSetAsideWholeAndNeverOverwritten)
{
    Device::SetBackupValue("uid", "u1");
    Device::SetBackupValue("token", "t1");
    std::string good;
    {
        std::ifstream in(dir_ / "backup-store.txt", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case
    {
        const char* name;
        std::string text;
    };
    std::string flipped = good;
    // Flips one bit in the byte before the last. The length stays the same, so a size check alone
    // wouldn't notice.
    flipped[flipped.size() - 2] ^= 1;
    // The first two cases start from a store written by the current code. The old ones are plain
    // lines without a checksum, where a missing tab or a missing final line break is the sign of
    // damage. The last exceeds 1 MiB, which is 1048576 bytes.
    const Case cases[] = {
        {"a changed byte", flipped},
        {"a cut-off end", good.substr(0, good.size() - 3)},
        {"an old store with a malformed line", "uid\tu1\nno tab here\ntoken\tt1\n"},
        {"an old store cut off mid-line", "uid\tu1\ntoken\tt"},
        {"a store over 1 MiB", "uid\tu1\ntoken\t" + std::string(1100000, 'x') + "\n"},
    };
    for (const Case& c : cases)
    {
        // The set-aside copy of the previous case is removed, so each case has to produce its own.
        std::filesystem::remove(dir_ / "backup-store.txt.damaged");
        std::ofstream(dir_ / "backup-store.txt", std::ios::binary | std::ios::trunc) << c.text;
        console_.lines.clear();
        Device::ReloadBackupStore();
        // Several of these files still have an intact uid line. It must not be used, since a uid
        // without its matching token is worse than no values.
        EXPECT_EQ(Device::GetBackupValue("uid", "none"), "none")
            << c.name << ": never read in part";
        EXPECT_TRUE(console_.ContainsError("set aside")) << c.name;
        // Saving after the damage is the risky moment: it must create a new store and leave the
        // set-aside copy unchanged.
        Device::SetBackupValue("uid", "u2");
        std::ifstream aside(dir_ / "backup-store.txt.damaged", std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(aside)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, c.text) << c.name << ": the damaged store is kept as it was";
    }
}

TEST_F(DeviceBackupStore, StoreWithoutAChecksumIsReadWhenEveryLineIsWhole)
{
    std::filesystem::create_directories(dir_);
    // The file holds two backslashes between t and 1, the escaped form of a single one.
    std::ofstream(dir_ / "backup-store.txt") << "uid\tu1\ntoken\tt\\\\1\n";
    Device::ReloadBackupStore();
    EXPECT_EQ(Device::GetBackupValue("uid", ""), "u1");
    EXPECT_EQ(Device::GetBackupValue("token", ""), "t\\1");
    EXPECT_FALSE(console_.ContainsError("backup store"));
}

// A process killed at any moment while it stores a uid with its token leaves a matching pair.
TEST_F(DeviceBackupStore, ValuesWrittenTogetherSurviveAKillTogether)
{
    std::filesystem::create_directories(dir_);
    // The fixed seed repeats the same delays on each run, though the point each one hits still
    // depends on the machine.
    std::mt19937 random(7);
    int torn = 0;
    for (int kill = 0; kill < 40; ++kill)
    {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child writes until it is killed, so it never returns into the test framework and
        // reports no results of its own.
        if (child == 0)
        {
            for (int i = kill * 1000;; ++i)
            {
                // Both values carry the same number, so a mix of two writes shows up as two
                // different numbers.
                Device::SetBackupValues(
                    {{"uid", "u" + std::to_string(i)}, {"token", "t" + std::to_string(i)}});
                const char one = 1;
                (void)!::write(done[1], &one, 1);
            }
        }
        ::close(done[1]);
        // After a first whole write, the kill lands at a random point of the ones that follow.
        char byte = 0;
        // Blocks until the child has finished one write, so there is a whole pair to find. With
        // the parent's write end closed, a child that dies early ends the read with 0 instead of
        // blocking for good.
        ASSERT_EQ(::read(done[0], &byte, 1), 1);
        const unsigned spin = random() % 2000000;
        // The atomic stores keep the compiler from dropping the otherwise empty delay loop.
        std::atomic<unsigned> sink{0};
        for (unsigned k = 0; k < spin; ++k)
        {
            sink.store(k, std::memory_order_relaxed);
        }
        ::kill(child, SIGKILL);
        ::close(done[0]);
        ::waitpid(child, nullptr, 0);
        // The child's writes reached the file but not this process's memory, so the store is read
        // again, after the child has been waited for.
        Device::ReloadBackupStore();
        const std::string uid = Device::GetBackupValue("uid", "");
        const std::string token = Device::GetBackupValue("token", "");
        // The condition binds before the question mark, so this adds 1 for a lost uid or for
        // numbers that differ once the leading letter is cut off. The check for empty comes first
        // because substr(1) throws on an empty text.
        torn += uid.empty() || uid.substr(1) != token.substr(1) ? 1 : 0;
    }
    EXPECT_EQ(torn, 0);
}

TEST(DeviceFacts, TestsReplaceAndRestoreTheFacts)
{
    // Starts from a copy of the detected facts, so the fields left alone keep real values.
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
    // The listener refers to a local vector, so it has to be removed before the test ends.
    Device::UnsubscribeLowMemory(id);
    Device::RaiseLowMemoryWarning("again");
    EXPECT_EQ(got, std::vector<std::string>{"low"});
}
