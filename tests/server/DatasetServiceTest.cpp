// The dataset protocol of the stand-in server, driven with raw frames through the in-process
// host: authentication, full and partial syncs, pushes, tuning edits and restarts.

#include "server/DatasetService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "DatasetServiceFixture.h"
#include "ServerTestSupport.h"
#include "server/InProcessHost.h"
#include "server/OperatorCommands.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"

using namespace HoldoutServer;
using namespace ServerTest;

// Each pair joins a uid with a token that was not issued for it. Every one must be refused before
// the add handler runs, which runs_ staying at 0 proves; an error reply alone would not show that
// nothing was applied.
TEST_F(DatasetServiceTest, OnlyTheIssuedTokenIsAccepted)
{
    Session();
    NewPlayer();
    const std::string good = token_;
    // The first pair keeps 31 characters of the real token and changes only the last one, so a
    // near match counts as wrong. The third uses a real token under a uid it was not issued for.
    struct Case
    {
        std::string uid;
        std::string token;
    } cases[] = {{uid_, good.substr(0, 31) + "x"}, {uid_, ""}, {"nobody", good}, {"tuning", ""}};
    int index = 10;
    for (const Case& c : cases)
    {
        // Cmd builds its frame from these fixture fields, so overwriting them is how a case takes
        // another identity.
        uid_ = c.uid;
        token_ = c.token;
        custom_ = "\"n\":1";
        const Json::Value reply = Exchange(Cmd("add", index++, ""));
        EXPECT_FALSE(Str(reply, "error") == "<none>") << c.uid << "/" << c.token;
    }
    EXPECT_EQ(runs_, 0);
    // The loop's last case left uid_ at "tuning" and token_ empty, so this request and the next
    // address the tuning record. Reordering the cases would change what they check.
    EXPECT_EQ(Str(Exchange(Cmd("kv4sync", index++, ",\"tun_x\":{\"file\":\"x\"}")), "error"),
              "ERR_READONLY")
        << "the tuning record is read-only";
    EXPECT_EQ(Str(Exchange(Cmd("kv4sync", index++, "")), "error"), "<none>")
        << "and readable by everyone";
}

TEST_F(DatasetServiceTest, FirstSyncOfAConnectionIsFullAndLaterOnesCarryOnlyTheChanges)
{
    Session();
    NewPlayer();
    // The client's own values are stored, not echoed.
    const Json::Value sent = Exchange(Cmd("kv4sync", 3, ",\"profile\":{\"name\":\"Ann\"}"));
    EXPECT_EQ(sent.Find("payload")->Find("profile"), nullptr);
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "name"), Json::Value("Ann"));

    custom_ = "\"n\":5";
    const Json::Value added = Exchange(Cmd("add", 4, ""));
    EXPECT_EQ(added.Find("payload")->Find("profile")->Find("cash")->GetInt64(), 105);
    // A partial answer is known by the missing fullSync member. It holds just the cell the command
    // changed, 100 + 5 = 105, and not the name stored one request earlier.
    EXPECT_EQ(added.Find("payload")->Find("fullSync"), nullptr);
    EXPECT_EQ(added.Find("payload")->Find("profile")->Find("name"), nullptr);

    // A new connection starts with a full sync.
    connection_->Close();
    Session();
    // Without this the argument of the add would still travel with the sync.
    custom_.clear();
    const Json::Value full = Exchange(Cmd("kv4sync", 5, ""));
    const Json::Value& p = *full.Find("payload");
    EXPECT_NE(p.Find("fullSync"), nullptr);
    EXPECT_EQ(Str(*p.Find("profile"), "name"), "Ann");
    EXPECT_EQ(p.Find("profile")->Find("cash")->GetInt64(), 105);
    // The test never moves now_, so the creation time still equals the clock.
    EXPECT_EQ(p.Find("created")->GetInt64(), now_.load());
}

TEST_F(DatasetServiceTest, ServerEditsArePushedAndDeletionsMarked)
{
    Session();
    NewPlayer();
    ASSERT_TRUE(
        service_->EditRecord(uid_, [](RecordEdit& r) { r.Set("extra", "a", Json::Value(1)); }));
    // The push is delivered before EditRecord returns, so it is already the last recorded message.
    Json::Value push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(push, "id"), "kv4sync");
    // A negative number tells a push apart from the reply to a request, which repeats the number
    // the client chose.
    EXPECT_LT(Int(push, "index"), 0);
    EXPECT_EQ(Str(*push.Find("payload"), "uid"), uid_);
    EXPECT_EQ(push.Find("payload")->Find("extra")->Find("a")->GetInt64(), 1);
    EXPECT_EQ(push.Find("payload")->Find("profile"), nullptr);

    ASSERT_TRUE(service_->EditRecord(uid_, [](RecordEdit& r) { r.DeleteSection("extra"); }));
    push = ParseFrame(recorder_->Last());
    // A removed section is sent with a "$delete" mark, because a section merely left out of a
    // partial sync means that it did not change.
    EXPECT_EQ(Str(*push.Find("payload")->Find("extra"), "$delete"), "1");
    EXPECT_EQ(service_->SectionNames(uid_), (std::vector<std::string>{"profile"}));
    // Editing a uid without a record returns false; it does not create the record.
    EXPECT_FALSE(
        service_->EditRecord("nobody", [](RecordEdit& r) { r.Set("x", "y", Json::Value(1)); }));
}

TEST_F(DatasetServiceTest, AnotherDeviceTakingTheRecordIsToldToTheFirst)
{
    Session();
    NewPlayer();
    InProcessConnection other(*core_, "127.0.0.2");
    Recorder otherRecorder(other);
    other.Connect();
    other.Send(Handshake(1, "", salt_, ",\"devhash\":\"9999999999\""));
    // Cmd still carries the first player's uid and token, so the second device is entitled to the
    // record and takes it over.
    other.Send(Cmd("kv4sync", 3, ""));
    // The first connection sent nothing here, so its last message is a push. Ten characters of
    // device hash were sent and seven come back.
    const Json::Value push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(*push.Find("payload"), "devhash"), "9999999");
    EXPECT_EQ(Str(*ParseFrame(otherRecorder.Last()).Find("payload"), "devhash"), "9999999");
}

TEST_F(DatasetServiceTest, CommittedChangesSurviveARestartAndAResentCommandIsAnsweredOnce)
{
    const std::string sid = Session();
    const std::string frame = AddWithLostReply();

    Stop();
    Start();
    // Counts from zero after the restart, so any run seen below can only come from the resent
    // frame.
    runs_ = 0;
    EXPECT_EQ(Session(sid), sid) << "the session outlives the process";
    const Json::Value again = Exchange(frame);
    EXPECT_EQ(Str(again, "error"), "<none>");
    EXPECT_EQ(again.Find("payload")->Find("profile")->Find("cash")->GetInt64(), 107);
    EXPECT_EQ(runs_, 0);
    // A second application would have made it 114.
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(107));

    struct stat st
    {
    };
    ASSERT_EQ(::stat((folder_ / "records.db").c_str(), &st), 0);
    // The mask keeps the permission bits alone; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the record file holds tokens";
}

TEST_F(DatasetServiceTest, FailedCommandAppliesNothing)
{
    Session();
    NewPlayer();
    service_->RegisterRecordCommand("half",
                                    [](RecordEdit& r, const Json::Value&)
                                    {
                                        // Changes a cell before the throw, so that there is a
                                        // half-done edit to undo.
                                        r.Set("profile", "cash", Json::Value(1));
                                        throw std::runtime_error("crash in the middle");
                                        return std::string();
                                    });
    // The frame also brings a client value of its own. Both that name and the handler's cash must
    // be gone afterwards, since they belong to one command.
    const Json::Value reply = Exchange(Cmd("half", 3, ",\"profile\":{\"name\":\"Bo\"}"));
    EXPECT_EQ(Str(reply, "error"), "ERR_SERVER");
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(100));
    EXPECT_FALSE(service_->ReadCell(uid_, "profile", "name").has_value());
}

TEST_F(DatasetServiceTest, TuningEditsAreAnnouncedAndReadByEveryone)
{
    Session();
    std::string answer;
    EXPECT_TRUE(service_->ApplyOperatorLine("tun chapters id a name New", answer));
    EXPECT_EQ(answer, "ok");
    EXPECT_EQ(recorder_->Messages().back(), "tuning");
    EXPECT_TRUE(service_->ApplyOperatorLine("tun chapters id a count 3", answer));
    const Json::Value reply = Exchange(Request(
        "kv4sync", 2, "{\"_custom\":{},\"readOnly\":true,\"uid\":\"tuning\",\"model\":\"tuning\"}",
        salt_));
    const Json::Value& tun = *reply.Find("payload")->Find("tun_chapters");
    EXPECT_EQ(Str(tun, "file"), "chapters");
    // A row is its id followed by a flat list of alternating column names and values. The two
    // edits gather in one row, and the 3 stays a string.
    EXPECT_EQ(Json::Serialize(*tun.Find("rows")), R"(["a",["name","New","count","3"]])");
    EXPECT_NE(reply.Find("payload")->Find("tuning")->Find("ts"), nullptr);
    EXPECT_FALSE(service_->ApplyOperatorLine("stats", answer)) << "not a record line";
    // True means that the line was recognised as a record line, not that it worked: an incomplete
    // one also returns true, and the answer text carries the failure.
    EXPECT_TRUE(service_->ApplyOperatorLine("tun chapters", answer));
    EXPECT_NE(answer, "ok");
}

TEST(DatasetServeOptions, TuningCellsAndTheRecordFileComeFromTheCommandLine)
{
    ServeOptions options;
    std::string error;
    ASSERT_TRUE(ParseServeArguments(
        {"--tun", "chapters id a name New", "--set", "recordFile=x/r.db"}, options, error))
        << error;
    // The parser puts "tun " in front of the option's value, which gives the same line an operator
    // would type.
    EXPECT_EQ(options.operatorLines, (std::vector<std::string>{"tun chapters id a name New"}));
    EXPECT_EQ(options.settings.recordFile, "x/r.db");
    EXPECT_FALSE(ParseServeArguments({"--tun"}, options, error));
    ServerSettings settings;
    // An empty path is refused by the setting itself, not just by the command line parser.
    EXPECT_FALSE(settings.Set("recordFile", ""));
}
