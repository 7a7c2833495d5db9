#pragma once
// A user data folder of the test's own, with the preferences, the backup store, the build
// settings and the device stand-in started afresh in it (an Android package "com.example.game",
// version code 21), and everything put back and removed at the end.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "data/BuildVersion.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/device/Device.h"
#include "platform/engine/Paths.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"

namespace TestSupport
{
class DeviceSandbox
{
public:
    explicit DeviceSandbox(const std::string& prefix)
        : dir_(std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        Device::ReloadBackupStore();
        BuildVersion::Reload();
        Device::Plugin::Reset();
        Device::Plugin::SetPackage("com.example.game", 21);
        Kv4::DeviceHelper::ResetCaches();
    }
    ~DeviceSandbox()
    {
        Kv4::DeviceHelper::ResetCaches();
        Device::Plugin::Reset();
        BuildVersion::Reload();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }
    DeviceSandbox(const DeviceSandbox&) = delete;
    DeviceSandbox& operator=(const DeviceSandbox&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace TestSupport
