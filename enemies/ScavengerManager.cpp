/*
 * Turns crew definitions and hunted paths into spawned characters and keeps a list of those still
 * out. SpawnScavengers starts a SpawnMember routine per crew member, while SpawnPrey spawns within
 * its own call. Both put spawn values into PrefabSpawner just before SpawnCharacter, and Add lists
 * the result. Remove takes a member off the list and banks a Hunted's health, which
 * PreyNormalisedHp later adds to that of the members still listed. The list holds handles that may
 * read as null, so the queries test each one before using it.
 */
#include "enemies/ScavengerManager.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "enemies/GetawayVan.h"
#include "enemies/HuntedPath.h"
#include "foundation/ArrayEx.h"
#include "foundation/Debug.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"

using DoorType = GetawayVanAnimation::DoorType;

namespace
{
// Does nothing without a van or its animation, so a release goes ahead without the door movement.
void OpenAndCloseDoor(DoorType door)
{
    if (GetawayVan* van = GetawayVan::instance(); van != nullptr && van->vanAnimation() != nullptr)
    {
        van->vanAnimation()->OpenAndCloseDoor(door);
    }
}

// Returns null when the template is missing, the spawn fails or the object carries no
// ScavengerBase; Add accepts that null.
ScavengerBase* SpawnCharacter(const std::string& name, glm::vec3 position, glm::quat rotation)
{
    const Engine::GameObject* templ = Engine::Resources::Load(name);
    if (templ == nullptr)
    {
        // The spawn values stored for it must not reach the next spawn.
        PrefabSpawner::Spawn(nullptr, position, rotation);
        Kv4::Debug::LogErrorf("No crew template named '{0}'", name);
        return nullptr;
    }
    Engine::GameObject* spawned = PrefabSpawner::Spawn(templ, position, rotation);
    return spawned != nullptr ? spawned->GetComponent<ScavengerBase>() : nullptr;
}
}  // namespace

bool ScavengerManager::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "definitions")
    {
        return false;
    }
    // A new value replaces the old list. If a definition can't be read, the ones before it stay in
    // the list and the result is false.
    scavengerDefinitions.clear();
    for (std::string_view text : Engine::Invariant::Split(value, ';'))
    {
        ScavengerDefinition def;
        if (!ScavengerDefinition::Read(text, def))
        {
            return false;
        }
        scavengerDefinitions.push_back(std::move(def));
    }
    return true;
}

void ScavengerManager::Awake()
{
    // A later manager simply takes over all three registrations, so OnDestroy must check each one
    // before clearing it.
    instance_ = this;
    VanCrew::SetSource(this);
    GameFlow::EnemyServices::crew = this;
}

void ScavengerManager::OnDestroy()
{
    // Clears only what still points here. When a newer manager has already registered, destroying
    // the older one must leave the newer one's entries alone.
    if (instance_.get() == this || instance_.get() == nullptr)
    {
        instance_ = nullptr;
    }
    if (VanCrew::Source() == this)
    {
        VanCrew::SetSource(nullptr);
    }
    if (GameFlow::EnemyServices::crew == this)
    {
        GameFlow::EnemyServices::crew = nullptr;
    }
}

// ---- release and return ----

void ScavengerManager::SpawnScavengers(glm::vec3 /*vanPos*/, bool runIn)
{
    GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        return;
    }
    // Shuffles a copy, as the delays are a shared constant. It has one entry per possible member
    // (NUM_SCAVS is 3), which keeps order[i] in range below; raise both together.
    std::array<float, 3> order = delays;
    ArrayEx::Shuffle(order);
    std::vector<std::size_t> picks(scavengerDefinitions.size());
    std::iota(picks.begin(), picks.end(), std::size_t{0});
    const std::size_t count = std::min<std::size_t>(NUM_SCAVS, picks.size());
    // A partial shuffle: the first `count` places get distinct definitions in random order.
    for (std::size_t i = 0; i < count; ++i)
    {
        // The draw starts at i, so places already filled are not touched again. With 5 definitions
        // the picks come from indices 0-4, then 1-4, then 2-4. The upper bound must be exclusive
        // for picks[j] to stay in range.
        const auto j = static_cast<std::size_t>(
            Engine::Random::Range(static_cast<int>(i), static_cast<int>(picks.size())));
        std::swap(picks[i], picks[j]);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const ScavengerDefinition& def = scavengerDefinitions[picks[i]];
        const ScavengerPath route = van->GetScavengerPath(def.door);
        // A route without a start or an end drops this member; no other definition takes its
        // place.
        if (!route.Valid())
        {
            continue;
        }
        const ScavengerAnimationOptions options{runIn, route.wave};
        if (!runIn)
        {
            StartRoutine(SpawnMember(def, route.StartPos(), route.start->rotation(), route.EndPos(),
                                     order[i], options));
            continue;
        }
        // Running in reverses the route: the member appears at its end and looks back at the
        // start. Height is dropped to keep the character upright. With the start at (0,0,0) and
        // the end at (3,2,4), facing is (-3,0,-4), length 5, normalised to (-0.6,0,-0.8). If both
        // points share the same horizontal position there is no direction to normalise, hence the
        // identity rotation.
        glm::vec3 facing = route.StartPos() - route.EndPos();
        facing.y = 0;
        const glm::quat rotation = glm::length(facing) > 1e-5f
                                       ? glm::quatLookAtLH(glm::normalize(facing), Engine::kUp)
                                       : glm::quat(1, 0, 0, 0);
        // Start and end are swapped, and the shuffled delay is not used: members running in are
        // not staggered.
        StartRoutine(SpawnMember(def, route.EndPos(), rotation, route.StartPos(), 0.0f, options));
    }
}

// Takes its arguments by value because the routine outlives the caller's loop, whose locals would
// be gone after the wait. Until the delay has passed, the member is not in the list, so the list
// can be empty while members are still due.
Engine::Routine ScavengerManager::SpawnMember(ScavengerDefinition def, glm::vec3 position,
                                              glm::quat rotation, glm::vec3 target, float delay,
                                              ScavengerAnimationOptions options)
{
    co_await Engine::WaitForSeconds{delay};
    // The door moves only for members coming out of the van.
    if (!options.towardsVan)
    {
        OpenAndCloseDoor(def.door);
    }
    // Stored after the wait and with no suspension before the spawn. Stored earlier, the values
    // could be picked up by another member's spawn during the delay.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::TargetPosition, target);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::TargetRotation, rotation);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::ScavengerDef, def);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::ScavengerAnimation, options);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health,
                                          Constants::GameGlobals::scavengerHealth);
    Add(SpawnCharacter(def.characterTemplate, position, rotation));
}

void ScavengerManager::SpawnPrey()
{
    GetawayVan* van = GetawayVan::instance();
    const GameDataManager* data = GameDataManager::instance();
    const auto stage = data != nullptr ? data->GetCurrentStageDef() : nullptr;
    std::vector<HuntedPath*> paths = HuntedPath::all();
    ArrayEx::Shuffle(paths);
    // Without a stage, or with a negative number, nobody is released. With 5 paths, numHunted 2
    // uses two random distinct paths and numHunted 8 uses all 5.
    const std::size_t count =
        std::min(paths.size(), static_cast<std::size_t>(std::max(stage ? stage->numHunted : 0, 0)));
    // Set even when count is 0. The banked totals restart so that PreyNormalisedHp doesn't mix in
    // prey removed before this release.
    preyReleased_ = true;
    escapedHealth_ = 0;
    escapedMaxHealth_ = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        HuntedPath* path = paths[i];
        // Each release runs its route from the start, also in a later wave of the level.
        path->_currentNode = 0;
        // Without a van or a point for that door, the prey starts at the path's own position,
        // unrotated.
        Engine::Transform* door = van != nullptr ? van->GetDoorPoint(path->startDoor) : nullptr;
        const glm::vec3 at = door != nullptr ? door->position() : path->transform()->position();
        const glm::quat rotation = door != nullptr ? door->rotation() : glm::quat(1, 0, 0, 0);
        // Stored anew on each pass, since a spawn uses up the stored values.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::HuntedPath,
                                              Engine::Handle<HuntedPath>(path));
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health,
                                              Constants::GameGlobals::scavengerHealth);
        Add(SpawnCharacter(path->scavengerDefinition.characterTemplate, at, rotation));
        OpenAndCloseDoor(path->startDoor);
    }
}

void ScavengerManager::Add(ScavengerBase* member)
{
    if (member != nullptr)
    {
        scavengers.emplace_back(member);
    }
}

// Matches by address. A member not in the list is ignored, so a second call for the same one can't
// bank its health twice.
void ScavengerManager::Remove(ScavengerBase& member)
{
    const auto it = std::find_if(scavengers.begin(), scavengers.end(),
                                 [&member](const auto& h) { return h.get() == &member; });
    if (it == scavengers.end())
    {
        return;
    }
    if (dynamic_cast<const Hunted*>(&member) != nullptr)
    {
        // Health below 0 counts as 0, but the maximum is banked in full, so a dead prey lowers the
        // ratio. Prey at 30 of 100 and -5 of 100 bank 30 of 200.
        escapedHealth_ += std::max(member.health, 0);
        escapedMaxHealth_ += member.maxHealth;
    }
    scavengers.erase(it);
}

// ---- questions ----

bool ScavengerManager::AnyDead() const
{
    // Handles that read as null don't count as dead, and an empty list gives false.
    return std::any_of(scavengers.begin(), scavengers.end(),
                       [](const auto& h) { return h && !h->Alive(); });
}

bool ScavengerManager::AllRunning() const
{
    // The empty check is needed because all_of is true for an empty range. A null handle counts as
    // not running and makes the answer false.
    return !scavengers.empty() && std::all_of(scavengers.begin(), scavengers.end(),
                                              [](const auto& h) { return h && h->IsRunning(); });
}

// Null for an index out of range, and also for a listed member whose handle reads as null, so
// callers must check the result.
ScavengerBase* ScavengerManager::GetScavenger(int index) const
{
    return index >= 0 && index < static_cast<int>(scavengers.size())
               ? scavengers[static_cast<std::size_t>(index)].get()
               : nullptr;
}

// Null when nobody is left. Dead members still listed are candidates too, and at equal distance
// the earlier one in the list wins.
ScavengerBase* ScavengerManager::ClosestScavenger(glm::vec3 position)
{
    ScavengerBase* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const auto& h : scavengers)
    {
        if (ScavengerBase* s = h.get())
        {
            const float d = glm::distance(position, s->position());
            if (d < bestDistance)
            {
                best = s;
                bestDistance = d;
            }
        }
    }
    return best;
}

// Sums before dividing, so members weigh in by their maximum: 50 of 100 and 100 of 100 give
// 150/200 = 0.75. Banked health is not included.
float ScavengerManager::GetScavengersNormalisedHp() const
{
    int hp = 0;
    int max = 0;
    for (const auto& h : scavengers)
    {
        if (const ScavengerBase* s = h.get())
        {
            hp += s->health;
            max += s->maxHealth;
        }
    }
    return max != 0 ? static_cast<float>(hp) / static_cast<float>(max) : 0.0f;
}

std::optional<float> ScavengerManager::PreyNormalisedHp() const
{
    if (!preyReleased_)
    {
        return std::nullopt;
    }
    // Starts from the banked totals. One prey removed at 80 of 100 and one still out at 40 of 100
    // give 120/200 = 0.6.
    int hp = escapedHealth_;
    int max = escapedMaxHealth_;
    for (const auto& h : scavengers)
    {
        if (const ScavengerBase* s = h.get())
        {
            hp += std::max(s->health, 0);
            max += s->maxHealth;
        }
    }
    return max != 0 ? static_cast<float>(hp) / static_cast<float>(max) : 0.0f;
}

// Heals every member still listed, whatever its kind; those already removed keep their banked
// health.
void ScavengerManager::HealHunted()
{
    for (const auto& h : scavengers)
    {
        if (ScavengerBase* s = h.get())
        {
            s->Heal();
        }
    }
}

void ScavengerManager::SpawnDefensivenShockwave()
{
    auto def = Constants::AreaEffectDef::FindByName("ScavengerContinueExplosion_L0");
    Constants::RunLevel* level = Constants::RunLevel::Source();
    // Without the effect definition or a run level nothing is spawned; otherwise there is one
    // effect at each listed member's position, alive or not.
    if (def == nullptr || level == nullptr)
    {
        return;
    }
    for (const auto& h : scavengers)
    {
        if (const ScavengerBase* s = h.get())
        {
            level->SpawnAreaEffect(def, s->position());
        }
    }
}
