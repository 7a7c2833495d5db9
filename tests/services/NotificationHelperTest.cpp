// Local notifications over the stand-in plugin's alarm receiver, launches from notifications,
// and the push-token report through the messenger.

#include "services/NotificationHelper.h"

#include <gtest/gtest.h>

#include "platform/device/AndroidPlugin.h"
#include "services/MessengerFixture.h"

namespace
{
namespace Plugin = Device::Plugin;
using Kv4::NotificationHelper;
using Params = NotificationHelper::LocalNotificationParams;

// Adds the notification state to the messenger fixture. The plugin and the helper both keep static
// state, so both are reset before and after each test.
class Notifications : public TestSupport::MessengerFixture
{
protected:
    void SetUp() override
    {
        MessengerFixture::SetUp();
        Plugin::Reset();
        NotificationHelper::ResetState();
        // Due times are computed from the server time, so it is fixed to a known value before
        // anything is scheduled.
        Kv4::TimeHelper::SetServerTime(kEpoch, 0);
    }
    void TearDown() override
    {
        // Clears the static state, including the open handler, which may hold references to a
        // finished test's local variables.
        NotificationHelper::ResetState();
        Plugin::Reset();
        MessengerFixture::TearDown();
    }
    static void SetNow(std::int64_t ms) { Kv4::TimeHelper::SetServerTime(ms, 0); }
};
}  // namespace

TEST_F(Notifications, SchedulingPassesTheAlarmArgumentsInOrder)
{
    // The arguments are the delay in seconds, the title and the text.
    Params p(90, "Prize ready", "Come back");
    p.payload = "prize:7";
    p.audioPath = "ding.ogg";
    p.vibrate = true;
    p.showBadge = true;
    const NotificationHelper::NotificationChannelParams channel("prizes", "Prizes", "Prize news");
    NotificationHelper::SetLocalNotification(p, &channel);
    NotificationHelper::SetLocalNotification(Params(5, "T", "X"), nullptr);

    ASSERT_EQ(Plugin::CountCalls(Plugin::kAlarmReceiverClass, "startAlarm"), 2u);
    // The plugin records other calls too, so the first "startAlarm" is searched for by name.
    const Plugin::CallRecord* first = nullptr;
    for (const auto& c : Plugin::Calls())
    {
        if (c.member == "startAlarm")
        {
            first = &c;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    // The receiver takes its arguments by position, so the order is part of the contract: title,
    // text, delay, payload, sound, a flag, then the channel's id, name and description.
    const std::vector<Plugin::Value> expected = {
        std::string("Prize ready"), std::string("Come back"), std::int32_t{90},
        std::string("prize:7"),     std::string("ding.ogg"),  true,
        std::string("prizes"),      std::string("Prizes"),    std::string("Prize news")};
    EXPECT_EQ(first->args, expected);
    ASSERT_EQ(Plugin::PendingAlarms().size(), 2u);
    const Plugin::Alarm& plain = Plugin::PendingAlarms()[1];
    // A null channel reaches the plugin as empty text.
    EXPECT_EQ(plain.channelId, "");
    EXPECT_EQ(plain.payload, "");
    EXPECT_FALSE(plain.vibrate);
}

TEST_F(Notifications, UniqueNotificationKeepsItsDueTimeInWholeMilliseconds)
{
    NotificationHelper::SetUniqueLocalNotification("prize", Params(60, "T", "X"));
    const std::int64_t due = kEpoch + 60000;
    // The due time is stored as decimal text under the notification's id. A 32-bit float has steps
    // of 131072 at this size and would turn 1760000060000 into 1760000081920.
    EXPECT_EQ(Prefs::GetString("prize"), std::to_string(due));
    EXPECT_EQ(Plugin::PendingAlarms().size(), 1u);

    SetNow(due - 1);  // still pending
    // One millisecond before the due time the call changes nothing, and the alarm count stays at
    // 1.
    NotificationHelper::SetUniqueLocalNotification("prize", Params(60, "T", "X"));
    EXPECT_EQ(Plugin::PendingAlarms().size(), 1u);

    // One second after the due time the notification is scheduled again; a float due time
    // would still read as about twenty seconds in the future here.
    SetNow(due + 1000);
    NotificationHelper::SetUniqueLocalNotification("prize", Params(60, "T", "X"));
    EXPECT_EQ(Plugin::PendingAlarms().size(), 2u);
    // The new due time counts from the moment of the second scheduling, not from the old due time.
    EXPECT_EQ(Prefs::GetString("prize"), std::to_string(due + 1000 + 60000));

    NotificationHelper::SetUniqueLocalNotification("other", Params(60, "T", "X"));
    EXPECT_EQ(Plugin::PendingAlarms().size(), 3u) << "ids are independent";
}

TEST_F(Notifications, CancelAllClearsThePluginsAlarms)
{
    NotificationHelper::SetLocalNotification(Params(5, "T", "X"), nullptr);
    NotificationHelper::CancelAllLocalNotifications();
    EXPECT_EQ(Plugin::CountCalls(Plugin::kAlarmReceiverClass, "cancelAll"), 1u);
    EXPECT_TRUE(Plugin::PendingAlarms().empty());
}

TEST_F(Notifications, LaunchFromANotificationIsReportedOncePerIntent)
{
    struct Case
    {
        const char* type;
        bool local;
        bool push;
    };
    // An unknown type such as "email" is neither local nor push, but its texts are still taken
    // over.
    const Case cases[] = {{"local", true, false}, {"push", false, true}, {"email", false, false}};
    std::vector<std::pair<bool, bool>> raised;
    // The handler is static and captures a local vector by reference. TearDown resets it before
    // another test can raise it.
    NotificationHelper::onNotificationOpen = [&](bool push, bool launch)
    { raised.emplace_back(push, launch); };

    for (const Case& c : cases)
    {
        Plugin::LaunchFromNotification(c.type, std::string("pl-") + c.type, "Title", "Text");
        // Regaining focus is what makes the helper examine the intent that launched the app.
        NotificationHelper::OnApplicationFocus(true);
        EXPECT_EQ(NotificationHelper::openedFromNotification(), c.local || c.push) << c.type;
        EXPECT_EQ(NotificationHelper::openedNotificationIsLocal(), c.local) << c.type;
        EXPECT_EQ(NotificationHelper::openedNotificationPayload(), std::string("pl-") + c.type);
        EXPECT_EQ(NotificationHelper::openedNotificationTitle(), "Title");

        // Paused and resumed without a new launch: not opened again, the texts stay.
        NotificationHelper::OnApplicationPause(true);
        NotificationHelper::OnApplicationPause(false);
        EXPECT_FALSE(NotificationHelper::openedFromNotification()) << c.type;
        EXPECT_EQ(NotificationHelper::openedNotificationText(), "Text");
    }
    // One entry for each launch and none for the resumes. The first value is true for "push"
    // alone, so "email" is raised in the same form as "local".
    EXPECT_EQ(raised,
              (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {false, true}}));

    Plugin::LaunchNormally();
    NotificationHelper::OnApplicationFocus(true);
    EXPECT_FALSE(NotificationHelper::openedFromNotification());
    // A normal launch raises nothing, so the three earlier entries remain.
    EXPECT_EQ(raised.size(), 3u);
}

TEST_F(Notifications, ComponentStartExaminesTheLaunch)
{
    Plugin::LaunchFromNotification("local", "p", "t", "x");
    auto* go = Engine::GameObject::Create("services");
    go->AddComponent<NotificationHelper>();
    // The first frame runs the component's start, which examines the launch without any focus or
    // pause event.
    Engine::World::Step();
    // A lower bound, because the number of times the helper asks for the intent isn't part of the
    // contract.
    EXPECT_GE(Plugin::CountCalls(Plugin::kActivityClass, "intentNumber"), 1u);
    EXPECT_TRUE(NotificationHelper::openedNotificationIsLocal());
}

namespace
{
// Forwards to the in-process host and keeps every frame the messenger sends.
class RecordingConnection final : public Kv4::ServerConnection
{
public:
    // The messenger registers its handlers on this object, so the inner connection's four events
    // are passed on by the Do methods. Without one of them the messenger would miss the opening,
    // the closing, an error or the replies.
    explicit RecordingConnection(std::shared_ptr<Kv4::ServerConnection> inner)
        : inner_(std::move(inner))
    {
        inner_->AddOnMessage([this](const std::string& m) { DoMessage(m); });
        inner_->AddOnError([this](const std::string& e) { DoError(e); });
        inner_->AddOnOpen([this] { DoOpen(); });
        inner_->AddOnClose([this] { DoClose(); });
    }
    void Connect() override { inner_->Connect(); }
    void Close() override { inner_->Close(); }
    void Send(const std::string& message) override
    {
        // Recorded before it is forwarded, so a frame is already in the list when the server's
        // answer to it arrives.
        sent.push_back(message);
        inner_->Send(message);
    }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool IsClosed() override { return inner_->IsClosed(); }
    bool IsConnecting() override { return inner_->IsConnecting(); }
    bool IsClosing() override { return inner_->IsClosing(); }

    std::vector<std::string> sent;  // main thread only: the messenger sends from its pump

private:
    std::shared_ptr<Kv4::ServerConnection> inner_;
};

// Plain substring search that keeps the order of sending. The fragment has to match the frame's
// JSON character by character, spaces included.
std::vector<std::string> FramesWith(const std::vector<std::string>& frames,
                                    const std::string& fragment)
{
    std::vector<std::string> out;
    for (const auto& f : frames)
    {
        if (f.find(fragment) != std::string::npos)
        {
            out.push_back(f);
        }
    }
    return out;
}
}  // namespace

TEST_F(Notifications, PushTokenIsReportedOnceTheSessionIsReady)
{
    auto recorder = std::make_shared<RecordingConnection>(
        std::make_shared<HoldoutServer::InProcessConnection>(*core_, "127.0.0.1"));
    Kv4::ServerMessenger& messenger = StartMessenger(recorder);
    auto* helper = services_->AddComponent<NotificationHelper>();
    const std::string id = R"("id":"register push token")";

    // The token arrives before there is a session. The helper has to keep it and send it later,
    // when the session is ready.
    helper->OnPushToken("tok-1");
    EXPECT_FALSE(helper->pushTokenReported()) << "no session yet";
    ASSERT_TRUE(RunUntil([&] { return !FramesWith(recorder->sent, id).empty(); }, 30));
    EXPECT_TRUE(messenger.sessionReady());
    EXPECT_TRUE(helper->pushTokenReported());
    const auto frames = FramesWith(recorder->sent, id);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find(R"("payload":{"pushToken":"tok-1"})"), std::string::npos) << frames[0];
    // Both start at the number of frames, which stands for "not found".
    std::size_t handshake = recorder->sent.size();
    std::size_t report = recorder->sent.size();
    // Walks from the last frame to the first, so each variable ends at the earliest match: a match
    // at 4 is overwritten by one at 1. The test before the decrement lets the unsigned index reach
    // 0 without wrapping in the body.
    for (std::size_t i = recorder->sent.size(); i-- > 0;)
    {
        handshake = recorder->sent[i].find("kv4session") != std::string::npos ? i : handshake;
        report = recorder->sent[i].find(id) != std::string::npos ? i : report;
    }
    // If no handshake were found, its value would be the frame count, which is not below any
    // index, and the check would fail.
    EXPECT_LT(handshake, report) << "the handshake first";

    // Waits for the reply, so the second token below meets a finished report and not one still
    // under way.
    ASSERT_TRUE(RunUntil([&] { return messenger.GetPendingMessagesCount() == 0; }, 30))
        << "the server answers it";
    helper->OnPushToken("tok-2");
    RunFor(2);
    // Even a different token sends no second report in the same run, and 2 seconds are 20 frames
    // in which one could have gone out.
    EXPECT_EQ(FramesWith(recorder->sent, id).size(), 1u) << "reported once per run";
}
