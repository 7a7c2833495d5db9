// The dataset protocol under attack and faults: refused requests, bounded records and kept
// replies, re-sent requests applied once whatever other clients do, sessions resumed only by
// their holder and stored before they are handed out, and forwarded log lines counted against
// the proved player.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "DatasetServiceFixture.h"

using namespace HoldoutServer;
using namespace ServerTest;

namespace
{
std::string Cells(const std::string& section, int from, int count, const std::string& value)
{
    std::string out = "\"" + section + "\":{";
    for (int i = from; i < from + count; ++i)
    {
        out += (i > from ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
    }
    return out + "}";
}

// Every insert into `table` of the record file fails as on a full disk, until RoomAgain.
sqlite3* FillDisk(const std::filesystem::path& file, const std::string& table)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string trigger = "CREATE TRIGGER full BEFORE INSERT ON " + table +
                                " BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;";
    EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
}

void RoomAgain(sqlite3* db)
{
    EXPECT_EQ(sqlite3_exec(db, "DROP TRIGGER full;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
}  // namespace

TEST_F(DatasetServiceTest, RefusedRequestLeavesTheRecordAsItWas)
{
    Stop();
    settings_.maxRecordBytes = 64 * 1024;
    Start();
    Session();
    NewPlayer();
    struct Case
    {
        const char* name;
        std::string cells;
    };
    const std::string big = "\"" + std::string(300 * 1024, 'x') + "\"";
    const Case cases[] = {
        {"one cell more than a request may carry", Cells("bulk", 0, 20001, "1")},
        {"a bad section name after good cells", Cells("bulk", 0, 5, "1") + ",\"$bad\":{\"a\":1}"},
        {"a cell over its limit after good ones",
         Cells("bulk", 0, 5, "1") + "," + Cells("more", 0, 1, big)},
        {"a record over its limit", Cells("bulk", 0, 40, "\"" + std::string(2000, 'y') + "\"")},
    };
    int index = 3;
    for (const Case& c : cases)
    {
        const Json::Value reply = Exchange(Cmd("kv4sync", index++, "," + c.cells));
        EXPECT_EQ(Str(reply, "error"), "ERR_BAD_REQUEST") << c.name;
        EXPECT_FALSE(service_->ReadCell(uid_, "bulk", "k0").has_value()) << c.name;
        EXPECT_EQ(service_->SectionNames(uid_), std::vector<std::string>{"profile"}) << c.name;
    }
    // Within the limits the same kind of request is stored whole.
    const Json::Value fits = Exchange(Cmd("kv4sync", index++, "," + Cells("bulk", 0, 20, "1")));
    EXPECT_EQ(Str(fits, "error"), "<none>");
    EXPECT_EQ(service_->ReadCell(uid_, "bulk", "k19"), Json::Value(1));
}

// Other clients' handshakes and requests, however many, never push out what a session needs
// to answer its own re-sent request once, in memory or after a restart.
TEST_F(DatasetServiceTest, ResentRequestIsAppliedOnceWhateverOthersSend)
{
    // Every command is a durable transaction; memory-backed files keep this case quick.
    if (std::filesystem::is_directory("/dev/shm"))
    {
        Stop();
        std::filesystem::remove_all(folder_);
        folder_ = std::filesystem::path("/dev/shm") / folder_.filename();
        std::filesystem::create_directories(folder_);
        Start();
    }
    const std::string sid = Session();
    const std::string frame = AddWithLostReply();

    {
        InProcessConnection other(*core_, "127.0.0.9");
        Recorder otherRecorder(other);
        other.Connect();
        for (int i = 0; i <= static_cast<int>(settings_.maxSessions); ++i)
        {
            other.Send(Handshake(i, "", salt_, ",\"devhash\":\"ffffffffff\""));
        }
        other.Send(Request("kv4new", 1, "{\"_custom\":{},\"uid\":\"\",\"model\":\"user\"}", salt_));
        const Json::Value created = *ParseFrame(otherRecorder.Last()).Find("payload");
        const std::string sync = "{\"_custom\":{},\"uid\":\"" + Str(created, "uid") +
                                 "\",\"model\":\"user\",\"token\":\"" + Str(created, "token") +
                                 "\"}";
        for (int i = 2; i <= 100001; ++i)
        {
            other.Send(Request("kv4sync", i, sync, salt_));
        }
        ASSERT_EQ(Str(ParseFrame(otherRecorder.Last()), "error"), "<none>");
    }

    Session(sid);
    EXPECT_EQ(Exchange(frame).Find("payload")->Find("profile")->Find("cash")->GetInt64(), 107);
    Stop();
    Start();
    runs_ = 0;
    ASSERT_EQ(Session(sid), sid);
    EXPECT_EQ(Exchange(frame).Find("payload")->Find("profile")->Find("cash")->GetInt64(), 107);
    EXPECT_EQ(runs_, 0) << "answered from its first reply, not applied again";
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(107));
}

// A session's replies hold tokens and its players' rights: what travels in a handshake (the
// session id, the device hash, a resume's proof once used) resumes nothing, and a session
// unused past its lifetime is gone.
TEST_F(DatasetServiceTest, ACapturedHandshakeResumesNothing)
{
    ASSERT_TRUE(service_->SetModelAccess(
        "pair", [](std::string_view, const std::set<std::string>& players)
        { return players.empty() ? std::nullopt : std::optional<std::string>(*players.begin()); }));
    ASSERT_TRUE(service_->RegisterRecordCommand("poke",
                                                [](RecordEdit& r, const Json::Value&)
                                                {
                                                    r.Set("c", "n", Json::Value(1));
                                                    return std::string();
                                                }));
    const std::string device = ",\"devhash\":\"abcdef0123\"";
    const std::string sid = Session({}, "abcdef0123");
    const std::string newPlayer =
        Request("kv4new", 2, "{\"_custom\":{},\"uid\":\"\",\"model\":\"user\"}", salt_);
    core_->DropReplies(1);
    EXPECT_TRUE(Exchange(newPlayer).IsNull());
    // The holder resumes and is answered from the first reply; its handshake is overheard.
    connection_->Close();
    connection_->Connect();
    const std::string overheard = Handshake(1, sid, salt_, device + keys_.Resume(sid));
    connection_->Send(overheard);
    ASSERT_EQ(Str(Custom(recorder_->Last()), "sid"), sid);
    EXPECT_EQ(Str(Custom(recorder_->Last()), "skey"), "<none>") << "a resume hands out no secret";
    const Json::Value mine = *Exchange(newPlayer).Find("payload");
    const std::string token = Str(mine, "token");
    ASSERT_EQ(token.size(), 32u);

    struct Case
    {
        const char* name;
        std::string handshake;
    };
    const Case cases[] = {
        {"the id and the device hash", Handshake(1, sid, salt_, device)},
        {"an overheard resume sent again", overheard},
        {"a proof under another secret",
         Handshake(1, sid, salt_,
                   device + ",\"rn\":99,\"sproof\":\"" +
                       Kv4::SessionProof(std::string(32, '0'), sid, 99) + "\"")},
    };
    for (const Case& c : cases)
    {
        InProcessConnection thief(*core_, "127.0.0.66");
        Recorder thiefRecorder(thief);
        thief.Connect();
        thief.Send(c.handshake);
        EXPECT_NE(Str(Custom(thiefRecorder.Last()), "sid"), sid) << c.name;
        thief.Send(
            Request("poke", 3, "{\"_custom\":{},\"uid\":\"pair-1\",\"model\":\"pair\"}", salt_));
        EXPECT_EQ(Str(ParseFrame(thiefRecorder.Last()), "error"), "ERR_AUTH")
            << c.name << ": no channel piece goes through as the holder";
        thief.Send(newPlayer);
        const Json::Value got = ParseFrame(thiefRecorder.Last());
        ASSERT_NE(got.Find("payload"), nullptr) << c.name;
        EXPECT_NE(Str(*got.Find("payload"), "token"), token) << c.name;
        EXPECT_NE(Str(*got.Find("payload"), "uid"), Str(mine, "uid")) << c.name;
    }
    EXPECT_FALSE(service_->ReadCell("pair-1", "c", "n").has_value());

    connection_->Close();
    EXPECT_EQ(Session(sid, "abcdef0123"), sid) << "the holder still resumes it";
    Stop();
    Start();
    EXPECT_EQ(Session(sid, "abcdef0123"), sid) << "also after a restart";

    now_ += settings_.sessionLifetimeMs + 1;
    connection_->Close();
    EXPECT_NE(Session(sid, "abcdef0123"), sid) << "expired";
    Stop();
    Start();
    EXPECT_NE(Session(sid, "abcdef0123"), sid) << "expired in the record file too";
}

TEST_F(DatasetServiceTest, SessionThatCannotBeStoredIsNotHandedOut)
{
    sqlite3* db = FillDisk(folder_ / "records.db", "sessions");
    LockedConsoleRecorder quiet;
    connection_->Connect();
    connection_->Send(Handshake(1, "", salt_, ",\"devhash\":\"abcdef0123\""));
    const Json::Value reply = ParseFrame(recorder_->Last());
    EXPECT_EQ(Str(reply, "error"), "ERR_SERVER");
    EXPECT_EQ(Str(Custom(recorder_->Last()), "sid"), "<none>");
    EXPECT_EQ(
        Str(Exchange(Request("kv4new", 2, "{\"uid\":\"\",\"model\":\"user\"}", salt_)), "error"),
        "ERR_NO_SESSION");

    RoomAgain(db);
    EXPECT_EQ(Session().size(), 32u) << "handed out once it is stored";
}

// A request for a shared record re-sent first thing after a reconnection acts as the players
// the session had shown, and is applied once.
TEST_F(DatasetServiceTest, SharedRecordRequestResentAfterAReconnectionIsAppliedOnce)
{
    int pokes = 0;
    ASSERT_TRUE(service_->SetModelAccess(
        "pair", [](std::string_view, const std::set<std::string>& players)
        { return players.empty() ? std::nullopt : std::optional<std::string>(*players.begin()); }));
    ASSERT_TRUE(service_->RegisterRecordCommand("poke",
                                                [&](RecordEdit& r, const Json::Value&)
                                                {
                                                    ++pokes;
                                                    r.Set("c", "n", Json::Value(pokes));
                                                    return std::string();
                                                }));
    const std::string sid = Session();
    NewPlayer();
    ASSERT_EQ(Str(Exchange(Cmd("kv4sync", 3, "")), "error"), "<none>");

    // The first try never reached the server; the client sends it again on a new connection.
    connection_->Close();
    ASSERT_EQ(Session(sid), sid);
    const std::string poke =
        Request("poke", 4, "{\"_custom\":{},\"uid\":\"pair-1\",\"model\":\"pair\"}", salt_);
    EXPECT_EQ(Str(Exchange(poke), "error"), "<none>");
    EXPECT_EQ(Str(Exchange(poke), "error"), "<none>");
    EXPECT_EQ(pokes, 1);
    EXPECT_EQ(service_->ReadCell("pair-1", "c", "n"), Json::Value(1));
}

// A command refused because the disk was full changed nothing: sent again once there is room,
// it is applied, not answered with the old refusal.
TEST_F(DatasetServiceTest, RefusalForAFullDiskIsNotKeptForTheResend)
{
    Session();
    NewPlayer();
    sqlite3* db = FillDisk(folder_ / "records.db", "applied");
    custom_ = "\"n\":7";
    const std::string frame = Cmd("add", 3, "");
    {
        LockedConsoleRecorder quiet;
        EXPECT_EQ(Str(Exchange(frame), "error"), "ERR_SERVER");
    }
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(100));

    RoomAgain(db);
    const Json::Value again = Exchange(frame);
    EXPECT_EQ(Str(again, "error"), "<none>");
    EXPECT_EQ(service_->ReadCell(uid_, "profile", "cash"), Json::Value(107));
    EXPECT_EQ(Str(Exchange(frame), "error"), "<none>") << "the success is kept";
    EXPECT_EQ(runs_, 2);
}

// A forwarded log line counts against the player its connection proved with a token, never the
// one it names: a flood naming another player leaves that player's allowance whole.
TEST_F(DatasetServiceTest, LogLinesCountAgainstTheProvedPlayerNotTheNamedOne)
{
    Stop();
    settings_.clientLogFile = (folder_ / "client.log").string();
    settings_.clientLogLinesPerMinute = 5;
    Start();
    Session();
    NewPlayer();
    const auto line = [](const std::string& uid, const std::string& text)
    {
        return Request("kv4log", 0,
                       "{\"type\":\"Error\",\"text\":\"" + text + "\",\"stack\":\"\",\"uid\":\"" +
                           uid + "\",\"tpError\":false}",
                       {}, true);
    };
    std::string other;
    {
        InProcessConnection flood(*core_, "127.0.0.66");
        Recorder floodRecorder(flood);
        flood.Connect();
        flood.Send(Handshake(1, "", salt_, ",\"devhash\":\"9999999999\""));
        flood.Send(Request("kv4new", 2, "{\"_custom\":{},\"uid\":\"\",\"model\":\"user\"}", salt_));
        other = Str(*ParseFrame(floodRecorder.Last()).Find("payload"), "uid");
        for (int i = 0; i < 20; ++i)
        {
            flood.Send(line(uid_, "flood"));
        }
    }
    connection_->Send(line(uid_, "mine"));

    std::ifstream in(folder_ / "client.log");
    int flooded = 0;
    bool mine = false;
    for (std::string l; std::getline(in, l);)
    {
        if (l.find("flood") != std::string::npos)
        {
            ++flooded;
            EXPECT_NE(l.find("uid=" + other + " claimed=" + uid_), std::string::npos) << l;
        }
        mine = mine || (l.find("mine") != std::string::npos &&
                        l.find("uid=" + uid_ + " Error") != std::string::npos);
    }
    EXPECT_EQ(flooded, 5);
    EXPECT_TRUE(mine) << "the named player's own line is kept";
}

// Many sessions each keeping replies within their own bound still keep the record file within
// the bound of all sessions: the least recently used sessions' replies go first.
TEST_F(DatasetServiceTest, KeptRepliesOfAllSessionsStayWithinTheirBoundOnDisk)
{
    Stop();
    if (std::filesystem::is_directory("/dev/shm"))
    {
        std::filesystem::remove_all(folder_);
        folder_ = std::filesystem::path("/dev/shm") / folder_.filename();
        std::filesystem::create_directories(folder_);
    }
    settings_.replyDiskBytes = 256 * 1024;
    Start();
    struct Client
    {
        std::unique_ptr<InProcessConnection> connection;
        std::unique_ptr<Recorder> recorder;
        std::string sid, who;
    };
    std::vector<Client> clients(60);
    const std::string cell = "\"" + std::string(4000, 'r') + "\"";
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        Client& c = clients[i];
        c.connection = std::make_unique<InProcessConnection>(*core_, "127.0.0.1");
        c.recorder = std::make_unique<Recorder>(*c.connection);
        c.connection->Connect();
        c.connection->Send(Handshake(1, "", salt_, ",\"devhash\":\"abcdef0123\""));
        c.sid = Str(Custom(c.recorder->Last()), "sid");
        c.connection->Send(
            Request("kv4new", 2, "{\"_custom\":{},\"uid\":\"\",\"model\":\"user\"}", salt_));
        const Json::Value p = *ParseFrame(c.recorder->Last()).Find("payload");
        c.who = "\"_custom\":{},\"uid\":\"" + Str(p, "uid") + "\",\"model\":\"user\",\"token\":\"" +
                Str(p, "token") + "\"";
        c.connection->Send(
            Request("kv4sync", 3, "{" + c.who + ",\"big\":{\"k\":" + cell + "}}", salt_));
        ASSERT_EQ(Str(ParseFrame(c.recorder->Last()), "error"), "<none>");
    }
    // Each round closes and syncs the record again: every sync answers the whole record.
    int index = 4;
    for (int round = 0; round < 20; ++round, index += 2)
    {
        for (Client& c : clients)
        {
            c.connection->Send(Request("kv4close", index, "{" + c.who + "}", salt_));
            c.connection->Send(Request("kv4sync", index + 1, "{" + c.who + "}", salt_));
            ASSERT_EQ(Str(ParseFrame(c.recorder->Last()), "error"), "<none>");
            now_ += 50;
        }
    }
    const std::string first = clients.front().sid, last = clients.back().sid;
    clients.clear();
    Stop();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "records.db").c_str(), &db), SQLITE_OK);
    const auto number = [&](const std::string& sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        const std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    };
    EXPECT_LE(number("SELECT SUM(length(reply)) FROM applied"),
              static_cast<std::int64_t>(settings_.replyDiskBytes));
    EXPECT_EQ(number("SELECT COUNT(*) FROM applied WHERE sid = '" + first + "'"), 0)
        << "the least recently used session's replies went first";
    EXPECT_GT(number("SELECT COUNT(*) FROM applied WHERE sid = '" + last + "'"), 0)
        << "the session used last keeps its own";
    sqlite3_close(db);
    // The records themselves are 60 cells of 4 KB; the whole file stays near them and the bound.
    EXPECT_LT(std::filesystem::file_size(folder_ / "records.db"),
              2 * (settings_.replyDiskBytes + 60 * 4096));
}

// A session in use stays resumable however long ago it began, also after a restart; its
// use is written less often than every command, but never left behind by more than a second.
TEST_F(DatasetServiceTest, ASessionInUseLivesPastItsLifetimeFromItsStart)
{
    const std::string sid = Session();
    NewPlayer();
    int index = 3;
    for (int step = 0; step < 30; ++step)
    {
        // Commands close together, then a long pause: the last use before it counts.
        for (int burst = 0; burst < 3; ++burst)
        {
            ASSERT_EQ(Str(Exchange(Cmd("kv4sync", index++, "")), "error"), "<none>");
            now_ += 400;
        }
        now_ += settings_.sessionLifetimeMs / 10;
    }
    connection_->Close();
    Stop();
    Start();
    now_ += settings_.sessionLifetimeMs - settings_.sessionLifetimeMs / 10 - 2000;
    EXPECT_EQ(Session(sid), sid) << "used a lifetime less two seconds ago";
}
