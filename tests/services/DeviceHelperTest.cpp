/*
 * Checks the values DeviceHelper derives from device facts: name, language, ids, network state and
 * hash. The fixture keeps one set of facts, and a test changes a field and hands the whole set
 * over again with SetFacts before asking. Some answers follow the facts at once, while the device
 * id and a non-empty advertising id stay fixed after the first read. Tests that show this
 * therefore depend on the order of SetFacts, ResetCaches and the calls.
 */
#include "services/DeviceHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine/Paths.h"
#include "platform/prefs/Prefs.h"
#include "services/Keychain.h"
#include "support/ConsoleRecorder.h"

namespace
{
class DeviceHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-dh-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        Device::ReloadBackupStore();
        Device::Plugin::Reset();
        Kv4::DeviceHelper::ResetCaches();
        // Starts from detected facts so that every field is filled, then pins the platform id, on
        // which the device id and hash tests rely.
        facts_ = Device::DetectedFacts();
        facts_.androidId = "a1b2c3d4e5f60718";
        Device::SetFacts(facts_);
    }
    void TearDown() override
    {
        // The facts are global to the process, so the changed set must not reach the next test.
        Device::ResetFacts();
        Kv4::DeviceHelper::ResetCaches();
        Device::Plugin::Reset();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    Device::Facts facts_;
    TestSupport::ConsoleRecorder console_;
};
}  // namespace

TEST_F(DeviceHelperTest, DeviceNameKeepsOnlyAsciiLettersAndDigits)
{
    struct Case
    {
        const char* model;
        const char* name;
    };
    // The accented letter is two UTF-8 bytes, both outside ASCII, so "caf\xc3\xa9 9" gives "caf9".
    // The space also ends the hex escape, which would otherwise take in the 9.
    const Case cases[] = {{"SM-G960F", "SMG960F"}, {" -_.!? ", ""}, {"Pixel 7 Pro", "Pixel7Pro"},
                          {"caf\xc3\xa9 9", "caf9"}};
    for (const Case& c : cases)
    {
        facts_.deviceModel = c.model;
        Device::SetFacts(facts_);
        EXPECT_EQ(Kv4::DeviceHelper::GetDeviceName(), c.name) << c.model;
    }
}

TEST_F(DeviceHelperTest, LanguageCodeCutsToTwoAndLowersOnRequest)
{
    EXPECT_EQ(Kv4::DeviceHelper::GetUserLanguageCode("EN-gb", true), "en");
    EXPECT_EQ(Kv4::DeviceHelper::GetUserLanguageCode("EN-gb", false), "EN");
    // Text shorter than two characters comes back whole.
    EXPECT_EQ(Kv4::DeviceHelper::GetUserLanguageCode("x", true), "x");
    facts_.userLanguage = "PT-br";
    Device::SetFacts(facts_);
    // Without a language argument the code is taken from the device facts: "PT-br" becomes "PT"
    // and then "pt".
    EXPECT_EQ(Kv4::DeviceHelper::GetUserLanguageCode(true), "pt");
}

TEST_F(DeviceHelperTest, FirstStoredDeviceIdWinsOverThePlatformId)
{
    // Taken as a baseline, because the counter may already have been raised by earlier tests in
    // the process.
    const auto reads = Device::AndroidIdReadCount();
    EXPECT_EQ(Kv4::DeviceHelper::GetDeviceId(), "a1b2c3d4e5f60718");
    EXPECT_EQ(Device::AndroidIdReadCount(), reads + 1);
    EXPECT_EQ(Device::GetBackupValue("wnxq:shared:deviceid", ""), "a1b2c3d4e5f60718");

    // A later run on a device whose platform id changed keeps the stored one.
    Kv4::DeviceHelper::ResetCaches();
    facts_.androidId = "ffffffffffffffff";
    Device::SetFacts(facts_);
    EXPECT_EQ(Kv4::DeviceHelper::GetDeviceId(), "a1b2c3d4e5f60718");
    // The count has not moved, so the stored id was found before the platform was asked.
    EXPECT_EQ(Device::AndroidIdReadCount(), reads + 1);
}

TEST_F(DeviceHelperTest, AdvertisingIdIsReadUntilNonEmpty)
{
    facts_.advertisingId = "";
    Device::SetFacts(facts_);
    // An empty id is not cached, so the next call asks again without any reset.
    EXPECT_EQ(Kv4::DeviceHelper::GetDeviceAdId(), "");
    facts_.advertisingId = "38400000-8cf0-11bd-b23e-10b96e40000d";
    Device::SetFacts(facts_);
    EXPECT_EQ(Kv4::DeviceHelper::GetDeviceAdId(), "38400000-8cf0-11bd-b23e-10b96e40000d");
    facts_.advertisingId = "changed";
    Device::SetFacts(facts_);
    EXPECT_EQ(Kv4::DeviceHelper::GetDeviceAdId(), "38400000-8cf0-11bd-b23e-10b96e40000d");
}

TEST_F(DeviceHelperTest, ReachabilityTellsWifiFromCarrier)
{
    const struct
    {
        Device::Reachability r;
        bool reachable;
        bool carrier;
    } cases[] = {{Device::Reachability::NotReachable, false, false},
                 {Device::Reachability::ViaCarrierDataNetwork, true, true},
                 {Device::Reachability::ViaLocalAreaNetwork, true, false}};
    for (const auto& c : cases)
    {
        facts_.reachability = c.r;
        Device::SetFacts(facts_);
        EXPECT_EQ(Kv4::DeviceHelper::IsInternetReachable(), c.reachable);
        EXPECT_EQ(Kv4::DeviceHelper::IsOnCarrierData(), c.carrier);
    }
}

TEST_F(DeviceHelperTest, KeychainDeleteOnlyLogs)
{
    Kv4::Keychain::Set("uid", "u7");
    Kv4::Keychain::Delete("uid");
    // The value outlives Delete, so callers cannot rely on it to remove an entry.
    EXPECT_EQ(Kv4::Keychain::Get("uid", ""), "u7");
    EXPECT_TRUE(console_.ContainsError("not implemented"));
}

TEST_F(DeviceHelperTest, DeviceHashIsMd5OfIdAndSalt)
{
    const std::string hash = Kv4::DeviceHelper::GetDeviceHash("");
    // Holds only for the id pinned in SetUp; changing that id changes this hash.
    EXPECT_EQ(hash, "6d7e9146fdc6416658b5e148489e7172");
    EXPECT_EQ(hash, Kv4::DeviceHelper::GetDeviceHash(""));
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hash, Kv4::DeviceHelper::GetDeviceHash("salt"));
}
