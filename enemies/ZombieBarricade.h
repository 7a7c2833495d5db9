#pragma once
// A breakable barrier of the level that zombies stop to attack. Zombies entering its trigger
// volume are sent to attack it; each hit shows the damage model of the health levels it
// passed and flashes the barricade, and the last hit breaks it for the rest of the level.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/tween/Tween.h"

class FoleyAsset;
namespace Particles
{
class ParticleSystem;
}
namespace Render
{
class Renderer;
}

class ZombieBarricade final : public Engine::Component, public Physics::ContactReceiver
{
public:
    struct BarricadeState
    {
        Engine::Handle<Engine::GameObject> barricadeModel;
        // The fraction of maxHP at and below which this model shows.
        float healthLevel = 0;
    };

    // The built-in barricade the levels place.
    static constexpr std::string_view kTemplateName = "Barricade";
    static constexpr int BREAK_SOUND_PRIORITY = 180;
    static constexpr int HIT_SOUND_PRIORITY = 128;
    static constexpr float kHitFlashTime = 0.2f;

    // Tells the zombie whose object entered the trigger to attack this barricade; installed by
    // the zombie's attack code, which lives beside the zombie. Without it nobody is sent.
    using AttackerHook =
        std::function<bool(Engine::GameObject& zombie, ZombieBarricade& barricade)>;
    static inline AttackerHook sendToAttack;

    std::int32_t maxHP = 100;
    std::int32_t currentHP = 0;
    const FoleyAsset* barricadeHit = nullptr;
    const FoleyAsset* barricadeBreak = nullptr;
    Engine::Handle<Particles::ParticleSystem> simpleHitVFX;
    Tween::Ease hitFlashEase = Tween::Ease::Linear;
    glm::vec4 hitFlashColor{1.0f, 0.0f, 0.0f, 1.0f};
    Engine::Handle<Physics::Collider> triggerCollider;
    std::vector<BarricadeState> barricadeStates;

    bool IsAlive() const { return currentHP > 0; }
    float NormalisedHealth() const;
    void Restore();
    void OnTakeDamage(int dam);
    void UpdateBarricadeState(float prevHealth);
    void HitFlash();
    void ShowState(const BarricadeState& selectedState);

    const std::vector<Engine::Handle<Render::Renderer>>& barricadeRenderers() const
    {
        return barricadeRenderers_;
    }

    // Scene properties: maxHP (a positive integer); states (a descendant's name or path, ':'
    // and its health level, separated by ';', in array order); trigger (the descendant whose
    // trigger collider is the volume; without it the first trigger collider of the object);
    // hitSound, breakSound (clip names, '|' between interchangeable clips).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    void OnTriggerEnter(Physics::Collider& other) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void GatherRenderers();
    void ResolveSceneReferences();

    std::vector<Engine::Handle<Render::Renderer>> barricadeRenderers_;
    std::shared_ptr<const FoleyAsset> sceneHit_, sceneBreak_;
    std::string stateNames_;
    std::string triggerName_;
};
