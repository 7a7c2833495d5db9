/*
 * Runs the people who leave the van and climb back into it. Configure takes the spawn data, puts
 * on the mask and gives the nav agent its goal; RunAfterDelay then holds the agent until the
 * animator reaches its run state. Scavenger checks its distance to one destination each Update,
 * while Hunted moves from node to node in PlayUpdate. Both end in ClimbIntoVan, after which the
 * animation event "Gone" shuts the door and removes the character; a Scavenger running away is
 * removed on arrival instead.
 */
#include "enemies/ScavengerBase.h"

#include <algorithm>
#include <limits>

#include "data/GameGlobals.h"
#include "data/ZombieDefs.h"
#include "enemies/GetawayVan.h"
#include "enemies/HuntedPath.h"
#include "enemies/MaskAsset.h"
#include "enemies/ScavengerManager.h"
#include "enemies/Thief.h"
#include "foundation/Debug.h"
#include "foundation/ResourceManager.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweens.h"

using DoorType = GetawayVanAnimation::DoorType;

namespace
{
// Tweens are keyed by the game object, so this ends every tween registered on it; null is allowed.
void StopTweens(Engine::GameObject* o)
{
    if (o != nullptr)
    {
        Tween::Tweens::KillTarget(o);
    }
}
}  // namespace

bool ScavengerDefinition::Read(std::string_view text, ScavengerDefinition& out)
{
    // Everything is parsed into a local first, so `out` is untouched when the text is bad. For
    // example, "a:b:true:Left" gives template a, mask b, female, left door. Only the template is
    // required to be non-empty.
    const std::vector<std::string_view> parts = Engine::Invariant::Split(text, ':');
    ScavengerDefinition def;
    if (parts.size() != 4 || parts[0].empty() ||
        !Engine::PropertyText::ReadFlag(parts[2], def.isFemale) ||
        !ReadDoorType(parts[3], def.door))
    {
        return false;
    }
    def.characterTemplate = std::string(parts[0]);
    def.mask = std::string(parts[1]);
    out = std::move(def);
    return true;
}

// ---- ScavengerBase ----

bool ScavengerBase::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadVector3;
    if (key == "maskPositionOffset")
    {
        return ReadVector3(value, maskPositionOffset);
    }
    if (key == "maskRotationOffset")
    {
        return ReadVector3(value, maskRotationOffset);
    }
    if (key == "maskScaleModifier")
    {
        return ReadVector3(value, maskScaleModifier);
    }
    return Pawn::SetSceneProperty(key, value);
}

void ScavengerBase::Awake()
{
    animator = GetComponent<Anim::Animator>();
    agent = GetComponent<Nav::NavMeshAgent>();
}

void ScavengerBase::OnEnable()
{
    // A re-enabled character starts afresh: it ignores Pause until it runs again, and it may climb
    // once more.
    Pawn::OnEnable();
    GameStateManager::RegisterPauseable(this);
    readyToRun = false;
    climbing_ = false;
}

void ScavengerBase::OnDisable()
{
    GameStateManager::UnRegisterPauseable(this);
    Pawn::OnDisable();
}

bool ScavengerBase::CurrentStateHasTag(std::string_view tag) const
{
    return animator != nullptr && animator->GetCurrentAnimatorStateInfo(0).IsTag(tag);
}

void ScavengerBase::Pause(bool pause, bool shouldToggleAnimations)
{
    // Before the run starts the agent is held on purpose, and lifting a pause here would send it
    // off while the character is still getting out of the van.
    if (!readyToRun)
    {
        return;
    }
    if (shouldToggleAnimations && animator != nullptr)
    {
        animator->SetEnabled(!pause);
    }
    if (agent != nullptr && agent->isActiveAndEnabled())
    {
        agent->SetIsStopped(pause);
    }
}

Engine::Routine ScavengerBase::RunAfterDelay()
{
    // Checks the animator once per frame, so the start of the run follows the animation's length
    // and not a fixed time. Without an animator the tag never matches and the wait does not end.
    while (!IsRunning())
    {
        co_await Engine::NextFrame{};
    }
    readyToRun = true;
    if (agent != nullptr && agent->isActiveAndEnabled())
    {
        agent->SetIsStopped(false);
    }
}

void ScavengerBase::Footstep()
{
    if (GameController* level = GameController::instance())
    {
        level->PlayFootstep(position(), Constants::ZombieDef::Size::Medium);
    }
}

void ScavengerBase::OpenVan()
{
    if (GetawayVan* van = GetawayVan::instance(); van != nullptr && van->vanAnimation() != nullptr)
    {
        van->vanAnimation()->OpenDoor(DoorType());
    }
}

void ScavengerBase::Gone()
{
    if (GetawayVan* van = GetawayVan::instance(); van != nullptr && van->vanAnimation() != nullptr)
    {
        van->vanAnimation()->CloseDoor(DoorType());
    }
    // Comes last because it destroys this character; the door needs DoorType() while the character
    // still exists.
    RemoveScavenger();
}

// Maps the event names in the character's clips to methods. Renaming one here without the clips
// breaks the link, and false tells the caller that the event was not handled.
bool ScavengerBase::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "Footstep")
    {
        Footstep();
        return true;
    }
    if (event.functionName == "OpenVan")
    {
        OpenVan();
        return true;
    }
    if (event.functionName == "Gone")
    {
        Gone();
        return true;
    }
    return false;
}

void ScavengerBase::ClimbIntoVan()
{
    // Asked again every frame at the van, the climb that started plays on to its end.
    if (climbing_)
    {
        return;
    }
    // The agent is switched off and root motion disabled so that neither moves the character
    // against the tween towards the door.
    if (agent != nullptr)
    {
        agent->SetEnabled(false);
    }
    if (animator != nullptr)
    {
        animator->SetFloat("Speed", 0.0f);
        animator->SetApplyRootMotion(false);
        animator->SetTrigger("Jump");
    }
    climbing_ = true;
    SnapToDoor();
}

void ScavengerBase::SnapToDoor()
{
    GetawayVan* van = GetawayVan::instance();
    Engine::Transform* door = van != nullptr ? van->GetDoorPoint(DoorType()) : nullptr;
    // Without a door point the character stays where it is, though the jump animation has already
    // been triggered.
    if (door == nullptr)
    {
        return;
    }
    // Older tweens go first, or they would pull against the move and turn started here. The half
    // turn makes the character face opposite to the door point: a door yaw of 90 degrees becomes
    // 270.
    StopTweens(gameObject());
    Tween::DoMove(*transform(), door->position(), VAN_SNAP_TIME);
    Tween::DoRotateQuaternion(*transform(), door->rotation() * Engine::Euler(0.0f, 180.0f, 0.0f),
                              VAN_SNAP_TIME);
}

void ScavengerBase::RemoveScavenger()
{
    // Tweens are stopped and the manager's entry is dropped before the object is destroyed, so
    // neither is left working on a dead character.
    StopTweens(gameObject());
    if (ScavengerManager* manager = ScavengerManager::instance())
    {
        manager->Remove(*this);
    }
    Engine::Destroy(gameObject());
}

void ScavengerBase::TrySetupMask(const ScavengerDefinition& def)
{
    // The old mask goes even if the new definition has none, so calling this again never stacks
    // masks.
    if (mask_)
    {
        Engine::Destroy(mask_.get());
        mask_ = nullptr;
    }
    const std::shared_ptr<Constants::ThiefMask> info =
        def.mask.empty() ? nullptr : Constants::FindMask(def.mask);
    if (!info || info->asset.empty())
    {
        return;
    }
    // The female variant is the same asset name with a suffix, used only where the mask declares
    // one: "x" becomes "x_female".
    const std::string postfix = def.isFemale && info->hasFemaleVariant ? "_female" : "";
    const MaskAsset* asset = nullptr;
    if (Engine::Resources::IsSafeName(info->asset + postfix) && ResourceManager::instance())
    {
        asset = dynamic_cast<const MaskAsset*>(
            ResourceManager::instance()->GetCachedAsset(info->asset, postfix));
    }
    if (asset == nullptr)
    {
        Kv4::Debug::LogErrorf("Start: failed to load mask asset: {0}", info->asset);
        return;
    }
    // A character without a head bone wears the mask on its root transform.
    Engine::Transform* head =
        animator != nullptr ? animator->GetBoneTransform(Anim::HumanBodyBones::Head) : nullptr;
    Engine::GameObject* mask =
        asset->CreateObject(info->productID(), head != nullptr ? head : transform());
    Engine::Transform* t = mask->transform();
    t->SetLocalPosition(maskPositionOffset);
    t->SetLocalEulerAngles(maskRotationOffset);
    // The modifier multiplies the scale the mask was created with, whereas position and rotation
    // are replaced outright.
    t->SetLocalScale(t->localScale() * maskScaleModifier);
    mask->SetLayer(gameObject()->layer());
    mask_ = mask;
}

// ---- Scavenger ----

void Scavenger::Configure(const InstantiationData& data)
{
    // Each piece of spawn data is optional, and a missing one leaves the member as it was. The
    // definition has to be read before the mask and the door choice that depend on it.
    Pawn::Configure(data);
    if (const auto* target = data.GetAs<glm::vec3>(InstantiationDataType::TargetPosition, true))
    {
        _targetPos = *target;
    }
    if (const auto* def =
            data.GetAs<ScavengerDefinition>(InstantiationDataType::ScavengerDef, true))
    {
        _scavDef = *def;
    }
    if (const auto* options =
            data.GetAs<ScavengerAnimationOptions>(InstantiationDataType::ScavengerAnimation, true))
    {
        _animationOptions = *options;
    }
    TrySetupMask(_scavDef);
    Nav::NavMeshHit hit;
    // The target may lie slightly off the walkable area, so the nearest point within 2 units is
    // used. If there is none, the raw target is kept and an error logged.
    if (Nav::NavMesh::SamplePosition(_targetPos, hit, 2.0f))
    {
        _destination = hit.position;
    }
    else
    {
        _destination = _targetPos;
        Kv4::Debug::LogError("Scavenger destination is too far from the nav mesh");
    }
    if (agent != nullptr)
    {
        agent->SetDestination(_destination);
    }
    if (animator != nullptr)
    {
        animator->SetInteger("PathChoice", static_cast<int>(_scavDef.door));
    }
    // Someone coming back is already running, so there is no held agent and no RunAfterDelay. The
    // random start time keeps several of them from stepping in unison.
    if (_animationOptions.towardsVan)
    {
        if (animator != nullptr)
        {
            animator->Play("WalkRun", 0, Engine::Random::value());
        }
        return;
    }
    if (agent != nullptr)
    {
        agent->SetIsStopped(true);
    }
    if (animator != nullptr)
    {
        animator->SetBool("Wave", _animationOptions.wave);
    }
    StartRoutine(RunAfterDelay());
}

void Scavenger::Update()
{
    if (animator != nullptr && agent != nullptr)
    {
        animator->SetFloat("Speed", agent->speed);
    }
    Shove();
    // ClimbIntoVan disables the agent, so this also ends the distance checks once the climb has
    // begun.
    if (agent == nullptr || !agent->isActiveAndEnabled())
    {
        return;
    }
    const float d = glm::distance(position(), _destination);
    if (_animationOptions.towardsVan)
    {
        if (d < VAN_SNAP_DISTANCE)
        {
            ClimbIntoVan();
        }
    }
    else if (d < DISAPPEAR_DISTANCE)
    {
        RemoveScavenger();
    }
}

void Scavenger::Shove()
{
    // Only the single closest zombie is considered, and one at exactly SHOVE_DISTANCE is left
    // alone.
    Thief* zombie = Thief::FindClosest(position());
    if (zombie == nullptr || glm::distance(zombie->position(), position()) >= SHOVE_DISTANCE)
    {
        return;
    }
    glm::vec3 away = zombie->position() - position();
    // The push stays level. If the two stand on the same spot there is no direction to normalise,
    // and the impulse remains practically zero.
    away.y = 0;
    if (glm::length(away) > 1e-5f)
    {
        away = glm::normalize(away);
    }
    const glm::vec3 impulse = away * SHOVE_FORCE;
    zombie->ApplyForce([impulse](Physics::Rigidbody& rb)
                       { rb.AddForce(impulse, Physics::ForceMode::Impulse); });
    zombie->AckKnockedOut();
}

// ---- Hunted ----

const ScavengerDefinition& Hunted::ScavDef() const
{
    // Static, because the method returns a reference that must outlive the call when there is no
    // path.
    static const ScavengerDefinition none;
    return _path ? _path->scavengerDefinition : none;
}

DoorType Hunted::DoorType() const
{
    // Inside the class, DoorType alone names this method; before `::` the compiler looks only for
    // types and namespaces, so DoorType::None still finds the enum alias.
    return _path ? _path->endDoor : DoorType::None;
}

void Hunted::Configure(const InstantiationData& data)
{
    Pawn::Configure(data);
    waiting = false;
    if (const auto* path =
            data.GetAs<Engine::Handle<HuntedPath>>(InstantiationDataType::HuntedPath, true))
    {
        _path = *path;
    }
    // The spawn point is the zero mark for RouteProgress, so it is taken before the prey moves.
    _start = position();
    HuntedPath* p = _path.get();
    // Without a path the prey gets no mask or goal and never starts running; PlayUpdate returns
    // early for it as well.
    if (p == nullptr)
    {
        return;
    }
    TrySetupMask(p->scavengerDefinition);
    if (animator != nullptr)
    {
        animator->SetInteger("PathChoice", static_cast<int>(p->startDoor));
        animator->SetApplyRootMotion(false);
    }
    if (agent != nullptr)
    {
        agent->SetDestination(p->CurrentDestination());
        agent->speed = Constants::GameGlobals::scavengerSpeed;
        agent->SetIsStopped(true);
    }
    StartRoutine(RunAfterDelay());
}

void Hunted::PlayUpdate(float /*deltaTime*/)
{
    HuntedPath* p = _path.get();
    if (p == nullptr || !Alive())
    {
        return;
    }
    // Being within SWITCH_DISTANCE counts as arrival. The last node leads into the van, a node
    // with a delay starts one timer, and any other node sends the prey straight on.
    if (glm::distance(position(), p->CurrentDestination()) < SWITCH_DISTANCE)
    {
        if (p->Finished())
        {
            ClimbIntoVan();
        }
        else if (p->CurrentDestinationDelay() > 0 && !waiting)
        {
            // Set before the routine starts, since this branch is reached again every frame near
            // the node and would otherwise start a timer each time.
            waiting = true;
            if (animator != nullptr)
            {
                animator->SetBool("Wait", true);
            }
            StartRoutine(MoveNextAfter(p->CurrentDestinationDelay(), p->_currentNode));
        }
        else if (!waiting)
        {
            MoveToNextNode();
        }
    }
    // Once the climb has begun, panic must no longer change the animation or the speed.
    if (climbing() || animator == nullptr || agent == nullptr)
    {
        return;
    }
    if (ClosestZombieDistance() < FEAR_DISTANCE)
    {
        animator->SetBool("Panic", true);
        agent->speed = Constants::GameGlobals::scavengerPanicSpeed;
    }
    else if (IsPanic())
    {
        animator->SetBool("Panic", false);
        agent->speed = Constants::GameGlobals::scavengerSpeed;
    }
}

Engine::Routine Hunted::MoveNextAfter(float seconds, int fromNode)
{
    co_await Engine::WaitForSeconds{seconds};
    // A prey sent on by other means meanwhile is not sent on twice.
    if (_path && _path->_currentNode == fromNode)
    {
        MoveToNextNode();
    }
}

void Hunted::MoveToNextNode()
{
    HuntedPath* p = _path.get();
    if (p == nullptr)
    {
        return;
    }
    waiting = false;
    if (animator != nullptr)
    {
        animator->SetBool("Wait", false);
    }
    // The path advances first, so CurrentDestination() below already means the new node. If no
    // route to it is found, the agent keeps the one it had.
    p->GoNext();
    if (agent != nullptr && agent->isActiveAndEnabled())
    {
        Nav::NavMeshPath route;
        if (agent->CalculatePath(p->CurrentDestination(), route))
        {
            agent->SetPath(route);
        }
    }
}

float Hunted::ClosestZombieDistance() const
{
    // Starting from the largest float makes the FEAR_DISTANCE test fail when no zombie is alive.
    float best = std::numeric_limits<float>::max();
    for (const Thief* t : Thief::thieves())
    {
        if (t->IsAlive())
        {
            best = std::min(best, glm::distance(t->position(), position()));
        }
    }
    return best;
}

float Hunted::RemainingRouteDistance() const
{
    const HuntedPath* p = _path.get();
    if (p == nullptr || p->nodeCount() == 0)
    {
        return 0;
    }
    // The clamp keeps an index past the end on the last node, so what is left is then just the
    // distance to that node.
    const int current = std::clamp(p->_currentNode, 0, p->nodeCount() - 1);
    float left = glm::distance(position(), p->NodePosition(current));
    for (int i = current + 1; i < p->nodeCount(); ++i)
    {
        left += glm::distance(p->NodePosition(i - 1), p->NodePosition(i));
    }
    return left;
}

float Hunted::RouteProgress() const
{
    const HuntedPath* p = _path.get();
    if (p == nullptr || p->nodeCount() == 0)
    {
        return 0;
    }
    // With the start at 0, nodes at 10 and 20 and the prey at 5, the total is 20 and 5 + 10 = 15
    // is left, which gives 0.25.
    float total = glm::distance(_start, p->NodePosition(0));
    for (int i = 1; i < p->nodeCount(); ++i)
    {
        total += glm::distance(p->NodePosition(i - 1), p->NodePosition(i));
    }
    // Straying from the route can leave more to run than the total, so the result is clamped at 0.
    // A route of no length counts as finished.
    return total > 0 ? std::clamp(1.0f - RemainingRouteDistance() / total, 0.0f, 1.0f) : 1.0f;
}
