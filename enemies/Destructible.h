#pragma once
// Anything breakable that is not an actor with health: barrels, the items zombies carry, the
// objects tentacles throw, scenery. It counts the damage it takes, breaks once its health is
// used up (telling its agent, showing its break effect and counting towards the sniper's
// broken items) and raises events that the objects it belongs to listen to. A
// MultiStageDestructible beside it swaps scenery parts hit by hit.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Effector.h"
#include "game/EnemyServices.h"
#include "game/InstantiationData.h"
#include "platform/engine/Handle.h"

class Destructible : public Effector, public ISpawnable, public GameFlow::EnemyTarget
{
public:
    using DestructEvent = std::function<void()>;
    using TakeDamageEvent = std::function<void(DamageDescriptor&)>;

    Destructible() = default;
    // Listeners are wired to the object they were added for and stay with it.
    Destructible(const Destructible& other);

    Engine::Handle<GameAgent> agent;
    std::int32_t health = 1;
    std::int32_t maxHealth = 1;
    std::vector<DestructEvent> onDestruct;
    // Listeners see the health from before the hit.
    std::vector<TakeDamageEvent> onTakeDamage;
    Engine::Handle<Engine::GameObject> destructFX;
    float destructFXTime = 2.0f;
    // A hit is being handled.
    bool invoked = false;

    // Every enabled destructible.
    static std::vector<Destructible*>& all();

    // The agent's configuration, then health and maximum from "Health" when that is not 0.
    void Configure(const InstantiationData& data) override;
    void OnDestruct() override;
    // Broken once the health is used up, overkill included.
    bool IsAlive() const override { return health > 0; }
    void OnTakeDamage(DamageDescriptor& damage) override;
    // Health over maximum; 0 when the maximum is 0.
    float healthPct() const;

    // EnemyTarget
    bool IsDestructible() const override { return true; }
    Engine::Transform* GetHitRoot() override { return transform(); }
    Engine::Transform* GetAutoZoomRoot() const override { return transform(); }
    float GetAutoZoomSize() const override { return 1.0f; }

    // Scene properties: health=<n> (also the maximum), destructFX=<template>,
    // destructFXTime=<s>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;
};

// Swaps scenery parts of a destructible: each hit, whatever its amount, triggers the next
// stage until the list is used up.
class MultiStageDestructible final : public Engine::Component
{
public:
    struct DestructibleStage
    {
        float damageLevel = 0;
        Engine::Handle<Engine::GameObject> hide;
        Engine::Handle<Engine::GameObject> show;

        void Trigger() const;
    };

    std::vector<DestructibleStage> stages;
    int currentStageIndex = 0;

    void OnTakeDamage(const DamageDescriptor& damage);

    // Scene property stage=<child to hide>:<child to show> (repeatable, in order; either side
    // may be empty).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    struct StagePaths
    {
        std::string hide, show;
    };
    std::vector<StagePaths> paths_;
    Engine::Handle<Destructible> _destructible;
};
