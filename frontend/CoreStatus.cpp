// The front-end core's status dialogs: what it shows, through the menu controller's system and
// general dialogs, for the server messenger's signals, the connection's state, a disabled
// account and the error codes the profile reports.

#include "frontend/TextHelper.h"
#include "foundation/Debug.h"
#include "frontend/Core.h"
#include "frontend/UIController.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"

namespace FE
{
namespace
{
using Ostrel::UIComponent::UIController;
using Ostrel::UIComponent::UIModal;

std::string GeneralText(std::string_view key)
{
    return TextHelper::GetGeneralText(key);
}

UIModal::Params Dialog(std::string_view titleKey, std::string_view messageKey)
{
    UIModal::Params params;
    params.title = GeneralText(titleKey);
    params.message = GeneralText(messageKey);
    return params;
}

// Null while there is no Meta or it has no messenger, so each caller checks the result.
Kv4::ServerMessenger* Messenger()
{
    Kv4::Meta* meta = Kv4::Meta::Instance();
    return meta != nullptr ? meta->Messenger.get() : nullptr;
}

// Automatic reconnection off and the session closed: the server said this client may not
// play now.
void CloseForGood()
{
    if (Kv4::ServerMessenger* m = Messenger())
    {
        // Switched off before the disconnect, so the closed session is already marked as one not
        // to restore. UpdateNetworkModal reads the same flag and stays quiet, which keeps its
        // notice from joining the dialog that explains the closure.
        m->autoreconnect = false;
        m->Disconnect();
    }
}

// Without a menu controller the call does nothing, and the dialog is not kept for later. The
// context string is the key by which HideSystem finds the dialog again.
void ShowSystem(std::string_view context, const UIModal::Params& params)
{
    if (UIController* menu = UIController::instance())
    {
        menu->ShowSystemModal(std::string(context), params);
    }
}

void HideSystem(std::string_view context)
{
    if (UIController* menu = UIController::instance())
    {
        menu->HideSystemModal(std::string(context));
    }
}
}  // namespace

// Can be called repeatedly: the same messenger is left as it is, and a different one makes the
// subscriptions move over to it.
void Core::SubscribeMessenger()
{
    Kv4::ServerMessenger* m = Messenger();
    if (m == nullptr || subscribed_.get() == m)
    {
        return;
    }
    UnsubscribeMessenger();
    const Engine::Handle<Core> self(this);
    // Wraps a member function in a listener that goes through the handle, so a signal arriving
    // after the core is gone does nothing. The generic arguments let one wrapper serve handlers
    // with and without a bool.
    auto on = [self](auto handler)
    {
        return [self, handler](auto... args)
        {
            if (Core* core = self.get())
            {
                (core->*handler)(args...);
            }
        };
    };
    // The index of each handle must match the one used for the same signal in
    // UnsubscribeMessenger.
    signalHandles_[0] = m->onMaintenance.Add(on(&Core::OnServerMaintenance));
    signalHandles_[1] = m->onUpgradeClient.Add(on(&Core::OnForceUpgradeClient));
    signalHandles_[2] = m->onPlayingOnAnotherDevice.Add(on(&Core::OnPlayingOnAnotherDevice));
    signalHandles_[3] = m->onDeviceLimit.Add(on(&Core::OnDeviceLimitReached));
    subscribed_ = m;
}

void Core::UnsubscribeMessenger()
{
    // Uses the remembered messenger, not the current one, because the handles mean something only
    // to the lists that issued them.
    if (Kv4::ServerMessenger* m = subscribed_.get())
    {
        m->onMaintenance.Remove(signalHandles_[0]);
        m->onUpgradeClient.Remove(signalHandles_[1]);
        m->onPlayingOnAnotherDevice.Remove(signalHandles_[2]);
        m->onDeviceLimit.Remove(signalHandles_[3]);
    }
    subscribed_ = nullptr;
}

Engine::Routine Core::UpgradeSentinel()
{
    while (!ready)
    {
        Kv4::ServerMessenger* m = Messenger();
        // Checking pauses while the upgrade dialog is up. Its button clears the flag, so before
        // the boot is ready a client that still needs the upgrade is shown the dialog again.
        if (m != nullptr && !_showingUpgradeMessage)
        {
            if (m->upgradeClient())
            {
                OnForceUpgradeClient();
            }
            else if (m->maintenance())
            {
                // Reached on every frame while maintenance lasts; the `showingMaintenance` check
                // in the handler keeps it to one dialog.
                OnServerMaintenance(true);
            }
        }
        co_await Engine::NextFrame{};
    }
}

// Acts only on a change: a repeated true opens nothing new, and a false with no dialog recorded is
// ignored.
void Core::OnServerMaintenance(bool required)
{
    if (required)
    {
        if (!showingMaintenance)
        {
            showingMaintenance = true;
            ShowSystem(SERVER_MAINTENANCE_CONTEXT,
                       Dialog("SERVER_MAINTENANCE_TITLE", "SERVER_MAINTENANCE_MSG"));
        }
    }
    else if (showingMaintenance)
    {
        showingMaintenance = false;
        HideSystem(SERVER_MAINTENANCE_CONTEXT);
    }
}

void Core::OnDeviceLimitReached(bool reached)
{
    if (!reached)
    {
        return;
    }
    MetaAnalytics::ReportDeviceRestriction(
        MetaAnalytics::DeviceRestrictionType::DeviceLimitReached);
    CloseForGood();
    ShowSystem(DEVICE_LIMIT_CONTEXT, Dialog("CLIENT_DEVICE_LIMIT_TITLE", "CLIENT_DEVICE_LIMIT_MSG"));
}

void Core::OnPlayingOnAnotherDevice()
{
    MetaAnalytics::ReportDeviceRestriction(MetaAnalytics::DeviceRestrictionType::OtherDevice);
    CloseForGood();
    UIModal::Params params =
        Dialog("CLIENT_ON_ANOTHER_DEVICE_TITLE", "CLIENT_ON_ANOTHER_DEVICE_MSG");
    params.onPositveAction = []
    {
        HideSystem(ANOTHER_DEVICE_CONTEXT);
        if (Kv4::ServerMessenger* m = Messenger())
        {
            // Undoes the switch-off made by CloseForGood, without which automatic reconnection
            // would stay off after the main scene loads.
            m->autoreconnect = true;
        }
        Engine::SceneManager::LoadScene(MAIN_SCENE);
    };
    ShowSystem(ANOTHER_DEVICE_CONTEXT, params);
}

void Core::OnForceUpgradeClient()
{
    const std::string address = GeneralText("CLIENT_UPGRADE_URL_ANDROID");
    UIModal::Params params = Dialog("CLIENT_FORCE_UPGRADE_TITLE", "CLIENT_FORCE_UPGRADE_MSG");
    const Engine::Handle<Core> self(this);
    // The address is captured by value because the button is pressed long after this method
    // returns, and the core through a handle because it may be gone by then.
    params.onPositveAction = [self, address]
    {
        MetaAnalytics::ReportOpenURL(address);
        Device::OpenURL(address);
        if (Core* core = self.get())
        {
            core->_showingUpgradeMessage = false;
        }
    };
    _showingUpgradeMessage = true;
    ShowSystem(FORCE_UPGRADE_CONTEXT, params);
}

void Core::OnAccountDisabled()
{
    CloseForGood();
    ShowSystem(ACCOUNT_DISABLED_CONTEXT,
               Dialog("CLIENT_PROFILE_DISABLED_TITLE", "CLIENT_PROFILE_DISABLED_BODY"));
    SetEnabled(false);
}

void Core::ErrorCodeReceived(const std::string& errorCode)
{
    UIController* menu = UIController::instance();
    if (menu == nullptr)
    {
        return;
    }
    UIModal::Params params;
    params.title = GeneralText("ERROR_TITLE");
    params.message = TextHelper::GetErrorText(errorCode);
    params.onPositveAction = []
    {
        // The controller is looked up again when the button is pressed, since the one that showed
        // the dialog may have been replaced.
        if (UIController* now = UIController::instance())
        {
            now->HideModal(std::string(SERVER_ERROR_CONTEXT));
        }
    };
    menu->ShowModal(std::string(SERVER_ERROR_CONTEXT), params);
}

// Each call takes at most one of three steps: clear the notice, switch to the no-connection text,
// or show please-wait. The two flags record what was done, so a lasting outage does not repeat a
// step every frame.
void Core::UpdateNetworkModal()
{
    const Kv4::ServerMessenger* m = Messenger();
    // Silent when reconnection is off, or when the device limit or maintenance applies, since
    // those cases have their own dialogs. A missing messenger is not quiet in itself: once the
    // boot is ready it counts as a lost connection.
    const bool quiet =
        (m != nullptr && (!m->autoreconnect || m->deviceLimit() || m->maintenance())) ||
        suppressNetworkErrors;
    const int attempts = m != nullptr ? m->connectionAttempts() : 0;
    const bool connected = m != nullptr && m->connected();
    // During the boot, 5 attempts give waiting but still reachable, and 8 give unreachable. After
    // the boot, a lost connection is both at once, whatever the count. Unreachable implies
    // waiting, so the clearing step below cannot run during such an outage.
    const bool waiting = !quiet && (attempts > 3 || (!connected && ready));
    const bool reachable = quiet || (attempts <= 7 && (connected || !ready));
    UIController* menu = UIController::instance();

    // Both flags are reset together, so the next outage starts again from the beginning.
    // `fakeNetworkError` keeps the notice up even when the connection is fine.
    if (!fakeNetworkError && !waiting && (_showingNetworkError || _showingFatalError))
    {
        _showingNetworkError = false;
        _showingFatalError = false;
        HideSystem(NETWORK_DISCONNECT_CONTEXT);
        return;
    }
    if (!reachable && !_showingFatalError)
    {
        if (menu != nullptr)
        {
            menu->ConfigureSystemModal(std::string(NETWORK_DISCONNECT_CONTEXT),
                                       Dialog("MODAL_TITLE_NO_CONNECTION", "UNABLE_TO_CONNECT"));
        }
        _showingFatalError = true;
        return;
    }
    if ((fakeNetworkError || waiting) && !_showingNetworkError)
    {
        if (menu != nullptr)
        {
            menu->OnNetworkError();
        }
        ShowSystem(NETWORK_DISCONNECT_CONTEXT, Dialog("MODAL_TITLE_PLEASE_WAIT", "CONNECTION"));
        _showingNetworkError = true;
    }
}

}  // namespace FE
