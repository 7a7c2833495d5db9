/*
 * Runs particle systems as counts and ages: particles are emitted by rate and by burst, grow older
 * and are removed, with no positions or drawing. Enabled systems sit in one shared list, which a
 * Render-phase callback walks each frame, stepping each one by frame time times its own speed.
 * Play and Stop only set flags and clocks; Step does the ageing and emitting, and Emit enforces
 * the particle cap. A system that has stopped emitting keeps stepping until its last particle
 * dies, and then its stop action runs.
 */
#include "platform/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/LiveList.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"

namespace Particles
{
// Lets the frame step advance a system by the frame time.
struct ParticleAccess
{
    static void Tick(ParticleSystem& p) { p.Step(Engine::Time::deltaTime() * p.simulationSpeed); }
};

namespace
{
// Declared ahead because Systems() registers StepAll and StepAll in turn walks Systems().
void StepAll();

Engine::LiveList<ParticleSystem>& Systems()
{
    static auto& systems = *new Engine::LiveList<ParticleSystem>;  // outlives objects at exit
    // A static initialiser, so the callback is registered once, when the list is first used.
    static const int registration = Engine::FrameSystems::Add(Engine::FramePhase::Render, 10,
                                                              &StepAll, [] { systems.Clear(); });
    (void)registration;
    return systems;
}

void StepAll()
{
    Systems().ForEach(
        [](ParticleSystem& p)
        {
            if (p.isActiveAndEnabled() && !p.isDestroying())
            {
                ParticleAccess::Tick(p);
            }
        });
}

}  // namespace

void RegisterComponentTypes()
{
    Engine::ComponentTypes::Register<ParticleSystem>("ParticleSystem");
}

// Copies settings only. Particles, clocks and the playing flags start fresh, and slot_ stays -1: a
// copied slot would let the copy remove the original's entry from the list.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Engine::Component(other),
      duration(other.duration),
      loop(other.loop),
      startDelay(other.startDelay),
      startLifetime(other.startLifetime),
      startSize(other.startSize),
      startSpeed(other.startSpeed),
      startColor(other.startColor),
      simulationSpeed(other.simulationSpeed),
      playOnAwake(other.playOnAwake),
      stopAction(other.stopAction),
      emissionEnabled(other.emissionEnabled),
      rateOverTime(other.rateOverTime),
      bursts(other.bursts),
      shapeRadius(other.shapeRadius),
      shapeSkinnedMesh(other.shapeSkinnedMesh),
      maxParticles_(other.maxParticles_)
{
}

ParticleSystem::~ParticleSystem()
{
    Systems().Remove(slot_);
}

void ParticleSystem::OnEnable()
{
    Systems().Add(this, slot_);
    if (playOnAwake)
    {
        // Only this system is started, as each child system has its own playOnAwake. After a
        // disable in mid-cycle, playing_ and emitting_ are still set, so Play returns early and
        // the cycle carries on where it was.
        Play(false);
    }
}

void ParticleSystem::OnDisable()
{
    Systems().Remove(slot_);
}

void ParticleSystem::SetMaxParticles(int count)
{
    maxParticles_ = std::clamp(count, 0, kMaxParticlesLimit);
    if (particleCount() > maxParticles_)
    {
        // New particles are appended, so shrinking drops the youngest and keeps the oldest.
        particles_.resize(static_cast<std::size_t>(maxParticles_));
    }
}

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F f)
{
    if (!withChildren || gameObject() == nullptr)
    {
        f(*this);
        return;
    }
    // Collected before f runs, because under Stop f can reach Finish, which may deactivate or
    // destroy objects or call receivers.
    std::vector<ParticleSystem*> all;
    gameObject()->GetComponentsInChildren(all, true);
    for (ParticleSystem* p : all)
    {
        f(*p);
    }
}

void ParticleSystem::Play(bool withChildren)
{
    ForSelfAndChildren(withChildren,
                       [](ParticleSystem& p)
                       {
                           // Playing a system that is already emitting does not restart its cycle.
                           // One that was stopped but still has live particles does restart, and
                           // keeps those particles.
                           if (p.playing_ && p.emitting_)
                           {
                               return;
                           }
                           p.particles_.reserve(static_cast<std::size_t>(p.maxParticles_));
                           p.playing_ = true;
                           p.emitting_ = true;
                           p.time_ = 0;
                           p.emitCarry_ = 0;
                           p.delayLeft_ = std::max(p.startDelay, 0.0f);
                       });
}

void ParticleSystem::Stop(bool withChildren, StopBehavior behavior)
{
    ForSelfAndChildren(withChildren,
                       [behavior](ParticleSystem& p)
                       {
                           // Read before the flags are cleared, so that stopping an idle system
                           // does not run its stop action again.
                           const bool wasRunning = p.playing_ || !p.particles_.empty();
                           p.playing_ = false;
                           p.emitting_ = false;
                           if (behavior == StopBehavior::StopEmittingAndClear)
                           {
                               p.particles_.clear();
                           }
                           // If particles remain, Finish is left to Step, which calls it once the
                           // last of them has died.
                           if (wasRunning && p.particles_.empty())
                           {
                               p.Finish();
                           }
                       });
}

void ParticleSystem::Clear(bool withChildren)
{
    ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

// Works on a stopped system too: Step then ages these particles and runs the stop action when they
// are gone. A negative count emits nothing.
void ParticleSystem::Emit(int count)
{
    // Taken once before the loop, since particleCount() grows with each push. With a maximum of
    // 1000 and 990 alive, Emit(50) adds 10.
    const int room = maxParticles_ - particleCount();
    for (int i = 0; i < std::min(count, room); ++i)
    {
        particles_.push_back({0.0f, std::max(startLifetime, 0.0f)});
    }
}

// Takes the seconds as they are, without simulationSpeed. Zero, negative and non-finite values are
// ignored.
void ParticleSystem::Simulate(float seconds)
{
    if (std::isfinite(seconds) && seconds > 0)
    {
        Step(seconds);
    }
}

void ParticleSystem::EmitBurstsBetween(float from, float to)
{
    for (const Burst& b : bursts)
    {
        // Half-open, so a burst on the boundary between two steps fires once, in the later one. A
        // burst timed at or past the cycle's end does not fire, as `to` stops there.
        if (b.time >= from && b.time < to)
        {
            Emit(b.count);
        }
    }
}

void ParticleSystem::Step(float dt)
{
    // Written as a negation so that NaN is refused along with negative steps. A step of zero
    // passes.
    if (!(dt >= 0) || (!playing_ && particles_.empty()))
    {
        return;
    }
    // Ageing comes before emission, so particles born in this step start at age 0 and are first
    // aged by the next one.
    for (Particle& p : particles_)
    {
        p.age += dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    if (emitting_)
    {
        float run = dt;
        if (delayLeft_ > 0)
        {
            // The step's time beyond the delay still emits: with 0.5 s of delay left and a step of
            // 0.6 s, 0.1 s goes to emission.
            const float waited = std::min(delayLeft_, run);
            delayLeft_ -= waited;
            run -= waited;
        }
        // A long step may run through several cycles of a looping system.
        const float cycle = std::max(duration, 1e-3f);
        // The cap bounds the work of one step. For a looping system with a duration of 1, a step
        // of 10 s emits for four cycles and the other 6 s emit nothing.
        for (int pass = 0; pass < 4 && run > 0 && emitting_; ++pass)
        {
            const float from = time_;
            const float to = std::min(time_ + run, cycle);
            run -= to - from;
            if (emissionEnabled)
            {
                EmitBurstsBetween(from, to);
                // The fraction is carried over so that short steps keep the rate. At 10 a second
                // and steps of 0.016 s each adds 0.16; the seventh reaches 1.12, emits one
                // particle and leaves 0.12.
                emitCarry_ += rateOverTime * (to - from);
                const int whole = static_cast<int>(emitCarry_);
                emitCarry_ -= static_cast<float>(whole);
                Emit(whole);
            }
            time_ = to;
            if (time_ >= cycle)
            {
                time_ = 0;
                // Without looping this ends the passes after one cycle; playing_ stays set until
                // the particles are gone.
                emitting_ = loop;
            }
        }
    }
    if (!emitting_ && particles_.empty())
    {
        // Cleared before Finish, so that a receiver which calls Play from its callback is not
        // overridden afterwards.
        playing_ = false;
        Finish();
    }
}

void ParticleSystem::Finish()
{
    Engine::GameObject* go = gameObject();
    if (go == nullptr)
    {
        return;
    }
    switch (stopAction)
    {
        case StopAction::None:
            break;
        case StopAction::Disable:
            go->SetActive(false);
            break;
        case StopAction::Destroy:
            Engine::Destroy(go);
            break;
        case StopAction::Callback:
            // Walked by index with the count read again each turn, as a receiver may add or remove
            // components while it is being told.
            for (std::size_t i = 0; i < go->componentCount(); ++i)
            {
                if (auto* r = dynamic_cast<ParticleSystemStoppedReceiver*>(go->GetComponentAt(i)))
                {
                    r->OnParticleSystemStopped();
                }
            }
            break;
    }
}

bool ParticleSystem::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "stopAction")
    {
        static constexpr std::pair<std::string_view, StopAction> kActions[] = {
            {"none", StopAction::None},
            {"disable", StopAction::Disable},
            {"destroy", StopAction::Destroy},
            {"callback", StopAction::Callback}};
        for (const auto& [name, action] : kActions)
        {
            if (value == name)
            {
                stopAction = action;
                return true;
            }
        }
        return false;
    }
    if (key == "loop")
    {
        return Engine::PropertyText::ReadFlag(value, loop);
    }
    if (key == "playOnAwake")
    {
        return Engine::PropertyText::ReadFlag(value, playOnAwake);
    }
    if (key == "maxParticles")
    {
        float n = 0;
        // The number is read as a float, so fractions are refused here, and a value above the
        // limit is rejected where SetMaxParticles would clamp it.
        if (!Engine::PropertyText::ReadNonNegative(value, n) || n > kMaxParticlesLimit ||
            n != std::floor(n))
        {
            return false;
        }
        SetMaxParticles(static_cast<int>(n));
        return true;
    }
    float* field = key == "duration"   ? &duration
                   : key == "delay"    ? &startDelay
                   : key == "lifetime" ? &startLifetime
                   : key == "size"     ? &startSize
                   : key == "speed"    ? &startSpeed
                   : key == "rate"     ? &rateOverTime
                   : key == "radius"   ? &shapeRadius
                                       : nullptr;
    // An unknown key leaves field null and returns false before anything is read.
    return field != nullptr && Engine::PropertyText::ReadNonNegative(value, *field);
}

}  // namespace Particles
