#include "services/Keychain.h"

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "platform/device/Device.h"

namespace Kv4
{
std::string Keychain::Get(std::string_view key, std::string_view def)
{
    return Device::GetBackupValue(BuildVersion::GetStreamUniqueKey(key), def);
}

void Keychain::Set(std::string_view key, std::string_view val)
{
    Device::SetBackupValue(BuildVersion::GetStreamUniqueKey(key), val);
}

void Keychain::Delete(std::string_view) { Debug::LogError("not implemented"); }

}  // namespace Kv4
