/*
 * Drives a zombie with two routines that share `botState`. The running routine steps once a frame,
 * sends the zombie from cover point to cover point and, when a taunt is due, stops the agent and
 * sets `Taunting`. The taunt routine polls for that state, plays the taunt and hands control back
 * through `EnterRunning`, which draws the next taunt time and resumes the journey. A kill stops
 * the routines and a revival starts them again through `Startup`. The hunter's bite and the taunt
 * countdown run outside them, in `Update`.
 */
#include "enemies/ThiefBot.h"

#include <cmath>

#include "data/ChapterDef.h"
#include "data/GameGlobals.h"
#include "enemies/Thief.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "game/ChapterRun.h"
#include "game/LevelMarkers.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"

namespace
{
float SquaredDistance(glm::vec3 a, glm::vec3 b)
{
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}
}  // namespace

// ---- start and stop ----

void ThiefBot::Start()
{
    ThiefController::Start();
    if (thief != nullptr)
    {
        // This handler holds a bare `this`, so its token is kept for `OnDestroy` to remove it
        // while the zombie still lives.
        killedToken_ = thief->AddOnKilled([this] { OnThiefKilled(); });
        killedSource_ = thief;
        // The zombie's own event lists have no removal: the handle goes empty with the bot.
        const Engine::Handle<ThiefBot> self(this);
        thief->OnThiefKilled.push_back(
            [self]
            {
                if (ThiefBot* bot = self.get())
                {
                    bot->OnThiefKilled();
                }
            });
        thief->OnThiefRevived.push_back(
            [self]
            {
                if (ThiefBot* bot = self.get())
                {
                    bot->OnThiefRevived();
                }
            });
    }
    Startup();
}

void ThiefBot::OnDestroy()
{
    // The zombie may have gone first (a whole scene torn down): only a live one is told.
    if (Thief* source = killedSource_.get(); source != nullptr && killedToken_ >= 0)
    {
        source->RemoveOnKilled(killedToken_);
    }
    killedToken_ = -1;
    ThiefController::OnDestroy();
}

// Sets `Running` at the end even when `EnterRunning` turned back because of a gadget, so a new
// start does not inherit `Taunting`.
void ThiefBot::Startup()
{
    EnterRunning();
    StartRoutine(DoRunning());
    _tauntRoutine = StartRoutine(DoTaunting());
    botState = State::Running;
}

void ThiefBot::Shutdown()
{
    StopAllRoutines();
    botState = State::Running;
}

// Hooked to two kill events, so one death may call it more than once; a repeat finds nothing left
// to stop.
void ThiefBot::OnThiefKilled()
{
    StopAllRoutines();
    botState = State::Running;
}

// Counts on the kill having stopped the old routines, since `Startup` adds a new pair.
void ThiefBot::OnThiefRevived()
{
    Startup();
}

// ---- running ----

void ThiefBot::EnterRunning()
{
    if (thief != nullptr && thief->isUsingGadget())
    {
        return;
    }
    botState = State::Running;
    InitRunning();
}

void ThiefBot::InitRunning()
{
    if (thief == nullptr || !thief->IsZombie)
    {
        return;
    }
    using Constants::GameGlobals;
    zombieTauntTime = Engine::Random::Range(GameGlobals::minTimeBetweenZombieTaunts,
                                            GameGlobals::maxTimeBetweenZombieTaunts);
    if (!thief->IsHunter)
    {
        // With no cover yet, this picks the closest one, and the overridden `MoveTo` stores it in
        // `botNextCover`. The new destination also ends a taunt's stop at the next
        // `UpdateNavigation`.
        ResumeTravel(botNextCover);
        return;
    }
    if (const Pawn* prey = TargetScavenger(); prey != nullptr && agent != nullptr)
    {
        agent->SetDestination(prey->transform()->position());
    }
    // A hunter's destination goes straight to the agent without raising `_destinationChanged`, so
    // the stop left by a taunt has to be lifted here.
    SetAgentMode(AgentMode::Moving);
}

void ThiefBot::MoveTo(GameFlow::CoverPoint* point)
{
    ThiefController::MoveTo(point);
    botNextCover = point;
}

bool ThiefBot::CanAct() const
{
    return thief != nullptr && !thief->inShortcut && ThiefLevel::IsPlaying() && thief->inGame() &&
           !thief->anyAffliction() && !thief->isWorking();
}

// A big zombie taunts only at full health and in a chapter that allows it; others need only be
// free of a load and of an attack on a barricade or the van.
bool ThiefBot::CanTaunt() const
{
    if (thief == nullptr)
    {
        return false;
    }
    const bool big = thief->isBig();
    if (big && thief->health < thief->maxHealth)
    {
        return false;
    }
    if (thief->isCarrying() || thief->isAttackingBarricade() || thief->isAttackingVan())
    {
        return false;
    }
    if (big)
    {
        const auto chapter = ChapterRun::CurrentChapter();
        return chapter != nullptr && chapter->allowBigZombieTaunt;
    }
    return true;
}

Engine::Routine ThiefBot::DoRunning()
{
    for (;;)
    {
        RunningStep();
        co_await Engine::NextFrame{};
    }
}

void ThiefBot::RunningStep()
{
    if (botState != State::Running || !CanAct() || thief->isAttackingScavenger())
    {
        return;
    }
    // The timer stays at or below zero while `CanTaunt` refuses, so an overdue taunt starts as
    // soon as it is allowed. `InitRunning` draws the next time.
    if (zombieTauntTime <= 0 && CanTaunt())
    {
        SetAgentMode(AgentMode::Stopped);
        botState = State::Taunting;
        return;
    }
    // An exit is the last stop: no further point is chosen and the zombie keeps its destination.
    if (botNextCover == nullptr || botNextCover->IsExit())
    {
        return;
    }
    // Both sides are squared, so 25 means 5 m. Inside that range `StartTravel` replaces
    // `botNextCover` and a new range is drawn for the next point: a draw of 3 is stored as 9.
    if (SquaredDistance(thief->position(), botNextCover->transform()->position()) <=
        zombieChangeDestinationDistSqr)
    {
        StartTravel(botNextCover);
        using Constants::GameGlobals;
        const float range = Engine::Random::Range(GameGlobals::minZombieWaypointRange,
                                                  GameGlobals::maxZombieWaypointRange);
        zombieChangeDestinationDistSqr = range * range;
    }
}

// ---- taunts ----

Engine::Routine ThiefBot::DoTaunting()
{
    for (;;)
    {
        if (botState == State::Taunting && CanAct())
        {
            if (thief->isBig() && Constants::GameGlobals::bigZombiesThrowBarrels)
            {
                co_await ThrowBarrel();
            }
            co_await TauntForTime();
        }
        co_await Engine::WaitForSeconds{kTauntPollTime};
    }
}

Engine::Routine ThiefBot::ThrowBarrel()
{
    // The barrel leaves the hand on the clip's throw event.
    if (thief != nullptr && thief->animator != nullptr)
    {
        thief->animator->SetTrigger(ThiefParam::kThrow);
    }
    co_await Engine::NextFrame{};
}

Engine::Routine ThiefBot::TauntForTime()
{
    Taunt(true, false);
    using Constants::GameGlobals;
    const float duration = thief != nullptr && thief->isBig()
                               ? GameGlobals::bigZombieTauntsDuration
                               : Engine::Random::Range(GameGlobals::minTimeZombieTauntsDuration,
                                                       GameGlobals::maxTimeZombieTauntsDuration);
    co_await Engine::WaitForSeconds{duration};
    Taunt(false, false);
    EnterRunning();
}

// The polling routine is stopped first, or it could end this taunt early with its own
// `Taunt(false, false)`.
void ThiefBot::TriggerAttackTaunt()
{
    StopRoutine(_tauntRoutine);
    SetAgentMode(AgentMode::Stopped);
    StartRoutine(TauntOnce());
}

Engine::Routine ThiefBot::TauntOnce()
{
    Taunt(true, false);
    // The animator needs a frame to react to the taunt flag. If it is still blending after that,
    // the taunt is the next clip, not the current one; without a clip the length is 0.
    co_await Engine::NextFrame{};
    float length = 0;
    if (thief != nullptr && thief->animator != nullptr)
    {
        const Anim::Animator& a = *thief->animator;
        const Anim::AnimatorClipInfo clip =
            a.IsInTransition(0) ? a.GetNextAnimatorClipInfo(0) : a.GetCurrentAnimatorClipInfo(0);
        length = clip.clip != nullptr ? clip.clip->length() : 0.0f;
    }
    co_await Engine::WaitForSeconds{length};
    Taunt(false, false);
    EnterRunning();
}

void ThiefBot::UpdateRunningTimers(float deltaTime)
{
    if (thief != nullptr && thief->IsZombie && zombieTauntTime > 0)
    {
        zombieTauntTime -= deltaTime;
    }
}

// ---- frame step ----

void ThiefBot::Update()
{
    if (thief == nullptr)
    {
        return;
    }
    if (!thief->inShortcut)
    {
        // Runs before the pause and death checks because it also switches the agent off in those
        // cases.
        Base_Update();
    }
    if (ThiefLevel::IsPaused() || !ThiefLevel::IsPlaying() || !thief->IsAlive())
    {
        return;
    }
    UpdateRunningTimers(Engine::Time::deltaTime());
    StepHunter();
}

void ThiefBot::StepHunter()
{
    const Ragdoll* r = thief->ragdollPtr();
    if (!thief->IsHunter || (r != nullptr && r->awake))
    {
        return;
    }
    Pawn* prey = TargetScavenger();
    if (prey == nullptr)
    {
        return;
    }
    const glm::vec3 at = prey->transform()->position();
    if (glm::distance(thief->position(), at) < BITE_DISTANCE)
    {
        thief->SetAttackingScavenger(true);
        const auto* preyAgent = prey->GetComponent<Nav::NavMeshAgent>();
        // Matches the prey's speed while biting; without an agent on the prey the last value
        // stays.
        overrideMovementSpeed = preyAgent != nullptr ? preyAgent->speed : overrideMovementSpeed;
        glm::vec3 face = at - thief->position();
        face.y = 0;
        // With the prey straight above or below there is no heading to take, so the rotation is
        // kept. Otherwise yaw 0 faces +z, and an offset of (1, 0, 0) gives 90 degrees.
        if (glm::length(face) > 1e-4f)
        {
            thief->transform()->SetRotation(
                Engine::Euler(0.0f, glm::degrees(std::atan2(face.x, face.z)), 0.0f));
        }
    }
    else
    {
        thief->SetAttackingScavenger(false);
        overrideMovementSpeed = -1.0f;
    }
}
