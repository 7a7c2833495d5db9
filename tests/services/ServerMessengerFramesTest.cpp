// The messenger's reading of frames and its queue rules, over a recording transport that
// opens at once and lets the test hand any frame back in any order.
#include <gtest/gtest.h>

#include "platform/json/Json.h"
#include "services/MessengerFixture.h"
#include "services/RequestTag.h"

using Kv4::ParseNode;
using Kv4::ServerMessenger;

namespace
{
class RecordingConnection final : public Kv4::ServerConnection
{
public:
    void Connect() override
    {
        ++connects;
        // The state changes before the event is raised, so a listener that asks IsOpen while
        // handling it already gets true. Close keeps the same order.
        state = 1;
        DoOpen();
    }
    void Close() override
    {
        state = 3;
        DoClose();
    }
    void Send(const std::string& message) override { sent.push_back(message); }
    bool IsOpen() override { return state == 1; }
    bool IsClosed() override { return state == 3; }
    bool IsConnecting() override { return state == 0; }
    bool IsClosing() override { return false; }
    // Plays the server's part: the frame goes to the message listeners during this call, and the
    // test then steps the world to let the messenger act on it.
    void Receive(const std::string& frame) { DoMessage(frame); }

    // Read by the four queries above: 0 is connecting, 1 open and 3 closed. Connect goes from 3
    // straight to 1, so a test never has to wait for a connection to open.
    int state = 3;
    int connects = 0;
    std::vector<std::string> sent;
};

// Start must run first in each test that uses conn_, because it creates the transport. The fixture
// keeps its own shared pointer so that a test can read sent and connects, and hand in frames,
// while the messenger uses the same object.
class ServerMessengerFrames : public TestSupport::MessengerFixture
{
protected:
    ServerMessenger& Start()
    {
        conn_ = std::make_shared<RecordingConnection>();
        ServerMessenger& m = StartMessenger(conn_);
        Engine::World::Step();  // start, open, handshake sent
        return m;
    }
    // Answers the handshake so the session is ready.
    void AcceptSession()
    {
        // The reply has to carry the number of the handshake it answers, and a reconnection sends
        // a new one, so the number is read back from the sent frames. The sid and ip given here
        // come back in the next handshake.
        conn_->Receive(R"({"id":"kv4session","index":)" + std::to_string(HandshakeIndex()) +
                       R"(,"payload":{"_custom":{"sid":"s1","ver":"2.3.45","ip":"10.0.0.1"}},"ts":)" +
                       std::to_string(kEpoch) + "}");
        Engine::World::Step();
    }
    // Searches from the newest frame backwards, so after a reconnection it finds the latest
    // handshake. Returns -99 if none has been sent.
    int HandshakeIndex() const
    {
        for (auto it = conn_->sent.rbegin(); it != conn_->sent.rend(); ++it)
        {
            if (it->find("\"kv4session\"") != std::string::npos)
            {
                // The 8 is the length of the text "index": with its quotes and colon, so pos is
                // the first digit. stoi stops at the first character that is not part of the
                // number, so the rest of the frame does no harm.
                const auto pos = it->find("\"index\":") + 8;
                return std::stoi(it->substr(pos));
            }
        }
        return -99;
    }
    std::shared_ptr<RecordingConnection> conn_;
};
}  // namespace

TEST_F(ServerMessengerFrames, RepliesInAnyOrderAndMemberOrderMatchByIndex)
{
    ServerMessenger& m = Start();
    AcceptSession();
    EXPECT_TRUE(m.connected());
    EXPECT_EQ(m.serverVersion(), "2.3.45");
    // Both values come from the ver of the handshake reply: 2.3.45 gives 45 as the build and 2.3
    // as the part before it.
    EXPECT_EQ(m.serverBuild(), "45");
    EXPECT_EQ(m.serverVersionMajorMinor(), "2.3");
    std::vector<int> order;
    const int a = m.Send("a", nullptr, [&](const std::string&, const ParseNode::List&) { order.push_back(1); });
    const int b = m.Send("b", nullptr, [&](const std::string&, const ParseNode::List&) { order.push_back(2); });
    Engine::World::Step();
    // The reply to b arrives first and has its payload ahead of index and id, so matching by
    // arrival or by member position would fail here.
    conn_->Receive(R"({"payload":{},"index":)" + std::to_string(b) + R"(,"id":"b"})");
    conn_->Receive(R"({"id":"a","index":)" + std::to_string(a) + R"(,"payload":{"k":1}})");
    Engine::World::Step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));  // delivered in queue order within one pump
    EXPECT_TRUE(m.messageQueue().empty());
}

TEST_F(ServerMessengerFrames, FramesAreSignedAndRequestsWaitForTheSession)
{
    ServerMessenger& m = Start();
    const int index = m.Send("x", nullptr, [](const std::string&, const ParseNode::List&) {});
    Engine::World::Step();
    ASSERT_EQ(conn_->sent.size(), 1u);  // only the handshake leaves before the session
    const std::string& hs = conn_->sent[0];
    // A frame is the JSON text followed directly by its signature, so the last brace marks the
    // border. The signature is computed over everything up to and including that brace and is 8
    // characters long.
    const auto close = hs.rfind('}');
    EXPECT_EQ(hs.substr(close + 1), m.GetRequestHash(hs.substr(0, close + 1)));
    EXPECT_EQ(hs.size() - close - 1, 8u);
    AcceptSession();
    // The first pump with the server clock set also pings (a bare frame, no tag).
    ASSERT_EQ(conn_->sent.size(), 3u);
    EXPECT_EQ(conn_->sent[1], "kv4ping");
    // Cutting the last 8 characters removes the signature. A request with a null payload carries
    // just its id and index.
    EXPECT_EQ(conn_->sent[2].substr(0, conn_->sent[2].size() - 8),
              R"({"id":"x","index":)" + std::to_string(index) + "}");
}

TEST_F(ServerMessengerFrames, ReplyEdgeCases)
{
    ServerMessenger& m = Start();
    AcceptSession();
    std::vector<std::string> pushes;
    m.onPushMessage.Add([&](const std::string& id, const ParseNode::List&) { pushes.push_back(id); });
    int calls = 0;
    const int index = m.Send("q", nullptr, [&](const std::string&, const ParseNode::List&) { ++calls; });
    Engine::World::Step();
    // No payload: ignored entirely, its time stamp too.
    const auto before = Kv4::TimeHelper::serverTime();
    conn_->Receive(R"({"id":"q","index":)" + std::to_string(index) + R"(,"ts":5})");
    // Unmatched reply with a time stamp still sets the clock.
    conn_->Receive(R"({"id":"zz","index":999,"payload":{},"ts":)" + std::to_string(kEpoch + 777) + "}");
    // Index -1 with an id is a push; with an empty id it is an unknown reply.
    conn_->Receive(R"({"id":"kv4sync","index":-1,"payload":{"a":1}})");
    conn_->Receive(R"({"id":"","index":-1,"payload":{}})");
    conn_->Receive("not json at all");
    Engine::World::Step();
    EXPECT_NE(Kv4::TimeHelper::serverTime(), before);
    EXPECT_EQ(Kv4::TimeHelper::serverTime(), kEpoch + 777);
    // The one frame with q's index had no payload, so the request is still unanswered and its
    // callback has not run.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pushes, std::vector<std::string>{"kv4sync"});
    // The log names a reply as id, colon, index, which is why the empty id below shows up as
    // ":-1".
    EXPECT_TRUE(console_.ContainsError("message not found zz:999"));
    EXPECT_TRUE(console_.ContainsError("message not found :-1"));
}

TEST_F(ServerMessengerFrames, DowngradeErrorDisconnectsRaisesUpgradeAndStillCallsBack)
{
    ServerMessenger& m = Start();
    AcceptSession();
    int upgrades = 0;
    m.onUpgradeClient.Add([&] { ++upgrades; });
    std::string error;
    const int index = m.Send("q", nullptr, [&](const std::string& e, const ParseNode::List&) { error = e; });
    Engine::World::Step();
    // The error comes with an empty payload because a frame that has none is ignored, whatever
    // else it holds.
    conn_->Receive(R"({"id":"q","index":)" + std::to_string(index) +
                   R"(,"payload":{},"error":"ERR_DOWNGRADE_NEEDED"})");
    Engine::World::Step();
    EXPECT_EQ(error, "ERR_DOWNGRADE_NEEDED");
    EXPECT_EQ(upgrades, 1);
    EXPECT_TRUE(conn_->IsClosed());
    const int connects = conn_->connects;
    // The count is taken after the disconnect. A minute is far longer than the usual pause before
    // a new attempt, so an unchanged count means the messenger has stopped trying.
    RunFor(60);
    EXPECT_EQ(conn_->connects, connects);
}

TEST_F(ServerMessengerFrames, StalledFrontClosesAndSendsNothingThatPump)
{
    ServerMessenger& m = Start();
    AcceptSession();
    int calls = 0;
    m.Send("slow", nullptr, [&](const std::string&, const ParseNode::List&) { ++calls; });
    Engine::World::Step();
    // Taken after "slow" has gone out, so it is also the position in sent of the next frame, which
    // must be the new handshake.
    const std::size_t sentBefore = conn_->sent.size();
    // Just past the 15 s after which an unanswered request at the front counts as stalled.
    RunFor(15.2);
    ASSERT_FALSE(m.messageQueue().empty());
    m.Send("later", nullptr, [](const std::string&, const ParseNode::List&) {});
    RunFor(0.5);
    // The half second may already include the reconnection, so either sign of the close is
    // accepted.
    EXPECT_TRUE(conn_->IsClosed() || conn_->connects > 1);
    EXPECT_EQ(calls, 0);  // a stalled request never times out into its callback
    // The stale handshake is not re-sent; the new one goes first, then both requests again.
    ASSERT_TRUE(RunUntil([&] { return conn_->connects > 1; }, 10));
    Engine::World::Step();
    EXPECT_EQ(conn_->sent.size(), sentBefore + 1);  // only the new handshake so far
    AcceptSession();
    // One handshake and two requests were added. "slow" goes out a second time and "later" for the
    // first, in queue order, and both had to wait until the session was accepted.
    EXPECT_EQ(conn_->sent.size(), sentBefore + 3);
    EXPECT_NE(conn_->sent[sentBefore + 1].find("\"slow\""), std::string::npos);
    EXPECT_NE(conn_->sent[sentBefore + 2].find("\"later\""), std::string::npos);
    EXPECT_EQ(m.timesConnected(), 2);
    EXPECT_NE(conn_->sent[sentBefore].find(R"("sid":"s1")"), std::string::npos);
    EXPECT_NE(conn_->sent[sentBefore].find(R"("connectcnt":2)"), std::string::npos);
    EXPECT_NE(conn_->sent[sentBefore].find(R"("ip":"10.0.0.1")"), std::string::npos);
}

TEST_F(ServerMessengerFrames, MaintenanceNoticeWaitsForSentRepliesThenCloses)
{
    ServerMessenger& m = Start();
    AcceptSession();
    std::vector<bool> signals;
    m.onMaintenance.Add([&](bool on) { signals.push_back(on); });
    const int index = m.Send("q", nullptr, [](const std::string&, const ParseNode::List&) {});
    Engine::World::Step();
    // The notice is a bare word, not a JSON frame. At this point q has been sent and waits for its
    // reply, while "held" is queued afterwards and must stay unsent.
    conn_->Receive("maintenance");
    m.Send("held", nullptr, [](const std::string&, const ParseNode::List&) {});
    Engine::World::Step();
    EXPECT_EQ(signals, std::vector<bool>{true});
    EXPECT_TRUE(conn_->IsOpen());  // a sent request still waits
    const std::size_t sent = conn_->sent.size();
    conn_->Receive("maintenance");  // already in maintenance: only logged
    conn_->Receive(R"({"id":"q","index":)" + std::to_string(index) + R"(,"payload":{}})");
    // With q answered no sent request is left to wait for, so the connection may close even though
    // "held" is still queued.
    Engine::World::Step();
    Engine::World::Step();
    EXPECT_TRUE(conn_->IsClosed());
    EXPECT_EQ(conn_->sent.size(), sent);  // "held" was never sent
    EXPECT_EQ(signals, std::vector<bool>{true});
}

TEST_F(ServerMessengerFrames, HeaderWalkIsBounded)
{
    ServerMessenger::ReplyHeader h;
    std::string many = "{";
    // Members m0 to m10000 make 10001 entries ahead of the payload, so the walk gives up before it
    // gets there and Read returns false.
    for (int i = 0; i < 10001; ++i)
    {
        many += "\"m" + std::to_string(i) + "\":1,";
    }
    many += "\"payload\":{}}";
    EXPECT_FALSE(h.Read(many));
    EXPECT_TRUE(console_.ContainsError("OnParse: too many loops: 10001"));
    // Shows how loosely typed values are read: a null error becomes the text "null", the quoted
    // index "12" becomes 12, and the ts of 3.9 is cut to 3. The payload is kept as an offset into
    // the frame: the opening brace is at 0, the quoted name fills 1 to 9, the colon is at 10 and
    // the payload's own brace at 11.
    EXPECT_TRUE(h.Read(R"({"payload":{"x":"\u00e9"},"error":null,"index":"12","ts":3.9})"));
    EXPECT_EQ(h.error, "null");
    EXPECT_EQ(h.index, 12);
    EXPECT_EQ(h.timestamp, 3);
    EXPECT_EQ(h.payload, 11);
    EXPECT_FALSE(h.Read("[1,2]"));
}

TEST_F(ServerMessengerFrames, NoInternetMeansNoAttempt)
{
    Device::Facts f = Device::GetFacts();
    f.reachability = Device::Reachability::NotReachable;
    // Set before Start, so that the first attempt already finds the device offline.
    Device::SetFacts(f);
    ServerMessenger& m = Start();
    RunFor(12);
    EXPECT_EQ(conn_->connects, 0);
    EXPECT_EQ(m.connectionAttempts(), 0);
    f.reachability = Device::Reachability::ViaCarrierDataNetwork;
    Device::SetFacts(f);
    // Long enough for one more try at the usual 5 s pace, which now finds a network. Mobile data
    // counts as connected but is reported as wifi 0.
    RunFor(6);
    EXPECT_EQ(conn_->connects, 1);
    ASSERT_FALSE(conn_->sent.empty());
    EXPECT_NE(conn_->sent.back().find(R"("wifi":0)"), std::string::npos);
}

TEST_F(ServerMessengerFrames, LocalServerSwitchIsHonouredOnlyWithDeveloperSwitches)
{
    struct Case
    {
        bool developer;
        const char* stored;  // null: the default local address
        const char* expected;
    };
    const Case cases[] = {
        {false, nullptr, "wss://"},
        {false, "ws://203.0.113.7:9001", "wss://"},
        {true, nullptr, "ws://127.0.0.1:9001"},
        {true, "wss://dev.example:9443", "wss://dev.example:9443"},
        {true, "ws://203.0.113.7:9001", "ws://203.0.113.7:9001"},  // the user chose it
        {true, "http://203.0.113.7/", "wss://"},
    };
    for (const Case& c : cases)
    {
        BuildVersion::Set("developerSwitches", c.developer ? "true" : "false");
        ServerMessenger::SetUseLocalServer(true);
        if (c.stored != nullptr)
        {
            ServerMessenger::SetLocalServerAddress(c.stored);
        }
        else
        {
            // Preferences outlast a pass of the loop, so the address stored by an earlier case has
            // to be deleted to get the default.
            Prefs::DeleteKey(BuildVersion::GetStreamUniqueKey("shared:localserveraddress"));
        }
        Engine::World::Reset();
        auto* go = Engine::GameObject::Create("services");
        go->AddComponent<ServerMessenger>();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the address begins with the expected text.
        EXPECT_EQ(ServerMessenger::serverAddress().rfind(c.expected, 0), 0u)
            << ServerMessenger::serverAddress() << " for " << (c.stored ? c.stored : "default");
        EXPECT_EQ(ServerMessenger::localServer(), std::string(c.expected) != "wss://");
    }
}

// A resume proves the secret the server gave with the session and never sends it back; each
// resume takes a higher number; a session handed out without a secret is resumed by nobody.
TEST_F(ServerMessengerFrames, ResumeProvesTheSessionSecretWithARisingNumber)
{
    ServerMessenger& m = Start();
    // Returns the payload of the newest handshake, or an empty value if there is none or it does
    // not parse. The 8 signature characters are cut off first because they are not part of the
    // JSON.
    const auto handshake = [&]
    {
        for (auto it = conn_->sent.rbegin(); it != conn_->sent.rend(); ++it)
        {
            if (it->find("\"kv4session\"") != std::string::npos)
            {
                const std::optional<::Json::Value> v = ::Json::Parse(it->substr(0, it->size() - 8));
                return v && v->Find("payload") != nullptr ? *v->Find("payload") : ::Json::Value();
            }
        }
        return ::Json::Value();
    };
    const auto answer = [&](const std::string& custom)
    {
        conn_->Receive(R"({"id":"kv4session","index":)" + std::to_string(HandshakeIndex()) +
                       R"(,"payload":{"_custom":{)" + custom + "}}}");
        Engine::World::Step();
    };
    // Drops the connection from the transport's side, then waits past the 5 s retry pause so that
    // a new handshake has been sent.
    const auto reconnect = [&]
    {
        conn_->Close();
        RunFor(6);
    };
    EXPECT_EQ(handshake().Find("rn"), nullptr) << "nothing to resume on the first connection";
    answer(R"("sid":"s1","skey":"k1")");
    ASSERT_TRUE(m.connected());

    for (std::int64_t n = 1; n <= 2; ++n)
    {
        reconnect();
        const ::Json::Value hs = handshake();
        ASSERT_NE(hs.Find("rn"), nullptr);
        EXPECT_EQ(*hs.Find("sid")->GetString(), "s1");
        EXPECT_EQ(hs.Find("rn")->GetInt64(), n);
        // The proof depends on the secret, the session id and the number, so the second resume
        // needs a different one from the first. It must still use k1, although the reply to the
        // first resume did not repeat the secret.
        EXPECT_EQ(*hs.Find("sproof")->GetString(), Kv4::SessionProof("k1", "s1", n));
        EXPECT_EQ(conn_->sent.back().find("k1"), std::string::npos) << "the secret stays here";
        answer(R"("sid":"s1")");  // resumed: no new secret
        EXPECT_EQ(m.sessionId(), "s1");
    }

    reconnect();
    // The server answers with another session and no secret. The k1 kept so far belongs to s1 and
    // must be dropped, so the next handshake names s2 without a proof.
    answer(R"("sid":"s2")");
    reconnect();
    EXPECT_EQ(*handshake().Find("sid")->GetString(), "s2");
    EXPECT_EQ(handshake().Find("sproof"), nullptr) << "no proof under the old session's secret";
}
