// Messenger round trips over the in-process host and over wss on loopback (with the raw
// WebSocket client's own figure beside it), and the cost of one pump idle and with 1,000
// requests waiting for replies.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/BuildVersion.h"
#include "foundation/TimeHelper.h"
#include "platform/crypto/Md5.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/net/WebSocketClient.h"
#include "platform/prefs/Prefs.h"
#include "server/InProcessHost.h"
#include "server/ServerCore.h"
#include "server/WebSocketHost.h"
#include "services/ServerMessenger.h"

namespace
{
using Kv4::ParseNode;
using Kv4::ServerMessenger;

// Sets up a game server and a client messenger in one process and times requests between them.
// Each benchmark builds its own Rig, which points the data folders at a scratch directory, creates
// the server core, reaches it through a direct connection or a loopback wss host, and steps the
// world until the messenger is connected. The round-trip benchmarks keep one request in flight at
// a time, while the pump benchmarks time Pump alone. Rig changes process-wide state (world,
// folders, build settings), so two must not be alive at once.
struct Rig
{
    std::filesystem::path dir;
    std::unique_ptr<HoldoutServer::ServerCore> core;
    std::unique_ptr<HoldoutServer::WebSocketHost> host;
    ServerMessenger* messenger = nullptr;
    std::string caFile;

    explicit Rig(bool wss)
    {
        Engine::Console::SetQuiet(true);
        dir = std::filesystem::temp_directory_path() /
              ("holdout-bench-msg-" + std::to_string(::getpid()));
        Engine::SetUserDataFolder(dir);
        Prefs::SetFolder(dir);
        BuildVersion::Reload();
        Engine::World::Reset();
        if (wss)
        {
            // Waits on a real socket: the wall clock keeps request waits honest.
            Engine::Time::SetClock(std::make_unique<Engine::WallClock>());
        }
        HoldoutServer::ServerSettings s;
        s.requestSecret = BuildVersion::requestSalt();
        s.clientLogFile.clear();
        // Port 0 asks the system for a free port; the one it picked is read back from host->port()
        // once Start has run.
        s.port = 0;
        if (wss)
        {
            const std::string certs = (dir / "certs").string();
            const std::string cmd = std::string("'") +
                                    Engine::AssetsFolder().parent_path().string() +
                                    "/scripts/make-dev-cert' '" + certs + "' >/dev/null";
            if (std::system(cmd.c_str()) != 0)
            {
                // Leaves host and messenger null when the certificate script fails; the wss
                // benchmarks test for that before they use the rig.
                return;
            }
            s.certFile = certs + "/server.crt";
            s.keyFile = certs + "/server.key";
            caFile = certs + "/ca.crt";
        }
        core = std::make_unique<HoldoutServer::ServerCore>(s);
        // The request is ignored and the reply is a default one, so the figures hold the cost of
        // carrying a message and not of handling it.
        core->RegisterCommand("echo", [](const HoldoutServer::CommandRequest&)
                              { return HoldoutServer::CommandReply{}; });
        if (wss)
        {
            host = std::make_unique<HoldoutServer::WebSocketHost>(*core);
            host->Start();
            // The address and CA file are set before the messenger is made, because in the wss
            // case it is handed no connection below.
            BuildVersion::Set("serverAddress", "localhost:" + std::to_string(host->port()));
            BuildVersion::Set("caFile", caFile);
        }
        auto* go = Engine::GameObject::Create("services");
        go->AddComponent<Kv4::TimeHelper>();
        messenger = go->AddComponent<ServerMessenger>();
        if (!wss)
        {
            messenger->SetConnection(
                std::make_shared<HoldoutServer::InProcessConnection>(*core, "127.0.0.1"));
        }
        // Gives up after 200,000 steps and returns all the same, so connected() has to tell the
        // caller whether a session came up.
        for (int i = 0; i < 200000 && !messenger->connected(); ++i)
        {
            Engine::World::Step();
        }
    }
    ~Rig()
    {
        // The world goes first because the messenger's in-process connection refers to *core, and
        // the host goes before the core it was built on.
        Engine::World::Reset();
        host.reset();
        core.reset();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        std::error_code ec;
        // This overload reports a failed removal through ec instead of throwing out of a
        // destructor.
        std::filesystem::remove_all(dir, ec);
    }
};

void RoundTrips(benchmark::State& state, bool wss)
{
    Rig rig(wss);
    if (rig.messenger == nullptr || !rig.messenger->connected())
    {
        state.SkipWithError("no session");
        return;
    }
    ServerMessenger& m = *rig.messenger;
    int answered = 0;
    const ServerMessenger::ReplyCallback cb = [&](const std::string&, const ParseNode::List&)
    { ++answered; };
    for (auto _ : state)
    {
        // With answered at 4, the loop below pumps until the callback makes it 5. Only Pump runs
        // here, so no engine frame is part of the figure.
        const int before = answered;
        m.Send("echo", nullptr, cb);
        while (answered == before)
        {
            m.Pump();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RoundTripInProcess(benchmark::State& state)
{
    RoundTrips(state, false);
}
void BM_RoundTripWss(benchmark::State& state)
{
    RoundTrips(state, true);
}

// The raw client against the same host: one signed request and its reply, nothing else.
void BM_RawWssRoundTrip(benchmark::State& state)
{
    Rig rig(true);
    if (!rig.host)
    {
        state.SkipWithError("no host");
        return;
    }
    // Atomic because the loops below only spin on it without pumping anything, so the handler has
    // to run on another thread.
    std::atomic<int> replies{0};
    Net::WebSocketClient::Handlers h;
    h.onMessage = [&](const std::string&) { replies.fetch_add(1); };
    Net::WebSocketClientOptions o;
    o.caFile = rig.caFile;
    Net::WebSocketClient ws("wss://localhost:" + std::to_string(rig.host->port()) + "/", h, o);
    ws.Connect();
    const std::string salt = BuildVersion::requestHashSalt();
    auto signedFrame = [&](const std::string& text)
    {
        // Appends the first 4 bytes of MD5(text + salt) as 8 hex digits, so a frame is the JSON
        // text followed directly by its signature.
        const auto d = Crypto::Md5(text + salt);
        return text + Crypto::ToHex(std::span<const std::uint8_t>(d.data(), 4));
    };
    // The session request takes index 1 and is answered before timing starts; the echo requests
    // then count up from 2.
    ws.Send(signedFrame(R"({"id":"kv4session","index":1,"payload":{"sid":""}})"));
    while (replies.load() < 1)
    {
    }
    int index = 2;
    for (auto _ : state)
    {
        const int before = replies.load();
        ws.Send(signedFrame(R"({"id":"echo","index":)" + std::to_string(index++) + "}"));
        while (replies.load() == before)
        {
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PumpIdle(benchmark::State& state)
{
    Rig rig(false);
    for (auto _ : state)
    {
        rig.messenger->Pump();
    }
}

void BM_PumpWith1000Pending(benchmark::State& state)
{
    Rig rig(false);
    // The product is 86,400,000, a day in milliseconds, so no reply falls due while the loop is
    // timed.
    rig.core->DelayReplies(24 * 3600 * 1000);
    for (int i = 0; i < 1000; ++i)
    {
        rig.messenger->Send("echo", nullptr, [](const std::string&, const ParseNode::List&) {});
    }
    // Pumped once outside the timed loop, so that the sending itself is not measured and the count
    // below can confirm 1,000 waiting requests.
    rig.messenger->Pump();
    if (rig.messenger->GetPendingMessagesCount() != 1000)
    {
        state.SkipWithError("requests not sent");
        return;
    }
    for (auto _ : state)
    {
        rig.messenger->Pump();
    }
}
}  // namespace

BENCHMARK(BM_RoundTripInProcess);
// Wall time, because much of a round trip is spent waiting on the socket, which this thread's CPU
// time would not show.
BENCHMARK(BM_RoundTripWss)->UseRealTime();
BENCHMARK(BM_RawWssRoundTrip)->UseRealTime();
BENCHMARK(BM_PumpIdle);
BENCHMARK(BM_PumpWith1000Pending);
