#pragma once
// A zombie as a ricochet sees it: the shot's root effector when it is a zombie, and the next
// zombie a bouncing shot reaches. The zombie is held by handle, so one that was destroyed
// while the shot travelled simply no longer exists.

#include <memory>
#include <vector>

#include "data/RunHooks.h"
#include "platform/engine/Handle.h"

class Effector;
class ThiefBase;

class ThiefRicochet final : public Constants::RicochetZombie
{
public:
    explicit ThiefRicochet(ThiefBase& thief);

    // The ricochet side of a shot's root effector; null when it is no zombie.
    static std::shared_ptr<Constants::RicochetZombie> Of(Effector& root);
    // The nearest zombie in the game to `from` within `radius` that is neither `from` nor
    // excluded (ThiefBase::GetClosestZombie); it joins `excluded`. Null when there is none or
    // `from` is no zombie.
    static std::shared_ptr<Constants::RicochetZombie> Closest(
        const Constants::RicochetZombie& from, float radius,
        std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded);

    ThiefBase* thief() const { return thief_.get(); }

    glm::vec3 position() const override;
    void OnAreaEffectEnter(std::shared_ptr<const Constants::AreaEffectDef> def,
                           glm::vec3 position) override;
    bool exists() const override;
    // The shot's own event, so that a bounce keeps its shooter, type, rage, critical and
    // direction; the zombie's adjustments stay in it and carry on to the next bounce.
    void OnTakeDamage(Damage& damage) override;

private:
    Engine::Handle<ThiefBase> thief_;
    glm::vec3 lastPosition_{0.0f};
};
