// The sniper's life around play: creation, spawn binding, the level set-up (gadget wheel,
// rifle, starting tools), the start and end of play with the game camera, pause, and the van
// turret.

#include "game/SniperPlayer.h"

#include <cmath>
#include <limits>

#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/ToolDefs.h"
#include "foundation/Debug.h"
#include "gadgets/GadgetWheel.h"
#include "gadgets/MachineGunController.h"
#include "game/EnemyServices.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/RifleSeries.h"
#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/input/Input.h"

namespace
{
// Seconds given to the single play step that PlayStart and ContinueStart run at once; small, so
// that timers hardly move.
constexpr float kPlayStartStep = 0.001f;
constexpr float kTurretNearClip = 0.1f;
// The order must match `partNames_`: Awake takes index 0 as the yaw part and index 1 as the camera
// mount.
constexpr std::array<std::string_view, 2> kPartKeys{"yawTransform", "cameraMount"};
constexpr std::array<std::string_view, 2> kOverlayLayers{"Sniper Scope Effect", "ThreeDeeUI"};

// The named part of the van's minigun model (where the sniper sits, where traces start); the
// model itself when it has no such part.
Engine::Transform* TurretPart(const Engine::Component& turret, std::string_view name)
{
    Engine::Transform* part = turret.transform()->Find(name);
    return part != nullptr ? part : turret.transform();
}

// Pairs a scene key with a pointer to the SniperControls member it fills, so one loop in
// SetSceneProperty serves every float in the table.
struct FloatKey
{
    std::string_view key;
    float SniperControls::*field;
};
constexpr FloatKey kFloatKeys[] = {
    {"aimLimitHoriz", &SniperControls::aimLimitHoriz},
    {"aimLimitUp", &SniperControls::aimLimitUp},
    {"aimLimitDown", &SniperControls::aimLimitDown},
    {"aimSpeed", &SniperControls::aimSpeed},
    {"initialZoomScale", &SniperControls::initialZoomScale},
    {"zoomSpeed", &SniperControls::zoomSpeed},
    {"aimDecayScale", &SniperControls::aimDecayScale},
    {"autoZoomDetectionDiameter", &SniperControls::autoZoomDetectionDiameter},
    {"autoZoomReleaseDiameter", &SniperControls::autoZoomReleaseDiameter},
    {"autoZoomHeadDiameter", &SniperControls::autoZoomHeadDiameter},
    {"autoZoomOutTimeout", &SniperControls::autoZoomOutTimeout},
    {"autoZoomInSpeed", &SniperControls::autoZoomInSpeed},
    {"autoZoomOutSpeed", &SniperControls::autoZoomOutSpeed},
};
}  // namespace

// The work sits in the initialiser of a local static, which the language runs once, so later calls
// do nothing.
void SniperPlayer::RegisterTemplate()
{
    static const bool registered = []
    {
        Engine::Resources::RegisterTemplate(
            std::string(kTemplateName),
            [](Engine::GameObject& templ)
            {
                // The yaw part turns sideways; the camera mount below it carries the game
                // camera during play; the eye is where the aim is observed and gadgets leave.
                Engine::GameObject* yaw = Engine::GameObject::CreateTemplate("Yaw");
                yaw->transform()->SetParent(templ.transform(), false);
                Engine::GameObject::CreateTemplate("CameraMount")
                    ->transform()
                    ->SetParent(yaw->transform(), false);
                Engine::GameObject::CreateTemplate("Eye")->transform()->SetParent(yaw->transform(),
                                                                                  false);
                SniperPlayer* sniper = templ.AddComponent<SniperPlayer>();
                // This key is none of the sniper's own, so SetSceneProperty hands it on to
                // Shooter.
                sniper->SetSceneProperty("observedTransform", "Yaw/Eye");
                sniper->reloadLoopFoley = "reload_loop";
                sniper->reloadFinishFoley = "reload_finish";
                sniper->hitVoiceFoley = "voice_hit";
                sniper->missVoiceFoley = "voice_miss";
                sniper->failVoiceFoley = "voice_fail";
            });
        return true;
    }();
    (void)registered;
}

// Copies the bases and the values a scene or template sets. Run-time members of this class, such
// as the held camera, the reload routine and the turret flag, start from their defaults instead.
// The list is written by hand: a new template field left out of it would silently be at its
// default in every copy. SniperControls is copied whole, finger ids included, which is why Awake
// resets those.
SniperPlayer::SniperPlayer(const SniperPlayer& other)
    : Shooter(other),
      SniperControls(other),
      ISpawnable(other),
      GameStateManager::IPauseable(other),
      cameraMount(other.cameraMount),
      reloadLoopFoley(other.reloadLoopFoley),
      reloadFinishFoley(other.reloadFinishFoley),
      hitVoiceFoley(other.hitVoiceFoley),
      missVoiceFoley(other.missVoiceFoley),
      failVoiceFoley(other.failVoiceFoley),
      minZoomFieldOfView(other.minZoomFieldOfView),
      partNames_(other.partNames_)
{
}

SniperPlayer::~SniperPlayer()
{
    // Another sniper may have woken since and taken over `instance_`; its pointer must survive the
    // end of this one.
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
}

bool SniperPlayer::SetSceneProperty(std::string_view key, std::string_view value)
{
    // A matching key ends the search with the parser's own result, so a value that the parser
    // turns down is not offered to Shooter.
    for (const FloatKey& k : kFloatKeys)
    {
        if (key == k.key)
        {
            return Engine::PropertyText::ReadFinite(value, this->*k.field);
        }
    }
    if (key == "disableInput")
    {
        return Engine::PropertyText::ReadFlag(value, disableInput);
    }
    const std::pair<std::string_view, std::string*> sounds[] = {
        {"reloadLoopFoley", &reloadLoopFoley}, {"reloadFinishFoley", &reloadFinishFoley},
        {"hitVoiceFoley", &hitVoiceFoley},     {"missVoiceFoley", &missVoiceFoley},
        {"failVoiceFoley", &failVoiceFoley},
    };
    for (const auto& [name, field] : sounds)
    {
        if (key == name)
        {
            *field = std::string(value);
            return true;
        }
    }
    // Shooter sees a key only when nothing above has claimed it.
    return GameFlow::SetChildName(kPartKeys, partNames_, key, value) ||
           Shooter::SetSceneProperty(key, value);
}

void SniperPlayer::RemapReferences(const Engine::CloneMap& map)
{
    // `pitchTransform` needs no entry here because Awake assigns it from `observedTransform`.
    Shooter::RemapReferences(map);
    cameraMount = map.Remap(cameraMount);
    yawTransform = map.Remap(yawTransform);
}

void SniperPlayer::Awake()
{
    instance_ = this;
    Shooter::Awake();
    _sniperData.Initialise(1);
    // The firing flag lives in `_sniperData` rather than in a plain bool, so this slot number is
    // the way to reach it.
    _slotFiring = _sniperData.Add(std::int32_t{0});
    // A part that is already set wins; the child name is looked up only for an empty handle. The
    // same holds for the camera mount below.
    if (!yawTransform)
    {
        yawTransform = GameFlow::ChildNamed(*this, partNames_[0]);
    }
    if (!cameraMount)
    {
        cameraMount = GameFlow::ChildNamed(*this, partNames_[1]);
    }
    _touchState = TouchState();
    _aimFinger = -1;
    _zoomFinger = -1;
    SetDamageMultiplier(1.0f);
    killStreakCount = 0;
    headshotStreakCount = 0;
    _reloadAudioIndex = -1;
    _zoomScale = initialZoomScale;
    const float speed = Constants::GameGlobals::sniperAimSpeed;
    // The global speed replaces the scene's only when it is finite and not negative. With -1 or
    // NaN the scene value stays, while 0 is accepted.
    if (std::isfinite(speed) && speed >= 0)
    {
        aimSpeed = speed;
    }
    SetLoadedGadgetIndex(-1);
    // Until play the pitch turns the observed part.
    pitchTransform = observedTransform;
    // Starts from the present focus, so the first Update does not take it for a change and drop
    // touches.
    lastFocus_ = Input::System::hasFocus();
}

void SniperPlayer::OnEnable()
{
    GameStateManager::RegisterPauseable(this);
}

void SniperPlayer::OnDisable()
{
    GameStateManager::UnRegisterPauseable(this);
}

void SniperPlayer::OnDestroy()
{
    // Clears the pointer before the base cleans up, so `instance()` no longer returns this sniper
    // while Shooter tears down.
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
    Shooter::OnDestroy();
}

void SniperPlayer::Update()
{
    // Touches in flight when the application gains or loses focus are forgotten.
    const bool focus = Input::System::hasFocus();
    if (focus != lastFocus_)
    {
        lastFocus_ = focus;
        CancelTouches();
    }
}

// Without a PlayerID the sniper stays unbound, and SetupStart copes with an empty `gamePlayer`.
// With a level controller the sniper is added to the level, which returns the participant; without
// one the participant is only looked up by id.
void SniperPlayer::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    const int* playerID = data.GetAs<int>(InstantiationDataType::PlayerID, true);
    if (playerID == nullptr)
    {
        return;
    }
    if (GameController* level = GameController::instance())
    {
        gamePlayer = level->AddSniper(*this, *playerID);
    }
    else
    {
        gamePlayer = GamePlayer::FindPlayerWithPlayerID(*playerID);
    }
}

// Holds no co_await, so once started it runs to its end without a pause. The starting tools are
// applied last, when the gadget wheel and the rifle are already in place.
Engine::Routine SniperPlayer::SetupStart()
{
    if (GameController::instance() == nullptr)
    {
        co_return;
    }
    userInteractionEnabled = true;
    if (gamePlayer)
    {
        gamePlayer->persona.SetDevName(*gameObject());
    }
    SetGadgetWheel(std::make_shared<GadgetWheel>(kNumMainGadgets));
    currentChapter = GameDataManager::GetCurrentChapterDef();
    _pawnTargeted = nullptr;

    // A rifle forced by the chapter wins, and the player's own gear is used only when none is
    // forced. The level is the player's in both cases, or 0 without a player, so a forced rifle is
    // also looked up at the player's gear level.
    std::string rifleId = currentChapter ? currentChapter->forceRifleId : std::string();
    const int gearLevel = gamePlayer ? gamePlayer->persona.gearLevel : 0;
    if (rifleId.empty() && gamePlayer)
    {
        rifleId = gamePlayer->persona.gearID;
    }
    if (RiflePtr found = Constants::FindSniperRifle(rifleId, gearLevel))
    {
        // The sniper gets its own clone, not the rifle the lookup returned.
        InitialiseRifle(found->Clone());
    }
    else
    {
        Kv4::Debug::LogErrorf("SniperPlayer: no rifle {0} at level {1}; the sniper keeps {2}",
                              rifleId, gearLevel, rifle() ? rifle()->productID() : "none");
    }
    ApplyChapterInitialTools();
}

void SniperPlayer::ApplyChapterInitialTools()
{
    if (!currentChapter)
    {
        return;
    }
    for (const Constants::GrantedTool& granted : currentChapter->grantedToolIds)
    {
        const Constants::ToolDefPtr tool = Constants::FindToolById(granted.id, granted.level);
        if (!tool)
        {
            continue;
        }
        // A tool that is discarded on use is applied without being stored. Any other tool must
        // first be accepted by the data manager, so without a manager it is skipped and not
        // applied.
        const bool accepted = tool->discardOnUse || (GameDataManager::HasInstance() &&
                                                     GameDataManager::instance()->AddTool(tool));
        if (accepted)
        {
            tool->Apply();
        }
    }
}

void SniperPlayer::WarmUpGadgets()
{
    if (GadgetWheel* wheel = gadgetWheel())
    {
        wheel->WarmUp();
    }
}

// Returns null for a negative index, for one past the last slot, and while there is no wheel. The
// wheel's slot list keeps the slot, so the caller must not delete the result.
GadgetSlot* SniperPlayer::GetGadget(int index) const
{
    GadgetWheel* wheel = gadgetWheel();
    if (wheel == nullptr || index < 0 || static_cast<std::size_t>(index) >= wheel->slots.size())
    {
        return nullptr;
    }
    return wheel->slots[static_cast<std::size_t>(index)].get();
}

void SniperPlayer::TakeGameCamera()
{
    GameController* level = GameController::instance();
    if (level == nullptr)
    {
        return;
    }
    Engine::GameObject* mount = cameraMount ? cameraMount.get() : gameObject();
    gameCamera = level->TakeGameCamera(*mount);
    // The flag follows what the level handed over: it stays false if no camera came back.
    holdsCamera_ = static_cast<bool>(gameCamera);
}

void SniperPlayer::ReleaseGameCamera()
{
    // The flag keeps the camera from being given back twice: after PlayEnd has released it, this
    // call does nothing.
    if (holdsCamera_)
    {
        holdsCamera_ = false;
        if (GameController* level = GameController::instance())
        {
            level->ReleaseGameCamera();
        }
        gameCamera = nullptr;
    }
}

// Common to both ways of starting play. The pitch moves from the observed part to the camera
// object, so from here on aiming up or down turns the camera itself and `shootingPosition` returns
// the camera's place.
void SniperPlayer::TakeViewFromGameCamera()
{
    TakeGameCamera();
    if (gameCamera)
    {
        viewCamera = gameCamera->mainCamera;
        pitchTransform = gameCamera->gameObject();
    }
    if (rifle())
    {
        // Play opens at the rifle's widest view with nothing left to approach: for a `minZoom` of
        // 20, the minimum, the target and the current field of view are all 20.
        _zoomMin = _zoomTarget = _zoomCurrent = rifle()->minZoom();
        minZoomFieldOfView = _zoomMin;
    }
    _zoomRecoil = 0;
}

// Differs from ContinueStart in that it also centres the aim and takes the current zoom as the
// reference for the next zoom sound. In van turret mode neither the aim nor the field of view is
// set here.
void SniperPlayer::PlayStart()
{
    TakeViewFromGameCamera();
    _lastZoomWhereClipPlayed = _zoomCurrent;
    if (gameCamera && GameDataManager::gameMode() != GameMode::VanTurret)
    {
        ApplyRotation(0, 0, 0);
        gameCamera->SetFieldOfView(_zoomCurrent);
    }
    PlayUpdate(kPlayStartStep);
}

void SniperPlayer::ContinueStart()
{
    TakeViewFromGameCamera();
    if (gameCamera)
    {
        gameCamera->SetFieldOfView(_zoomCurrent);
    }
    PlayUpdate(kPlayStartStep);
}

void SniperPlayer::PlayEnd()
{
    Shooter::PlayEnd();
    // The overlay layers come off while the sniper still holds the camera, before it goes back to
    // the level. `gameCamera` itself stays set, so `holdsCamera_` is what tells whether the camera
    // is held.
    if (holdsCamera_ && gameCamera)
    {
        for (std::string_view name : kOverlayLayers)
        {
            // A negative number means that the project has no layer of that name.
            if (const int layer = Physics::Layers::NameToLayer(name); layer >= 0)
            {
                gameCamera->RemoveOverlayLayer(layer);
            }
        }
        if (GameController* level = GameController::instance())
        {
            level->ReleaseGameCamera();
        }
        holdsCamera_ = false;
    }
    CancelTouches();
    StopReload();
    if (rifle() && rifle()->machineGun() != nullptr)
    {
        rifle()->machineGun()->Cleanup();
    }
}

// Only the rifle's machine gun is told here; with an ordinary rifle the call has no effect.
void SniperPlayer::Pause(bool pause, bool shouldToggleAnimations)
{
    (void)shouldToggleAnimations;
    if (rifle() && rifle()->machineGun())
    {
        rifle()->machineGun()->Pause(pause);
    }
}

glm::vec3 SniperPlayer::shootingPosition() const
{
    if (pitchTransform)
    {
        return pitchTransform->transform()->position();
    }
    return transform()->position();
}

// Only whether something was hit matters, so the hit details are dropped. Without a level
// controller the cast tests all layers, not just those of the pawns.
bool SniperPlayer::ShootZombieDetectionRaycast(float radius) const
{
    const GameController* level = GameController::instance();
    const Render::Ray ray = LookRay();
    Physics::RaycastHit hit;
    return Physics::SphereCast(ray.origin, radius, ray.direction, hit, Physics::kMaxQueryDistance,
                               level != nullptr ? level->pawnLayers : Physics::kAllLayers);
}

void SniperPlayer::ForceVanTurretStart()
{
    auto gun = std::make_shared<MachineGunGadgetData>();
    gun->damage = Constants::GameGlobals::vanTurretDamage;
    gun->fireRate = Constants::GameGlobals::vanTurretFirerate;
    gun->scatter = Constants::GameGlobals::vanTurretScatter;
    gun->recoil = Constants::GameGlobals::vanTurretRecoil;
    ActivateVanTurret(gun);
    // ActivateVanTurret gives up when there is no van or minigun, so the intro waits for the
    // active flag.
    if (GameFlow::VanOps* van = GameFlow::VanOps::instance(); van != nullptr && vanTurretActive_)
    {
        van->TurretIntroStart();
    }
}

void SniperPlayer::ActivateVanTurret(std::shared_ptr<const MachineGunGadgetData> gunData)
{
    GameFlow::VanOps* van = GameFlow::VanOps::instance();
    Engine::Component* turret = van != nullptr ? van->turret() : nullptr;
    // Checked before anything is changed, so a failed call leaves the sniper where it was.
    if (turret == nullptr)
    {
        Kv4::Debug::LogError("SniperPlayer: the van turret needs a van with a minigun");
        return;
    }
    // The position is kept in the parent's space but the rotation in world space.
    // DeactivateVanTurret must put each back through the matching setter.
    defaultLocalPosition = transform()->localPosition();
    defaultRotation = transform()->rotation();
    if (Engine::Transform* holder = van->turretHolder())
    {
        holder->gameObject()->SetActive(true);
    }
    // Interaction is off while the sniper is moved to the gun and its aim centred, and it is on
    // afterwards whatever it was before.
    userInteractionEnabled = false;
    transform()->SetPosition(TurretPart(*turret, "cameraPos")->position());
    ApplyRotation(0, 0, 0);
    userInteractionEnabled = true;

    // No yaw reaches this limit, so the turret turns freely sideways. The former limit is not
    // saved here; it comes back from `originalAimLimit` in the data given to DeactivateVanTurret.
    aimLimitHoriz = std::numeric_limits<float>::max();
    // Must be saved before the next line overwrites it, as shots from the turret trace from the
    // gun.
    _traceLocatorBeforeTurret = traceLocator;
    traceLocator = TurretPart(*turret, "tracePos")->gameObject();
    if (gameCamera)
    {
        gameCamera->SetNearClip(kTurretNearClip);
    }
    if (rifle())
    {
        // `gunData` is moved from here and must not be used below this line.
        rifle()->SetMachineGun(std::move(gunData), turret);
    }
    vanTurretActive_ = true;
}

void SniperPlayer::DeactivateVanTurret(std::shared_ptr<const VanTurretGadgetData> gunData)
{
    GameFlow::VanOps* van = GameFlow::VanOps::instance();
    userInteractionEnabled = false;
    // The remembered position is the sniper's own (local) one: restoring it as a world
    // position would move a sniper whose parent is not at the origin.
    transform()->SetLocalPosition(defaultLocalPosition);
    transform()->SetRotation(defaultRotation);
    // The van or its holder may be missing by now; the sniper's own state is restored all the
    // same.
    if (van != nullptr && van->turretHolder() != nullptr)
    {
        van->turretHolder()->gameObject()->SetActive(false);
    }
    userInteractionEnabled = true;
    if (gunData)
    {
        aimLimitHoriz = gunData->originalAimLimit;
    }
    traceLocator = _traceLocatorBeforeTurret;
    if (gameCamera)
    {
        const GameController* level = GameController::instance();
        // Undoes the turret's near clip of 0.1 with the level's default, or with 4 when there is
        // no level controller.
        gameCamera->SetNearClip(level != nullptr ? level->defaultNearClip : 4.0f);
    }
    vanTurretActive_ = false;
}

// Accepts just these two keys and reports any other as unknown, without asking the base class.
bool SniperPlayerData::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "_initialRotateX")
    {
        return Engine::PropertyText::ReadFinite(value, _initialRotateX);
    }
    if (key == "_initialRotateY")
    {
        return Engine::PropertyText::ReadFinite(value, _initialRotateY);
    }
    return false;
}
