// The Linux stand-in of the Android plugin: recorded calls, test overrides and failures.

#include "platform/device/AndroidPlugin.h"

#include <gtest/gtest.h>

namespace
{
namespace Plugin = Device::Plugin;

class AndroidPluginStandIn : public ::testing::Test
{
protected:
    void SetUp() override { Plugin::Reset(); }
    void TearDown() override { Plugin::Reset(); }
};
}  // namespace

TEST_F(AndroidPluginStandIn, EveryCallIsRecordedAndUnknownMembersFail)
{
    EXPECT_TRUE(Plugin::Call(Plugin::kCurrentActivity, "vibrate", {std::int32_t{20}}).ok);
    // The method exists and accepts an int32; a bool in its place must fail, so argument types are
    // matched as well as names.
    const Plugin::Result wrongArgs = Plugin::Call(Plugin::kCurrentActivity, "vibrate", {true});
    EXPECT_FALSE(wrongArgs.ok);
    const Plugin::Result unknown = Plugin::Call(Plugin::kCurrentActivity, "selfDestruct");
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.error.find("NoSuchMethodError"), std::string::npos);
    EXPECT_FALSE(Plugin::GetField(Plugin::kActivityClass, "noSuchField").ok);
    // The two vibrate calls, the unknown method and the unknown field make four, so failures are
    // recorded too. The field read came last, at index 3.
    ASSERT_EQ(Plugin::Calls().size(), 4u);
    EXPECT_TRUE(Plugin::Calls()[3].field);
    // Counting goes by target and member name, so the call with the wrong argument is included.
    EXPECT_EQ(Plugin::CountCalls(Plugin::kCurrentActivity, "vibrate"), 2u);
}

TEST_F(AndroidPluginStandIn, OverridesAndFailuresReplaceTheDefaultUntilCleared)
{
    EXPECT_EQ(
        Plugin::AsString(Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageState").value),
        "mounted");
    Plugin::SetResult(Plugin::kEnvironmentClass, "getExternalStorageState", std::string("removed"));
    EXPECT_EQ(
        Plugin::AsString(Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageState").value),
        "removed");
    // The result set above is still in place, so the later failure must win over it.
    Plugin::SetFailure(Plugin::kEnvironmentClass, "getExternalStorageState", "gone");
    const Plugin::Result failed =
        Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageState");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "gone");
    // One clear is enough to make the call succeed again after both a result and a failure were
    // set.
    Plugin::ClearOverride(Plugin::kEnvironmentClass, "getExternalStorageState");
    EXPECT_TRUE(Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageState").ok);
}

TEST_F(AndroidPluginStandIn, LinuxIsNotAndroidUntilATestSaysSo)
{
    EXPECT_FALSE(Plugin::ClassExists(Plugin::kBuildClass));
    Plugin::SetRunningOnAndroid(true);
    EXPECT_TRUE(Plugin::ClassExists(Plugin::kBuildClass));
    // Reset must also take back the platform switch, or later tests would still run as Android.
    Plugin::Reset();
    EXPECT_FALSE(Plugin::ClassExists(Plugin::kBuildClass));
}

TEST_F(AndroidPluginStandIn, WithoutAnActivityItsCallsFail)
{
    Plugin::SetActivityAvailable(false);
    const Plugin::Result field = Plugin::GetField(Plugin::kActivityClass, "currentActivity");
    EXPECT_TRUE(field.ok);
    // Reading the field succeeds but yields an empty value, the counterpart of a Java null. The
    // failure comes when a method is called on it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(field.value));
    EXPECT_FALSE(Plugin::Call(Plugin::kCurrentActivity, "getUserLanguage").ok);
}
