#pragma once
// The maker's Android plugin and the few Android classes the game calls by name, as a Linux
// stand-in. Calls and field reads are addressed by class (or object) name and member name
// with boxed arguments, as they are on the device. The stand-in answers like the real plugin
// (backup store, language, storage, alarms, the launch intent), records every call, and lets
// tests change any answer, make any member fail, or report Android.
//
// Object handles are names: a call that returns an object answers the name to address it by.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Device::Plugin
{
// A boxed value: nothing, a boolean, a 32- or 64-bit integer, a float or a text (object
// handles are texts).
using Value = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, std::string>;

inline constexpr std::string_view kActivityClass = "Kv4Activity";
inline constexpr std::string_view kAlarmReceiverClass = "Kv4AlarmReceiver";
inline constexpr std::string_view kEnvironmentClass = "android.os.Environment";
inline constexpr std::string_view kBuildClass = "android.os.Build";
inline constexpr std::string_view kSettingsSecureClass = "android.provider.Settings$Secure";
// The running activity's handle, as read from the activity class's field "currentActivity".
inline constexpr std::string_view kCurrentActivity = "Kv4Activity@current";

// The outcome of one call or field read. A failed member (an exception on the device) gives
// ok false and the failure's text.
struct Result
{
    bool ok = false;
    Value value;
    std::string error;
};

Result Call(std::string_view target, std::string_view member, std::vector<Value> args = {});
Result GetField(std::string_view target, std::string_view field);
// Whether the class lookup resolves the name to a real class.
bool ClassExists(std::string_view className);

// Typed reads of a result; a missing or differently typed value gives the default.
std::string AsString(const Value& v, std::string_view def = {});
bool AsBool(const Value& v, bool def = false);
std::int64_t AsInt(const Value& v, std::int64_t def = 0);
float AsFloat(const Value& v, float def = 0.0f);

// ---- what the stand-in records and tests control ----

struct CallRecord
{
    std::string target;
    std::string member;
    std::vector<Value> args;
    bool field = false;  // a field read, not a call
};

// One alarm scheduled through the alarm receiver's "startAlarm" and not cancelled since.
struct Alarm
{
    std::string title;
    std::string text;
    std::int32_t secondsFromNow = 0;
    std::string payload;
    std::string audioPath;
    bool vibrate = false;
    std::string channelId;
    std::string channelName;
    std::string channelDescription;
};

const std::vector<CallRecord>& Calls();
std::size_t CountCalls(std::string_view target, std::string_view member);
void ClearCalls();
const std::vector<Alarm>& PendingAlarms();
// How often the application was started again through "startActivity".
int RelaunchCount();

// Back to the Linux defaults: not Android, an activity present, no overrides, no calls, no
// alarms, a plain launch.
void Reset();
void SetRunningOnAndroid(bool android);
// Without an activity, reading "currentActivity" fails and so does every activity call.
void SetActivityAvailable(bool available);
// Answers `value` for this member (call or field) from now on.
void SetResult(std::string_view target, std::string_view member, Value value);
// Makes this member fail with `error` from now on.
void SetFailure(std::string_view target, std::string_view member, std::string error);
void ClearOverride(std::string_view target, std::string_view member);
// The installed application's package name and version code.
void SetPackage(std::string name, std::int32_t versionCode);
// The external storage folder (default: "external-storage" in the user's data folder).
void SetExternalStorageFolder(std::filesystem::path folder);
// A new launch intent: from a notification of `type` ("local", "push") with its texts, or a
// plain launch. Each raises the intent number.
void LaunchFromNotification(std::string type, std::string payload, std::string title,
                            std::string text);
void LaunchNormally();

}  // namespace Device::Plugin
