/*
 * Ties a level together: it holds the scene's spawn points, layers, sounds and cameras and offers
 * them to the rest of the game through static sources. Scene properties are queued as text, and
 * Awake turns them into objects. SetupStart then runs as a coroutine that waits for the asset
 * sets, fills the lookup tables and spawns the sniper. SetupSpawner makes the horde spawner, which
 * the wave methods forward to and PlayUpdate ticks. The asset set pointers are static, so they
 * outlive a single controller, while spawn lists and caches belong to the instance.
 */
#include "game/GameController.h"

#include <algorithm>
#include <array>

#include "data/AreaEffectDef.h"
#include "data/GameDataManager.h"
#include "foundation/Debug.h"
#include "game/GameCamera.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "game/SceneChildren.h"
#include "game/SniperPlayer.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/engine/Transform.h"

namespace
{
// The position in this list is the sector number. GetThiefSpawnPoint uses the numeric value of
// SpawnPos as the same index, so the order here has to match the first values of that enum.
constexpr std::array<std::string_view, GameController::kSectorCount> kSectorKeys = {
    "closeLeftSpawnPoints",        "closeCentreLeftSpawnPoints", "closeCentralSpawnPoints",
    "closeCentreRightSpawnPoints", "closeRightSpawnPoints",      "farLeftSpawnPoints",
    "farCentreLeftSpawnPoints",    "farCentralSpawnPoints",      "farCentreRightSpawnPoints",
    "farRightSpawnPoints"};

constexpr std::string_view kPopupAssetsName = "DamagePopupAssets";

// Built on the first call, so a route can be registered before a controller exists. Kinds without
// a route hold an empty router, which Signal skips.
std::array<GameFlow::SignalRouter, 16>& SignalRoutes()
{
    static std::array<GameFlow::SignalRouter, 16> routes{};
    return routes;
}

// The asset sets live in the world's kept assets, so they go with the world.
void ForgetAssetsWithWorld(void (*forget)())
{
    // The local static makes the registration happen once per process, however often Awake and
    // PreloadGameAssets call this. The callback of the first call is the one that stays, which
    // works because both callers pass the same reset.
    static const int id = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] {}, forget);
    (void)id;
}

}  // namespace

// [SECTION] Life cycle and scene data

void GameController::SetSignalRoute(GameSignal kind, GameFlow::SignalRouter router)
{
    const auto index = static_cast<std::size_t>(kind);
    // A kind past the 16 slots is dropped without a message.
    if (index < SignalRoutes().size())
    {
        SignalRoutes()[index] = router;
    }
}

void GameController::Awake()
{
    // The controller that woke last becomes the instance and the source for the level services.
    instance_ = this;
    LevelServices::SetSource(this);
    Constants::RunLevel::SetSource(this);
    ForgetAssetsWithWorld(+[]
                          {
                              assets_ = nullptr;
                              popupAssets_ = nullptr;
                          });
    ResolveReferences();
}

// Each global is cleared just when it still points here. If another controller has already taken
// over, its registration survives the end of this one.
void GameController::OnDestroy()
{
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
    if (LevelServices::Source() == this)
    {
        LevelServices::SetSource(nullptr);
    }
    if (Constants::RunLevel::Source() == this)
    {
        Constants::RunLevel::SetSource(nullptr);
    }
}

bool GameController::InPlay() const
{
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPlaying();
}

bool GameController::Paused() const
{
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPaused;
}

// Forwards to the zombie roster and gives null when none is installed, so a ricochet then finds no
// next target.
std::shared_ptr<Constants::RicochetZombie> GameController::GetClosestZombie(
    const Constants::RicochetZombie& from, float radius,
    std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded)
{
    GameFlow::ZombieRoster* zombies = GameFlow::EnemyServices::zombies;
    return zombies != nullptr ? zombies->ClosestZombie(from, radius, excluded) : nullptr;
}

void GameController::PlayRicochetSound(glm::vec3 position)
{
    const Audio::Clip* clip = assets_ != nullptr ? assets_->ricochetFoley.get() : nullptr;
    if (clip != nullptr && LevelSoundPlayer::Source() != nullptr)
    {
        LevelSoundPlayer::Source()->PlayFoleyAt(*clip, position, RICOCHET_FOLEY_PRIORITY, 1.0f);
    }
}

void GameController::SpawnAreaEffect(std::shared_ptr<const Constants::AreaEffectDef> def,
                                     glm::vec3 position)
{
    // Leaving before anything is stored keeps instantiation data from lingering for a later,
    // unrelated spawn.
    if (def == nullptr || !def->prefab)
    {
        return;
    }
    // The spawn call carries just the prefab and its pose, so the definition and the owning player
    // have to be stored ahead of it.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::AOEDef, def);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID,
                                          GamePlayer::kLocalPlayerID);
    PrefabSpawner::Spawn(def->prefab.get(), position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

namespace
{
// Pairs a member's own name, as text, with a pointer to it. The scene key is therefore the member
// name, and renaming a member also renames the key that level data must use.
#define FIELD(name)                                    \
    std::pair                                          \
    {                                                  \
        std::string_view(#name), &GameController::name \
    }
constexpr auto kObjectFields = std::array{FIELD(sniperSpawnPoint),      FIELD(idlePoint),
                                          FIELD(giantZombieSpawnPoint), FIELD(barricadesContainer),
                                          FIELD(radarBackroundDisplay), FIELD(stageDiscoPartyVFX)};
constexpr auto kPointFields =
    std::array{FIELD(attackInitialSpawnPoints), FIELD(eatInitialSpawnPoints),
               FIELD(lieInitialSpawnPoints), FIELD(tentacleSpawnPoints), FIELD(thiefGoalPoints)};
// Two entries are written out by hand because their members end in an underscore that the scene
// key does not have.
constexpr auto kLayerFields = std::array{
    std::pair{std::string_view("floorLayers"), &GameController::floorLayers_},
    FIELD(bulletLayers),
    FIELD(pawnLayers),
    FIELD(aimLayers),
    FIELD(scriptedLayers),
    FIELD(vehicleLayers),
    FIELD(coverMarkerLayers),
    FIELD(aimMarkerLayers),
    std::pair{std::string_view("canShootZombieLayers"), &GameController::canShootZombieLayers_},
    FIELD(zombieBarricadesLayers)};
constexpr auto kClipFields = std::array{FIELD(footstepFoley), FIELD(footstepFoleyBig),
                                        FIELD(footstepFoleySmall), FIELD(footstepFoleyThief)};
constexpr auto kCameraFields = std::array{FIELD(introCamera), FIELD(loseCamera)};
#undef FIELD

// Has to agree with the branches of ResolveReference. A key missing here is refused by
// SetSceneProperty and never gets queued; a key listed here without a branch there would be queued
// and then dropped silently.
bool IsReferenceKey(std::string_view key)
{
    return GameFlow::FindField(kObjectFields, key) != nullptr ||
           GameFlow::FindField(kPointFields, key) != nullptr ||
           GameFlow::FindField(kLayerFields, key) != nullptr ||
           GameFlow::FindField(kClipFields, key) != nullptr ||
           GameFlow::FindField(kCameraFields, key) != nullptr || key == "gameCamera" ||
           key == "initialSpawnAreas" ||
           std::find(kSectorKeys.begin(), kSectorKeys.end(), key) != kSectorKeys.end();
}
}  // namespace

// Plain values are read at once, so the result tells whether the text was valid. For a reference
// key, true means no more than that it was queued; a wrong path shows up later as a logged error.
bool GameController::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "defaultNearClip")
    {
        return Engine::PropertyText::ReadNonNegative(value, defaultNearClip);
    }
    if (key == "nightvisionLuminance")
    {
        return Engine::PropertyText::ReadVector4(value, nightvisionLuminance);
    }
    if (key == "ambience")
    {
        // Kept as a resource name; SetupStart loads it.
        ambience = std::string(value);
        return true;
    }
    if (!IsReferenceKey(key))
    {
        return false;
    }
    // Objects are found once the whole level exists.
    pending_.push_back(PendingReference{std::string(key), std::string(value)});
    return true;
}

void GameController::ResolveReferences()
{
    // Entries run in the order they were set, and each one replaces its target, so a repeated key
    // ends with its last value.
    for (const PendingReference& ref : pending_)
    {
        ResolveReference(ref);
    }
    pending_.clear();
}

std::vector<Engine::Transform*> GameController::FindObjects(const PendingReference& ref) const
{
    std::vector<Engine::Transform*> out;
    for (std::string_view item : GameFlow::SplitList(ref.value))
    {
        const bool children = item.size() >= 2 && item.substr(item.size() - 2) == "/*";
        const std::string path(children ? item.substr(0, item.size() - 2) : item);
        Engine::Transform* t = path == "." ? transform() : transform()->Find(path);
        if (t == nullptr)
        {
            Kv4::Debug::LogErrorf("Level controller: no object {0} for {1}", path, ref.key);
            continue;
        }
        if (!children)
        {
            out.push_back(t);
            continue;
        }
        for (std::size_t i = 0; i < t->childCount(); ++i)
        {
            out.push_back(t->GetChild(i));
        }
    }
    return out;
}

void GameController::ResolveReference(const PendingReference& ref)
{
    const std::string_view key = ref.key;
    // Layers and clips are handled before the object search because their values are not paths;
    // FindObjects would log an error for each of them.
    if (auto m = GameFlow::FindField(kLayerFields, key))
    {
        this->*m = ReadLayers(ref);
        return;
    }
    if (auto m = GameFlow::FindField(kClipFields, key))
    {
        this->*m = Audio::Clip::Load(ref.value);
        return;
    }
    const std::vector<Engine::Transform*> found = FindObjects(ref);
    // Single-object and component keys use the first match and ignore further ones.
    Engine::GameObject* first = found.empty() ? nullptr : found.front()->gameObject();
    Points points;
    for (Engine::Transform* t : found)
    {
        points.emplace_back(t->gameObject());
    }
    // Takes the component from the first object found. A missing object was already logged by
    // FindObjects, so the message here covers just an object that lacks the component. In both
    // cases the target ends up empty.
    const auto component = [&]<class T>(Engine::Handle<T>& target)
    {
        T* c = first != nullptr ? first->template GetComponent<T>() : nullptr;
        if (first != nullptr && c == nullptr)
        {
            Kv4::Debug::LogErrorf("Level controller: {0} has no component for {1}", first->name(),
                                  ref.key);
        }
        target = c;
    };

    if (const auto sector = std::find(kSectorKeys.begin(), kSectorKeys.end(), key);
        sector != kSectorKeys.end())
    {
        // The distance from the start of the key list is the sector: "closeCentralSpawnPoints" is
        // the third key and fills sector 2.
        sectorSpawnPoints[sector - kSectorKeys.begin()] = std::move(points);
    }
    else if (auto m = GameFlow::FindField(kObjectFields, key))
    {
        this->*m = first;
    }
    else if (auto m = GameFlow::FindField(kPointFields, key))
    {
        this->*m = std::move(points);
    }
    else if (auto m = GameFlow::FindField(kCameraFields, key))
    {
        component(this->*m);
    }
    else if (key == "gameCamera")
    {
        component(gameCamera);
    }
    else if (key == "initialSpawnAreas")
    {
        initialSpawnAreas.clear();
        for (Engine::Transform* t : found)
        {
            if (auto* area = t->gameObject()->GetComponent<GameFlow::SpawnArea>())
            {
                initialSpawnAreas.emplace_back(area);
            }
            else
            {
                Kv4::Debug::LogErrorf("Level controller: {0} is no spawn area",
                                      t->gameObject()->name());
            }
        }
    }
}

// Accepts either a number or a list of layer names. A number is the finished mask and not a layer
// index, so "8" selects layer 3. Names are combined bit by bit: layers 3 and 5 give 8 | 32 = 40.
// An unknown name is logged and adds no bit.
Physics::LayerMask GameController::ReadLayers(const PendingReference& ref)
{
    int number = 0;
    if (Engine::PropertyText::ReadInt(ref.value, number))
    {
        return static_cast<Physics::LayerMask>(number);
    }
    Physics::LayerMask mask = 0;
    for (std::string_view name : GameFlow::SplitList(ref.value))
    {
        const int layer = Physics::Layers::NameToLayer(name);
        if (layer < 0)
        {
            Kv4::Debug::LogErrorf("Level controller: no layer {0} for {1}", name, ref.key);
            continue;
        }
        mask |= Physics::LayerMask{1} << layer;
    }
    return mask;
}

// [SECTION] Assets and set-up

Engine::Routine GameController::PreloadGameAssets()
{
    // Repeats the registration from Awake at no cost, and covers a preload that runs before a
    // controller has woken.
    ForgetAssetsWithWorld(+[]
                          {
                              assets_ = nullptr;
                              popupAssets_ = nullptr;
                          });
    // The set is kept between levels, so a later level skips the load and its wait.
    if (assets_ == nullptr)
    {
        const Engine::AssetRequestPtr request =
            Engine::Resources::LoadAssetAsync(std::string(GameAssets::kResourceName));
        // The wait uses the base operation type, while the typed request stays at hand because the
        // loaded asset is read from it afterwards.
        const Engine::AsyncOperationPtr loading = request;
        co_await loading;
        // An asset of another type gives null here just as a failed load does. Set-up goes on
        // regardless, which is why users of assets_ test it first.
        assets_ = dynamic_cast<GameAssets*>(request->asset());
        if (assets_ == nullptr)
        {
            Kv4::Debug::LogError("The level asset set \"GameAssets\" did not load");
        }
    }
    // The popup set is optional: when the plain load finds nothing, it is passed over without a
    // message.
    if (popupAssets_ == nullptr && Engine::Resources::Load(kPopupAssetsName) != nullptr)
    {
        const Engine::AssetRequestPtr request =
            Engine::Resources::LoadAssetAsync(std::string(kPopupAssetsName));
        const Engine::AsyncOperationPtr loading = request;
        co_await loading;
        popupAssets_ = request->asset();
    }
}

// The order matters: everything after the wait depends on the asset sets, and the sniper is
// spawned before the camera rig is switched back on. Services that are not installed, such as the
// fader, sound player or van, are skipped.
Engine::Routine GameController::SetupStart()
{
    Engine::Time::SetTargetFrameRate(TARGET_FRAME_RATE);
    // The sniper pinches to zoom.
    Input::System::SetMultiTouchEnabled(true);
    gameTimer = 0;
    // Cleared for this run, since SpawnPlayers and SpawnSniper can only raise it.
    sniperSpawnFailed_ = false;
    if (LevelScreenFader::Source() != nullptr)
    {
        LevelScreenFader::Source()->SetLevel(0);
    }
    if (gameCamera)
    {
        // The rig stays off while assets load and is switched on again once the players and spawn
        // points are ready.
        gameCamera->gameObject()->SetActive(false);
    }

    co_await PreloadGameAssets();

    _assetCache.clear();
    _assetCache.reserve(50);
    physicMap.clear();
    if (assets_ != nullptr)
    {
        for (auto& [key, prefab] : assets_->gadgets)
        {
            _assetCache[key] = prefab.get();
        }
        assets_->gadgets.clear();
        // Starts at 1 because entry 0 is the default surface, which FindPhysicProperties reports
        // as not found. When two entries share a material name, the later index replaces the
        // earlier one.
        for (std::size_t i = 1; i < assets_->physicProperties.size(); ++i)
        {
            physicMap[assets_->physicProperties[i].material] = static_cast<int>(i);
        }
    }

    SpawnPlayers();
    // Needs the sector lists that Awake resolved. Until this has run, a request for big points
    // finds the sector's big list empty and falls back to the level-wide one.
    SetupBigZombiePoints();

    if (gameCamera)
    {
        gameCamera->gameObject()->SetActive(true);
        LevelSoundPlayer* sound = LevelSoundPlayer::Source();
        if (sound != nullptr && gameCamera->mainCamera)
        {
            sound->AttachToCamera(*gameCamera->mainCamera->transform());
        }
    }
    if (!ambience.empty() && LevelSoundPlayer::Source() != nullptr)
    {
        if (const Engine::GameObject* templ = Engine::Resources::Load(ambience))
        {
            LevelSoundPlayer::Source()->PlayAmbience(*templ);
        }
    }
    if (GameFlow::VanOps* van = GameFlow::VanOps::instance())
    {
        van->SetupStart();
    }
    if (sniperSpawnFailed_)
    {
        // The set-up state waits for the sniper; it reads this flag instead of waiting forever.
        Kv4::Debug::LogErrorf("Level set-up of {0} ended without a sniper",
                              gameObject()->scene().name());
    }
}

// Makes the spawner through the installed factory. Without a factory the level keeps no new
// spawner, and the wave methods then log or do nothing. The stage passed on is null when there is
// no data manager.
void GameController::SetupSpawner()
{
    const auto& factory = GameFlow::EnemyServices::hordeSpawnerFactory;
    if (!factory)
    {
        Kv4::Debug::LogError("No horde spawner is installed for the level");
        return;
    }
    std::shared_ptr<Constants::StageDef> stage;
    if (GameDataManager::HasInstance())
    {
        stage = GameDataManager::instance()->GetCurrentStageDef();
    }
    _hordeSpawner = factory(std::move(stage));
}

void GameController::SpawnInitialZombies()
{
    if (_hordeSpawner)
    {
        _hordeSpawner->SpawnInitialZombies();
    }
}

void GameController::PlayStart()
{
    if (LevelTutorial* tutorial = LevelTutorial::Source())
    {
        tutorial->OnTutorialEvent(LevelTutorial::START_PLAYING);
    }
}

// The level clock advances even when there is no spawner to update.
void GameController::PlayUpdate(float deltaTime)
{
    gameTimer += deltaTime;
    if (_hordeSpawner)
    {
        _hordeSpawner->Update(deltaTime);
    }
}

// [SECTION] Wave operations

namespace
{
void LogNoSpawner(std::string_view operation)
{
    Kv4::Debug::LogErrorf("{0} before the level's horde spawner was made", operation);
}
}  // namespace

// Without a spawner the answer is true, so code waiting for the field to clear is not held up; the
// log entry is the sign that set-up was missed.
bool GameController::AreAllZombiesDead() const
{
    if (!_hordeSpawner)
    {
        LogNoSpawner("AreAllZombiesDead");
        return true;
    }
    return _hordeSpawner->AreAllZombiesDead();
}

// Null without a spawner, so callers must test the result. Fetch it again after SetupSpawner,
// which replaces the spawner the pointer was obtained from.
GameFlow::HordeInfo* GameController::Horde()
{
    if (!_hordeSpawner)
    {
        LogNoSpawner("Horde");
        return nullptr;
    }
    return &_hordeSpawner->Horde();
}

void GameController::ResetWave()
{
    _hordeSpawner ? _hordeSpawner->ResetWave() : LogNoSpawner("ResetWave");
}

void GameController::NextWave()
{
    _hordeSpawner ? _hordeSpawner->NextWave() : LogNoSpawner("NextWave");
}

void GameController::ResetZombieSpawnerTime(float delay)
{
    _hordeSpawner ? _hordeSpawner->ResetTime(delay) : LogNoSpawner("ResetZombieSpawnerTime");
}

// Unlike the wave steps above, this and SpawnMiniZombies stay quiet when no spawner exists; null
// is the only sign.
Engine::GameObject* GameController::SpawnOneZombie(const Constants::ZombieDef& def)
{
    return _hordeSpawner ? _hordeSpawner->SpawnOneZombie(def) : nullptr;
}

void GameController::SpawnMiniZombies(glm::vec3 position, int count,
                                      const Constants::ZombieDef& def)
{
    if (_hordeSpawner)
    {
        _hordeSpawner->SpawnMiniZombies(position, count, def);
    }
}

// Goes through the zombie roster instead of the horde spawner, so it also works when no spawner
// was made.
void GameController::KillAllZombies()
{
    if (GameFlow::EnemyServices::zombies != nullptr)
    {
        GameFlow::EnemyServices::zombies->KillAllZombies();
    }
}

void GameController::DeactivatePawns()
{
    // Pawns are gathered into a local list first, so switching their objects off cannot disturb
    // the walk.
    std::vector<Pawn*> pawns;
    Pawn::Get<Pawn>(pawns);
    for (Pawn* p : pawns)
    {
        // The flag is set before the object goes off, so code that reacts to the deactivation
        // already sees the pawn in stasis.
        p->pawnFlags |= Pawn::Stasis;
        p->gameObject()->SetActive(false);
    }
}

void GameController::ToggleBarricades(bool enable)
{
    if (barricadesContainer)
    {
        barricadesContainer->SetActive(enable);
    }
}

// [SECTION] Players

void GameController::SpawnPlayers()
{
    // Spawning may add participants; walk a copy.
    const auto players = GamePlayer::players;
    bool local = false;
    for (const auto& player : players)
    {
        // Empty entries and participants other than the local one are passed over; they get no
        // sniper here.
        if (player && player->isYou())
        {
            local = true;
            SpawnSniper(*player);
        }
    }
    if (!local)
    {
        // No sniper can come: the set-up state must not wait for one.
        Kv4::Debug::LogError("No local player to spawn a sniper for");
        sniperSpawnFailed_ = true;
    }
}

// Every way this can fail raises sniperSpawnFailed_, because the set-up state would otherwise wait
// for a sniper that is not coming. A new failure path has to do the same.
void GameController::SpawnSniper(const GamePlayer& player)
{
    if (!sniperSpawnPoint)
    {
        Kv4::Debug::LogError("Null spawn point when spawning sniper");
        sniperSpawnFailed_ = true;
        return;
    }
    // The asset set names the template; the built-in name stands in when the set did not load.
    const std::string templateName =
        assets_ != nullptr ? assets_->sniper : std::string(SniperPlayer::kTemplateName);
    // Stored ahead of the spawn call, which has no parameter for the owning player.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, player.playerID);
    Engine::GameObject* sniper =
        PrefabSpawner::Spawn(templateName, sniperSpawnPoint->transform()->position(),
                             sniperSpawnPoint->transform()->rotation());
    // An object that spawns without the sniper component counts as a failure too.
    if (sniper == nullptr || sniper->GetComponent<SniperPlayer>() == nullptr)
    {
        Kv4::Debug::LogError("Spawned sniper has no sniperplayer");
        sniperSpawnFailed_ = true;
    }
}

// Links the shooter to its player while that player has no pawn yet, so the first shooter keeps
// the link and later calls leave it alone. The player is returned whether or not a link was made,
// and null means the ID is unknown.
std::shared_ptr<GamePlayer> GameController::AddSniper(const Engine::Component& shooter,
                                                      int playerID)
{
    auto player = GamePlayer::FindPlayerWithPlayerID(playerID);
    if (player && player->isSniper() && player->pawnID == 0)
    {
        player->pawnID = shooter.gameObject()->GetInstanceID();
    }
    return player;
}

// In contrast to AddSniper, a thief player is linked to the newest pawn on each call, replacing
// the former one. A player who is not a thief is returned unchanged.
std::shared_ptr<GamePlayer> GameController::AddThief(const Pawn& thief, int playerID)
{
    auto player = GamePlayer::FindPlayerWithPlayerID(playerID);
    if (!player)
    {
        Kv4::Debug::Infof("\u265E AddThief: failed to find player %{0}", playerID);
        GamePlayer::LogPlayers();
        return player;
    }
    if (player->isThief())
    {
        player->pawnID = thief.pawnID();
    }
    return player;
}

std::optional<glm::vec3> GameController::sniperShootingPosition() const
{
    const SniperPlayer* sniper = SniperPlayer::instance();
    return sniper != nullptr ? std::optional<glm::vec3>(sniper->shootingPosition()) : std::nullopt;
}

// [SECTION] Spawn points

const GameController::Points& GameController::AllZombieSpawnPoints()
{
    // Joins the ten sectors on the first call and keeps the result, even an empty one. The first
    // call must therefore come after the references are resolved, and later changes to a sector do
    // not show up here.
    if (!allBuilt_)
    {
        allBuilt_ = true;
        for (const Points& sector : sectorSpawnPoints)
        {
            allZombieSpawnPoints_.insert(allZombieSpawnPoints_.end(), sector.begin(), sector.end());
        }
    }
    return allZombieSpawnPoints_;
}

const GameController::Points& GameController::AllBigZombieSpawnPoints()
{
    // Filtered once from the joined list, so the same rule about the first call applies.
    if (!allBigBuilt_)
    {
        allBigBuilt_ = true;
        allBigZombieSpawnPoints_ = GetBigPoints(AllZombieSpawnPoints());
    }
    return allBigZombieSpawnPoints_;
}

// Keeps the points whose cover component says it is big. Empty handles and points without that
// component are left out.
GameController::Points GameController::GetBigPoints(const Points& points)
{
    Points big;
    for (const auto& point : points)
    {
        const auto* cover = point ? point->GetComponent<GameFlow::CoverPoint>() : nullptr;
        if (cover != nullptr && cover->IsBig())
        {
            big.push_back(point);
        }
    }
    return big;
}

void GameController::SetupBigZombiePoints()
{
    for (std::size_t i = 0; i < sectorSpawnPoints.size(); ++i)
    {
        // Both arrays share the sector index, so GetThiefSpawnPoint can pass the two matching
        // lists side by side.
        sectorBigSpawnPoints[i] = GetBigPoints(sectorSpawnPoints[i]);
    }
}

// Positions numbered below the sector count select a sector directly; the start positions have
// lists of their own, and any other value draws from the whole level.
SpawnPoint GameController::GetThiefSpawnPoint(SpawnPos spawnPos, bool bigOnly)
{
    const auto index = static_cast<int>(spawnPos);
    if (index >= 0 && index < kSectorCount)
    {
        return GetRandomSpawn(sectorSpawnPoints[index], sectorBigSpawnPoints[index], bigOnly);
    }
    switch (spawnPos)
    {
        case SpawnPos::START:
        {
            std::vector<const GameFlow::SpawnArea*> areas;
            for (const auto& area : initialSpawnAreas)
            {
                // Drops empty handles first, so the random pick below cannot land on one.
                if (area)
                {
                    areas.push_back(area.get());
                }
            }
            if (areas.empty())
            {
                Kv4::Debug::LogError("The level has no start area; a random spawn point is used");
                return GetRandomSpawn(AllZombieSpawnPoints(), AllBigZombieSpawnPoints(), bigOnly);
            }
            // The upper limit has to be exclusive for the index to stay valid: three areas give 0,
            // 1 or 2.
            const int pick = Engine::Random::Range(0, static_cast<int>(areas.size()));
            return areas[pick]->GetRandomPositionInArea();
        }
        case SpawnPos::START_ATTACKING:
            // The start lists have no separate big list, so the same one is passed twice. bigOnly
            // then matters just when the list is empty and decides which level-wide list is used
            // instead.
            return GetRandomSpawn(attackInitialSpawnPoints, attackInitialSpawnPoints, bigOnly);
        case SpawnPos::START_LYING:
            return GetRandomSpawn(lieInitialSpawnPoints, lieInitialSpawnPoints, bigOnly);
        case SpawnPos::START_EATING:
            return GetRandomSpawn(eatInitialSpawnPoints, eatInitialSpawnPoints, bigOnly);
        default:
            return GetRandomSpawn(AllZombieSpawnPoints(), AllBigZombieSpawnPoints(), bigOnly);
    }
}

// Widens the search step by step: the given list, then the level-wide list of the same kind, then
// all points. With bigOnly, an empty sector leads to big points anywhere, and a level without any
// gives an ordinary point, so bigOnly is a preference and not a guarantee.
SpawnPoint GameController::GetRandomSpawn(const Points& spawnPoints, const Points& bigSpawnPoints,
                                          bool bigOnly)
{
    const Points* candidates = bigOnly ? &bigSpawnPoints : &spawnPoints;
    if (candidates->empty())
    {
        candidates = bigOnly ? &AllBigZombieSpawnPoints() : &AllZombieSpawnPoints();
    }
    if (candidates->empty())
    {
        candidates = &AllZombieSpawnPoints();
    }
    if (candidates->empty())
    {
        Kv4::Debug::LogError("The level has no zombie spawn points");
        return SpawnPoint{};
    }
    const int pick = Engine::Random::Range(0, static_cast<int>(candidates->size()));
    const Engine::GameObject* point = (*candidates)[pick].get();
    // The chosen handle can be empty, in which case a default spawn point is returned without a
    // message.
    return point != nullptr ? SpawnPoint::Of(*point->transform()) : SpawnPoint{};
}

// [SECTION] Net ids and signals

std::int16_t GameController::NextNetID(std::int16_t netID)
{
    // Keeps the top four bits and counts in the lower twelve, so an ID stays within its group of
    // 4096 and wraps there: 0x1FFE gives 0x1FFF, and 0x1FFF gives 0x1000. The unsigned form keeps
    // the sign of a negative ID out of the bit work.
    const auto id = static_cast<std::uint16_t>(netID);
    return static_cast<std::int16_t>((id & 0xF000u) | ((id + 1u) & 0x0FFFu));
}

std::int16_t GameController::AllocNetID()
{
    _netIDCookie = NextNetID(_netIDCookie);
    return _netIDCookie;
}

// Reserves a run of n IDs and returns the first. The run can wrap: three IDs from 0x1FFE are
// 0x1FFE, 0x1FFF and 0x1000, so walk it with NextNetID instead of adding 1. One ID is taken even
// when n is zero or negative.
std::int16_t GameController::AllocNetID(int n)
{
    const std::int16_t firstID = AllocNetID();
    for (int i = 1; i < n; ++i)
    {
        AllocNetID();
    }
    return firstID;
}

void GameController::Signal(GameSignal sig, const IRoutable& data)
{
    // Other kinds stop here, even if a route was set for them.
    if (sig != GameSignal::Sniper && sig != GameSignal::Thief)
    {
        return;
    }
    if (GameFlow::SignalRouter route = SignalRoutes()[static_cast<std::size_t>(sig)])
    {
        route(data);
    }
}

// [SECTION] Caches

Engine::Object* GameController::GetCachedAsset(const std::string& name, const std::string& postfix)
{
    // For name "Gun" and postfix "_HD" this tries "Gun_HD", then plain "Gun", and files the result
    // under "Gun_HD". The fallback is thus searched once per postfix.
    const std::string key = name + postfix;
    if (auto it = _assetCache.find(key); it != _assetCache.end())
    {
        return it->second;
    }
    Engine::Object* asset = Engine::Resources::Load(key);
    if (asset == nullptr)
    {
        asset = Engine::Resources::Load(name);
    }
    // A null result is stored as well, so a missing asset is not searched for again until
    // SetupStart clears the cache.
    _assetCache.emplace(key, asset);
    return asset;
}

// Returns a copy of the material that uses another shader, leaving the shared original untouched.
// Callers asking for the same pair receive the same copy, so a change made to it shows wherever it
// is used.
Render::MaterialPtr GameController::FetchMaterialVariant(const Render::MaterialPtr& sharedMaterial,
                                                         const std::string& variant)
{
    if (!sharedMaterial)
    {
        return nullptr;
    }
    // The first request for a material creates its empty list here; each list then holds one copy
    // per shader name.
    auto& variants = _materialCache[sharedMaterial.get()];
    for (const auto& m : variants)
    {
        if (m->shader() == variant)
        {
            return m;
        }
    }
    auto copy = std::make_shared<Render::Material>(*sharedMaterial);
    copy->SetShader(variant);
    variants.push_back(copy);
    return copy;
}

// Makes one frozen copy per main texture, so bodies with the same texture share a material. A null
// texture is a key like any other. Null is returned when the asset set or its frozen material is
// absent.
Render::MaterialPtr GameController::FetchFrozenMaterial(
    const std::shared_ptr<Render::Texture>& mainTexture)
{
    if (assets_ == nullptr || !assets_->frozenThiefMaterial)
    {
        return nullptr;
    }
    auto& cached = _frozenMaterialCache[mainTexture.get()];
    if (!cached)
    {
        cached = std::make_shared<Render::Material>(*assets_->frozenThiefMaterial);
        cached->SetMainTexture(mainTexture);
    }
    return cached;
}

// Null means that the caller should treat the surface as having no entry of its own: the set is
// not loaded, the name is unknown or the index is out of range. The pointer leads into the asset
// set, so it must not be kept beyond the life of that set.
const PhysicProperties* GameController::FindPhysicProperties(std::string_view material) const
{
    if (assets_ == nullptr)
    {
        return nullptr;
    }
    const auto it = physicMap.find(std::string(material));
    if (it == physicMap.end() || it->second <= 0 ||
        static_cast<std::size_t>(it->second) >= assets_->physicProperties.size())
    {
        return nullptr;
    }
    return &assets_->physicProperties[it->second];
}

// [SECTION] Sounds, statistics and the camera

void GameController::PlaySound(const Audio::Clip* clip, glm::vec3 position)
{
    if (clip != nullptr && LevelSoundPlayer::Source() != nullptr)
    {
        LevelSoundPlayer::Source()->PlayFoleyAt(*clip, position, FOOTSTEP_FOLEY_PRIORITY, 1.0f);
    }
}

void GameController::PlayFootstep(glm::vec3 position, Constants::ZombieDef::Size size)
{
    using Size = Constants::ZombieDef::Size;
    // Sizes other than small and big share the normal footstep.
    PlaySound(size == Size::Small ? footstepFoleySmall.get()
              : size == Size::Big ? footstepFoleyBig.get()
                                  : footstepFoley.get(),
              position);
}

void GameController::PlayThiefFootstep(glm::vec3 position)
{
    PlaySound(footstepFoleyThief.get(), position);
}

// Count, sum and sum of squares are enough to work out mean and variance later without keeping
// each distance. Distances 3 and 5 leave 2, 8 and 34: the mean is 8 / 2 = 4 and the variance 34 /
// 2 - 16 = 1.
void GameController::ObserveCalculateHitDistance(float dist)
{
    ++hitDistanceCount;
    sumHitDistances += dist;
    sumHitDistancesSquared += dist * dist;
}

// Hangs the rig under the borrower and zeroes its local pose, so it sits exactly on that object
// and follows it. Null when the level has no rig. ReleaseGameCamera is the counterpart.
GameFlow::GameCamera* GameController::TakeGameCamera(Engine::GameObject& who)
{
    if (!gameCamera)
    {
        return nullptr;
    }
    Engine::Transform* camera = gameCamera->transform();
    camera->SetParent(who.transform(), false);
    camera->SetLocalPosition(glm::vec3(0.0f));
    camera->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    return gameCamera.get();
}

void GameController::ReleaseGameCamera()
{
    if (gameCamera)
    {
        // Back under the controller, the rig stops following its borrower. Its local pose is not
        // reset here, unlike in TakeGameCamera.
        gameCamera->transform()->SetParent(transform(), true);
    }
}

void LevelSoundPlayer::PlayFoleyOn(const Audio::Clip& clip, Engine::Transform& target, int priority,
                                   float volume)
{
    // Reads the target's position once, so the sound starts where the target is now and does not
    // follow it.
    PlayFoleyAt(clip, target.position(), priority, volume);
}
