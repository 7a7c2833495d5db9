#pragma once
// The game's door to the device's notifications: schedules and cancels local notifications
// through the plugin's alarm receiver, tells whether the application was opened from a local
// or a push notification (with its payload and texts), and reports the device's push token to
// the game server once it has a session. A component on the services object; everything but
// the token report is static. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Kv4
{
class ServerMessenger;

class NotificationHelper : public Engine::Component
{
public:
    using NotificationOpenCallback = std::function<void(bool isPush, bool isLaunch)>;

    static constexpr std::string_view kRegisterPushToken = "register push token";

    struct LocalNotificationParams
    {
        LocalNotificationParams(std::int32_t secondsFromNow, std::string title, std::string text)
            : secondsFromNow(secondsFromNow), title(std::move(title)), text(std::move(text))
        {
        }
        std::int32_t secondsFromNow = 0;
        std::string title;
        std::string text;
        std::string payload;
        std::string audioPath;
        bool vibrate = false;
        bool showBadge = false;
    };

    struct NotificationChannelParams
    {
        NotificationChannelParams(std::string id, std::string name, std::string description)
            : channelId(std::move(id)),
              channelName(std::move(name)),
              channelDescription(std::move(description))
        {
        }
        std::string channelId;
        std::string channelName;
        std::string channelDescription;
    };

    // The services object's messenger; when unset at start, the one on the same object.
    Engine::Handle<ServerMessenger> messenger;
    bool pushTokenReported() const { return _pushTokenReported; }

    // Raised when a new launch from a notification is found.
    static inline NotificationOpenCallback onNotificationOpen;

    // Schedules one notification; a null channel means a channel with all three fields "".
    static void SetLocalNotification(const LocalNotificationParams& param,
                                     const NotificationChannelParams* channelParams);
    // Schedules the notification unless one under the same id is still pending. The due time
    // is kept under `id` in the preference store as whole milliseconds since 1970.
    static void SetUniqueLocalNotification(std::string_view id,
                                           const LocalNotificationParams& param);
    static void CancelAllLocalNotifications();
    static void RegisterForNotifications() {}
    static bool AreNotificationsEnabled();
    static void OpenNotificationSettings();

    static bool openedFromNotification();
    static bool openedNotificationIsLocal();
    static std::string openedNotificationPayload();
    static std::string openedNotificationTitle();
    static std::string openedNotificationText();

    // From the plugin: the device's push token. Reported once per run of the component.
    void OnPushToken(std::string token);

    // The application was paused or resumed, or gained or lost focus: the launch intent is
    // examined afresh on the next read.
    static void OnApplicationPause(bool paused);
    static void OnApplicationFocus(bool focused);

    // Back to the state of a process start (tests).
    static void ResetState();

protected:
    void Start() override;

private:
    static void CheckIfOpenedFromNotification();
    Engine::Routine ReportPushToken(std::string token);
    bool SessionReady() const;

    bool _pushTokenReported = false;

    static inline std::int32_t intentNumberForNotificationInfo = 0;
    static inline bool _openedFromLocalNotification = false;
    static inline bool _openedFromPushNotification = false;
    static inline std::string _openedNotificationPayload;
    static inline std::string _openedNotificationTitle;
    static inline std::string _openedNotificationText;
    static inline bool haveCheckedIfOpenedFromNotification = false;
};

}  // namespace Kv4
