#pragma once
// The rocket: fired from the sniper's launch point, it chases the zombie the HUD's reticle has
// targeted at launch, or flies straight to the aimed point; on arrival it spawns its gadget's
// area effect where it is and returns to its pool. It never collides and sets off no trap.

#include <memory>

#include <glm/glm.hpp>

#include "game/Pawn.h"
#include "platform/engine/Handle.h"

class RPGGadgetData;
namespace Constants
{
class AreaEffectDef;
}

class RPG final : public Pawn
{
public:
    // The straight flight ends this far past the aimed point, so it always arrives.
    static constexpr float kOvershoot = 0.00001f;

    Engine::Handle<Engine::GameObject> exhaustFire;

    RPG() = default;
    RPG(const RPG& other) = default;

    void Configure(const InstantiationData& data) override;
    bool CanTriggerAreas(const GameAgent* listener) const override
    {
        (void)listener;
        return false;
    }
    void PlayUpdate(float deltaTime) override;
    void OnHealthChange(const HealthChangeDescriptor& hpDesc) override;

    void InitStraightShot(glm::vec3 targetPosition);
    float GetSpeed() const;
    void Explode();

    bool heatSeeking() const { return _heatSeeking; }
    bool exploded() const { return _exploded; }
    Pawn* targetZombie() const { return _targetZombie.get(); }
    glm::vec3 targetPosition() const { return _targetPosition; }

    // Scene property "exhaustFire": a child path.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnPawnEnable() override;
    void OnPawnDisable() override;

private:
    void FaceTowards(glm::vec3 point);

    std::string exhaustPath_;
    std::shared_ptr<const RPGGadgetData> _gadgetData;
    bool _exploded = false;
    bool _heatSeeking = false;
    Engine::Handle<Pawn> _targetZombie;
    glm::vec3 _lastKnownTargetPos{0.0f};
    glm::vec3 _targetPosition{0.0f};
    glm::vec3 _toTarget{0.0f};
    glm::vec3 _virtualPosition{0.0f};
    float _initialDistance = 0;
    float _flownDistance = 0;
    std::shared_ptr<const Constants::AreaEffectDef> _areaEffectDef;
    float _accelerationTime = 0;
};
