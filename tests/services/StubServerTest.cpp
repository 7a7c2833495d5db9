// The offline stub server: frames answered locally from a player record in the preference
// store, with a small concrete context (a wallet and a bag), and the services over it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "platform/prefs/Prefs.h"
#include "services/Dataset.h"
#include "services/MessengerFixture.h"
#include "services/StubConnection.h"
#include "services/StubContext.h"

namespace
{
using Kv4::ParseNode;
using Kv4::ParseToken;
using Kv4::StubValue;

// A new player has 100 cash, a name and a bag; the commands move cash and items.
class WalletContext : public Kv4::StubContext
{
public:
    // Counts the InitData runs of this object: 1 once a new player is registered, 0 when the
    // record came from the store, and one more for each reset.
    int inits = 0;

protected:
    void InitData() override
    {
        ++inits;
        Set("profile", "cash", std::int32_t{100});
        Set("profile", "name", "Ann");
        Set("bag", "items", StubValue::StrList{"rope", "lamp"});
        Set("bag", "counts", StubValue::IntMap{{"rope", 1}, {"lamp", 2}});
    }

    // Works only on the record and the parsed request. The tests see the effect in the answer,
    // which carries the changed keys and, under _custom, what Send was given. An id that matches
    // no branch changes nothing here.
    void Execute(const std::string& msgId) override
    {
        if (msgId == "add cash")
        {
            // ReqInt makes the command fail when amount is not an integer, so the cash stays
            // untouched. A negative amount is accepted: 105 with -10 gives 95.
            Inc("profile", "cash", ReqInt("amount"));
            Send("cash", GetInt("profile", "cash"));
        }
        else if (msgId == "keep")
        {
            // Whatever the request names, stored as it came.
            for (const auto& [key, value] : request)
            {
                // Set picks the stored type from the value. A type it cannot store is logged and
                // skipped and the loop goes on, so one refused member does not cost the others.
                Set("kept", key, value);
            }
        }
        else if (msgId == "drop bag")
        {
            DeleteSection("bag");
        }
        else if (msgId == "refill bag")
        {
            // An entry that does not exist counts from 0. With the first bag rope goes from 1 to
            // 4, but after "drop bag" the section and the map are made again and rope is 3.
            Inc("bag", "counts", "rope", 3);
        }
        else if (msgId == "reset")
        {
            ResetData();
        }
    }
};

// An answer frame: its top-level members and the payload's members by name.
struct Answer
{
    // Both maps own copies of the nodes, because the parse tree they come from is a local of
    // Request and is gone once the Answer is returned.
    std::map<std::string, Kv4::ParseNodeCopy> frame;
    std::map<std::string, Kv4::ParseNodeCopy> payload;

    bool Has(const std::string& name) const { return payload.count(name) != 0; }
    // The members of one object of the payload.
    std::map<std::string, Kv4::ParseNodeCopy> Section(const std::string& name) const
    {
        std::map<std::string, Kv4::ParseNodeCopy> out;
        const auto it = payload.find(name);
        if (it != payload.end())
        {
            ParseNode::IterateNameValues(it->second.Children(),
                                         [&](std::string_view k, const ParseNode& v)
                                         { out[std::string(k)] = v; });
        }
        return out;
    }
};

std::map<std::string, Kv4::ParseNodeCopy> Members(const ParseNode::List& list)
{
    std::map<std::string, Kv4::ParseNodeCopy> out;
    ParseNode::IterateNameValues(
        list, [&](std::string_view k, const ParseNode& v) { out[std::string(k)] = v; });
    return out;
}

class StubServerTest : public TestSupport::MessengerFixture
{
protected:
    void SetUp() override
    {
        MessengerFixture::SetUp();
        Start();
    }

    // A fresh connection and context over what the preference file holds: a restart.
    void Start()
    {
        // The listener is attached before the context is registered. Registering is what fills the
        // record: a player with nothing in the store gets InitData here, before any request is
        // sent.
        stub_ = std::make_shared<Kv4::StubConnection>();
        stub_->AddOnMessage([this](const std::string& frame) { frames_.push_back(frame); });
        context_ = std::make_shared<WalletContext>();
        stub_->RegisterContext("p1", context_);
    }
    void Restart()
    {
        // Reload has to come before Start, since the new context takes its record from the
        // preferences. Afterwards context_ points at a new object whose inits starts at 0 again.
        Prefs::Reload();
        Start();
    }

    // Sends one request for player p1 and returns its answer.
    Answer Request(const std::string& id, const std::string& members, int index = 7)
    {
        frames_.clear();
        stub_->Send("{\"id\":\"" + id + "\",\"index\":" + std::to_string(index) +
                    ",\"payload\":{\"uid\":\"p1\",\"model\":\"user\"" +
                    (members.empty() ? "" : "," + members) + "}}0badc0de");
        Answer a;
        EXPECT_EQ(frames_.size(), 1u) << id;
        if (!frames_.empty())
        {
            const Kv4::ParseTree tree = Kv4::Parse::Tree(frames_.back());
            if (!tree.empty())
            {
                a.frame = Members(tree.front().Children());
                a.payload = Members(a.frame["payload"].Children());
            }
        }
        return a;
    }

    std::shared_ptr<Kv4::StubConnection> stub_;
    std::shared_ptr<WalletContext> context_;
    std::vector<std::string> frames_;
};

TEST_F(StubServerTest, FirstAnswerIsTheFullRecordAndLaterAnswersOnlyWhatChanged)
{
    EXPECT_EQ(context_->inits, 1);
    const Answer first = Request("add cash", "\"_custom\":{\"amount\":5}", 41);
    EXPECT_EQ(first.frame.at("id").Text(), "add cash");
    EXPECT_EQ(first.frame.at("index").Int(), 41);
    EXPECT_GT(first.frame.at("ts").Int(), 0);
    EXPECT_EQ(first.payload.at("fullSync").Text(), "true");
    EXPECT_EQ(first.Section("profile").at("cash").Int(), 105);
    EXPECT_EQ(first.Section("profile").at("name").Text(), "Ann");
    EXPECT_EQ(first.Section("bag").at("counts").Children().size(), 5u);  // name, value, comma ...
    EXPECT_EQ(first.Section("_custom").at("cash").Int(), 105);

    const Answer second = Request("add cash", "\"_custom\":{\"amount\":-10}");
    // Only what was written since the last answer comes back: the bag and the name are left out,
    // and cash is 105 - 10 = 95.
    EXPECT_FALSE(second.Has("fullSync"));
    EXPECT_FALSE(second.Has("bag"));
    EXPECT_EQ(second.Section("profile").size(), 1u);
    EXPECT_EQ(second.Section("profile").at("cash").Int(), 95);

    // A context made again after a restart sends the whole stored record once more.
    Restart();
    EXPECT_EQ(context_->inits, 0) << "a known player is not made anew";
    const Answer again = Request("add cash", "\"_custom\":{\"amount\":0}");
    EXPECT_TRUE(again.Has("fullSync"));
    EXPECT_EQ(again.Section("profile").at("cash").Int(), 95);
    EXPECT_EQ(again.Section("bag").at("items").Children().size(), 3u);
}

TEST_F(StubServerTest, ClientSectionsAreStoredButNotEchoed)
{
    // Uses up the full sync. If the request below came first, its answer would hold the whole
    // record and nick with it, as the answer after the restart shows.
    Request("add cash", "\"_custom\":{\"amount\":0}");
    const Answer a =
        Request("add cash", "\"_custom\":{\"amount\":1},\"profile\":{\"nick\":\"zed\"}");
    EXPECT_EQ(a.Section("profile").count("nick"), 0u);
    EXPECT_EQ(a.Section("profile").at("cash").Int(), 101);
    EXPECT_EQ(context_->GetStr("profile", "nick"), "zed");
    // Each key is listed as ":name-tag:", here with i for a 32-bit integer and s for text. The
    // client's nick is entered like the context's own keys.
    EXPECT_EQ(Prefs::GetString("p1:profile:keynames"), ":cash-i::name-s::nick-s:");

    Restart();
    EXPECT_EQ(Request("keep", "").Section("profile").at("nick").Text(), "zed");
}

TEST_F(StubServerTest, NoReplyBareFramesAndTheHandshake)
{
    frames_.clear();
    stub_->Send(
        "{\"id\":\"add cash\",\"index\":3,\"noreply\":true,\"payload\":{\"uid\":\"p1\","
        "\"_custom\":{\"amount\":5}}}");
    stub_->Send("kv4ping");
    EXPECT_TRUE(frames_.empty());
    EXPECT_EQ(context_->GetInt("profile", "cash"), 100) << "a no-reply request is not handled";

    stub_->Send("{\"id\":\"kv4session\",\"index\":1,\"payload\":{\"sid\":\"\"}}a1b2c3d4");
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_NE(frames_[0].find("\"payload\":{}"), std::string::npos) << frames_[0];

    frames_.clear();
    // No context is registered for this uid. The request still gets one answer, with an empty
    // payload, and the log names the message and the uid.
    stub_->Send("{\"id\":\"add cash\",\"index\":4,\"payload\":{\"uid\":\"nobody\"}}a1b2c3d4");
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_NE(frames_[0].find("\"payload\":{}"), std::string::npos);
    EXPECT_TRUE(console_.ContainsError("[stub]unhandled message: add cash, uid=nobody"));
}

TEST_F(StubServerTest, DeletedSectionStaysGoneAfterARestartAndComesBackAfresh)
{
    // Takes the full sync first, so that the answer to the drop holds only the change: a "$delete"
    // mark in place of the bag's keys.
    Request("keep", "");
    const Answer drop = Request("drop bag", "");
    EXPECT_EQ(drop.Section("bag").at("$delete").Text(), "1");
    EXPECT_FALSE(context_->HasSection("bag"));

    Restart();
    // InitData does not run for a player already in the store, so nothing brings the bag back. Its
    // values, its key list and its entry in the section list are all gone.
    EXPECT_FALSE(context_->HasSection("bag"));
    EXPECT_FALSE(Prefs::HasKey("p1.bag.items"));
    EXPECT_FALSE(Prefs::HasKey("p1:bag:keynames"));
    EXPECT_EQ(Prefs::GetString("p1:sectnames"), ":profile:");
    const Answer full = Request("refill bag", "");
    EXPECT_TRUE(full.Has("fullSync"));
    EXPECT_EQ(Members(full.payload.at("bag").Children()).count("items"), 0u);
    EXPECT_EQ(full.Section("bag").at("counts").Children().size(), 2u) << "only the new entry";
    EXPECT_EQ(context_->GetInt("bag", "counts", "rope"), 3);
}

TEST_F(StubServerTest, RequestValuesAreStoredByTypeAndRefusedTypesAreLogged)
{
    // 9007199254740993 is 2^53 + 1, which a double would round to an even neighbour, so it
    // survives only as a 64-bit integer all the way. In ids the "x" is dropped and the numbers
    // close up to 4, 5.
    const Answer kept =
        Request("keep",
                "\"_custom\":{\"big\":9007199254740993,\"txt\":\"hi\",\"ids\":[4,\"x\",5],"
                "\"ratio\":0.5,\"flag\":true,\"obj\":{\"a\":1},\"nothing\":null}");
    EXPECT_EQ(kept.Section("kept").at("big").Int(), 9007199254740993);
    EXPECT_EQ(Prefs::GetString("p1:kept:keynames"), ":big-l::ids-ai::txt-s:");
    EXPECT_EQ(Prefs::GetString("p1.kept.ids"), "4,5");
    EXPECT_EQ(kept.Section("kept").count("ratio"), 0u);
    EXPECT_TRUE(console_.ContainsError("[stub]setting unknown type: kept.ratio=0.5 (type=double)"));
    EXPECT_TRUE(console_.ContainsError("[stub]setting unknown type: kept.flag=True (type=bool)"));
    EXPECT_TRUE(console_.ContainsError("(type=object)"));
    EXPECT_TRUE(console_.ContainsError("[stub]setting unknown type: kept.nothing=<null>"));

    Restart();
    const Answer full = Request("add cash", "\"_custom\":{\"amount\":0}");
    EXPECT_EQ(full.Section("kept").at("big").Int(), 9007199254740993);
    EXPECT_EQ(full.Section("kept").at("ids").Children().size(), 3u);  // 4 , 5
    EXPECT_EQ(context_->GetInt("kept", "ids", 1), 5);
    // The stored list has only 4 and 5; an index past its end reads as 0 and is not an error.
    EXPECT_EQ(context_->GetInt("kept", "ids", 2), 0);
}

TEST_F(StubServerTest, NamesAndTextsThatWouldBreakTheStoredListsAreRefused)
{
    struct Case
    {
        const char* section;
        const char* key;
        StubValue value;
    };
    // Colon and dash delimit the key list, and the comma separates the entries of stored lists and
    // maps. Stored as it is, the one string "a,b" would come back as two.
    const Case cases[] = {
        {"profile", "a:b", StubValue("x")},
        {"profile", "a-b", StubValue("x")},
        {"profile", "a,b", StubValue("x")},
        {"pro:file", "k", StubValue("x")},
        {"profile", "list", StubValue(StubValue::StrList{"a,b"})},
        {"profile", "map", StubValue(StubValue::IntMap{{"a,b", 1}})},
    };
    const std::string before = Prefs::GetString("p1:profile:keynames");
    for (const Case& c : cases)
    {
        console_.lines.clear();
        context_->Set(c.section, c.key, c.value);
        EXPECT_FALSE(console_.lines.empty()) << c.section << "." << c.key;
        EXPECT_EQ(Prefs::GetString("p1:profile:keynames"), before) << c.key;
    }
    EXPECT_EQ(Prefs::GetString("p1:sectnames"), ":profile::bag:");
}

TEST_F(StubServerTest, AKeyThatChangesTypeIsReadBackAsItsNewType)
{
    Request("keep", "\"_custom\":{\"n\":5}");
    EXPECT_EQ(Prefs::GetString("p1:kept:keynames"), ":n-l:");
    // The entry for n is replaced, not added to. With both n-l and n-s listed, a reload could not
    // tell how to read "plenty".
    Request("keep", "\"_custom\":{\"n\":\"plenty\"}");
    EXPECT_EQ(Prefs::GetString("p1:kept:keynames"), ":n-s:");
    Restart();
    EXPECT_EQ(Request("keep", "").Section("kept").at("n").Text(), "plenty");
}

TEST_F(StubServerTest, ACommandThatFailsAnswersAnErrorAndHandEditedNumbersAreErrors)
{
    const Answer missing = Request("add cash", "\"_custom\":{\"amount\":\"five\"}");
    EXPECT_EQ(missing.frame.at("error").Text(), "ERR_STUB");
    EXPECT_TRUE(console_.ContainsError("request parameter is not an integer: amount"));

    // Changes the store under the live context, which notices without a restart. Called directly,
    // the getter throws StubError; through a request the same bad number becomes an error frame.
    Prefs::SetString("p1.bag.counts", "rope,lots");
    EXPECT_THROW(context_->GetIntDict("bag", "counts"), Kv4::StubError);
    EXPECT_EQ(Request("refill bag", "").frame.at("error").Text(), "ERR_STUB");
}

TEST_F(StubServerTest, ResetWritesTheInitialRecordAgainAsAFullSync)
{
    Request("add cash", "\"_custom\":{\"amount\":50}");
    Request("drop bag", "");
    const Answer reset = Request("reset", "");
    EXPECT_TRUE(reset.Has("fullSync"));
    EXPECT_EQ(reset.Section("profile").at("cash").Int(), 100);
    EXPECT_EQ(reset.Section("bag").at("items").Children().size(), 3u);
    EXPECT_EQ(context_->inits, 2);
}

// The messenger and the user record over the stub, as a developer installs it.
TEST_F(StubServerTest, TheServicesRunOfflineOverTheStub)
{
    Engine::GameObject* services = Engine::GameObject::Create("services");
    services->AddComponent<Kv4::TimeHelper>();
    auto* messenger = services->AddComponent<Kv4::ServerMessenger>();
    // This is the fixture's own stub, so context_ holds the record the services talk to. The
    // uniqueId below must be the uid it is registered under, "p1".
    messenger->SetConnection(stub_);
    Kv4::Dataset::Settings settings;
    settings.uniqueId = "p1";
    settings.token = "t";
    settings.messenger = messenger;
    Engine::GameObject* child = Engine::GameObject::Create("user data");
    child->transform()->SetParent(services->transform());
    Kv4::Dataset* user = child->AddComponent<Kv4::Dataset>(settings);

    ASSERT_TRUE(RunUntil([&] { return user->lastSync > 0 && !user->busy(); }, 10));
    std::int32_t cash = 0;
    ASSERT_NE(user->GetSection("profile"), nullptr);
    EXPECT_TRUE(user->GetSection("profile")->Get("cash", cash));
    EXPECT_EQ(cash, 100);
    EXPECT_NE(user->GetSection("bag"), nullptr);

    // "unset" tells a callback that has not run from one that reported success, which is the empty
    // string. The wait below keeps these locals alive until the callback has written to them.
    std::string error = "unset";
    std::int64_t reported = 0;
    // The local change to nick must reach the context, while the cash of 100 + 7 = 107 must come
    // back twice: as the command's result and merged into the local profile.
    user->GetSection("profile")->Set("nick", "zed");
    user->Execute(
        "add cash", [](Kv4::Json& json) { json.Name("amount").Value(7); },
        [&](const std::string& e, const Kv4::Dataset::ResultMap& result,
            const std::vector<Kv4::Dataset::DataChange>&)
        {
            error = e;
            reported = result.count("cash") ? result.at("cash").Int() : -1;
        });
    ASSERT_TRUE(RunUntil([&] { return error != "unset"; }, 10));
    EXPECT_EQ(error, "");
    EXPECT_EQ(reported, 107);
    EXPECT_TRUE(user->GetSection("profile")->Get("cash", cash));
    EXPECT_EQ(cash, 107);
    EXPECT_EQ(context_->GetStr("profile", "nick"), "zed");
    EXPECT_GT(Kv4::TimeHelper::now(), 0) << "the answers carry the device's clock";
}

}  // namespace
