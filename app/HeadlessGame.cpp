#include "app/HeadlessGame.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameDataLoad.h"
#include "app/GameSides.h"
#include "data/BuildVersion.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "foundation/ClientStats.h"
#include "foundation/Debug.h"
#include "foundation/LogCollector.h"
#include "foundation/TimeHelper.h"
#include "game/AndroidBoot.h"
#include "meta/PlayerProfile.h"
#include "meta/Watchdog.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/TouchScript.h"
#include "platform/prefs/Prefs.h"
#include "server/ChannelService.h"
#include "server/DatasetService.h"
#include "server/EconomyCommands.h"
#include "server/InProcessHost.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "server/ServerSettings.h"
#include "server/StartingRecord.h"
#include "services/Dataset.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"
#include "services/WebSocketConnection.h"

namespace
{
constexpr int kFrameRate = 30;
// Embedded: 10 s of game time on the virtual clock. Remote: 15 s on the wall clock.
constexpr int kMaxFramesEmbedded = 10 * kFrameRate;
constexpr int kMaxFramesRemote = 15 * kFrameRate;

struct Options
{
    std::string server;  // empty: the embedded stand-in
    std::string caFile;
    std::string touches;  // a touch script played from the first frame
    int staySeconds = 0;
    bool help = false;
};

std::string Usage()
{
    return "usage: holdout [--server wss://HOST:PORT] [--ca FILE] [--touches FILE]\n"
           "               [--stay SECONDS]\n"
           "       holdout serve [options]   (holdout serve --help)\n"
           "Without --server the services run on the embedded stand-in server, with the\n"
           "player's record in the user's data folder.\n"
           "  --server URL  a running `holdout serve` (wss://; ws:// only on this machine)\n"
           "  --ca FILE     CA certificate that verifies the server (default: the build's\n"
           "                setting, else for this machine the dev-cert/ca.crt of the user's\n"
           "                data folder when it exists)\n"
           "  --stay SECONDS  keep the session for that long after start-up; the game data\n"
           "                is read again whenever the server's tuning changes\n";
}

// The host of a ws:// or wss:// address ("[::1]" without its brackets).
std::string HostOf(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    if (!rest.empty() && rest.front() == '[')
    {
        const std::size_t close = rest.find(']');
        return std::string(rest.substr(1, close == std::string_view::npos ? 0 : close - 1));
    }
    return std::string(rest.substr(0, rest.find_first_of(":/")));
}

// Only a literal loopback address or "localhost": a name such as "127.example.com" may resolve
// to any machine.
bool IsLoopbackHost(const std::string& host)
{
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
    {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return host == "localhost" ||
           (::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
}

bool ParseSeconds(const std::string& text, int& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0 && out <= 3600;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h")
        {
            o.help = true;
        }
        else if (a == "--stay")
        {
            if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], o.staySeconds))
            {
                error = "--stay needs a number of seconds (0 to 3600)";
                return false;
            }
            ++i;
        }
        else if (a == "--server" || a == "--ca" || a == "--touches")
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return false;
            }
            (a == "--server" ? o.server : a == "--ca" ? o.caFile : o.touches) = args[++i];
        }
        else
        {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.server.empty())
    {
        return true;
    }
    const bool secure = o.server.rfind("wss://", 0) == 0;
    const bool plain = o.server.rfind("ws://", 0) == 0;
    if (!secure && !plain)
    {
        error = "--server needs a wss:// address";
        return false;
    }
    if (HostOf(o.server).empty())
    {
        error = "--server names no host";
        return false;
    }
    if (plain && !IsLoopbackHost(HostOf(o.server)))
    {
        // The player's token would cross the network in the clear.
        error = "--server: ws:// is only allowed to this machine; use wss://";
        return false;
    }
    return true;
}

std::string DefaultCaFile(const std::string& server)
{
    if (!BuildVersion::caFile().empty() || !IsLoopbackHost(HostOf(server)))
    {
        return BuildVersion::caFile();
    }
    const std::filesystem::path dev = Engine::UserDataFolder() / "dev-cert" / "ca.crt";
    std::error_code ec;
    return std::filesystem::is_regular_file(dev, ec) ? dev.string() : std::string();
}

std::string UtcText(std::int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return Engine::Format("{0}.{1:D3}Z", text, ms % 1000);
}

// The stand-in server inside this process, over the records of the user's data folder.
struct EmbeddedServer
{
    explicit EmbeddedServer(const HoldoutServer::ServerSettings& settings)
        : core(settings), store(HoldoutServer::ServerSettings::ResolvePath(settings.recordFile))
    {
        if (store.ok())
        {
            records = std::make_unique<HoldoutServer::DatasetService>(core, store);
            HoldoutServer::StartingRecord::Install(*records, core);
            HoldoutServer::EconomyCommands::Install(*records, core);
            channels = std::make_unique<HoldoutServer::ChannelService>(*records);
        }
    }

    HoldoutServer::ServerCore core;
    HoldoutServer::RecordStore store;
    std::unique_ptr<HoldoutServer::DatasetService> records;
    std::unique_ptr<HoldoutServer::ChannelService> channels;
};

// The services object as the game assembles it, and the state of the start-up.
class ServicesRun
{
public:
    explicit ServicesRun(std::shared_ptr<Kv4::ServerConnection> connection)
        : connection_(std::move(connection))
    {
        // Raised on the transport's thread, which may outlive this object.
        errorHandle_ = connection_->AddOnError(
            [errors = errors_](const std::string& error)
            {
                std::lock_guard lock(errors->mutex);
                if (errors->first.empty())
                {
                    errors->first = error.empty() ? "connection failed" : error;
                }
            });

        Engine::GameObject* services = Engine::GameObject::Create("Kv4Services");
        Engine::DontDestroyOnLoad(services);
        services->AddComponent<Kv4::TimeHelper>();
        auto* stats = services->AddComponent<Kv4::ClientStats>();
        messenger_ = services->AddComponent<Kv4::ServerMessenger>();
        messenger_->SetConnection(connection_);
        messenger_->SetClientStats(stats);
        // Next to the messenger, which it sends through.
        services->AddComponent<Kv4::LogCollector>()->SetClientStats(stats);
        hub_ = services->AddComponent<Kv4::Meta>();

        Engine::GameObject* userObject = Engine::GameObject::Create("user data");
        userObject->transform()->SetParent(services->transform());
        Kv4::Dataset::Settings settings;
        settings.messenger = messenger_;
        user_ = userObject->AddComponent<Kv4::Dataset>(settings);
        knownPlayer_ = !user_->uniqueId.empty();
        Engine::Handle<Kv4::Dataset> user(user_);
        Kv4::LogCollector::SetUserIdSource([user]
                                           { return user ? user->uniqueId : std::string(); });

        Engine::GameObject* tuningObject = Engine::GameObject::Create("tuning");
        tuningObject->transform()->SetParent(services->transform());
        Kv4::Dataset::Settings tuning;
        tuning.model = "tuning";
        tuning.uniqueId = "tuning";
        tuning.readOnly = true;
        tuning.allowNew = false;
        tuning.messenger = messenger_;
        hub_->tuningData = tuningObject->AddComponent<Kv4::Dataset>(tuning);
        // The sync on connect is made here instead, so its reply's error is seen.
        user_->PauseSyncing();
        messenger_->onConnect.Add([this] { OnSession(); });
    }

    ~ServicesRun()
    {
        connection_->RemoveOnError(errorHandle_);
        Kv4::LogCollector::SetUserIdSource(nullptr);
    }
    ServicesRun(const ServicesRun&) = delete;
    ServicesRun& operator=(const ServicesRun&) = delete;

    // True once the start-up has ended, well or not.
    bool Finished()
    {
        if (synced_)
        {
            gameData_.Step(*hub_);
        }
        if ((synced_ && gameData_.loads() > 0) || !failure_.empty())
        {
            return true;
        }
        if (messenger_->upgradeClient())
        {
            failure_ = "the server demands a newer client";
        }
        else if (messenger_->maintenance())
        {
            failure_ = "the server is in maintenance";
        }
        else if (messenger_->deviceLimit())
        {
            failure_ = "the server's device limit is reached";
        }
        else if (!sessionSeen_)
        {
            std::lock_guard lock(errors_->mutex);
            if (!errors_->first.empty())
            {
                failure_ = "cannot reach the server: " + errors_->first;
            }
        }
        return !failure_.empty();
    }

    const std::string& failure() const { return failure_; }
    bool synced() const { return synced_; }
    bool knownPlayer() const { return knownPlayer_; }
    bool sessionSeen() const { return sessionSeen_; }
    Kv4::Dataset& user() { return *user_; }
    Kv4::ServerMessenger& messenger() { return *messenger_; }
    // One frame after start-up: true when the game data was read again.
    bool StepGameData() { return gameData_.Step(*hub_); }
    const GameDataLoad& gameData() const { return gameData_; }

private:
    void OnSession()
    {
        if (sessionSeen_)
        {
            return;
        }
        sessionSeen_ = true;
        user_->ResumeSyncing();
        user_->Sync(
            [this](const std::string& error, const Kv4::Dataset::ResultMap&,
                   const std::vector<Kv4::Dataset::DataChange>&)
            {
                if (!error.empty())
                {
                    failure_ = error == "ERR_AUTH"
                                   ? "the server does not know the stored player (ERR_AUTH)"
                                   : "the player record could not be synced (" + error + ")";
                }
                else if (user_->uniqueId.empty())
                {
                    failure_ = "the server gave no player id";
                }
                else
                {
                    synced_ = true;
                }
            });
    }

    std::shared_ptr<Kv4::ServerConnection> connection_;
    Kv4::ServerMessenger* messenger_ = nullptr;
    Kv4::Dataset* user_ = nullptr;
    Kv4::Meta* hub_ = nullptr;
    GameDataLoad gameData_;
    bool knownPlayer_ = false;
    bool sessionSeen_ = false;
    bool synced_ = false;
    std::string failure_;
    struct Errors
    {
        std::mutex mutex;
        std::string first;
    };
    std::shared_ptr<Errors> errors_ = std::make_shared<Errors>();
    Kv4::ServerConnection::ListenerHandle errorHandle_ = 0;
};

// The first scene's boot, up to the menu scene (the services run meanwhile).
bool BootToMenu(int maxFrames)
{
    RegisterGameTypes();
    Engine::SceneManager::LoadScene(FE::AndroidBoot::kBootScene);
    return Engine::World::RunUntil(
        [] { return Engine::SceneManager::GetActiveScene().name() == FE::AndroidBoot::kNextScene; },
        maxFrames);
}

void Report(ServicesRun& run, const std::string& where)
{
    Kv4::Dataset& user = run.user();
    std::cout << "holdout: player " << user.uniqueId
              << (run.knownPlayer() ? " (record reloaded)" : " (new record)") << " on " << where
              << "\n";
    if (const PlayerProfile* p = PlayerProfile::initialized ? PlayerProfile::instance() : nullptr)
    {
        const Constants::LevelDefPtr level = Constants::GetLevelDefByXP(p->xp);
        std::cout << "holdout: profile " << p->nick.value_or("(no nick)") << ": cash " << p->cash
                  << ", gold " << p->gold << ", perkoins " << p->perkoins << ", level "
                  << (level ? std::to_string(level->level) : std::string("?")) << " (xp " << p->xp
                  << "), energy " << p->energy << "/" << Constants::GameGlobals::maxEnergy << "\n";
    }
    else
    {
        std::cout << "holdout: profile: not loaded (the record has no profile section)\n";
    }
    const std::int64_t now = Kv4::TimeHelper::now();
    std::cout << "holdout: server time " << UtcText(now) << " (" << now << " ms)\n";
    std::cout << "holdout: session " << (run.messenger().connected() ? "open" : "closed")
              << ", server version " << run.messenger().serverVersion() << std::endl;
    std::cout << "holdout: game data: " << run.gameData().Summary() << std::endl;
}

// The session kept after start-up: the game data follows the server's tuning.
void Stay(ServicesRun& run, int seconds)
{
    Engine::World::RunUntil(
        [&]
        {
            if (run.StepGameData())
            {
                std::cout << "holdout: tuning changed, game data read again: "
                          << run.gameData().Summary() << std::endl;
            }
            return false;
        },
        seconds * kFrameRate);
    std::cout << "holdout: stayed " << seconds << " s, session "
              << (run.messenger().connected() ? "open" : "closed") << ", connected "
              << run.messenger().timesConnected() << " time(s)" << std::endl;
}
}  // namespace

int RunHeadlessGame(int argc, char** argv)
{
    Options options;
    std::string error;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!ParseOptions(args, options, error))
    {
        std::cerr << "holdout: " << error << "\n" << Usage();
        return 2;
    }
    if (options.help)
    {
        std::cout << Usage();
        return 0;
    }

    std::optional<Input::TouchScript> touches;
    if (!options.touches.empty())
    {
        std::vector<std::string> errors;
        touches = Input::TouchScript::Load(options.touches, errors);
        for (const std::string& e : errors)
        {
            std::cerr << "holdout: touch script " << options.touches << ": " << e << "\n";
        }
        if (!touches)
        {
            return 2;
        }
    }

    Engine::World::Reset();
    Engine::Time::SetTargetFrameRate(kFrameRate);
    // Crash and low-memory statistics reach the server with the next request.
    Watchdog::LinkClientStats();
    if (touches)
    {
        Input::System::PlayScript(*touches);
    }
    std::unique_ptr<EmbeddedServer> embedded;
    std::shared_ptr<Kv4::ServerConnection> connection;
    std::string where;
    if (options.server.empty())
    {
        embedded = std::make_unique<EmbeddedServer>(HoldoutServer::ServerSettings::LoadDefault());
        if (!embedded->records)
        {
            std::cerr << "holdout: cannot open the player records in "
                      << embedded->store.file().string() << "\n";
            return 1;
        }
        connection =
            std::make_shared<HoldoutServer::InProcessConnection>(embedded->core, "127.0.0.1");
        where = "the embedded server";
    }
    else
    {
        // A real server answers in real time; the frames follow the wall clock.
        Engine::Time::SetClock(std::make_unique<Engine::WallClock>());
        const std::string ca =
            options.caFile.empty() ? DefaultCaFile(options.server) : options.caFile;
        connection = std::make_shared<Kv4::WebSocketConnection>(options.server, true, ca);
        where = options.server;
    }

    int code = 0;
    {
        ServicesRun run(connection);
        InstallRunSides();
        const bool booted = BootToMenu(embedded ? kMaxFramesEmbedded : kMaxFramesRemote);
        if (booted)
        {
            std::cout << "holdout: booted to scene " << FE::AndroidBoot::kNextScene << std::endl;
        }
        Engine::World::RunUntil(
            [&] { return run.Finished() && (!run.synced() || PlayerProfile::initialized); },
            embedded ? kMaxFramesEmbedded : kMaxFramesRemote);
        if (!booted)
        {
            std::cerr << "holdout: the boot did not reach scene " << FE::AndroidBoot::kNextScene
                      << std::endl;
            code = 1;
        }
        else if (run.synced() && run.gameData().loads() > 0)
        {
            Report(run, where);
            if (options.staySeconds > 0)
            {
                Stay(run, options.staySeconds);
            }
            if (touches)
            {
                // The player's touches go on after the start-up, up to the run's frame limit.
                Engine::World::RunUntil([] { return Input::System::scriptEventsLeft() == 0; },
                                        embedded ? kMaxFramesEmbedded : kMaxFramesRemote);
                std::cout << "holdout: touch script: "
                          << touches->events().size() - Input::System::scriptEventsLeft() << " of "
                          << touches->events().size() << " events played" << std::endl;
            }
        }
        else
        {
            const std::string why = !run.failure().empty() ? run.failure()
                                    : run.synced()         ? "the game data was not read in time"
                                    : run.sessionSeen() ? "the player record did not sync in time"
                                                        : "no session with the server in time";
            std::cerr << "holdout: " << why << " (" << where << ")" << std::endl;
            code = 1;
        }
        // An orderly end, whatever the sync gave: the next run must not report a crash.
        Kv4::DeviceHelper::MarkCleanExit();
        if (!Prefs::Save())
        {
            code = 1;
        }
        Engine::World::Reset();
    }
    connection.reset();
    return code;
}
