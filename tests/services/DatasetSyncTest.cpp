// The user and tuning datasets against the stand-in server's record (in-process host, SQLite
// record in a temporary folder), on the virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Json.h"
#include "platform/engine/Paths.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "services/Dataset.h"
#include "services/Keychain.h"
#include "services/MessengerFixture.h"
#include "services/Meta.h"

namespace
{
using Kv4::Dataset;
using Kv4::SectionChange;

// Runs a real client dataset and the server's dataset service in one process, so a test can change
// either side and watch the other. The usual course is StartClient, then SyncedOnce, then a change
// and a wait on the virtual clock. Server handlers registered here note what they applied, which
// separates work done by the server from answers seen by the client.
class DatasetSyncTest : public TestSupport::MessengerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the store and the service are built on its dir_ and
        // core_.
        MessengerFixture::SetUp();
        store_ = std::make_unique<HoldoutServer::RecordStore>(dir_ / "server" / "records.db");
        service_ = std::make_unique<HoldoutServer::DatasetService>(*core_, *store_);
        // Gives a new player 100 cash, the starting value that several tests check on the client.
        service_->SetNewPlayerRecord([](HoldoutServer::RecordEdit& r)
                                     { r.Set("profile", "cash", Json::Value(100)); });
        service_->RegisterRecordCommand(
            "add gold",
            [this](HoldoutServer::RecordEdit& r, const Json::Value& params)
            {
                // A missing or non-numeric amount counts as 0, so the command can also be sent
                // without parameters.
                const std::int64_t amount =
                    params.Find("amount") ? params.Find("amount")->GetInt64().value_or(0) : 0;
                const std::int64_t gold =
                    r.Get("profile", "gold").value_or(Json::Value(0)).GetInt64().value_or(0) +
                    amount;
                // The new total goes two ways: into the record, from where it reaches the client
                // as a section change, and into the custom values, which the command's callback
                // receives as its result.
                r.Set("profile", "gold", Json::Value(gold));
                r.custom().Set("gold", Json::Value(gold));
                order_.push_back(amount);
                return std::string();
            });
        // Changes the record and then returns an error text, so a test can check that the change
        // still reaches the client beside the error. An empty text means success.
        service_->RegisterRecordCommand("refuse but mark",
                                        [](HoldoutServer::RecordEdit& r, const Json::Value&)
                                        {
                                            r.Set("profile", "refused", Json::Value(1));
                                            return std::string("ERR_NOT_ALLOWED");
                                        });
    }

    void TearDown() override
    {
        // The client's objects go first, then the service, and the store last because the service
        // was built with a reference to it.
        Engine::World::Reset();
        service_.reset();
        store_.reset();
        MessengerFixture::TearDown();
    }

    // The services object with the user dataset on its child "user data".
    Dataset& StartClient()
    {
        // Must come first: the lines below use services_ and messenger_.
        StartMessenger();
        Engine::GameObject* child = Engine::GameObject::Create("user data");
        child->transform()->SetParent(services_->transform());
        Dataset::Settings settings;
        settings.messenger = messenger_;
        user_ = child->AddComponent<Dataset>(settings);
        return *user_;
    }

    bool SyncedOnce()
    {
        // Waits for a first reply with nothing under way and nothing queued. Because lastSync
        // stays above zero afterwards, this does not serve to wait for a later sync.
        return RunUntil(
            [&] { return user_->lastSync > 0 && !user_->busy() && user_->queuedCommands() == 0; });
    }

    // Records every section event as "Added:profile", "Finish:".
    std::vector<std::string>& Listen(Dataset& d)
    {
        // Sections already present are not replayed, so the list starts with the next change after
        // this call.
        d.AddOnSectionChange(
            [this](SectionChange c, Kv4::DataSection* s)
            {
                static const char* names[] = {"Added", "Deleted", "Modified", "Finish"};
                events_.push_back(std::string(names[static_cast<int>(c)]) + ":" +
                                  (s ? s->name : ""));
            });
        return events_;
    }

    std::unique_ptr<HoldoutServer::RecordStore> store_;
    std::unique_ptr<HoldoutServer::DatasetService> service_;
    // Belongs to its game object, not to the fixture; StartClient sets it anew on each start.
    Dataset* user_ = nullptr;
    // Amounts in the order in which the server applied them, filled by the command handlers and
    // not by client callbacks.
    std::vector<std::int64_t> order_;
    std::vector<std::string> events_;
};

TEST_F(DatasetSyncTest, FreshClientIsCreatedAndResyncsWithItsStoredIdentityOnTheNextStart)
{
    Dataset& first = StartClient();
    ASSERT_TRUE(SyncedOnce());
    // A copy, because first does not outlive the reset of the world below.
    const std::string uid = first.uniqueId;
    ASSERT_FALSE(uid.empty());
    EXPECT_FALSE(first.token.empty());
    EXPECT_EQ(Kv4::Keychain::Get("uid", ""), uid);
    EXPECT_EQ(Kv4::Keychain::Get("token", ""), first.token);
    EXPECT_EQ(Dataset::userUniqueId, uid);
    std::int64_t cash = 0;
    ASSERT_NE(first.GetSection("profile"), nullptr);
    EXPECT_TRUE(first.GetSection("profile")->Get("cash", cash));
    EXPECT_EQ(cash, 100);
    for (const auto& line : console_.Texts())
    {
        EXPECT_EQ(line.find(first.token), std::string::npos)
            << "the token is never logged: " << line;
    }

    // Next start: the stored identity syncs, and the first sync of the connection is full.
    Engine::World::Reset();
    Dataset& second = StartClient();
    // Checked before any sync of this client has run, so the id can only come from what the first
    // start stored.
    EXPECT_EQ(second.uniqueId, uid);
    Listen(second);
    ASSERT_TRUE(SyncedOnce());
    EXPECT_EQ(second.uniqueId, uid);
    ASSERT_NE(second.GetSection("profile"), nullptr);
    EXPECT_TRUE(second.GetSection("profile")->Get("cash", cash));
    EXPECT_EQ(cash, 100);
    // The new client begins without sections, so even an unchanged one arrives as Added and
    // Modified.
    EXPECT_EQ(events_, (std::vector<std::string>{"Added:profile", "Modified:profile", "Finish:"}));
}

TEST_F(DatasetSyncTest, LocalChangeReachesTheServerWithinASecondWithoutACommand)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    const std::uint64_t before = service_->commandsApplied();
    // Nothing asks for a sync here. The change mark alone must lead the dataset to send the cell,
    // which the service counts as one applied command.
    user.GetSection("profile")->Set("cash", std::int64_t{250});
    RunFor(1.2);
    EXPECT_EQ(service_->ReadCell(user.uniqueId, "profile", "cash"), Json::Value(250));
    EXPECT_EQ(service_->commandsApplied(), before + 1);
    RunFor(3);
    EXPECT_EQ(service_->commandsApplied(), before + 1) << "no second sync without a new change";
}

TEST_F(DatasetSyncTest, ServerChangeArrivesAsAPushWithModifiedAndFinish)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    Listen(user);
    // The edit is made on the server's record, and the client hears of it without having sent a
    // command.
    ASSERT_TRUE(service_->EditRecord(user.uniqueId, [](HoldoutServer::RecordEdit& r)
                                     { r.Set("profile", "gold", Json::Value(5)); }));
    RunFor(0.3);
    EXPECT_EQ(events_, (std::vector<std::string>{"Modified:profile", "Finish:"}));
    std::int64_t gold = 0;
    EXPECT_TRUE(user.GetSection("profile")->Get("gold", gold));
    EXPECT_EQ(gold, 5);

    ASSERT_TRUE(service_->EditRecord(
        user.uniqueId, [](HoldoutServer::RecordEdit& r) { r.DeleteSection("profile"); }));
    RunFor(0.3);
    EXPECT_EQ(user.GetSection("profile"), nullptr);
    EXPECT_EQ(events_.back(), "Finish:");
    // The deletion comes directly before the closing Finish.
    EXPECT_EQ(events_[events_.size() - 2], "Deleted:profile");
}

TEST_F(DatasetSyncTest, CommandsRunOneAtATimeInOrderWithTheirParametersAndResults)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    std::vector<std::int64_t> results;
    for (int amount : {1, 2})
    {
        // Both commands are queued before a step runs. amount is captured by value because the
        // parameters may be written after the loop has moved on.
        user.Execute(
            "add gold", [amount](Kv4::Json& json) { json.Name("amount").Value(amount); },
            [&](const std::string& error, const Dataset::ResultMap& result,
                const std::vector<Dataset::DataChange>& changes)
            {
                EXPECT_EQ(error, "");
                results.push_back(result.at("gold").Int());
                EXPECT_NE(Dataset::FindChange("profile", "gold", changes), nullptr);
            });
    }
    // One step sends the first command and leaves the second in the queue.
    user.Step();
    EXPECT_TRUE(user.busy());
    EXPECT_EQ(user.queuedCommands(), 1u) << "the second waits for the first reply";
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(order_, (std::vector<std::int64_t>{1, 2}));
    // The results are running totals: 0 + 1 = 1, then 1 + 2 = 3. Running them in the other order
    // would give 2 and 3.
    EXPECT_EQ(results, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(DatasetSyncTest, ErrorRepliesAreMergedAndTheDeviceLimitFollowsEveryReply)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    // A marker that is no real reply, since an empty error would mean success and could not show
    // that the callback is still outstanding.
    std::string error = "<none>";
    user.Execute("refuse but mark", nullptr,
                 [&](const std::string& e, const Dataset::ResultMap&,
                     const std::vector<Dataset::DataChange>&) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "<none>"; }));
    EXPECT_EQ(error, "ERR_NOT_ALLOWED");
    std::int64_t refused = 0;
    // The section change travels in the same reply as the error and is merged all the same.
    EXPECT_TRUE(user.GetSection("profile")->Get("refused", refused));
    EXPECT_EQ(refused, 1);

    core_->SetDeviceLimit(true);
    error = "<none>";
    user.Execute("add gold", nullptr,
                 [&](const std::string& e, const Dataset::ResultMap&,
                     const std::vector<Dataset::DataChange>&) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "<none>"; }));
    EXPECT_EQ(error, "ERR_DEVICELIMIT");
    EXPECT_TRUE(messenger_->deviceLimit());
    core_->SetDeviceLimit(false);
    // No command is sent here to fetch the new state. The flag clears with a later reply of the
    // client's own syncing, hence the longer wait.
    EXPECT_TRUE(RunUntil([&] { return !messenger_->deviceLimit(); }, 120));
}

TEST_F(DatasetSyncTest, TuningOverrideReachesLoadCsvAndOneSignalGivesOneChangedSignature)
{
    const std::filesystem::path assets = dir_ / "assets";
    std::filesystem::create_directories(assets / "tables");
    // id and n together identify a row, and name is the column that the override changes. Row b
    // stays as a check that nothing else is touched.
    std::ofstream(assets / "tables" / "chapters.csv") << "id,n,name\na,2,Old\nb,1,Other\n";
    Engine::SetAssetsFolder(assets);

    StartMessenger();
    Engine::GameObject* child = Engine::GameObject::Create("tuning");
    child->transform()->SetParent(services_->transform());
    Dataset::Settings settings;
    settings.model = "tuning";
    // This dataset reads one shared record under a fixed id: it sends no changes of its own and
    // may not create a record.
    settings.readOnly = true;
    settings.allowNew = false;
    settings.uniqueId = "tuning";
    settings.messenger = messenger_;
    Dataset* tuning = child->AddComponent<Dataset>(settings);
    Kv4::Meta* hub = services_->AddComponent<Kv4::Meta>();
    hub->tuningData = tuning;
    ASSERT_TRUE(RunUntil([&] { return hub->Started && tuning->lastSync > 0; }));
    EXPECT_EQ(hub->FindDataSet("tuning"), tuning);
    EXPECT_EQ(hub->FindDataSet("nothing"), nullptr);
    EXPECT_TRUE(console_.ContainsError("no dataset named nothing"));
    // The first call takes up whatever the start left pending. The second must then report no
    // change, which gives the counts below a clean beginning.
    hub->SyncDirtyTuning(true);
    EXPECT_FALSE(hub->SyncDirtyTuning(true));

    auto names = []
    {
        std::vector<std::string> out;
        Kv4::Meta::LoadCsv("chapters",
                           [&](Kv4::ParseCsv& csv)
                           {
                               // Each row is read by skipping id and n and taking name, so the
                               // reader has to consume all three cells to stay in step with the
                               // rows.
                               while (!csv.done())
                               {
                                   csv.Skip();
                                   csv.Skip();
                                   out.push_back(csv.ReadString());
                               }
                           });
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Old", "Other"}));

    const std::uint64_t before = service_->commandsApplied();
    std::string answer;
    // Names the table, the key columns id|n, the key a|2, the column and the new text, which may
    // contain a space. It matches the row a,2,Old and turns Old into New name.
    ASSERT_TRUE(service_->ApplyOperatorLine("tun chapters id|n a|2 name New name", answer));
    EXPECT_EQ(answer, "ok");
    int changes = 0;
    // Thirty steps of 0.1 make three seconds, long enough for a repeated re-sync or a second
    // report to show up in the counts.
    for (int frame = 0; frame < 30; ++frame)
    {
        RunFor(0.1);
        changes += hub->SyncDirtyTuning(true) ? 1 : 0;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service_->commandsApplied(), before + 1) << "one re-sync, no loop";
    EXPECT_EQ(names(), (std::vector<std::string>{"New name", "Other"}));
    std::string signature = Kv4::TuningHelper(tuning).GetSignature();
    // rfind with position 0 tests the beginning of the text, so this says that the signature does
    // not start with "0:".
    EXPECT_NE(signature.rfind("0:", 0), 0u) << signature;

    // A signal that changed nothing re-syncs once, reports the change once (the re-sync
    // clears the recorded signature) and settles.
    const std::uint64_t beforeSignal = service_->commandsApplied();
    core_->AnnounceTuningChange();
    changes = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        RunFor(0.1);
        changes += hub->SyncDirtyTuning(true) ? 1 : 0;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service_->commandsApplied(), beforeSignal + 1);
    // The assets folder is a setting outside the fixture, so it is dropped here before other tests
    // run.
    Engine::SetAssetsFolder({});
}

TEST_F(DatasetSyncTest, RecordSurvivesReopeningTheStoreAndALostReplyIsNotAppliedTwice)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    const std::string uid = user.uniqueId;
    int answered = 0;
    user.Execute(
        "add gold", [](Kv4::Json& json) { json.Name("amount").Value(5); },
        [&](const std::string&, const Dataset::ResultMap&, const std::vector<Dataset::DataChange>&)
        { ++answered; });
    ASSERT_TRUE(RunUntil([&] { return answered == 1; }));

    // The next reply is lost with the connection, then the server goes down and comes back.
    core_->CloseAfterFrames(1);
    user.Execute(
        "add gold", [](Kv4::Json& json) { json.Name("amount").Value(7); },
        [&](const std::string&, const Dataset::ResultMap&, const std::vector<Dataset::DataChange>&)
        { ++answered; });
    // Waits for the server's handler and not for the client's callback: the amount 7 must be in
    // the record before the service is taken down.
    ASSERT_TRUE(RunUntil([&] { return !order_.empty() && order_.back() == 7; }));
    core_->CloseAfterFrames(0);
    // The service goes before the store it refers to. Everything it held in memory is lost, so
    // what it knows about the earlier command has to come from the file.
    service_.reset();
    store_.reset();
    store_ = std::make_unique<HoldoutServer::RecordStore>(dir_ / "server" / "records.db");
    service_ = std::make_unique<HoldoutServer::DatasetService>(*core_, *store_);
    // A different handler under the same name: running the command a second time would add -1 to
    // order_ and overwrite the gold, so a repeat could not pass unnoticed.
    service_->RegisterRecordCommand("add gold",
                                    [this](HoldoutServer::RecordEdit& r, const Json::Value&)
                                    {
                                        order_.push_back(-1);
                                        r.Set("profile", "gold", Json::Value(-1));
                                        return std::string();
                                    });
    // The client has to connect again and send the unanswered command once more, so the wait is
    // longer.
    ASSERT_TRUE(RunUntil([&] { return answered == 2; }, 120));
    EXPECT_EQ(order_, (std::vector<std::int64_t>{5, 7})) << "the re-sent command ran once";
    // 5 from the first command and 7 from the second, added once each.
    EXPECT_EQ(service_->ReadCell(uid, "profile", "gold"), Json::Value(12));
    std::int64_t gold = 0;
    EXPECT_TRUE(user.GetSection("profile")->Get("gold", gold));
    EXPECT_EQ(gold, 12);
}

TEST_F(DatasetSyncTest, PushesForAnotherRecordAreIgnoredAndAForeignDeviceIsReported)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    int elsewhere = 0;
    messenger_->onPlayingOnAnotherDevice.Add([&] { ++elsewhere; });
    auto push = [&](Json::Value payload)
    {
        // Goes to every connection, so it is up to the dataset to compare the uid with its own.
        core_->PushToAll("kv4sync", payload);
        RunFor(0.2);
    };
    Json::Value other = Json::Value::MakeObject();
    other.Set("uid", "someone else");
    other.Set("profile", Json::Value(Json::Object{{"cash", Json::Value(1)}}));
    push(other);
    std::int64_t cash = 0;
    user.GetSection("profile")->Get("cash", cash);
    // Still the starting value, because the uid in the push is not this user's.
    EXPECT_EQ(cash, 100);

    Json::Value mine = Json::Value::MakeObject();
    mine.Set("profile", Json::Value(Json::Object{{"cash", Json::Value(2)}}));
    // A push carries the first seven characters of a device hash. These are this device's own, so
    // the event for another device must stay silent.
    mine.Set("devhash", Kv4::DeviceHelper::GetDeviceHash("").substr(0, 7));
    push(mine);
    user.GetSection("profile")->Get("cash", cash);
    EXPECT_EQ(cash, 2) << "a push without an id is for every dataset";
    EXPECT_EQ(elsewhere, 0);

    Json::Value taken = Json::Value::MakeObject();
    taken.Set("uid", user.uniqueId);
    taken.Set("devhash", "0000000");
    // The id is this user's but the hash is not this device's, which raises the event once.
    push(taken);
    EXPECT_EQ(elsewhere, 1);
}

TEST_F(DatasetSyncTest, IdentitySwitchClosesEmptiesAndResyncsUnderTheNewId)
{
    Dataset& user = StartClient();
    ASSERT_TRUE(SyncedOnce());
    // Both are copied, because the switches below replace them in the dataset.
    const std::string uid = user.uniqueId;
    const std::string token = user.token;
    Listen(user);
    std::vector<std::string> results;
    // An empty identity closes the dataset: its sections go and the stored id is cleared before
    // the callback reports success. The deletion is announced without a Finish, as no reply was
    // merged.
    user.SetIdAndToken("", "", [&](const std::string& e) { results.push_back("cleared:" + e); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0], "cleared:");
    EXPECT_EQ(user.sectionCount(), 0u);
    EXPECT_EQ(events_, (std::vector<std::string>{"Deleted:profile"}));
    // The fallback "x" tells a stored empty id from an entry that is absent.
    EXPECT_EQ(Kv4::Keychain::Get("uid", "x"), "");
    EXPECT_FALSE(user.closing);

    // A known id with a wrong token is refused by the server, and the dataset stays empty.
    user.SetIdAndToken(uid, "not the token", [&](const std::string& e) { results.push_back(e); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], "ERR_AUTH");
    EXPECT_EQ(user.sectionCount(), 0u);

    // The right pair works after the refusal: the sections return and the token is stored again.
    user.SetIdAndToken(uid, token, [&](const std::string& e) { results.push_back("back:" + e); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[2], "back:");
    EXPECT_NE(user.GetSection("profile"), nullptr);
    EXPECT_EQ(Kv4::Keychain::Get("token", ""), token);
}

}  // namespace
