#pragma once
// What the benchmarks that load `holdout serve` share: development certificates, the server as
// a child process, signed frames and a blocking wss connection on loopback.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Paths.h"
#include "services/RequestTag.h"
#include "tests/support/ChildProcess.h"

namespace ServeBench
{
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

inline const std::string kVersion = "1.04.0021";
inline const std::string kSecret = "Hq7#Zt2w";  // the shipped settings' request secret

fs::path OwnBinary()
{
    return fs::read_symlink("/proc/self/exe");
}

struct Certificates
{
    Certificates()
    {
        folder = fs::temp_directory_path() / ("holdout-bench-load-" + std::to_string(::getpid()));
        const fs::path script = Engine::AssetsFolder().parent_path() / "scripts" / "make-dev-cert";
        const std::string make = "'" + script.string() + "' '" + folder.string() + "' >/dev/null";
        ok = std::system(make.c_str()) == 0;
    }
    ~Certificates()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    bool ok = false;
};

inline const Certificates& Certs()
{
    static const Certificates certs;
    return certs;
}

// A server process: its console is a pipe, its output is read to the "listening on" line and
// then drained, so it never blocks on a full pipe.
class ServerProcess
{
public:
    ServerProcess(const fs::path& binary, std::vector<std::string> args, const fs::path& dataDir)
    {
        const TestSupport::ChildProcess child =
            TestSupport::StartChild(binary, std::move(args), dataDir);
        pid_ = child.pid;
        if (pid_ <= 0)
        {
            return;
        }
        console_ = child.console;
        std::FILE* output = child.output;
        char line[4096];
        while (std::fgets(line, sizeof line, output) != nullptr)
        {
            const std::string text = line;
            const std::size_t at = text.find("listening on wss://127.0.0.1:");
            if (at != std::string::npos)
            {
                port_ = std::atoi(text.c_str() + at + 29);
                break;
            }
        }
        drain_ = std::thread(
            [output]
            {
                char buf[4096];
                while (std::fgets(buf, sizeof buf, output) != nullptr)
                {
                }
                std::fclose(output);
            });
    }
    ~ServerProcess() { Stop(SIGTERM); }
    // Ends the process with `signal` and waits for it: SIGKILL leaves no time to write anything
    // more to disk.
    void Stop(int signal)
    {
        if (pid_ > 0)
        {
            ::close(console_);
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (drain_.joinable())
        {
            drain_.join();
        }
    }
    int port() const { return port_; }
    // User and system time the process has used: a figure the other work on the machine
    // disturbs less than the rate.
    double CpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
        {
            ticks += i >= 14 ? std::atof(field.c_str()) : 0.0;
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The process's resident memory in bytes.
    std::int64_t RssBytes() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
        {
            if (line.rfind("VmRSS:", 0) == 0)
            {
                return std::atoll(line.c_str() + 6) * 1024;
            }
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    int console_ = -1;
    int port_ = 0;
    std::thread drain_;
};

inline std::string Signed(const std::string& frame, const std::string& salt)
{
    return frame + Kv4::RequestTag(frame, salt);
}

// The arguments of `holdout serve` on a free port with the development certificates, `threads`
// threads and the connection limits raised so that one load generator's address may hold
// `connections`.
inline std::vector<std::string> ServeArgs(const Certificates& certs, int threads, int connections)
{
    const std::string limit = std::to_string(std::max(connections + 16, 1024));
    return {"serve",
            "--port",
            "0",
            "--cert",
            (certs.folder / "server.crt").string(),
            "--key",
            (certs.folder / "server.key").string(),
            "--set",
            "threads=" + std::to_string(threads),
            "--set",
            "maxConnections=" + limit,
            "--set",
            "maxConnectionsPerAddress=" + limit};
}

// Blocking: connects to the loopback port, checks the server's certificate and opens the
// WebSocket in text mode.
inline bool OpenSecure(SecureSocket& ws, int port)
{
    beast::error_code ec;
    beast::get_lowest_layer(ws).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    if (ec)
    {
        return false;
    }
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
    ws.next_layer().set_verify_mode(ssl::verify_peer);
    ws.next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    ws.next_layer().handshake(ssl::stream_base::client, ec);
    if (!ec)
    {
        ws.handshake("127.0.0.1", "/", ec);
    }
    if (ec)
    {
        return false;
    }
    ws.text(true);
    return true;
}

// The value below which the fraction `p` of the sorted `values` lie.
inline double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted.empty()
               ? 0.0
               : sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}
}  // namespace ServeBench
