// The dataset protocol of the stand-in server, driven with raw frames through the in-process
// host: authentication, full and partial syncs, pushes, tuning edits and restarts.

#include "server/DatasetService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "ServerTestSupport.h"
#include "server/InProcessHost.h"
#include "server/OperatorCommands.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"

using namespace HoldoutServer;
using namespace ServerTest;

namespace
{
class DatasetServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-dataset-service-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        settings_ = ShippedSettings();
        settings_.clientLogFile.clear();
        salt_ = SaltFor(settings_);
        Start();
    }
    void TearDown() override
    {
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // A whole server process: core, record store and dataset service over the same file.
    void Start()
    {
        core_ = std::make_unique<ServerCore>(settings_);
        core_->SetClock([this] { return now_.load(); });
        store_ = std::make_unique<RecordStore>(folder_ / "records.db");
        service_ = std::make_unique<DatasetService>(*core_, *store_);
        service_->SetNewPlayerRecord([](RecordEdit& r)
                                     { r.Set("profile", "cash", Json::Value(100)); });
        service_->RegisterRecordCommand(
            "add",
            [this](RecordEdit& r, const Json::Value& params)
            {
                ++runs_;
                const std::int64_t n =
                    r.Get("profile", "cash").value_or(Json::Value(0)).GetInt64().value_or(0) +
                    params.Find("n")->GetInt64().value_or(0);
                r.Set("profile", "cash", Json::Value(n));
                return std::string();
            });
        connection_ = std::make_unique<InProcessConnection>(*core_, "127.0.0.1");
        recorder_ = std::make_unique<Recorder>(*connection_);
    }
    void Stop()
    {
        connection_.reset();
        service_.reset();
        store_.reset();
        core_.reset();
    }

    std::string Session(const std::string& sid = {}, const std::string& devhash = "abcdef0123")
    {
        connection_->Connect();
        connection_->Send(Handshake(1, sid, salt_, ",\"devhash\":\"" + devhash + "\""));
        return Str(Custom(recorder_->Last()), "sid");
    }
    // The reply frame to one request, parsed.
    Json::Value Exchange(const std::string& frame)
    {
        const std::size_t before = recorder_->Messages().size();
        connection_->Send(frame);
        const auto m = recorder_->Messages();
        return m.size() > before ? ParseFrame(m.back()) : Json::Value();
    }
    std::string Cmd(const std::string& id, int index, const std::string& extra)
    {
        return Request(id, index,
                       "{\"_custom\":{" + custom_ + "},\"uid\":\"" + uid_ +
                           "\",\"model\":\"user\"," + "\"token\":\"" + token_ + "\"" + extra + "}",
                       salt_);
    }
    void NewPlayer()
    {
        const Json::Value reply = Exchange(
            Request("kv4new", 2, "{\"_custom\":{},\"uid\":\"\",\"model\":\"user\"}", salt_));
        const Json::Value& p = *reply.Find("payload");
        uid_ = Str(p, "uid");
        token_ = Str(p, "token");
        ASSERT_EQ(uid_.size(), 16u);
        ASSERT_EQ(token_.size(), 32u);
        EXPECT_TRUE(p.Find("fullSync") != nullptr);
        EXPECT_EQ(p.Find("profile")->Find("cash")->GetInt64(), 100);
        EXPECT_EQ(Str(p, "devhash"), "abcdef0");
    }

    std::filesystem::path folder_;
    ServerSettings settings_;
    std::string salt_;
    std::atomic<std::int64_t> now_{1700000000000};
    std::unique_ptr<ServerCore> core_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<DatasetService> service_;
    std::unique_ptr<InProcessConnection> connection_;
    std::unique_ptr<Recorder> recorder_;
    std::string uid_, token_, custom_;
    int runs_ = 0;
};
}  // namespace

TEST_F(DatasetServiceTest, OnlyTheIssuedTokenIsAccepted)
{
    Session();
    NewPlayer();
    const std::string good = token_;
    struct Case
    {
        std::string uid;
        std::string token;
    } cases[] = {{uid_, good.substr(0, 31) + "x"}, {uid_, ""}, {"nobody", good}, {"tuning", ""}};
    int index = 10;
    for (const Case& c : cases)
    {
        uid_ = c.uid;
        token_ = c.token;
        custom_ = "\"n\":1";
        const Json::Value reply = Exchange(Cmd("add", index++, ""));
        EXPECT_FALSE(Str(reply, "error") == "<none>") << c.uid << "/" << c.token;
    }
    EXPECT_EQ(runs_, 0);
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
    EXPECT_EQ(added.Find("payload")->Find("fullSync"), nullptr);
    EXPECT_EQ(added.Find("payload")->Find("profile")->Find("name"), nullptr);

    // A new connection starts with a full sync.
    connection_->Close();
    Session();
    custom_.clear();
    const Json::Value full = Exchange(Cmd("kv4sync", 5, ""));
    const Json::Value& p = *full.Find("payload");
    EXPECT_NE(p.Find("fullSync"), nullptr);
    EXPECT_EQ(Str(*p.Find("profile"), "name"), "Ann");
    EXPECT_EQ(p.Find("profile")->Find("cash")->GetInt64(), 105);
    EXPECT_EQ(p.Find("created")->GetInt64(), now_.load());
}

TEST_F(DatasetServiceTest, ServerEditsArePushedAndDeletionsMarked)
{
    Session();
    NewPlayer();
    ASSERT_TRUE(
        service_->EditRecord(uid_, [](RecordEdit& r) { r.Set("extra", "a", Json::Value(1)); }));
    Json::Value push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(push, "id"), "kv4sync");
    EXPECT_LT(Int(push, "index"), 0);
    EXPECT_EQ(Str(*push.Find("payload"), "uid"), uid_);
    EXPECT_EQ(push.Find("payload")->Find("extra")->Find("a")->GetInt64(), 1);
    EXPECT_EQ(push.Find("payload")->Find("profile"), nullptr);

    ASSERT_TRUE(service_->EditRecord(uid_, [](RecordEdit& r) { r.DeleteSection("extra"); }));
    push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(*push.Find("payload")->Find("extra"), "$delete"), "1");
    EXPECT_EQ(service_->SectionNames(uid_), (std::vector<std::string>{"profile"}));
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
    other.Send(Cmd("kv4sync", 3, ""));
    const Json::Value push = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(*push.Find("payload"), "devhash"), "9999999");
    EXPECT_EQ(Str(*ParseFrame(otherRecorder.Last()).Find("payload"), "devhash"), "9999999");
}

TEST_F(DatasetServiceTest, CommittedChangesSurviveARestartAndAResentCommandIsAnsweredOnce)
{
    const std::string sid = Session();
    NewPlayer();
    custom_ = "\"n\":7";
    const std::string frame = Cmd("add", 8, "");
    core_->DropReplies(1);
    EXPECT_TRUE(Exchange(frame).IsNull()) << "the reply is lost";
    EXPECT_EQ(runs_, 1);

    Stop();
    Start();
    runs_ = 0;
    EXPECT_EQ(Session(sid), sid) << "the session outlives the process";
    const Json::Value again = Exchange(frame);
    EXPECT_EQ(Str(again, "error"), "<none>");
    EXPECT_EQ(again.Find("payload")->Find("profile")->Find("cash")->GetInt64(), 107);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(107));

    struct stat st
    {
    };
    ASSERT_EQ(::stat((folder_ / "records.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the record file holds tokens";
}

TEST_F(DatasetServiceTest, FailedCommandAppliesNothing)
{
    Session();
    NewPlayer();
    service_->RegisterRecordCommand("half",
                                    [](RecordEdit& r, const Json::Value&)
                                    {
                                        r.Set("profile", "cash", Json::Value(1));
                                        throw std::runtime_error("crash in the middle");
                                        return std::string();
                                    });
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
    EXPECT_EQ(Json::Serialize(*tun.Find("rows")), R"(["a",["name","New","count","3"]])");
    EXPECT_NE(reply.Find("payload")->Find("tuning")->Find("ts"), nullptr);
    EXPECT_FALSE(service_->ApplyOperatorLine("stats", answer)) << "not a record line";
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
    EXPECT_EQ(options.operatorLines, (std::vector<std::string>{"tun chapters id a name New"}));
    EXPECT_EQ(options.settings.recordFile, "x/r.db");
    EXPECT_FALSE(ParseServeArguments({"--tun"}, options, error));
    ServerSettings settings;
    EXPECT_FALSE(settings.Set("recordFile", ""));
}
