// The protocol core through the in-process host, as the server messenger would use it.

#include "server/InProcessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "ServerTestSupport.h"
#include "server/ServerCore.h"

using namespace HoldoutServer;
using namespace ServerTest;

namespace
{
// Runs a ServerCore in the test's own process with one connection and a recorder of what that
// connection receives. Time stands still unless a test moves now_, and applied_ counts the echo
// handler's runs per text, which is how a test tells a kept reply from a second run.
class InProcessHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run side by side out of each other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-server-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        settings_ = ShippedSettings();
        settings_.clientLogFile = (folder_ / "client.log").string();
        // The salt is derived from the settings and signs the test's requests, so it must come
        // after them and match what the core is given.
        salt_ = SaltFor(settings_);
        MakeCore();
    }
    void TearDown() override
    {
        // The connection was built on a reference to the core, so it has to go first.
        connection_.reset();
        core_.reset();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup cannot fail the
        // test.
        std::filesystem::remove_all(folder_, ec);
    }

    // Also called by tests that change settings_ after SetUp: the core receives the settings at
    // construction, so a new limit needs a new core. Handlers and the clock belong to the core and
    // are set again each time.
    void MakeCore()
    {
        connection_.reset();
        core_ = std::make_unique<ServerCore>(settings_);
        core_->SetClock([this] { return now_.load(); });
        core_->RegisterCommand("echo",
                               [this](const CommandRequest& r)
                               {
                                   // Counted per text, not in total, so one test can follow
                                   // several requests. A text not seen before starts at 0.
                                   ++applied_[Str(r.payload, "text")];
                                   CommandReply reply;
                                   Json::Value custom;
                                   custom.Set("text", Str(r.payload, "text"));
                                   reply.payload.Set("_custom", custom);
                                   return reply;
                               });
        // Stands for a handler that fails, to show that the exception ends in an error reply.
        core_->RegisterCommand("explode",
                               [](const CommandRequest&) -> CommandReply
                               { throw std::runtime_error("boom"); });
        connection_ = std::make_unique<InProcessConnection>(*core_, "198.51.100.7");
        recorder_ = std::make_unique<Recorder>(*connection_);
    }

    // Connects and completes a handshake; returns the session id.
    std::string Session(const std::string& sid = {})
    {
        // An empty sid opens a new session. Otherwise the handshake asks to resume that one and
        // carries the proof from keys_, so the same test object must have taken the session's keys
        // earlier.
        connection_->Connect();
        connection_->Send(Handshake(1, sid, salt_, keys_.Resume(sid)));
        return keys_.Take(recorder_->Last());
    }

    std::string Echo(int index, const std::string& text, bool noReply = false)
    {
        // Serialize adds the quotes and escapes, so a text may hold quotes or line breaks without
        // spoiling the frame.
        return Request("echo", index, "{\"text\":" + Json::Serialize(Json::Value(text)) + "}",
                       salt_, noReply);
    }
    // Sends one frame; the reply it caused, or "" when none came.
    std::string Exchange(const std::string& frame)
    {
        // Replies arrive during Send, so comparing the counts shows whether this frame caused one.
        // If it caused several messages, only the last is returned.
        const std::size_t before = recorder_->Messages().size();
        connection_->Send(frame);
        const auto m = recorder_->Messages();
        return m.size() > before ? m.back() : std::string();
    }

    std::filesystem::path folder_;
    ServerSettings settings_;
    std::string salt_;
    // In milliseconds. Atomic because the core's clock reads it and requests may come from several
    // threads.
    std::atomic<std::int64_t> now_{1700000000000};
    std::map<std::string, int> applied_;
    std::unique_ptr<ServerCore> core_;
    std::unique_ptr<InProcessConnection> connection_;
    std::unique_ptr<Recorder> recorder_;
    SessionKeys keys_;
};
}  // namespace

TEST_F(InProcessHostTest, HandshakeGrantsASessionWithTheReplyMembers)
{
    // Set up before the handshake, so that the lines logged while the session is granted are
    // caught too.
    LockedConsoleRecorder log;
    connection_->Connect();
    EXPECT_TRUE(connection_->IsOpen());
    EXPECT_FALSE(connection_->IsConnecting());
    ASSERT_EQ(recorder_->Count("open"), 1u);

    const Json::Value reply = ParseFrame(Exchange(Handshake(1, "", salt_)));
    EXPECT_EQ(Str(reply, "id"), "kv4session");
    EXPECT_EQ(Int(reply, "index"), 1);
    EXPECT_EQ(Int(reply, "ts"), 1700000000000);
    // Success in a handshake reply is the absence of the member, not an empty value.
    EXPECT_EQ(reply.Find("error"), nullptr);
    const Json::Value custom = *reply.Find("payload")->Find("_custom");
    EXPECT_EQ(Str(custom, "sid").size(), 32u);
    EXPECT_EQ(Str(custom, "ver"), settings_.serverVersion);
    // The address handed to the connection in MakeCore comes back to the client.
    EXPECT_EQ(Str(custom, "ip"), "198.51.100.7");
    EXPECT_EQ(Int(custom, "maintenance"), 0);
    EXPECT_EQ(Str(custom, "upgrade"), "");
    EXPECT_EQ(Str(custom, "skey").size(), 32u);
    // The session id and its secret are keys to the player's replies: they never reach the log.
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find(Str(custom, "sid")), std::string::npos) << line;
        EXPECT_EQ(line.find(Str(custom, "skey")), std::string::npos) << line;
    }
}

TEST_F(InProcessHostTest, PingIsAnsweredWithPongAlsoBeforeTheHandshake)
{
    connection_->Connect();
    // The ping is bare text without JSON, number or tag, so it needs neither a session nor a
    // signature.
    EXPECT_EQ(Exchange("kv4ping"), "kv4pong");
    Session();
    EXPECT_EQ(Exchange("kv4ping"), "kv4pong");
}

TEST_F(InProcessHostTest, NamedRequestIsAnsweredByItsHandler)
{
    Session();
    // The text holds a two-byte and a four-byte character. They count as "?" in the tag but must
    // reach the handler and come back unchanged.
    const Json::Value reply = ParseFrame(Exchange(Echo(2, "caf\xc3\xa9 \xf0\x9f\x98\x80")));
    EXPECT_EQ(Str(reply, "id"), "echo");
    EXPECT_EQ(Int(reply, "index"), 2);
    EXPECT_EQ(Str(*reply.Find("payload")->Find("_custom"), "text"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_EQ(applied_["caf\xc3\xa9 \xf0\x9f\x98\x80"], 1);
}

TEST_F(InProcessHostTest, NoReplyRequestRunsWithoutAnAnswer)
{
    Session();
    // Only forwarded log lines go unsigned: a command without a valid tag never runs.
    EXPECT_EQ(Exchange(Echo(2, "unsigned", true)), "");
    EXPECT_EQ(applied_["unsigned"], 0);
    // Request leaves the tag off when no reply is wanted, so the test appends one: here a
    // well-formed but wrong tag, further down the computed one. A refusal is silent as well, so
    // only applied_ tells the cases apart.
    EXPECT_EQ(Exchange(Echo(3, "tagged", true) + "0a1b2c3d"), "");
    EXPECT_EQ(applied_["tagged"], 0);
    const std::string quiet = Echo(4, "quiet", true);
    EXPECT_EQ(Exchange(quiet + RequestTag(quiet, salt_)), "");
    EXPECT_EQ(applied_["quiet"], 1);
}

// A client waits for the answer to every request it numbered, the ones the server cannot read
// included, first send or resend.
TEST_F(InProcessHostTest, UnreadableRequestIsAnsweredWithAnError)
{
    Session();
    LockedConsoleRecorder log;
    const std::string bodies[] = {
        R"({"id":"echo","index":7,"payload":{"text":NaN}})",
        R"({"id":"echo","index":8,"payload":{"text":-Infinity}})",
        R"({"id":"echo","index":9,"payload":{"text":1e999999x}})",
    };
    for (const std::string& body : bodies)
    {
        // The second round sends the very same frame again, as a client does when an answer is
        // lost; it must get the same error and not silence.
        for (int send = 0; send < 2; ++send)
        {
            // The tag is correct for the body, so the refusal comes from the unreadable value and
            // not from the signature.
            const Json::Value reply = ParseFrame(Exchange(body + RequestTag(body, salt_)));
            EXPECT_EQ(Str(reply, "error"), "ERR_BAD_REQUEST") << body;
            EXPECT_EQ(Str(reply, "id"), "echo") << body;
            // From the start of "index" it is five letters, a quote and a colon to the number,
            // which makes 7; stoi then stops at the comma.
            EXPECT_EQ(Int(reply, "index"), std::stoi(body.substr(body.find("index") + 7))) << body;
        }
    }
    // Asks for an empty map, which works only as long as nothing above looks up a text with [],
    // since that adds an entry.
    EXPECT_TRUE(applied_.empty());
    // Without a readable number there is nothing to answer.
    EXPECT_EQ(Exchange(R"({"id":"echo","index":x,"payload":{}})"), "");
}

TEST_F(InProcessHostTest, BadTagIsRefusedWithAnErrorAndChangesNothing)
{
    Session();
    LockedConsoleRecorder log;
    const std::string good = Echo(5, "x");
    // The tag is the last eight characters; what remains is the signed object.
    const std::string object = good.substr(0, good.size() - 8);
    const std::string otherSecret = std::string(kClientVersion) + "Wrong#12";
    // In turn: a well-formed wrong tag, none, one cut to seven characters, one made with another
    // secret, and one that is not hex.
    const std::string frames[] = {
        object + "00000000",
        object,
        object + good.substr(good.size() - 8, 7),
        object + RequestTag(object, otherSecret),
        object + "ZZZZZZZZ",
    };
    for (const std::string& frame : frames)
    {
        const Json::Value reply = ParseFrame(Exchange(frame));
        EXPECT_EQ(Str(reply, "error"), "ERR_BAD_SIGNATURE") << frame;
        EXPECT_EQ(Int(reply, "index"), 5);
        // Error replies also carry an object as payload, so a client can read its members without
        // checking the type first.
        EXPECT_TRUE(reply.Find("payload")->IsObject());
    }
    EXPECT_EQ(applied_["x"], 0);
    // The log names the command and number, enough to trace a refusal, while the loop below checks
    // that neither the secret nor the right tag is written.
    EXPECT_TRUE(log.Contains("refused request echo:5"));
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find(settings_.requestSecret), std::string::npos) << line;
        EXPECT_EQ(line.find(good.substr(good.size() - 8)), std::string::npos) << line;
    }
    // The same request correctly signed still runs: the refusals left no trace.
    EXPECT_EQ(Str(ParseFrame(Exchange(good)), "error"), "<none>");
    EXPECT_EQ(applied_["x"], 1);
}

TEST_F(InProcessHostTest, NothingButTheHandshakeIsProcessedBeforeIt)
{
    connection_->Connect();
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(1, "early"))), "error"), "ERR_NO_SESSION");
    // A request that wants no reply gets none even when refused.
    EXPECT_EQ(Exchange(Echo(2, "early", true)), "");
    // A handshake signed with the wrong secret must not open a session, which the next echo
    // checks.
    const std::string badHandshake = Handshake(3, "", std::string(kClientVersion) + "Wrong#12");
    EXPECT_EQ(Str(ParseFrame(Exchange(badHandshake)), "error"), "ERR_BAD_SIGNATURE");
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(4, "early"))), "error"), "ERR_NO_SESSION");
    EXPECT_EQ(applied_["early"], 0);
}

TEST_F(InProcessHostTest, ResentRequestIsAppliedOnceAndGetsTheFirstReply)
{
    const std::string sid = Session();
    // The handler still runs and its reply is kept; only the delivery is dropped, as when a
    // connection breaks at that moment.
    core_->DropReplies(1);
    const std::string request = Echo(7, "once");
    EXPECT_EQ(Exchange(request), "");
    EXPECT_EQ(applied_["once"], 1);

    connection_->Close();
    EXPECT_TRUE(connection_->IsClosed());
    EXPECT_EQ(Session(sid), sid);
    // Moves the clock so that the time stamp of the repeated answer can be told from the first
    // one: the content is the kept one, ts is the current time.
    now_ += 5000;
    const Json::Value again = ParseFrame(Exchange(request));
    EXPECT_EQ(Int(again, "index"), 7);
    EXPECT_EQ(Str(*again.Find("payload")->Find("_custom"), "text"), "once");
    EXPECT_EQ(Int(again, "ts"), now_.load());
    EXPECT_EQ(applied_["once"], 1);
    // Counts requests answered from a kept reply.
    EXPECT_EQ(core_->stats().answeredAgain, 1u);

    // Another request under a number already used is refused, not run.
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(7, "other"))), "error"), "ERR_INDEX_REUSED");
    EXPECT_EQ(applied_["other"], 0);
}

TEST_F(InProcessHostTest, ConnectionClosedAfterNFramesLosesTheLastReplyButNotTheWork)
{
    const std::string sid = Session();
    // The handshake already counts as this connection's first frame, so the echo is the second and
    // closes it. The handler runs before the close, but its reply is lost.
    core_->CloseAfterFrames(2);
    const std::string request = Echo(2, "lost");
    EXPECT_EQ(Exchange(request), "");
    EXPECT_TRUE(connection_->IsClosed());
    EXPECT_EQ(recorder_->Count("close"), 1u);
    EXPECT_EQ(applied_["lost"], 1);

    // Zero switches the fault off; left on, the next connection would also close at its second
    // frame.
    core_->CloseAfterFrames(0);
    EXPECT_EQ(Session(sid), sid);
    EXPECT_EQ(Str(Custom(Exchange(request)), "text"), "lost");
    EXPECT_EQ(applied_["lost"], 1);
}

TEST_F(InProcessHostTest, UnknownCommandAndFailingHandlerGetErrorReplies)
{
    Session();
    const Json::Value unknown = ParseFrame(Exchange(Request("no such thing", 2, "{}", salt_)));
    EXPECT_EQ(Str(unknown, "error"), "ERR_UNKNOWN_COMMAND");
    EXPECT_EQ(Int(unknown, "index"), 2);
    EXPECT_TRUE(unknown.Find("payload")->IsObject());
    // The exception stays inside the request: the client gets a general error, and the following
    // request on this connection is still handled.
    EXPECT_EQ(Str(ParseFrame(Exchange(Request("explode", 3, "{}", salt_))), "error"), "ERR_SERVER");
    // A payload must be an object. An array is valid JSON, but it is refused before the echo
    // handler could look for members in it.
    EXPECT_EQ(Str(ParseFrame(Exchange(Request("echo", 4, "[1]", salt_))), "error"),
              "ERR_BAD_REQUEST");
}

TEST_F(InProcessHostTest, MaintenanceIsSignalledAndRefusesNewSessions)
{
    Session();
    core_->StartMaintenance();
    // Like the tuning notice, this is a bare word and not a JSON push.
    EXPECT_EQ(recorder_->Last(), "maintenance");
    connection_->Close();
    connection_->Connect();
    const Json::Value custom = Custom(Exchange(Handshake(2, "", salt_)));
    EXPECT_EQ(Int(custom, "maintenance"), 1);
    // The handshake was answered, but with maintenance at 1 it grants no session, so commands are
    // still refused.
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(3, "m"))), "error"), "ERR_NO_SESSION");

    core_->EndMaintenance();
    // The connection stayed open through maintenance, so a new handshake on it is enough; no
    // reconnection is needed.
    EXPECT_EQ(Int(Custom(Exchange(Handshake(4, "", salt_))), "maintenance"), 0);
    EXPECT_EQ(Str(Custom(Exchange(Echo(5, "m"))), "text"), "m");
}

TEST_F(InProcessHostTest, TuningChangeReachesConnectionsWithASession)
{
    // Connected but without a handshake, so it must not hear of the change.
    InProcessConnection waiting(*core_);
    Recorder waitingRecorder(waiting);
    waiting.Connect();
    Session();
    core_->AnnounceTuningChange();
    EXPECT_EQ(recorder_->Last(), "tuning");
    EXPECT_TRUE(waitingRecorder.Messages().empty());
}

TEST_F(InProcessHostTest, UpgradeDemandAndDeviceLimitRefuseCommandsWithoutRunningThem)
{
    Session();
    // Takes effect on the session that is already open, not just on new ones.
    core_->SetDeviceLimit(true);
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(2, "d"))), "error"), "ERR_DEVICELIMIT");
    EXPECT_EQ(applied_["d"], 0);
    core_->SetDeviceLimit(false);
    // The refusal was not remembered, so the same request now runs.
    EXPECT_EQ(Str(Custom(Exchange(Echo(2, "d"))), "text"), "d");

    core_->DemandUpgrade("1.05");
    // The error sent when an upgrade is demanded is spelled this way; the test holds the code to
    // the exact string.
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(3, "u"))), "error"), "ERR_DOWNGRADE_NEEDED");
    EXPECT_EQ(applied_["u"], 0);
    connection_->Close();
    connection_->Connect();
    EXPECT_EQ(Str(Custom(Exchange(Handshake(4, "", salt_))), "upgrade"), "1.05");
    // The handshake names the demanded version but opens no session, so the error differs from the
    // one an open session got above.
    EXPECT_EQ(Str(ParseFrame(Exchange(Echo(5, "u"))), "error"), "ERR_NO_SESSION");
}

TEST_F(InProcessHostTest, DelayedReplyArrivesOnceItsTimeHasCome)
{
    Session();
    // Holds back one reply for 1000 ms of the test clock, so the test needs no real waiting.
    core_->DelayReplies(1000, 1);
    EXPECT_EQ(Exchange(Echo(2, "late")), "");
    now_ += 999;
    // Keep this call between moving the clock and looking at the messages: it gives the connection
    // an occasion to deliver a reply that has come due.
    EXPECT_TRUE(connection_->IsOpen());
    // The single message is the handshake reply; at 999 ms the echo is still one millisecond
    // early.
    EXPECT_EQ(recorder_->Messages().size(), 1u);
    now_ += 1;
    EXPECT_TRUE(connection_->IsOpen());
    EXPECT_EQ(Str(Custom(recorder_->Last()), "text"), "late");
    // Only the one reply was delayed.
    EXPECT_EQ(Str(Custom(Exchange(Echo(3, "now"))), "text"), "now");
}

TEST_F(InProcessHostTest, RefusedConnectionRaisesErrorAndClose)
{
    core_->RefuseConnections(true);
    connection_->Connect();
    EXPECT_TRUE(connection_->IsClosed());
    EXPECT_EQ(recorder_->Count("open"), 0u);
    // A refused attempt reports an error and then ends as closed, without ever having been open.
    EXPECT_EQ(recorder_->Count("error"), 1u);
    EXPECT_EQ(recorder_->Count("close"), 1u);
    core_->RefuseConnections(false);
    // The same connection object can connect again after a refusal.
    Session();
    EXPECT_TRUE(connection_->IsOpen());
}

TEST_F(InProcessHostTest, SinksKeepLogLinesAddressesAndPushTokens)
{
    const std::string sid = Session();
    // After JSON decoding the text holds a backslash and an n, while the stack holds a real line
    // break. Both appear in the log as \n, so one report stays on one line.
    const std::string log = Request(
        "kv4log", 2,
        R"({"type":"Error","text":"bad thing\\n\"quoted\"","stack":"at A\nat B","uid":"u1","tpError":true})",
        salt_, true);
    EXPECT_EQ(Exchange(log), "");
    std::ifstream in(folder_ / "client.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // No record service proved a player here: the uid the line names is shown as a claim.
    EXPECT_NE(line.find("uid= claimed=u1 Error (third-party): bad thing\\n\"quoted\" | stack: "
                        "at A\\nat B"),
              std::string::npos)
        << line;
    // There is no second line, so the line break in the stack did not split the entry.
    EXPECT_FALSE(std::getline(in, line));

    LockedConsoleRecorder console;
    // Taken without an error (a server refusing every token answers ERR_BAD_REQUEST), and
    // never logged.
    const Json::Value taken = ParseFrame(
        Exchange(Request("register push token", 3, R"({"pushToken":"tok-SECRET"})", salt_)));
    EXPECT_EQ(Int(taken, "index"), 3);
    EXPECT_EQ(Str(taken, "error"), "<none>");
    // An empty token is refused. The request has its own number, 30, so it cannot be taken for a
    // resend of request 3.
    EXPECT_EQ(
        Str(ParseFrame(Exchange(Request("register push token", 30, R"({"pushToken":""})", salt_))),
            "error"),
        "ERR_BAD_REQUEST");
    EXPECT_FALSE(console.Contains("tok-SECRET"));

    EXPECT_EQ(
        Str(ParseFrame(Exchange(Request("kv4ip", 4, R"({"ip":"not an ip"})", salt_))), "error"),
        "ERR_BAD_REQUEST");
    // The address is remembered with the session. After the reconnection the resumed session
    // reports this one in place of the connection's own.
    EXPECT_EQ(
        Str(ParseFrame(Exchange(Request("kv4ip", 5, R"({"ip":"203.0.113.5"})", salt_))), "error"),
        "<none>");
    connection_->Close();
    connection_->Connect();
    EXPECT_EQ(Str(Custom(Exchange(Handshake(6, sid, salt_, keys_.Resume(sid)))), "ip"),
              "203.0.113.5");
}

TEST_F(InProcessHostTest, PublicAddressQueryAnswersThePlainAddress)
{
    const std::string ask = "get-ip";
    const HttpAnswer ok = core_->HandleHttp("GET", &ask, "192.0.2.4");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "192.0.2.4");
    // The text is passed by pointer, and null stands for a request that has none; it gets 404 like
    // an unknown one.
    EXPECT_EQ(core_->HandleHttp("GET", nullptr, "192.0.2.4").status, 404);
    const std::string other = "other";
    EXPECT_EQ(core_->HandleHttp("POST", &other, "192.0.2.4").status, 404);
}

TEST_F(InProcessHostTest, PushedMessagesCarryANegativeIndex)
{
    Session();
    Json::Value payload;
    payload.Set("uid", "u1");
    core_->PushToAll("kv4sync", payload);
    const Json::Value push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(push, "id"), "kv4sync");
    // Pushes answer no request, so they use -1, which cannot collide with a number a client is
    // waiting for.
    EXPECT_EQ(Int(push, "index"), -1);
    EXPECT_EQ(Str(*push.Find("payload"), "uid"), "u1");
}

TEST_F(InProcessHostTest, GarbageNeverCrashesAndLeavesTheSessionUsable)
{
    // Must be set before MakeCore, which hands the settings to the new core.
    settings_.maxFrameBytes = 4096;
    MakeCore();
    Session();
    LockedConsoleRecorder log;
    // Balanced brackets, 200 deep, so it is the depth and not the syntax that is out of bounds.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Among the cases are an index given as a string, one too large for 32 bits, an id that is a
    // number and an id that is not valid UTF-8. The last string is built with its length, 30,
    // because it holds a zero byte at which a plain C string would end.
    const std::string frames[] = {
        "",
        "not json",
        "{",
        "}{",
        "{\"id\":\"echo\"}",
        "{\"index\":3}0a1b2c3d",
        "{\"id\":\"echo\",\"index\":\"3\"}0a1b2c3d",
        "{\"id\":\"echo\",\"index\":1099511627776}0a1b2c3d",
        "{\"id\":7,\"index\":3}0a1b2c3d",
        "{\"id\":\"echo\",\"index\":3,\"payload\":" + deep + "}0a1b2c3d",
        "{\"id\":\"\xff\xfe\",\"index\":3}0a1b2c3d",
        std::string("{\"id\":\"echo\",\"index\":3,\0\"x\":1}", 30),
    };
    for (const std::string& frame : frames)
    {
        // The answer is ignored on purpose: some of these frames have a readable number and get an
        // error, others get nothing. What counts is that the connection stays open.
        Exchange(frame);
        EXPECT_TRUE(connection_->IsOpen()) << frame;
    }
    EXPECT_TRUE(log.Contains("refused a frame"));
    EXPECT_EQ(Str(Custom(Exchange(Echo(9, "fine"))), "text"), "fine");

    // A frame over the size limit ends the connection.
    Exchange("{\"id\":\"echo\",\"index\":10,\"payload\":{\"text\":\"" + std::string(5000, 'a') +
             "\"}}");
    // The text alone is 5000 bytes against a limit of 4096. Unlike the malformed frames above,
    // this one costs the client its connection.
    EXPECT_TRUE(connection_->IsClosed());
    // The one entry is "fine", so none of the garbage reached the handler.
    EXPECT_EQ(applied_.size(), 1u);
}

TEST_F(InProcessHostTest, ManyConnectionsAcrossThreadsAreEachAnsweredInFull)
{
    constexpr int kThreads = 8;
    constexpr int kRequests = 200;
    std::atomic<int> counted{0};
    // The handler counts in an atomic because requests from several threads can be in it at once.
    core_->RegisterCommand("count",
                           [&](const CommandRequest&)
                           {
                               ++counted;
                               return CommandReply{};
                           });
    std::vector<std::thread> threads;
    std::atomic<int> complete{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                // Each thread has its own connection and recorder; the core is all they share.
                InProcessConnection c(*core_);
                Recorder r(c);
                c.Connect();
                c.Send(Handshake(1, "", salt_));
                for (int i = 0; i < kRequests; ++i)
                {
                    c.Send(Request("count", i + 2, "{}", salt_));
                }
                const auto m = r.Messages();
                // 200 replies and the handshake's make 201 messages. A lost or doubled reply
                // changes the count.
                bool all = m.size() == kRequests + 1;
                for (int i = 0; all && i < kRequests; ++i)
                {
                    // Message 0 answers the handshake, so message i + 1 must carry number i + 2:
                    // the replies come in the order the requests were sent.
                    all = Int(ParseFrame(m[static_cast<std::size_t>(i + 1)]), "index") == i + 2;
                }
                // The thread only adds up its verdict; the expectation is checked once, after the
                // join.
                complete += all ? 1 : 0;
            });
    }
    for (auto& th : threads)
    {
        th.join();
    }
    EXPECT_EQ(complete.load(), kThreads);
    // 8 threads with 200 requests each make 1600 runs, so no request was skipped or run twice.
    EXPECT_EQ(counted.load(), kThreads * kRequests);
}

// Kept replies are bounded per session by count and bytes, the newest always kept, and a
// session's replies are never pushed out by another session's count.
TEST_F(InProcessHostTest, KeptRepliesStayWithinTheirBounds)
{
    // Small bounds, three replies and 4096 bytes, let a few requests reach either one.
    settings_.replyCacheSize = 3;
    settings_.replyCacheBytes = 4096;
    MakeCore();
    Session();
    const std::string big(3000, 'b');
    const std::string first = Echo(2, big + "1");
    Exchange(first);
    EXPECT_EQ(Str(ParseFrame(Exchange(first)), "error"), "<none>");
    EXPECT_EQ(applied_[big + "1"], 1) << "the newest reply is kept even past the byte bound";
    // Each big reply repeats 3000 characters, so two together exceed 4096 bytes and the first has
    // to go.
    Exchange(Echo(3, big + "2"));
    // With its reply gone, the resent request is no longer recognised and runs a second time.
    Exchange(first);
    EXPECT_EQ(applied_[big + "1"], 2) << "the older one made room";

    // Four requests, 10 to 13, against a bound of three replies: keeping 13 pushes out 10.
    for (int i = 10; i < 14; ++i)
    {
        Exchange(Echo(i, "small" + std::to_string(i)));
    }
    // This runs again and its reply becomes the newest, which pushes out 11. Replies 12 and 13
    // stay, so the resend of 13 is answered without a run.
    Exchange(Echo(10, "small10"));
    Exchange(Echo(13, "small13"));
    EXPECT_EQ(applied_["small10"], 2) << "past the count bound";
    EXPECT_EQ(applied_["small13"], 1);

    // Another client's many sessions and requests leave this session's newest reply.
    InProcessConnection other(*core_, "198.51.100.8");
    Recorder otherRecorder(other);
    other.Connect();
    // Each round opens a new session on the same connection and runs a command in it. Fifty are
    // far more than the bound of three, so a bound shared between sessions would have lost the
    // reply to 13.
    for (int i = 0; i < 50; ++i)
    {
        other.Send(Handshake(100 + i, "", salt_));
        other.Send(Echo(200 + i, "other"));
    }
    Exchange(Echo(13, "small13"));
    EXPECT_EQ(applied_["small13"], 1);
}
