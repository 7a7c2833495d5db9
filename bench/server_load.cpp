// Load driver for the stand-in server over wss on loopback: replies per second and p50/p99
// latency with 1, 10 and 50 connections, each keeping a few signed requests in flight.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"
#include "platform/json/Json.h"
#include "platform/net/WebSocketClient.h"
#include "server/Framing.h"
#include "server/ServerCore.h"
#include "server/WebSocketHost.h"

namespace
{
using Clock = std::chrono::steady_clock;
using namespace HoldoutServer;

constexpr int kWindow = 2;
constexpr int kRequestsPerConnection = 2000;
const std::string kSalt = "1.04.0021Hq7#Zt2w";

std::string SourceDir()
{
    return Engine::AssetsFolder().parent_path().string();
}

struct Fixture
{
    Fixture()
    {
        Engine::Console::SetQuiet(true);
        folder = std::filesystem::temp_directory_path() /
                 ("holdout-bench-cert-" + std::to_string(::getpid()));
        const std::string make = std::string("'") + SourceDir() + "/scripts/make-dev-cert' '" +
                                 folder.string() + "' >/dev/null";
        ok = std::system(make.c_str()) == 0;
        ServerSettings s;
        s.LoadFile(Engine::AssetsFolder() / "settings" / "server.ini");
        s.port = 0;
        s.certFile = (folder / "server.crt").string();
        s.keyFile = (folder / "server.key").string();
        s.clientLogFile.clear();
        s.threads = 4;
        core = std::make_unique<ServerCore>(s);
        core->RegisterCommand("work",
                              [](const CommandRequest& r)
                              {
                                  CommandReply reply;
                                  Json::Value custom;
                                  custom.Set("n", r.index);
                                  reply.payload.Set("_custom", custom);
                                  return reply;
                              });
        host = std::make_unique<WebSocketHost>(*core);
        ok = ok && host->Start();
    }
    ~Fixture()
    {
        host.reset();
        core.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<ServerCore> core;
    std::unique_ptr<WebSocketHost> host;
    bool ok = false;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// One connection that keeps kWindow requests in flight, sending the next from its reply.
class LoadClient
{
public:
    explicit LoadClient(const std::string& url, const std::string& ca)
        : ws_(url, {{}, [this](const std::string& m) { OnMessage(m); }, {}, {}}, Options(ca))
    {
    }
    static Net::WebSocketClientOptions Options(const std::string& ca)
    {
        Net::WebSocketClientOptions o;
        o.caFile = ca;
        return o;
    }
    bool Open()
    {
        ws_.Connect();
        if (ws_.readyState() != Net::ReadyState::Open)
        {
            return false;
        }
        const std::string payload = R"({"sid":"","ver":"1.04.0021"})";
        Send("kv4session", payload);
        return Wait();
    }
    void Run(int count)
    {
        {
            std::lock_guard lock(mutex_);
            remaining_ = count;
            toSend_ = count;
            latencies_.clear();
        }
        for (int i = 0; i < kWindow; ++i)
        {
            SendNext();
        }
    }
    bool Wait()
    {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, std::chrono::seconds(60), [&] { return remaining_ == 0; });
    }
    std::vector<double> latencies_;

private:
    void Send(const std::string& id, const std::string& payload)
    {
        std::string frame;
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            index = ++nextIndex_;
            sentAt_[index % 1024] = Clock::now();
            if (id == "kv4session")
            {
                remaining_ = 1;
            }
        }
        frame = "{\"id\":\"" + id + "\",\"index\":" + std::to_string(index) +
                ",\"payload\":" + payload + "}";
        ws_.Send(frame + RequestTag(frame, kSalt));
    }
    void SendNext()
    {
        {
            std::lock_guard lock(mutex_);
            if (toSend_ <= 0)
            {
                return;
            }
            --toSend_;
        }
        Send("work", "{}");
    }
    void OnMessage(const std::string& m)
    {
        const std::size_t at = m.find("\"index\":");
        const int index = at == std::string::npos ? 0 : std::atoi(m.c_str() + at + 8);
        bool finished = false;
        {
            std::lock_guard lock(mutex_);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - sentAt_[index % 1024])
                    .count();
            latencies_.push_back(ms);
            finished = --remaining_ == 0;
        }
        if (finished)
        {
            done_.notify_all();
        }
        else
        {
            SendNext();
        }
    }

    std::mutex mutex_;
    std::condition_variable done_;
    int nextIndex_ = 0;
    int remaining_ = 0;
    int toSend_ = 0;
    Clock::time_point sentAt_[1024];
    // Last, so that its I/O thread has stopped before the fields above are gone.
    Net::WebSocketClient ws_;
};

void BM_ServerLoad(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.ok)
    {
        state.SkipWithError("server did not start");
        return;
    }
    const int connections = static_cast<int>(state.range(0));
    const std::string url = "wss://127.0.0.1:" + std::to_string(f.host->port()) + "/";
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < connections; ++i)
    {
        clients.push_back(std::make_unique<LoadClient>(url, (f.folder / "ca.crt").string()));
        if (!clients.back()->Open())
        {
            state.SkipWithError("connection failed");
            return;
        }
    }
    std::vector<double> all;
    std::int64_t replies = 0;
    for (auto _ : state)
    {
        for (auto& c : clients)
        {
            c->Run(kRequestsPerConnection);
        }
        for (auto& c : clients)
        {
            if (!c->Wait())
            {
                state.SkipWithError("replies missing");
                return;
            }
        }
        for (auto& c : clients)
        {
            all.insert(all.end(), c->latencies_.begin(), c->latencies_.end());
        }
        replies += static_cast<std::int64_t>(connections) * kRequestsPerConnection;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p)
    { return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))]; };
    state.counters["replies_per_s"] =
        benchmark::Counter(static_cast<double>(replies), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
}
BENCHMARK(BM_ServerLoad)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
