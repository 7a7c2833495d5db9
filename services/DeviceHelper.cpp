#include "services/DeviceHelper.h"

#include <cctype>

#include "platform/crypto/Md5.h"
#include "services/Keychain.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kDeviceIdKey = "shared:deviceid";
}

std::string DeviceHelper::GetUserLanguage() { return Device::GetFacts().userLanguage; }

std::string DeviceHelper::GetUserLanguageCode(bool lowerCase)
{
    return GetUserLanguageCode(GetUserLanguage(), lowerCase);
}

std::string DeviceHelper::GetUserLanguageCode(std::string_view languageInput, bool lowerCase)
{
    std::string code(languageInput.substr(0, 2));
    if (lowerCase)
    {
        for (char& c : code)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return code;
}

std::string DeviceHelper::GetSystemLanguage() { return Device::GetFacts().systemLanguage; }

std::string DeviceHelper::GetDeviceModel() { return Device::GetFacts().deviceModel; }

std::string DeviceHelper::GetDeviceName()
{
    std::string name;
    for (char c : Device::GetFacts().deviceModel)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            name += c;
        }
    }
    return name;
}

std::string DeviceHelper::GetDeviceId()
{
    std::string stored = Keychain::Get(kDeviceIdKey, "");
    if (!stored.empty())
    {
        return stored;
    }
    if (!androidId)
    {
        androidId = Device::ReadAndroidId();
    }
    Keychain::Set(kDeviceIdKey, *androidId);
    return *androidId;
}

std::string DeviceHelper::GetDeviceHash(std::string_view salt)
{
    std::string bytes = GetDeviceId();
    bytes += salt;
    return Crypto::Md5Hex(bytes);
}

std::string DeviceHelper::GetDeviceAdId()
{
    if (advertId.empty())
    {
        advertId = Device::GetFacts().advertisingId;
    }
    return advertId;
}

std::string DeviceHelper::GetOperatingSystem() { return Device::GetFacts().operatingSystem; }
std::string DeviceHelper::GetPlatformName() { return Device::GetFacts().platformName; }
int DeviceHelper::GetSystemMemoryMB() { return Device::GetFacts().systemMemoryMB; }
Device::ScreenFacts DeviceHelper::GetScreen() { return Device::GetFacts().screen; }

bool DeviceHelper::IsInternetReachable()
{
    return Device::GetFacts().reachability != Device::Reachability::NotReachable;
}

bool DeviceHelper::IsOnCarrierData()
{
    return Device::GetFacts().reachability == Device::Reachability::ViaCarrierDataNetwork;
}

void DeviceHelper::ResetCaches()
{
    androidId.reset();
    advertId.clear();
}

}  // namespace Kv4
