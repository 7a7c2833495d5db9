/*
 * Steers a zombie's navigation agent and runs the area effects on it. A requested destination is
 * fitted to the mesh, stored in `myDestination` and flagged, and `UpdateNavigation` passes it to
 * the agent at a later step. `SetAgentMode` keeps agent and obstacle in opposition: the obstacle
 * may stand only while the agent is disabled. `Base_Update` ticks the effects and then navigation,
 * radius and links, or disables the agent when the zombie may not move. The dormant zombie at the
 * end uses the same navigation but alternates standing and wandering by a timer.
 */
#include "enemies/ThiefController.h"

#include <cmath>
#include <limits>

#include "data/GameGlobals.h"
#include "enemies/FireTrail.h"
#include "enemies/Thief.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefSides.h"
#include "foundation/Debug.h"
#include "game/GamePlayer.h"
#include "game/LevelMarkers.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/nav/Nav.h"
#include "platform/nav/NavAgents.h"

namespace
{
// `Moving` is 0, so asking for it gives false for every mode; moving is told by the absence of the
// other flags.
bool HasMode(AgentMode modes, AgentMode flag)
{
    return (static_cast<std::uint8_t>(modes) & static_cast<std::uint8_t>(flag)) != 0;
}
bool IsFinite(glm::vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
std::string Text(glm::vec3 v)
{
    return Engine::Format("({0}, {1}, {2})", v.x, v.y, v.z);
}
}  // namespace

// ---- creation ----

void ThiefController::Awake()
{
    agent = GetComponent<Nav::NavMeshAgent>();
    if (agent != nullptr)
    {
        // The zombie moves and turns itself from the agent's next position.
        agent->updatePosition = false;
        agent->updateRotation = false;
        // The controller carries the zombie over links itself (UpdateOffMeshLink).
        agent->autoTraverseOffMeshLink = false;
        // Kept as the radius that `UpdateNavigationRadius` restores; `Start` replaces it for
        // zombies.
        defaultAgentRadius = agent->radius();
    }
    obstacle = GetComponent<Nav::NavMeshObstacle>();
    if (obstacle != nullptr)
    {
        obstacle->SetEnabled(false);
    }
}

void ThiefController::Start()
{
    if (thief != nullptr && thief->animator != nullptr &&
        thief->animator->runtimeAnimatorController())
    {
        AddAnimationEvents(*thief->animator->runtimeAnimatorController(), thief->animEvents);
    }
    if (agent != nullptr)
    {
        EnableAgent();
        if (thief != nullptr && thief->IsZombie)
        {
            // Both values change together, or the next `UpdateNavigationRadius` would put the old
            // radius back.
            defaultAgentRadius = kZombieAgentRadius;
            agent->SetRadius(kZombieAgentRadius);
        }
    }
    if (obstacle != nullptr)
    {
        obstacle->SetEnabled(false);
    }
}

// ---- agent ----

void ThiefController::KillStuck()
{
    Kv4::Debug::Info(
        Kv4::LogMode::Red,
        Engine::Format("Found a stuck zombie at {0}. Killing it.", Text(thief->position())));
    Kv4::Debug::Info(thief->name());
    thief->KillSilent();
}

// Needs a non-null `agent`; the callers check it. False means the agent was left as it was.
bool ThiefController::EnableAgent()
{
    // A zombie that has come off the mesh cannot stand on it again: its agent stays off, and
    // the next step finds it stranded and kills it.
    if (thief != nullptr && !Nav::NavMesh::CanPlaceAgent(thief->position(), agent->areaMask()))
    {
        return false;
    }
    agent->SetEnabled(true);
    return true;
}

// Acts only on flags that differ between the old and the new mode, so repeating a mode each frame
// costs nothing. From `Stopped` to `Disabled`, the stop is lifted first and then the agent goes
// off and the obstacle may go on.
void ThiefController::SetAgentMode(AgentMode newMode)
{
    if (thief == nullptr)
    {
        return;
    }
    const AgentMode old = thief->agentMode;
    if (HasMode(old, AgentMode::Disabled) && !HasMode(newMode, AgentMode::Disabled))
    {
        // The obstacle goes first so that the agent does not start up inside the zombie's own
        // obstacle.
        if (obstacle != nullptr)
        {
            obstacle->SetEnabled(false);
        }
        if (agent != nullptr && EnableAgent())
        {
            if (thief->anyAffliction())
            {
                // The body may have moved while the agent was off, so the agent is brought to
                // where it is now.
                agent->Warp(thief->position());
            }
        }
    }
    if (HasMode(old, AgentMode::Stopped) != HasMode(newMode, AgentMode::Stopped) &&
        agent != nullptr)
    {
        // Placed between enabling and disabling, so that the stop flag is changed while the agent
        // is still, or already, on.
        agent->SetIsStopped(HasMode(newMode, AgentMode::Stopped));
    }
    if (!HasMode(old, AgentMode::Disabled) && HasMode(newMode, AgentMode::Disabled))
    {
        if (agent != nullptr)
        {
            agent->SetEnabled(false);
        }
        // Off the mesh there is nobody to steer around it.
        if (obstacle != nullptr && Nav::NavMesh::CanPlaceAgent(thief->position()))
        {
            obstacle->SetEnabled(true);
        }
    }
    // Recorded even when `EnableAgent` refused, which is why `UpdateNavigation` also asks the
    // agent itself whether it is enabled.
    thief->agentMode = newMode;
}

// Takes the nearest mesh point within 10 m, or the destination itself when there is none, and
// moves it inward if an edge is closer than the agent's radius. Non-finite values are logged but
// do not end the call. The agent is not told here.
void ThiefController::SetDestinationOnNavMesh(glm::vec3 destination, std::string_view debug)
{
    (void)debug;
    if (thief == nullptr)
    {
        return;
    }
    // Named only for a log line: a destination is set every few frames per zombie.
    const auto who = [this] { return gamePlayer ? gamePlayer->ToString() : thief->name(); };
    if (!IsFinite(destination))
    {
        Kv4::Debug::LogErrorf("➲ MyDestinationOnNavMesh: {0} @badp", who());
    }
    glm::vec3 point = destination;
    Nav::NavMeshHit hit;
    if (Nav::NavMesh::SamplePosition(destination, hit, 10.0f))
    {
        point = hit.position;
        if (!IsFinite(point))
        {
            Kv4::Debug::LogErrorf("➲ MyDestinationOnNavMesh: {0} @badhitp {1}", who(), Text(point));
        }
    }
    const float radius = agent != nullptr ? agent->radius() : defaultAgentRadius;
    const Nav::AreaMask areas = agent != nullptr ? agent->areaMask() : Nav::kAllAreas;
    if (Nav::NavMesh::FindClosestEdge(point, hit, areas))
    {
        if (!std::isfinite(hit.distance))
        {
            Kv4::Debug::LogErrorf("➲ MyDestinationOnNavMesh: {0} @badhitd {1}", who(),
                                  hit.distance);
        }
        else if (hit.distance < radius)
        {
            glm::vec3 away = point - hit.position;
            away.y = 0;
            if (glm::length(away) < 1e-6f)
            {
                // The point lies on the edge itself, so there is no direction away from it and the
                // edge's normal serves instead.
                away = glm::vec3(hit.normal.x, 0, hit.normal.z);
            }
            if (glm::length(away) > 1e-6f)
            {
                // Moves by just the missing clearance: with a radius of 0.5 and an edge 0.2 away,
                // the point shifts by 0.3.
                point += glm::normalize(away) * (radius - hit.distance);
            }
        }
    }
    thief->myDestination = point;
    // Makes `UpdateNavigation` send the stored point, and also ends a stop, even if the point is
    // the same as before.
    _destinationChanged = true;
}

// ---- travel ----

GameFlow::CoverPoint* ThiefController::FindClosestCover() const
{
    const bool big = thief != nullptr && thief->isBig();
    return GameFlow::CoverPoint::FindClosest(transform()->position(), big);
}

// Chooses a random neighbour of the given cover, or of the closest one when null. A cover without
// destinations becomes the target itself, and without any cover the old destination stays.
void ThiefController::StartTravel(GameFlow::CoverPoint* currentCover)
{
    GameFlow::CoverPoint* cover = currentCover != nullptr ? currentCover : FindClosestCover();
    if (cover == nullptr)
    {
        return;
    }
    const bool big = thief != nullptr && thief->isBig();
    const std::vector<GameFlow::CoverPoint*> candidates = cover->GetDestinations(big);
    // The index relies on the integer `Range` leaving out its upper bound: three candidates give
    // 0, 1 or 2.
    GameFlow::CoverPoint* target = candidates.empty()
                                       ? cover
                                       : candidates[static_cast<std::size_t>(Engine::Random::Range(
                                             0, static_cast<int>(candidates.size())))];
    // Virtual, so a derived controller can note which point was chosen.
    MoveTo(target);
}

void ThiefController::MoveTo(GameFlow::CoverPoint* point)
{
    if (point != nullptr)
    {
        SetDestinationOnNavMesh(point->transform()->position(), "MoveTo");
    }
}

// Heads for the given cover itself, whereas `StartTravel` goes on to one of its neighbours.
void ThiefController::ResumeTravel(GameFlow::CoverPoint* destinationCover)
{
    MoveTo(destinationCover != nullptr ? destinationCover : FindClosestCover());
}

// Only an override gives this a meaning; the base just logs the call.
void ThiefController::TriggerAttackTaunt()
{
    Kv4::Debug::LogError("TriggerAttackTaunt on invalid thief");
}

// ---- frame step ----

void ThiefController::Update()
{
    Base_Update();
}

// Returns true when the navigation steps ran. Effects are ticked before the attack check, so a
// zombie busy at the van or a barricade still burns and thaws.
bool ThiefController::Base_Update()
{
    if (thief == nullptr)
    {
        return false;
    }
    if (!ThiefLevel::IsPaused() && readyToMove && thief->IsAlive())
    {
        if (thief->inGame())
        {
            UpdateEffects(Engine::Time::deltaTime());
        }
        if (!thief->isAttackingVan() && !thief->isAttackingBarricade())
        {
            UpdateNavigation();
            UpdateNavigationRadius();
            UpdateOffMeshLink(Engine::Time::deltaTime());
            return true;
        }
    }
    // Reached when paused, not ready, dead or attacking. The next step that may move switches the
    // agent on again through `UpdateNavigation`.
    SetAgentMode(AgentMode::Disabled);
    return false;
}

// The cases are tried in order and most end the step: agent off, stranded, lured by a brain,
// hunting, and last the stored destination.
void ThiefController::UpdateNavigation()
{
    if (thief == nullptr || agent == nullptr)
    {
        return;
    }
    if (HasMode(thief->agentMode, AgentMode::Disabled) || !agent->enabled())
    {
        // A link being crossed holds the agent off until the landing.
        if (linkState != 0)
        {
            return;
        }
        // The agent stays off during an animation state tagged "Wait" and while the ragdoll is
        // awake.
        const bool waits = thief->animator != nullptr &&
                           thief->animator->GetCurrentAnimatorStateInfo(0).IsTag("Wait");
        const Ragdoll* r = thief->ragdoll ? &*thief->ragdoll : nullptr;
        if (!waits && (r == nullptr || !r->awake))
        {
            SetAgentMode(AgentMode::Moving);
            // Come to rest where no agent can stand (a body that sank under the floor): it
            // would wait there for ever and its wave could never end.
            if (!agent->enabled())
            {
                KillStuck();
                return;
            }
            // The agent was off, so it is given the stored destination again.
            agent->SetDestination(thief->myDestination);
        }
        return;
    }
    // An agent on an off-mesh link is not on the mesh either, but it is not stranded.
    if (!agent->isOnNavMesh() && !agent->isOnOffMeshLink())
    {
        KillStuck();
        return;
    }
    const BrainDecoys* decoys = BrainDecoys::Source();
    if (thief->CanGetLured() && decoys != nullptr && !agent->isStopped())
    {
        if (const std::optional<glm::vec3> brain = decoys->GetBrainInRange(thief->position()))
        {
            // The brain goes to the agent alone and `myDestination` keeps the old goal. With the
            // flag raised below, that goal is sent again once the lure is gone.
            agent->SetDestination(*brain);
            agent->stoppingDistance = BRAIN_STOP_DIST;
            chasingBrain = true;
            _destinationChanged = true;
            return;
        }
    }
    if (thief->IsHunter)
    {
        _recalcTimer -= Engine::Time::deltaTime();
        if (_recalcTimer < 0)
        {
            if (const Pawn* prey = TargetScavenger())
            {
                const glm::vec3 at = prey->transform()->position();
                agent->SetDestination(at);
                const float d = glm::distance(thief->position(), at);
                // The farther the prey, the less often the path is renewed: every 0.5 s at 8 m, 3
                // s at 30 m and 6 s at 60 m. Without prey the timer stays below zero and the
                // search repeats each step.
                _recalcTimer = d < 10.0f ? 0.5f : d < 50.0f ? 3.0f : 6.0f;
            }
        }
        return;
    }
    agent->stoppingDistance = DEFAULT_STOP_DIST;
    chasingBrain = false;
    if (_destinationChanged)
    {
        SetAgentMode(AgentMode::Moving);
        agent->SetDestination(thief->myDestination);
        // `SetAgentMode` touches the agent's stop only when the recorded mode changes, so it is
        // also lifted directly.
        agent->SetIsStopped(false);
        _destinationChanged = false;
    }
}

void ThiefController::UpdateNavigationRadius()
{
    // Puts back the default after a change made elsewhere, and leaves the agent alone when the
    // radius already matches.
    if (agent != nullptr && agent->radius() != defaultAgentRadius)
    {
        agent->SetRadius(defaultAgentRadius);
    }
}

// ---- end of life and knock-outs ----

void ThiefController::Died(bool headshot)
{
    // Cleared first; in the other order the flags would be applied before the taunt and the zap
    // have ended.
    ClearAll();
    if (thief != nullptr)
    {
        thief->ApplyFlags();
    }
    if (gamePlayer)
    {
        gamePlayer->MarkDead(ThiefLevel::GameTime(), headshot);
    }
}

// Clears like `Died` but records no death; `doRPC` decides whether the flags are applied.
void ThiefController::OnGameOver(bool doRPC)
{
    ClearAll();
    if (doRPC && thief != nullptr)
    {
        thief->ApplyFlags();
    }
}

// Null without a crew, a thief or a scavenger to be found, so callers test the result.
Pawn* ThiefController::TargetScavenger() const
{
    GameFlow::CrewRoster* crew = GameFlow::EnemyServices::crew;
    return crew != nullptr && thief != nullptr ? crew->ClosestScavenger(thief->position())
                                               : nullptr;
}

void ThiefController::ClearAll()
{
    if (thief == nullptr)
    {
        return;
    }
    thief->EndBoogie();
    thief->ClearMiniMe();
    // Forced, so that the taunt is switched off even if `inTaunt` is already false.
    Taunt(false, true);
    thief->ClearQueuedFlags();
    SetAgentMode(AgentMode::Disabled);
    thief->SetZapped(false);
}

void ThiefController::KnockedOut()
{
    if (thief == nullptr)
    {
        return;
    }
    // A knock-out breaks off a shortcut. Left set, the flag would keep `ThiefBot::Update` from
    // running the navigation step.
    thief->inShortcut = false;
    const Ragdoll* r = thief->ragdoll ? &*thief->ragdoll : nullptr;
    if (r != nullptr && r->sleeping() && agent != nullptr && agent->enabled())
    {
        // With a sleeping ragdoll the agent is placed half a metre behind the zombie.
        agent->Warp(thief->position() - thief->transform()->forward() * 0.5f);
    }
    Taunt(false, false);
    if (r != nullptr && r->awake)
    {
        // The agent stays off while the body tumbles; `UpdateNavigation` turns it on again after
        // the ragdoll is no longer awake.
        SetAgentMode(AgentMode::Disabled);
    }
    thief->ClearPrepState();
}

// Repeating the current state does nothing unless forced, so callers may end a taunt that never
// began.
void ThiefController::Taunt(bool taunt, bool force)
{
    if (thief == nullptr || (taunt == thief->inTaunt && !force))
    {
        return;
    }
    thief->inTaunt = taunt;
    thief->SetTaunt(taunt);
}

// ---- area effects ----

bool ThiefController::OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                                        glm::vec3 position)
{
    (void)position;
    if (thief == nullptr || !def)
    {
        return false;
    }
    // True means the effect was taken. Big head and boogie are not started here, though
    // `CancelEffect` knows how to end them.
    switch (def->type)
    {
        case AreaEffectType::Freeze:
            // The frozen state itself is set by the next `UpdateEffects`, which finds this entry
            // in the list.
            thief->effects.emplace_back(def);
            return true;
        case AreaEffectType::Electric:
            thief->effects.emplace_back(def);
            thief->SetZapped(true);
            StartRoutine(ZapNearbyThieves(def));
            return true;
        case AreaEffectType::Fire:
            // A second fire only renews the time of the one already burning; a further entry would
            // add its own damage ticks.
            if (thief->isBurned())
            {
                for (AreaEffectInstance& e : thief->effects)
                {
                    if (e.type == AreaEffectType::Fire)
                    {
                        e.remainingTime = def->duration;
                    }
                }
                return true;
            }
            thief->effects.emplace_back(def);
            thief->SetBurned(true);
            if (DropFire* trail = thief->gameObject()->AddComponent<DropFire>())
            {
                trail->SetDef(def);
            }
            return true;
        default:
            return false;
    }
}

void ThiefController::UpdateEffects(float deltaTime)
{
    if (thief == nullptr)
    {
        return;
    }
    effectRemainingTime = 0;
    bool frozen = false;
    // No increment in the header: removing an effect moves the next one into slot `i`, and
    // stepping on would skip it.
    for (std::size_t i = 0; i < thief->effects.size();)
    {
        AreaEffectInstance& e = thief->effects[i];
        e.totalElapsedTime += deltaTime;
        if (e.def && e.def->frequency > 0)
        {
            e.accumulatedTime += deltaTime;
            if (e.accumulatedTime >= e.def->frequency)
            {
                // Subtracting keeps the remainder, so the rhythm does not drift: at a frequency of
                // 0.5, an accumulated 0.52 leaves 0.02. An effect deals at most one tick per call.
                e.accumulatedTime -= e.def->frequency;
                if (const int amount = e.def->GetEffectiveDamage(); amount > 0)
                {
                    DamageDescriptor damage;
                    damage.amount = amount;
                    damage.areaEffect = e.def;
                    damage.hitPoint = thief->position();
                    // Poison and fire keep their own damage type; everything else is reported as
                    // plain `DOT`.
                    damage.type = e.def->damageType == DamageType::PoisonDOT ||
                                          e.def->damageType == DamageType::FireDOT
                                      ? e.def->damageType
                                      : DamageType::DOT;
                    thief->OnTakeDamage(damage);
                }
            }
        }
        // Read before the expiry check, so a freeze that runs out now still counts in this call
        // and the next one lifts it.
        frozen = frozen || e.type == AreaEffectType::Freeze;
        e.remainingTime -= deltaTime;
        if (e.remainingTime <= 0)
        {
            CancelEffect(i, true);
            continue;
        }
        effectRemainingTime = std::max(effectRemainingTime, e.remainingTime);
        ++i;
    }
    // Set on every call, which is also what clears the state when no freeze is left.
    thief->SetFrozen(frozen);
}

// Removes one effect and undoes its visible state; an index past the end is ignored. With
// `permitMovement` false, a thawed zombie is not sent on its way.
void ThiefController::CancelEffect(std::size_t index, bool permitMovement)
{
    if (thief == nullptr || index >= thief->effects.size())
    {
        return;
    }
    // A copy, because the erase below removes the entry while its type, custom value and elapsed
    // time are still needed.
    const AreaEffectInstance e = thief->effects[index];
    thief->effects.erase(thief->effects.begin() + static_cast<std::ptrdiff_t>(index));
    switch (e.type)
    {
        case AreaEffectType::Freeze:
            if (permitMovement)
            {
                SetAgentMode(AgentMode::Moving);
                // Null makes the journey start from the cover closest to where the zombie thawed.
                StartTravel(nullptr);
            }
            if (gamePlayer)
            {
                // Adds the time the effect really lasted, so one cancelled early counts for less
                // than its full duration.
                gamePlayer->frozenTime += e.totalElapsedTime;
            }
            break;
        case AreaEffectType::BigHead:
            thief->SetBigHead(e.custom, false);
            if (gamePlayer)
            {
                gamePlayer->bigHeadTime += e.totalElapsedTime;
            }
            break;
        case AreaEffectType::Boogie:
            thief->EndBoogie();
            break;
        case AreaEffectType::Electric:
            thief->SetZapped(false);
            break;
        case AreaEffectType::Fire:
            thief->SetBurned(false);
            break;
        default:
            break;
    }
}

// ---- dormant zombie ----

float ThiefIdle::OverrideMovementSpeed() const
{
    return Constants::GameGlobals::idleZombieWalkSpeed;
}

void ThiefIdle::Start()
{
    ThiefController::Start();
    SetAgentMode(AgentMode::Stopped);
}

// Replaces the base step instead of extending it: effects and link crossing are not run here.
// Walking ends by the timer, whether or not the wander point was reached.
void ThiefIdle::Update()
{
    if (thief == nullptr)
    {
        return;
    }
    using Constants::GameGlobals;
    _idleTimer -= Engine::Time::deltaTime();
    if (_idleTimer <= 0)
    {
        if (_idleState == IdleState::Walk)
        {
            _idleState = IdleState::Idle;
            _idleTimer =
                Engine::Random::Range(GameGlobals::minIdleStandTime, GameGlobals::maxIdleStandTime);
            SetAgentMode(AgentMode::Stopped);
            thief->IdleStand();
        }
        else
        {
            _idleState = IdleState::Walk;
            _idleTimer =
                Engine::Random::Range(GameGlobals::minIdleWalkTime, GameGlobals::maxIdleWalkTime);
            SetAgentMode(AgentMode::Moving);
            const float angle = Engine::Random::Range(0.0f, 360.0f);
            // A flat unit vector measured from +z: 0 degrees gives (0, 0, 1) and 90 degrees gives
            // (1, 0, 0).
            const glm::vec3 dir(std::sin(glm::radians(angle)), 0, std::cos(glm::radians(angle)));
            SetDestinationOnNavMesh(thief->position() + dir * kWanderDistance, "idle");
            thief->IdleWalk();
        }
    }
    // Comes after the state change, so a wander point chosen above can reach the agent in the same
    // frame.
    UpdateNavigation();
    UpdateNavigationRadius();
}
