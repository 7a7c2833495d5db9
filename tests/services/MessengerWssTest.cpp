// The messenger over its real transport: secure WebSocket to the stand-in on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "server/WebSocketHost.h"
#include "services/MessengerFixture.h"
#include "services/WebSocketConnection.h"
#include "support/DevCert.h"

using Kv4::ParseNode;
using Kv4::ServerMessenger;

namespace
{
// A loopback port that was free a moment ago, so a restarted host can listen on it again.
std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one
    // it was. The socket is closed before returning, so the port is free for the host to bind. On
    // failure the result is 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    return port;
}

// Runs the messenger against a listening host instead of the in-process one. The core is kept
// apart from the host, so a test can destroy the host and start another on the same port while the
// server's memory of earlier requests survives.
class MessengerWss : public TestSupport::MessengerFixture
{
protected:
    void SetUp() override
    {
        // The base runs first because it reloads BuildVersion, which would discard the address and
        // CA file set below. The core it creates is replaced further down.
        MessengerFixture::SetUp();
        ASSERT_TRUE(TestSupport::GetDevCert().ok);
        settings_.requestSecret = BuildVersion::requestSalt();
        port_ = FreeLoopbackPort();
        settings_.port = port_;
        settings_.certFile = TestSupport::GetDevCert().certFile;
        settings_.keyFile = TestSupport::GetDevCert().keyFile;
        settings_.clientLogFile.clear();
        core_ = std::make_unique<HoldoutServer::ServerCore>(settings_);
        // The new core starts without the commands of the base fixture, so "echo" is registered
        // again. This version counts the call and returns an empty reply.
        core_->RegisterCommand("echo",
                               [this](const HoldoutServer::CommandRequest&)
                               {
                                   ++applied_;
                                   return HoldoutServer::CommandReply{};
                               });
        StartHost();
        BuildVersion::Set("serverAddress", "localhost:" + std::to_string(port_));
        BuildVersion::Set("caFile", TestSupport::GetDevCert().caFile);
    }
    void TearDown() override
    {
        // The messenger goes before the host, and the host before the base destroys the core that
        // the host refers to.
        Engine::World::Reset();
        host_.reset();
        MessengerFixture::TearDown();
    }
    void StartHost()
    {
        host_ = std::make_unique<HoldoutServer::WebSocketHost>(*core_);
        ASSERT_TRUE(host_->Start());
        port_ = host_->port();
    }
    // Frames on a short virtual step, each giving the socket's thread a moment, bounded.
    bool Poll(const std::function<bool()>& done, int maxFrames = 20000)
    {
        // Two clocks run here: each pass advances virtual time by one step and real time by at
        // least 200 microseconds. 20000 passes therefore allow at least 4 real seconds for the
        // socket's thread.
        for (int i = 0; i < maxFrames; ++i)
        {
            if (done())
            {
                return true;
            }
            Engine::World::Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // One more look, since the last step may have been the one that satisfied the condition.
        return done();
    }
    // No connection is set, so the messenger has to open its own from the configured server
    // address.
    ServerMessenger& StartOverWss()
    {
        services_ = Engine::GameObject::Create("services");
        services_->AddComponent<Kv4::TimeHelper>();
        messenger_ = services_->AddComponent<ServerMessenger>();
        return *messenger_;
    }

    HoldoutServer::ServerSettings settings_;
    std::unique_ptr<HoldoutServer::WebSocketHost> host_;
    std::uint16_t port_ = 0;
};
}  // namespace

TEST_F(MessengerWss, RequestIsAnsweredOverVerifiedTls)
{
    // A small step stops virtual timeouts from running far ahead of the real handshake: 1000
    // frames are one virtual second.
    Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>(0.001));
    ServerMessenger& m = StartOverWss();
    int calls = 0;
    std::string error = "unset";
    m.Send("echo", nullptr, [&](const std::string& e, const ParseNode::List&) {
        ++calls;
        error = e;
    });
    ASSERT_TRUE(Poll([&] { return calls > 0; }));
    EXPECT_EQ(error, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(ServerMessenger::serverAddress().rfind("wss://", 0), 0u);
}

TEST_F(MessengerWss, WithoutTheLocalCaTheCertificateIsRefused)
{
    BuildVersion::Set("caFile", "");
    Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>(0.001));
    ServerMessenger& m = StartOverWss();
    int calls = 0;
    m.Send("echo", nullptr, [&](const std::string&, const ParseNode::List&) { ++calls; });
    // Reaching a second attempt shows that the first one ended without a session; checking
    // straight away would pass before the handshake had been tried.
    Poll([&] { return m.connectionAttempts() >= 2; }, 20000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(m.connected());
    EXPECT_EQ(applied_, 0);
}

TEST_F(MessengerWss, ServerKilledMidRequestAndRestartedGetsEachCallbackOnce)
{
    Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>(0.005));
    ServerMessenger& m = StartOverWss();
    ASSERT_TRUE(Poll([&] { return m.connected(); }));
    int disconnects = 0;
    m.onDisconnect.Add([&] { ++disconnects; });
    core_->DelayReplies(60000);  // the replies are still on the server when it dies
    std::vector<int> calls(3, 0);
    std::vector<int> indexes;
    for (int i = 0; i < 3; ++i)
    {
        indexes.push_back(
            m.Send("echo", nullptr, [&, i](const std::string&, const ParseNode::List&) { ++calls[i]; }));
    }
    // All three requests must be outstanding before the host goes, otherwise nothing would need to
    // be sent again.
    ASSERT_TRUE(Poll([&] { return m.GetPendingMessagesCount() == 3; }));
    // Drops the host but not the core, which still knows the commands it has applied.
    host_.reset();
    core_->DelayReplies(0);
    ASSERT_TRUE(Poll([&] { return disconnects > 0; }));
    StartHost();
    ASSERT_TRUE(Poll([&] { return calls[0] && calls[1] && calls[2]; }));
    // The condition can't be met, so this just runs 400 more frames, 2 virtual seconds, in which a
    // second callback would show up.
    Poll([] { return false; }, 400);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1}));
    // Once at the start and once after the restart.
    EXPECT_EQ(m.timesConnected(), 2);
    EXPECT_TRUE(m.messageQueue().empty());
    EXPECT_EQ(applied_, 3);  // the re-sent copies were not applied again
    EXPECT_LT(indexes[0], indexes[1]);
}
