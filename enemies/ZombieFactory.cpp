/*
 * Turns a zombie definition into a live object. A participant record is made first, because its id
 * goes along with the spawn; then the scale, speed and other values are stored with PrefabSpawner,
 * and only after that is the object spawned, at a point taken from the level. Objects are pooled,
 * so steps after the spawn also undo what an earlier zombie left behind. Spawn takes a wave entry
 * and adds the extras of its type, while SpawnRandom works from a bare definition and sets just
 * the size.
 */
#include "enemies/ZombieFactory.h"

#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/GrowOverTime.h"
#include "enemies/SpawnSmallZombiesOnDeath.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/ZombieAttacks.h"
#include "foundation/Debug.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"

namespace
{
// A value missing from the name table comes back as its number, so the record's name can still be
// built.
std::string TypeName(ZombieHordeSpawnerTypes::ZombieType type)
{
    for (const auto& [name, value] : ZombieHordeSpawnerTypes::kZombieTypeNames)
    {
        if (value == type)
        {
            return std::string(name);
        }
    }
    return std::to_string(static_cast<int>(type));
}
}  // namespace

Engine::GameObject* ZombieFactory::Spawn(const HordeZombie& zombie)
{
    // Tested before the record is made, so an entry without a definition uses up no id.
    if (!zombie.def)
    {
        return nullptr;
    }
    const GamePlayer::Ptr player = GetPlayerDef(zombie);
    Engine::GameObject* object =
        CreateZombie(*player, zombie.SpawnPos(), zombie.SpawnBehaviour(), *zombie.def);
    if (object != nullptr)
    {
        AddZombieMods(*object, zombie);
    }
    return object;
}

Engine::GameObject* ZombieFactory::SpawnRandom(const Constants::ZombieDef& zombieDef)
{
    const GamePlayer::Ptr player =
        GetPlayerDef(zombieDef.zombieType, zombieDef.maskID(), zombieDef.color);
    Engine::GameObject* object =
        CreateZombie(*player, SpawnPos::RANDOM, SpawnBehaviour::NONE, zombieDef);
    if (object != nullptr)
    {
        // A pooled object must not keep the size of the zombie it was before.
        object->transform()->SetLocalScale(glm::vec3(zombieDef.scale));
    }
    return object;
}

GamePlayer::Ptr ZombieFactory::GetPlayerDef(const HordeZombie& zombie)
{
    return GetPlayerDef(zombie.Type(), zombie.MaskID(), zombie.Color());
}

GamePlayer::Ptr ZombieFactory::GetPlayerDef(ZombieType type,
                                            const std::optional<std::string>& maskId,
                                            const Constants::Colour& color)
{
    // The number is 0 just for the first record of this factory, so the cleanup runs before any of
    // its own records are in the list.
    if (_zombieIdNumber == 0)
    {
        DropEarlierLevelsZombies();
    }
    // The id uses the number before the increment and the name the number after it: the first
    // zombie has id 2001 and is called number 1, the second has 2002 and number 2.
    const int playerID = GamePlayer::kFirstZombiePlayerID + _zombieIdNumber;
    ++_zombieIdNumber;
    MatchPersona persona;
    persona.publicID = std::to_string(playerID);
    persona.index = playerID;
    persona.ai = true;
    persona.name = "Zombie [" + TypeName(type) + "] " + std::to_string(_zombieIdNumber);
    persona.maskID = maskId.value_or(std::string());
    persona.avatarID = "ava_5";
    persona.gearID = "bg_4";
    persona.suitColour = color;
    persona.role = GameRole::Thief;
    persona.isZombie = true;
    auto record = std::make_shared<GamePlayer>(std::move(persona), playerID, GamePlayerWho::AI);
    record->endState = GamePlayerEndState::None;
    record->playTime = 0;
    GamePlayer::players.push_back(record);
    return record;
}

void ZombieFactory::DropEarlierLevelsZombies()
{
    // Their zombies went with their level, and the ids they held are handed out again: a
    // record left behind would be found before the new zombie's own.
    std::erase_if(GamePlayer::players,
                  [](const GamePlayer::Ptr& p) { return p != nullptr && p->persona.isZombie; });
}

Engine::GameObject* ZombieFactory::CreateZombie(const GamePlayer& zombiePlayer, SpawnPos spawnPos,
                                                SpawnBehaviour behaviour,
                                                const Constants::ZombieDef& zombieDef)
{
    const SpawnPoint point = GetSpawnPoint(zombieDef.zombieType, spawnPos);
    const std::string templateName =
        zombieDef.prefabOverride.empty() ? GetRandomNormalZombie() : zombieDef.prefabOverride;
    using Key = InstantiationDataType;
    // Stored ahead of both spawn branches, as neither call below takes the scale, speed,
    // definition or behaviour as an argument.
    PrefabSpawner::StoreInstantiationData(Key::PrefabName, templateName);
    PrefabSpawner::StoreInstantiationData(Key::Scale, zombieDef.scale);
    PrefabSpawner::StoreInstantiationData(Key::Speed, zombieDef.speed);
    PrefabSpawner::StoreInstantiationData(Key::ZombieDef, zombieDef.id);
    PrefabSpawner::StoreInstantiationData(Key::ZombieInitialBehaviour,
                                          static_cast<std::int32_t>(behaviour));
    Engine::GameObject* object = nullptr;
    if (zombieDef.zombieType == ZombieType::StationaryGiant)
    {
        // The giant gets its player id and health as arguments instead of stored values, and the
        // definition's damage is not passed on here.
        GiantBossZombie* giant = GiantBossZombie::Spawn(
            templateName, point.position, point.rotation, zombiePlayer.playerID, zombieDef.health);
        object = giant != nullptr ? giant->gameObject() : nullptr;
    }
    else
    {
        PrefabSpawner::StoreInstantiationData(Key::PlayerID, zombiePlayer.playerID);
        PrefabSpawner::StoreInstantiationData(Key::Health, zombieDef.health);
        PrefabSpawner::StoreInstantiationData(Key::Damage, zombieDef.damage);
        object = PrefabSpawner::Spawn(ThiefTemplates::Find(templateName), point.position,
                                      point.rotation);
    }
    if (object != nullptr)
    {
        // Comes after the null check, so a failed spawn is not reported.
        GameDataManager::instance()->ReportSpawnedZombie(zombieDef);
    }
    return object;
}

// A stationary giant uses the level's own marker for it. When that marker is missing it falls
// through to a thief spawn point, and the flag passed there is false, because only BigAndSlow sets
// it.
SpawnPoint ZombieFactory::GetSpawnPoint(ZombieType type, SpawnPos spawnPos) const
{
    GameController* level = GameController::instance();
    if (level == nullptr)
    {
        Kv4::Debug::LogError("Zombie spawn outside a level: spawned at the origin");
        return SpawnPoint{};
    }
    if (type == ZombieType::StationaryGiant)
    {
        if (Engine::GameObject* giant = level->giantZombieSpawnPoint.get())
        {
            return SpawnPoint::Of(*giant->transform());
        }
    }
    return level->GetThiefSpawnPoint(spawnPos, type == ZombieType::BigAndSlow);
}

std::string ZombieFactory::GetRandomNormalZombie()
{
    // A value of exactly 0.5 gives the female template.
    return std::string(Engine::Random::value() > 0.5f ? kMaleZombie : kFemaleZombie);
}

// Runs after every successful wave spawn, also for plain types, because a pooled object may still
// carry a component from the zombie it was before. The small-zombie and growth components are
// therefore looked up whatever the type: one that is wanted is reused or added, and one that is
// not wanted is emptied or destroyed.
void ZombieFactory::AddZombieMods(Engine::GameObject& zombieObject, const HordeZombie& zombie)
{
    zombieObject.transform()->SetLocalScale(zombie.Scale());
    auto* smallZombies = zombieObject.GetComponent<SpawnSmallZombiesOnDeath>();
    if (zombie.Type() == ZombieType::Spawner)
    {
        if (smallZombies == nullptr)
        {
            smallZombies = zombieObject.AddComponent<SpawnSmallZombiesOnDeath>();
        }
        smallZombies->Setup(zombie.NumMiniZombies(), zombie.ZombieSpawnDef());
    }
    else if (smallZombies != nullptr)
    {
        // A pooled object that last served a spawner zombie releases nothing now.
        smallZombies->Setup(0, nullptr);
    }
    auto* growth = zombieObject.GetComponent<GrowOverTime>();
    if (zombie.Type() == ZombieType::Grower)
    {
        if (growth == nullptr)
        {
            growth = zombieObject.AddComponent<GrowOverTime>();
        }
        growth->Setup(zombie);
    }
    else if (growth != nullptr)
    {
        // Nor does one that last served a grower keep growing.
        Engine::Destroy(growth);
    }
    if (zombie.Type() == ZombieType::Carrier)
    {
        SetupCarriedObject(zombieObject, zombie);
    }
    if (zombie.Type() == ZombieType::StationaryGiant)
    {
        if (auto* giant = zombieObject.GetComponent<GiantBossZombie>())
        {
            giant->ZombieSetup(zombie);
        }
    }
}

void ZombieFactory::SetupCarriedObject(Engine::GameObject& zombieObject, const HordeZombie& zombie)
{
    const std::string item = zombie.CarriedItem();
    GameController* level = GameController::instance();
    // The cast of a null pointer gives null, so a missing level, an item that isn't found and an
    // asset of another kind all end in the one error below. The zombie stays in the level without
    // an item.
    const auto* templ = dynamic_cast<const Engine::GameObject*>(
        level != nullptr ? level->GetCachedAsset(item, "") : nullptr);
    auto* attacks = zombieObject.GetComponent<ZombieAttacks>();
    if (attacks == nullptr || templ == nullptr)
    {
        Kv4::Debug::LogErrorf("{0}: cannot carry '{1}'", zombieObject.name(), item);
        return;
    }
    using Key = InstantiationDataType;
    // The item is spawned with the values stored beforehand, so they are set ahead of
    // AddCarriedItem. An item named in neither branch gets none stored here.
    if (item == "ExplosiveBarrel" || item == "ExplosiveFridge" || item == "CarriedShield")
    {
        PrefabSpawner::StoreInstantiationData(Key::AOEDef, zombie.CarriedItemAOE());
        PrefabSpawner::StoreInstantiationData(Key::Damage, zombie.CarriedItemDamage());
        PrefabSpawner::StoreInstantiationData(Key::Health, zombie.CarriedItemHealth());
    }
    else if (item == "CarriedBox")
    {
        PrefabSpawner::StoreInstantiationData(Key::ZombieDef, zombie.CarriedItemZombieDef());
        // For a box the Level key carries the result of CarriedItemNumZombies, not a level.
        PrefabSpawner::StoreInstantiationData(Key::Level, zombie.CarriedItemNumZombies());
        PrefabSpawner::StoreInstantiationData(Key::Health, zombie.CarriedItemHealth());
    }
    // The animation type is 1 for the shield and 0 for every other item.
    attacks->AddCarriedItem(templ, item == "CarriedShield" ? 1 : 0);
}
