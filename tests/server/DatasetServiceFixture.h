/*
 * Runs a dataset service in the test's own process and gives tests helpers to open a session,
 * create a player and send commands. Start builds the parts in dependency order and Stop takes
 * them down in reverse, so a test can call both again to play a server restart. The folder, clock
 * value, keys, uid and token live in the fixture and outlast such a restart; whatever must persist
 * has to come back from the record file. A test normally calls Session, then NewPlayer, then sends
 * frames built by Cmd.
 */
#pragma once
// A whole stand-in server (core, record store, dataset service) over one record file, driven
// with raw frames through the in-process host.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ServerTestSupport.h"
#include "server/DatasetService.h"
#include "server/InProcessHost.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"

namespace ServerTest
{
using namespace HoldoutServer;

class DatasetServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run in parallel out of each other's records.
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
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // A whole server process: core, record store and dataset service over the same file.
    void Start()
    {
        core_ = std::make_unique<ServerCore>(settings_);
        // The server reads its time from now_, so a test moves time by storing to it.
        core_->SetClock([this] { return now_.load(); });
        // A derived fixture has to set makeStore_ before calling this SetUp, which already runs
        // Start.
        store_ = makeStore_ ? makeStore_(folder_ / "records.db")
                            : std::make_unique<RecordStore>(folder_ / "records.db");
        service_ = std::make_unique<DatasetService>(*core_, *store_);
        service_->SetNewPlayerRecord([](RecordEdit& r)
                                     { r.Set("profile", "cash", Json::Value(100)); });
        service_->RegisterRecordCommand(
            "add",
            [this](RecordEdit& r, const Json::Value& params)
            {
                // Counts executions, which tells a command that ran from one that was merely
                // answered.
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
        // The service holds references to the store and core, so it goes before them. The recorder
        // stays until the next Start replaces it.
        connection_.reset();
        service_.reset();
        store_.reset();
        core_.reset();
    }

    std::string Session(const std::string& sid = {}, const std::string& devhash = "abcdef0123")
    {
        connection_->Connect();
        connection_->Send(
            Handshake(1, sid, salt_, ",\"devhash\":\"" + devhash + "\"" + keys_.Resume(sid)));
        return keys_.Take(recorder_->Last());
    }
    // The reply frame to one request, parsed.
    Json::Value Exchange(const std::string& frame)
    {
        // Comparing counts yields null when nothing came back, instead of an older frame. The
        // reply must arrive before Send returns.
        const std::size_t before = recorder_->Messages().size();
        connection_->Send(frame);
        const auto m = recorder_->Messages();
        return m.size() > before ? ParseFrame(m.back()) : Json::Value();
    }
    std::string Cmd(const std::string& id, int index, const std::string& extra)
    {
        // custom_ is pasted in raw and stays set for later calls: "n":7 becomes {"n":7}. A
        // non-empty extra must begin with a comma.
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
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(uid_.size(), 7u);
        ASSERT_EQ(uid_.find_first_not_of("0123456789"), std::string::npos);
        ASSERT_EQ(token_.size(), 32u);
        EXPECT_TRUE(p.Find("fullSync") != nullptr);
        EXPECT_EQ(p.Find("profile")->Find("cash")->GetInt64(), 100);
        EXPECT_EQ(Str(p, "devhash"), "abcdef0");
    }

    // A new player's command whose reply is lost on the way; the frame to send again.
    std::string AddWithLostReply()
    {
        NewPlayer();
        custom_ = "\"n\":7";
        const std::string frame = Cmd("add", 8, "");
        // Set after NewPlayer, so the drop hits the reply to add: the cash is 107 by then, yet the
        // client has heard nothing.
        core_->DropReplies(1);
        EXPECT_TRUE(Exchange(frame).IsNull()) << "the reply is lost";
        EXPECT_EQ(runs_, 1);
        return frame;
    }

    std::filesystem::path folder_;
    ServerSettings settings_;
    std::string salt_;
    std::atomic<std::int64_t> now_{1700000000000};
    std::unique_ptr<ServerCore> core_;
    std::unique_ptr<RecordStore> store_;
    // Makes the store Start uses, when set.
    std::function<std::unique_ptr<RecordStore>(const std::filesystem::path&)> makeStore_;
    std::unique_ptr<DatasetService> service_;
    std::unique_ptr<InProcessConnection> connection_;
    std::unique_ptr<Recorder> recorder_;
    SessionKeys keys_;
    std::string uid_, token_, custom_;
    int runs_ = 0;
};
}  // namespace ServerTest
