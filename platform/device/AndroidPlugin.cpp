/*
 * Answers calls and field reads addressed by text names, keeping its whole state in one
 * process-wide object. Call and GetField first record the request, then look for an override set
 * by a test, and otherwise go to the built-in answers, which draw on the device facts, the backup
 * store and the billing code. Objects are passed around as handle texts: one call returns a handle
 * and the next uses it as its target. Unknown members come back as failed results carrying a Java
 * error name, not as C++ exceptions.
 */
#include "platform/device/AndroidPlugin.h"

#include <time.h>

#include <chrono>
#include <map>
#include <optional>

#include "platform/billing/Billing.h"
#include "platform/device/Device.h"
#include "platform/engine/Paths.h"

namespace Device::Plugin
{
namespace
{
// These handles are matched by exact text in the functions below, except the package info prefix,
// which is followed by a package name.
constexpr std::string_view kActivityClassName = "com.kv4.plugin.Kv4Activity";
constexpr std::string_view kContentResolver = "android.content.ContentResolver@activity";
constexpr std::string_view kPackageManager = "android.content.pm.PackageManager@activity";
constexpr std::string_view kPackageInfoPrefix = "android.content.pm.PackageInfo@";
constexpr std::string_view kStorageFile = "java.io.File@externalStorage";
constexpr std::string_view kAlarmReceiverInstance = "Kv4AlarmReceiver@instance";

// A replacement answer for one member: when fail is set the error is returned, otherwise the
// value.
struct Override
{
    bool fail = false;
    Value value;
    std::string error;
};

// The initial values here are also what Reset restores, so a new field needs a default that suits
// a fresh start.
struct State
{
    bool android = false;
    bool activity = true;
    // Keyed by the text Key builds; a call and a field with the same target and name share one
    // entry.
    std::map<std::string, Override, std::less<>> overrides;
    std::vector<CallRecord> calls;
    std::vector<Alarm> alarms;
    int relaunches = 0;
    std::string packageName = "org.holdout.standin";
    std::int32_t versionCode = 1;
    // Empty means the default folder, worked out at each use by StorageFolder.
    std::filesystem::path storage;
    std::int32_t intentNumber = 1;
    bool openedFromNotification = false;
    std::string notificationType;
    std::string notificationPayload;
    std::string notificationTitle;
    std::string notificationText;
    std::chrono::steady_clock::time_point activityStart = std::chrono::steady_clock::now();
};

// Built on first use, so no other static object can reach it before it exists.
State& S()
{
    static State state;
    return state;
}

// The newline keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would give the
// same key.
std::string Key(std::string_view target, std::string_view member)
{
    std::string key(target);
    key += '\n';
    key += member;
    return key;
}

Result Ok(Value v = {})
{
    return {true, std::move(v), {}};
}
Result Fail(std::string error)
{
    return {false, {}, std::move(error)};
}

// Also the answer when the name is known but the number or types of the arguments do not fit, as
// Java looks methods up by signature.
Result NoSuchMember(std::string_view target, std::string_view member)
{
    return Fail("java.lang.NoSuchMethodError: " + std::string(target) + "." + std::string(member));
}

bool IsText(const std::vector<Value>& args, std::size_t i)
{
    return i < args.size() && std::holds_alternative<std::string>(args[i]);
}

// The index is not checked here, so IsText or HasTexts must have accepted it first.
std::string Text(const std::vector<Value>& args, std::size_t i)
{
    return AsString(args[i]);
}

// Demands exactly count arguments, all texts; an extra argument fails as much as a missing one.
bool HasTexts(const std::vector<Value>& args, std::size_t count)
{
    if (args.size() != count)
    {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!IsText(args, i))
        {
            return false;
        }
    }
    return true;
}

// CLOCK_BOOTTIME also counts time spent suspended, unlike the steady clock used for the activity's
// age. For example 12 s and 345678901 ns give 12345.
std::int64_t BootMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::filesystem::path StorageFolder()
{
    return S().storage.empty() ? Engine::UserDataFolder() / "external-storage" : S().storage;
}

// Tries the missing activity, then billing, then the members listed here. Each test includes the
// argument shape, so a wrong shape falls through to the NoSuchMethodError at the end.
Result ActivityCall(std::string_view member, const std::vector<Value>& args)
{
    State& s = S();
    if (!s.activity)
    {
        return Fail("java.lang.NullPointerException: no activity");
    }
    // Billing is asked first, so a member it answers hides one of the same name below.
    if (std::optional<Result> billing = Billing::HandleActivityCall(member, args))
    {
        return *billing;
    }
    if (member == "getBackupValue" && HasTexts(args, 2))
    {
        return Ok(Device::GetBackupValue(Text(args, 0), Text(args, 1)));
    }
    if (member == "setBackupValue" && HasTexts(args, 2))
    {
        Device::SetBackupValue(Text(args, 0), Text(args, 1));
        return Ok();
    }
    // Arguments alternate key and value, so four texts make two pairs. The even count is what
    // makes reading i + 1 valid.
    if (member == "setBackupValues" && !args.empty() && args.size() % 2 == 0 &&
        HasTexts(args, args.size()))
    {
        std::vector<std::pair<std::string, std::string>> values;
        for (std::size_t i = 0; i < args.size(); i += 2)
        {
            values.emplace_back(Text(args, i), Text(args, i + 1));
        }
        // Handing over the pairs together writes the store file once instead of once per pair.
        Device::SetBackupValues(values);
        return Ok();
    }
    if (member == "getUserLanguage" && args.empty())
    {
        return Ok(Device::GetFacts().userLanguage);
    }
    if (member == "elapsedRealtime" && args.empty())
    {
        // Returned as a 64-bit value: milliseconds since boot pass the 32-bit range after about
        // 24.8 days.
        return Ok(BootMilliseconds());
    }
    if (member == "millisecondsSinceActivityStart" && args.empty())
    {
        const auto since = std::chrono::steady_clock::now() - s.activityStart;
        return Ok(static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
    }
    if (member == "isPlayServicesInstalled" && args.empty())
    {
        return Ok(false);
    }
    // Accepted and recorded by Call, but nothing is sent; the other members here that answer a
    // bare Ok() without touching the store behave alike.
    if (member == "sendEmail" && HasTexts(args, 3))
    {
        return Ok();
    }
    if ((member == "makePlayServicesAvailable" || member == "openNotificationSettings") &&
        args.empty())
    {
        return Ok();
    }
    if (member == "isSilentOn" && args.empty())
    {
        return Ok(false);
    }
    if (member == "getMediaVolume" && args.empty())
    {
        return Ok(1.0f);
    }
    if ((member == "areNotificationsEnabled" || member == "isVibrateOn") && args.empty())
    {
        return Ok(true);
    }
    if (member == "vibrate" && args.size() == 1 && std::holds_alternative<std::int32_t>(args[0]))
    {
        return Ok();
    }
    if (member == "getContentResolver" && args.empty())
    {
        // The constants are string views, which a Value cannot hold, hence the explicit string.
        return Ok(std::string(kContentResolver));
    }
    if (member == "getPackageName" && args.empty())
    {
        return Ok(s.packageName);
    }
    if (member == "getPackageManager" && args.empty())
    {
        return Ok(std::string(kPackageManager));
    }
    if (member == "getClassName" && args.empty())
    {
        return Ok(std::string(kActivityClassName));
    }
    if (member == "startActivity" && args.size() == 4 && IsText(args, 0) &&
        std::holds_alternative<std::int32_t>(args[1]) && IsText(args, 2) && IsText(args, 3))
    {
        // The first text is the class to start. Only a name that ClassExists accepts counts as a
        // relaunch; the launch intent stays unchanged.
        if (!ClassExists(Text(args, 0)))
        {
            return Fail("android.content.ActivityNotFoundException: " + Text(args, 0));
        }
        ++s.relaunches;
        return Ok();
    }
    return NoSuchMember(kCurrentActivity, member);
}

// Routes by target, then by member and argument shape. A known target with an unknown member falls
// through to the same NoSuchMethodError as an unknown target.
Result Dispatch(std::string_view target, std::string_view member, const std::vector<Value>& args)
{
    State& s = S();
    if (target == kCurrentActivity)
    {
        return ActivityCall(member, args);
    }
    if (target == kEnvironmentClass && args.empty())
    {
        if (member == "getExternalStorageState")
        {
            return Ok(std::string("mounted"));
        }
        if (member == "getExternalStorageDirectory")
        {
            // The directory is a handle, not a path: the caller passes it back as the target of
            // getPath to get the text.
            return Ok(std::string(kStorageFile));
        }
    }
    if (target == kStorageFile && member == "getPath" && args.empty())
    {
        return Ok(StorageFolder().string());
    }
    // The second argument must be present, but its type and value are not looked at.
    if (target == kPackageManager && member == "getPackageInfo" && args.size() == 2 &&
        IsText(args, 0))
    {
        if (Text(args, 0) != s.packageName)
        {
            return Fail("android.content.pm.PackageManager$NameNotFoundException: " +
                        Text(args, 0));
        }
        // The package name becomes part of the handle, which FieldOf recognises by its prefix when
        // versionCode is read.
        return Ok(std::string(kPackageInfoPrefix) + s.packageName);
    }
    if (target == kSettingsSecureClass && member == "getString" && HasTexts(args, 2))
    {
        // The first argument must be the handle that getContentResolver returned.
        if (Text(args, 0) != kContentResolver)
        {
            return Fail("java.lang.NullPointerException: content resolver");
        }
        // Other setting names succeed with an empty value. Reading android_id also raises the
        // count that Device keeps of such reads.
        return Ok(Text(args, 1) == "android_id" ? Value(Device::ReadAndroidId()) : Value());
    }
    if (target == kAlarmReceiverClass)
    {
        if (member == "<init>" && args.empty())
        {
            return Ok(std::string(kAlarmReceiverInstance));
        }
        if (member == "cancelAll" && args.empty())
        {
            s.alarms.clear();
            return Ok();
        }
        // The nine arguments come in the order of Alarm's fields, which the braces below rely on.
        // Alarms pile up until cancelAll; nothing here fires or expires them.
        if (member == "startAlarm" && args.size() == 9 && IsText(args, 0) && IsText(args, 1) &&
            std::holds_alternative<std::int32_t>(args[2]) && IsText(args, 3) && IsText(args, 4) &&
            std::holds_alternative<bool>(args[5]) && IsText(args, 6) && IsText(args, 7) &&
            IsText(args, 8))
        {
            s.alarms.push_back({Text(args, 0), Text(args, 1), std::get<std::int32_t>(args[2]),
                                Text(args, 3), Text(args, 4), std::get<bool>(args[5]),
                                Text(args, 6), Text(args, 7), Text(args, 8)});
            return Ok();
        }
    }
    return NoSuchMember(target, member);
}

// Static fields live on the activity class and work without an activity; the instance fields of
// the current activity need one.
Result FieldOf(std::string_view target, std::string_view field)
{
    State& s = S();
    if (target == kActivityClass)
    {
        if (field == "currentActivity")
        {
            // With no activity the read succeeds with an empty value; the failure appears when the
            // activity handle itself is used.
            return s.activity ? Ok(std::string(kCurrentActivity)) : Ok();
        }
        if (field == "intentNumber")
        {
            return Ok(s.intentNumber);
        }
        if (field == "openedFromNotification")
        {
            return Ok(s.openedFromNotification);
        }
        if (field == "notificationType")
        {
            return Ok(s.notificationType);
        }
        if (field == "notificationPayload")
        {
            return Ok(s.notificationPayload);
        }
        if (field == "notificationTitle")
        {
            return Ok(s.notificationTitle);
        }
        if (field == "notificationText")
        {
            return Ok(s.notificationText);
        }
    }
    if (target == kCurrentActivity)
    {
        if (!s.activity)
        {
            return Fail("java.lang.NullPointerException: no activity");
        }
        if (field == "advertisingId")
        {
            return Ok(Device::GetFacts().advertisingId);
        }
        if (field == "isOtherAudioPlaying")
        {
            return Ok(false);
        }
    }
    // Only the prefix is compared, so a handle obtained before a SetPackage call still reads the
    // current version code.
    if (target.starts_with(kPackageInfoPrefix) && field == "versionCode")
    {
        return Ok(s.versionCode);
    }
    return Fail("java.lang.NoSuchFieldError: " + std::string(target) + "." + std::string(field));
}

// No result means no override, and the caller goes on to the built-in answer. The entry is copied,
// not used up, so it holds until replaced, cleared or reset.
std::optional<Result> Overridden(std::string_view target, std::string_view member)
{
    const auto& overrides = S().overrides;
    const auto it = overrides.find(Key(target, member));
    if (it == overrides.end())
    {
        return std::nullopt;
    }
    return it->second.fail ? Fail(it->second.error) : Ok(it->second.value);
}
}  // namespace

// An override replaces the built-in behaviour entirely: an overridden setBackupValue stores
// nothing, and an overridden activity member answers even when no activity is present.
Result Call(std::string_view target, std::string_view member, std::vector<Value> args)
{
    // Recorded before the answer is known, so failed and overridden calls count too. The arguments
    // are copied because Dispatch still needs them.
    S().calls.push_back({std::string(target), std::string(member), args, false});
    if (auto o = Overridden(target, member))
    {
        return *o;
    }
    return Dispatch(target, member, args);
}

Result GetField(std::string_view target, std::string_view field)
{
    // Stored with the field mark and no arguments, in the same list as the calls and in the order
    // they happened.
    S().calls.push_back({std::string(target), std::string(field), {}, true});
    if (auto o = Overridden(target, field))
    {
        return *o;
    }
    return FieldOf(target, field);
}

// The build class resolves only after SetRunningOnAndroid(true), so its lookup tells Android from
// Linux. The activity is known by both its short and its full name.
bool ClassExists(std::string_view className)
{
    if (className == kBuildClass)
    {
        return S().android;
    }
    return className == kActivityClass || className == kActivityClassName ||
           className == kAlarmReceiverClass || className == kEnvironmentClass ||
           className == kSettingsSecureClass;
}

// An empty value gives the default, but a stored empty text is returned as it is.
std::string AsString(const Value& v, std::string_view def)
{
    const auto* s = std::get_if<std::string>(&v);
    return s != nullptr ? *s : std::string(def);
}

bool AsBool(const Value& v, bool def)
{
    const auto* b = std::get_if<bool>(&v);
    return b != nullptr ? *b : def;
}

// Accepts both integer widths, so callers need not know which one a member returns. Booleans,
// floats and texts give the default; nothing is converted.
std::int64_t AsInt(const Value& v, std::int64_t def)
{
    if (const auto* i = std::get_if<std::int32_t>(&v))
    {
        return *i;
    }
    if (const auto* l = std::get_if<std::int64_t>(&v))
    {
        return *l;
    }
    return def;
}

float AsFloat(const Value& v, float def)
{
    const auto* f = std::get_if<float>(&v);
    return f != nullptr ? *f : def;
}

// A reference to the live list: later calls extend it, and ClearCalls or Reset empties it. Copy it
// to keep a snapshot.
const std::vector<CallRecord>& Calls()
{
    return S().calls;
}

// Counts field reads as well as calls, since it does not look at the record's field mark.
std::size_t CountCalls(std::string_view target, std::string_view member)
{
    std::size_t n = 0;
    for (const CallRecord& c : S().calls)
    {
        n += (c.target == target && c.member == member) ? 1 : 0;
    }
    return n;
}

void ClearCalls()
{
    S().calls.clear();
}
const std::vector<Alarm>& PendingAlarms()
{
    return S().alarms;
}
int RelaunchCount()
{
    return S().relaunches;
}

// Assigns a fresh state, which also restarts the activity's clock and puts the intent number back
// to 1. The backup store and device facts are kept elsewhere and stay as they are.
void Reset()
{
    S() = State{};
}
void SetRunningOnAndroid(bool android)
{
    S().android = android;
}
void SetActivityAvailable(bool available)
{
    S().activity = available;
}

// Replaces an earlier SetFailure for the same member, as SetFailure replaces this.
void SetResult(std::string_view target, std::string_view member, Value value)
{
    S().overrides[Key(target, member)] = {false, std::move(value), {}};
}

void SetFailure(std::string_view target, std::string_view member, std::string error)
{
    S().overrides[Key(target, member)] = {true, {}, std::move(error)};
}

void ClearOverride(std::string_view target, std::string_view member)
{
    S().overrides.erase(Key(target, member));
}

void SetPackage(std::string name, std::int32_t versionCode)
{
    S().packageName = std::move(name);
    S().versionCode = versionCode;
}

void SetExternalStorageFolder(std::filesystem::path folder)
{
    S().storage = std::move(folder);
}

// The first launch has number 1, so this one after a reset gives 2. A reader can spot a new intent
// by the changed number even if the texts are the same.
void LaunchFromNotification(std::string type, std::string payload, std::string title,
                            std::string text)
{
    State& s = S();
    ++s.intentNumber;
    s.openedFromNotification = true;
    s.notificationType = std::move(type);
    s.notificationPayload = std::move(payload);
    s.notificationTitle = std::move(title);
    s.notificationText = std::move(text);
}

// The texts of an earlier notification stay readable; openedFromNotification tells whether they
// belong to this launch.
void LaunchNormally()
{
    State& s = S();
    ++s.intentNumber;
    s.openedFromNotification = false;
}

}  // namespace Device::Plugin
