// The stand-in server over wss on loopback: an independent Python client, many concurrent
// clients, and clients that send garbage.

#include "HoldoutPaths.h"
#include "server/WebSocketHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "ServerTestSupport.h"
#include "platform/net/WebSocketClient.h"
#include "server/ServerCore.h"
#include "support/DevCert.h"

using namespace HoldoutServer;
using namespace ServerTest;

namespace
{
std::string Python()
{
    // Debian's interpreter carries python3-websockets; another one on PATH may not.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs a command; its exit code, with its output in `output`.
int RunCommand(const std::string& command, std::string& output)
{
    // Standard error is folded into the pipe so that a failing script's messages reach the test's
    // output. Text is appended to `output`, which is not cleared first.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
    {
        return -1;
    }
    char buf[512];
    // Read to the end before pclose waits for the child; otherwise a child with much output could
    // block on a full pipe.
    while (std::fgets(buf, sizeof buf, pipe) != nullptr)
    {
        output += buf;
    }
    const int status = ::pclose(pipe);
    // A child ended by a signal has no exit code and gives -1, so it cannot pass for a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One client over the real transport, counting what comes back.
struct Client
{
    // The transport's callbacks feed the fields below: messages are stored under the mutex and
    // then announced, while error texts are dropped, since tests look at the close event or the
    // ready state instead.
    explicit Client(const std::string& url)
        : ws(url,
             {[this] { Note(); },
              [this](const std::string& m)
              {
                  {
                      std::lock_guard lock(mutex);
                      messages.push_back(m);
                  }
                  changed.notify_all();
              },
              [](const std::string&) {}, [this] { closed = true, Note(); }},
             Options())
    {
    }
    static Net::WebSocketClientOptions Options()
    {
        Net::WebSocketClientOptions o;
        // Names the certificate file to trust, since the host under test presents the development
        // certificate.
        o.caFile = TestSupport::GetDevCert().caFile;
        o.connectTimeout = std::chrono::seconds(10);
        return o;
    }
    void Note() { changed.notify_all(); }
    // The count covers the client's whole life. After a handshake its reply is message 1, so the
    // answer to the first request is message 2.
    bool WaitForMessages(std::size_t n, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return messages.size() >= n; });
    }
    bool WaitForClose(std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return closed.load(); });
    }
    std::string Last()
    {
        std::lock_guard lock(mutex);
        return messages.empty() ? std::string() : messages.back();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::atomic<bool> closed{false};
    // Last, so that its I/O thread has stopped before the fields above are gone.
    Net::WebSocketClient ws;
};

class WebSocketHostTest : public ::testing::Test
{
protected:
    // Prepares the settings but starts nothing, so a test can still change limits before it calls
    // Start.
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::GetDevCert().ok);
        // The process id keeps test processes running side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-wshost-test-" + std::to_string(::getpid()));
        settings_ = ShippedSettings();
        // Port 0 lets the system pick a free port; Url asks the running host which one it got.
        settings_.port = 0;
        settings_.certFile = TestSupport::GetDevCert().certFile;
        settings_.keyFile = TestSupport::GetDevCert().keyFile;
        settings_.clientLogFile = (folder_ / "client.log").string();
        salt_ = SaltFor(settings_);
    }
    void Start()
    {
        // The core and its commands are set up before the host listens, so no client can reach a
        // server that lacks them. Tests that use core_ or host_ must call Start first.
        core_ = std::make_unique<ServerCore>(settings_);
        core_->RegisterCommand("echo",
                               [this](const CommandRequest& r)
                               {
                                   // The test thread reads these tallies while the host is still
                                   // running, so the command and the tests share mutex_.
                                   std::lock_guard lock(mutex_);
                                   ++echoed_[Str(r.payload, "text")];
                                   CommandReply reply;
                                   Json::Value custom;
                                   custom.Set("text", Str(r.payload, "text"));
                                   reply.payload.Set("_custom", custom);
                                   return reply;
                               });
        core_->RegisterCommand("count",
                               [this](const CommandRequest& r)
                               {
                                   // Each request is known by client and request number. A failed
                                   // insert means the same pair has run before, and twice_ counts
                                   // it.
                                   const auto key =
                                       std::make_pair(Int(r.payload, "c"), Int(r.payload, "n"));
                                   std::lock_guard lock(mutex_);
                                   if (!counted_.insert(key).second)
                                   {
                                       ++twice_;
                                   }
                                   return CommandReply{};
                               });
        host_ = std::make_unique<WebSocketHost>(*core_);
        ASSERT_TRUE(host_->Start());
    }
    void TearDown() override
    {
        // The host goes first because it was built on a reference to the core. Doing it here also
        // stops the commands before mutex_ and the tallies go: they are declared after host_, so
        // they would otherwise be destroyed ahead of it.
        host_.reset();
        core_.reset();
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of the test.
        std::filesystem::remove_all(folder_, ec);
    }
    std::string Url(const std::string& host = "localhost") const
    {
        return "wss://" + host + ":" + std::to_string(host_->port()) + "/";
    }
    // Connects and completes a handshake.
    void Session(Client& c)
    {
        // The next line expects an open connection as soon as Connect returns. A fatal assertion
        // in this helper ends only the helper, not the test that called it.
        c.ws.Connect();
        ASSERT_EQ(c.ws.readyState(), Net::ReadyState::Open);
        const std::size_t before = c.messages.size();
        c.ws.Send(Handshake(1, "", salt_));
        ASSERT_TRUE(c.WaitForMessages(before + 1));
        ASSERT_EQ(Str(Custom(c.Last()), "sid").size(), 32u);
    }
    std::string Echo(int index, const std::string& text)
    {
        // The text is pasted in without escaping, so keep quotes and backslashes out of it.
        return Request("echo", index, "{\"text\":\"" + text + "\"}", salt_);
    }

    std::filesystem::path folder_;
    ServerSettings settings_;
    std::string salt_;
    std::unique_ptr<ServerCore> core_;
    std::unique_ptr<WebSocketHost> host_;
    // Guards echoed_, counted_ and twice_.
    std::mutex mutex_;
    std::map<std::string, int> echoed_;
    std::set<std::pair<std::int64_t, std::int64_t>> counted_;
    int twice_ = 0;
};
}  // namespace

TEST_F(WebSocketHostTest, IndependentPythonClientCompletesTheExchange)
{
    LockedConsoleRecorder quiet;
    Start();
    const std::string script = std::string(HOLDOUT_SOURCE_DIR) + "/tests/server/ws_client_check.py";
    // Shared by both runs below; only the trailing options differ. The salt is passed in so that
    // the script can tag its own frames.
    const std::string base = Python() + " '" + script + "' --port " +
                             std::to_string(host_->port()) + " --salt '" + salt_ + "'";
    std::string output;
    EXPECT_EQ(RunCommand(base + " --ca '" + TestSupport::GetDevCert().caFile + "'", output), 0)
        << output;
    {
        // Exit code 0 shows only that the script was satisfied; these tallies show what the server
        // really ran. Looking up a text that was never echoed yields 0.
        std::lock_guard lock(mutex_);
        EXPECT_EQ(echoed_["once"], 1);
        EXPECT_EQ(echoed_["quiet"], 1);
        EXPECT_EQ(echoed_["forged"], 0);
    }
    std::string untrusted;
    // This run gets no CA file, and exit code 0 here means that the script's own expectation of an
    // untrusted host was met.
    EXPECT_EQ(RunCommand(base + " --expect-untrusted", untrusted), 0) << untrusted;
}

TEST_F(WebSocketHostTest, FiftyClientsEachGetEveryReplyAndNothingRunsTwice)
{
    LockedConsoleRecorder quiet;
    Start();
    constexpr int kClients = 50;
#if defined(__SANITIZE_ADDRESS__)
    // The unoptimised sanitizer build is for finding races, not load: fewer requests each.
    constexpr int kRequests = 200;
#else
    constexpr int kRequests = 1000;
#endif
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 0; c < kClients; ++c)
    {
        clients.push_back(std::make_unique<Client>(Url("127.0.0.1")));
        // All connections are started before any sender thread runs, so the server has to deal
        // with overlapping connects; each thread then finishes its own in Session.
        clients.back()->ws.ConnectAsync();
    }
    std::vector<std::thread> senders;
    for (int c = 0; c < kClients; ++c)
    {
        // `c` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because every thread is joined below.
        senders.emplace_back(
            [&, c]
            {
                Client& client = *clients[static_cast<std::size_t>(c)];
                Session(client);
                for (int n = 0; n < kRequests; ++n)
                {
                    // Sent without waiting for replies, so many requests are in flight at once.
                    // Index 1 went to the handshake, so n = 0 uses index 2 and the last request
                    // uses kRequests + 1.
                    client.ws.Send(
                        Request("count", n + 2,
                                "{\"c\":" + std::to_string(c) + ",\"n\":" + std::to_string(n) + "}",
                                salt_));
                }
            });
    }
    for (auto& t : senders)
    {
        t.join();
    }
    for (int c = 0; c < kClients; ++c)
    {
        Client& client = *clients[static_cast<std::size_t>(c)];
        // One more than the requests, for the handshake reply.
        ASSERT_TRUE(client.WaitForMessages(kRequests + 1)) << "client " << c;
        std::set<std::int64_t> indexes;
        std::lock_guard lock(client.mutex);
        // Starts at 1 to skip the handshake reply.
        for (std::size_t i = 1; i < client.messages.size(); ++i)
        {
            const Json::Value reply = ParseFrame(client.messages[i]);
            EXPECT_EQ(reply.Find("error"), nullptr);
            indexes.insert(Int(reply, "index"));
        }
        // Together the three checks show that no index is missing: with 1000 requests, 1000
        // different integers from 2 to 1001 must be all of them.
        EXPECT_EQ(indexes.size(), static_cast<std::size_t>(kRequests));
        EXPECT_EQ(*indexes.begin(), 2);
        EXPECT_EQ(*indexes.rbegin(), kRequests + 1);
    }
    std::lock_guard lock(mutex_);
    // With 1000 requests each, 50 clients make 50000 different pairs. A request that ran twice
    // would not enlarge the set, which is why twice_ is checked as well.
    EXPECT_EQ(counted_.size(), static_cast<std::size_t>(kClients * kRequests));
    EXPECT_EQ(twice_, 0);
}

TEST_F(WebSocketHostTest, GarbageFromOneClientLeavesTheOthersServed)
{
    LockedConsoleRecorder log;
    // Set before Start, which hands the settings to the core. The limit is 65536 bytes, and the
    // short handshake time keeps the wait for the silent socket brief.
    settings_.maxFrameBytes = 64 * 1024;
    settings_.handshakeTimeoutMs = 300;
    Start();
    Client steady(Url());
    Session(steady);

    // A frame that is not JSON is refused and the connection stays usable.
    Client confused(Url());
    confused.ws.Connect();
    // No handshake comes first: the ping is answered without a session, and the pong shows that
    // the connection outlived the bad frame.
    confused.ws.Send("this is not json");
    confused.ws.Send("kv4ping");
    ASSERT_TRUE(confused.WaitForMessages(1));
    EXPECT_EQ(confused.Last(), "kv4pong");

    // Invalid UTF-8 and an oversized frame end only their own connections.
    for (const std::string& frame :
         {std::string("{\"id\":\"\xff\"}"), std::string(100u << 20, '{')})
    {
        // The first frame holds the byte 0xFF, which cannot occur in UTF-8; the second is 100 <<
        // 20 = 104857600 bytes long, far over the limit. Each gets a client of its own because the
        // connection is expected to end.
        Client rude(Url());
        rude.ws.Connect();
        // Checked before sending, so that the close awaited below cannot be a connection that
        // never opened.
        ASSERT_EQ(rude.ws.readyState(), Net::ReadyState::Open);
        rude.ws.Send(frame);
        EXPECT_TRUE(rude.WaitForClose());
    }

    // A client that trickles its upgrade request is dropped after the handshake time.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket slow(io);
    slow.connect({boost::asio::ip::make_address("127.0.0.1"), host_->port()});
    // A plain socket sends three bytes and then nothing, so TLS setup cannot finish and the server
    // has to give up on it.
    boost::asio::write(slow, boost::asio::buffer(std::string("\x16\x03\x01")));

    // Asked after all the bad clients and while the silent socket is still held here. The
    // handshake reply was message 1, so the echo is message 2.
    steady.ws.Send(Echo(2, "steady"));
    ASSERT_TRUE(steady.WaitForMessages(2));
    EXPECT_EQ(Str(Custom(steady.Last()), "text"), "steady");

    timeval tv{5, 0};
    setsockopt(slow.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[16];
    boost::system::error_code ec;
    // Discards whatever the server may send until the connection ends. An orderly close and a
    // reset both count as being dropped.
    while (!ec)
    {
        slow.read_some(boost::asio::buffer(buf), ec);
    }
    EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
        << ec.message();
    EXPECT_TRUE(log.Contains("refused a frame: not a JSON object"));
}

TEST_F(WebSocketHostTest, OperatorSignalsReachOpenConnections)
{
    LockedConsoleRecorder quiet;
    Start();
    Client c(Url());
    Session(c);
    // Both signals arrive as bare words, not JSON, and each is one more message after the
    // handshake reply: the second, then the third.
    core_->AnnounceTuningChange();
    ASSERT_TRUE(c.WaitForMessages(2));
    EXPECT_EQ(c.Last(), "tuning");
    core_->StartMaintenance();
    ASSERT_TRUE(c.WaitForMessages(3));
    EXPECT_EQ(c.Last(), "maintenance");
}

TEST_F(WebSocketHostTest, RefusedConnectionsNeverOpen)
{
    LockedConsoleRecorder log;
    Start();
    // Must follow Start, which creates the core, and come before the client connects.
    core_->RefuseConnections(true);
    Client c(Url());
    c.ws.Connect();
    // The close event comes on the client's I/O thread, possibly just after Connect returns.
    EXPECT_TRUE(c.WaitForClose());
    EXPECT_EQ(c.ws.readyState(), Net::ReadyState::Closed);
    EXPECT_TRUE(log.Contains("refused a connection from 127.0.0.1"));
}
