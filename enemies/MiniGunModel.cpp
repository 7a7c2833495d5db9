/*
 * Points a mounted gun, spins its barrels and steers the camera through intro, play, outro and
 * defeat. SetSceneProperty stores child paths, which Awake must resolve before the parts can be
 * used. From then on LateUpdate does the work of each frame, and the flags set by OutroStart,
 * ShowLoseSequence and the firing calls choose what it does. The zoom rests on _fovBlend: while it
 * is 0 the camera's own field of view is recorded in _initialFOV, and once aiming starts it blends
 * from there to targetFOV.
 */
#include "enemies/MiniGunModel.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "enemies/TurretLookTarget.h"
#include "foundation/Debug.h"
#include "foundation/TransformAux.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameStateManager.h"
#include "game/InRunServices.h"
#include "game/PrefabSpawner.h"
#include "game/SniperPlayer.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweener.h"

namespace
{
// The order is fixed: six parts, then three prefabs, as in the two arrays in Awake. A new key must
// go in at the same place in both.
constexpr std::string_view kPathKeys[] = {"gunBase",     "wreckedBase", "barrelRotate",
                                          "cameraPos",   "tracePos",    "explosionPos",
                                          "flarePrefab", "smokePrefab", "explosionPrefab"};
// The lose sequence's camera: its height share of the pull-back direction, its two pan
// distances, and its moves.
constexpr float kPanHeight = 0.4f;
constexpr float kShortPan = 6.0f;
constexpr float kLongPan = 25.0f;
constexpr float kLoseFovTime = 2.5f;
constexpr float kLoseLookTime = 2.0f;
constexpr float kShortPanStart = 1.0f;
constexpr float kShortPanTime = 2.0f;
constexpr float kLongPanStart = 2.0f;
constexpr float kLongPanTime = 4.0f;
constexpr float kGameOverAt = 2.0f;
constexpr float kFadeOutAt = 3.0f;
constexpr float kFadeOutTime = 1.0f;
// Where the lose sequence looks in a level without an intro marker: this far ahead of the gun.
constexpr float kLookAheadWithoutMarker = 10.0f;

GameFlow::GameCamera* LevelCamera()
{
    GameController* level = GameController::instance();
    return level != nullptr ? level->gameCamera.get() : nullptr;
}

// The game camera's field of view from its value now to `end`, dying with the camera.
Tween::Tween* FieldOfViewTween(float end, float duration)
{
    // The tween's callbacks hold this handle and test it on each use, as the camera may go while
    // the tween runs.
    Engine::Handle<GameFlow::GameCamera> camera = LevelCamera();
    if (!camera)
    {
        return nullptr;
    }
    auto& tween = Tween::To<float>([camera] { return camera ? camera->GetFieldOfView() : 0.0f; },
                                   [camera](const float& fov)
                                   {
                                       if (camera)
                                       {
                                           camera->SetFieldOfView(fov);
                                       }
                                   },
                                   end, duration);
    tween.SetTarget(camera->gameObject());
    return &tween;
}
}  // namespace

// Paths are only noted here and looked up in Awake, while numbers go straight into their fields.
// False tells the caller that the key is unknown or the number unreadable.
bool MiniGunModel::SetSceneProperty(std::string_view key, std::string_view value)
{
    for (std::string_view k : kPathKeys)
    {
        if (key == k)
        {
            paths_.emplace_back(std::string(key), std::string(value));
            return true;
        }
    }
    const std::pair<std::string_view, float*> numbers[] = {
        {"flareLength", &flareLength},
        {"smokeLength", &smokeLength},
        {"explosionLength", &explosionLength},
        {"targetFOV", &targetFOV},
        {"barrelSpeed", &barrelSpeed},
        {"barrelSpinUpFrames", &barrelSpinUpFrames},
        {"barrelSpinDownFrames", &barrelSpinDownFrames}};
    for (const auto& [name, field] : numbers)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    return false;
}

void MiniGunModel::Awake()
{
    for (const auto& [key, path] : paths_)
    {
        Engine::Transform* t = transform()->Find(path);
        // A wrong path leaves its handle empty and the others are still resolved, so code that
        // uses a part tests it first.
        if (t == nullptr)
        {
            Kv4::Debug::LogErrorf("MiniGunModel {0}: {1} has nothing at '{2}'", name(), key, path);
            continue;
        }
        ScenePoint* const parts[] = {&gunBase,   &wreckedBase, &barrelRotate,
                                     &cameraPos, &tracePos,    &explosionPos};
        Engine::Handle<Engine::GameObject>* const prefabs[] = {&flarePrefab, &smokePrefab,
                                                               &explosionPrefab};
        for (std::size_t i = 0; i < std::size(kPathKeys); ++i)
        {
            if (key != kPathKeys[i])
            {
                continue;
            }
            // The index runs on from parts into prefabs: flarePrefab is key 6, and 6 - 6 gives
            // prefabs[0].
            if (i < std::size(parts))
            {
                *parts[i] = t;
            }
            else
            {
                *prefabs[i - std::size(parts)] = t->gameObject();
            }
        }
    }
    paths_.clear();
}

void MiniGunModel::OnEnable()
{
    // Zero makes LateUpdate record the camera's field of view afresh and starts the next zoom from
    // the beginning.
    _fovBlend = 0;
}

// ---- intro, outro and the wreck ----------------------------------------------------------

void MiniGunModel::IntroStart()
{
    GameController* level = GameController::instance();
    if (level == nullptr || !cameraPos)
    {
        Kv4::Debug::LogError("MiniGunModel: the intro needs a level and a camera mount");
        return;
    }
    // A won wave left the gun turned to its outro; the next wave mans it again.
    _isOutro = false;
    _outroTimer = 0;
    if (GameFlow::GameCamera* camera = level->TakeGameCamera(*cameraPos->gameObject()))
    {
        // The camera now sits on the mount; without a turn of its own it looks exactly where the
        // mount does.
        camera->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
}

void MiniGunModel::OutroStart()
{
    _isOutro = true;
    _outroTimer = 0;
    GameController* level = GameController::instance();
    if (level != nullptr && cameraPos)
    {
        level->TakeGameCamera(*cameraPos->gameObject());
    }
    // Goes back to the field of view from before the zoom. FollowAim returns early while _isOutro
    // is set, so its own zoom does not fight this tween.
    FieldOfViewTween(_initialFOV, OUTRO_PAN_TIME);
}

// Runs the defeat in steps: free the camera mount, set off the blast, swap the gun for its wreck
// one frame later, then pull the camera back. It ends when the camera sequence is complete or no
// longer active.
Engine::Routine MiniGunModel::ShowLoseSequence()
{
    // Set before the mount is tested, so the gun stops following the aim even if the sequence
    // cannot run.
    _isLoseSequence = true;
    Engine::Transform* mount = cameraPos.get();
    if (mount == nullptr)
    {
        Kv4::Debug::LogError("MiniGunModel: the lose sequence needs a camera mount");
        co_return;
    }
    // Freed from its parent, so that turning or hiding the gun cannot move or hide the camera with
    // it.
    mount->SetParent(nullptr, true);
    if (GameController* level = GameController::instance())
    {
        level->TakeGameCamera(*mount->gameObject());
    }
    const glm::vec3 here = transform()->position();
    const ScenePoint intro = TurretLookTarget::IntroPosition();
    const glm::vec3 ahead = gunBase ? gunBase->forward() : transform()->forward();
    const glm::vec3 lookAt = intro ? intro->position() : here + ahead * kLookAheadWithoutMarker;
    const glm::vec3 away = here - lookAt;
    // If the gun stands on the look point there is no direction, and normalizing a zero vector
    // would give no usable numbers.
    const glm::vec3 n = glm::dot(away, away) > 1e-12f ? glm::normalize(away) : -Engine::kForward;
    // The height replaces n.y after normalizing. With n = (0.6, 0, 0.8) the pan is (0.6, 0.4,
    // 0.8), so the short stop lies (3.6, 2.4, 4.8) from the gun and the long one (15, 10, 20).
    const glm::vec3 pan(n.x, kPanHeight, n.z);
    const glm::vec3 shortPan = here + pan * kShortPan;
    const glm::vec3 longPan = here + pan * kLongPan;
    if (explosionPrefab && explosionPos)
    {
        Engine::GameObject* blast =
            PrefabSpawner::InstantiatePooled(explosionPrefab.get(), explosionPos->position(),
                                             explosionPos->rotation(), explosionLength);
        if (blast != nullptr)
        {
            blast->SetActive(true);
        }
    }
    co_await Engine::NextFrame{};

    if (wreckedBase)
    {
        // Only the yaw is taken over: the wreck faces the way the gun did but stands upright,
        // however far the gun was tilted.
        const float yaw = gunBase ? Engine::EulerAngles(gunBase->localRotation()).y : 0.0f;
        wreckedBase->gameObject()->SetActive(true);
        wreckedBase->SetLocalRotation(Engine::Euler(0, yaw, 0));
    }
    if (gunBase)
    {
        gunBase->gameObject()->SetActive(false);
    }
    // In seconds from here: zoom 0 to 2.5, look 0 to 2, short move 1 to 3, long move 2 to 6. The
    // game over screen comes at 2 and the fade at 3, both while the long move is still running.
    Tween::Sequence& sequence = Tween::NewSequence();
    // Without a level camera there is no zoom tween, but the moves and callbacks still run.
    if (Tween::Tween* fov = FieldOfViewTween(LOSE_FOV, kLoseFovTime))
    {
        sequence.Insert(0, *fov);
    }
    sequence.Insert(0, Tween::DoLookAt(*mount, lookAt, kLoseLookTime));
    sequence.Insert(
        kShortPanStart,
        Tween::DoMove(*mount, shortPan, kShortPanTime).SetEase(Tween::Ease::InOutCubic));
    sequence.Insert(kLongPanStart,
                    Tween::DoMove(*mount, longPan, kLongPanTime).SetEase(Tween::Ease::InOutCubic));
    sequence.InsertCallback(kGameOverAt,
                            []
                            {
                                if (GameFlow::LevelUi* ui = GameFlow::LevelUi::Source())
                                {
                                    ui->ShowGameOver();
                                }
                            });
    sequence.InsertCallback(kFadeOutAt,
                            []
                            {
                                if (GameController* level = GameController::instance())
                                {
                                    level->CameraFadeOut(kFadeOutTime);
                                }
                            });
    // Waiting on a handle instead of the sequence itself lets the wait also end if the sequence is
    // stopped early.
    const Tween::Handle running(sequence);
    co_await Engine::WaitWhile{[running] { return running.IsActive() && !running.IsComplete(); }};
}

// ---- firing ------------------------------------------------------------------------------

void MiniGunModel::MuzzleFlare()
{
    SpawnAtMuzzle(flarePrefab.get(), flareLength);
}

void MiniGunModel::StartFiring()
{
    _isFiring = true;
}

void MiniGunModel::StopFiring()
{
    SpawnAtMuzzle(smokePrefab.get(), smokeLength);
    // This only clears the flag; TurnBarrels lets the barrels run down over the next frames.
    _isFiring = false;
}

// Places a pooled copy at the muzzle for the given time. Without a template or a trace point
// nothing appears.
void MiniGunModel::SpawnAtMuzzle(const Engine::GameObject* templ, float length) const
{
    if (templ == nullptr || !tracePos)
    {
        return;
    }
    Engine::GameObject* copy =
        PrefabSpawner::InstantiatePooled(templ, tracePos->position(), tracePos->rotation(), length);
    if (copy != nullptr)
    {
        // Tied to the muzzle, so that the effect moves along while the gun turns.
        TransformAux::SnapToParent(copy->transform(), tracePos.get());
    }
}

// ---- each frame --------------------------------------------------------------------------

void MiniGunModel::LateUpdate()
{
    // Recorded only until the zoom begins; later the camera already holds a blended value, which
    // would be wrong as a starting point.
    if (_fovBlend == 0)
    {
        if (const GameFlow::GameCamera* camera = LevelCamera())
        {
            _initialFOV = camera->GetFieldOfView();
        }
    }
    if (SniperPlayer* sniper = SniperPlayer::instance(); sniper != nullptr && cameraPos)
    {
        // Done in the lose sequence too, so the player moves with the camera mount as it pulls
        // back.
        sniper->transform()->SetPosition(cameraPos->position());
    }
    if (!_isLoseSequence)
    {
        FollowAim(Engine::Time::deltaTime());
    }
    TurnBarrels();
}

// Tries three cases in order: the outro turns to its marker, the time before play holds the gun on
// the intro marker, and otherwise the gun follows the player's aim. Without a gun base nothing
// happens, not even the zoom.
void MiniGunModel::FollowAim(float deltaTime)
{
    if (!gunBase)
    {
        return;
    }
    if (_isOutro)
    {
        const ScenePoint outro = TurretLookTarget::OutroPosition();
        if (outro)
        {
            _outroTimer += deltaTime;
            const glm::quat towards =
                Engine::LookRotation(outro->position() - gunBase->position(), gunBase->rotation());
            // The share is taken of the angle still left, as each frame starts from the present
            // rotation. At half of OUTRO_ROTATE_TIME one frame covers half of the remainder; from
            // the full time on, the gun points exactly at the marker.
            gunBase->SetRotation(glm::slerp(gunBase->rotation(), towards,
                                            std::min(_outroTimer / OUTRO_ROTATE_TIME, 1.0f)));
        }
        // Returns even without an outro marker, so the player's aim cannot turn the gun during the
        // outro.
        return;
    }
    SniperPlayer* sniper = SniperPlayer::instance();
    const ScenePoint intro = TurretLookTarget::IntroPosition();
    if (intro && !GameStateManager::instance()->isPlaying())
    {
        gunBase->SetRotation(
            Engine::LookRotation(intro->position() - gunBase->position(), gunBase->rotation()));
        if (sniper != nullptr)
        {
            // The player takes over the gun's direction, so that the gun does not jump when aiming
            // begins.
            sniper->transform()->SetRotation(gunBase->rotation());
        }
        return;
    }
    // While the player may not act, the gun keeps its direction and the zoom waits where it is.
    if (sniper == nullptr || !sniper->userInteractionEnabled)
    {
        return;
    }
    _fovBlend += deltaTime;
    if (GameFlow::GameCamera* camera = LevelCamera())
    {
        // _fovBlend counts seconds and is capped only here, so the zoom takes one second: from 60
        // to 40, it stands at 55 after 0.25 s.
        camera->SetFieldOfView(glm::mix(_initialFOV, targetFOV, std::min(_fovBlend, 1.0f)));
    }
    gunBase->SetRotation(Engine::LookRotation(sniper->LookRay().direction, gunBase->rotation()));
}

// Speeds are angles per frame and are not scaled by the frame time, so the spin depends on the
// frame rate. With barrelSpeed 20 and 10 spin-up frames each frame adds 2, and full speed is
// reached after 10.
void MiniGunModel::TurnBarrels()
{
    // A pause leaves the speed as it is, so the barrels go on from there afterwards.
    if (GameStateManager::instance()->isPaused)
    {
        return;
    }
    if (_isFiring)
    {
        // Zero spin-up frames means full speed at once and avoids dividing by zero; spinning down
        // works the same way.
        _currentBarrelSpeed = barrelSpinUpFrames > 0
                                  ? _currentBarrelSpeed + barrelSpeed / barrelSpinUpFrames
                                  : barrelSpeed;
        _currentBarrelSpeed = std::min(_currentBarrelSpeed, barrelSpeed);
    }
    else
    {
        _currentBarrelSpeed = barrelSpinDownFrames > 0
                                  ? _currentBarrelSpeed - barrelSpeed / barrelSpinDownFrames
                                  : 0.0f;
        // The last step may overshoot zero, and a negative speed would spoil the next spin-up.
        _currentBarrelSpeed = std::max(_currentBarrelSpeed, 0.0f);
    }
    if (_currentBarrelSpeed > 0 && barrelRotate)
    {
        barrelRotate->SetLocalRotation(barrelRotate->localRotation() *
                                       Engine::AngleAxis(_currentBarrelSpeed, Engine::kForward));
    }
}
