/*
 * Enlarges a zombie and weakens the damage it takes as its play time adds up, starting from the
 * values Setup stores.
 */
#include "enemies/GrowOverTime.h"

#include <algorithm>
#include <cmath>

#include "enemies/HordeZombie.h"
#include "platform/engine/Transform.h"

std::int32_t GrowOverTime::DRCalc::AdjustDamage(std::int32_t damageAmount, float time) const
{
    // Growth time is negative at first, and the clamp then holds progress at 0; a time to maximum
    // of zero or less counts as complete.
    const float progress = _timeToMax > 0 ? std::clamp(time / _timeToMax, 0.0f, 1.0f) : 1.0f;
    const float reduction = _initialDR + _maxDR * progress;
    // With the defaults, 12.5 seconds give a reduction of 0.45, so 50 damage becomes 27.5 and then
    // 27.
    return static_cast<std::int32_t>(
        std::trunc((1.0f - reduction) * static_cast<float>(damageAmount)));
}

void GrowOverTime::Setup(const HordeZombie& zombie)
{
    _initialScale = transform()->localScale();
    _time = 0;
    _growthPerTick = zombie.GrowthPerTick();
    _drCalc = DRCalc{zombie.InitialDR(), zombie.MaxDR(), zombie.TimeToMaxDR()};
}

std::int32_t GrowOverTime::AdjustDamage(std::int32_t damageAmount) const
{
    return _drCalc.AdjustDamage(damageAmount, GrowthTime());
}

void GrowOverTime::OnEnable()
{
    GameStateManager::RegisterPlayUpdateable(this);
}

void GrowOverTime::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void GrowOverTime::PlayUpdate(float deltaTime)
{
    _time += deltaTime;
    if (_time > INITIAL_TIME)
    {
        transform()->SetLocalScale(_initialScale *
                                   ((_time - INITIAL_TIME) * _growthPerTick + 1.0f));
    }
}
