#pragma once
// The one place where the game asks the device about itself: the identifiers and facts sent in
// the session handshake, the user's language, memory, screen and network reachability. Values
// that cost a platform call are fetched once and kept for the rest of the run.

#include <optional>
#include <string>
#include <string_view>

#include "platform/device/Device.h"

namespace Kv4
{
class DeviceHelper
{
public:
    DeviceHelper() = delete;

    // The previous run did not end cleanly (read by the client statistics at start).
    static inline bool CrashDetected = false;

    static std::string GetUserLanguage();
    static std::string GetUserLanguageCode(bool lowerCase);
    // The input, lower-cased when asked, cut to its first two characters.
    static std::string GetUserLanguageCode(std::string_view languageInput, bool lowerCase);
    // The name of the system language ("English").
    static std::string GetSystemLanguage();

    static std::string GetDeviceModel();
    // The model keeping only ASCII letters and digits, in order.
    static std::string GetDeviceName();
    // The id stored in the backup store; the platform's id is read and stored only when none is.
    static std::string GetDeviceId();
    // 32 lower-case hexadecimal digits of the MD5 of the device id followed by the salt.
    static std::string GetDeviceHash(std::string_view salt);
    // The advertising id, read until it is non-empty.
    static std::string GetDeviceAdId();

    static std::string GetOperatingSystem();
    static std::string GetPlatformName();
    static int GetSystemMemoryMB();
    static Device::ScreenFacts GetScreen();
    static bool IsInternetReachable();
    // The internet is reached over the carrier data network (not Wi-Fi).
    static bool IsOnCarrierData();

    // Forgets every cached value (tests that change the device's facts).
    static void ResetCaches();

private:
    static inline std::optional<std::string> androidId;
    static inline std::string advertId;
};

}  // namespace Kv4
