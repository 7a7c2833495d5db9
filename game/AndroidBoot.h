#pragma once
// The start-up object of the first scene: sets the frame rate, makes sure the build's
// expansion file is on the device (asking for the storage permission and downloading it with a
// progress display when it is not), then loads the menu scene. Off Android, or for a build
// without an expansion file, it loads the menu scene at once.

#include <array>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Engine
{
class GameObject;
}
namespace Kv4
{
class DownloadHelper;
}
namespace UI
{
class Text;
}

namespace FE
{
class AndroidBoot final : public Engine::Component
{
public:
    static constexpr std::string_view kBootScene = "boot";
    static constexpr std::string_view kNextScene = "start";
    static constexpr std::string_view kStoragePermission =
        "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr int kFrameRate = 30;
    static constexpr float kPermissionDelay = 1.4f;
    static constexpr float kDotWait = 0.05f;
    static constexpr float kBriefPause = 1.0f;
    static constexpr double kLongStorageWait = 5.0;

    // Set in the scene: the services template's name, the download component and the screens.
    std::string _servicesPrefab;
    Engine::Handle<Kv4::DownloadHelper> _downloads;
    Engine::Handle<Engine::GameObject> _bootScreen;
    Engine::Handle<Engine::GameObject> _initialScreen;
    Engine::Handle<Engine::GameObject> _downloadScreen;
    Engine::Handle<Engine::GameObject> _errorScreen;
    Engine::Handle<Engine::GameObject> _errorPermissionScreen;
    Engine::Handle<UI::Text> _dlPercentage;

    bool _downloading = false;
    bool _downloaded = false;
    bool _fatalError = false;
    // One per reported 20 % step.
    std::array<bool, 5> _downloadStages{};

    void OnDownloadProgressCallback(int bytes, int total, int percentage);
    void OnDownloadCompleteCallback(bool success);

    static bool IsDownloadRequired();
    static bool HasExternalStoragePermission();
    static bool IsStorageReady(bool readonlySufficient);
    static bool IsNetworkReachable();

    // Properties "servicesPrefab" (a template name) and the screens by child object name:
    // "bootScreen", "initialScreen", "downloadScreen", "errorScreen", "errorPermissionScreen",
    // "dlPercentage".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    Engine::Routine Boot();
    Engine::Routine WaitForObb(bool success);
    void HandleAndroidExternalStoragePermission();
    void PerformDownload();
    void LoadNextScene();
    void SetPercentage(const std::string& text);
    static void Show(const Engine::Handle<Engine::GameObject>& screen, bool show);

    std::array<std::string, 6> screenNames_;
};
}  // namespace FE
