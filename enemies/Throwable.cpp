/*
 * Moves an object along a straight line with a sine lift added, and reports when the time is up.
 * Both ThrowTo forms record a target and go through Start, which fixes the duration and peak.
 * Update then advances the clock and position, and LateUpdate adds the spin. Having a target is
 * what counts as flying, so clearing both target fields ends a flight.
 */
#include "enemies/Throwable.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"

std::vector<Throwable*>& Throwable::activeThrowables()
{
    static std::vector<Throwable*> enabled;
    return enabled;
}

void Throwable::Awake()
{
    if (mainBody.get() == nullptr)
    {
        mainBody = GetComponent<Physics::Rigidbody>();
    }
}

void Throwable::RemapReferences(const Engine::CloneMap& map)
{
    mainBody = map.Remap(mainBody);
}

void Throwable::OnEnable()
{
    const float dt = Engine::Time::deltaTime();
    _torqueVector = glm::vec3(Engine::Random::Range(minTorque.x, maxTorque.x),
                              Engine::Random::Range(minTorque.y, maxTorque.y),
                              Engine::Random::Range(minTorque.z, maxTorque.z)) *
                    dt;
    // A reused object may still carry motion from its last use, so the body is stilled before the
    // next throw.
    if (Physics::Rigidbody* body = mainBody.get())
    {
        body->SetVelocity(glm::vec3(0.0f));
        body->SetAngularVelocity(glm::vec3(0.0f));
    }
    activeThrowables().push_back(this);
}

void Throwable::OnDisable()
{
    // Clearing the target here stops a flight cut short by disabling, and its completion is not
    // called.
    std::erase(activeThrowables(), this);
    _to = nullptr;
    _toPoint.reset();
}

void Throwable::ThrowTo(Engine::GameObject* to, glm::vec3 from, ThrowableAction action)
{
    if (to == nullptr)
    {
        return;
    }
    _to = to;
    _toPoint.reset();
    Start(glm::distance(from, to->transform()->position()), from, std::move(action));
}

void Throwable::ThrowTo(glm::vec3 to, glm::vec3 from, ThrowableAction action)
{
    _to = nullptr;
    _toPoint = to;
    Start(glm::distance(from, to), from, std::move(action));
}

void Throwable::Start(float distance, glm::vec3 from, ThrowableAction action)
{
    // Distance 20 at speed 10 with height 0.125 gives 2 seconds and a peak of 2.5. Both stay fixed
    // even if the target moves. A speed of zero or less gives time 0, so the next Update arrives
    // at once and never divides by it.
    _throwTime = speed > 0 ? distance / speed : 0.0f;
    _throwHeight = distance * height;
    _curTime = 0;
    _from = from;
    _action = std::move(action);
    // Iterates over a copy, so a listener may change onThrow while it is being called.
    const std::vector<ThrowEvent> listeners = onThrow;
    for (const ThrowEvent& listener : listeners)
    {
        if (listener)
        {
            listener();
        }
    }
}

glm::vec3 Throwable::TargetPosition() const
{
    const Engine::GameObject* target = _to.get();
    return target != nullptr ? target->transform()->position() : _toPoint.value_or(_from);
}

void Throwable::Update()
{
    if (!flying())
    {
        return;
    }
    _curTime += Engine::Time::deltaTime();
    if (_curTime >= _throwTime)
    {
        // The target is cleared before the completion runs; clearing it afterwards would erase a
        // new throw started from inside.
        _to = nullptr;
        _toPoint.reset();
        // The completion may hand this object back to the pool or throw it again.
        ThrowableAction action = std::move(_action);
        // A moved-from function has an unspecified state, so it is emptied explicitly.
        _action = nullptr;
        if (action)
        {
            action(gameObject());
        }
        return;
    }
    const float t = _curTime / _throwTime;
    // The end point is read anew each frame, so the line bends towards a moving target. With a
    // peak of 2.5 the lift is about 1.77 at a quarter of the time and 2.5 at half.
    const glm::vec3 along = _from + (TargetPosition() - _from) * t;
    transform()->SetPosition(along + Engine::kUp * (std::sin(t * glm::pi<float>()) * _throwHeight));
}

void Throwable::LateUpdate()
{
    if (torque && flying())
    {
        transform()->SetLocalRotation(transform()->localRotation() * Engine::Euler(_torqueVector));
    }
}

bool Throwable::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "speed")
    {
        return ReadFinite(value, speed);
    }
    if (key == "height")
    {
        return ReadFinite(value, height);
    }
    if (key == "torque")
    {
        return ReadFlag(value, torque);
    }
    if (key == "minTorque")
    {
        return ReadVector3(value, minTorque);
    }
    if (key == "maxTorque")
    {
        return ReadVector3(value, maxTorque);
    }
    return false;
}
