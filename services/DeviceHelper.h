#pragma once
// The one place where the game asks the device about itself: the identifiers and facts sent in
// the session handshake, the user's language, memory, screen and network reachability, the
// expansion-file location, audio and vibration state, and a few calls into the maker's Android
// plugin. Values that cost a platform call are fetched once and kept for the rest of the run.
// Main thread only.
//
// A failed plugin call is logged and gives a default; nothing half-built is cached, so the
// next call tries again.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/AndroidPlugin.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"

namespace Kv4
{
class DeviceHelper
{
public:
    DeviceHelper() = delete;

    using EmailSendCallback = std::function<void(const std::string& error)>;
    using JournalCallback = std::function<void(std::istream& reader)>;

    static constexpr std::string_view MEDIA_MOUNTED = "mounted";
    static constexpr std::string_view MEDIA_MOUNTED_RO = "mounted_ro";
    static constexpr std::string_view kCrashMarkerKey = "_crashed";
    static constexpr std::string_view kObbDownloadedBuildKey = "obbdownloadedbuild";

    // Raised after an e-mail was handed to the plugin (error empty on success).
    static inline EmailSendCallback onEmailSend;

    // The previous run did not end cleanly (read by the client statistics at start).
    static inline bool CrashDetected = false;

    // The plugin activity, obtained on first use; the first success runs the start-up step
    // (the crash marker). False (logged) when the activity could not be obtained.
    static bool activity();
    // A clean end of the run: clears the crash marker so the next run reports no crash.
    static void MarkCleanExit();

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
    static Input::Rect GetDeviceSafeArea();
    static bool IsInternetReachable();
    // The internet is reached over the carrier data network (not Wi-Fi).
    static bool IsOnCarrierData();

    // Milliseconds since the device booted, and since the activity started (0 on failure).
    static std::int64_t uptime();
    static std::int64_t millisecondsSinceStart();

    static bool IsPlayServicesInstalled();
    static void MakePlayServicesAvailable();
    static void SendEmail(std::string_view to, std::string_view subject, std::string_view body);
    static void OnSendEmail(const std::string& error);
    static bool IsEmailAvailable() { return true; }
    static void Log(std::string_view) {}
    static void RequestReview() {}

    // "mounted", "mounted_ro" or another storage state; empty when it could not be read.
    static std::string GetExternalStorageState();
    // The expansion file's full path; empty until the platform could tell it.
    static std::string GetObbPath();
    // This build's expansion file is on the device.
    static bool IsObbDownloaded();
    static bool RunningOnAndroid();

    static bool IsSilentOn();
    static float GetMediaVolume();
    static bool AreNotificationsEnabled();
    static bool IsVibrateOn();
    static void Vibrate(int msec);
    static bool IsOtherAudioPlaying();

    // A small text snapshot kept in memory and in "txjrnl.bin" of the temporary cache folder.
    static std::unique_ptr<std::ostringstream> OpenJournal();
    // Keeps what `w` holds (null keeps the last snapshot) and writes it to the file; never
    // throws (failures are logged).
    static void CloseJournal(const std::ostringstream* w);
    // Hands the in-memory snapshot to `cb`, or else the file's content (then deletes the file);
    // nothing when neither exists. A throwing `cb` passes its exception on and keeps the file.
    static void CheckJournal(const JournalCallback& cb);

    // Grows the heap up front, once per run.
    static void InitializeHeap();
    static bool heapInitialized() { return heapInitialized_; }
    static int heapReserveCount() { return heapReserves_; }

    // Forgets every cached value and the activity (tests that change the device's facts, or
    // stand for a new run).
    static void ResetCaches();

private:
    static void Init();
    static std::optional<Device::Plugin::Value> ActivityCall(
        std::string_view method, std::vector<Device::Plugin::Value> args = {});
    static std::optional<Device::Plugin::Value> Checked(const Device::Plugin::Result& r,
                                                        std::string_view what);
    static std::string JournalPath();

    static inline bool currentActivity_ = false;
    static inline std::optional<std::string> androidId;
    static inline std::string advertId;
    static inline std::string obb_package;
    static inline std::int32_t obb_version = 0;
    static inline std::string obb_path;
    static inline std::optional<bool> detectAndroidJNI;
    static inline std::string journalPath;
    static inline std::optional<std::string> journal;
    static inline bool heapInitialized_ = false;
    static inline int heapReserves_ = 0;
};

}  // namespace Kv4
