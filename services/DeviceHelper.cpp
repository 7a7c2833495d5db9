/*
 * Answers questions about the device by calling into the Android plugin and by reading
 * Device::GetFacts(). Plugin results pass through Checked, which logs a failure and hands back an
 * empty optional that the getters turn into a neutral default. Calls aimed at the activity first
 * go through activity(), whose first success also runs Init, so whichever of them comes first in a
 * run settles CrashDetected. GetDeviceId and Keychain lean on each other: the id is looked up in
 * Keychain, which itself needs activity(). The cached values are static and last until
 * ResetCaches.
 */
#include "services/DeviceHelper.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "platform/crypto/Md5.h"
#include "platform/engine/Format.h"
#include "platform/engine/Paths.h"
#include "platform/prefs/Prefs.h"
#include "services/Keychain.h"

namespace Kv4
{
namespace Plugin = Device::Plugin;

namespace
{
// Names the stored device id in Keychain. With another key GetDeviceId would no longer find an id
// saved earlier and would fall back to the platform's.
constexpr std::string_view kDeviceIdKey = "shared:deviceid";
// 30 MiB: 30 * 1024 * 1024 = 31457280.
constexpr std::size_t kHeapReserveBytes = 31457280;
constexpr std::size_t kJournalCapacity = 256;
}  // namespace

// ---- plugin access ----

std::optional<Plugin::Value> DeviceHelper::Checked(const Plugin::Result& r, std::string_view what)
{
    if (!r.ok)
    {
        Debug::LogError(Engine::Format("DeviceHelper: {0} failed: {1}", what, r.error));
        return std::nullopt;
    }
    return r.value;
}

// Only success is remembered, so after a failure the next call asks the plugin again.
bool DeviceHelper::activity()
{
    if (currentActivity_)
    {
        return true;
    }
    const auto field = Checked(Plugin::GetField(Plugin::kActivityClass, "currentActivity"),
                               "reading the current activity");
    if (!field || Plugin::AsString(*field).empty())
    {
        // A failed read was already logged by Checked; only a read that worked but named no
        // activity still needs a message.
        if (field)
        {
            Debug::LogError("DeviceHelper: no current activity");
        }
        return false;
    }
    currentActivity_ = true;
    Init();
    return true;
}

// The common route for methods of the activity. An empty result means either that there is no
// activity or that the call failed; both are logged by the time it returns, so callers just pick
// their default.
std::optional<Plugin::Value> DeviceHelper::ActivityCall(std::string_view method,
                                                        std::vector<Plugin::Value> args)
{
    if (!activity())
    {
        return std::nullopt;
    }
    return Checked(Plugin::Call(Plugin::kCurrentActivity, method, std::move(args)), method);
}

// The marker stays "yes" while the game runs; only a clean exit clears it, so a marker found
// set at start-up means the last run ended without one.
void DeviceHelper::Init()
{
    // The old marker has to be read before the new one is written, or each run would look like the
    // follow-up to a crash. Saving at once puts the marker in the preferences before anything
    // later in the run can fail.
    CrashDetected = Prefs::GetString(kCrashMarkerKey, "") == "yes";
    Prefs::SetString(kCrashMarkerKey, "yes");
    Prefs::Save();
}

void DeviceHelper::MarkCleanExit()
{
    Prefs::DeleteKey(kCrashMarkerKey);
    Prefs::Save();
}

// ---- facts ----

std::string DeviceHelper::GetUserLanguage()
{
    // Asks the activity, unlike GetSystemLanguage, which reads the device facts; the two may
    // differ.
    const auto v = ActivityCall("getUserLanguage");
    return v ? Plugin::AsString(*v) : std::string();
}

std::string DeviceHelper::GetUserLanguageCode(bool lowerCase)
{
    return GetUserLanguageCode(GetUserLanguage(), lowerCase);
}

// "en-US" gives "en", and "PT" gives "pt" when lowerCase is set. Input shorter than two characters
// comes back whole, and empty input gives an empty code, since substr from position 0 does not
// throw.
std::string DeviceHelper::GetUserLanguageCode(std::string_view languageInput, bool lowerCase)
{
    std::string code(languageInput.substr(0, 2));
    if (lowerCase)
    {
        for (char& c : code)
        {
            // std::tolower is undefined for negative values other than EOF, which a plain char can
            // hold for non-ASCII bytes; hence the cast to unsigned char.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return code;
}

std::string DeviceHelper::GetSystemLanguage()
{
    return Device::GetFacts().systemLanguage;
}

std::string DeviceHelper::GetDeviceModel()
{
    return Device::GetFacts().deviceModel;
}

// "SM-G991B" becomes "SMG991B". The ranges are spelled out so that the result does not depend on
// the current locale, as std::isalnum would.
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

// Keychain comes first, so an id saved there wins over what the platform reports now. An
// unreachable store also answers with the empty default, and the lookup then goes on to the
// platform's id.
std::string DeviceHelper::GetDeviceId()
{
    std::string stored = Keychain::Get(kDeviceIdKey, "");
    if (!stored.empty())
    {
        return stored;
    }
    // The optional tells "not read yet" from "read": whatever string the platform gave is kept,
    // and later calls skip both plugin steps. A failed step leaves it unset, so the next call
    // starts over.
    if (!androidId)
    {
        const auto resolver = ActivityCall("getContentResolver");
        if (!resolver)
        {
            return {};
        }
        const auto id = Checked(Plugin::Call(Plugin::kSettingsSecureClass, "getString",
                                             {*resolver, std::string("android_id")}),
                                "reading the secure id");
        if (!id)
        {
            return {};
        }
        androidId = Plugin::AsString(*id);
    }
    Keychain::Set(kDeviceIdKey, *androidId);
    return *androidId;
}

std::string DeviceHelper::GetDeviceHash(std::string_view salt)
{
    // The id comes before the salt; swapping them would change each hash. When no id can be had,
    // the digest covers the salt alone.
    std::string bytes = GetDeviceId();
    bytes += salt;
    return Crypto::Md5Hex(bytes);
}

std::string DeviceHelper::GetDeviceAdId()
{
    if (advertId.empty() && activity())
    {
        if (const auto v = Checked(Plugin::GetField(Plugin::kCurrentActivity, "advertisingId"),
                                   "reading the advertising id"))
        {
            advertId = Plugin::AsString(*v);
        }
    }
    return advertId;
}

std::string DeviceHelper::GetOperatingSystem()
{
    return Device::GetFacts().operatingSystem;
}
std::string DeviceHelper::GetPlatformName()
{
    return Device::GetFacts().platformName;
}
int DeviceHelper::GetSystemMemoryMB()
{
    return Device::GetFacts().systemMemoryMB;
}
Device::ScreenFacts DeviceHelper::GetScreen()
{
    return Device::GetFacts().screen;
}
Input::Rect DeviceHelper::GetDeviceSafeArea()
{
    return Input::System::screen().safeArea;
}

// True for the carrier network as well, so IsOnCarrierData implies this for the same facts.
bool DeviceHelper::IsInternetReachable()
{
    return Device::GetFacts().reachability != Device::Reachability::NotReachable;
}

bool DeviceHelper::IsOnCarrierData()
{
    return Device::GetFacts().reachability == Device::Reachability::ViaCarrierDataNetwork;
}

// Asked anew on each call because the value keeps moving. A failed call gives 0, so a difference
// between two readings means something only if both succeeded.
std::int64_t DeviceHelper::uptime()
{
    const auto v = ActivityCall("elapsedRealtime");
    return v ? Plugin::AsInt(*v) : 0;
}

std::int64_t DeviceHelper::millisecondsSinceStart()
{
    const auto v = ActivityCall("millisecondsSinceActivityStart");
    return v ? Plugin::AsInt(*v) : 0;
}

// ---- plugin services ----

bool DeviceHelper::IsPlayServicesInstalled()
{
    const auto v = ActivityCall("isPlayServicesInstalled");
    return v && Plugin::AsBool(*v);
}

void DeviceHelper::MakePlayServicesAvailable()
{
    ActivityCall("makePlayServicesAvailable");
}

void DeviceHelper::SendEmail(std::string_view to, std::string_view subject, std::string_view body)
{
    ActivityCall("sendEmail", {std::string(to), std::string(subject), std::string(body)});
    OnSendEmail({});
}

void DeviceHelper::OnSendEmail(const std::string& error)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset callback is
    // skipped.
    if (onEmailSend)
    {
        onEmailSend(error);
    }
}

bool DeviceHelper::IsSilentOn()
{
    const auto v = ActivityCall("isSilentOn");
    return v && Plugin::AsBool(*v);
}

// 0 stands for a failed call as well as for a volume of zero.
float DeviceHelper::GetMediaVolume()
{
    const auto v = ActivityCall("getMediaVolume");
    return v ? Plugin::AsFloat(*v) : 0.0f;
}

bool DeviceHelper::AreNotificationsEnabled()
{
    const auto v = ActivityCall("areNotificationsEnabled");
    return v && Plugin::AsBool(*v);
}

bool DeviceHelper::IsVibrateOn()
{
    const auto v = ActivityCall("isVibrateOn");
    return v && Plugin::AsBool(*v);
}

void DeviceHelper::Vibrate(int msec)
{
    ActivityCall("vibrate", {static_cast<std::int32_t>(msec)});
}

bool DeviceHelper::IsOtherAudioPlaying()
{
    // This is a field of the activity, not a method, so ActivityCall does not fit and the activity
    // has to be checked here.
    if (!activity())
    {
        return false;
    }
    const auto v = Checked(Plugin::GetField(Plugin::kCurrentActivity, "isOtherAudioPlaying"),
                           "reading isOtherAudioPlaying");
    return v && Plugin::AsBool(*v);
}

// ---- storage and the expansion file ----

std::string DeviceHelper::GetExternalStorageState()
{
    const auto v = Checked(Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageState"),
                           "getExternalStorageState");
    return v ? Plugin::AsString(*v) : std::string();
}

// Built in two stages: package name and version code, then the storage directory. With directory
// "/storage/emulated/0", package "com.example.game" and version 7 the result is
// "/storage/emulated/0/Android/obb/com.example.game/main.7.com.example.game.obb".
std::string DeviceHelper::GetObbPath()
{
    if (!obb_path.empty())
    {
        return obb_path;
    }
    if (obb_version == 0)
    {
        // Each step needs the one before it, so a failure turns the rest of the chain into empty
        // optionals and one check of code covers them all. The strings of manager and info serve
        // as targets for the following plugin calls.
        const auto package = ActivityCall("getPackageName");
        const auto manager = package ? ActivityCall("getPackageManager") : std::nullopt;
        const auto info = manager
                              ? Checked(Plugin::Call(Plugin::AsString(*manager), "getPackageInfo",
                                                     {*package, std::int32_t{0}}),
                                        "getPackageInfo")
                              : std::nullopt;
        const auto code =
            info ? Checked(Plugin::GetField(Plugin::AsString(*info), "versionCode"), "versionCode")
                 : std::nullopt;
        if (!code)
        {
            return {};
        }
        // Both are set together, only after the whole chain succeeded. If the directory lookup
        // below then fails, the next call resumes there.
        obb_package = Plugin::AsString(*package);
        obb_version = static_cast<std::int32_t>(Plugin::AsInt(*code));
    }
    const auto dir = Checked(Plugin::Call(Plugin::kEnvironmentClass, "getExternalStorageDirectory"),
                             "getExternalStorageDirectory");
    const auto path =
        dir ? Checked(Plugin::Call(Plugin::AsString(*dir), "getPath"), "getPath") : std::nullopt;
    if (!path)
    {
        return {};
    }
    obb_path = Engine::Format("{0}/Android/obb/{1}/main.{2}.{3}.obb", Plugin::AsString(*path),
                              obb_package, obb_version, obb_package);
    return obb_path;
}

bool DeviceHelper::IsObbDownloaded()
{
    // A marker from a different build rules the file out before the path is looked up. With no
    // marker the file's presence alone decides.
    const std::string build = Prefs::GetString(kObbDownloadedBuildKey, "");
    if (!build.empty() && build != BuildVersion::version())
    {
        return false;
    }
    const std::string path = GetObbPath();
    // The error_code overload makes an unreadable path count as "not there" instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool DeviceHelper::RunningOnAndroid()
{
    // A negative answer is cached too.
    if (!detectAndroidJNI)
    {
        detectAndroidJNI = Plugin::ClassExists(Plugin::kBuildClass);
    }
    return *detectAndroidJNI;
}

// ---- journal ----

std::unique_ptr<std::ostringstream> DeviceHelper::OpenJournal()
{
    // The caller owns the writer, and nothing is recorded until it is passed to CloseJournal.
    auto w = std::make_unique<std::ostringstream>();
    w->str(std::string());
    return w;
}

std::string DeviceHelper::JournalPath()
{
    if (journalPath.empty())
    {
        journalPath = (Engine::TemporaryCacheFolder() / "txjrnl.bin").string();
    }
    return journalPath;
}

void DeviceHelper::CloseJournal(const std::ostringstream* w)
{
    try
    {
        // A first call with null therefore records an empty snapshot and writes an empty file. The
        // memory copy is updated before the file, so it survives a failed write.
        if (!journal)
        {
            journal.emplace();
            journal->reserve(kJournalCapacity);
        }
        if (w != nullptr)
        {
            *journal = w->str();
        }
        const std::filesystem::path file = JournalPath();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(journal->data(), static_cast<std::streamsize>(journal->size()));
        // Buffered bytes may reach the disk only on close, so the stream state is tested after it.
        // A file that could not be opened is caught by the same test.
        out.close();
        if (!out)
        {
            throw std::runtime_error("could not write " + file.string());
        }
    }
    catch (const std::exception& e)
    {
        Debug::LogError(Engine::Format("DeviceHelper: journal: {0}", e.what()));
    }
}

void DeviceHelper::CheckJournal(const JournalCallback& cb)
{
    const std::filesystem::path file = JournalPath();
    if (journal)
    {
        // The callback reads a copy, so each call sees the snapshot from its start, and the file
        // is left in place.
        std::istringstream copy(*journal);
        cb(copy);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
    {
        return;
    }
    {
        // The inner scope closes the stream before the file is removed. The content is not taken
        // into memory, so a second call finds nothing unless CloseJournal ran in between.
        std::ifstream in(file, std::ios::binary);
        cb(in);
    }
    std::filesystem::remove(file, ec);
}

void DeviceHelper::InitializeHeap()
{
    if (heapInitialized_)
    {
        return;
    }
    // Set before the allocation: if that throws, later calls do not try again.
    heapInitialized_ = true;
    ++heapReserves_;
    // Touching the block makes the allocator really take the pages before it gives them back.
    std::vector<unsigned char> reserve(kHeapReserveBytes);
    reserve[reserve.size() - 1] = 1;
}

// CrashDetected, onEmailSend, the preferences and the journal file stay as they are. The next
// activity() runs Init again and reports a crash unless MarkCleanExit was called before it, and
// CheckJournal goes back to reading the file.
void DeviceHelper::ResetCaches()
{
    currentActivity_ = false;
    androidId.reset();
    advertId.clear();
    obb_package.clear();
    obb_version = 0;
    obb_path.clear();
    detectAndroidJNI.reset();
    journalPath.clear();
    journal.reset();
    heapInitialized_ = false;
    heapReserves_ = 0;
}

}  // namespace Kv4
