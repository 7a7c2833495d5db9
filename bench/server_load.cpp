// `holdout serve` as shipped, under load over wss on loopback: this program starts the real
// binary and, as the anchor, a bare Boost.Beast TLS echo server with the same TLS and
// WebSocket settings (this program again, run with --echo-server), each as its own process,
// and drives 1, 10 and 50 connections that keep 4 signed requests in flight, with 1 and 4
// server threads. Reports replies/s and p50/p99/p99.9 latency, then each ratio to the anchor.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Paths.h"
#include "services/RequestTag.h"
#include "tests/support/ChildProcess.h"

namespace
{
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 4;
constexpr int kClientThreads = 4;
constexpr int kRequestsPerIteration = 20000;
const std::string kVersion = "1.04.0021";
const std::string kSecret = "Hq7#Zt2w";  // the shipped settings' request secret

// The listener's TLS settings, as the server's WebSocket layer sets them (and, on each
// accepted socket, no Nagle delay).
void ServerTls(ssl::context& tls, const std::string& cert, const std::string& key)
{
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                    ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls.use_certificate_chain_file(cert);
    tls.use_private_key_file(key, ssl::context::pem);
}

// ---- the anchor: a bare echo server ------------------------------------------------------

class EchoSession : public std::enable_shared_from_this<EchoSession>
{
public:
    EchoSession(tcp::socket socket, ssl::context& tls) : ws_(std::move(socket), tls) {}
    void Run()
    {
        ws_.next_layer().async_handshake(ssl::stream_base::server,
                                         [self = shared_from_this()](beast::error_code ec)
                                         {
                                             if (!ec)
                                             {
                                                 self->Accept();
                                             }
                                         });
    }

private:
    void Accept()
    {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = std::chrono::seconds(120);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(1048576);
        ws_.text(true);
        ws_.async_accept(
            [self = shared_from_this()](beast::error_code ec)
            {
                if (!ec)
                {
                    self->Read();
                }
            });
    }
    void Read()
    {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t)
                       {
                           if (!ec)
                           {
                               self->Write();
                           }
                       });
    }
    void Write()
    {
        ws_.async_write(buffer_.data(),
                        [self = shared_from_this()](beast::error_code ec, std::size_t)
                        {
                            self->buffer_.consume(self->buffer_.size());
                            if (!ec)
                            {
                                self->Read();
                            }
                        });
    }

    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
};

void AcceptEcho(asio::io_context& ioc, tcp::acceptor& acceptor, ssl::context& tls)
{
    acceptor.async_accept(asio::make_strand(ioc),
                          [&](beast::error_code ec, tcp::socket socket)
                          {
                              if (!ec)
                              {
                                  socket.set_option(tcp::no_delay(true), ec);
                                  std::make_shared<EchoSession>(std::move(socket), tls)->Run();
                              }
                              AcceptEcho(ioc, acceptor, tls);
                          });
}

// Serves until its standard input ends; prints the same "listening on" line as the server.
int RunEchoServer(const std::string& cert, const std::string& key, int threads)
{
    ssl::context tls{ssl::context::tls_server};
    ServerTls(tls, cert, key);
    asio::io_context ioc(threads);
    tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    AcceptEcho(ioc, acceptor, tls);
    std::cout << "echo: listening on wss://127.0.0.1:" << acceptor.local_endpoint().port()
              << std::endl;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
    {
        pool.emplace_back([&] { ioc.run(); });
    }
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0)
    {
    }
    ioc.stop();
    for (std::thread& t : pool)
    {
        t.join();
    }
    return 0;
}

// ---- the server processes ----------------------------------------------------------------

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

const Certificates& Certs()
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
    ~ServerProcess()
    {
        if (pid_ > 0)
        {
            ::close(console_);
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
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

private:
    pid_t pid_ = -1;
    int console_ = -1;
    int port_ = 0;
    std::thread drain_;
};

// ---- the load generator ------------------------------------------------------------------

std::string Signed(const std::string& frame, const std::string& salt)
{
    return frame + Kv4::RequestTag(frame, salt);
}

// One connection that keeps kInFlight requests in flight, sending the next on each answer.
class LoadConnection : public std::enable_shared_from_this<LoadConnection>
{
public:
    LoadConnection(asio::io_context& ioc, ssl::context& tls) : ws_(asio::make_strand(ioc), tls) {}

    // Blocking: connects, and says the session handshake when `handshake` is on.
    bool Open(int port, bool handshake)
    {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
            ec);
        if (ec)
        {
            return false;
        }
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
        ws_.next_layer().set_verify_mode(ssl::verify_peer);
        ws_.next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
        ws_.next_layer().handshake(ssl::stream_base::client, ec);
        if (!ec)
        {
            ws_.handshake("127.0.0.1", "/", ec);
        }
        if (ec)
        {
            return false;
        }
        ws_.text(true);
        if (handshake)
        {
            const std::string frame =
                R"({"id":"kv4session","index":0,"payload":{"sid":"","ver":")" + kVersion + "\"}}";
            ws_.write(asio::buffer(Signed(frame, kVersion + kSecret)), ec);
            beast::flat_buffer reply;
            ws_.read(reply, ec);
            if (ec ||
                beast::buffers_to_string(reply.data()).find("\"sid\":\"") == std::string::npos)
            {
                return false;
            }
            salt_ = kVersion + kSecret;
        }
        return true;
    }

    // Starts `count` requests; Done is told when the last is answered.
    void Run(int count, std::function<void()> done)
    {
        asio::post(ws_.get_executor(),
                   [self = shared_from_this(), count, done = std::move(done)]() mutable
                   {
                       self->toSend_ = count;
                       self->remaining_ = count;
                       self->done_ = std::move(done);
                       self->latencies.clear();
                       self->latencies.reserve(static_cast<std::size_t>(count));
                       for (int i = 0; i < kInFlight; ++i)
                       {
                           self->SendNext();
                       }
                       if (!self->reading_)
                       {
                           self->reading_ = true;
                           self->Read();
                       }
                   });
    }

    void Close()
    {
        asio::post(ws_.get_executor(),
                   [self = shared_from_this()]
                   {
                       beast::error_code ec;
                       beast::get_lowest_layer(self->ws_).socket().shutdown(
                           tcp::socket::shutdown_both, ec);
                   });
    }

    std::vector<double> latencies;  // ms, of the last run

private:
    void SendNext()
    {
        if (toSend_ <= 0)
        {
            return;
        }
        --toSend_;
        const int index = ++nextIndex_;
        sentAt_[static_cast<std::size_t>(index) % kSlots] = Clock::now();
        const std::string frame = R"({"id":"kv4ip","index":)" + std::to_string(index) +
                                  R"(,"payload":{"ip":"10.1.2.3"}})";
        queue_.push_back(salt_.empty() ? frame : Signed(frame, salt_));
        if (queue_.size() == 1)
        {
            WriteNext();
        }
    }
    void WriteNext()
    {
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t)
                        {
                            self->queue_.pop_front();
                            if (!ec && !self->queue_.empty())
                            {
                                self->WriteNext();
                            }
                        });
    }
    void Read()
    {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t)
                       { self->OnRead(ec); });
    }
    void OnRead(beast::error_code ec)
    {
        if (ec)
        {
            return;
        }
        const auto data = buffer_.data();
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        const std::size_t at = text.find("\"index\":");
        const int index = at == std::string_view::npos ? 0 : std::atoi(text.data() + at + 8);
        buffer_.consume(buffer_.size());
        if (index > 0 && remaining_ > 0)
        {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(
                    Clock::now() - sentAt_[static_cast<std::size_t>(index) % kSlots])
                    .count());
            if (--remaining_ == 0)
            {
                done_();
            }
            else
            {
                SendNext();
            }
        }
        Read();
    }

    static constexpr std::size_t kSlots = 64;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::string salt_;
    int nextIndex_ = 0;
    int toSend_ = 0;
    int remaining_ = 0;
    bool reading_ = false;
    std::function<void()> done_;
    Clock::time_point sentAt_[kSlots];
};

// Replies per second by server, threads and connections, for the ratios at the end.
std::map<std::tuple<bool, int, int>, double>& Results()
{
    static std::map<std::tuple<bool, int, int>, double> results;
    return results;
}

void RunLoad(benchmark::State& state, bool holdout)
{
    const int threads = static_cast<int>(state.range(0));
    const int connections = static_cast<int>(state.range(1));
    const Certificates& certs = Certs();
    if (!certs.ok)
    {
        state.SkipWithError("make-dev-cert failed");
        return;
    }
    const std::string cert = (certs.folder / "server.crt").string();
    const std::string key = (certs.folder / "server.key").string();
    const fs::path dataDir =
        certs.folder / ("data-" + std::to_string(threads) + "-" + std::to_string(connections));
    fs::create_directories(dataDir);
    std::unique_ptr<ServerProcess> server;
    if (holdout)
    {
        server = std::make_unique<ServerProcess>(
            OwnBinary().parent_path() / "holdout",
            std::vector<std::string>{"serve", "--port", "0", "--cert", cert, "--key", key, "--set",
                                     "threads=" + std::to_string(threads)},
            dataDir);
    }
    else
    {
        server = std::make_unique<ServerProcess>(
            OwnBinary(),
            std::vector<std::string>{"--echo-server", cert, key, std::to_string(threads)}, dataDir);
    }
    if (server->port() == 0)
    {
        state.SkipWithError("the server did not start");
        return;
    }

    asio::io_context ioc;
    auto work = asio::make_work_guard(ioc);
    std::vector<std::thread> pool;
    for (int i = 0; i < kClientThreads; ++i)
    {
        pool.emplace_back([&] { ioc.run(); });
    }
    ssl::context tls{ssl::context::tls_client};
    tls.load_verify_file((certs.folder / "ca.crt").string());
    std::vector<std::shared_ptr<LoadConnection>> clients;
    for (int i = 0; i < connections; ++i)
    {
        clients.push_back(std::make_shared<LoadConnection>(ioc, tls));
        if (!clients.back()->Open(server->port(), holdout))
        {
            state.SkipWithError("a connection failed");
            break;
        }
    }

    std::vector<double> all;
    std::int64_t replies = 0;
    const int perConnection = std::max(200, kRequestsPerIteration / connections);
    const double cpuBefore = server->CpuSeconds();
    for (auto _ : state)
    {
        if (clients.size() != static_cast<std::size_t>(connections))
        {
            break;
        }
        std::mutex mutex;
        std::condition_variable cv;
        int pending = connections;
        for (auto& c : clients)
        {
            c->Run(perConnection,
                   [&]
                   {
                       std::lock_guard lock(mutex);
                       if (--pending == 0)
                       {
                           cv.notify_all();
                       }
                   });
        }
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return pending == 0; }))
        {
            state.SkipWithError("replies missing");
            break;
        }
        lock.unlock();
        state.PauseTiming();
        for (auto& c : clients)
        {
            all.insert(all.end(), c->latencies.begin(), c->latencies.end());
        }
        state.ResumeTiming();
        replies += static_cast<std::int64_t>(connections) * perConnection;
    }
    const double cpu = server->CpuSeconds() - cpuBefore;
    for (auto& c : clients)
    {
        c->Close();
    }
    work.reset();  // the reads end with their sockets
    for (std::thread& t : pool)
    {
        t.join();
    }
    clients.clear();

    std::sort(all.begin(), all.end());
    auto pct = [&](double p)
    {
        return all.empty() ? 0.0
                           : all[static_cast<std::size_t>(p * static_cast<double>(all.size() - 1))];
    };
    state.counters["replies_per_s"] =
        benchmark::Counter(static_cast<double>(replies), benchmark::Counter::kIsRate);
    state.counters["server_us_per_reply"] =
        replies > 0 ? cpu * 1e6 / static_cast<double>(replies) : 0.0;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["p99.9_ms"] = pct(0.999);
}

void BM_BareEcho(benchmark::State& state)
{
    RunLoad(state, false);
}

void BM_HoldoutServe(benchmark::State& state)
{
    RunLoad(state, true);
}

// Run side by side, the anchor first, so both meet the same machine.
void Register()
{
    for (int threads : {1, 4})
    {
        for (int connections : {1, 10, 50})
        {
            benchmark::RegisterBenchmark("BM_BareEcho", BM_BareEcho)
                ->Args({threads, connections})
                ->ArgNames({"threads", "conns"})
                ->MinTime(1.5)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_HoldoutServe", BM_HoldoutServe)
                ->Args({threads, connections})
                ->ArgNames({"threads", "conns"})
                ->MinTime(1.5)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Keeps each run's replies/s for the ratios printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("replies_per_s");
            if (run.error_occurred || it == run.counters.end() || run.run_type != Run::RT_Iteration)
            {
                continue;
            }
            const std::string name = run.benchmark_name();
            const bool holdout = name.find("BM_HoldoutServe") != std::string::npos;
            const int threads = std::atoi(name.c_str() + name.find("threads:") + 8);
            const int connections = std::atoi(name.c_str() + name.find("conns:") + 6);
            Results()[{holdout, threads, connections}] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--echo-server")
    {
        return RunEchoServer(argv[2], argv[3], std::atoi(argv[4]));
    }
    ::signal(SIGPIPE, SIG_IGN);
    Register();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [key, replies] : Results())
    {
        const auto& [holdout, threads, connections] = key;
        const auto bare = Results().find({false, threads, connections});
        if (holdout && bare != Results().end() && bare->second > 0)
        {
            std::printf("holdout serve / bare echo, %d thread(s), %d connection(s): %.2f\n",
                        threads, connections, replies / bare->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
