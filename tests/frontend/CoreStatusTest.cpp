// The front-end core's status dialogs against the stand-in server on the virtual clock, for
// the whole session: maintenance shown once and removed when it ends, a device limit and play
// on another device that switch reconnection off, a forced upgrade's link, a disabled account
// that stops the core, an error code, and the network notice of a boot without a connection
// and of a connection lost after the boot.

#include <gtest/gtest.h>

#include "frontend/CoreFixture.h"
#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
using Ostrel::UIComponent::UIController;
using Ostrel::UIComponent::UIModal;
using Ostrel::UIComponent::UIShade;

// Puts the front-end core beside a small hand-built menu and checks which dialog each trouble with
// the server brings up, what it says and when it goes. A test starts the core with Boot or
// StartCore, causes the condition on the server side, on the messenger or the profile, or through
// the core's own handler, and mostly lets the virtual clock run before looking. The outcome is
// read from the dialogs of menu_, the core's flags and the messenger's connection state. Dialogs
// are told apart by their context string, because the one system modal serves several conditions.
class CoreStatusTest : public TestSupport::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Device keeps the opened links outside the fixture, and the upgrade test compares the
        // whole list, so a link left by another test would fail it.
        Device::ClearOpenedURLs();
        // The menu's dialogs, without animations (each shows and hides at once).
        Engine::GameObject* menu = Engine::GameObject::Create("Menu");
        // The root stays inactive until the shade and the three modals are assigned, so whatever
        // the controller does on activation finds its fields filled.
        menu->SetActive(false);
        menu_ = menu->AddComponent<UIController>();
        menu_->modalShade = Child(menu, "Shade")->AddComponent<UIShade>();
        menu_->generalModal = Dialog(menu, "General");
        menu_->systemModal = Dialog(menu, "System");
        menu_->communicatingModal = Dialog(menu, "Busy");
        menu->SetActive(true);
    }
    void TearDown() override
    {
        Device::ClearOpenedURLs();
        CoreFixture::TearDown();
    }
    static Engine::GameObject* Child(Engine::GameObject* parent, const char* name)
    {
        Engine::GameObject* o = Engine::GameObject::Create(name);
        o->transform()->SetParent(parent->transform(), false);
        o->SetActive(false);
        return o;
    }
    // Title and message are switched on but stay out of sight while the dialog object itself is
    // inactive. The OK button is left off, so a test that finds its activeSelf() true knows that
    // showing the dialog turned it on.
    static UIModal* Dialog(Engine::GameObject* parent, const char* name)
    {
        Engine::GameObject* o = Child(parent, name);
        auto* modal = o->AddComponent<UIModal>();
        Engine::GameObject* title = Child(o, "Title");
        modal->title = title->AddComponent<UI::RichText>();
        title->SetActive(true);
        Engine::GameObject* message = Child(o, "Message");
        modal->message = message->AddComponent<UI::RichText>();
        message->SetActive(true);
        modal->positiveButton = Child(o, "OK")->AddComponent<FE::WNXButton>();
        return modal;
    }

    UIModal& system() const { return *menu_->systemModal; }
    UIModal& general() const { return *menu_->generalModal; }
    // Both halves are needed: another status on the same modal must not satisfy a wait for this
    // one.
    bool SystemShows(std::string_view context) const
    {
        return system().isShowing() && system().context() == context;
    }
    // Reads the texts whether or not the dialog is up, which is why the boot test asks isShowing()
    // first.
    std::string SystemText() const
    {
        return system().title->text() + ": " + system().message->text();
    }

    UIController* menu_ = nullptr;
};

TEST_F(CoreStatusTest, MaintenanceMidSessionShowsOneDialogThatGoesWhenItEnds)
{
    FE::Core& core = Boot(false);
    core_->StartMaintenance();
    ASSERT_TRUE(RunUntil([this] { return SystemShows("server maintenance"); }, 5));
    EXPECT_EQ(SystemText(),
              "Server Maintenance: The server is down for maintenance. Please come back soon.");
    EXPECT_TRUE(core.showingMaintenance);
    // The signal again, and the dropped connection meanwhile: still the one dialog, no notice.
    core.OnServerMaintenance(true);
    RunFor(20);
    EXPECT_TRUE(SystemShows("server maintenance"));
    // A repeated signal that was queued behind the open dialog would be found here.
    EXPECT_TRUE(menu_->systemModalQueue().empty());
    EXPECT_FALSE(core.showingNetworkError());

    core_->EndMaintenance();
    // Learned at the next reconnection (every 25 s during maintenance).
    ASSERT_TRUE(RunUntil([this] { return system().isHiding(); }, 40));
    EXPECT_FALSE(core.showingMaintenance);
    // Waited for separately, as the dialog may go before the messenger reports the new session.
    EXPECT_TRUE(RunUntil([this] { return messenger_->connected(); }, 10));
    RunFor(5);
    EXPECT_TRUE(system().isHiding()) << "no network notice after the maintenance";
}

TEST_F(CoreStatusTest, ADeviceLimitTurnsReconnectionOffAndKeepsTheNetworkNoticeQuiet)
{
    FE::Core& core = Boot(false);
    core_->SetDeviceLimit(true);
    // The next command of the player's record learns it (here the energy refresh).
    ASSERT_TRUE(RunUntil([this] { return SystemShows("device limit"); }, 40));
    EXPECT_EQ(SystemText(),
              "Device Limit Reached: Your account is already in use on too many devices.");
    EXPECT_FALSE(messenger_->autoreconnect);
    EXPECT_FALSE(system().positiveButton->gameObject()->activeSelf()) << "no button";
    // After a plain connection loss the notice is up within 0.1 s, so a quiet minute shows that
    // this case suppresses it.
    RunFor(60);
    EXPECT_FALSE(messenger_->connected()) << "the connection stays closed";
    EXPECT_TRUE(SystemShows("device limit"));
    EXPECT_FALSE(core.showingNetworkError());
    EXPECT_TRUE(menu_->systemModalQueue().empty());
}

TEST_F(CoreStatusTest, PlayOnAnotherDeviceClosesTheSessionUntilItsButtonRestartsTheMenu)
{
    FE::Core& core = Boot(false);
    int menuLoads = 0;
    // A counter takes the place of the scene's loader, so the restart can be seen as exactly one
    // load of "start".
    Engine::SceneManager::Register("start", [&menuLoads](Engine::Scene) { ++menuLoads; });
    core.OnPlayingOnAnotherDevice();
    ASSERT_TRUE(SystemShows("another device"));
    EXPECT_FALSE(messenger_->autoreconnect);
    ASSERT_TRUE(system().positiveButton->gameObject()->activeSelf());
    RunFor(1);
    EXPECT_FALSE(messenger_->connected());

    system().positiveButton->onClick.Invoke();
    EXPECT_TRUE(system().isHiding());
    EXPECT_TRUE(messenger_->autoreconnect);
    RunFor(1);
    EXPECT_EQ(menuLoads, 1);
    Engine::SceneManager::Unregister("start");
}

TEST_F(CoreStatusTest, TheForcedUpgradeLinkOpensTheStorePageAndTheDialogStays)
{
    FE::Core& core = Boot(false);
    core.OnForceUpgradeClient();
    ASSERT_TRUE(SystemShows("force upgrade"));
    EXPECT_TRUE(core.showingUpgradeMessage());
    system().OnPositiveAction();
    EXPECT_EQ(Device::OpenedURLs(),
              std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.holdout.game"});
    // The flag and the dialog part here: the flag clears with the button's action while the dialog
    // stays up, so the flag does not tell whether the dialog is visible.
    EXPECT_FALSE(core.showingUpgradeMessage());
    EXPECT_TRUE(SystemShows("force upgrade"));
}

TEST_F(CoreStatusTest, ADisabledAccountDisconnectsShowsItsDialogAndStopsTheCore)
{
    FE::Core& core = Boot(false);
    RunFor(1);
    // Only the profile's field changes and no handler is called; the core has to notice it by
    // itself within the next second.
    PlayerProfile::instance()->accountEnabled = false;
    RunFor(1);
    EXPECT_TRUE(SystemShows("account disabled"));
    EXPECT_EQ(SystemText(), "Account Disabled: This account has been disabled.");
    EXPECT_FALSE(core.enabled());
    EXPECT_FALSE(messenger_->autoreconnect);
    // Exact equality works for this float because a stopped core leaves it untouched. The 40 s
    // match the span in which the device limit test expects a refresh to happen.
    const float timer = core.energyRefreshTimer;
    RunFor(40);
    EXPECT_EQ(core.energyRefreshTimer, timer) << "no more energy refreshes";
    EXPECT_FALSE(core.showingNetworkError()) << "and no network notice";
    EXPECT_TRUE(SystemShows("account disabled"));
}

TEST_F(CoreStatusTest, AServerErrorCodeOpensTheGeneralDialogThatItsButtonCloses)
{
    Boot(false);
    // No time runs between the signal and the checks, so the dialog has to open within the call
    // itself.
    PlayerProfile::instance()->OnErrorCodeReceived.Raise("ERR_NOT_ENOUGH_ENERGY");
    ASSERT_TRUE(general().isShowing());
    EXPECT_EQ(general().context(), "server error");
    EXPECT_EQ(general().title->text(), "Error");
    general().positiveButton->onClick.Invoke();
    EXPECT_TRUE(general().isHiding());
}

TEST_F(CoreStatusTest, AConnectionLostAfterTheBootShowsPleaseWaitOnTheSecondFrameUntilItIsBack)
{
    FE::Core& core = Boot(false);
    RunFor(1);
    // Refusal comes before the disconnect; the other way round, a reconnection could succeed
    // before the core shows anything.
    core_->RefuseConnections(true);
    messenger_->ForceDisconnect();
    // Stops as soon as the messenger reports the loss, because the two checks that follow hold
    // only for that first frame.
    ASSERT_TRUE(RunUntil([this] { return !messenger_->connected(); }, 1));
    // The first frame only marks the no-connection state: nothing shows to be refilled.
    EXPECT_TRUE(core.showingFatalError());
    EXPECT_TRUE(system().isHiding());
    RunFor(0.1);
    ASSERT_TRUE(SystemShows("network disconnect"));
    EXPECT_EQ(SystemText(), "Please Wait: Connecting to the server...");
    RunFor(60);
    // More than 7 means that attempt 8 has been made, the one at which a boot changes to the "No
    // Connection" text. The unchanged text below shows that this change belongs to the boot alone.
    EXPECT_GT(messenger_->connectionAttempts(), 7);
    EXPECT_EQ(SystemText(), "Please Wait: Connecting to the server...")
        << "the no-connection texts do not come in this case";

    core_->RefuseConnections(false);
    ASSERT_TRUE(RunUntil([this] { return messenger_->connected(); }, 10));
    RunFor(0.2);
    EXPECT_TRUE(system().isHiding());
    EXPECT_FALSE(core.showingNetworkError());
    EXPECT_FALSE(core.showingFatalError());
}

TEST_F(CoreStatusTest, ABootWithoutAConnectionWaitsThreeAttemptsThenPleaseWaitThenNoConnection)
{
    // Set before the core starts so that no early attempt gets through. StartCore is used because
    // Boot would wait for a ready point that cannot come while connections are refused.
    core_->RefuseConnections(true);
    FE::Core& core = StartCore(false);
    std::vector<std::pair<int, std::string>> seen;  // attempts at each change of the texts
    std::string last;
    // The condition doubles as a recorder: at each check it compares the visible text with the
    // last one and notes only changes. A hidden dialog counts as an empty text, equal to the
    // starting value of last, so the silent beginning adds no entry.
    const bool connected = RunUntil(
        [&]
        {
            const std::string now = system().isShowing() ? SystemText() : std::string();
            if (now != last)
            {
                seen.emplace_back(messenger_->connectionAttempts(), now);
                last = now;
            }
            // Ten lies past the 8 attempts of the last expected text, so both texts are recorded
            // before the server accepts again.
            if (messenger_->connectionAttempts() >= 10)
            {
                core_->RefuseConnections(false);
            }
            // Evaluated after the recording, so the change to the empty text is stored before the
            // wait ends.
            return core.ready && system().isHiding();
        },
        120);
    ASSERT_TRUE(connected);
    ASSERT_EQ(seen.size(), 3u);
    // Attempts 1 to 3 pass in silence and the fourth brings the first text; the second text comes
    // at 8.
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{4, "Please Wait: Connecting to the server..."}));
    EXPECT_EQ(seen[1],
              (std::pair<int, std::string>{
                  8, "No Connection: Unable to connect to the server. Check your internet "
                     "connection."}));
    EXPECT_EQ(seen[2].second, "") << "both go when the session opens";
}

}  // namespace
