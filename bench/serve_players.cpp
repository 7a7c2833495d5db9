// `holdout serve` under the commands a player's client sends, over wss on loopback: simulated
// players, each on its own connection and session with its own record, play the first chapter
// over and over in a player's order (a sync, an advert's energy refill when the energy is short,
// "game begin", the tool offer and the choice of one, the wheel, "game end", "refresh energy"),
// one request in flight each, as the client keeps. Every reply is checked: a reply with an
// error, to another request or without the keys the client reads fails the run. One and four
// server threads side by side, then a run whose server is killed (SIGKILL) half-way through and
// restarted on the same data: each player's record as it is then on disk must hold every
// change an answered command made.
// Targets at 1,000 players and four threads: at least 5,000 commands/s, p99 under 20 ms; an
// idle player's connection at most 64 KiB of server memory.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ServeHarness.h"
#include "platform/json/Json.h"

namespace
{
using namespace ServeBench;

constexpr int kClientThreads = 4;
constexpr int kCyclesPerIteration = 2;
constexpr int kIterations = 3;
constexpr std::int64_t kGameEnergyCost = 5;  // the shipped tables' "game_energy_cost"
const std::string kSalt = kVersion + kSecret;

// A record as its client knows it: cells by section and key, as JSON text.
using Record = std::map<std::string, std::map<std::string, std::string>>;

const Json::Value* Member(const Json::Value& v, std::string_view key)
{
    return v.IsObject() ? v.Find(key) : nullptr;
}

// Takes in a record answer's sections: a full answer replaces what was known.
void Merge(Record& record, const Json::Value& payload)
{
    if (const Json::Value* full = Member(payload, "fullSync"); full != nullptr && full->GetBool() == true)
    {
        record.clear();
    }
    for (const Json::Member& m : payload.members())
    {
        if (m.key.empty() || m.key[0] == '_' || !m.value.IsObject())
        {
            continue;
        }
        if (m.value.Find("$delete") != nullptr)
        {
            record.erase(m.key);
            continue;
        }
        auto& section = record[m.key];
        for (const Json::Member& cell : m.value.members())
        {
            section[cell.key] = Json::Serialize(cell.value);
        }
    }
}

// The cells of `known` that `stored` lacks or holds otherwise, as "section.key" names.
std::vector<std::string> Missing(const Record& known, const Record& stored)
{
    std::vector<std::string> out;
    for (const auto& [name, cells] : known)
    {
        const auto section = stored.find(name);
        for (const auto& [key, json] : cells)
        {
            if (section == stored.end() || section->second.count(key) == 0 ||
                section->second.at(key) != json)
            {
                out.push_back(name + "." + key);
            }
        }
    }
    return out;
}

struct Command
{
    std::string name;
    std::string params;  // the "_custom" object
    std::vector<std::string> needs;  // what the client reads from the reply's "_custom"
};

// The next command of a player's round of the first chapter (a round starts at step 0).
Command RoundStep(int step, std::int64_t energy)
{
    switch (step)
    {
    case 0:
        return {"kv4sync", "{}", {}};
    case 1:
        return energy < kGameEnergyCost
                   ? Command{"refill energy", R"({"currency":"ad"})", {"errCode"}}
                   : Command{};
    case 2:
        return {"game begin", R"({"chapterId":0})", {"errCode"}};
    case 3:
        return {"request tool choices", R"({"hordeId":"tut1","waveIdx":0,"vanHealthFull":1})",
                {"tools", "levels"}};
    case 4:
        return {"confirm tool choice",
                R"({"chapterId":0,"choiceIdx":0,"wantsUpgrade":false,"upgradesViaCash":false})",
                {"errCode"}};
    case 5:
        return {"request wheel choices", R"({"hordeId":"tut2","waveIndex":0})",
                {"segments", "selected"}};
    case 6:
        return {"game end",
                R"({"chapterId":0,"completed":true,"cash":60,"gold":0,"xp":40,"stars":3,"kills":6})",
                {"cash", "gold", "xp"}};
    default:
        return {"refresh energy", "{}", {"errCode"}};
    }
}
constexpr int kRoundSteps = 8;

// One simulated player: its connection, session and record, and the commands it has sent.
class Player : public std::enable_shared_from_this<Player>
{
public:
    Player(asio::io_context& ioc, ssl::context& tls, int number)
        : ioc_(ioc), tls_(tls), devhash_("d" + std::to_string(1000000000 + number))
    {
    }

    // Blocking: a new connection and session, resuming the player's own when `resume` is on.
    bool Connect(int port, bool resume)
    {
        ws_ = std::make_unique<SecureSocket>(asio::make_strand(ioc_), tls_);
        if (!OpenSecure(*ws_, port))
        {
            return Fail("the connection failed");
        }
        std::string extra = ",\"devhash\":\"" + devhash_ + "\"";
        if (resume)
        {
            ++resumes_;
            extra += ",\"rn\":" + std::to_string(resumes_) + ",\"sproof\":\"" +
                     Kv4::SessionProof(skey_, sid_, resumes_) + "\"";
        }
        const std::string frame =
            R"({"id":"kv4session","index":0,"payload":{"sid":")" + (resume ? sid_ : "") +
            R"(","gid":"wnxq","build":"0021","ver":")" + kVersion +
            R"(","env":"production")" + extra + R"(,"connectcnt":1,"android":1}})";
        const std::optional<Json::Value> reply = Exchange(Signed(frame, kSalt));
        const Json::Value* custom = reply ? Member(*Member(*reply, "payload"), "_custom") : nullptr;
        const Json::Value* sid = custom != nullptr ? custom->Find("sid") : nullptr;
        if (sid == nullptr || sid->GetString() == nullptr || (resume && *sid->GetString() != sid_))
        {
            return Fail("the session handshake was refused");
        }
        if (!resume)
        {
            sid_ = *sid->GetString();
            const Json::Value* key = custom->Find("skey");
            skey_ = key != nullptr && key->GetString() != nullptr ? *key->GetString() : "";
            resumes_ = 0;
            index_ = 0;
        }
        return true;
    }

    // Blocking: the player's new record.
    bool NewRecord()
    {
        const std::string frame = R"({"id":"kv4new","index":)" + std::to_string(++index_) +
                                  R"(,"payload":{"_custom":{},"uid":"","model":"user"}})";
        const std::optional<Json::Value> reply = Exchange(Signed(frame, kSalt));
        const Json::Value* payload = reply ? Member(*reply, "payload") : nullptr;
        const Json::Value* uid = payload != nullptr ? Member(*payload, "uid") : nullptr;
        const Json::Value* token = payload != nullptr ? Member(*payload, "token") : nullptr;
        if (uid == nullptr || token == nullptr || uid->GetString() == nullptr ||
            token->GetString() == nullptr)
        {
            return Fail("kv4new gave no record");
        }
        uid_ = *uid->GetString();
        token_ = *token->GetString();
        Merge(known_, *payload);
        TakeEnergy();
        return true;
    }

    // Plays `other`'s record from now on.
    void Adopt(const Player& other)
    {
        uid_ = other.uid_;
        token_ = other.token_;
    }

    // Blocking: the record as the server holds it now, through a full sync on this connection.
    std::optional<Record> Stored()
    {
        const std::optional<Json::Value> reply =
            Exchange(Frame({"kv4sync", "{}", {}}, ++index_));
        const Json::Value* payload = reply ? Member(*reply, "payload") : nullptr;
        const Json::Value* full = payload != nullptr ? Member(*payload, "fullSync") : nullptr;
        if (full == nullptr || full->GetBool() != true)
        {
            Fail("the sync after the restart was not a full one");
            return std::nullopt;
        }
        Record stored;
        Merge(stored, *payload);
        return stored;
    }

    // Blocking: sends the request that was on its way when the connection ended again, as the
    // client does after a reconnection; its reply, when there was such a request.
    std::optional<Json::Value> SendPendingAgain()
    {
        if (pending_.empty())
        {
            return std::nullopt;
        }
        std::optional<Json::Value> reply = Exchange(pending_);
        const Json::Value* payload = reply ? Member(*reply, "payload") : nullptr;
        if (payload == nullptr || Member(*reply, "error") != nullptr)
        {
            Fail("the request sent again was not answered");
            return std::nullopt;
        }
        pending_.clear();
        return *payload;
    }

    // Plays `count` commands on, one at a time; `done` is told after the last, or at a failure.
    // `answered` counts every checked reply.
    void Play(int count, std::atomic<std::int64_t>* answered, std::function<void()> done)
    {
        asio::post(ws_->get_executor(),
                   [self = shared_from_this(), count, answered, done = std::move(done)]() mutable
                   {
                       self->toPlay_ = count;
                       self->answered_ = answered;
                       self->done_ = std::move(done);
                       self->latencies.clear();
                       self->SendNext();
                   });
    }

    void Close()
    {
        asio::post(ws_->get_executor(),
                   [self = shared_from_this()]
                   {
                       beast::error_code ec;
                       beast::get_lowest_layer(*self->ws_).socket().shutdown(
                           tcp::socket::shutdown_both, ec);
                   });
    }

    const Record& known() const { return known_; }
    // The command of the request sent and not answered; empty when there is none.
    std::string pendingCommand() const { return pending_.empty() ? std::string() : command_.name; }
    const std::string& failure() const { return failure_; }
    bool lostConnection() const { return lostConnection_; }
    std::vector<double> latencies;  // ms, of the last Play

private:
    std::string Frame(const Command& c, int index) const
    {
        return Signed(R"({"id":")" + c.name + R"(","index":)" + std::to_string(index) +
                          R"(,"payload":{"_custom":)" + c.params + R"(,"uid":")" + uid_ +
                          R"(","model":"user","token":")" + token_ + R"("}})",
                      kSalt);
    }

    bool Fail(std::string why)
    {
        if (failure_.empty())
        {
            failure_ = "player " + devhash_ + ": " + std::move(why);
        }
        return false;
    }

    // The reply to the frame; pushes (index -1) are passed over.
    std::optional<Json::Value> Exchange(const std::string& frame)
    {
        beast::error_code ec;
        ws_->write(asio::buffer(frame), ec);
        while (!ec)
        {
            beast::flat_buffer buffer;
            ws_->read(buffer, ec);
            if (ec)
            {
                break;
            }
            std::optional<Json::Value> reply = Json::Parse(beast::buffers_to_string(buffer.data()));
            const Json::Value* index = reply ? Member(*reply, "index") : nullptr;
            if (index == nullptr || index->GetInt64() != -1)
            {
                return reply;
            }
        }
        return std::nullopt;
    }

    void TakeEnergy()
    {
        const auto profile = known_.find("profile");
        if (profile != known_.end() && profile->second.count("energy") != 0)
        {
            energy_ = std::atoll(profile->second.at("energy").c_str());
        }
    }

    void SendNext()
    {
        if (toPlay_ == 0)
        {
            return Finish();
        }
        for (command_ = RoundStep(step_, energy_); command_.name.empty();
             command_ = RoundStep(step_, energy_))
        {
            step_ = (step_ + 1) % kRoundSteps;
        }
        step_ = (step_ + 1) % kRoundSteps;
        sentIndex_ = ++index_;
        pending_ = Frame(command_, sentIndex_);
        sentAt_ = Clock::now();
        ws_->async_write(asio::buffer(pending_),
                         [self = shared_from_this()](beast::error_code ec, std::size_t)
                         {
                             if (ec)
                             {
                                 self->Lost();
                                 return;
                             }
                             self->Read();
                         });
    }

    void Read()
    {
        ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t)
                        { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec)
    {
        if (ec)
        {
            return Lost();
        }
        const std::optional<Json::Value> reply =
            Json::Parse(beast::buffers_to_string(buffer_.data()));
        buffer_.consume(buffer_.size());
        const Json::Value* index = reply ? Member(*reply, "index") : nullptr;
        if (index != nullptr && index->GetInt64() == -1)
        {
            return Read();  // a push about the record
        }
        const std::string why = Check(reply);
        if (!why.empty())
        {
            Fail(command_.name + ": " + why);
            return Finish();
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sentAt_).count());
        pending_.clear();
        Merge(known_, *reply->Find("payload"));
        TakeEnergy();
        answered_->fetch_add(1, std::memory_order_relaxed);
        --toPlay_;
        SendNext();
    }

    // Empty when the reply answers the request sent, without an error and with what the client
    // reads from it.
    std::string Check(const std::optional<Json::Value>& reply) const
    {
        if (!reply)
        {
            return "a reply that is not JSON";
        }
        const Json::Value* id = Member(*reply, "id");
        const Json::Value* index = Member(*reply, "index");
        if (id == nullptr || id->GetString() == nullptr || *id->GetString() != command_.name ||
            index == nullptr || index->GetInt64() != sentIndex_)
        {
            return "a reply to another request";
        }
        if (const Json::Value* error = Member(*reply, "error"); error != nullptr)
        {
            return "error " + Json::Serialize(*error);
        }
        const Json::Value* payload = Member(*reply, "payload");
        if (payload == nullptr || !payload->IsObject())
        {
            return "a reply without a payload";
        }
        const Json::Value* custom = payload->Find("_custom");
        for (const std::string& key : command_.needs)
        {
            if (Member(custom != nullptr ? *custom : Json::Value(), key) == nullptr)
            {
                return "no \"" + key + "\" in the reply";
            }
        }
        return {};
    }

    void Lost()
    {
        lostConnection_ = true;
        Finish();
    }

    void Finish()
    {
        if (done_)
        {
            std::function<void()> done = std::move(done_);
            done_ = nullptr;
            done();
        }
    }

    asio::io_context& ioc_;
    ssl::context& tls_;
    std::unique_ptr<SecureSocket> ws_;
    beast::flat_buffer buffer_;
    std::string devhash_, sid_, skey_, uid_, token_;
    std::int64_t resumes_ = 0;
    int index_ = 0;
    Record known_;
    std::int64_t energy_ = 0;
    int step_ = 0;
    int toPlay_ = 0;
    Command command_;
    int sentIndex_ = 0;
    std::string pending_;  // the request sent and not yet answered
    Clock::time_point sentAt_;
    std::atomic<std::int64_t>* answered_ = nullptr;
    std::function<void()> done_;
    std::string failure_;
    bool lostConnection_ = false;
};

using Players = std::vector<std::shared_ptr<Player>>;

// Skips the run with a message that lives as long as the program.
void Skip(benchmark::State& state, std::string why)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<std::string>> kept;
    std::lock_guard lock(mutex);
    kept.push_back(std::make_unique<std::string>(std::move(why)));
    state.SkipWithError(kept.back()->c_str());
}

// Runs `work` on each player, spread over a few threads; the first failure, empty when none.
std::string ForEach(Players& players, const std::function<bool(std::size_t)>& work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (std::size_t i = static_cast<std::size_t>(t); i < players.size();
                     i += kClientThreads)
                {
                    work(i);
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (const auto& p : players)
    {
        if (!p->failure().empty())
        {
            return p->failure();
        }
    }
    return {};
}

// Every player plays `perPlayer` commands at once; `midway` runs once when half of all are
// answered. The first failure, empty when none.
std::string PlayAll(Players& players, int perPlayer, std::atomic<std::int64_t>& answered,
                    const std::function<void()>& midway = {})
{
    std::mutex mutex;
    std::condition_variable cv;
    std::size_t pending = players.size();
    const std::int64_t half =
        answered.load() + static_cast<std::int64_t>(players.size()) * perPlayer / 2;
    for (auto& p : players)
    {
        p->Play(perPlayer, &answered,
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
    if (midway)
    {
        // The players' count is not waited on: looked at every millisecond.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
        while (pending != 0 && answered.load() < half && Clock::now() < giveUp)
        {
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        lock.unlock();
        midway();
        lock.lock();
    }
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return pending == 0; }))
    {
        return "replies missing after a minute";
    }
    for (const auto& p : players)
    {
        if (!p->failure().empty())
        {
            return p->failure();
        }
    }
    return {};
}

// The client side: its threads and its TLS settings, trusting the development CA.
struct Clients
{
    Clients() : work(asio::make_work_guard(ioc))
    {
        tls.load_verify_file((Certs().folder / "ca.crt").string());
        for (int i = 0; i < kClientThreads; ++i)
        {
            pool.emplace_back([this] { ioc.run(); });
        }
    }
    ~Clients()
    {
        for (auto& p : players)
        {
            p->Close();
        }
        work.reset();
        for (std::thread& t : pool)
        {
            t.join();
        }
    }
    asio::io_context ioc;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    ssl::context tls{ssl::context::tls_client};
    std::vector<std::thread> pool;
    Players players;
};

std::unique_ptr<ServerProcess> StartServer(int threads, int connections, const fs::path& dataDir)
{
    return std::make_unique<ServerProcess>(OwnBinary().parent_path() / "holdout",
                                           ServeArgs(Certs(), threads, connections), dataDir);
}

struct Figures
{
    double commandsPerSecond = 0;
    double p99 = 0;
};
std::map<std::pair<int, int>, Figures>& Results()
{
    static std::map<std::pair<int, int>, Figures> results;
    return results;
}

void AddPlayers(Clients& clients, int count)
{
    for (int i = 0; i < count; ++i)
    {
        clients.players.push_back(std::make_shared<Player>(clients.ioc, clients.tls, i));
    }
}

// The players connected, each with a new record, and one round played outside the timing.
std::string Ready(Clients& clients, int count, int port, std::atomic<std::int64_t>& answered)
{
    AddPlayers(clients, count);
    std::string failure =
        ForEach(clients.players, [&](std::size_t i)
                { return clients.players[i]->Connect(port, false) && clients.players[i]->NewRecord(); });
    return failure.empty() ? PlayAll(clients.players, kRoundSteps, answered) : failure;
}

// The server started on its data with `count` players ready on it; the failure, or empty.
std::string StartAndReady(std::unique_ptr<ServerProcess>& server, int threads, int count,
                          const fs::path& dataDir, Clients& clients,
                          std::atomic<std::int64_t>& answered)
{
    server = StartServer(threads, count, dataDir);
    if (server->port() == 0)
    {
        return "the server did not start";
    }
    return Ready(clients, count, server->port(), answered);
}

void BM_Players(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    if (!Certs().ok)
    {
        return state.SkipWithError("make-dev-cert failed");
    }
    const fs::path dataDir = Certs().folder / ("players-" + std::to_string(threads) + "-" +
                                               std::to_string(count));
    fs::create_directories(dataDir);
    std::unique_ptr<ServerProcess> server;
    Clients clients;
    std::atomic<std::int64_t> answered{0};
    if (const std::string failure = StartAndReady(server, threads, count, dataDir, clients, answered);
        !failure.empty())
    {
        return Skip(state, failure);
    }
    const std::int64_t before = answered.load();
    const double cpuBefore = server->CpuSeconds();
    std::vector<double> all;
    for (auto _ : state)
    {
        if (const std::string failure =
                PlayAll(clients.players, kCyclesPerIteration * kRoundSteps, answered);
            !failure.empty())
        {
            Skip(state, failure);
            break;
        }
        state.PauseTiming();
        for (const auto& p : clients.players)
        {
            all.insert(all.end(), p->latencies.begin(), p->latencies.end());
        }
        state.ResumeTiming();
    }
    const double commands = static_cast<double>(answered.load() - before);
    const double cpu = server->CpuSeconds() - cpuBefore;
    std::sort(all.begin(), all.end());
    state.counters["commands_per_s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
    state.counters["server_us_per_command"] = commands > 0 ? cpu * 1e6 / commands : 0.0;
    state.counters["p50_ms"] = Percentile(all, 0.50);
    state.counters["p99_ms"] = Percentile(all, 0.99);
    Results()[{threads, count}] = {0, Percentile(all, 0.99)};
}

// The server killed half-way through the players' commands and started again on its data:
// every player reconnects, resumes its session and sends again what was unanswered; then each
// record read from the new process must hold every change an answered reply reported.
void BM_KillAndRestart(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    if (!Certs().ok)
    {
        return state.SkipWithError("make-dev-cert failed");
    }
    for (auto _ : state)
    {
        const fs::path dataDir = Certs().folder / ("kill-" + std::to_string(threads) + "-" +
                                                   std::to_string(count));
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        std::unique_ptr<ServerProcess> server;
        Clients clients;
        std::atomic<std::int64_t> answered{0};
        if (const std::string failure =
                StartAndReady(server, threads, count, dataDir, clients, answered);
            !failure.empty())
        {
            return Skip(state, failure);
        }
        // Failures here are the lost connections of the kill itself.
        PlayAll(clients.players, kCyclesPerIteration * kRoundSteps, answered,
                [&] { server->Stop(SIGKILL); });
        const std::int64_t beforeKill = answered.load();
        if (beforeKill >= static_cast<std::int64_t>(count) * (kCyclesPerIteration + 1) * kRoundSteps)
        {
            return Skip(state, "every command was answered before the kill");
        }
        // Each record is read on a connection of its own beside its player's.
        server = StartServer(threads, 2 * count, dataDir);
        if (server->port() == 0)
        {
            return state.SkipWithError("the server did not start again on its data");
        }
        std::atomic<int> lost{0};
        std::atomic<int> sentAgain{0};
        std::mutex firstMutex;
        std::string firstLoss;
        // Fresh players read the records on their own connections, the old ones finish what
        // they had sent.
        Clients readers;
        AddPlayers(readers, count);
        std::vector<std::optional<Record>> stored(static_cast<std::size_t>(count));
        // Each reader takes over its player's record by the player's uid and token.
        std::string failure = ForEach(
            clients.players,
            [&](std::size_t i)
            {
                Player& p = *clients.players[i];
                Player& reader = *readers.players[i];
                if (!reader.Connect(server->port(), false))
                {
                    return false;
                }
                reader.Adopt(p);
                stored[i] = reader.Stored();
                if (!stored[i] || !p.Connect(server->port(), true))
                {
                    return false;
                }
                const std::string pendingCommand = p.pendingCommand();
                const std::optional<Json::Value> again = p.SendPendingAgain();
                sentAgain += again ? 1 : 0;
                if (Missing(p.known(), *stored[i]).empty())
                {
                    return true;
                }
                // The request on its way may have been applied before the kill: its reply,
                // answered again from the first, holds what changed.
                Record known = p.known();
                const Json::Value* full = again ? again->Find("fullSync") : nullptr;
                if (again && full == nullptr)
                {
                    Merge(known, *again);
                }
                const std::vector<std::string> missing = Missing(known, *stored[i]);
                if (!missing.empty())
                {
                    ++lost;
                    std::lock_guard lock(firstMutex);
                    if (firstLoss.empty())
                    {
                        firstLoss = "a record lost " + missing.front() + "; on its way: " +
                                    (pendingCommand.empty() ? "nothing" : pendingCommand) +
                                    (!again         ? ""
                                     : full != nullptr ? ", answered anew"
                                                       : ", answered again");
                    }
                }
                return true;
            });
        if (failure.empty())
        {
            failure = ForEach(readers.players, [](std::size_t) { return true; });
        }
        state.counters["answered_before_kill"] = static_cast<double>(beforeKill);
        state.counters["sent_again"] = sentAgain.load();
        state.counters["records_short"] = lost.load();
        if (!failure.empty())
        {
            return Skip(state, failure);
        }
        if (lost.load() > 0)
        {
            return Skip(state, std::to_string(lost.load()) + " records short: " +
                                       firstLoss);
        }
    }
}

// The server memory an idle connection costs: its session handshake done, then nothing in
// flight; with `played` on, its player's record also made and one round played on it first.
// Measured as the server's resident memory with the connections open less before them, on top
// of a first round of as many that warms the server's own pools. The anchor is the bare
// Boost.Beast echo server of bench_server_load (Asio's own TLS stream under the same WebSocket
// stream) holding as many bare connections.
void BM_IdleConnections(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool played = state.range(1) != 0;
    const bool anchor = state.range(2) != 0;
    if (!Certs().ok)
    {
        return state.SkipWithError("make-dev-cert failed");
    }
    const fs::path echo = OwnBinary().parent_path() / "bench_server_load";
    if (anchor && !fs::exists(echo))
    {
        return state.SkipWithError("the anchor needs bench_server_load built beside this program");
    }
    for (auto _ : state)
    {
        const fs::path dataDir = Certs().folder / ("idle-" + std::to_string(count));
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        const std::unique_ptr<ServerProcess> server =
            anchor ? std::make_unique<ServerProcess>(
                         echo,
                         std::vector<std::string>{"--echo-server",
                                                  (Certs().folder / "server.crt").string(),
                                                  (Certs().folder / "server.key").string(), "4"},
                         dataDir)
                   : StartServer(4, 2 * count, dataDir);
        if (server->port() == 0)
        {
            return state.SkipWithError("the server did not start");
        }
        // The anchor's connections go as far as the WebSocket upgrade, an echo server having no
        // sessions; they are opened one by one, blocking, on an I/O context of their own.
        asio::io_context echoIo;
        ssl::context echoTls{ssl::context::tls_client};
        echoTls.load_verify_file((Certs().folder / "ca.crt").string());
        std::vector<std::unique_ptr<SecureSocket>> bare;
        const auto open = [&](Clients& clients, int port,
                              std::atomic<std::int64_t>& answered) -> std::string
        {
            if (anchor)
            {
                for (int i = 0; i < count; ++i)
                {
                    bare.push_back(std::make_unique<SecureSocket>(echoIo, echoTls));
                    if (!OpenSecure(*bare.back(), port))
                    {
                        return "a connection to the echo server failed";
                    }
                }
                return "";
            }
            if (played)
            {
                return Ready(clients, count, port, answered);
            }
            AddPlayers(clients, count);
            return ForEach(clients.players,
                           [&](std::size_t i) { return clients.players[i]->Connect(port, false); });
        };
        std::atomic<std::int64_t> answered{0};
        Clients warm;
        if (const std::string failure = open(warm, server->port(), answered); !failure.empty())
        {
            return Skip(state, failure);
        }
        const std::int64_t before = server->RssBytes();
        Clients idle;
        if (const std::string failure = open(idle, server->port(), answered); !failure.empty())
        {
            return Skip(state, failure);
        }
        const std::int64_t after = server->RssBytes();
        state.counters["KiB_per_idle_connection"] =
            static_cast<double>(after - before) / 1024.0 / count;
        state.counters["server_MiB"] = static_cast<double>(after) / (1024.0 * 1024.0);
    }
}

void Register()
{
    for (int players : {100, 1000})
    {
        for (int threads : {1, 4})
        {
            benchmark::RegisterBenchmark("BM_Players", &BM_Players)
                ->Args({threads, players})
                ->ArgNames({"threads", "players"})
                ->Iterations(kIterations)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_IdleConnections", &BM_IdleConnections)
        ->Args({1100, 0, 0})
        ->Args({1100, 1, 0})
        ->Args({1100, 0, 1})
        ->ArgNames({"connections", "played", "anchor"})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KillAndRestart", &BM_KillAndRestart)
        ->Args({4, 1000})
        ->ArgNames({"threads", "players"})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// Keeps each run's rate for the side-by-side lines after the table.
class SideBySideReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto rate = run.counters.find("commands_per_s");
            const auto p99 = run.counters.find("p99_ms");
            if (run.error_occurred || rate == run.counters.end() || p99 == run.counters.end())
            {
                continue;
            }
            const std::string name = run.benchmark_name();
            const int threads = std::atoi(name.c_str() + name.find("threads:") + 8);
            const int players = std::atoi(name.c_str() + name.find("players:") + 8);
            Results()[{threads, players}] = {rate->second.value, p99->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintSideBySide()
{
    std::map<int, std::map<int, Figures>> byPlayers;
    for (const auto& [key, figures] : Results())
    {
        byPlayers[key.second][key.first] = figures;
    }
    for (const auto& [players, byThreads] : byPlayers)
    {
        std::printf("%d players:", players);
        for (const auto& [threads, f] : byThreads)
        {
            std::printf("  %d thread(s) %.0f commands/s, p99 %.2f ms;", threads,
                        f.commandsPerSecond, f.p99);
        }
        std::printf("\n");
    }
}
}  // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    Register();
    benchmark::Initialize(&argc, argv);
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSideBySide();
    benchmark::Shutdown();
    return 0;
}
