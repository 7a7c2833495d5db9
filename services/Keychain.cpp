/*
 * Keeps string values in the backup store behind the Android activity, for instance the device id.
 * Each access first needs DeviceHelper::activity(), then one plugin call. Reads and writes both
 * map the key through BuildVersion::GetStreamUniqueKey, and they must keep doing so alike or
 * stored values would not be found again.
 */
#include "services/Keychain.h"

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "platform/device/AndroidPlugin.h"
#include "services/DeviceHelper.h"

namespace Kv4
{
namespace Plugin = Device::Plugin;

// A store that cannot be reached answers the default and keeps nothing; the failure is logged.
std::string Keychain::Get(std::string_view key, std::string_view def)
{
    // activity() has already logged why it failed. To the caller an unreachable store looks the
    // same as the default.
    if (!DeviceHelper::activity())
    {
        return std::string(def);
    }
    const Plugin::Result r =
        Plugin::Call(Plugin::kCurrentActivity, "getBackupValue",
                     {BuildVersion::GetStreamUniqueKey(key), std::string(def)});
    if (!r.ok)
    {
        Debug::LogError(Engine::Format("Keychain: getBackupValue failed: {0}", r.error));
        return std::string(def);
    }
    return Plugin::AsString(r.value, def);
}

void Keychain::Set(std::string_view key, std::string_view val)
{
    if (!DeviceHelper::activity())
    {
        return;
    }
    const Plugin::Result r =
        Plugin::Call(Plugin::kCurrentActivity, "setBackupValue",
                     {BuildVersion::GetStreamUniqueKey(key), std::string(val)});
    if (!r.ok)
    {
        Debug::LogError(Engine::Format("Keychain: setBackupValue failed: {0}", r.error));
    }
}

void Keychain::SetAll(std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    if (!DeviceHelper::activity() || values.size() == 0)
    {
        return;
    }
    // Keys and values alternate in one flat list, so two pairs make four arguments: key, value,
    // key, value. The whole list goes out in a single call, and a failure is logged once for all
    // of it.
    std::vector<Plugin::Value> args;
    for (const auto& [key, val] : values)
    {
        args.emplace_back(BuildVersion::GetStreamUniqueKey(key));
        args.emplace_back(std::string(val));
    }
    const Plugin::Result r = Plugin::Call(Plugin::kCurrentActivity, "setBackupValues", args);
    if (!r.ok)
    {
        Debug::LogError(Engine::Format("Keychain: setBackupValues failed: {0}", r.error));
    }
}

void Keychain::Delete(std::string_view)
{
    Debug::LogError("not implemented");
}

}  // namespace Kv4
