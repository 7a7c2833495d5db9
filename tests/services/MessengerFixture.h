/*
 * Builds a complete client and server in one process, with time moving only as frames are stepped.
 * SetUp resets the static state of the engine, device, preferences and build settings, then
 * creates a server core with two test commands. A test calls StartMessenger to create the client
 * side and then advances frames with RunUntil or RunFor. TearDown takes things apart from the
 * client towards the server, because the connection refers to the core.
 */
#pragma once
// A services object (clock, messenger, statistics) on the virtual clock against the stand-in
// server's in-process host, with a temporary user data folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/BuildVersion.h"
#include "foundation/ClientStats.h"
#include "foundation/TimeHelper.h"
#include "platform/device/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "server/InProcessHost.h"
#include "server/ServerCore.h"
#include "services/DeviceHelper.h"
#include "services/ServerMessenger.h"
#include "support/ConsoleRecorder.h"

namespace TestSupport
{
class MessengerFixture : public ::testing::Test
{
protected:
    static constexpr double kStep = 0.1;  // seconds per frame
    // Milliseconds. The server's clock starts here, so timestamps are the same on each run.
    static constexpr std::int64_t kEpoch = 1760000000000;

    void SetUp() override
    {
        // The process id and the test name together keep tests that run in parallel processes out
        // of each other's folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-msg-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        Device::ReloadBackupStore();
        BuildVersion::Reload();
        Engine::World::Reset();
        Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>(kStep));
        Kv4::TimeHelper::ResetState();
        Kv4::DeviceHelper::ResetCaches();
        // Starts from the detected facts and fixes the id, model and network state, so the results
        // don't depend on the machine running the tests.
        Device::Facts facts = Device::DetectedFacts();
        facts.androidId = "0123456789abcdef";
        facts.deviceModel = "SM-G960F";
        facts.reachability = Device::Reachability::ViaLocalAreaNetwork;
        Device::SetFacts(facts);

        HoldoutServer::ServerSettings settings;
        // Client and server have to share this value for the server to accept signed requests.
        settings.requestSecret = BuildVersion::requestSalt();
        settings.clientLogFile.clear();
        core_ = std::make_unique<HoldoutServer::ServerCore>(settings);
        core_->SetClock(
            [] {
                // Server time follows the virtual clock: 2.5 seconds after start it reads kEpoch +
                // 2500.
                return kEpoch + static_cast<std::int64_t>(
                                    Engine::Time::realtimeSinceStartupAsDouble() * 1000.0);
            });
        core_->RegisterCommand("echo",
                               [this](const HoldoutServer::CommandRequest& r)
                               {
                                   // Counts the times the command really ran on the server, which
                                   // can differ from the number of frames sent when a request is
                                   // repeated.
                                   ++applied_;
                                   HoldoutServer::CommandReply reply;
                                   reply.payload.Set("echo", Json::Value(r.payload));
                                   return reply;
                               });
        core_->RegisterCommand("fail",
                               [](const HoldoutServer::CommandRequest&)
                               {
                                   HoldoutServer::CommandReply reply;
                                   reply.error = "ERR_TEST";
                                   return reply;
                               });
    }

    void TearDown() override
    {
        // The world goes first because its messenger holds the connection, and the connection
        // holds a reference to the core. Destroying the core earlier would leave that reference
        // dangling.
        Engine::World::Reset();
        connection_.reset();
        core_.reset();
        Device::ResetFacts();
        Kv4::DeviceHelper::ResetCaches();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        std::filesystem::remove_all(dir_);
    }

    // The services object with a transport; `connection` null uses the in-process host.
    Kv4::ServerMessenger& StartMessenger(std::shared_ptr<Kv4::ServerConnection> connection = {})
    {
        services_ = Engine::GameObject::Create("services");
        services_->AddComponent<Kv4::TimeHelper>();
        stats_ = services_->AddComponent<Kv4::ClientStats>();
        messenger_ = services_->AddComponent<Kv4::ServerMessenger>();
        if (!connection)
        {
            // Also kept in connection_, so a test can reach the host directly. When the caller
            // brings a transport, connection_ stays null.
            connection_ = std::make_shared<HoldoutServer::InProcessConnection>(*core_, "127.0.0.1");
            connection = connection_;
        }
        messenger_->SetConnection(connection);
        messenger_->SetClientStats(stats_);
        return *messenger_;
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 60)
    {
        // Seconds are turned into frames by truncation: 60 gives 600 and 0.25 gives 2. This
        // assumes the kStep clock; a test that installs another step gets a different span of
        // time.
        return Engine::World::RunUntil(done, static_cast<int>(seconds / kStep));
    }
    void RunFor(double seconds) { Engine::World::RunFrames(static_cast<int>(seconds / kStep)); }

    std::filesystem::path dir_;
    ConsoleRecorder console_;
    std::unique_ptr<HoldoutServer::ServerCore> core_;
    std::shared_ptr<HoldoutServer::InProcessConnection> connection_;
    // These pointers are not owned here. They belong to the engine world and must not be used
    // after World::Reset.
    Engine::GameObject* services_ = nullptr;
    Kv4::ClientStats* stats_ = nullptr;
    Kv4::ServerMessenger* messenger_ = nullptr;
    int applied_ = 0;
};

}  // namespace TestSupport
