#pragma once
// The component of the menu scene that brings the game from a cold start to the menu and
// starts a chapter run from it: it makes the long-lived services when missing, waits for them,
// loads the game data, waits for the profile, turns the sound up, then hands over to the menu
// (or, for a player who has not finished the first-time tutorial, to the first chapter). While
// the menu runs it reloads the game data after a tuning change, refreshes the energy, and shows
// the status dialogs of the server's signals (network, maintenance, device limit, another
// device, forced upgrade, disabled account, error codes) through the menu controller.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/RunHooks.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/image/Image.h"
#include "services/ServerConnection.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class Sprite;
}

namespace Kv4
{
class ServerMessenger;
}
class PlayerProfile;

namespace FE
{
class SpriteBank;

// The menu controller as the core hands over to it. Installed by the menus; while none is,
// the boot ends at its ready point with nothing shown.
class CoreMenu : public Constants::RunSource<CoreMenu>
{
public:
    virtual ~CoreMenu() = default;
    virtual void StartUI() = 0;
    // Plays the story comic (only during the menu's first load); ends when it has.
    virtual Engine::RoutineHandle ShowStoryScreen(std::string comic) = 0;
};

class Core final : public Engine::Component, public Constants::RunFrontEnd
{
public:
    static constexpr float ENERGY_REFRESH_INTERVAL_SECS = 30.0f;
    static constexpr std::string_view MAIN_SCENE = "start";
    static constexpr std::string_view kComicIntro = "comic_intro";
    static constexpr std::string_view SERVER_MAINTENANCE_CONTEXT = "server maintenance";
    static constexpr std::string_view DEVICE_LIMIT_CONTEXT = "device limit";
    static constexpr std::string_view ACCOUNT_DISABLED_CONTEXT = "account disabled";
    static constexpr std::string_view ANOTHER_DEVICE_CONTEXT = "another device";
    static constexpr std::string_view FORCE_UPGRADE_CONTEXT = "force upgrade";
    static constexpr std::string_view SERVER_ERROR_CONTEXT = "server error";
    static constexpr std::string_view NETWORK_DISCONNECT_CONTEXT = "network disconnect";

    Core() { _spriteCache.reserve(100); }

    // What the scene's templates make: each builds its object (surviving scene loads) and is
    // used only while the object it stands for is missing. An empty one is skipped.
    struct Templates
    {
        std::function<void()> services;
        std::function<void()> textService;
        std::function<void()> gameData;
        // Creates the advertising service (when none runs) and preloads an interstitial.
        std::function<void()> advertising;
    };
    static void SetTemplates(Templates templates);

    // The core, or null before one has woken.
    static Core* instance() { return instance_.get(); }

    // Whether a player who has not finished the first-time tutorial is taken into its chapter
    // at the end of the boot; off, the menu starts for every player. A runner that picks the
    // chapter itself turns it off.
    static inline bool startFirstTimeTutorial = true;

    bool ready = false;
    std::int32_t currentChapterId = 1;
    float energyRefreshTimer = 0;
    // Development switches of the network notice.
    bool suppressNetworkErrors = false;
    bool fakeNetworkError = false;
    bool showingMaintenance = false;

    void OnSelectChapter(std::int32_t chapterId) override { currentChapterId = chapterId; }
    // Sends "game begin" for `currentChapterId`; on success the level loads. `onResponse` gets
    // the success and may be empty.
    void RequestStartGame(std::function<void(bool)> onResponse) override;
    void ShowCommunicatingModal() override;
    void HideCommunicatingModal() override;

    Engine::Routine InitializeGameData();
    Engine::Routine FadeAndLoadLevel();
    // Until the boot is ready: a forced upgrade or maintenance the messenger learned before the
    // subscriptions existed.
    Engine::Routine UpgradeSentinel();
    void RefreshPlayerProfile();

    // ---- status dialogs ----
    // Each frame: the please-wait and no-connection notices.
    void UpdateNetworkModal();
    void OnServerMaintenance(bool required);
    void OnDeviceLimitReached(bool reached);
    void OnPlayingOnAnotherDevice();
    void OnForceUpgradeClient();
    // Closes the connection for good, shows the dialog and stops the core's frame step.
    void OnAccountDisabled();
    void ErrorCodeReceived(const std::string& errorCode);
    bool showingUpgradeMessage() const { return _showingUpgradeMessage; }
    bool showingNetworkError() const { return _showingNetworkError; }
    bool showingFatalError() const { return _showingFatalError; }

    // Loads of the game data this core has asked for (the boot's and the tuning reloads).
    int gameDataLoads() const { return gameDataLoads_; }

    // ---- sprites and textures (CoreSprites.cpp) --------------------------------------------
    static constexpr std::string_view UnknownSpriteName = "tg_unknown";
    using SpriteLoaded = std::function<void(const std::string& name, UI::Sprite* sprite)>;
    using Texture = std::shared_ptr<Image::Rgba>;
    using TextureLoaded = std::function<void(const std::string& address, Texture texture)>;

    // The menu's sprite banks, searched in order; a scene setting ("banks", names of
    // data/<name>.bank files separated by commas).
    std::vector<Engine::Handle<SpriteBank>> _banks;

    // Indexes every bank.
    void PreloadSprites();
    // Whether an indexed bank has the sprite (banks not indexed yet are skipped).
    bool IsSpriteInBanks(std::string_view name) const;
    // Calls back exactly once: at once for a sprite of a bank or of the cache, otherwise on a
    // later frame after a resource load (none when nothing was found). An empty name asks for
    // "tg_unknown". Requests for one name while it loads share that load.
    void LoadSprite(std::string name, SpriteLoaded onLoaded);
    // The texture of an address: from the image cache at once, else from the resources by its
    // file name, else downloaded from the content location (and cached for ever); none after
    // a failed download.
    void DownloadTexture(std::string address, TextureLoaded onLoaded);
    // Largest texture download read.
    static constexpr std::size_t kMaxTextureBytes = 16u << 20;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine Boot();
    void SubscribeErrorCodes();
    void SubscribeMessenger();
    void UnsubscribeMessenger();
    Engine::Routine LoadSpriteRoutine(std::string name, SpriteLoaded onLoaded);
    Engine::Routine DownloadTextureRoutine(std::string address, TextureLoaded onLoaded);
    UI::Sprite* SearchBanks(std::string_view name, bool indexedOnly) const;

    static inline Engine::Handle<Core> instance_;
    static inline Templates templates_;
    int gameDataLoads_ = 0;
    bool _showingUpgradeMessage = false;
    bool _showingNetworkError = false;
    bool _showingFatalError = false;
    std::unordered_map<std::string, Engine::Handle<UI::Sprite>> _spriteCache;
    std::set<std::string, std::less<>> _pendingSprites;
    Kv4::ListenerList<const std::string&>::Handle errorListener_ = 0;
    Engine::Handle<PlayerProfile> errorSource_;
    // The messenger the four status signals were subscribed on, with their handles.
    Engine::Handle<Kv4::ServerMessenger> subscribed_;
    Kv4::ListenerList<>::Handle signalHandles_[4] = {};
};

// Registers the scene component type "Core".
void RegisterFrontEndComponentTypes();
}  // namespace FE
