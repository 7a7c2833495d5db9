// `holdout serve` as shipped, under load over wss on loopback: this program starts the real
// binary and, as the anchor, a bare Boost.Beast TLS echo server with the same TLS and
// WebSocket settings that, like the shipped listener, reads the next frame while it writes
// (this program again, run with --echo-server), each as its own process, and drives 1, 50 and
// 1,000 connections that keep 1 or 4 signed requests in flight, with 1 and 4 server threads,
// after a warm-up. Five rounds run each pair side by side, the anchor first; after the table
// come, per case, the medians of the rounds' ratios to the anchor: replies/s and p99 latency.
// Targets at one thread, 50 and 1,000 connections, 4 in flight: replies/s at least 0.85 of the
// anchor's, p99 at most 1.25x.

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

#include "bench/ServeHarness.h"

namespace
{
using namespace ServeBench;

// These threads run the one io_context that all client connections share in RunLoad; each
// connection has its own strand, so its handlers never overlap even though four threads compete
// for them.
constexpr int kClientThreads = 4;
constexpr int kRounds = 5;
// Split over the connections in RunLoad, so one timed iteration is 20,000 replies at 1, 50 or
// 1,000 connections: 1 x 20,000, 50 x 400 or 1,000 x 20.
constexpr int kRequestsPerIteration = 20000;

// The listener's TLS settings, as the server's WebSocket layer sets them (and, on each
// accepted socket, no Nagle delay).
void ServerTls(ssl::context& tls, const std::string& cert, const std::string& key)
{
    // With SSLv2 to TLS 1.1 switched off, a client can only settle on TLS 1.2 or newer.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                    ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls.use_certificate_chain_file(cert);
    tls.use_private_key_file(key, ssl::context::pem);
}

// ---- the anchor: a bare echo server ------------------------------------------------------

class EchoSession : public std::enable_shared_from_this<EchoSession>
{
public:
    // The socket arrives bound to a strand of its own, from AcceptEcho, and the stream inherits
    // that executor. This is why buffer_ and queue_ need no lock when the server runs several
    // threads.
    EchoSession(tcp::socket socket, ssl::context& tls) : ws_(std::move(socket), tls) {}
    void Run()
    {
        // Each pending handler holds a shared_ptr to the session, which is all that keeps it
        // alive. When a step fails no further operation is started, the last handler goes away and
        // the session is destroyed with its socket.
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
        // These options have to be set before async_accept, since the handshake timeout covers the
        // accept itself.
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
    // The next frame is read while the last ones are written, as the shipped listener does.
    void Read()
    {
        // Beast allows one read and one write to be pending on a stream at the same time, but not
        // two of either. Read is therefore re-armed only from its own handler, and writes go
        // through queue_.
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t)
                       {
                           if (ec)
                           {
                               return;
                           }
                           // The frame is copied out of buffer_ because the next read reuses that
                           // buffer while the write of this frame may still be running.
                           self->queue_.push_back(beast::buffers_to_string(self->buffer_.data()));
                           self->buffer_.consume(self->buffer_.size());
                           // A size of 1 means the queue was empty, so no write is pending and one
                           // must be started. With 2 or more, the running write's handler picks
                           // the new frame up; starting another here would overlap two writes.
                           if (self->queue_.size() == 1)
                           {
                               self->WriteNext();
                           }
                           self->Read();
                       });
    }
    void WriteNext()
    {
        // The string stays at the front of the queue until its write completes, because
        // async_write refers to its bytes without copying them. Pushing to the back of a deque
        // does not move existing elements, so Read may add frames meanwhile.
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

    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
};

// Arms one accept, whose handler arms the next, also after a failed one. The handler holds
// references only, so the io_context, acceptor and TLS context must outlive the running threads;
// RunEchoServer joins them before its locals go.
void AcceptEcho(asio::io_context& ioc, tcp::acceptor& acceptor, ssl::context& tls)
{
    acceptor.async_accept(asio::make_strand(ioc),
                          [&](beast::error_code ec, tcp::socket socket)
                          {
                              if (!ec)
                              {
                                  // Passing ec keeps a refused option from throwing out of the
                                  // handler; the session is started either way.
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
    // Port 0 lets the system pick a free port, which the line printed below then reports.
    tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    AcceptEcho(ioc, acceptor, tls);
    // std::endl flushes, so a parent reading this output through a pipe gets the line at once
    // instead of when a buffer fills.
    std::cout << "echo: listening on wss://127.0.0.1:" << acceptor.local_endpoint().port()
              << std::endl;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
    {
        pool.emplace_back([&] { ioc.run(); });
    }
    char c;
    // The main thread only waits here: read blocks while the parent holds the other end open, and
    // returns 0 at end of input or a negative value on error. Both end the loop and so the server.
    while (::read(STDIN_FILENO, &c, 1) > 0)
    {
    }
    // Stopping is required before the joins, because the accept that is always pending would
    // otherwise keep run() from returning.
    ioc.stop();
    for (std::thread& t : pool)
    {
        t.join();
    }
    return 0;
}

// ---- the load generator ------------------------------------------------------------------

// One connection that keeps a number of requests in flight, sending the next on each answer.
class LoadConnection : public std::enable_shared_from_this<LoadConnection>
{
public:
    LoadConnection(asio::io_context& ioc, ssl::context& tls) : ws_(asio::make_strand(ioc), tls) {}

    // Blocking: connects, and says the session handshake when `handshake` is on.
    bool Open(int port, bool handshake)
    {
        // Everything in Open runs on the calling thread with blocking calls. No handler exists for
        // this connection until Run posts one, so touching ws_ and salt_ off the strand does not
        // race.
        if (!OpenSecure(ws_, port))
        {
            return false;
        }
        beast::error_code ec;
        if (handshake)
        {
            // The raw string stops inside the "ver" value; the version and the closing quote and
            // braces are appended. Its index is 0, while the load requests count from 1.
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
            // A non-empty salt_ is what makes SendNext sign its frames. Towards the echo server it
            // stays empty and the frames go out unsigned.
            salt_ = kVersion + kSecret;
        }
        return true;
    }

    // Starts `count` requests, `inFlight` at a time; Done is told when the last is answered.
    void Run(int count, int inFlight, std::function<void()> done)
    {
        // The counters, queue and latencies have no lock, so the whole start is posted to the
        // strand, where the read and write handlers also run.
        asio::post(ws_.get_executor(),
                   [self = shared_from_this(), count, inFlight, done = std::move(done)]() mutable
                   {
                       self->toSend_ = count;
                       self->remaining_ = count;
                       self->done_ = std::move(done);
                       self->latencies.clear();
                       self->latencies.reserve(static_cast<std::size_t>(count));
                       // Fills the window; after that OnRead sends one request per answer. With
                       // count 5 and inFlight 4, four go out here, the first answer sends the
                       // fifth, and the later answers find toSend_ at 0.
                       for (int i = 0; i < inFlight; ++i)
                       {
                           self->SendNext();
                       }
                       // The read loop outlives a run, since OnRead re-arms itself after the last
                       // answer too. The second run on a connection finds a read still pending and
                       // must not start another.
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
                       // Shutting down the TCP socket, without a WebSocket close exchange, makes
                       // the pending read finish with an error. OnRead then returns without
                       // re-arming, which drops the handler's hold on the connection.
                       beast::get_lowest_layer(self->ws_).socket().shutdown(
                           tcp::socket::shutdown_both, ec);
                   });
    }

    // RunLoad reads this from its own thread after RunBatch returns. The last entry is added
    // before the done callback takes RunBatch's mutex, so the finished list is visible there, and
    // it is not touched again until the next Run.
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
        // The clock starts before signing and queueing, so a latency includes the client's own
        // signing and any wait behind an earlier write.
        sentAt_[static_cast<std::size_t>(index) % kSlots] = Clock::now();
        const std::string frame = R"({"id":"kv4ip","index":)" + std::to_string(index) +
                                  R"(,"payload":{"ip":"10.1.2.3"}})";
        queue_.push_back(salt_.empty() ? frame : Signed(frame, salt_));
        // As in the echo server, only the push that finds the queue empty starts a write;
        // otherwise WriteNext's handler continues down the queue, keeping one write at a time.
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
        // A broken connection simply stops here: its done callback is not called, and RunBatch
        // notices through its timeout.
        if (ec)
        {
            return;
        }
        const auto data = buffer_.data();
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        const std::size_t at = text.find("\"index\":");
        // The 8 is the length of "index": with its quotes and colon. In
        // {"id":"kv4ip","index":17,"payload"... atoi starts at 17 and stops at the comma. A reply
        // without the field gives 0, which the check below ignores.
        const int index = at == std::string_view::npos ? 0 : std::atoi(text.data() + at + 8);
        // Consumed only after parsing, because text is a view into buffer_.
        buffer_.consume(buffer_.size());
        if (index > 0 && remaining_ > 0)
        {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(
                    Clock::now() - sentAt_[static_cast<std::size_t>(index) % kSlots])
                    .count());
            // remaining_ counts answers still due, toSend_ requests not yet sent; the run ends on
            // the former, once the answers to the last window are in.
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

    // Send times live in a ring indexed by request number: 65 reuses slot 1. This works while
    // fewer than 64 requests are open at once; the cases registered here go up to 4.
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

struct Case
{
    int threads = 1;
    int connections = 1;
    int inFlight = 1;
    // The default ordering compares threads, then connections, then inFlight. It lets Case be a
    // map key and sets the order in which PrintRatios prints.
    auto operator<=>(const Case&) const = default;
};

struct Figures
{
    double repliesPerSecond = 0;
    double p99 = 0;
};

// Each round's figures by server and case, for the ratios at the end.
std::map<std::tuple<Case, int, bool>, Figures>& Results()
{
    static std::map<std::tuple<Case, int, bool>, Figures> results;
    return results;
}

// Runs `perConnection` requests on every connection at once; false when replies are missing.
bool RunBatch(std::vector<std::shared_ptr<LoadConnection>>& clients, int perConnection,
              int inFlight)
{
    std::mutex mutex;
    std::condition_variable cv;
    // Set to the full count before any connection starts, so a connection that finishes while
    // others are still being started cannot bring it to zero early.
    std::size_t pending = clients.size();
    for (auto& c : clients)
    {
        c->Run(perConnection, inFlight,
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
    // The predicate is checked before waiting, so a batch that finished before this line is not
    // missed. One silent connection is enough to make the wait run its 60 seconds and return
    // false.
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return pending == 0; });
}

void RunLoad(benchmark::State& state, bool holdout)
{
    // The range positions follow the order of Args in Register: threads, connections, in flight,
    // round.
    const Case c{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2))};
    const int round = static_cast<int>(state.range(3));
    const Certificates& certs = Certs();
    if (!certs.ok)
    {
        state.SkipWithError("make-dev-cert failed");
        return;
    }
    const std::string cert = (certs.folder / "server.crt").string();
    const std::string key = (certs.folder / "server.key").string();
    const fs::path dataDir = certs.folder / ("data-" + std::to_string(c.threads) + "-" +
                                             std::to_string(c.connections) + "-" +
                                             std::to_string(c.inFlight) + "-" +
                                             std::to_string(round));
    fs::create_directories(dataDir);
    std::unique_ptr<ServerProcess> server;
    if (holdout)
    {
        server = std::make_unique<ServerProcess>(OwnBinary().parent_path() / "holdout",
                                                 ServeArgs(certs, c.threads, c.connections),
                                                 dataDir);
    }
    else
    {
        // The anchor is this same executable; the four arguments here make the argc of 5 that main
        // tests for.
        server = std::make_unique<ServerProcess>(
            OwnBinary(),
            std::vector<std::string>{"--echo-server", cert, key, std::to_string(c.threads)},
            dataDir);
    }
    if (server->port() == 0)
    {
        state.SkipWithError("the server did not start");
        return;
    }

    asio::io_context ioc;
    // Without the guard the pool's run() calls would return at once, as the blocking Open calls
    // leave no asynchronous work on the context.
    auto work = asio::make_work_guard(ioc);
    std::vector<std::thread> pool;
    for (int i = 0; i < kClientThreads; ++i)
    {
        pool.emplace_back([&] { ioc.run(); });
    }
    ssl::context tls{ssl::context::tls_client};
    tls.load_verify_file((certs.folder / "ca.crt").string());
    std::vector<std::shared_ptr<LoadConnection>> clients;
    for (int i = 0; i < c.connections; ++i)
    {
        clients.push_back(std::make_shared<LoadConnection>(ioc, tls));
        if (!clients.back()->Open(server->port(), holdout))
        {
            state.SkipWithError("a connection failed");
            break;
        }
    }
    const bool open = clients.size() == static_cast<std::size_t>(c.connections);
    // At 1,000 connections this is 20 requests each. The warm-up takes a quarter, with a floor of
    // 5: 5,000, 100 or 5 per connection for 1, 50 or 1,000 connections.
    const int perConnection = std::max(20, kRequestsPerIteration / c.connections);
    // A warm-up batch outside the timing: sessions, allocators and caches settle first.
    if (open && !RunBatch(clients, std::max(5, perConnection / 4), c.inFlight))
    {
        state.SkipWithError("replies missing in the warm-up");
    }

    std::vector<double> all;
    std::int64_t replies = 0;
    // Read after the connections are open and warmed up, so start-up and TLS handshakes are not
    // charged to the replies.
    const double cpuBefore = server->CpuSeconds();
    for (auto _ : state)
    {
        if (!open)
        {
            break;
        }
        if (!RunBatch(clients, perConnection, c.inFlight))
        {
            state.SkipWithError("replies missing");
            break;
        }
        // Merging the latencies is the client's bookkeeping, and the clock is paused so that it
        // does not lower replies/s.
        state.PauseTiming();
        for (auto& client : clients)
        {
            all.insert(all.end(), client->latencies.begin(), client->latencies.end());
        }
        state.ResumeTiming();
        replies += static_cast<std::int64_t>(c.connections) * perConnection;
    }
    const double cpu = server->CpuSeconds() - cpuBefore;
    for (auto& client : clients)
    {
        client->Close();
    }
    // Once the guard is gone, run() returns when the last pending read has failed, so the joins
    // depend on the Close calls above. Clearing the clients after the joins destroys the sockets
    // while no handler can run.
    work.reset();  // the reads end with their sockets
    for (std::thread& t : pool)
    {
        t.join();
    }
    clients.clear();

    // Sorted once for the three percentiles taken below.
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) { return Percentile(all, p); };
    state.counters["replies_per_s"] =
        benchmark::Counter(static_cast<double>(replies), benchmark::Counter::kIsRate);
    // Server CPU time per reply in microseconds: 0.5 s over 20,000 replies gives 25. Zero replies
    // give 0 instead of a division by zero.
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

// Rounds of pairs, the anchor first in each, so both meet the same machine.
void Register()
{
    // The nesting is the run order, so a pair's two halves are neighbours and a whole round of 12
    // cases passes before a case repeats. In all that is 60 pairs.
    for (int round = 0; round < kRounds; ++round)
    {
        for (int threads : {1, 4})
        {
            for (int connections : {1, 50, 1000})
            {
                for (int inFlight : {1, 4})
                {
                    for (const auto& [name, fn] :
                         {std::pair{"BM_BareEcho", &BM_BareEcho},
                          std::pair{"BM_HoldoutServe", &BM_HoldoutServe}})
                    {
                        benchmark::RegisterBenchmark(name, fn)
                            ->Args({threads, connections, inFlight, round})
                            ->ArgNames({"threads", "conns", "inflight", "round"})
                            ->MinTime(1.0)
                            ->UseRealTime()
                            ->Unit(benchmark::kMillisecond);
                    }
                }
            }
        }
    }
}

// Reads an argument back out of a benchmark name: in
// BM_BareEcho/threads:4/conns:50/inflight:1/round:2, "conns" is found, its 5 letters and the colon
// are skipped, and atoi reads 50 up to the slash. A missing name gives -1.
int NamedArg(const std::string& name, const std::string& arg)
{
    const std::size_t at = name.find(arg + ":");
    return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + arg.size() + 1);
}

// Keeps each run's figures for the ratios printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto rate = run.counters.find("replies_per_s");
            const auto p99 = run.counters.find("p99_ms");
            // Skipped runs and aggregate rows are left out of the ratios, but the base class still
            // gets them all below, so the printed table is unaffected.
            if (run.error_occurred || rate == run.counters.end() || p99 == run.counters.end() ||
                run.run_type != Run::RT_Iteration)
            {
                continue;
            }
            const std::string name = run.benchmark_name();
            const Case c{NamedArg(name, "threads"), NamedArg(name, "conns"),
                         NamedArg(name, "inflight")};
            const bool holdout = name.find("BM_HoldoutServe") != std::string::npos;
            Results()[{c, NamedArg(name, "round"), holdout}] = {rate->second.value,
                                                                p99->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Takes its own copy to sort. Five rounds give the third smallest value; an even count gives the
// upper of the two middle ones, and an empty list 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Per case, the medians over the rounds of holdout's figures against the anchor's in the same
// round.
void PrintRatios()
{
    std::map<Case, std::pair<std::vector<double>, std::vector<double>>> ratios;
    for (const auto& [key, figures] : Results())
    {
        const auto& [c, round, holdout] = key;
        const auto bare = Results().find({c, round, false});
        // A ratio needs both halves of a pair from the same round. If either failed, that round is
        // left out, and the number of rounds printed drops accordingly.
        if (holdout && bare != Results().end() && bare->second.repliesPerSecond > 0 &&
            bare->second.p99 > 0)
        {
            // For example, 90,000 replies/s against 100,000 gives 0.90, where higher is better; a
            // p99 of 2.5 ms against 2.0 ms gives 1.25, where lower is better. Both lists grow
            // together, so one size serves for both.
            ratios[c].first.push_back(figures.repliesPerSecond / bare->second.repliesPerSecond);
            ratios[c].second.push_back(figures.p99 / bare->second.p99);
        }
    }
    for (const auto& [c, r] : ratios)
    {
        std::printf(
            "holdout serve / bare echo, %d thread(s), %d connection(s), %d in flight, median of "
            "%zu rounds: replies/s %.2f, p99 %.2fx\n",
            c.threads, c.connections, c.inFlight, r.first.size(), Median(r.first),
            Median(r.second));
    }
}
}  // namespace

int main(int argc, char** argv)
{
    // Checked before the benchmark library sees the arguments, so the child process becomes a
    // plain echo server and registers no benchmarks.
    if (argc == 5 && std::string(argv[1]) == "--echo-server")
    {
        return RunEchoServer(argv[2], argv[3], std::atoi(argv[4]));
    }
    ::signal(SIGPIPE, SIG_IGN);
    Register();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the benchmark run, as the reporter fills the results while the runs are
    // reported.
    PrintRatios();
    benchmark::Shutdown();
    return 0;
}
