/*
 * Counts hits against a health value, raises events around them and shows a break effect. A hit
 * enters Destructible::OnTakeDamage, which tells its listeners first and then takes the amount
 * off; the hit that uses up the health goes on to OnDestruct. MultiStageDestructible hooks itself
 * into that first event in Awake and moves one stage on per hit. Listeners belong to one object
 * and are not copied, so a copy's owners have to add theirs again.
 */
#include "enemies/Destructible.h"

#include <algorithm>

#include "data/KillMissions.h"
#include "foundation/Debug.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"

namespace
{
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

// Listeners may add or remove listeners; the raise goes to those present when it began.
template <class Event, class... Args>
void Raise(const std::vector<Event>& listeners, Args&... args)
{
    // The copy keeps the loop valid when a listener changes the list, at the price of calling one
    // that was removed during this raise.
    const std::vector<Event> now = listeners;
    for (const Event& listener : now)
    {
        if (listener)
        {
            listener(args...);
        }
    }
}
}  // namespace

// Leaves `onDestruct`, `onTakeDamage` and `invoked` at their defaults, so a copy starts without
// listeners and outside any hit.
Destructible::Destructible(const Destructible& other)
    : Effector(other),
      ISpawnable(other),
      GameFlow::EnemyTarget(other),
      agent(other.agent),
      health(other.health),
      maxHealth(other.maxHealth),
      destructFX(other.destructFX),
      destructFXTime(other.destructFXTime)
{
}

std::vector<Destructible*>& Destructible::all()
{
    static std::vector<Destructible*> enabled;
    return enabled;
}

void Destructible::OnEnable()
{
    // Cleared here in case the object was switched off in the middle of a hit; left set, it would
    // refuse every later one.
    invoked = false;
    all().push_back(this);
}

void Destructible::OnDisable()
{
    std::erase(all(), this);
}

void Destructible::RemapReferences(const Engine::CloneMap& map)
{
    // The base remaps its own handles first; `agent` then points into the copy rather than at the
    // original's agent.
    Effector::RemapReferences(map);
    agent = map.Remap(agent);
}

void Destructible::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    const auto* spawnHealth = data.GetAs<std::int32_t>(InstantiationDataType::Health);
    // A missing or zero value keeps the health the template or scene gave.
    if (spawnHealth != nullptr && *spawnHealth != 0)
    {
        health = maxHealth = *spawnHealth;
    }
}

float Destructible::healthPct() const
{
    return maxHealth == 0 ? 0.0f : static_cast<float>(health) / static_cast<float>(maxHealth);
}

void Destructible::OnTakeDamage(DamageDescriptor& damage)
{
    // A listener or agent that damages this same object while a hit is being handled ends up here:
    // the nested hit is logged and dropped.
    if (invoked)
    {
        Kv4::Debug::LogError("Circular dependancy in destructible", this);
        Kv4::Debug::Info(name(), this);
        return;
    }
    invoked = true;
    // Raised before the subtraction, and by reference, so a listener can still change the amount
    // that is taken off below.
    Raise(onTakeDamage, damage);
    // An already broken object still raises the event above but cannot break twice. With health 3,
    // a hit of 5 leaves -2 and breaks it; the next hit skips this block.
    if (health > 0)
    {
        health -= damage.amount;
        if (health <= 0)
        {
            OnDestruct();
            if (const auto sniper = GamePlayer::FindLocalPlayer())
            {
                ++sniper->breakablesBroken;
            }
            if (KillMissions* missions = KillMissions::Source())
            {
                missions->ItemBroken();
            }
        }
    }
    invoked = false;
}

void Destructible::OnDestruct()
{
    // Listeners hear of the break before the agent does, and the effect comes last, at the
    // position the object has by then.
    Raise(onDestruct);
    if (GameAgent* told = agent.get())
    {
        told->OnDestruct();
    }
    if (const Engine::GameObject* fx = destructFX.get())
    {
        PrefabSpawner::InstantiatePooled(fx, transform()->position(), kNoRotation, destructFXTime);
    }
}

bool Destructible::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "health")
    {
        int h = 0;
        if (!Engine::PropertyText::ReadInt(value, h))
        {
            return false;
        }
        // Both are set, so the object starts at full health.
        health = maxHealth = h;
        return true;
    }
    if (key == "destructFXTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, destructFXTime);
    }
    if (key == "destructFX")
    {
        destructFX = Engine::Resources::Load(value);
        return destructFX.get() != nullptr;
    }
    return false;
}

// ---- stages ----

void MultiStageDestructible::DestructibleStage::Trigger() const
{
    if (Engine::GameObject* h = hide.get())
    {
        h->SetActive(false);
    }
    if (Engine::GameObject* s = show.get())
    {
        s->SetActive(true);
    }
}

void MultiStageDestructible::Awake()
{
    for (const StagePaths& p : paths_)
    {
        // Gives null for an empty path, which is a stage without that side, and also for a path
        // that finds nothing, which is logged.
        auto child = [this](const std::string& path) -> Engine::GameObject*
        {
            Engine::Transform* t = path.empty() ? nullptr : transform()->Find(path);
            if (t == nullptr && !path.empty())
            {
                Kv4::Debug::LogWarningf("{0}: no stage part {1}", name(), path);
            }
            return t != nullptr ? t->gameObject() : nullptr;
        };
        stages.push_back(DestructibleStage{0.0f, child(p.hide), child(p.show)});
    }
    // Emptied once resolved, so that a copy bringing the finished stages along does not add them a
    // second time in its own Awake.
    paths_.clear();
    _destructible = GetComponent<Destructible>();
    if (Destructible* d = _destructible.get())
    {
        // The listener holds a handle and checks it at each hit, since the destructible may
        // outlast this component.
        Engine::Handle<MultiStageDestructible> self = this;
        d->onTakeDamage.push_back(
            [self](DamageDescriptor& damage)
            {
                if (MultiStageDestructible* s = self.get())
                {
                    s->OnTakeDamage(damage);
                }
            });
    }
    else
    {
        Kv4::Debug::LogErrorf("{0}: stages without a destructible", name());
    }
}

void MultiStageDestructible::RemapReferences(const Engine::CloneMap& map)
{
    for (DestructibleStage& s : stages)
    {
        s.hide = map.Remap(s.hide);
        s.show = map.Remap(s.show);
    }
    _destructible = map.Remap(_destructible);
}

void MultiStageDestructible::OnTakeDamage(const DamageDescriptor& damage)
{
    (void)damage;
    // Hits after the last stage change nothing more: with two stages, the third hit finds index 2
    // and stops here.
    if (currentStageIndex < static_cast<int>(stages.size()))
    {
        stages[static_cast<std::size_t>(currentStageIndex)].Trigger();
        ++currentStageIndex;
    }
}

bool MultiStageDestructible::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Split at the first colon: "intact:broken" hides `intact` and shows `broken`, while ":broken"
    // only shows.
    const std::size_t colon = value.find(':');
    if (key != "stage" || colon == std::string_view::npos)
    {
        return false;
    }
    paths_.push_back(
        StagePaths{std::string(value.substr(0, colon)), std::string(value.substr(colon + 1))});
    return true;
}
