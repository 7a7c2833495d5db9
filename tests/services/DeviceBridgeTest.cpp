// The device bridge over the Linux stand-in of the Android plugin: crash marker, plugin calls,
// backup store, expansion-file location, journal and heap reserve.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/BuildVersion.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/Paths.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"
#include "services/Keychain.h"
#include "support/ConsoleRecorder.h"

namespace
{
namespace Plugin = Device::Plugin;
using Kv4::DeviceHelper;

// Each test works in its own folder, named from the process id and the test name, so tests that
// run at the same time in different processes do not share preferences or backup values.
class DeviceBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-bridge-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        // Both folders are switched before the reload calls below, so that nothing loaded under an
        // earlier test's folder carries over into this one.
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        Device::ReloadBackupStore();
        BuildVersion::Reload();
        Plugin::Reset();
        DeviceHelper::ResetCaches();
        // A static flag shared by all tests in the process, cleared by hand so that a crash
        // reported in one test is not seen by the next.
        DeviceHelper::CrashDetected = false;
    }
    void TearDown() override
    {
        DeviceHelper::ResetCaches();
        DeviceHelper::CrashDetected = false;
        // A test may install a lambda that captures its own local variables by reference. Dropping
        // it here keeps a later SendEmail from writing to a variable that no longer exists.
        DeviceHelper::onEmailSend = nullptr;
        Plugin::Reset();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }

    // A new run of the process: caches and the in-memory preferences are gone.
    static void NewRun()
    {
        DeviceHelper::ResetCaches();
        Prefs::Reload();
    }

    std::filesystem::path dir_;
    // As a member it is constructed before SetUp and destroyed after TearDown, so it is in place
    // during both.
    TestSupport::ConsoleRecorder console_;
};
}  // namespace

// Every turn of the loop ends one run and starts the next. What activity() finds in the saved
// marker when it first obtains the activity decides CrashDetected for that new run.
TEST_F(DeviceBridge, CrashMarkerReportsOnlyRunsThatEndedWithoutACleanExit)
{
    struct Step
    {
        bool cleanExit;          // how the run ends
        bool crashReportedNext;  // what the next run reports
    };
    // The first run ends without a clean exit, so the second reports a crash. The second and third
    // end cleanly, so the third and fourth report none. The fourth is cut off again and the fifth
    // reports it. The flag thus has to go both up and down.
    const Step steps[] = {{false, true}, {true, false}, {true, false}, {false, true}};

    ASSERT_TRUE(DeviceHelper::activity());
    EXPECT_FALSE(DeviceHelper::CrashDetected) << "a first install reports no crash";
    for (const Step& s : steps)
    {
        // Checked before the run ends: activity() must have set the marker again, whether the run
        // before it ended cleanly or not.
        EXPECT_EQ(Prefs::GetString(DeviceHelper::kCrashMarkerKey), "yes") << "set while running";
        if (s.cleanExit)
        {
            DeviceHelper::MarkCleanExit();
        }
        NewRun();
        ASSERT_TRUE(DeviceHelper::activity());
        EXPECT_EQ(DeviceHelper::CrashDetected, s.crashReportedNext);
    }
    // One call before the loop and one after each of the four new runs. Any more would mean that
    // the activity is fetched again within a run.
    EXPECT_EQ(Plugin::CountCalls(Plugin::kActivityClass, "currentActivity"), 5u);
}

// A failed lookup is not remembered: the same run picks the activity up as soon as it exists, and
// only then is the result kept. Until that point callers get an empty string or the default they
// passed in.
TEST_F(DeviceBridge, ActivityIsObtainedOnceAndAMissingOneGivesDefaultsUntilItAppears)
{
    Plugin::SetActivityAvailable(false);
    EXPECT_FALSE(DeviceHelper::activity());
    EXPECT_EQ(DeviceHelper::GetUserLanguage(), "");
    EXPECT_EQ(Kv4::Keychain::Get("uid", "none"), "none");
    // The marker is written only once an activity has been obtained, so a run that never had one
    // leaves no marker behind.
    EXPECT_FALSE(Prefs::HasKey(DeviceHelper::kCrashMarkerKey)) << "start-up step not run";
    EXPECT_TRUE(console_.ContainsError("no current activity"));

    Plugin::SetActivityAvailable(true);
    // Forgets the failed lookups above, so that the count of one below covers GetUserLanguage and
    // Vibrate together.
    Plugin::ClearCalls();
    EXPECT_EQ(DeviceHelper::GetUserLanguage(), Device::GetFacts().userLanguage);
    DeviceHelper::Vibrate(40);
    EXPECT_EQ(Plugin::CountCalls(Plugin::kActivityClass, "currentActivity"), 1u);
    // The start-up step that was held back earlier has now run, as part of the first successful
    // lookup.
    EXPECT_EQ(Prefs::GetString(DeviceHelper::kCrashMarkerKey), "yes");
}

TEST_F(DeviceBridge, PluginCallsCarryTheirArgumentsInOrder)
{
    std::string emailError = "unset";
    DeviceHelper::onEmailSend = [&](const std::string& e) { emailError = e; };
    DeviceHelper::Vibrate(75);
    DeviceHelper::SendEmail("a@b.c", "Hello", "Body");
    EXPECT_TRUE(DeviceHelper::IsVibrateOn());
    EXPECT_TRUE(DeviceHelper::AreNotificationsEnabled());
    EXPECT_FALSE(DeviceHelper::IsOtherAudioPlaying());

    // These pointers refer to entries of the recorded call list, so they are gathered after the
    // last bridge call and no further call may be made before the checks are done.
    std::vector<const Plugin::CallRecord*> activityCalls;
    for (const Plugin::CallRecord& c : Plugin::Calls())
    {
        if (c.target == Plugin::kCurrentActivity)
        {
            activityCalls.push_back(&c);
        }
    }
    // One vibrate, one sendEmail and the three queries. The lookup of the activity itself is
    // recorded under kActivityClass, so the filter leaves it out.
    ASSERT_EQ(activityCalls.size(), 5u);
    EXPECT_EQ(activityCalls[0]->member, "vibrate");
    EXPECT_EQ(activityCalls[0]->args, std::vector<Plugin::Value>{std::int32_t{75}});
    EXPECT_EQ(activityCalls[1]->member, "sendEmail");
    EXPECT_EQ(activityCalls[1]->args,
              (std::vector<Plugin::Value>{std::string("a@b.c"), std::string("Hello"),
                                          std::string("Body")}));
    EXPECT_EQ(activityCalls[4]->member, "isOtherAudioPlaying");
    // This query reads a field of the activity where the others call methods, and the record keeps
    // the two apart.
    EXPECT_TRUE(activityCalls[4]->field);
    // The variable started as "unset", so an empty string proves that the callback ran and that it
    // was given no error text.
    EXPECT_EQ(emailError, "");
}

TEST_F(DeviceBridge, FailedPluginCallsAreLoggedAndGiveDefaults)
{
    Plugin::SetFailure(Plugin::kCurrentActivity, "getMediaVolume", "java.lang.RuntimeException");
    Plugin::SetFailure(Plugin::kCurrentActivity, "isSilentOn", "boom");
    // The value needs more than 32 bits (the unsigned limit is 4294967295), so a narrowing
    // anywhere on the way back would change the result checked below.
    Plugin::SetResult(Plugin::kCurrentActivity, "elapsedRealtime", std::int64_t{123456789012});
    EXPECT_EQ(DeviceHelper::GetMediaVolume(), 0.0f);
    EXPECT_FALSE(DeviceHelper::IsSilentOn());
    EXPECT_EQ(DeviceHelper::uptime(), 123456789012);
    EXPECT_TRUE(console_.ContainsError("getMediaVolume failed: java.lang.RuntimeException"));
}

// The caller's key "token" is stored as "wnxq:token". Reading it through Keychain and reading the
// prefixed key directly must therefore give the same value.
TEST_F(DeviceBridge, BackupStoreKeysGoThroughThePluginUnderTheStreamKey)
{
    Kv4::Keychain::Set("token", "t-1");
    EXPECT_EQ(Kv4::Keychain::Get("token", ""), "t-1");
    EXPECT_EQ(Device::GetBackupValue("wnxq:token", ""), "t-1");
    const auto& calls = Plugin::Calls();
    // Calling back() on an empty list is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().member, "getBackupValue");
    EXPECT_EQ(calls.back().args,
              (std::vector<Plugin::Value>{std::string("wnxq:token"), std::string("")}));

    Plugin::SetFailure(Plugin::kCurrentActivity, "getBackupValue", "store gone");
    // "t-1" is still stored, yet a failing read gives the caller's own default and not the old
    // value.
    EXPECT_EQ(Kv4::Keychain::Get("token", "def"), "def");
    EXPECT_TRUE(console_.ContainsError("store gone"));
}

TEST_F(DeviceBridge, StoredDeviceIdIsAnsweredWithoutThePlatformOrAWrite)
{
    Device::SetBackupValue("wnxq:shared:deviceid", "stored-id");
    // Drops the calls made while preparing the test, so that the two counts of zero describe
    // GetDeviceId alone.
    Plugin::ClearCalls();
    EXPECT_EQ(DeviceHelper::GetDeviceId(), "stored-id");
    EXPECT_EQ(Plugin::CountCalls(Plugin::kSettingsSecureClass, "getString"), 0u);
    EXPECT_EQ(Plugin::CountCalls(Plugin::kCurrentActivity, "setBackupValue"), 0u);
}

TEST_F(DeviceBridge, FailedSecureIdReadStoresNothingAndIsTriedAgain)
{
    Plugin::SetFailure(Plugin::kSettingsSecureClass, "getString", "denied");
    EXPECT_EQ(DeviceHelper::GetDeviceId(), "");
    // The default "absent" tells a missing entry from an empty one: had the failed read stored its
    // empty id, this would return "".
    EXPECT_EQ(Device::GetBackupValue("wnxq:shared:deviceid", "absent"), "absent");
    Plugin::ClearOverride(Plugin::kSettingsSecureClass, "getString");
    // There is no ResetCaches in between, so this also shows that the empty id was not kept in
    // memory.
    EXPECT_EQ(DeviceHelper::GetDeviceId(), Device::GetFacts().androidId);
}

// The package name appears twice, as the folder and as the end of the file name, with the version
// code between "main." and the second one.
TEST_F(DeviceBridge, ObbPathIsBuiltFromStoragePackageAndVersionCodeOnce)
{
    Plugin::SetPackage("com.example.game", 21);
    Plugin::SetExternalStorageFolder("/sdcard");
    const std::string expected =
        "/sdcard/Android/obb/com.example.game/main.21.com.example.game.obb";
    EXPECT_EQ(DeviceHelper::GetObbPath(), expected);
    // Only the call list is emptied and the caches stay, so an empty list afterwards means that
    // the path came from memory without asking the plugin.
    Plugin::ClearCalls();
    EXPECT_EQ(DeviceHelper::GetObbPath(), expected);
    EXPECT_TRUE(Plugin::Calls().empty()) << "cached";
}

TEST_F(DeviceBridge, ObbPathFailureKeepsNoHalfBuiltPath)
{
    Plugin::SetFailure(Plugin::kEnvironmentClass, "getExternalStorageDirectory", "no storage");
    EXPECT_EQ(DeviceHelper::GetObbPath(), "");
    Plugin::ClearOverride(Plugin::kEnvironmentClass, "getExternalStorageDirectory");
    // The same run succeeds once the storage folder can be read, so the failed attempt must not
    // have been cached, neither as an empty path nor as one lacking its first part.
    EXPECT_NE(DeviceHelper::GetObbPath(), "");
}

TEST_F(DeviceBridge, ObbDownloadedFollowsTheBuildMarkAndTheFile)
{
    struct Case
    {
        const char* mark;  // "obbdownloadedbuild"; null leaves it unset
        bool fileExists;
        bool downloaded;
    };
    const std::string thisBuild = BuildVersion::version();
    const std::string otherBuild = thisBuild + "9";
    // With no mark the file alone decides. A mark for this build still needs the file, and a mark
    // for another build overrules a file that is there.
    const Case cases[] = {{nullptr, false, false},
                          {nullptr, true, true},
                          {thisBuild.c_str(), true, true},
                          {thisBuild.c_str(), false, false},
                          {otherBuild.c_str(), true, false}};
    const std::filesystem::path obb = DeviceHelper::GetObbPath();
    for (const Case& c : cases)
    {
        // Preferences and the file outlive a loop turn, so each case first removes what the one
        // before it left.
        Prefs::DeleteKey(DeviceHelper::kObbDownloadedBuildKey);
        if (c.mark != nullptr)
        {
            Prefs::SetString(DeviceHelper::kObbDownloadedBuildKey, c.mark);
        }
        std::filesystem::remove(obb);
        if (c.fileExists)
        {
            std::filesystem::create_directories(obb.parent_path());
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before the check below.
            std::ofstream(obb) << "obb";
        }
        EXPECT_EQ(DeviceHelper::IsObbDownloaded(), c.downloaded)
            << (c.mark ? c.mark : "(none)") << " file " << c.fileExists;
    }
}

TEST_F(DeviceBridge, RunningOnAndroidOnlyWhenTheBuildClassResolves)
{
    EXPECT_FALSE(DeviceHelper::RunningOnAndroid());
    Plugin::SetRunningOnAndroid(true);
    // Unlike a missing activity, a negative answer is cached here too, and only ResetCaches makes
    // the class lookup happen again.
    EXPECT_FALSE(DeviceHelper::RunningOnAndroid()) << "resolved once per run";
    DeviceHelper::ResetCaches();
    EXPECT_TRUE(DeviceHelper::RunningOnAndroid());
}

TEST_F(DeviceBridge, StorageStateComesFromTheEnvironment)
{
    EXPECT_EQ(DeviceHelper::GetExternalStorageState(), DeviceHelper::MEDIA_MOUNTED);
    Plugin::SetResult(Plugin::kEnvironmentClass, "getExternalStorageState",
                      std::string("mounted_ro"));
    // Seen without a reset, so the state is asked for on each of these calls and not cached like
    // the path.
    EXPECT_EQ(DeviceHelper::GetExternalStorageState(), DeviceHelper::MEDIA_MOUNTED_RO);
}

// Closing the journal leaves two copies, a snapshot in memory and a file. The first check reads
// the snapshot; after the reset the second has to read the file and then deletes it.
TEST_F(DeviceBridge, JournalSnapshotInMemoryWinsAndTheFileIsReadOnceWithout)
{
    auto w = DeviceHelper::OpenJournal();
    *w << "run 1";
    // Passes a plain pointer, while w keeps its hold on the writer until the test ends.
    DeviceHelper::CloseJournal(w.get());
    const std::filesystem::path file = Engine::TemporaryCacheFolder() / "txjrnl.bin";
    ASSERT_TRUE(std::filesystem::exists(file));

    std::vector<std::string> seen;
    const auto read = [&](std::istream& in)
    {
        std::stringstream s;
        s << in.rdbuf();
        seen.push_back(s.str());
    };
    DeviceHelper::CheckJournal(read);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the in-memory snapshot leaves the file";

    DeviceHelper::ResetCaches();  // a new run: only the file is left
    DeviceHelper::CheckJournal(read);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Neither a snapshot nor a file is left, so the reader must not be called at all. That is why
    // seen ends with two entries and not three.
    DeviceHelper::CheckJournal(read);
    EXPECT_EQ(seen, (std::vector<std::string>{"run 1", "run 1"}));
}

TEST_F(DeviceBridge, JournalKeepsTheFileWhenTheReaderThrows)
{
    auto w = DeviceHelper::OpenJournal();
    *w << "x";
    DeviceHelper::CloseJournal(w.get());
    // Drops the snapshot, so the throwing reader is handed the file's content and not the copy in
    // memory.
    DeviceHelper::ResetCaches();
    const std::filesystem::path file = Engine::TemporaryCacheFolder() / "txjrnl.bin";
    EXPECT_THROW(DeviceHelper::CheckJournal([](std::istream&) { throw std::runtime_error("r"); }),
                 std::runtime_error);
    // The file may be deleted only after the reader has returned. Deleting it earlier would lose
    // the journal whenever the reader throws.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DeviceBridge, HeapIsReservedOncePerRun)
{
    DeviceHelper::InitializeHeap();
    DeviceHelper::InitializeHeap();
    EXPECT_TRUE(DeviceHelper::heapInitialized());
    // The second call must find the reserve already made. heapInitialized() alone could not show
    // this, as it would be true after two reserves as well.
    EXPECT_EQ(DeviceHelper::heapReserveCount(), 1);
}
