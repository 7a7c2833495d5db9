// The two-party data channel: two players, each with their own messenger and user record on
// the stand-in server's in-process host, take turns on one shared channel record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/ChannelService.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "services/Keychain.h"
#include "services/MessengerFixture.h"
#include "services/WTChannel.h"

namespace
{
using Kv4::Dataset;
using Kv4::WTChannel;

// Everything one player's side saw, in order: "session:ours:text", "start:theirs", ...
struct Seen
{
    std::vector<std::string> events;
    // The handlers hold this object's address, so a Seen must stay where it is and outlive the
    // channels it watches. The lambda who is a local and is therefore copied into each handler.
    void Watch(WTChannel& c)
    {
        auto who = [](bool ours) { return std::string(ours ? "ours" : "theirs"); };
        c.onSessionData.Add([this, who](bool ours, const std::string& t)
                            { events.push_back("session:" + who(ours) + ":" + t); });
        c.onTransmissionStarted.Add([this, who](bool ours)
                                    { events.push_back("start:" + who(ours)); });
        c.onTransmissionEnded.Add([this, who](bool ours) { events.push_back("end:" + who(ours)); });
        c.onTransmissionData.Add([this, who](bool ours, const std::string& t)
                                 { events.push_back("data:" + who(ours) + ":" + t); });
    }
    // The events from the first "start" on.
    std::vector<std::string> Transmission() const
    {
        std::vector<std::string> out;
        for (const std::string& e : events)
        {
            if (e.rfind("start:", 0) == 0)
            {
                // Each start throws away what was collected before it, so the result is the latest
                // transmission: after one sent and one received, only the received one is left.
                out.clear();
            }
            if (!out.empty() || e.rfind("start:", 0) == 0)
            {
                out.push_back(e);
            }
        }
        return out;
    }
};

// One player's half of a test. The engine world owns the objects behind the raw pointers. uid is
// empty until Join is done, and channel is null until Open.
struct Side
{
    Engine::GameObject* services = nullptr;
    Kv4::ServerMessenger* messenger = nullptr;
    Dataset* user = nullptr;
    std::shared_ptr<HoldoutServer::InProcessConnection> connection;
    std::string uid;
    WTChannel* channel = nullptr;
    Seen seen;
};

class WTChannelTest : public TestSupport::MessengerFixture
{
protected:
    void SetUp() override
    {
        MessengerFixture::SetUp();
        // Each service takes a reference to the one before it, so the order is fixed: the store,
        // the records on it, the channels on those. Both players' connections then share the one
        // core_.
        store_ = std::make_unique<HoldoutServer::RecordStore>(dir_ / "server" / "records.db");
        records_ = std::make_unique<HoldoutServer::DatasetService>(*core_, *store_);
        channels_ = std::make_unique<HoldoutServer::ChannelService>(*records_);
        Engine::GameObject* clock = Engine::GameObject::Create("clock");
        clock->AddComponent<Kv4::TimeHelper>();
        Join(a_);
        Join(b_);
    }
    void TearDown() override
    {
        // The world goes first, while the connections and services its components use still exist.
        // The services then go in reverse of their construction, and core_, which they refer to,
        // is left to the base class.
        Engine::World::Reset();
        a_.connection.reset();
        b_.connection.reset();
        channels_.reset();
        records_.reset();
        store_.reset();
        MessengerFixture::TearDown();
    }

    // A player with a record of their own, made by the server.
    void Join(Side& side)
    {
        // Both players share one keychain. Emptying it lets the second join start as a new player
        // instead of going on as the first.
        Kv4::Keychain::Set("uid", "");
        Kv4::Keychain::Set("token", "");
        side.services = Engine::GameObject::Create("services");
        side.messenger = side.services->AddComponent<Kv4::ServerMessenger>();
        side.connection = std::make_shared<HoldoutServer::InProcessConnection>(*core_, "127.0.0.1");
        side.messenger->SetConnection(side.connection);
        Engine::GameObject* child = Engine::GameObject::Create("user data");
        child->transform()->SetParent(side.services->transform());
        Dataset::Settings settings;
        settings.messenger = side.messenger;
        side.user = child->AddComponent<Dataset>(settings);
        // side.uid is still empty here, so this also clears userUniqueId, which would otherwise
        // name the player who joined before. The wait below ends once the new player has an id.
        Turn(side);
        ASSERT_TRUE(RunUntil([&] { return !side.user->uniqueId.empty() && !side.user->busy(); }));
        side.uid = side.user->uniqueId;
    }

    // Only this side runs (the other's objects are inactive), as this player.
    void Turn(Side& side)
    {
        // Services and channel are switched separately, each through its own object. Either
        // pointer can still be null: while A joins, B has nothing yet, and channels come only with
        // Open.
        for (Side* s : {&a_, &b_})
        {
            const bool active = s == &side;
            if (s->services != nullptr)
            {
                s->services->SetActive(active);
            }
            if (s->channel != nullptr)
            {
                s->channel->gameObject()->SetActive(active);
            }
        }
        // This is one static for the whole process, though two players live in it. The channel
        // needs it to tell ours from theirs, so it must change together with the active side.
        Dataset::userUniqueId = side.uid;
    }

    void Open(Side& side, const Side& other, bool binary = false)
    {
        Turn(side);
        side.channel = WTChannel::CreateChannel(side.messenger, other.uid, binary);
        ASSERT_NE(side.channel, nullptr);
        // Watching starts before opening, because opening a record that already holds a session
        // reports that session: B's first event is A's "hello from a".
        side.seen.Watch(*side.channel);
        side.channel->OpenChannel();
        ASSERT_TRUE(RunUntil([&] { return side.channel->ready; }));
    }

    bool Settle(Side& side)
    {
        Turn(side);
        Dataset& record = *side.channel->dset.get();
        RunFor(0.5);  // pushes waiting for this side are handled
        // Checking for idle alone would not be enough: a side that has sent nothing is idle
        // already, before it has handled what the other did. False means that commands were still
        // pending when the time ran out.
        return RunUntil([&] { return !record.busy() && record.queuedCommands() == 0; }, 5);
    }

    // A opens a session and B accepts it (in binary mode the texts are Base64 too).
    void Negotiate(bool binary = false)
    {
        Open(a_, b_, binary);
        a_.channel->NewSession(binary ? "aGVsbG8=" : "hello from a");
        ASSERT_TRUE(Settle(a_));
        // B opens only when A's session has been sent, so there is one to accept. A has to settle
        // once more at the end to learn of the acceptance.
        Open(b_, a_, binary);
        ASSERT_TRUE(b_.channel->ShouldAcceptSession());
        b_.channel->AcceptSession(binary ? "aGk=" : "hi a");
        ASSERT_TRUE(Settle(b_));
        ASSERT_TRUE(Settle(a_));
        ASSERT_FALSE(a_.channel->IsHandshaking());
        ASSERT_FALSE(b_.channel->IsHandshaking());
    }

    // Queues the begin, the pieces and the end in one go and then waits for this side only. The
    // other side sees nothing until it is settled itself.
    void Transmit(Side& side, const std::vector<std::string>& pieces)
    {
        Turn(side);
        side.channel->BeginTransmission();
        for (const std::string& p : pieces)
        {
            side.channel->Send(p);
        }
        side.channel->EndTransmission();
        ASSERT_TRUE(Settle(side));
    }

    std::unique_ptr<HoldoutServer::RecordStore> store_;
    std::unique_ptr<HoldoutServer::DatasetService> records_;
    std::unique_ptr<HoldoutServer::ChannelService> channels_;
    Side a_;
    Side b_;
};

TEST_F(WTChannelTest, TwoPlayersExchangeTransmissionsInTurnsAndAResetClearsThem)
{
    ASSERT_NE(a_.uid, b_.uid);
    Negotiate();
    EXPECT_EQ(a_.channel->dset->uniqueId, WTChannel::ChannelName(b_.uid, a_.uid));
    EXPECT_EQ(b_.channel->dset->uniqueId, a_.channel->dset->uniqueId);
    EXPECT_EQ(b_.seen.events.front(), "session:theirs:hello from a");
    EXPECT_EQ(a_.seen.events.back(), "session:theirs:hi a");

    Transmit(a_, {"one", "two", "three"});
    EXPECT_FALSE(a_.channel->IsSending());
    EXPECT_EQ(a_.seen.Transmission(),
              (std::vector<std::string>{"start:ours", "data:ours:one", "data:ours:two",
                                        "data:ours:three", "end:ours"}));
    ASSERT_TRUE(Settle(b_));
    EXPECT_EQ(b_.seen.Transmission(),
              (std::vector<std::string>{"start:theirs", "data:theirs:one", "data:theirs:two",
                                        "data:theirs:three", "end:theirs"}));
    EXPECT_EQ(b_.channel->GetData(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(b_.channel->IsReceiving());
    EXPECT_FALSE(b_.channel->IsLastTransmissionFromUs());

    // Now the other way round.
    Transmit(b_, {"four"});
    ASSERT_TRUE(Settle(a_));
    EXPECT_EQ(a_.seen.Transmission(),
              (std::vector<std::string>{"start:theirs", "data:theirs:four", "end:theirs"}));
    EXPECT_EQ(a_.channel->GetData(), (std::vector<std::string>{"four"}));
    EXPECT_EQ(a_.channel->GetFrom(), b_.uid);
    EXPECT_EQ(a_.channel->GetTo(), a_.uid);

    a_.channel->ResetChannel();
    ASSERT_TRUE(Settle(a_));
    ASSERT_TRUE(Settle(b_));
    for (Side* s : {&a_, &b_})
    {
        Turn(*s);
        EXPECT_EQ(s->channel->GetData(), std::nullopt);
        EXPECT_EQ(s->channel->GetLong("session"), 0);
        EXPECT_TRUE(s->channel->IsHandshaking());
        EXPECT_FALSE(s->channel->IsInTransmission());
    }
}

TEST_F(WTChannelTest, WhileOneSideSendsTheOtherCannotBeginAndThePiecesArriveWhenItsTurnComes)
{
    Negotiate();
    Turn(a_);
    a_.channel->BeginTransmission();
    a_.channel->Send("first");
    // No end has been queued yet, so B is held in the receiving state until A gets another turn
    // and finishes.
    ASSERT_TRUE(Settle(a_));

    ASSERT_TRUE(Settle(b_));
    EXPECT_TRUE(b_.channel->IsReceiving());
    console_.lines.clear();
    b_.channel->BeginTransmission();
    EXPECT_TRUE(
        console_.ContainsError("WTChannel: cannot begin transmission when in receiving state"));
    EXPECT_FALSE(b_.channel->IsSending());

    Turn(a_);
    a_.channel->Send("second");
    a_.channel->EndTransmission();
    ASSERT_TRUE(Settle(a_));
    ASSERT_TRUE(Settle(b_));
    EXPECT_EQ(b_.seen.Transmission(),
              (std::vector<std::string>{"start:theirs", "data:theirs:first", "data:theirs:second",
                                        "end:theirs"}));
}

TEST_F(WTChannelTest, BinaryModeCarriesBytes)
{
    Negotiate(true);
    Turn(a_);
    const std::uint8_t bytes[] = {0, 1, 2, 250, 255};
    a_.channel->BeginTransmission();
    a_.channel->outgoingStream->Write(bytes, sizeof bytes);
    std::optional<std::string> error = "unset";
    // With empty text in binary mode Send takes what was written to outgoingStream and puts its
    // position back to 0 for the next piece. The callback gets nullopt on success, hence the
    // "unset" start value.
    a_.channel->Send("", [&](const std::optional<std::string>& e) { error = e; });
    a_.channel->EndTransmission();
    ASSERT_TRUE(Settle(a_));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(a_.channel->outgoingStream->position, 0u);

    std::vector<std::uint8_t> received;
    b_.channel->onTransmissionData.Add(
        [&](bool, const std::string&)
        {
            // The stream is already filled and rewound when the handler runs, so reading can begin
            // at once. The text argument still holds the Base64 form, as the last check shows.
            const auto& in = *b_.channel->incomingStream;
            EXPECT_EQ(in.position, 0u);
            received = in.bytes;
        });
    ASSERT_TRUE(Settle(b_));
    EXPECT_EQ(received, std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
    EXPECT_EQ(b_.seen.Transmission()[1], "data:theirs:AAEC+v8=");
}

TEST_F(WTChannelTest, RefusedOperationsAreLoggedAndChangeNothing)
{
    // With no user set there is no channel to make. The names below put the smaller id first,
    // whatever the order of the arguments.
    Dataset::userUniqueId.clear();
    EXPECT_EQ(WTChannel::CreateChannel(a_.messenger, b_.uid, false), nullptr);
    EXPECT_EQ(WTChannel::ChannelName("b", "a"), "wt1-a-b");
    EXPECT_EQ(WTChannel::ChannelName("a", "b"), "wt1-a-b");

    Open(a_, b_, true);
    WTChannel& c = *a_.channel;
    struct Case
    {
        std::function<void()> act;
        const char* error;
    };
    std::optional<std::string> told;
    // The channel is open but has no session yet, so each of these comes in the wrong state. Only
    // the last case writes told, so its text can be checked after the loop.
    const Case cases[] = {
        {[&] { c.AcceptSession("x"); }, "WTChannel: no open session to accept"},
        {[&] { c.BeginTransmission(); },
         "WTChannel: cannot begin transmission before the handshaking is over"},
        {[&] { c.EndTransmission(); },
         "WTChannel: cannot end transmission when not in sending state"},
        {[&] { c.Send("x", [&](const std::optional<std::string>& e) { told = e; }); },
         "WTChannel: cannot send data when not in sending state"},
    };
    for (const Case& k : cases)
    {
        console_.lines.clear();
        k.act();
        EXPECT_TRUE(console_.ContainsError(k.error)) << k.error;
    }
    EXPECT_EQ(told, "WTChannel: cannot send data when not in sending state");

    c.NewSession("opening");
    ASSERT_TRUE(Settle(a_));
    console_.lines.clear();
    c.AcceptSession("mine");
    EXPECT_TRUE(console_.ContainsError("WTChannel: cannot accept own sessions"));

    // Empty data in binary mode with nothing written: reported, not logged, nothing queued.
    c.NewSession("");
    ASSERT_TRUE(Settle(a_));
    told.reset();
    // No transmission was begun here either, yet the error is about the missing data, so emptiness
    // is checked before the state. The callback runs inside Send, as nothing else runs before the
    // check.
    c.Send("", [&](const std::optional<std::string>& e) { told = e; });
    EXPECT_EQ(told, "WTChannel: no data to send; bailing out");
    EXPECT_EQ(c.dset->queuedCommands(), 0u);
}

TEST_F(WTChannelTest, OnlyTheTwoPlayersMayUseTheirChannelRecord)
{
    Open(a_, b_);
    // B uses a record named for A and someone else: refused, and nothing is made.
    Turn(b_);
    Engine::GameObject* object = Engine::GameObject::Create("intruder");
    Dataset::Settings settings;
    settings.model = "wtchannel";
    // The name has A in it but not B, so the server refuses B's command with ERR_AUTH and makes no
    // record.
    settings.uniqueId = WTChannel::ChannelName(a_.uid, "0000000000000000");
    settings.messenger = b_.messenger;
    Dataset* foreign = object->AddComponent<Dataset>(settings);
    std::string error = "unset";
    foreign->Execute("kv4 wtchannel open", nullptr,
                     [&](const std::string& e, const Dataset::ResultMap&,
                         const std::vector<Dataset::DataChange>&) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "unset"; }, 5));
    EXPECT_EQ(error, "ERR_AUTH");
    EXPECT_TRUE(records_->SectionNames(settings.uniqueId).empty());

    // A client's own cells never reach a shared record.
    Turn(a_);
    // This writes to A's local copy, and the change goes out with the next command. The server
    // refuses that command, and its own cell stays empty.
    a_.channel->dset->GetSection("config")->Set("from", std::string_view(b_.uid));
    error = "unset";
    a_.channel->dset->Execute("kv4 wtchannel open", nullptr,
                              [&](const std::string& e, const Dataset::ResultMap&,
                                  const std::vector<Dataset::DataChange>&) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "unset"; }, 5));
    EXPECT_EQ(error, "ERR_READONLY");
    EXPECT_EQ(records_->ReadCell(a_.channel->dset->uniqueId, "config", "from"), Json::Value(""));
}

// Without a server: the merge of one reply delivers pieces in piece order.
TEST(WTChannelMerge, PiecesOfOneMergeAreDeliveredInPieceOrder)
{
    TestSupport::ConsoleRecorder quiet;
    Engine::World::Reset();
    Dataset::userUniqueId = "a";
    Engine::GameObject* object = Engine::GameObject::Create("wt1-a-b");
    Dataset::Settings settings;
    settings.model = "wtchannel";
    settings.uniqueId = "wt1-a-b";
    Dataset* record = object->AddComponent<Dataset>(settings);
    WTChannel* channel = object->AddComponent<WTChannel>();
    channel->dset = record;
    Seen seen;
    seen.Watch(*channel);
    channel->OpenChannel();
    // The pieces are listed backwards, p_2 to p_0, and must come out by number. p_0 holds the
    // begin marker and gives the start event, not a data event. Without an end marker the channel
    // goes on receiving.
    record->SyncReply(
        TestSupport::Payload(
            R"({"config":{"session":1,"from":"b","to":"a","open":1},)"
            R"("p_2":{"data":"second"},"p_1":{"data":"first"},"p_0":{"data":"trbegin"}})")
            .List(),
        nullptr, nullptr);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"start:theirs", "data:theirs:first",
                                                     "data:theirs:second"}));
    EXPECT_TRUE(channel->IsReceiving());

    // Opening again on a record that holds pieces delivers them twice.
    seen.events.clear();
    WTChannel* again = object->AddComponent<WTChannel>();
    again->dset = record;
    seen.Watch(*again);
    again->OpenChannel();
    EXPECT_EQ(seen.events.size(), 6u);
    // Removes both channels while seen, which their handlers point to, is still in scope. The
    // static id is then cleared for the tests that follow.
    Engine::World::Reset();
    Dataset::userUniqueId.clear();
}

}  // namespace
