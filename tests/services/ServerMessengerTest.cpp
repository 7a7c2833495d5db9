/*
 * Runs the messenger against the fixture's server core and checks whole exchanges, from handshake
 * to reply, including lost replies, maintenance and forced upgrades. A test starts the messenger,
 * stages a fault on core_ where it needs one, moves time on with Step, RunFor or RunUntil, and
 * then looks at callbacks, signals and the queue. A request stays queued until its reply arrives,
 * or just until it is sent if it wants none. Where applied_ is checked, it tells how often the
 * server really carried out a request, as opposed to how often one was sent.
 */
#include <gtest/gtest.h>

#include "foundation/Json.h"
#include "services/MessengerFixture.h"

using Kv4::ParseNode;
using Kv4::ServerMessenger;

namespace
{
class ServerMessengerHost : public TestSupport::MessengerFixture
{
};

// Looks up key inside the payload's "echo" object and returns its value as text; a number is
// written in decimal, so 1 gives "1". The result is empty if either name is absent, which lets a
// test wait for a non-empty value.
std::string EchoedValue(const ParseNode::List& payload, const std::string& key)
{
    std::string found;
    ParseNode::IterateNameValues(payload,
                                 [&](std::string_view name, const ParseNode& v)
                                 {
                                     if (name != "echo")
                                     {
                                         return;
                                     }
                                     ParseNode::IterateNameValues(
                                         v.Children(),
                                         [&](std::string_view n, const ParseNode& x)
                                         {
                                             if (n == key)
                                             {
                                                 found = x.IsText() ? std::string(x.Text())
                                                                    : std::to_string(x.Int());
                                             }
                                         });
                                 });
    return found;
}
}  // namespace

TEST_F(ServerMessengerHost, HandshakeThenNamedRequestGetsItsReply)
{
    ServerMessenger& m = StartMessenger();
    int connects = 0;
    m.onConnect.Add([&] { ++connects; });
    // Starts with a text no reply gives, so finding it empty later proves that the callback ran
    // and reported no error.
    std::string error = "unset";
    std::string echoed;
    const int index = m.Send("echo", std::optional<std::string_view>(R"({"a":"hello"})"), 15000,
                             [&](const std::string& e, const ParseNode::List& payload)
                             {
                                 error = e;
                                 echoed = EchoedValue(payload, "a");
                             });
    // Sent before the world has stepped, so it takes the first number, ahead of the handshake. It
    // still waits in the queue until the session is ready.
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(RunUntil([&] { return !echoed.empty(); }));
    EXPECT_EQ(error, "");
    EXPECT_EQ(echoed, "hello");
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(m.connected());
    EXPECT_FALSE(m.sessionId().empty());
    // The count of attempts goes back to zero once a connection succeeds.
    EXPECT_EQ(m.connectionAttempts(), 0);
    EXPECT_TRUE(m.messageQueue().empty());
    EXPECT_GT(Kv4::TimeHelper::now(), kEpoch);  // the replies' "ts" set the server clock
}

TEST_F(ServerMessengerHost, SendBeforeWakeQueuesNothing)
{
    // Built directly and not added to a game object, so it has not been woken. Send then returns
    // 0, which is no request's number, since those start at 1.
    ServerMessenger detached;
    EXPECT_EQ(detached.Send("echo", nullptr, [](const std::string&, const ParseNode::List&) {}), 0);
    EXPECT_TRUE(detached.messageQueue().empty());
}

TEST_F(ServerMessengerHost, ErrorReplyReachesCallbackAndIsLogged)
{
    ServerMessenger& m = StartMessenger();
    std::string error;
    m.Send("fail", nullptr, [&](const std::string& e, const ParseNode::List&) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "ERR_TEST");
    EXPECT_TRUE(console_.ContainsError("error for message fail - ERR_TEST"));
    // An ordinary error stays with its request: it reaches the callback and the log but does not
    // put the messenger into its upgrade state.
    EXPECT_FALSE(m.upgradeClient());
}

TEST_F(ServerMessengerHost, NoReplyRequestLeavesQueueWhenSent)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    // A null callback is what makes this a request without a reply: the frame is marked noreply
    // and leaves the queue in the step that sends it, since there is nothing to wait for. The
    // queue is inspected before that step, while the entry still exists.
    const int index = m.Send("echo", std::optional<std::string_view>("{}"), 15000, nullptr);
    ASSERT_EQ(m.messageQueue().size(), 1u);
    EXPECT_NE(m.messageQueue()[0]->sentMsg.find("\"noreply\":true"), std::string::npos);
    EXPECT_EQ(m.messageQueue()[0]->hash.size(), 8u) << "signed like every frame";
    Engine::World::Step();
    EXPECT_TRUE(m.messageQueue().empty());
    RunFor(1);
    // The server did carry the request out, so leaving the queue early did not mean losing it.
    EXPECT_EQ(applied_, 1);
    EXPECT_GT(index, 1);
}

TEST_F(ServerMessengerHost, RequestNumbersRiseAcrossReconnectionsAndResendsKeepThem)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    const std::string firstSession = m.sessionId();
    // The server loses the connection together with the next request's reply (the handshake
    // was the connection's first frame).
    core_->CloseAfterFrames(2);
    int calls = 0;
    std::string echoed;
    const int index = m.Send("echo", std::optional<std::string_view>(R"({"a":"once"})"), 15000,
                             [&](const std::string&, const ParseNode::List& p)
                             {
                                 ++calls;
                                 echoed = EchoedValue(p, "a");
                             });
    Engine::World::Step();
    // Must come after the step that sends the request, so that the cut hits that frame and not the
    // connection made afterwards.
    core_->CloseAfterFrames(0);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    // Allows time for a second reply to the re-sent request, which must not run the callback
    // again.
    RunFor(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(echoed, "once");
    EXPECT_EQ(applied_, 1);  // the re-sent copy was answered from the first reply
    EXPECT_EQ(m.timesConnected(), 2);
    EXPECT_EQ(m.sessionId(), firstSession);
    // Handshake 1, request 2, second handshake 3: the request kept its number.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m.Send("echo", nullptr, nullptr), 4);
}

TEST_F(ServerMessengerHost, StalledRequestClosesConnectionAndIsResentAfterReconnect)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    int disconnects = 0;
    m.onDisconnect.Add([&] { ++disconnects; });
    // Only the first reply is lost, so the copy sent after the reconnection gets its answer.
    core_->DropReplies(1);
    int calls = 0;
    m.Send("echo", nullptr, [&](const std::string&, const ParseNode::List&) { ++calls; });
    // Still short of the 15 s stall limit, so neither a callback nor a disconnect may have
    // happened yet.
    RunFor(14);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(disconnects, 0);
    // The limit has to cover the rest of the stall time, the pause before reconnecting, a new
    // handshake and the second reply.
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }, 30));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(m.timesConnected(), 2);
    // Longer than another full stall period, so a request wrongly left in the queue would show up
    // as a further call or resend.
    RunFor(20);
    EXPECT_EQ(calls, 1);
}

TEST_F(ServerMessengerHost, MaintenanceSlowsReconnectionUntilItEnds)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    std::vector<bool> signals;
    m.onMaintenance.Add([&](bool on) { signals.push_back(on); });
    core_->StartMaintenance();
    ASSERT_TRUE(RunUntil([&] { return !signals.empty(); }, 2));
    EXPECT_TRUE(m.maintenance());
    RunFor(1);
    EXPECT_FALSE(m.connected());
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "maintenance signal received"));
    // Handshakes during maintenance keep the session closed; checks come every 25 s.
    // Over 60 s: two or three checks at the slow pace, not none and not the twelve of the
    // normal 5 s pace.
    // Each check is a handshake the server sees.
    auto handshakes = [&]
    {
        std::size_t n = 0;
        for (const auto& line : console_.lines)
        {
            n += line.text.find(": handshake of version ") != std::string::npos ? 1 : 0;
        }
        return n;
    };
    // Handshakes made before this point are subtracted, so the bounds below apply to the 60 s
    // window alone.
    const std::size_t attempts = handshakes();
    RunFor(60);
    const std::size_t checks = handshakes() - attempts;
    EXPECT_GE(checks, 2u);
    EXPECT_LE(checks, 3u);
    EXPECT_FALSE(m.connected());
    core_->EndMaintenance();
    // The end of maintenance is noticed at the next slow check, which can be 25 s away, so the
    // wait must be longer than that.
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }, 60));
    EXPECT_FALSE(m.maintenance());
    // Only the first and last signals are fixed: true when maintenance began and false when it
    // ended.
    ASSERT_GE(signals.size(), 2u);
    EXPECT_TRUE(signals.front());
    EXPECT_FALSE(signals.back());
}

TEST_F(ServerMessengerHost, UpgradeDemandStopsReconnectionForGood)
{
    // Set before the messenger starts, so that its very first handshake meets the demand.
    core_->DemandUpgrade("1.05.0000");
    ServerMessenger& m = StartMessenger();
    int upgrades = 0;
    m.onUpgradeClient.Add([&] { ++upgrades; });
    ASSERT_TRUE(RunUntil([&] { return upgrades > 0; }, 5));
    EXPECT_TRUE(m.upgradeClient());
    RunFor(1);
    const int attempts = m.connectionAttempts();
    core_->DemandUpgrade("");
    // A minute would hold about twelve attempts at the normal pace and at least two at the
    // maintenance pace, so an unchanged count means that reconnection has stopped altogether.
    RunFor(60);
    EXPECT_EQ(m.connectionAttempts(), attempts);
    EXPECT_FALSE(m.connected());
    EXPECT_EQ(upgrades, 1);
}

TEST_F(ServerMessengerHost, TuningSignalAndPushedMessagesReachTheirSignals)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    int tuning = 0;
    std::vector<std::string> pushes;
    m.onTuningDataChanged.Add([&] { ++tuning; });
    m.onPushMessage.Add([&](const std::string& id, const ParseNode::List&)
                        { pushes.push_back(id); });
    core_->AnnounceTuningChange();
    Json::Value payload = Json::Value::MakeObject();
    payload.Set("x", Json::Value(1));
    core_->PushToAll("kv4sync", payload);
    RunFor(0.5);
    EXPECT_EQ(tuning, 1);
    // Exactly one entry: the tuning notice has a signal of its own and does not also appear as a
    // pushed message.
    EXPECT_EQ(pushes, std::vector<std::string>{"kv4sync"});
}

TEST_F(ServerMessengerHost, PingEveryFortyFiveSecondsRecordsLatency)
{
    ServerMessenger& m = StartMessenger();
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    // Covers one full 45 s interval with 5 s to spare. No request is sent meanwhile, so the
    // recorded latency is still pending and can be found below.
    RunFor(50);
    bool latency = false;
    for (const auto& metric : stats_->pending())
    {
        latency = latency || metric.id == "client_latency";
    }
    EXPECT_TRUE(latency);
    EXPECT_TRUE(m.connected());
}

TEST_F(ServerMessengerHost, StatsRideOnTheNextRequestOnlyOnceTheSessionIsReady)
{
    ServerMessenger& m = StartMessenger();
    Engine::World::Step();
    // Recorded before the session is ready. The first request must leave it pending, and the one
    // sent after connecting takes it along.
    stats_->RecordStat(Kv4::ClientStats::Stat::Warning, 1);
    m.Send("echo", nullptr, [](const std::string&, const ParseNode::List&) {});
    EXPECT_EQ(m.messageQueue().back()->sentMsg.find("stats"), std::string::npos);
    ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    m.Send("echo", nullptr, [](const std::string&, const ParseNode::List&) {});
    EXPECT_NE(m.messageQueue().back()->sentMsg.find(R"("stats":[["client_warning",1,""]])"),
              std::string::npos);
    // Attaching a statistic to a request also removes it from the pending list, so the next
    // request does not report it again.
    EXPECT_TRUE(stats_->pending().empty());
}

TEST_F(ServerMessengerHost, HandshakeDescribesTheDevice)
{
    std::string handshake;
    core_->RegisterCommand(
        "peek", [](const HoldoutServer::CommandRequest&) { return HoldoutServer::CommandReply{}; });
    ServerMessenger& m = StartMessenger();
    Engine::World::Step();
    ASSERT_FALSE(m.messageQueue().empty());
    // One step has sent the handshake, but it stays at the front of the queue until it is
    // answered, so its text can be read there.
    handshake = m.messageQueue().front()->sentMsg;
    for (const char* member :
         {R"("sid":"")", R"("gid":"wnxq")", R"("build":"0021")", R"("ver":"1.04.0021")",
          R"("devname":"SMG960F")", R"("devid":"0123456789abcdef")", R"("connectcnt":1)",
          R"("android":1)", R"("wifi":1)", R"("env":"production")", R"("screen":{"w":)"})
    {
        EXPECT_NE(handshake.find(member), std::string::npos) << member << " in " << handshake;
    }
    // The address is known only from a server's reply, so a first handshake has none to give. The
    // sid above is empty for the same reason.
    EXPECT_EQ(handshake.find("\"ip\""), std::string::npos);
}
