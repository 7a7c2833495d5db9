/*
 * Runs the boot object of an Android game frame by frame, from loading its scene until the start
 * scene is active or the boot rests on a permission or error screen. The fixture resets the world
 * around each test, fakes the platform, build settings and storage state, and reads progress from
 * the visible screens and from counts kept by the recorders. Platform and build settings have to
 * be in place before the boot scene is loaded, while fields of the boot itself can still be
 * changed between that load and the next frame. Some tests call the download callbacks directly,
 * others fetch over a loopback HTTP server and therefore also wait on the wall clock.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/BuildVersion.h"
#include "game/AndroidBoot.h"
#include "game/FlowRecorders.h"
#include "game/GameFlowComponents.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/device/Device.h"
#include "platform/device/Permission.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/RichText.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "support/ConsoleRecorder.h"
#include "support/DeviceSandbox.h"
#include "support/LoopbackHttpServer.h"

namespace
{
namespace fs = std::filesystem;
namespace Plugin = Device::Plugin;
using Engine::SceneManager;
using Engine::World;
using FE::AndroidBoot;

// A services template: the hub cannot be copied, so the copy assembles its own.
class ServicesAssembler final : public Engine::Component
{
protected:
    void Awake() override { gameObject()->AddComponent<Kv4::Meta>(); }
};

class AndroidBootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device::Permission::Reset();
        Input::System::Reset();
        World::Reset();
        GameFlow::RegisterComponentTypes();
    }
    // Runs before the fixture's members are destroyed, so the world is torn down while the sandbox
    // and both recorders still exist.
    void TearDown() override
    {
        World::Reset();
        Input::System::Reset();
        Device::Permission::Reset();
    }

    // The device stand-in reports Android; the build has an expansion file not yet there.
    static void OnAndroid()
    {
        Plugin::SetRunningOnAndroid(true);
        // Has to follow the platform switch, so that answers cached under an earlier setting are
        // not used again.
        Kv4::DeviceHelper::ResetCaches();
        BuildVersion::Set("useObb", "true");
    }
    // Loads the first scene; the boot wakes with it (its start runs in the next frame).
    AndroidBoot* LoadBoot()
    {
        const auto op = SceneManager::LoadSceneAsync(AndroidBoot::kBootScene);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers check the returned pointer instead, which is null when the
        // object or its component is missing.
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        Engine::GameObject* object = Engine::GameObject::Find("Boot");
        return object != nullptr ? object->GetComponent<AndroidBoot>() : nullptr;
    }
    static bool InStart() { return SceneManager::GetActiveScene().name() == "start"; }
    // A missing Boot object or screen counts as not shown, so a false result alone does not prove
    // that the screen exists.
    static bool Shown(const char* screen)
    {
        Engine::GameObject* boot = Engine::GameObject::Find("Boot");
        Engine::Transform* t = boot != nullptr ? boot->transform()->Find(screen) : nullptr;
        return t != nullptr && t->gameObject()->activeSelf();
    }
    // Converts game time to frames at 30 a second, the rate the first test expects the boot to
    // set. Adding 0.5 rounds to the nearest frame: 0.9 s gives 27 frames and 0.2 s gives 6.
    static void Seconds(float s) { World::RunFrames(static_cast<int>(s * 30.0f + 0.5f)); }
    // Call before LoadBoot. The hub is marked to survive scene loads, so it is already there when
    // the boot starts and no services template has to be named.
    static void MakeStartedServices()
    {
        Engine::GameObject* hub = Engine::GameObject::Create("services");
        hub->AddComponent<Kv4::Meta>();
        Engine::DontDestroyOnLoad(hub);
    }
    static void SetStorageState(const std::string& state)
    {
        Plugin::SetResult(Plugin::kEnvironmentClass, "getExternalStorageState", state);
    }

    TestSupport::DeviceSandbox sandbox_{"holdout-boot"};
    TestSupport::ConsoleRecorder console_;
    TestSupport::FlowRecorders flow_;
};

// Each case lacks one of the two conditions for a download: the platform is not Android, or the
// build uses no expansion file. Either one must lead to the start scene without a permission
// request.
TEST_F(AndroidBootTest, WithNothingToDownloadStartLoadsAtOnce)
{
    struct Case
    {
        const char* name;
        bool android;
        bool useObb;
    };
    for (const Case c : {Case{"off Android", false, true}, Case{"build without file", true, false}})
    {
        SCOPED_TRACE(c.name);
        // The previous case ended in the start scene, so the next one needs an empty world.
        World::Reset();
        Plugin::SetRunningOnAndroid(c.android);
        Kv4::DeviceHelper::ResetCaches();
        BuildVersion::Set("useObb", c.useObb ? "true" : "false");
        ASSERT_NE(LoadBoot(), nullptr);
        EXPECT_EQ(Engine::Time::targetFrameRate(), 30);
        EXPECT_TRUE(Shown("BootScreen"));
        EXPECT_FALSE(Shown("InitialScreen"));
        EXPECT_TRUE(World::RunUntil(&InStart, 3));
        EXPECT_EQ(Device::Permission::RequestCount(), 0);
        EXPECT_TRUE(Kv4::DeviceHelper::heapInitialized());
    }
}

TEST_F(AndroidBootTest, ProgressReportsEachReachedStepOnceInOrder)
{
    OnAndroid();
    AndroidBoot* boot = LoadBoot();
    ASSERT_NE(boot, nullptr);
    // 15 percent is below the first step, 20. The jump to 65 then reports 20, 40 and 60 together,
    // and neither a repeat nor a fall to 10 reports anything more, though the label still follows
    // the latest value.
    boot->OnDownloadProgressCallback(150, 1000, 15);
    EXPECT_TRUE(flow_.progressSteps.empty());
    boot->OnDownloadProgressCallback(650, 1000, 65);
    EXPECT_EQ(flow_.progressSteps, (std::vector<int>{20, 40, 60}));
    boot->OnDownloadProgressCallback(650, 1000, 65);
    boot->OnDownloadProgressCallback(100, 1000, 10);
    EXPECT_EQ(flow_.progressSteps, (std::vector<int>{20, 40, 60}));
    ASSERT_TRUE(boot->_dlPercentage);
    EXPECT_EQ(boot->_dlPercentage->text(), "10%");
}

TEST_F(AndroidBootTest, SuccessWaitsASecondThenForReadOnlyStorageBeforeStart)
{
    OnAndroid();
    SetStorageState("unmounted");
    AndroidBoot* boot = LoadBoot();
    ASSERT_NE(boot, nullptr);
    // Lets the boot's start run before the completion callback arrives.
    World::Step();
    boot->OnDownloadCompleteCallback(true);
    Seconds(0.9f);
    EXPECT_EQ(flow_.downloadCompletes, 0);  // still in the brief pause
    // 27 + 6 frames make 1.1 s, just past the one-second pause.
    Seconds(0.2f);
    EXPECT_EQ(flow_.downloadCompletes, 1);
    EXPECT_TRUE(boot->_downloaded);

    // The storage wait began about 0.1 s earlier, so the error must be absent after roughly 4.1 s
    // of waiting and present after 5.6 s. It is only a report: the wait goes on and ends once the
    // state changes.
    Seconds(4.0f);
    EXPECT_FALSE(console_.ContainsError("Long wait for storage"));
    Seconds(1.5f);
    EXPECT_TRUE(console_.ContainsError("Long wait for storage. State = unmounted"));
    EXPECT_FALSE(InStart());

    SetStorageState("mounted_ro");
    EXPECT_TRUE(World::RunUntil(&InStart, 3));
}

TEST_F(AndroidBootTest, FullRoadAsksPermissionStartsServicesDownloadsAndLoadsStart)
{
    TestSupport::LoopbackHttpServer server;
    const std::string body(64 * 1024, 'o');
    server.Set("/main.obb", TestSupport::LoopbackHttpServer::Route::Ok(body));
    OnAndroid();
    BuildVersion::Set("obbUrl", server.Url("/main.obb"));
    Engine::Resources::RegisterTemplate(
        "TestServices", [](Engine::GameObject& t) { t.AddComponent<ServicesAssembler>(); });
    const std::string obb = Kv4::DeviceHelper::GetObbPath();
    ASSERT_FALSE(obb.empty());

    AndroidBoot* boot = LoadBoot();
    ASSERT_NE(boot, nullptr);
    // LoadBoot has only woken the boot; its start runs in the Step below, so the template name is
    // set in time.
    boot->_servicesPrefab = "TestServices";
    World::Step();
    EXPECT_TRUE(Shown("InitialScreen"));
    EXPECT_FALSE(Shown("BootScreen"));
    Seconds(1.5f);
    EXPECT_EQ(Device::Permission::RequestCount(), 1);
    ASSERT_NE(Kv4::Meta::Instance(), nullptr);
    World::RunFrames(2);
    EXPECT_EQ(flow_.downloadStarts, 1);
    EXPECT_TRUE(boot->_downloading);

    // The transfer runs on real time; the frames only deliver its results.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!InStart() && std::chrono::steady_clock::now() < deadline)
    {
        World::Step();
        std::this_thread::yield();
    }
    // The loop also ends on its deadline, so this tells an arrival from a timeout.
    ASSERT_TRUE(InStart());
    EXPECT_EQ(flow_.downloadCompletes, 1);
    EXPECT_TRUE(fs::is_regular_file(obb));
    EXPECT_TRUE(Kv4::DeviceHelper::IsObbDownloaded());
}

// Unlike the fatal error in the next test, a refusal leaves the back key without effect, even
// after three seconds of frames.
TEST_F(AndroidBootTest, RefusedPermissionRestsOnItsScreenAndBackDoesNotQuit)
{
    OnAndroid();
    Device::Permission::SetGrantOnRequest(false);
    ASSERT_NE(LoadBoot(), nullptr);
    Seconds(2.0f);
    EXPECT_TRUE(Shown("PermissionErrorScreen"));
    EXPECT_FALSE(Shown("InitialScreen"));
    Input::System::AddBackKeyEvent();
    Seconds(3.0f);
    EXPECT_FALSE(World::quitRequested());
    EXPECT_FALSE(InStart());
}

TEST_F(AndroidBootTest, NoExpansionPathIsFatalAndBackQuits)
{
    OnAndroid();
    // Without a package name no expansion path can be formed. The caches are cleared afterwards so
    // that no path found earlier hides the failure.
    Plugin::SetFailure(Plugin::kCurrentActivity, "getPackageName", "java.lang.SecurityException");
    Kv4::DeviceHelper::ResetCaches();
    MakeStartedServices();
    AndroidBoot* boot = LoadBoot();
    ASSERT_NE(boot, nullptr);
    Seconds(1.6f);
    EXPECT_TRUE(boot->_fatalError);
    EXPECT_TRUE(Shown("ErrorScreen"));
    EXPECT_FALSE(Shown("DownloadScreen"));
    EXPECT_EQ(flow_.downloadStarts, 0);
    Input::System::AddBackKeyEvent();
    World::RunFrames(2);
    EXPECT_TRUE(World::quitRequested());
}

TEST_F(AndroidBootTest, FailedDownloadRetriesOnceTheNetworkIsBack)
{
    TestSupport::LoopbackHttpServer server;
    server.Set("/main.obb", TestSupport::LoopbackHttpServer::Route::Answer(404, "gone"));
    OnAndroid();
    BuildVersion::Set("obbUrl", server.Url("/main.obb"));
    MakeStartedServices();
    AndroidBoot* boot = LoadBoot();
    ASSERT_NE(boot, nullptr);
    Seconds(1.6f);
    ASSERT_EQ(flow_.downloadStarts, 1);

    // Going offline after the download has started, but before its result is taken, holds back the
    // retry, so the error screen can be observed. The loopback server still delivers its 404.
    Device::Facts offline = Device::GetFacts();
    offline.reachability = Device::Reachability::NotReachable;
    Device::SetFacts(offline);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flow_.downloadCompletes == 0 && std::chrono::steady_clock::now() < deadline)
    {
        World::Step();
        std::this_thread::yield();
    }
    // The recorder counts a failed download as a completion too.
    ASSERT_EQ(flow_.downloadCompletes, 1);
    EXPECT_TRUE(Shown("ErrorScreen"));
    Seconds(1.0f);
    EXPECT_EQ(flow_.downloadStarts, 1);  // waits for the network

    // The retry's own 404 is taken on a later frame than its start, so the screens are read
    // on the frame the retry begins.
    Device::ResetFacts();
    // Six frames are 0.2 s, the longest the retry may take to begin once the network is back.
    for (int frame = 0; frame < 6 && flow_.downloadStarts < 2; ++frame)
    {
        World::Step();
    }
    EXPECT_EQ(flow_.downloadStarts, 2);
    EXPECT_FALSE(Shown("ErrorScreen"));
    EXPECT_TRUE(Shown("DownloadScreen"));
    EXPECT_EQ(boot->_dlPercentage->text(), "0%");
}

}  // namespace
