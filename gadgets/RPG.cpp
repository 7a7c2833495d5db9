/*
 * Flies a rocket to a target and sets off an area effect there. Configuring picks one of two
 * flights: a chase that steers at the zombie's current position every frame, or a straight line of
 * fixed length. A chase that loses its zombie turns into a straight flight to the last position
 * seen. Arrival and loss of all health both end in the same explosion, which takes effect once per
 * configuration.
 */
#include "gadgets/RPG.h"

#include "data/AreaEffectDef.h"
#include "data/GadgetData.h"
#include "game/PrefabSpawner.h"
#include "game/SniperServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"

namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};
}

bool RPG::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "exhaustFire")
    {
        exhaustPath_ = std::string(value);
        return true;
    }
    return Pawn::SetSceneProperty(key, value);
}

void RPG::Awake()
{
    Pawn::Awake();
    // The path must have been set as a scene property before this runs; without one the rocket has
    // no exhaust to switch.
    if (const Engine::Transform* t = exhaustPath_.empty() ? nullptr : transform()->Find(exhaustPath_))
    {
        exhaustFire = t->gameObject();
    }
}

void RPG::OnPawnEnable()
{
    if (Engine::GameObject* fire = exhaustFire.get())
    {
        fire->SetActive(true);
    }
}

void RPG::OnPawnDisable()
{
    if (Engine::GameObject* fire = exhaustFire.get())
    {
        fire->SetActive(false);
    }
}

void RPG::Configure(const InstantiationData& data)
{
    Pawn::Configure(data);
    if (!_isPresentation)
    {
        // Cleared first, so a reused rocket does not keep the data of its previous flight when
        // none is supplied.
        _gadgetData = nullptr;
        if (const auto* def = data.GetAs<std::shared_ptr<const GadgetData>>(
                InstantiationDataType::GadgetData, true))
        {
            _gadgetData = std::dynamic_pointer_cast<const RPGGadgetData>(*def);
        }
        _accelerationTime = _gadgetData ? _gadgetData->accelerationTime() : 0.0f;
        _areaEffectDef = _gadgetData ? _gadgetData->AreaEffectDef() : nullptr;
    }
    const SniperServices* hud = SniperServices::Source();
    Pawn* target = hud != nullptr ? hud->targetedZombie() : nullptr;
    _targetZombie = {};
    if (target == nullptr || !target->inGame())
    {
        _heatSeeking = false;
        // With no aimed point the rocket targets its own position, a flight of length zero that
        // explodes on its first update.
        const auto* aimed = data.GetAs<glm::vec3>(InstantiationDataType::TargetPosition);
        InitStraightShot(aimed != nullptr ? *aimed : transform()->position());
    }
    else
    {
        _heatSeeking = true;
        _targetZombie = target;
        FaceTowards(target->position());
        // Recorded at launch too, so there is a point to fly to if the zombie is gone by the first
        // update.
        _lastKnownTargetPos = target->position();
    }
    _exploded = false;
}

void RPG::FaceTowards(glm::vec3 point)
{
    transform()->SetRotation(
        Engine::LookRotation(point - transform()->position(), transform()->rotation()));
}

void RPG::InitStraightShot(glm::vec3 targetPosition)
{
    _targetPosition = targetPosition;
    _toTarget = targetPosition - transform()->position();
    _initialDistance = glm::length(_toTarget);
    _flownDistance = 0;
    // A zero distance has no direction; dividing by it would fill the position with invalid
    // numbers.
    _toTarget = _initialDistance > 0 ? _toTarget / _initialDistance : glm::vec3(0.0f);
    _virtualPosition = transform()->position();
    FaceTowards(targetPosition);
}

float RPG::GetSpeed() const
{
    if (!_gadgetData)
    {
        return 0.0f;
    }
    // The speed switches in one step when the acceleration time runs out; nothing is blended
    // between the two.
    return _accelerationTime > 0 ? _gadgetData->startSpeed() : _gadgetData->finalSpeed();
}

void RPG::PlayUpdate(float deltaTime)
{
    if (_isPresentation || _exploded)
    {
        return;
    }
    // Counted down before the speed is read, so a frame that uses up the remaining time is flown
    // wholly at the final speed.
    _accelerationTime -= deltaTime;
    const float step = GetSpeed() * deltaTime;
    if (_heatSeeking)
    {
        Pawn* zombie = _targetZombie.get();
        if (zombie == nullptr || !zombie->inGame())
        {
            _heatSeeking = false;
            _targetZombie = {};
            // This frame only re-aims; the straight flight moves from the next update on.
            InitStraightShot(_lastKnownTargetPos);
            return;
        }
        const glm::vec3 d = zombie->position() - transform()->position();
        // Besides preventing a jump past the zombie, this catches a distance of zero, which could
        // not be normalised below.
        if (step >= glm::length(d))
        {
            transform()->SetPosition(zombie->position());
            Explode();
            return;
        }
        transform()->SetPosition(transform()->position() + step * glm::normalize(d));
        FaceTowards(zombie->position());
        _lastKnownTargetPos = zombie->position();
        return;
    }
    float advance = step;
    if (_flownDistance + step >= _initialDistance)
    {
        // With 10 units to fly, 9.8 flown and a step of 0.5, only the last 0.2 and the overshoot
        // are flown, so the blast happens at the point and not beyond it.
        advance = _initialDistance - _flownDistance + kOvershoot;
    }
    _flownDistance += advance;
    _virtualPosition += _toTarget * advance;
    transform()->SetPosition(_virtualPosition);
    if (_flownDistance >= _initialDistance)
    {
        Explode();
    }
}

void RPG::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    Pawn::OnHealthChange(hpDesc);
    if (hpDesc.health <= 0)
    {
        Explode();
    }
}

void RPG::Explode()
{
    if (_exploded)
    {
        return;
    }
    // Set before spawning and despawning, so a call arriving during either returns at the guard.
    _exploded = true;
    if (_areaEffectDef && _areaEffectDef->prefab)
    {
        // Stored ahead of the spawn, so that the definition is there for the effect being created.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::AOEDef, _areaEffectDef);
        PrefabSpawner::Spawn(_areaEffectDef->prefab.get(), transform()->position(), kNoRotation);
    }
    PrefabSpawner::Despawn(gameObject());
}
