/*
 * Starts a run without a display, follows it to the menu and ends it. The options are parsed and
 * checked first; StartRun() then prepares the world and opens a connection, either to a server
 * inside this process or to a remote one. ServicesRun builds the service objects on such a
 * connection and records how far the start has come, which Finished() reports when polled.
 * BootToMenu() and RunForSeconds() advance the world frame by frame, and EndRun() saves the
 * preferences and settles the exit code.
 */
#include "app/HeadlessBoot.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>
#include <iostream>

#include "app/GameSides.h"
#include "data/BuildVersion.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "foundation/ClientStats.h"
#include "foundation/Debug.h"
#include "foundation/LogCollector.h"
#include "foundation/TimeHelper.h"
#include "game/AndroidBoot.h"
#include "meta/PlayerProfile.h"
#include "meta/Watchdog.h"
#include "platform/ads/AdsPlatform.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "server/EconomyCommands.h"
#include "server/InProcessHost.h"
#include "server/ProfileCommands.h"
#include "server/StartingRecord.h"
#include "services/Dataset.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"
#include "services/WebSocketConnection.h"

namespace Headless
{
namespace
{
// Embedded: 10 s on the virtual clock. Remote: 15 s on the wall clock.
constexpr double kMaxSecondsEmbedded = 10;
constexpr double kMaxSecondsRemote = 15;

// The host of a ws:// or wss:// address ("[::1]" without its brackets).
std::string HostOf(std::string_view url)
{
    // An address without a scheme is taken as it stands. After the scheme, "name:90/play" gives
    // "name", as the first colon or slash ends the host.
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // An IPv6 address contains colons itself, so its end is the closing bracket. If that bracket
    // is missing the host comes out empty, which CheckServer() refuses.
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

// A CA file set in the build wins. The development certificate in the user data folder is tried
// only for a server on this machine, and an empty result means that no file is named.
std::string DefaultCaFile(const std::string& server)
{
    if (!BuildVersion::caFile().empty() || !IsLoopbackHost(HostOf(server)))
    {
        return BuildVersion::caFile();
    }
    const std::filesystem::path dev = Engine::UserDataFolder() / "dev-cert" / "ca.crt";
    // With an error code passed in, a folder that is missing or cannot be read counts as no file
    // instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(dev, ec) ? dev.string() : std::string();
}

}  // namespace

OptionResult ParseHostOption(const std::vector<std::string>& args, std::size_t& i, HostOptions& o,
                             std::string& error)
{
    // The reference is bound to this element, so it still names the option after i has moved on to
    // the value.
    const std::string& a = args[i];
    if (a != "--server" && a != "--ca" && a != "--touches")
    {
        return OptionResult::NotMine;
    }
    if (i + 1 >= args.size())
    {
        error = a + " needs a value";
        return OptionResult::Error;
    }
    (a == "--server" ? o.server : a == "--ca" ? o.caFile : o.touches) = args[++i];
    // i is left on the value, not behind it, so a caller that loops with ++i goes on to the next
    // option.
    return OptionResult::Taken;
}

bool CheckServer(const HostOptions& o, std::string& error)
{
    if (o.server.empty())
    {
        return true;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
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

// Every problem in the script is printed, not just the first, whether or not a script comes back;
// the caller decides by the returned value alone.
std::optional<Input::TouchScript> LoadTouches(const std::string& file)
{
    std::vector<std::string> errors;
    std::optional<Input::TouchScript> touches = Input::TouchScript::Load(file, errors);
    for (const std::string& e : errors)
    {
        std::cerr << "holdout: touch script " << file << ": " << e << "\n";
    }
    return touches;
}

EmbeddedServer::EmbeddedServer(const HoldoutServer::ServerSettings& settings)
    : core(settings), store(HoldoutServer::ServerSettings::ResolvePath(settings.recordFile))
{
    // A null records is the sign that the store could not be opened: OpenHost() turns it into an
    // error and the destructor skips its cleanup. The commands are installed on the records before
    // the channel service is built on them.
    if (store.ok())
    {
        records = std::make_unique<HoldoutServer::DatasetService>(core, store);
        HoldoutServer::StartingRecord::Install(*records, core);
        HoldoutServer::EconomyCommands::Install(*records, core);
        channels = std::make_unique<HoldoutServer::ChannelService>(*records);
        // The callback uses this object's records and core, so it must not stay registered after
        // they are gone; the destructor replaces it with an empty one.
        AdsPlatform::SetCreditPostback(
            [this](const AdsPlatform::CreditNotice& n)
            {
                HoldoutServer::ProfileCommands::RecordOfferwallCredit(
                    *records, core.settings().adCallbackKey, {n.userId, n.transactionId, n.amount, n.signature});
            });
    }
}

EmbeddedServer::~EmbeddedServer()
{
    if (records)
    {
        AdsPlatform::SetCreditPostback({});
    }
}

bool OpenHost(const HostOptions& o, Host& host, std::string& error)
{
    if (o.server.empty())
    {
        HoldoutServer::ServerSettings settings = HoldoutServer::ServerSettings::LoadDefault();
        // The draw seed has to be set before the server is built, since the core is constructed
        // from these settings.
        settings.drawSeed = o.drawSeed;
        host.embedded = std::make_unique<EmbeddedServer>(settings);
        if (!host.embedded->records)
        {
            error = "cannot open the player records in " + host.embedded->store.file().string();
            return false;
        }
        host.connection =
            std::make_shared<HoldoutServer::InProcessConnection>(host.embedded->core, "127.0.0.1");
        host.where = "the embedded server";
        host.maxStartSeconds = kMaxSecondsEmbedded;
        return true;
    }
    // A real server answers in real time; the frames follow the wall clock.
    Engine::Time::SetClock(std::make_unique<Engine::WallClock>());
    // A file given with --ca goes before any default.
    const std::string ca = o.caFile.empty() ? DefaultCaFile(o.server) : o.caFile;
    host.connection = std::make_shared<Kv4::WebSocketConnection>(o.server, true, ca);
    host.where = o.server;
    host.maxStartSeconds = kMaxSecondsRemote;
    return true;
}

// False means that the run must not go on, and code then holds the exit code: 2 for a touch script
// that cannot be used, 1 for a host that cannot be opened. The script is read first, so a bad one
// ends the run before the world is reset or a server is opened.
bool StartRun(const HostOptions& o, std::uint32_t seed, std::optional<Input::TouchScript>& touches,
              Host& host, int& code)
{
    if (!o.touches.empty())
    {
        touches = LoadTouches(o.touches);
        if (!touches)
        {
            code = 2;
            return false;
        }
    }
    Engine::World::Reset();
    Engine::Random::InitState(seed);
    Engine::Time::SetTargetFrameRate(kFrameRate);
    // Crash and low-memory statistics reach the server with the next request.
    Watchdog::LinkClientStats();
    if (touches)
    {
        Input::System::PlayScript(*touches);
    }
    std::string error;
    if (!OpenHost(o, host, error))
    {
        std::cerr << "holdout: " << error << "\n";
        code = 1;
        return false;
    }
    return true;
}

int EndRun(int code)
{
    Kv4::DeviceHelper::MarkCleanExit();
    // Preferences that cannot be saved make the run fail even if it went well, so a code of 0
    // becomes 1.
    if (!Prefs::Save())
    {
        code = 1;
    }
    Engine::World::Reset();
    return code;
}

ServicesRun::ServicesRun(std::shared_ptr<Kv4::ServerConnection> connection)
    : connection_(std::move(connection))
{
    // Raised on the transport's thread, which may outlive this object.
    errorHandle_ = connection_->AddOnError(
        [errors = errors_](const std::string& error)
        {
            // Only the first error is kept, since later ones are often just its consequences. An
            // error without text gets a standard wording, because Finished() takes an empty string
            // to mean that nothing went wrong.
            std::lock_guard lock(errors->mutex);
            if (errors->first.empty())
            {
                errors->first = error.empty() ? "connection failed" : error;
            }
        });

    // The attribution and analytics service starts with the services; its events are kept in
    // the data folder, one JSON line each.
    Analytics::Service::Start(Engine::UserDataFolder() / "analytics" / "events.jsonl");
    // The user data and tuning objects below become children of this one, so they stay with it
    // across scene changes.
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
    // This has to be read before the first sync: an id present now comes from an earlier run,
    // while a new player gets one from the server later.
    knownPlayer_ = !user_->uniqueId.empty();
    // The source is asked long after this constructor ends, so it holds a handle instead of the
    // raw pointer and gives an empty id once the dataset is destroyed.
    Engine::Handle<Kv4::Dataset> user(user_);
    Kv4::LogCollector::SetUserIdSource([user] { return user ? user->uniqueId : std::string(); });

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

ServicesRun::~ServicesRun()
{
    connection_->RemoveOnError(errorHandle_);
    Kv4::LogCollector::SetUserIdSource(nullptr);
}

// Meant to be polled between frames. True means either success, which takes both a synced record
// and at least one finished load of the game data, or a failure, which stays in failure_ once set.
// A patient run sits out maintenance and connection errors, but a demand for a newer client or a
// reached device limit ends it too.
bool ServicesRun::Finished()
{
    if ((synced_ && gameData_.loads() > 0) || !failure_.empty())
    {
        return true;
    }
    if (messenger_->upgradeClient())
    {
        failure_ = "the server demands a newer client";
    }
    else if (messenger_->maintenance() && !patient_)
    {
        failure_ = "the server is in maintenance";
    }
    else if (messenger_->deviceLimit())
    {
        failure_ = "the server's device limit is reached";
    }
    else if (!sessionSeen_ && !patient_)
    {
        std::lock_guard lock(errors_->mutex);
        if (!errors_->first.empty())
        {
            failure_ = "cannot reach the server: " + errors_->first;
        }
    }
    return !failure_.empty();
}

// Without a recorded failure the time simply ran out, and the text names the step that was being
// waited for. The tests go from the latest step back to the earliest: a synced record leaves only
// the game data to blame.
std::string ServicesRun::FailureText() const
{
    return !failure_.empty() ? failure_
           : synced_         ? "the game data was not read in time"
           : sessionSeen_    ? "the player record did not sync in time"
                             : "no session with the server in time";
}

void ServicesRun::OnSession()
{
    // The messenger can connect again during a run; only the first session starts the sync that
    // decides whether the start succeeded.
    if (sessionSeen_)
    {
        return;
    }
    sessionSeen_ = true;
    // Syncing was paused in the constructor and has to be resumed before the request below.
    user_->ResumeSyncing();
    user_->Sync(
        [this](const std::string& error, const Kv4::Dataset::ResultMap&,
               const std::vector<Kv4::Dataset::DataChange>&)
        {
            // A reply without an error is still a failure if it leaves the player without an id;
            // only a record with an id counts as synced.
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

// Gives an empty string until the profile is initialised. The nick is free text, so its control
// characters are escaped before it is printed, and a level that has no definition for the xp shows
// as "?".
std::string ProfileSummary()
{
    const PlayerProfile* p = PlayerProfile::initialized ? PlayerProfile::instance() : nullptr;
    if (p == nullptr)
    {
        return {};
    }
    const Constants::LevelDefPtr level = Constants::GetLevelDefByXP(p->xp);
    return Engine::Format(
        "{0}: cash {1}, gold {2}, perkoins {3}, level {4} (xp {5}), energy "
        "{6}/{7}",
        Engine::EscapeControls(p->nick.value_or("(no nick)")), p->cash, p->gold, p->perkoins,
        level ? std::to_string(level->level) : std::string("?"), p->xp, p->energy,
        Constants::GameGlobals::maxEnergy);
}

// The condition is tested before the clock, so one that already holds returns true without a
// single step, even with 0 seconds. An empty function never ends the loop: the world then runs for
// the full time and the result is false. The time is that of the engine's clock; started at 100
// with 10 seconds, the loop gives up at the first check at 110 or later.
bool RunForSeconds(const std::function<bool()>& done, double seconds)
{
    const double until = Engine::Time::realtimeSinceStartupAsDouble() + seconds;
    while (!(done && done()))
    {
        if (Engine::Time::realtimeSinceStartupAsDouble() >= until)
        {
            return false;
        }
        Engine::World::Step();
    }
    return true;
}

// Only the boot scene is loaded here; the game itself moves on to the next one while the world is
// stepped. False means that this scene did not become active in time.
bool BootToMenu(double maxSeconds)
{
    RegisterGameTypes();
    Engine::SceneManager::LoadScene(FE::AndroidBoot::kBootScene);
    return RunForSeconds(
        [] { return Engine::SceneManager::GetActiveScene().name() == FE::AndroidBoot::kNextScene; },
        maxSeconds);
}

}  // namespace Headless
