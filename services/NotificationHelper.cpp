/*
 * Finds out whether a notification launched or resumed the app, schedules local notifications
 * through the Android plugin, and sends the push token to the server. Start, pause, focus and each
 * accessor lead to one check, which reads the static fields of the plugin activity and calls
 * onNotificationOpen. Two guards limit it: a flag that pause and focus lift, and the number of the
 * last intent seen. The token takes another path: a routine waits, frame by frame, for an open and
 * ready session before it sends.
 */
#include "services/NotificationHelper.h"

#include <charconv>
#include <memory>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/GameObject.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace Plugin = Device::Plugin;

namespace
{
// Logs a failure and hands the outcome back, so a call made only for its effect can ignore the
// result and still leave a trace.
bool Succeeded(const Plugin::Result& r, std::string_view what)
{
    if (!r.ok)
    {
        Debug::LogError(Engine::Format("NotificationHelper: {0} failed: {1}", what, r.error));
    }
    return r.ok;
}

// A static field of the plugin activity's class; the default when it cannot be read.
Plugin::Value ActivityField(std::string_view field, Plugin::Value def)
{
    const Plugin::Result r = Plugin::GetField(Plugin::kActivityClass, field);
    return Succeeded(r, field) ? r.value : def;
}

// A stored due time: whole milliseconds as decimal text. Anything else reads as none.
std::int64_t StoredDueTime(std::string_view id)
{
    const std::string text = Prefs::GetString(id, "");
    std::int64_t due = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), due);
    // The whole text must be a number: "123abc" and empty text both give 0, which lies in the past
    // and so blocks nothing.
    return ec == std::errc() && end == text.data() + text.size() ? due : 0;
}
}  // namespace

void NotificationHelper::Start()
{
    if (!messenger)
    {
        messenger = GetComponent<ServerMessenger>();
    }
    CheckIfOpenedFromNotification();
}

// ---- the launch intent ----

void NotificationHelper::CheckIfOpenedFromNotification()
{
    if (haveCheckedIfOpenedFromNotification)
    {
        return;
    }
    // Set before anything else, so that a handler which calls the accessors from
    // onNotificationOpen does not start the check again. A failed read below is not retried until
    // the next pause or focus.
    haveCheckedIfOpenedFromNotification = true;
    // A later check of the same launch leaves both flags false, while payload, title and text keep
    // their last values.
    _openedFromLocalNotification = false;
    _openedFromPushNotification = false;

    const Plugin::Result number = Plugin::GetField(Plugin::kActivityClass, "intentNumber");
    if (!Succeeded(number, "intentNumber"))
    {
        return;
    }
    const auto intent = static_cast<std::int32_t>(Plugin::AsInt(number.value));
    if (intent == intentNumberForNotificationInfo)
    {
        return;  // the same launch is never reported twice
    }
    // Recorded before the type of launch is known, so an ordinary launch uses up its number too.
    intentNumberForNotificationInfo = intent;
    if (!Plugin::AsBool(ActivityField("openedFromNotification", false)))
    {
        return;
    }
    const std::string type = Plugin::AsString(ActivityField("notificationType", std::string()));
    // Only these two words are known. Another type leaves both flags false, though the handler is
    // still called, with false for push.
    _openedFromPushNotification = type == "push";
    _openedFromLocalNotification = type == "local";
    _openedNotificationPayload =
        Plugin::AsString(ActivityField("notificationPayload", std::string()));
    _openedNotificationTitle = Plugin::AsString(ActivityField("notificationTitle", std::string()));
    _openedNotificationText = Plugin::AsString(ActivityField("notificationText", std::string()));
    // Called after all the fields are filled, so the handler can read payload, title and text.
    if (onNotificationOpen)
    {
        onNotificationOpen(_openedFromPushNotification, true);
    }
}

// Runs on going to the background as well as on coming back. When pause and focus arrive together
// the check runs twice, and the intent number keeps the second from reporting again.
void NotificationHelper::OnApplicationPause(bool)
{
    haveCheckedIfOpenedFromNotification = false;
    CheckIfOpenedFromNotification();
}

void NotificationHelper::OnApplicationFocus(bool)
{
    haveCheckedIfOpenedFromNotification = false;
    CheckIfOpenedFromNotification();
}

bool NotificationHelper::openedFromNotification()
{
    // Checked here too, so an answer asked for before Start already reflects the launch.
    CheckIfOpenedFromNotification();
    return _openedFromLocalNotification || _openedFromPushNotification;
}

bool NotificationHelper::openedNotificationIsLocal()
{
    CheckIfOpenedFromNotification();
    return _openedFromLocalNotification;
}

std::string NotificationHelper::openedNotificationPayload()
{
    CheckIfOpenedFromNotification();
    return _openedNotificationPayload;
}

std::string NotificationHelper::openedNotificationTitle()
{
    CheckIfOpenedFromNotification();
    return _openedNotificationTitle;
}

std::string NotificationHelper::openedNotificationText()
{
    CheckIfOpenedFromNotification();
    return _openedNotificationText;
}

// ---- scheduling ----

void NotificationHelper::SetLocalNotification(const LocalNotificationParams& param,
                                              const NotificationChannelParams* channelParams)
{
    // Stands in when no channel is given: the plugin then gets three empty strings. It is a named
    // local because the reference below must stay valid until startAlarm is called.
    const NotificationChannelParams none("", "", "");
    const NotificationChannelParams& channel = channelParams != nullptr ? *channelParams : none;
    // "<init>" is the JVM name of a constructor; if the receiver cannot be created, no alarm is
    // requested.
    if (!Succeeded(Plugin::Call(Plugin::kAlarmReceiverClass, "<init>"), "the alarm receiver"))
    {
        return;
    }
    // The arguments are passed by position, so their order and types must match the plugin's
    // startAlarm.
    Succeeded(Plugin::Call(Plugin::kAlarmReceiverClass, "startAlarm",
                           {param.title, param.text, param.secondsFromNow, param.payload,
                            param.audioPath, param.vibrate, channel.channelId, channel.channelName,
                            channel.channelDescription}),
              "startAlarm");
}

// Due times stay whole 64-bit milliseconds: a float of today's epoch values is only exact to
// about two minutes, which would let a pending notification be scheduled twice.
void NotificationHelper::SetUniqueLocalNotification(std::string_view id,
                                                    const LocalNotificationParams& param)
{
    const std::int64_t now = TimeHelper::now();
    // Strictly later than now: with 60 seconds asked for at 1,000,000 the due time is 1,060,000.
    // Calls before that moment do nothing, and a call at that very millisecond schedules again.
    if (Prefs::HasKey(id) && StoredDueTime(id) > now)
    {
        return;
    }
    // Widened before multiplying, since in 32 bits more than 2,147,483 seconds, about 24 days,
    // would overflow as milliseconds.
    const std::int64_t due = now + static_cast<std::int64_t>(param.secondsFromNow) * 1000;
    Prefs::SetString(id, std::to_string(due));
    Prefs::Save();
    SetLocalNotification(param, nullptr);
}

void NotificationHelper::CancelAllLocalNotifications()
{
    CheckIfOpenedFromNotification();
    Succeeded(Plugin::Call(Plugin::kAlarmReceiverClass, "cancelAll"), "cancelAll");
}

bool NotificationHelper::AreNotificationsEnabled()
{
    return DeviceHelper::AreNotificationsEnabled();
}

void NotificationHelper::OpenNotificationSettings()
{
    if (DeviceHelper::activity())
    {
        Succeeded(Plugin::Call(Plugin::kCurrentActivity, "openNotificationSettings"),
                  "openNotificationSettings");
    }
}

// ---- the push token ----

void NotificationHelper::OnPushToken(std::string token)
{
    // The flag is set by the routine when it sends, so a token that arrives after that is dropped.
    if (!_pushTokenReported)
    {
        StartRoutine(ReportPushToken(std::move(token)));
    }
}

bool NotificationHelper::SessionReady() const
{
    // The handle is read again on each call, so a messenger that goes away during the wait simply
    // reads as not ready.
    ServerMessenger* m = messenger.get();
    return m != nullptr && m->connection() != nullptr && m->connection()->IsOpen() &&
           m->sessionReady();
}

// The token is taken by value because the routine outlives its caller: a reference would dangle
// after the first wait.
Engine::Routine NotificationHelper::ReportPushToken(std::string token)
{
    while (!SessionReady())
    {
        co_await Engine::NextFrame{};
    }
    _pushTokenReported = true;
    // Not null here: SessionReady has just confirmed it, and nothing is awaited in between.
    ServerMessenger* m = messenger.get();
    std::unique_ptr<Json> json = m->GetJsonBuilder();
    json->BeginObject().Name("pushToken").Value(token).EndObject();
    // The builder is only lent to Send and goes back to the messenger afterwards, so it must not
    // be handed back earlier. The empty callback ignores the server's answer.
    m->Send(kRegisterPushToken, json.get(), ServerMessenger::kDefaultWaitMs,
            [](const std::string&, const ParseNode::List&) {});
    m->AddJsonBuilder(std::move(json));
}

// With the intent number back at 0 and the check allowed again, the current launch can be read
// afresh. The handler has to be set again by its owner. _pushTokenReported is left alone, so a
// token already sent is not sent twice.
void NotificationHelper::ResetState()
{
    onNotificationOpen = nullptr;
    intentNumberForNotificationInfo = 0;
    _openedFromLocalNotification = false;
    _openedFromPushNotification = false;
    _openedNotificationPayload.clear();
    _openedNotificationTitle.clear();
    _openedNotificationText.clear();
    haveCheckedIfOpenedFromNotification = false;
}

}  // namespace Kv4
