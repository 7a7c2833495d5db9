/*
 * Wraps a ThiefBase in the interface that a ricochet works with. A shot enters through Of with the
 * effector it hit, Closest then supplies each further zombie, and calls on a wrapper are forwarded
 * to its zombie. The handle may turn null between two calls, so each method fetches and tests it
 * anew.
 */
#include "enemies/ThiefRicochet.h"

#include "enemies/ThiefBase.h"
#include "game/DamageDescriptor.h"

ThiefRicochet::ThiefRicochet(ThiefBase& thief) : thief_(&thief), lastPosition_(thief.position()) {}

std::shared_ptr<Constants::RicochetZombie> ThiefRicochet::Of(Effector& root)
{
    auto* thief = dynamic_cast<ThiefBase*>(&root);
    if (thief == nullptr)
    {
        return nullptr;
    }
    return std::make_shared<ThiefRicochet>(*thief);
}

std::shared_ptr<Constants::RicochetZombie> ThiefRicochet::Closest(
    const Constants::RicochetZombie& from, float radius,
    std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded)
{
    const auto* self = dynamic_cast<const ThiefRicochet*>(&from);
    const ThiefBase* source = self != nullptr ? self->thief() : nullptr;
    if (source == nullptr)
    {
        return nullptr;
    }
    // Each hop creates a fresh wrapper, so zombies are told apart by the ThiefBase behind it.
    // Entries whose zombie is gone are left out.
    std::vector<ThiefBase*> excludedThieves;
    excludedThieves.reserve(excluded.size());
    for (const auto& zombie : excluded)
    {
        const auto* other = dynamic_cast<const ThiefRicochet*>(zombie.get());
        if (other != nullptr && other->thief() != nullptr)
        {
            excludedThieves.push_back(other->thief());
        }
    }
    ThiefBase* next = source->GetClosestZombie(radius, excludedThieves);
    if (next == nullptr)
    {
        return nullptr;
    }
    auto found = std::make_shared<ThiefRicochet>(*next);
    // With A excluded, a hop to B leaves both A and B out of the next search.
    excluded.push_back(found);
    return found;
}

glm::vec3 ThiefRicochet::position() const
{
    // A zombie destroyed while a bounce travelled stays where the chain found it.
    return thief_ ? thief_->position() : lastPosition_;
}

void ThiefRicochet::OnAreaEffectEnter(std::shared_ptr<const Constants::AreaEffectDef> def,
                                      glm::vec3 position)
{
    if (ThiefBase* thief = thief_.get())
    {
        thief->OnAreaEffectEnter(def, position);
    }
}

bool ThiefRicochet::exists() const
{
    const ThiefBase* thief = thief_.get();
    return thief != nullptr && !thief->isDestroying() && thief->inGame();
}

void ThiefRicochet::OnTakeDamage(Damage& damage)
{
    ThiefBase* thief = thief_.get();
    if (thief == nullptr)
    {
        return;
    }
    if (auto* event = dynamic_cast<DamageDescriptor*>(&damage))
    {
        thief->OnTakeDamage(*event);
        return;
    }
    // Damage with no event behind it lands as a bullet's.
    DamageDescriptor desc;
    // Copies only the Damage part; apart from the type set next, `desc` keeps its defaults.
    static_cast<Damage&>(desc) = damage;
    desc.type = DamageType::Bullet;
    thief->OnTakeDamage(desc);
    // Hands the zombie's adjustments back to the caller, as happens by itself when the event is
    // passed directly.
    damage = static_cast<const Damage&>(desc);
}
