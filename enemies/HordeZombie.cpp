/*
 * Answers questions about one horde zombie from its kind and its wave entry, turning the kind's
 * text parameters into typed values. Most getters for a single zombie type go through Param, which
 * yields text only if the kind has that type, so a Grower asked for a Spawner's value gives the
 * fallback instead of misreading its own parameters. FloatParam and IntParam add the parsing, and
 * KindById follows an id to another kind.
 */
#include "enemies/HordeZombie.h"

#include "data/AreaEffectDef.h"
#include "data/TableCells.h"
#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Random.h"

namespace
{
using ZombieType = ZombieHordeSpawnerTypes::ZombieType;

// In a kind's colour this exact value is a marker that Color swaps for a random suit colour.
constexpr Constants::Colour kRandomSuitColour{1.0f, 0.0f, 1.0f, 1.0f};

// The text a kind's custom parameter holds, or null when the kind has none there or is not of
// that type.
const std::string* Param(const Constants::ZombieDef* def, ZombieType type, int index)
{
    if (def == nullptr || def->zombieType != type || !def->HasCustomParam(index))
    {
        return nullptr;
    }
    return &def->customParams[static_cast<std::size_t>(index)];
}

// A missing parameter gives the fallback silently, while text that does not parse is logged with
// the getter's name first.
float FloatParam(const Constants::ZombieDef* def, ZombieType type, int index, float fallback,
                 std::string_view getter)
{
    const std::string* text = Param(def, type, index);
    if (text == nullptr)
    {
        return fallback;
    }
    float value = 0;
    if (!Engine::Invariant::TryParseFloat(*text, value, Engine::Invariant::Style::Lenient))
    {
        Kv4::Debug::LogErrorf("Unable to parse {0} as float ({1})", *text, getter);
        return fallback;
    }
    return value;
}

std::int32_t IntParam(const Constants::ZombieDef* def, ZombieType type, int index,
                      std::int32_t fallback, std::string_view getter)
{
    const std::string* text = Param(def, type, index);
    if (text == nullptr)
    {
        return fallback;
    }
    std::int32_t value = 0;
    if (!Engine::Invariant::TryParseInt32(*text, value, Engine::Invariant::Style::Lenient))
    {
        Kv4::Debug::LogErrorf("Unable to parse {0} as int ({1})", *text, getter);
        return fallback;
    }
    return value;
}

// An unknown id is logged and gives null, so callers must check the result.
std::shared_ptr<const Constants::ZombieDef> KindById(const std::string& id)
{
    auto kind = Constants::FindZombieDef(id);
    if (!kind)
    {
        Kv4::Debug::LogErrorf("Unable to find the zombie def for: {0}", id);
    }
    return kind;
}

}  // namespace

// Either pointer may be null. Without a wave entry the zombie has spawn time 0, a random position
// and no behaviour; without a kind it is a Normal one at scale 1.
HordeZombie::HordeZombie(std::shared_ptr<const Constants::ZombieDef> kind,
                         std::shared_ptr<const Constants::ZombieWaveEntryDef> waveEntry)
    : def(std::move(kind)), _waveEntry(std::move(waveEntry))
{
}

float HordeZombie::SpawnTime() const
{
    return _waveEntry ? static_cast<float>(_waveEntry->spawnTime) : 0.0f;
}

ZombieHordeSpawnerTypes::SpawnPos HordeZombie::SpawnPos() const
{
    return _waveEntry ? _waveEntry->spawnPos : ZombieHordeSpawnerTypes::SpawnPos::RANDOM;
}

ZombieHordeSpawnerTypes::SpawnBehaviour HordeZombie::SpawnBehaviour() const
{
    return _waveEntry ? _waveEntry->spawnBehaviour : ZombieHordeSpawnerTypes::SpawnBehaviour::NONE;
}

ZombieType HordeZombie::Type() const
{
    return def ? def->zombieType : ZombieType::Normal;
}

std::string HordeZombie::PrefabOverride() const
{
    return def ? def->prefabOverride : std::string();
}

std::optional<std::string> HordeZombie::MaskID() const
{
    return def ? def->maskID() : std::nullopt;
}

glm::vec3 HordeZombie::Scale() const
{
    return glm::vec3(def ? def->scale : 1.0f);
}

Constants::Colour HordeZombie::Color() const
{
    if (!def)
    {
        return kRandomSuitColour;
    }
    // The suit is picked anew on each call, so a caller that needs one steady colour must keep the
    // result. If no suit can be chosen, the marker colour itself is returned.
    if (def->color == kRandomSuitColour)
    {
        if (const auto suit = Constants::ChooseRandomSuitColor())
        {
            return suit->colour;
        }
    }
    return def->color;
}

bool HordeZombie::ShouldSpawn() const
{
    // Only a Loot kind with a readable chance can be held back; anything else spawns. Each call
    // rolls again, and a chance of 0.25 lets about a quarter of the rolls through.
    const std::string* text = Param(def.get(), ZombieType::Loot, RANDOM_SPAWN_CHANCE_INDEX);
    float chance = 0;
    if (text == nullptr ||
        !Engine::Invariant::TryParseFloat(*text, chance, Engine::Invariant::Style::Lenient))
    {
        return true;
    }
    return Engine::Random::value() <= chance;
}

float HordeZombie::TimeBetweenAttacks() const
{
    // The fallback equals the giant's own default interval, so a kind without this value keeps the
    // usual pace.
    return FloatParam(def.get(), ZombieType::StationaryGiant, TIME_BETWEEN_ATTACKS_INDEX, 8.0f,
                      "TimeBetweenAttacks");
}

std::int32_t HordeZombie::NumMiniZombies() const
{
    return IntParam(def.get(), ZombieType::Spawner, MINI_ZOMBIES_INDEX, 3, "NumMiniZombies");
}

std::shared_ptr<const Constants::ZombieDef> HordeZombie::ZombieSpawnDef() const
{
    const Constants::ZombieDef* kind = def.get();
    // Two types share this parameter, so the check is made here instead of through Param, which
    // accepts one type.
    const bool spawns = kind != nullptr && (kind->zombieType == ZombieType::Spawner ||
                                            kind->zombieType == ZombieType::StationaryGiant);
    if (!spawns || !kind->HasCustomParam(ZOMBIE_SPAWN_DEF_INDEX))
    {
        Kv4::Debug::LogError("Not a zombie spawner!");
        return nullptr;
    }
    return KindById(kind->customParams[ZOMBIE_SPAWN_DEF_INDEX]);
}

float HordeZombie::GrowthPerTick() const
{
    // The fallbacks of the four Grower getters match the defaults in GrowOverTime.
    return FloatParam(def.get(), ZombieType::Grower, GROWTH_PER_TICK_INDEX, 0.05f, "GrowthPerTick");
}

float HordeZombie::InitialDR() const
{
    return FloatParam(def.get(), ZombieType::Grower, INITIAL_DR_INDEX, 0.0f, "InitialDR");
}

float HordeZombie::MaxDR() const
{
    return FloatParam(def.get(), ZombieType::Grower, MAX_DR_INDEX, 0.9f, "MaxDR");
}

float HordeZombie::TimeToMaxDR() const
{
    return FloatParam(def.get(), ZombieType::Grower, TIME_TO_MAX_DR_INDEX, 25.0f, "TimeToMaxDR");
}

std::string HordeZombie::CarriedItem() const
{
    const std::string* text = Param(def.get(), ZombieType::Carrier, CARRIED_ITEM_INDEX);
    return text != nullptr ? *text : std::string();
}

std::shared_ptr<const Constants::AreaEffectDef> HordeZombie::CarriedItemAOE() const
{
    const std::string* text = Param(def.get(), ZombieType::Carrier, CARRIED_ITEM_AOE_INDEX);
    // Area effects are looked up by a hash of their text id, unlike zombie kinds, which are found
    // by the id itself.
    return text != nullptr ? Constants::FindAreaEffect(Constants::StableHash(*text)) : nullptr;
}

std::shared_ptr<const Constants::ZombieDef> HordeZombie::CarriedItemZombieDef() const
{
    const std::string* text = Param(def.get(), ZombieType::Carrier, CARRIED_ITEM_ZOMBIE_DEF_INDEX);
    return text != nullptr ? KindById(*text) : nullptr;
}

std::int32_t HordeZombie::CarriedItemDamage() const
{
    // A kind that is not a Carrier also gets 0, so the result alone does not tell a missing value
    // from a written 0.
    return IntParam(def.get(), ZombieType::Carrier, CARRIED_ITEM_DAMAGE_INDEX, 0,
                    "CarriedItemDamage");
}

std::int32_t HordeZombie::CarriedItemNumZombies() const
{
    return IntParam(def.get(), ZombieType::Carrier, CARRIED_ITEM_NUM_ZOMBIES_INDEX, 1,
                    "CarriedItemNumZombies");
}

std::int32_t HordeZombie::CarriedItemHealth() const
{
    return IntParam(def.get(), ZombieType::Carrier, CARRIED_ITEM_HEALTH_INDEX, 1,
                    "CarriedItemHealth");
}
