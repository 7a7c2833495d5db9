#pragma once
// What every headless way of running the game shares: the host options (--server, --ca,
// --touches), the embedded stand-in server or the connection to a running one, the services
// object as the game assembles it with the state of its start-up, and the first scene's boot.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/GameDataLoad.h"
#include "platform/input/TouchScript.h"
#include "server/ChannelService.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "server/ServerSettings.h"
#include "services/ServerConnection.h"

namespace Kv4
{
class Dataset;
class Meta;
class ServerMessenger;
}  // namespace Kv4

namespace Headless
{
constexpr int kFrameRate = 30;

struct HostOptions
{
    std::string server;  // empty: the embedded stand-in
    std::string caFile;
    std::string touches;  // a touch script played from the first frame
    // The embedded server's seed of the run's draws; empty: per player and run.
    std::string drawSeed;
};

enum class OptionResult
{
    NotMine,
    Taken,
    Error,
};

// Takes args[i] (and its value) when it is a host option.
OptionResult ParseHostOption(const std::vector<std::string>& args, std::size_t& i, HostOptions& o,
                             std::string& error);
// The --server address is a wss:// one (ws:// only to this machine).
bool CheckServer(const HostOptions& o, std::string& error);
// The touch script of --touches, its errors printed; nothing when it is malformed.
std::optional<Input::TouchScript> LoadTouches(const std::string& file);

// The stand-in server inside this process, over the records of the user's data folder.
struct EmbeddedServer
{
    // The offerwall provider's credit notices reach this server while it lives.
    explicit EmbeddedServer(const HoldoutServer::ServerSettings& settings);
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    HoldoutServer::ServerCore core;
    HoldoutServer::RecordStore store;
    std::unique_ptr<HoldoutServer::DatasetService> records;
    std::unique_ptr<HoldoutServer::ChannelService> channels;
};

// The server the run talks to: the embedded one, or a running one on the wall clock.
struct Host
{
    std::unique_ptr<EmbeddedServer> embedded;
    std::shared_ptr<Kv4::ServerConnection> connection;
    std::string where;
    // How long the start-up may take, in seconds of the run's clock.
    double maxStartSeconds = 0;
};
// False (with the reason) when the embedded server's records cannot be opened.
bool OpenHost(const HostOptions& o, Host& host, std::string& error);

// The start of a run: the touch script of --touches loaded (errors printed), the world reset
// on the virtual clock with every random draw seeded, the watchdog linked, the script playing
// and the host opened. False with the process exit code when something failed (printed).
bool StartRun(const HostOptions& o, std::uint32_t seed, std::optional<Input::TouchScript>& touches,
              Host& host, int& code);
// An orderly end, whatever the run gave, so that the next run reports no crash; `code`, or 1
// when the preferences cannot be saved.
int EndRun(int code);

// The services object as the game assembles it, and the state of the start-up.
class ServicesRun
{
public:
    explicit ServicesRun(std::shared_ptr<Kv4::ServerConnection> connection);
    ~ServicesRun();
    ServicesRun(const ServicesRun&) = delete;
    ServicesRun& operator=(const ServicesRun&) = delete;

    // True once the start-up has ended, well or not.
    bool Finished();
    // A start-up that waits out an unreachable server or a maintenance, as a player would with
    // the status dialogs up, instead of failing at once.
    void WaitForServer() { patient_ = true; }
    // Why the start-up failed, for a run that did not finish well.
    std::string FailureText() const;

    const std::string& failure() const { return failure_; }
    bool synced() const { return synced_; }
    bool knownPlayer() const { return knownPlayer_; }
    bool sessionSeen() const { return sessionSeen_; }
    Kv4::Dataset& user() { return *user_; }
    Kv4::ServerMessenger& messenger() { return *messenger_; }
    const GameDataLoad& gameData() const { return gameData_; }

private:
    bool patient_ = false;
    void OnSession();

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

// The profile's name, balances, level and energy; empty while it is not loaded.
std::string ProfileSummary();

// The first scene's boot, up to the menu scene (the services run meanwhile).
bool BootToMenu(double maxSeconds);
// Steps the world until `done` holds or `seconds` of the run's clock have passed; the limit
// is in time, not frames, since the menu runs at a frame rate of its own.
bool RunForSeconds(const std::function<bool()>& done, double seconds);
}  // namespace Headless
