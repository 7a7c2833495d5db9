// Record commands that come while a transaction is being written share the next one: the
// commands sent from inside a running command stand for those that reach other connections'
// threads meanwhile.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DatasetServiceFixture.h"

namespace ServerTest
{
namespace
{
class DatasetServiceBatchTest : public DatasetServiceTest
{
protected:
    // A connection of its own, with a session of its own, to the fixture's player.
    struct Link
    {
        std::unique_ptr<InProcessConnection> connection;
        std::unique_ptr<Recorder> recorder;
        Json::Value Reply() const { return ReplyOn(*recorder); }
    };
    // The last reply a connection got, pushes passed over.
    static Json::Value ReplyOn(Recorder& recorder)
    {
        const std::vector<std::string> frames = recorder.Messages();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        {
            Json::Value frame = ParseFrame(*it);
            if (Int(frame, "index") != -1)
            {
                return frame;
            }
        }
        return {};
    }
    Link Open()
    {
        Link link{std::make_unique<InProcessConnection>(*core_, "127.0.0.3"), nullptr};
        link.recorder = std::make_unique<Recorder>(*link.connection);
        link.connection->Connect();
        link.connection->Send(Handshake(1, "", salt_, ",\"devhash\":\"abcdef0123\""));
        return link;
    }

    // Registers "relay", which adds its "n" to the cash and, the first time it runs, sends
    // each frame on its link while its own transaction is being written.
    void RelayOnce(std::vector<std::pair<Link*, std::string>> frames)
    {
        service_->RegisterRecordCommand(
            "relay",
            [this, frames = std::move(frames), sent = false](RecordEdit& r,
                                                             const Json::Value& params) mutable
            {
                r.Set("profile", "cash", Json::Value(Cash(r) + params.Find("n")->GetInt64().value_or(0)));
                if (!std::exchange(sent, true))
                {
                    for (auto& [link, frame] : frames)
                    {
                        link->connection->Send(frame);
                    }
                }
                return std::string();
            });
        service_->RegisterRecordCommand("times",
                                        [](RecordEdit& r, const Json::Value& params)
                                        {
                                            r.Set("profile", "cash",
                                                  Json::Value(Cash(r) * params.Find("n")
                                                                            ->GetInt64()
                                                                            .value_or(0)));
                                            return std::string();
                                        });
    }
    static std::int64_t Cash(const RecordEdit& r)
    {
        return r.Get("profile", "cash").value_or(Json::Value(0)).GetInt64().value_or(0);
    }
    static std::int64_t CashOf(const Json::Value& reply)
    {
        const Json::Value* profile = reply.Find("payload")->Find("profile");
        return profile != nullptr ? profile->Find("cash")->GetInt64().value_or(-1) : -1;
    }
    std::string With(const std::string& id, int index, int n)
    {
        custom_ = "\"n\":" + std::to_string(n);
        return Cmd(id, index, "");
    }
};

TEST_F(DatasetServiceBatchTest, CommandsOfOnePlayerApplyInTheOrderTheyCame)
{
    Session();
    NewPlayer();
    Link first = Open();
    Link second = Open();
    RelayOnce({{&first, With("add", 2, 1)}, {&second, With("times", 2, 10)}});
    const std::uint64_t before = service_->transactionsCommitted();

    connection_->Send(With("relay", 3, 0));
    EXPECT_EQ(CashOf(ReplyOn(*recorder_)), 100);

    EXPECT_EQ(service_->transactionsCommitted() - before, 2u)
        << "the two commands that came meanwhile share one transaction";
    EXPECT_EQ(CashOf(first.Reply()), 101);
    EXPECT_EQ(CashOf(second.Reply()), 1010) << "(100 + 1) * 10, not 100 * 10 + 1";
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(1010));
}

TEST_F(DatasetServiceBatchTest, OneFailingCommandLeavesTheRestOfItsBatchApplied)
{
    Session();
    NewPlayer();
    service_->RegisterRecordCommand("spoil",
                                    [](RecordEdit& r, const Json::Value&)
                                    {
                                        r.Set("profile", "cash", Json::Value(5));
                                        r.Set("$bad", "x", Json::Value(1));  // cannot be stored
                                        return std::string();
                                    });
    Link before = Open();
    Link failing = Open();
    Link after = Open();
    RelayOnce({{&before, With("add", 2, 1)},
               {&failing, Cmd("spoil", 2, ",\"profile\":{\"name\":\"Bo\"}")},
               {&after, With("add", 2, 10)}});
    const std::uint64_t transactions = service_->transactionsCommitted();

    connection_->Send(With("relay", 3, 0));

    EXPECT_EQ(service_->transactionsCommitted() - transactions, 2u);
    EXPECT_EQ(CashOf(before.Reply()), 101);
    EXPECT_EQ(Str(failing.Reply(), "error"), "ERR_SERVER");
    EXPECT_EQ(CashOf(after.Reply()), 111);
    EXPECT_EQ(Str(after.Reply(), "error"), "<none>");
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(111));
    EXPECT_FALSE(service_->ReadCell(uid_, "profile", "name").has_value())
        << "the failed command's own cells went with it";
}

// With a writer thread of its own, the sender goes on at once: the commands still apply in the
// order they came, each answered with what it made, and the service's end writes and answers
// what was queued by then.
TEST_F(DatasetServiceBatchTest, AWriterThreadKeepsTheOrderAndWritesTheQueueBeforeItStops)
{
    Session();
    NewPlayer();
    RelayOnce({});
    service_->WriteOnOwnThread();
    const std::size_t before = recorder_->Messages().size();
    std::vector<std::int64_t> expected;
    std::int64_t cash = 100;
    const auto send = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const int index = 3 + static_cast<int>(expected.size());
            const bool add = index % 3 != 0;
            connection_->Send(add ? With("add", index, index) : With("times", index, 2));
            cash = add ? cash + index : cash * 2;
            expected.push_back(cash);
        }
    };
    send(30);
    ASSERT_TRUE(recorder_->WaitForMessages(before + expected.size()));
    send(30);
    service_.reset();

    const std::vector<std::string> frames = recorder_->Messages();
    ASSERT_EQ(frames.size(), before + expected.size()) << "every queued command was answered";
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const Json::Value reply = ParseFrame(frames[before + i]);
        EXPECT_EQ(Int(reply, "index"), static_cast<std::int64_t>(3 + i));
        EXPECT_EQ(CashOf(reply), expected[i]) << "reply " << i;
    }
    Stop();
    Start();
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(cash));
}

// A store whose log sync waits until the test lets it go, and then fails when told to.
class HeldSyncStore : public RecordStore
{
public:
    using RecordStore::RecordStore;
    bool SyncLog() override
    {
        std::unique_lock lock(mutex_);
        ++syncs_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        return RecordStore::SyncLog() && !fails_;
    }
    bool WaitForSyncs(int n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return syncs_ >= n; });
    }
    void Hold()
    {
        std::lock_guard lock(mutex_);
        released_ = false;
    }
    void Release(bool fail = false)
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        fails_ = fail;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int syncs_ = 0;
    bool released_ = true;
    bool fails_ = false;
};

class DatasetServiceSyncTest : public DatasetServiceBatchTest
{
protected:
    void SetUp() override
    {
        makeStore_ = [](const std::filesystem::path& file)
        { return std::make_unique<HeldSyncStore>(file); };
        DatasetServiceBatchTest::SetUp();
        Session();
        NewPlayer();
        service_->WriteOnOwnThread();
        store().Hold();
    }
    HeldSyncStore& store() { return static_cast<HeldSyncStore&>(*store_); }
};

// The writer commits and goes on while the answerer syncs: no reply leaves before the sync
// that puts its transaction on disk has returned, and the next transaction is written
// meanwhile.
TEST_F(DatasetServiceSyncTest, NoReplyLeavesBeforeItsTransactionIsSynced)
{
    const std::size_t before = recorder_->Messages().size();
    const std::uint64_t transactions = service_->transactionsCommitted();
    connection_->Send(With("add", 3, 5));
    ASSERT_TRUE(store().WaitForSyncs(1));
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(105)) << "committed";

    connection_->Send(With("add", 4, 7));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service_->transactionsCommitted() - transactions < 2 &&
           std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::yield();
    }
    EXPECT_EQ(service_->transactionsCommitted() - transactions, 2u)
        << "the second transaction is written while the first one syncs";
    EXPECT_EQ(recorder_->Messages().size(), before) << "nothing answered before the sync";

    store().Release();
    ASSERT_TRUE(recorder_->WaitForMessages(before + 2));
    EXPECT_EQ(CashOf(ParseFrame(recorder_->Messages()[before])), 105);
    EXPECT_EQ(CashOf(ParseFrame(recorder_->Messages()[before + 1])), 112);
}

// A sync that fails leaves the commands unconfirmed: they are answered as failed, never as
// done, and the record's next answer is a full one.
TEST_F(DatasetServiceSyncTest, AFailedSyncAnswersTheCommandsAsFailed)
{
    const std::size_t before = recorder_->Messages().size();
    connection_->Send(With("add", 3, 5));
    ASSERT_TRUE(store().WaitForSyncs(1));
    store().Release(true);
    ASSERT_TRUE(recorder_->WaitForMessages(before + 1));
    EXPECT_EQ(Str(ParseFrame(recorder_->Messages()[before]), "error"), "ERR_SERVER");

    store().Release(false);
    connection_->Send(With("add", 4, 1));
    ASSERT_TRUE(recorder_->WaitForMessages(before + 2));
    const Json::Value reply = ParseFrame(recorder_->Messages()[before + 1]);
    EXPECT_EQ(Str(reply, "error"), "<none>");
    EXPECT_TRUE(reply.Find("payload")->Find("fullSync") != nullptr)
        << "the connection is not taken to hold what the failed answer would have told it";
    EXPECT_EQ(CashOf(reply), 106);
}

// The server process is killed while a transaction is being written: every answer it gave
// before is on disk after the restart, and the change no one was answered for is not.
TEST_F(DatasetServiceBatchTest, AKillBeforeTheCommitLosesNoAnsweredChange)
{
    Stop();
    int lines[2];
    int hold[2];
    ASSERT_EQ(::pipe(lines), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The server: tells the test its player, each answer as it goes out, and the moment
        // the second transaction has applied its commands; it is killed there.
        ::close(lines[0]);
        ::close(hold[1]);
        const auto tell = [&](const std::string& line)
        {
            const std::string text = line + "\n";
            (void)!::write(lines[1], text.data(), text.size());
        };
        Start();
        Session();
        NewPlayer();
        tell("uid " + uid_);
        service_->RegisterRecordCommand("stall",
                                        [&](RecordEdit&, const Json::Value&)
                                        {
                                            tell("stalled");
                                            char c = 0;
                                            (void)!::read(hold[0], &c, 1);  // never written
                                            ::_exit(1);
                                            return std::string();
                                        });
        Link adding = Open();
        Link stalling = Open();
        const auto answers = [&](const std::string& frame)
        {
            const Json::Value reply = ParseFrame(frame);
            if (Str(reply, "id") != "kv4session" && Int(reply, "index") != -1)
            {
                tell("answer " + std::to_string(CashOf(reply)));
            }
        };
        for (Kv4::ServerConnection* c :
             {adding.connection.get(), stalling.connection.get(), connection_.get()})
        {
            c->AddOnMessage(answers);
        }
        RelayOnce({{&adding, With("add", 2, 1)}, {&stalling, Cmd("stall", 2, "")}});
        connection_->Send(With("relay", 3, 5));
        ::_exit(1);
    }
    ::close(lines[1]);
    ::close(hold[0]);
    std::FILE* in = ::fdopen(lines[0], "r");
    ASSERT_NE(in, nullptr);
    std::vector<std::string> told;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr)
    {
        told.emplace_back(buffer, std::strlen(buffer) - 1);
        if (told.back() == "stalled")
        {
            break;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::fclose(in);
    ::close(hold[1]);
    ASSERT_FALSE(told.empty());
    ASSERT_EQ(told.back(), "stalled");
    ASSERT_TRUE(told.front().starts_with("uid "));
    uid_ = told.front().substr(4);

    Start();
    std::vector<std::string> answers(told.begin() + 1, told.end() - 1);
    EXPECT_EQ(answers, std::vector<std::string>{"answer 105"})
        << "the relay's answer went out after its commit, the add's not before its own";
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(105));
}
}  // namespace
}  // namespace ServerTest
