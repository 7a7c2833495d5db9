#pragma once
// The per-level controller: one component in every level scene, reached through the static
// `instance`. It holds what the level's scene supplies (spawn points and areas, layer masks,
// cameras, footstep sounds, ambience), loads the level's asset sets, runs the level set-up
// for the game states, keeps the game timer, owns the stage's horde spawner and forwards the
// wave operations to it, spawns the local sniper, hands out 16-bit net ids, routes signals by
// kind, caches assets and material variants, and moves the game camera through its shots.
//
// Scene properties (paths are below the controller's object; a list is ';'-separated, and a
// path ending in "/*" stands for every child of that object):
//   sniperSpawnPoint, idlePoint, giantZombieSpawnPoint, barricadesContainer, gameCamera,
//   introCamera, loseCamera, radarBackroundDisplay, stageDiscoPartyVFX: one path each;
//   closeLeftSpawnPoints ... farRightSpawnPoints, initialSpawnAreas, attackInitialSpawnPoints,
//   eatInitialSpawnPoints, lieInitialSpawnPoints, tentacleSpawnPoints, thiefGoalPoints: lists;
//   floorLayers, bulletLayers, pawnLayers, aimLayers, scriptedLayers, vehicleLayers,
//   coverMarkerLayers, aimMarkerLayers, canShootZombieLayers, zombieBarricadesLayers: layer
//   names (';'-separated) or a mask number;
//   footstepFoley, footstepFoleyBig, footstepFoleySmall, footstepFoleyThief: clip names;
//   ambience: a template name; defaultNearClip: a number; nightvisionLuminance: "r,g,b,a".

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/EnemyKinds.h"
#include "data/RunHooks.h"
#include "data/ZombieDefs.h"
#include "foundation/Routable.h"
#include "foundation/TweenDef.h"
#include "game/EnemyServices.h"
#include "game/GameAssets.h"
#include "game/LevelMarkers.h"
#include "game/LevelServices.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"

class GamePlayer;
class Pawn;
namespace Constants
{
class ToolDef;
}
namespace GameFlow
{
class GameCamera;
}

// What the controller needs of the level's audio manager, which lives above this folder;
// installed by it. Without one nothing is heard.
class LevelSoundPlayer : public Constants::RunSource<LevelSoundPlayer>
{
public:
    virtual ~LevelSoundPlayer() = default;
    virtual void PlayFoleyAt(const Audio::Clip& clip, glm::vec3 position, int priority,
                             float volume) = 0;
    // A sound that rides on `target`; where the player cannot attach it, it plays where the
    // target stands.
    virtual void PlayFoleyOn(const Audio::Clip& clip, Engine::Transform& target, int priority,
                             float volume);
    // Creates the ambience object from the template once and plays it.
    virtual void PlayAmbience(const Engine::GameObject& ambienceTemplate) = 0;
    // Puts the manager's object under the camera at zero local pose.
    virtual void AttachToCamera(Engine::Transform& camera) = 0;
};

// The tutorial manager's side, installed by the front end while a tutorial runs.
class LevelTutorial : public Constants::RunSource<LevelTutorial>
{
public:
    static constexpr int START_PLAYING = 6;
    virtual ~LevelTutorial() = default;
    virtual void OnTutorialEvent(int eventId) = 0;
    // An event by its name, as the sniper and the gadgets raise them; unknown names are
    // ignored.
    virtual void OnTutorialEventNamed(std::string_view name) { (void)name; }
    // Whether the player is still in the first-time tutorial.
    virtual bool playerInTutorial() const { return false; }
    // A named flag the tutorial's steps set ("sniper_drag").
    virtual bool TutorialFlagSet(std::string_view flag) const
    {
        (void)flag;
        return false;
    }
};

// The in-run HUD's tool presentation stage, which the HUD installs while it exists.
class ToolPresentation : public Constants::RunSource<ToolPresentation>
{
public:
    virtual ~ToolPresentation() = default;
    // The game camera at the stage's presentation camera.
    virtual void ShowPresentation() = 0;
    virtual void ShowTool(const Constants::ToolDef& tool) = 0;
    virtual void HideTool() = 0;
};

// The screen fader's side the level's shots drive; the fader lives with the effects, which
// install it. Level 0 is black, 1 the full picture. Without one the picture never fades.
class LevelScreenFader : public Constants::RunSource<LevelScreenFader>
{
public:
    virtual ~LevelScreenFader() = default;
    virtual void SetLevel(float level) = 0;
    // From the current level to `level` over `seconds`, no hold.
    virtual Engine::RoutineHandle FadeTo(float level, float seconds) = 0;
    // Keeps the level at 1 and takes the colour saturation from `from` to `to`.
    virtual Engine::RoutineHandle FadeSaturation(float from, float to, float seconds) = 0;
};

class GameController final : public Engine::Component,
                             public LevelServices,
                             public Constants::RunLevel
{
public:
    using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
    using Points = std::vector<Engine::Handle<Engine::GameObject>>;
    static constexpr int TARGET_FRAME_RATE = 30;
    static constexpr int FOOTSTEP_FOLEY_PRIORITY = 8;
    static constexpr int RICOCHET_FOLEY_PRIORITY = 128;
    static constexpr int kSectorCount = 10;

    // The controller of the loaded level; the one created last takes it.
    static GameController* instance() { return instance_; }
    // The loaded asset sets; null until first loaded. They stay across levels.
    static GameAssets* assets() { return assets_; }
    static Engine::Object* popupAssets() { return popupAssets_; }
    // Loads the missing asset sets ("GameAssets", "DamagePopupAssets"), a step per frame.
    static Engine::Routine PreloadGameAssets();

    // Routes the signals of one kind to their receivers (the zombies' and the shooters' side
    // install theirs); null removes the route.
    static void SetSignalRoute(GameSignal kind, GameFlow::SignalRouter router);

    // Scene data.
    Engine::Handle<Engine::GameObject> idlePoint;
    Points tentacleSpawnPoints;
    Engine::Handle<Engine::GameObject> barricadesContainer;
    Engine::Handle<Engine::GameObject> sniperSpawnPoint;
    Points thiefGoalPoints;
    Engine::Handle<Engine::GameObject> giantZombieSpawnPoint;
    // By sector, in SpawnPos order (close left ... far right), and their big twins.
    std::array<Points, kSectorCount> sectorSpawnPoints;
    std::array<Points, kSectorCount> sectorBigSpawnPoints;
    std::vector<Engine::Handle<GameFlow::SpawnArea>> initialSpawnAreas;
    Points attackInitialSpawnPoints;
    Points eatInitialSpawnPoints;
    Points lieInitialSpawnPoints;
    std::string ambience;
    Physics::LayerMask floorLayers_ = Physics::kAllLayers;
    Physics::LayerMask bulletLayers = Physics::kAllLayers;
    Physics::LayerMask pawnLayers = Physics::kAllLayers;
    Physics::LayerMask aimLayers = Physics::kAllLayers;
    Physics::LayerMask scriptedLayers = Physics::kAllLayers;
    Physics::LayerMask vehicleLayers = Physics::kAllLayers;
    Physics::LayerMask coverMarkerLayers = Physics::kAllLayers;
    Physics::LayerMask aimMarkerLayers = Physics::kAllLayers;
    Physics::LayerMask canShootZombieLayers_ = Physics::kAllLayers;
    Physics::LayerMask zombieBarricadesLayers = Physics::kAllLayers;
    glm::vec4 nightvisionLuminance{19.0f / 255.0f, 19.0f / 255.0f, 19.0f / 255.0f, 1.0f};
    Engine::Handle<Engine::GameObject> stageDiscoPartyVFX;
    Engine::Handle<Audio::Clip> footstepFoleyBig, footstepFoley, footstepFoleySmall,
        footstepFoleyThief;
    Engine::Handle<Engine::GameObject> radarBackroundDisplay;
    Engine::Handle<GameFlow::GameCamera> gameCamera;
    Engine::Handle<Render::Camera> introCamera;
    Engine::Handle<Render::Camera> loseCamera;
    float defaultNearClip = 4;
    TweenDef cameraMoveTweenDef;
    TweenDef killCamTweenDef;
    TweenDef killCamBackTweenDef;
    Tween::Ease cameraRollEase = Tween::Ease::InOutQuad;

    // Run time.
    std::unordered_map<std::string, int> physicMap;
    float gameTimer = 0;
    std::int32_t bulletsHit = 0;
    std::int32_t bulletsNearMiss = 0;
    std::int32_t hitDistanceCount = 0;
    float sumHitDistances = 0;
    float sumHitDistancesSquared = 0;

    Engine::GameObject* discoPartyVFX() const { return stageDiscoPartyVFX.get(); }

    // Set-up and play.
    Engine::Routine SetupStart();
    // Creates the stage's horde spawner through the installed factory.
    void SetupStartPart2() { SetupSpawner(); }
    void SetupSpawner();
    bool hasSpawner() const { return _hordeSpawner != nullptr; }
    // Whether the last SetupStart ended with the sniper spawned; false (logged) when the level
    // cannot spawn one, so the set-up state stops waiting for it.
    bool sniperSpawnFailed() const { return sniperSpawnFailed_; }
    void SpawnInitialZombies();
    // Tells the tutorial, when one runs, that play started.
    void PlayStart();
    void PlayUpdate(float deltaTime);

    // Forwarded to the spawner, which SetupStartPart2 made (logged and a default without it).
    bool AreAllZombiesDead() const;
    GameFlow::HordeInfo* Horde();
    void ResetWave();
    void NextWave();
    void ResetZombieSpawnerTime(float delay);
    // Null or nothing when there is no spawner.
    Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef& def);
    void SpawnMiniZombies(glm::vec3 position, int count, const Constants::ZombieDef& def);

    void KillAllZombies();
    // Every registered pawn of exactly the class Pawn goes into stasis and is deactivated.
    void DeactivatePawns();
    void ToggleBarricades(bool enable);

    // Players.
    void SpawnPlayers();
    void SpawnSniper(const GamePlayer& player);
    // The participant of that id, bound to the shooter when it is a sniper without a pawn.
    std::shared_ptr<GamePlayer> AddSniper(const Engine::Component& shooter, int playerID);
    // The participant of that id, bound to the zombie when it is a zombie's record.
    std::shared_ptr<GamePlayer> AddThief(const Pawn& thief, int playerID);

    // Spawn points.
    const Points& AllZombieSpawnPoints();
    const Points& AllBigZombieSpawnPoints();
    static Points GetBigPoints(const Points& points);
    void SetupBigZombiePoints();
    SpawnPoint GetThiefSpawnPoint(SpawnPos spawnPos, bool bigOnly);
    SpawnPoint GetRandomSpawn(const Points& spawnPoints, const Points& bigSpawnPoints,
                              bool bigOnly);

    // Net ids: the low 12 bits count from 1 and wrap, the high 4 bits are kept.
    std::int16_t AllocNetID();
    // The first of n consecutive ids.
    std::int16_t AllocNetID(int n);
    static std::int16_t NextNetID(std::int16_t netID);
    std::int16_t netIDCookie() const { return _netIDCookie; }
    void SetNetIDCookie(std::int16_t cookie) { _netIDCookie = cookie; }

    // Sniper (0) and Thief (7) signals go to their installed routes; others are ignored.
    void Signal(GameSignal sig, const IRoutable& data);

    // Caches.
    Engine::Object* GetCachedAsset(const std::string& name, const std::string& postfix);
    Render::MaterialPtr FetchMaterialVariant(const Render::MaterialPtr& sharedMaterial,
                                             const std::string& variant);
    Render::MaterialPtr FetchFrozenMaterial(const std::shared_ptr<Render::Texture>& mainTexture);
    // The physic properties of a surface material name; null for a name the level does not
    // know (an unknown surface has no properties).
    const PhysicProperties* FindPhysicProperties(std::string_view material) const;

    // Sounds and statistics.
    void PlayFootstep(glm::vec3 position, Constants::ZombieDef::Size size);
    void PlayThiefFootstep(glm::vec3 position);
    void OnBulletHit() { ++bulletsHit; }
    void OnBulletNearMiss() { ++bulletsNearMiss; }
    void ObserveCalculateHitDistance(float dist);

    // Camera shots and fades.
    GameFlow::GameCamera* TakeGameCamera(Engine::GameObject& who);
    void ReleaseGameCamera();
    // Nothing without an intro camera.
    void ShowIntroCamera();
    // At the lose camera when there is one; the picture turns grey in any case.
    void ShowLoseCamera();
    Engine::RoutineHandle RestoreCameraColour();
    void ShowProtectCamera();
    Engine::RoutineHandle CameraFadeIn(float fadeTime);
    Engine::RoutineHandle CameraFadeOut(float fadeTime);
    // Turns the camera to look at `lookTarget` with the camera move settings and the rifle's
    // widest view; ends when the blend is done.
    Engine::Routine BlendTo(glm::vec3 lookTarget, bool isKillcam);
    // With `roll` the view ends tilted 15 to 30 degrees either way about its forward axis.
    // When the blend ends the sniper faces the target.
    Engine::Routine BlendTo(glm::vec3 lookTarget, TweenDef tweenDef, float fov, bool isKillcam,
                            bool roll);
    Engine::Routine BlendToIdlePoint();
    Engine::Routine BlendToSniper();
    Engine::Routine BlendToVan();
    // One unit above the crew member or prey nearest the world origin.
    Engine::Routine BlendToScavenger();
    // The tool presentation stage's shot and models; nothing without a stage.
    void ShowToolCamera();
    void ShowTool(const Constants::ToolDef& tool);
    void HideTool();
    // The field of view back to the rifle's widest over 2 s.
    Engine::Routine RelaxCamera();

    // LevelServices.
    float gameTime() const override { return gameTimer; }
    Physics::LayerMask floorLayers() const override { return floorLayers_; }
    Physics::LayerMask canShootZombieLayers() const override { return canShootZombieLayers_; }
    std::optional<glm::vec3> sniperShootingPosition() const override;

    // Constants::RunLevel: the level's routines of ammunition and ricochets run here.
    Engine::Component* controller() override { return this; }
    bool InPlay() const override;
    bool Paused() const override;
    // Through the enemies' roster; null without one.
    std::shared_ptr<Constants::RicochetZombie> GetClosestZombie(
        const Constants::RicochetZombie& from, float radius,
        std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded) override;
    // The asset set's ricochet sound, at priority 128 and full volume.
    void PlayRicochetSound(glm::vec3 position) override;
    // With the spawn values AOEDef and the local sniper's PlayerID; nothing without a
    // template.
    void SpawnAreaEffect(std::shared_ptr<const Constants::AreaEffectDef> def,
                         glm::vec3 position) override;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    struct PendingReference
    {
        std::string key;
        std::string value;
    };
    void ResolveReferences();
    void ResolveReference(const PendingReference& ref);
    std::vector<Engine::Transform*> FindObjects(const PendingReference& ref) const;
    static Physics::LayerMask ReadLayers(const PendingReference& ref);
    void PlaySound(const Audio::Clip* clip, glm::vec3 position);
    void PlaceCameraAt(const Render::Camera& sceneCamera);
    static float RifleWidestView();

    static inline GameController* instance_ = nullptr;
    static inline GameAssets* assets_ = nullptr;
    static inline Engine::Object* popupAssets_ = nullptr;

    std::vector<PendingReference> pending_;
    std::unique_ptr<GameFlow::HordeSpawnerOps> _hordeSpawner;
    std::unordered_map<std::string, Engine::Object*> _assetCache;
    std::unordered_map<const Render::Material*, std::vector<Render::MaterialPtr>> _materialCache;
    std::unordered_map<const Render::Texture*, Render::MaterialPtr> _frozenMaterialCache;
    Points allZombieSpawnPoints_;
    Points allBigZombieSpawnPoints_;
    bool allBuilt_ = false;
    bool allBigBuilt_ = false;
    std::int16_t _netIDCookie = 0;
    bool sniperSpawnFailed_ = false;
};
