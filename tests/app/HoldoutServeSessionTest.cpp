// The real `holdout` against the real `holdout serve`, as two processes on loopback: the
// server's tuning reaches the client's tables at start and on its "tuning" signal, a client
// error reaches the server's log with the player's id, and over a whole session with a
// reconnection no output or log of either side holds a secret. The status dialogs a staying
// session shows: maintenance switched on and off mid-session, a device limit, and a server
// that is not there at the start and comes later.

#include "HoldoutPaths.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/BuildVersion.h"
#include "server/ServerSettings.h"
#include "support/ChildProcess.h"

namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `holdout serve` with a pipe to its console and one from its output (both streams).
class ServeProcess
{
public:
    ServeProcess(const fs::path& binary, const fs::path& dataDir, std::vector<std::string> args)
    {
        args.insert(args.begin(), "serve");
        const TestSupport::ChildProcess child =
            TestSupport::StartChild(binary, std::move(args), dataDir);
        pid_ = child.pid;
        console_ = child.console;
        output_ = child.output;
    }
    ~ServeProcess() { Stop(); }

    // Reads output lines until one holds `text`; false at the end of the output.
    bool WaitFor(const std::string& text, std::string* line = nullptr)
    {
        char buf[4096];
        while (output_ != nullptr && std::fgets(buf, sizeof buf, output_) != nullptr)
        {
            out_ += buf;
            if (std::string(buf).find(text) != std::string::npos)
            {
                if (line != nullptr)
                {
                    *line = buf;
                }
                return true;
            }
        }
        return false;
    }
    void Console(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(console_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Quits the server and returns all it wrote.
    const std::string& Stop()
    {
        if (pid_ > 0)
        {
            Console("quit");
            WaitFor("\x01never");
            ::close(console_);
            std::fclose(output_);
            output_ = nullptr;
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return out_;
    }

private:
    pid_t pid_ = -1;
    int console_ = -1;
    std::FILE* output_ = nullptr;
    std::string out_;
};

// A `holdout` run whose output lines are read as they come.
class ClientProcess
{
public:
    ClientProcess(const fs::path& binary, const fs::path& dataDir, const std::string& args,
                  const fs::path& errFile)
    {
        const std::string command = "HOLDOUT_DATA_DIR='" + dataDir.string() + "' '" +
                                    binary.string() + "' " + args + " 2>'" + errFile.string() + "'";
        pipe_ = ::popen(command.c_str(), "r");
    }
    ~ClientProcess() { Finish(); }

    bool WaitFor(const std::string& text)
    {
        char buf[4096];
        while (pipe_ != nullptr && std::fgets(buf, sizeof buf, pipe_) != nullptr)
        {
            out_ += buf;
            if (std::string(buf).find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
    // Reads to the end; the exit code.
    int Finish()
    {
        if (pipe_ != nullptr)
        {
            WaitFor("\x01never");
            const int status = ::pclose(pipe_);
            pipe_ = nullptr;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return code_;
    }
    const std::string& out() const { return out_; }

private:
    std::FILE* pipe_ = nullptr;
    std::string out_;
    int code_ = -1;
};

// One column of every row of an SQLite query over the server's records.
std::vector<std::string> Query(const fs::path& db, const char* sql)
{
    std::vector<std::string> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(stmt) == SQLITE_ROW)
            {
                const auto* text = sqlite3_column_text(stmt, 0);
                rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return rows;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    {
        ++n;
    }
    return n;
}

class HoldoutServeSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("holdout-serve-session-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(fs::exists(binary_)) << "build the holdout target first";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path binary_ = fs::path(HOLDOUT_BINARY_DIR) / "bin" / "holdout";
};

TEST_F(HoldoutServeSessionTest, TuningErrorsAndSecretsOverASessionWithAReconnection)
{
    ServeProcess server(binary_, dir_,
                        {"--plain", "--port", "0", "--tun", "skus sku cash_pack_small cost 77",
                         "--tun", "skus sku cash_pack_medium cost lots"});
    std::string listening;
    ASSERT_TRUE(server.WaitFor("holdout serve: listening on ", &listening));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(listening, m, std::regex("ws://127\\.0\\.0\\.1:[0-9]+")));
    const std::string url = m[0].str();

    // The first run makes the player; the second comes back with its token.
    ClientProcess first(binary_, dir_, "--server " + url, dir_ / "first.err");
    ASSERT_EQ(first.Finish(), 0) << first.out() << ReadFile(dir_ / "first.err");
    ASSERT_TRUE(std::regex_search(first.out(), m, std::regex("holdout: player ([0-9a-f]+) ")));
    const std::string uid = m[1].str();
    // The cell the server replaced; the unreadable one reads as its default.
    EXPECT_NE(first.out().find("5000 cash for 77 gold, 12000 cash for 0 gold, 30000 cash for "
                               "200 gold"),
              std::string::npos)
        << first.out();

    ClientProcess second(binary_, dir_, "--server " + url + " --stay 9", dir_ / "second.err");
    ASSERT_TRUE(second.WaitFor("holdout: game data: ")) << second.out();
    // The next frame of the connection drops it before its answer: the tuning re-sync after
    // the signal is answered only on the reconnected session.
    server.Console("close-after 1");
    server.Console("tun skus sku cash_pack_large cost 123");
    ASSERT_TRUE(server.WaitFor("(fault injection)"));
    server.Console("close-after 0");
    ASSERT_EQ(second.Finish(), 0) << second.out() << ReadFile(dir_ / "second.err");
    const std::string serverOut = server.Stop();

    EXPECT_NE(second.out().find("holdout: player " + uid + " (record reloaded)"), std::string::npos)
        << second.out();
    EXPECT_EQ(Count(second.out(), "tuning changed, game data read again"), 1u) << second.out();
    EXPECT_NE(second.out().find("30000 cash for 123 gold"), std::string::npos) << second.out();
    ASSERT_TRUE(std::regex_search(second.out(), m, std::regex("connected ([0-9]+) time")));
    EXPECT_GE(std::stoi(m[1].str()), 2) << "the session reconnected";

    const std::string clientLog = ReadFile(dir_ / "server" / "client.log");
    EXPECT_TRUE(std::regex_search(
        clientLog, std::regex("uid=" + uid + " Error: Unexpected int tuning value 'lots'")))
        << clientLog;

    // Every secret of the session, each of which the session used.
    const fs::path db = dir_ / "server" / "records.db";
    std::vector<std::string> secrets = Query(db, "SELECT sid FROM sessions");
    ASSERT_FALSE(secrets.empty());
    const std::vector<std::string> tokens =
        Query(db, ("SELECT token FROM players WHERE uid = '" + uid + "'").c_str());
    ASSERT_EQ(tokens.size(), 1u);
    secrets.push_back(tokens[0]);
    secrets.push_back(BuildVersion::requestSalt());
    secrets.push_back(HoldoutServer::ServerSettings::LoadDefault().requestSecret);
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"server output", serverOut},
        {"first run output", first.out()},
        {"second run output", second.out()}};
    // The records and the client's stores hold their secrets by design; everything else the
    // two sides wrote is output or log.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("records.db", 0) != 0 &&
            name != "preferences.dat" && name != "backup-store.txt")
        {
            outputs.emplace_back(entry.path().string(), ReadFile(entry.path()));
        }
    }
    for (const std::string& secret : secrets)
    {
        ASSERT_GE(secret.size(), 8u);
        for (const auto& [where, text] : outputs)
        {
            EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds a secret";
        }
    }
}

std::string Url(ServeProcess& server)
{
    std::string listening;
    EXPECT_TRUE(server.WaitFor("holdout serve: listening on ", &listening));
    std::smatch m;
    return std::regex_search(listening, m, std::regex("ws://127\\.0\\.0\\.1:[0-9]+")) ? m[0].str()
                                                                                       : "";
}

TEST_F(HoldoutServeSessionTest, MaintenanceOnAndOffShowsOneDialogAndADeviceLimitEndsTheSession)
{
    ServeProcess server(binary_, dir_, {"--plain", "--port", "0"});
    const std::string url = Url(server);
    ASSERT_FALSE(url.empty());
    ClientProcess client(binary_, dir_, "--server " + url + " --stay 70", dir_ / "client.err");
    ASSERT_TRUE(client.WaitFor("holdout: game data: ")) << client.out();
    server.Console("maintenance start");
    ASSERT_TRUE(client.WaitFor("holdout: dialog: Server Maintenance: ")) << client.out();
    server.Console("maintenance end");
    // Learned when the client reconnects, within 25 s during a maintenance.
    ASSERT_TRUE(client.WaitFor("holdout: dialog closed: Server Maintenance")) << client.out();
    server.Console("device-limit on");
    // The next command of the record (the energy refresh, every 30 s) meets the limit.
    ASSERT_TRUE(client.WaitFor("holdout: dialog: Device Limit Reached: ")) << client.out();
    ASSERT_EQ(client.Finish(), 0) << client.out() << ReadFile(dir_ / "client.err");
    server.Stop();

    const std::string& out = client.out();
    EXPECT_EQ(Count(out, "holdout: dialog: Server Maintenance"), 1u) << out;
    EXPECT_EQ(Count(out, "Please Wait"), 0u) << "the network notice stays quiet: " << out;
    EXPECT_EQ(Count(out, "dialog closed: Device Limit"), 0u) << out;
    // Reconnection is off after the limit: the session ends closed, connected twice.
    EXPECT_NE(out.find("session closed, connected 2 time(s)"), std::string::npos) << out;
}

TEST_F(HoldoutServeSessionTest, AServerMissingAtTheStartShowsPleaseWaitThenNoConnectionUntilItComes)
{
    std::string port;
    {
        // A free port: one a server had and gave up.
        ServeProcess probe(binary_, dir_, {"--plain", "--port", "0"});
        const std::string url = Url(probe);
        ASSERT_FALSE(url.empty());
        port = url.substr(url.rfind(':') + 1);
    }
    ClientProcess client(binary_, dir_, "--server ws://127.0.0.1:" + port + " --stay 50",
                         dir_ / "client.err");
    // Attempts every 5 s: the fourth brings the notice, the eighth its no-connection texts.
    ASSERT_TRUE(client.WaitFor("holdout: dialog: Please Wait: ")) << client.out();
    ASSERT_TRUE(client.WaitFor("holdout: dialog: No Connection: ")) << client.out();
    ServeProcess server(binary_, dir_, {"--plain", "--port", port});
    ASSERT_FALSE(Url(server).empty());
    ASSERT_TRUE(client.WaitFor("holdout: dialog closed: No Connection")) << client.out();
    ASSERT_TRUE(client.WaitFor("holdout: game data: ")) << client.out();
    ASSERT_EQ(client.Finish(), 0) << client.out() << ReadFile(dir_ / "client.err");
    server.Stop();
    const std::string& out = client.out();
    EXPECT_EQ(Count(out, "holdout: dialog: "), 2u) << out;
    EXPECT_EQ(Count(out, "holdout: dialog closed: "), 1u) << out;
    EXPECT_NE(out.find("session open"), std::string::npos) << out;
}

}  // namespace
