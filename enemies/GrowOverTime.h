#pragma once
// Makes a Grower zombie grow larger and tougher the longer it lives: after INITIAL_TIME
// seconds of play it grows by a share of its first size each second, without limit, and the
// damage it takes is cut by a reduction that climbs from the initial to the maximum over the
// time to the maximum. Advances only during play.

#include <cstdint>

#include <glm/glm.hpp>

#include "game/GameStateManager.h"
#include "platform/engine/Component.h"

class HordeZombie;

class GrowOverTime final : public Engine::Component, public GameStateManager::IPlayUpdateable
{
public:
    static constexpr float INITIAL_TIME = 3.0f;

    struct DRCalc
    {
        float _initialDR = 0.0f;
        float _maxDR = 0.9f;
        float _timeToMax = 25.0f;

        // (1 - reduction) x amount, truncated towards zero.
        std::int32_t AdjustDamage(std::int32_t damageAmount, float time) const;
    };

    // From the zombie's current scale and the entry's growth and reduction values.
    void Setup(const HordeZombie& zombie);
    std::int32_t AdjustDamage(std::int32_t damageAmount) const;
    // Seconds since growth started; negative before.
    float GrowthTime() const { return _time - INITIAL_TIME; }
    void PlayUpdate(float deltaTime) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    glm::vec3 _initialScale{1.0f};
    float _time = 0;
    DRCalc _drCalc;
    float _growthPerTick = 0.05f;
};
