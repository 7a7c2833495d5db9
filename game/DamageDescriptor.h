#pragma once
// One damage event and the health change it causes on an actor with health.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "data/DamageType.h"
#include "data/RunHooks.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class GadgetData;
namespace Constants
{
class ToolDef;
class AreaEffectDef;
}  // namespace Constants

// Created per hit and handed by reference to everything that handles the hit, which may
// rewrite its amount on the way; a ricochet hands the same event on from bounce to bounce.
struct DamageDescriptor : Constants::ShotDamage
{
    // Whether a popup may show damage: always outside a run, else the run's popup setting.
    DamageDescriptor();

    std::shared_ptr<const Constants::ToolDef> tool;
    std::shared_ptr<const GadgetData> gadgetData;
    std::shared_ptr<const Constants::AreaEffectDef> areaEffect;
    // The shooter that fired, when a shot caused it.
    Engine::Handle<Engine::Component> shooter;
    DamageType type = DamageType::None;
    bool critical = false;
    bool rage = false;
    bool show = true;
    bool killcam = false;
    // A shot's ray direction; an explosion's centre.
    glm::vec3 effectDirection{0.0f};
    float effectRadius = 0;
    float physicsStrength = 0;
    float physicsVerticality = 0;

    bool IsDOT() const
    {
        return type == DamageType::PoisonDOT || type == DamageType::FireDOT ||
               type == DamageType::DOT;
    }
    bool IsFromGadget() const
    {
        return type == DamageType::Explosion || type == DamageType::Dumdum ||
               type == DamageType::TurretBullet;
    }
    bool IsFromReflection() const { return type == DamageType::VanReflectDamage; }

    // "[{amount or RAGE}{*} {type}{|H}]".
    std::string ToString() const;
};

std::string_view DamageTypeName(DamageType type);

struct HealthChangeDescriptor
{
    DamageDescriptor damageDescriptor;
    // The actor's world position when hit, then the level's game time.
    glm::vec4 whence{0.0f};
    std::int32_t health = 0;
    std::int16_t anim = 0;

    // "HealthChange to {health} via {damage}".
    std::string ToString() const;
};
