/*
 * Runs the first scene's start-up as a coroutine that either loads the menu scene directly or goes
 * through the permission, services and download steps. Awake resolves the screens before Start
 * launches Boot. PerformDownload hands control to the download component, whose completion
 * callback starts WaitForObb; that routine loads the menu scene or, after a failure, waits for the
 * network and calls PerformDownload again. The flags set along this path also decide when the back
 * key quits.
 */
#include "game/AndroidBoot.h"

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "game/GameFlowServices.h"
#include "game/SceneChildren.h"
#include "platform/device/Permission.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/RichText.h"
#include "services/DeviceHelper.h"
#include "services/DownloadHelper.h"
#include "services/Meta.h"

namespace FE
{
namespace
{
// The order is a contract with Awake: the first five names line up by index with its screen list,
// and index 5 names the percentage label. SetSceneProperty stores the child names in the same
// order.
constexpr std::array<std::string_view, 6> kScreenKeys = {
    "bootScreen",  "initialScreen",         "downloadScreen",
    "errorScreen", "errorPermissionScreen", "dlPercentage"};

// Polled by Boot's WaitUntil. A missing instance counts as not started, so the wait also covers
// the time before the services object exists.
bool ServicesStarted()
{
    const Kv4::Meta* meta = Kv4::Meta::Instance();
    return meta != nullptr && meta->Started;
}
}  // namespace

bool AndroidBoot::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "servicesPrefab")
    {
        _servicesPrefab = std::string(value);
        return true;
    }
    return GameFlow::SetChildName(kScreenKeys, screenNames_, key, value);
}

void AndroidBoot::Awake()
{
    Engine::Handle<Engine::GameObject>* screens[] = {
        &_bootScreen, &_initialScreen, &_downloadScreen, &_errorScreen, &_errorPermissionScreen};
    // A handle that is already set wins; the lookup by child name fills the empty ones.
    for (std::size_t i = 0; i < std::size(screens); ++i)
    {
        if (!*screens[i])
        {
            *screens[i] = GameFlow::ChildNamed(*this, screenNames_[i]);
        }
    }
    GameFlow::FindChildComponent(*this, screenNames_[5], _dlPercentage);
    if (!_downloads)
    {
        _downloads = GetComponent<Kv4::DownloadHelper>();
    }

    Engine::Time::SetTargetFrameRate(kFrameRate);
    Input::System::SetMultiTouchEnabled(false);
    Show(_bootScreen, true);
    Show(_initialScreen, false);
    Show(_downloadScreen, false);
    Show(_errorScreen, false);
    Show(_errorPermissionScreen, false);
}

void AndroidBoot::Start()
{
    StartRoutine(Boot());
}

void AndroidBoot::Update()
{
    // None of these flags is set before PerformDownload runs, so the back key is ignored during
    // the boot and permission screens.
    if ((_downloading || _downloaded || _fatalError) && Input::System::backKeyDown())
    {
        Engine::World::Quit();
    }
}

// All three conditions must hold: the build uses an expansion file, the device runs Android, and
// the file is not there yet. Otherwise Boot goes straight to the next scene.
bool AndroidBoot::IsDownloadRequired()
{
    return BuildVersion::useObb() && Kv4::DeviceHelper::RunningOnAndroid() &&
           !Kv4::DeviceHelper::IsObbDownloaded();
}

bool AndroidBoot::HasExternalStoragePermission()
{
    return Device::Permission::HasUserAuthorizedPermission(kStoragePermission);
}

void AndroidBoot::HandleAndroidExternalStoragePermission()
{
    Device::Permission::RequestUserPermission(kStoragePermission);
}

// A read-only mount counts only when the caller merely needs to read, as WaitForObb does after the
// download.
bool AndroidBoot::IsStorageReady(bool readonlySufficient)
{
    const std::string state = Kv4::DeviceHelper::GetExternalStorageState();
    return state == Kv4::DeviceHelper::MEDIA_MOUNTED ||
           (readonlySufficient && state == Kv4::DeviceHelper::MEDIA_MOUNTED_RO);
}

bool AndroidBoot::IsNetworkReachable()
{
    return Kv4::DeviceHelper::IsInternetReachable();
}

Engine::Routine AndroidBoot::Boot()
{
    if (!IsDownloadRequired())
    {
        Kv4::DeviceHelper::InitializeHeap();
        Show(_initialScreen, false);
        LoadNextScene();
        co_return;
    }
    Show(_bootScreen, false);
    Show(_initialScreen, true);
    co_await Engine::WaitForSeconds{kPermissionDelay};

    if (!HasExternalStoragePermission())
    {
        HandleAndroidExternalStoragePermission();
        if (!HasExternalStoragePermission())
        {
            Show(_initialScreen, false);
            Show(_errorPermissionScreen, true);
            co_return;
        }
    }

    // The instance check keeps a second services object from being created. The new one is marked
    // to survive scene loads, because LoadNextScene replaces the whole scene.
    if (!_servicesPrefab.empty() && Kv4::Meta::Instance() == nullptr)
    {
        if (const Engine::GameObject* hub = Engine::Resources::Load(_servicesPrefab))
        {
            Engine::DontDestroyOnLoad(Engine::Instantiate(hub));
        }
        else
        {
            Kv4::Debug::LogErrorf("No services template {0}", _servicesPrefab);
        }
    }
    co_await Engine::WaitUntil{&ServicesStarted};

    Show(_initialScreen, false);
    PerformDownload();
}

// Entered from Boot and again from WaitForObb after a failure, which is why it hides the error
// screen as well as showing the download screen.
void AndroidBoot::PerformDownload()
{
    Show(_downloadScreen, true);
    Show(_errorScreen, false);
    const std::string path = Kv4::DeviceHelper::GetObbPath();
    // Without a target path or a download component no download starts, so no completion callback
    // comes and the retry loop in WaitForObb is not entered.
    if (path.empty() || !_downloads)
    {
        if (!_downloads)
        {
            Kv4::Debug::LogError("The boot has no download component");
        }
        Show(_downloadScreen, false);
        Show(_errorScreen, true);
        _fatalError = true;
        return;
    }
    _downloading = true;
    if (GameFlow::Services::analytics != nullptr)
    {
        GameFlow::Services::analytics->ReportDownloadStart();
    }
    // The callbacks may run after this object is destroyed. They capture a handle and resolve it
    // on each call, where a captured raw pointer would dangle.
    const Engine::Handle<AndroidBoot> self(this);
    _downloads->Download(
        BuildVersion::obbUrl(), path,
        [self](int bytes, int total, int percentage)
        {
            if (AndroidBoot* boot = self.get())
            {
                boot->OnDownloadProgressCallback(bytes, total, percentage);
            }
        },
        [self](bool success)
        {
            if (AndroidBoot* boot = self.get())
            {
                boot->OnDownloadCompleteCallback(success);
            }
        });
}

void AndroidBoot::OnDownloadProgressCallback(int bytes, int total, int percentage)
{
    (void)bytes;
    (void)total;
    SetPercentage(std::to_string(percentage) + "%");
    for (std::size_t i = 0; i < _downloadStages.size(); ++i)
    {
        // Steps run 20, 40, 60, 80, 100. A jump from 15 to 65 percent marks and reports 20, 40 and
        // 60 in one call. The flags are not cleared for a retry, so each step is reported at most
        // once per boot object.
        const int step = static_cast<int>(i + 1) * 20;
        if (percentage >= step && !_downloadStages[i])
        {
            _downloadStages[i] = true;
            if (GameFlow::Services::analytics != nullptr)
            {
                GameFlow::Services::analytics->ReportDownloadProgress(step);
            }
        }
    }
}

void AndroidBoot::OnDownloadCompleteCallback(bool success)
{
    // The follow-up has to wait across frames, which a plain callback cannot do, so it continues
    // as a routine.
    StartRoutine(WaitForObb(success));
}

Engine::Routine AndroidBoot::WaitForObb(bool success)
{
    if (success)
    {
        Kv4::DeviceHelper::InitializeHeap();
        co_await Engine::WaitForSeconds{kBriefPause};
    }
    if (GameFlow::Services::analytics != nullptr)
    {
        GameFlow::Services::analytics->ReportDownloadComplete();
    }
    _downloading = false;
    _downloaded = success;
    Show(_downloadScreen, false);

    if (success)
    {
        const double start = Engine::Time::realtimeSinceStartupAsDouble();
        // Elapsed time affects logging alone: past kLongStorageWait the state is logged, and the
        // loop still ends only once storage is mounted, read-only included. Yielding each pass
        // lets the engine keep running.
        while (!IsStorageReady(true))
        {
            if (Engine::Time::realtimeSinceStartupAsDouble() - start > kLongStorageWait)
            {
                Kv4::Debug::LogErrorf("Long wait for storage. State = {0}",
                                      Kv4::DeviceHelper::GetExternalStorageState());
            }
            co_await Engine::NextFrame{};
        }
        LoadNextScene();
        co_return;
    }

    Show(_errorScreen, true);
    _fatalError = true;
    // The pause comes before the first check, so the error screen stays up for at least kDotWait
    // even when the network is already back.
    do
    {
        co_await Engine::WaitForSeconds{kDotWait};
    } while (!IsNetworkReachable());
    Show(_errorScreen, false);
    // The label still shows the failed attempt's last percentage, so it is reset before the
    // download screen reappears.
    SetPercentage("0%");
    Show(_downloadScreen, true);
    PerformDownload();
}

void AndroidBoot::LoadNextScene()
{
    Engine::SceneManager::LoadScene(kNextScene, Engine::LoadSceneMode::Single);
}

void AndroidBoot::SetPercentage(const std::string& text)
{
    if (UI::Text* label = _dlPercentage.get())
    {
        label->SetText(text);
    }
}

// An empty or destroyed handle is skipped, so a scene may leave out a screen without breaking the
// flow.
void AndroidBoot::Show(const Engine::Handle<Engine::GameObject>& screen, bool show)
{
    if (Engine::GameObject* s = screen.get())
    {
        s->SetActive(show);
    }
}
}  // namespace FE
