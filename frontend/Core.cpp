/*
 * Runs the front end's life from waking to the start of a level. Boot builds the services and game
 * data from templates, waits for the tables and the profile, then opens the menu or sends a new
 * player straight into a game. Update afterwards reloads changed tuning, watches the account and
 * refreshes energy. A game start goes through the profile's request; on success the core fades
 * out, describes the match and loads the level's scenes. SetTemplates has to be called before Boot
 * runs, as Boot reads the templates.
 */
#include "frontend/Core.h"

#include <memory>
#include <utility>

#include "commerce/GDPRHelper.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/MapInfo.h"
#include "data/TextBible.h"
#include "effects/AudioController.h"
#include "effects/HitVFX.h"
#include "foundation/Debug.h"
#include "foundation/ResourceManager.h"
#include "frontend/DeveloperMenu.h"
#include "frontend/LoadingBar.h"
#include "frontend/ScrollLists.h"
#include "frontend/TutorialManager.h"
#include "frontend/TutorialScreen.h"
#include "frontend/UIController.h"
#include "frontend/UIStyles.h"
#include "frontend/WNXButton.h"
#include "frontend/Widgets.h"
#include "game/GamePlayer.h"
#include "game/GameSceneLoader.h"
#include "game/GameStateFlow.h"
#include "game/GameStateManager.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"
#include "services/DataSection.h"
#include "services/Dataset.h"
#include "services/Meta.h"

namespace FE
{
namespace
{
bool ServicesStarted()
{
    const Kv4::Meta* meta = Kv4::Meta::Instance();
    return meta != nullptr && meta->Started;
}

bool ProfileInitialized()
{
    return PlayerProfile::initialized && PlayerProfile::instance() != nullptr;
}

// Before the tuning record's first sync with the server its signature is a default: a load
// then would read the tables without the server's cells and again as soon as they arrive.
bool TuningChanged()
{
    Kv4::Meta* meta = Kv4::Meta::Instance();
    const Kv4::Dataset* tuning = meta != nullptr ? meta->tuningData.get() : nullptr;
    // The sync call stands last, so it is made only once the services run, the record is ready and
    // a first sync has happened.
    return meta != nullptr && meta->Started && tuning != nullptr && tuning->ready &&
           tuning->lastSync != 0 && meta->SyncDirtyTuning(true);
}

// A template may be left empty; calling an empty std::function would throw, so it is skipped.
void Build(const std::function<void()>& make)
{
    if (make)
    {
        make();
    }
}
}  // namespace

void Core::SetTemplates(Templates templates)
{
    templates_ = std::move(templates);
}

namespace
{
// The program's asset cache serves the asynchronous loads (masks, comics, chapter images) from
// the first core's waking on; it outlives the core, which goes with its scene.
void CreateAssetCache()
{
    static std::unique_ptr<ResourceManager> cache;
    if (ResourceManager::instance() == nullptr)
    {
        cache = std::make_unique<ResourceManager>();
    }
}
// Sprites beyond the banks load by name from the image files of assets/sprites.
void RegisterSpriteImages()
{
    // A static initialiser runs once per program, so later cores do not register the folder again.
    static const bool registered = []
    {
        UI::Sprite::RegisterImageFolder("sprites");
        return true;
    }();
    (void)registered;
}
}  // namespace

// The first core to wake becomes the instance and sets up the shared parts. Another one logs an
// error and skips that, though the tween settings and the silencing below apply for it too.
void Core::Awake()
{
    if (instance_)
    {
        Kv4::Debug::LogError("Too many FE.Core instances");
    }
    else
    {
        instance_ = this;
        Constants::RunFrontEnd::SetSource(this);
        DebugKey::Install();
        SubscribeErrorCodes();
        CreateAssetCache();
        RegisterSpriteImages();
    }
    Tween::Settings tweens;
    tweens.safeMode = true;
    tweens.logWarnings = false;
    Tween::Tweens::Init(tweens);
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        // Sound starts silent, because the player's volumes are unknown until the profile is
        // there. Boot brings up music and effects separately, each if its volume is above 0.
        audio->SetMusicFade(0, 0);
        audio->SetSfxFade(0, 0);
    }
}

void Core::Start()
{
    StartRoutine(Boot());
}

void Core::OnDestroy()
{
    // A surplus core owns none of the shared registrations, so it must leave those of the real
    // instance alone.
    if (instance_.get() != this)
    {
        return;
    }
    instance_ = nullptr;
    if (Constants::RunFrontEnd::Source() == this)
    {
        Constants::RunFrontEnd::SetSource(nullptr);
    }
    // The handle is empty if the profile went first; its listener list is gone then, and there is
    // nothing to remove.
    if (PlayerProfile* profile = errorSource_.get())
    {
        profile->OnErrorCodeReceived.Remove(errorListener_);
    }
    UnsubscribeMessenger();
}

// Called from Awake and again from Boot, as the profile may not exist at waking. The errorSource_
// test makes the second call harmless, so each error code is handled once.
void Core::SubscribeErrorCodes()
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr || errorSource_)
    {
        return;
    }
    const Engine::Handle<Core> self(this);
    errorListener_ = profile->OnErrorCodeReceived.Add(
        [self](const std::string& code)
        {
            if (Core* core = self.get())
            {
                core->ErrorCodeReceived(code);
            }
        });
    errorSource_ = profile;
}

// The order matters: services come before game data, which is loaded with their tuning, and the
// profile is used only after the wait for it. Services and texts that already exist, for instance
// after a return from a level, are kept.
Engine::Routine Core::Boot()
{
    if (Kv4::Meta::Instance() == nullptr)
    {
        Build(templates_.services);
    }
    if (TextBible::instance() == nullptr)
    {
        Build(templates_.textService);
    }
    co_await Engine::WaitUntil{&ServicesStarted};
    co_await InitializeGameData();
    PreloadSprites();
    // On a cold start the profile comes with the game data, after this core woke.
    if (instance_.get() == this)
    {
        SubscribeErrorCodes();
    }
    SubscribeMessenger();
    StartRoutine(UpgradeSentinel());
    co_await Engine::WaitUntil{[] { return Constants::loaded; }};
    co_await Engine::WaitUntil{&ProfileInitialized};

    const PlayerProfile& profile = *PlayerProfile::instance();
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        if (profile.musicVolume > 0)
        {
            audio->SetMusicFade(1, 2);
        }
        if (profile.sfxVolume > 0)
        {
            audio->SetSfxFade(1, 2);
        }
    }
    // From here on Update may reload the game data when the tuning changes.
    ready = true;
    if (!Kv4::GDPRHelper::TermsAccepted())
    {
        Kv4::GDPRHelper::SetTermsAccepted();
        co_await Engine::WaitUntil{&Kv4::GDPRHelper::TermsAccepted};
    }
    if (templates_.advertising)
    {
        templates_.advertising();
    }
    co_await Engine::WaitUntil{&ServicesStarted};

    CoreMenu* menu = CoreMenu::Source();
    if (menu != nullptr && PlayerProfile::instance()->GetLastChapterUnlocked() <=
                               Constants::GameGlobals::comicIntroChapter)
    {
        // The intro is for players whose last unlocked chapter is not beyond comicIntroChapter:
        // with a value of 1, a player at chapter 1 sees it and one at chapter 2 does not. Boot
        // waits for it to finish.
        co_await menu->ShowStoryScreen(std::string(kComicIntro));
    }
    // Checked again because the story screen can take many frames, in which the profile may have
    // gone away.
    if (PlayerProfile::instance() == nullptr)
    {
        co_return;
    }
    // A runner that picks the chapter itself shows the menu to a new player as well.
    if (PlayerProfile::instance()->HasCompletedFTUE() || !startFirstTimeTutorial)
    {
        if (menu != nullptr)
        {
            menu->StartUI();
        }
    }
    else
    {
        // A new player skips the menu and begins chapter 0. No callback is needed, as
        // RequestStartGame tests for an empty one.
        currentChapterId = 0;
        RequestStartGame(nullptr);
    }
}

// Makes the game data if there is none and waits until it is ready. On a first load it polls each
// frame until the tuning has synced, so that the tables are read once, with the server's values.
// Data that already exists is reloaded only for changed tuning or when it is not ready.
Engine::Routine Core::InitializeGameData()
{
    if (!templates_.gameData)
    {
        co_return;
    }
    bool changed = TuningChanged();
    if (GameData::Instance() == nullptr)
    {
        templates_.gameData();
        while (!changed)
        {
            co_await Engine::NextFrame{};
            changed = TuningChanged();
        }
    }
    GameData* data = GameData::Instance();
    if (data == nullptr)
    {
        Kv4::Debug::LogError("The game data template made no game data");
        co_return;
    }
    // Counts real loads; data that is ready and unchanged does not add to the number.
    if (changed || !data->Ready)
    {
        ++gameDataLoads_;
    }
    data->Initialise(changed);
    // A vanished object also ends the wait, since its Ready flag could never be seen and Boot
    // would hang.
    co_await Engine::WaitUntil{
        [] { return GameData::Instance() == nullptr || GameData::Instance()->Ready; }};
}

void Core::Update()
{
    GameData* data = GameData::Instance();
    // Until ready is set, InitializeGameData does this check itself; testing ready first keeps a
    // second load from starting beside it.
    if (ready && data != nullptr && TuningChanged())
    {
        ++gameDataLoads_;
        data->Initialise(true);
    }
    if (ProfileInitialized() && !PlayerProfile::instance()->accountEnabled)
    {
        OnAccountDisabled();
        // With a disabled account the frame ends here, so neither the network modal nor the energy
        // is updated.
        return;
    }
    UpdateNetworkModal();
    RefreshPlayerProfile();
}

void Core::RefreshPlayerProfile()
{
    if (!ProfileInitialized())
    {
        return;
    }
    // Time counts only while there is a profile. The timer goes back to 0 when the request is
    // sent, without waiting for the answer.
    energyRefreshTimer += Engine::Time::deltaTime();
    if (energyRefreshTimer >= ENERGY_REFRESH_INTERVAL_SECS)
    {
        PlayerProfile::instance()->RequestRefreshEnergy(nullptr);
        energyRefreshTimer = 0;
    }
}

// Asks the profile to begin currentChapterId and passes the answer to the caller. Without a
// profile the callback gets false before this method returns, so callers must have their state set
// up before calling.
void Core::RequestStartGame(std::function<void(bool)> onResponse)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        Kv4::Debug::LogError("A chapter cannot start without the player profile");
        if (onResponse)
        {
            onResponse(false);
        }
        return;
    }
    const Engine::Handle<Core> self(this);
    profile->RequestGameBegin(currentChapterId,
                              [self, onResponse = std::move(onResponse)](bool success)
                              {
                                  if (onResponse)
                                  {
                                      // The caller hears first, which lets it take down its busy
                                      // overlay before the fade and the loading begin. The
                                      // callback runs even if the core is gone; the level load
                                      // needs the core.
                                      onResponse(success);
                                  }
                                  if (Core* core = self.get(); success && core != nullptr)
                                  {
                                      core->StartRoutine(core->FadeAndLoadLevel());
                                  }
                              });
}

void Core::ShowCommunicatingModal()
{
    if (auto* menu = Ostrel::UIComponent::UIController::instance())
    {
        menu->ShowCommunicatingModal();
    }
}

void Core::HideCommunicatingModal()
{
    if (auto* menu = Ostrel::UIComponent::UIController::instance())
    {
        menu->HideCommunicatingModal();
    }
}

// Runs after the game start was granted: silences the sound, describes the match, then loads. An
// unknown chapter ends it before any match is set up.
Engine::Routine Core::FadeAndLoadLevel()
{
    if (AudioController* audio = AudioController::Find())
    {
        audio->StopAll();
    }
    co_await GameFlow::StateFlow::StopMusic(0.5f);

    const auto chapter = Constants::GetChapterById(currentChapterId);
    if (!chapter)
    {
        Kv4::Debug::LogErrorf("Chapter {0} is not in the chapter table; no level loads",
                              currentChapterId);
        co_return;
    }
    // A fresh run starts at stage 0. While save data is being loaded the saved stage replaces it,
    // so a saved currentStage of 2 asks the chapter for stage 2.
    std::int32_t stageIdx = 0;
    const PlayerProfile* profile = PlayerProfile::instance();
    if (GameDataManager::instance()->loadingSaveData() && profile != nullptr)
    {
        if (const Kv4::DataSection* saved = profile->savedGameData())
        {
            saved->Get("currentStage", stageIdx, 0);
        }
    }
    const auto stage = chapter->GetStage(stageIdx);
    auto match = std::make_shared<MatchDescription>();
    match->playerRole = GameRole::Sniper;
    match->chapterId = currentChapterId;
    // Stays null when the chapter has no such stage, and no scenes are loaded then.
    match->selectedMap = stage ? Constants::GetMapInfo(stage->sceneName, false) : nullptr;
    match->isTutorial = false;
    Matchmaking::matchDescription = match;
    GamePlayer::AssemblePlayerList();
    LoadingBar::Show(LoadingBar::Mode::FAKE_LOADING_LEVEL);
    Tween::Tweens::KillAll(false);
    GameStateManager::instance()->Initialize();
    GameDataManager::instance()->PrepareForChapter();
    if (!match->selectedMap)
    {
        co_return;
    }
    GameSceneLoader::Instance()->LoadAdditiveScenes(
        GameSceneLoader::LevelScenes(match->selectedMap->GetResolvedSceneName()));
}

// Gathers the front end's types, partly through the register functions of other modules.
// Components must be registered before a scene that names them is built.
void RegisterFrontEndComponentTypes()
{
    Engine::ComponentTypes::Register<Core>("Core");
    Ostrel::UIComponent::RegisterElementComponentTypes();
    Engine::ComponentTypes::Register<WNXButton>("WNXButton");
    Engine::ComponentTypes::Register<Spinner>("Spinner");
    Engine::ComponentTypes::Register<LoadingBar>("LoadingBar");
    Engine::ComponentTypes::Register<HideableScrollItem>("HideableScrollItem");
    Engine::ComponentTypes::Register<HideableScrollItemUpdater>("HideableScrollItemUpdater");
    Engine::ComponentTypes::Register<LayoutDisabler>("LayoutDisabler");
    Engine::ComponentTypes::Register<ScrollSnapper>("ScrollSnapper");
    Engine::ComponentTypes::Register<Tutorial::TutorialManager>("TutorialManager");
    Tutorial::RegisterTutorialComponentTypes();
    RegisterDeveloperMenuComponentTypes();
    Engine::ComponentTypes::Register<LevelIndicator>("LevelIndicator");
    Engine::ComponentTypes::Register<MenuBackgroundVFX>("MenuBackgroundVFX");
    // The menu's effects are played through the same triggers as the game's.
    Effects::RegisterHitEffectTypes();
    RegisterInterfaceComponentTypes();
    Engine::ComponentTypes::Register<Ostrel::UIStyles::UIStylePanel>("UIStylePanel");
    Engine::ComponentTypes::Register<Ostrel::UIStyles::UIStylePanelWell>("UIStylePanelWell");
    Engine::ComponentTypes::Register<Ostrel::UIStyles::UIStyleFloatPane>("UIStyleFloatPane");
}
}  // namespace FE
