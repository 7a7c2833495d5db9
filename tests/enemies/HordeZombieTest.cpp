/*
 * Checks how a horde zombie turns a wave row and a kind into typed values. A kind carries its
 * special settings as plain strings whose meaning depends on its type, so each getter is tested
 * with a fitting type, a wrong type, and empty or unreadable text. The helpers build a kind from a
 * list of strings and wrap it with a fixed wave row, and the recorded console lines show which
 * faults are logged and which are passed over quietly. Kinds, suit colours and area effects live
 * in global tables that the fixture clears.
 */
#include "enemies/HordeZombie.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/TableCells.h"
#include "platform/engine/Random.h"
#include "support/FreshWorld.h"

namespace
{
using ZombieType = ZombieHordeSpawnerTypes::ZombieType;

// Fills the custom parameters from slot 0 in the order given; slots beyond the list keep their
// default. An empty string in the list therefore serves to skip a slot.
std::shared_ptr<Constants::ZombieDef> Kind(const std::string& id, ZombieType type,
                                           std::vector<std::string> params = {})
{
    auto def = std::make_shared<Constants::ZombieDef>();
    def->id = id;
    def->zombieType = type;
    def->scale = 1.25f;
    def->color = {0.2f, 0.3f, 0.4f, 1.0f};
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        def->customParams[i] = params[i];
    }
    return def;
}

class HordeZombieTest : public TestSupport::FreshWorld
{
protected:
    HordeZombieTest()
    {
        // The table holds only the runner, so lookups of any other id, such as "ghost", are sure
        // to fail.
        Constants::ZombieDefs.clear();
        Constants::ZombieDefs.Add("runner", Kind("runner", ZombieType::SmallAndFast));
    }
    // These tables outlive the test, so entries left behind would leak into later ones, such as
    // extra suit colours in the random draw.
    ~HordeZombieTest() override
    {
        Constants::ZombieDefs.clear();
        Constants::SuitColoursList.clear();
        Constants::areaEffects.clear();
    }
    // Every entry shares the same time, position and behaviour, so tests differ only in the kind
    // they pass.
    static HordeZombie Entry(std::shared_ptr<Constants::ZombieDef> kind)
    {
        auto entry = std::make_shared<Constants::ZombieWaveEntryDef>();
        entry->spawnTime = 4;
        entry->spawnPos = ZombieHordeSpawnerTypes::SpawnPos::FAR_LEFT;
        entry->spawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour::LYING;
        return HordeZombie(std::move(kind), std::move(entry));
    }
};

TEST_F(HordeZombieTest, EntryValuesComeFromTheWaveRowAndTheKind)
{
    const HordeZombie z = Entry(Kind("w", ZombieType::Grower));
    EXPECT_EQ(z.SpawnTime(), 4.0f);
    EXPECT_EQ(z.SpawnPos(), ZombieHordeSpawnerTypes::SpawnPos::FAR_LEFT);
    EXPECT_EQ(z.SpawnBehaviour(), ZombieHordeSpawnerTypes::SpawnBehaviour::LYING);
    EXPECT_EQ(z.Type(), ZombieType::Grower);
    // The kind stores one number for its scale, which applies equally to all three axes.
    EXPECT_EQ(z.Scale(), glm::vec3(1.25f));
    EXPECT_EQ(z.Color(), Constants::Colour(0.2f, 0.3f, 0.4f, 1.0f));
}

// Each getter: the kind's type and parameters, the value read, and the error logged.
TEST_F(HordeZombieTest, CustomParametersReadByTypeWithTheirDefaultsAndErrors)
{
    // Whole-number getters are cast to float in their readers, so one table covers both sorts.
    struct Case
    {
        ZombieType type;
        std::vector<std::string> params;
        std::function<float(const HordeZombie&)> read;
        float expected;
        std::string error;  // empty: none
    };
    // Three situations give the default: a kind of another type, an empty slot and unreadable
    // text. Only the last logs an error, which names the text and the getter. The type is checked
    // before parsing, so the carrier's "Box" in slot 0 gives 3 mini zombies without a complaint.
    // Whole numbers must be whole: "2.5" is refused and gives 3, not 2. For a carrier, slot 2 is
    // read both as damage, default 0, and as a number of zombies, default 1.
    const std::vector<Case> cases = {
        {ZombieType::StationaryGiant,
         {"6.5"},
         [](auto& z) { return z.TimeBetweenAttacks(); },
         6.5f,
         ""},
        {ZombieType::StationaryGiant,
         {""},
         [](auto& z) { return z.TimeBetweenAttacks(); },
         8.0f,
         ""},
        {ZombieType::Normal, {"6.5"}, [](auto& z) { return z.TimeBetweenAttacks(); }, 8.0f, ""},
        {ZombieType::StationaryGiant,
         {"fast"},
         [](auto& z) { return z.TimeBetweenAttacks(); },
         8.0f,
         "Unable to parse fast as float (TimeBetweenAttacks)"},
        {ZombieType::Spawner, {"5"}, [](auto& z) { return float(z.NumMiniZombies()); }, 5.0f, ""},
        {ZombieType::Spawner,
         {"2.5"},
         [](auto& z) { return float(z.NumMiniZombies()); },
         3.0f,
         "Unable to parse 2.5 as int (NumMiniZombies)"},
        {ZombieType::Carrier, {"Box"}, [](auto& z) { return float(z.NumMiniZombies()); }, 3.0f, ""},
        {ZombieType::Grower,
         {"0.1", "", "0.2", "0.8", "30"},
         [](auto& z) { return z.GrowthPerTick(); },
         0.1f,
         ""},
        {ZombieType::Grower, {}, [](auto& z) { return z.GrowthPerTick(); }, 0.05f, ""},
        {ZombieType::Grower,
         {"0.1", "", "0.2", "0.8", "30"},
         [](auto& z) { return z.InitialDR(); },
         0.2f,
         ""},
        {ZombieType::Grower, {}, [](auto& z) { return z.MaxDR(); }, 0.9f, ""},
        {ZombieType::Grower,
         {"", "", "", "x"},
         [](auto& z) { return z.MaxDR(); },
         0.9f,
         "Unable to parse x as float (MaxDR)"},
        {ZombieType::Grower,
         {"0.1", "", "0.2", "0.8", "30"},
         [](auto& z) { return z.TimeToMaxDR(); },
         30.0f,
         ""},
        {ZombieType::Grower, {}, [](auto& z) { return z.TimeToMaxDR(); }, 25.0f, ""},
        {ZombieType::Carrier,
         {"Box", "", "7", "40"},
         [](auto& z) { return float(z.CarriedItemDamage()); },
         7.0f,
         ""},
        {ZombieType::Carrier, {}, [](auto& z) { return float(z.CarriedItemDamage()); }, 0.0f, ""},
        {ZombieType::Carrier,
         {"Box", "", "7", "40"},
         [](auto& z) { return float(z.CarriedItemNumZombies()); },
         7.0f,
         ""},
        {ZombieType::Carrier,
         {},
         [](auto& z) { return float(z.CarriedItemNumZombies()); },
         1.0f,
         ""},
        {ZombieType::Carrier,
         {"Box", "", "7", "40"},
         [](auto& z) { return float(z.CarriedItemHealth()); },
         40.0f,
         ""},
        {ZombieType::Carrier,
         {"Box", "", "", "lots"},
         [](auto& z) { return float(z.CarriedItemHealth()); },
         1.0f,
         "Unable to parse lots as int (CarriedItemHealth)"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Cleared for each case, so an error from an earlier one can't satisfy or spoil this one.
        console.lines.clear();
        const HordeZombie z = Entry(Kind("k", c.type, c.params));
        EXPECT_FLOAT_EQ(c.read(z), c.expected) << "case " << i;
        if (c.error.empty())
        {
            EXPECT_TRUE(console.lines.empty()) << "case " << i;
        }
        else
        {
            // The value was already compared above, so a bad parameter must both log its error and
            // still yield the default.
            EXPECT_TRUE(console.ContainsError(c.error)) << "case " << i;
        }
    }
}

// Spawners and stationary giants name the kind they produce in slot 1. There are two distinct
// faults: an id that is not in the table, and a kind that has no id to look up, either because its
// type doesn't spawn or because the slot is empty. Both return null, so callers must check the
// result.
TEST_F(HordeZombieTest, KindParametersAreLookedUpByIdAndNameTheirFaults)
{
    EXPECT_EQ(Entry(Kind("s", ZombieType::Spawner, {"3", "runner"})).ZombieSpawnDef()->id,
              "runner");
    EXPECT_EQ(Entry(Kind("g", ZombieType::StationaryGiant, {"8", "runner"})).ZombieSpawnDef()->id,
              "runner");
    EXPECT_TRUE(console.lines.empty());

    EXPECT_EQ(Entry(Kind("s", ZombieType::Spawner, {"3", "ghost"})).ZombieSpawnDef(), nullptr);
    EXPECT_TRUE(console.ContainsError("Unable to find the zombie def for: ghost"));
    console.lines.clear();
    EXPECT_EQ(Entry(Kind("n", ZombieType::Normal, {"3", "runner"})).ZombieSpawnDef(), nullptr);
    EXPECT_TRUE(console.ContainsError("Not a zombie spawner!"));
    console.lines.clear();
    // The type is right here but slot 1 is empty, which logs the same message as a wrong type.
    EXPECT_EQ(Entry(Kind("s", ZombieType::Spawner, {"3"})).ZombieSpawnDef(), nullptr);
    EXPECT_TRUE(console.ContainsError("Not a zombie spawner!"));

    // A carrier keeps the item's name in slot 0 and the kind inside it in slot 1.
    const HordeZombie box = Entry(Kind("c", ZombieType::Carrier, {"CarriedBox", "runner", "2"}));
    EXPECT_EQ(box.CarriedItem(), "CarriedBox");
    EXPECT_EQ(box.CarriedItemZombieDef()->id, "runner");
    console.lines.clear();
    EXPECT_EQ(Entry(Kind("c", ZombieType::Carrier, {"CarriedBox", "ghost"})).CarriedItemZombieDef(),
              nullptr);
    EXPECT_TRUE(console.ContainsError("Unable to find the zombie def for: ghost"));
    // For a kind that isn't a carrier the item name is empty, even though slot 0 holds text.
    EXPECT_EQ(Entry(Kind("n", ZombieType::Normal, {"CarriedBox"})).CarriedItem(), "");
}

// The area effect's name sits in slot 1, the same slot that names a zombie kind for other carried
// items, so the item decides which getter is meaningful.
TEST_F(HordeZombieTest, CarriedAreaEffectIsFoundByTheHashOfItsName)
{
    auto blast = std::make_shared<Constants::AreaEffectDef>();
    blast->name = "carried_bomb_explosion";
    // The table is keyed by the hash of the name, so an effect must be stored under the same hash
    // function that the lookup uses, or it won't be found.
    Constants::areaEffects[Constants::StableHash(blast->name)] = blast;
    EXPECT_EQ(Entry(Kind("c", ZombieType::Carrier, {"ExplosiveBarrel", "carried_bomb_explosion"}))
                  .CarriedItemAOE(),
              blast);
    // An unknown name gives null rather than some default effect.
    EXPECT_EQ(
        Entry(Kind("c", ZombieType::Carrier, {"ExplosiveBarrel", "no_such"})).CarriedItemAOE(),
        nullptr);
}

// The chance is in slot 3 and is drawn anew on each call. At 0 none of the 400 tries spawns and at
// 1 all of them do. Text that can't be read counts as certain to spawn, and unlike the other
// getters this one logs nothing about it. Other types ignore the slot, so a normal zombie with "0"
// there still spawns every time.
TEST_F(HordeZombieTest, OnlyALootZombieWithAReadableChanceMaySkipItsSpawn)
{
    const auto spawns = [](const HordeZombie& z)
    {
        int n = 0;
        for (int i = 0; i < 400; ++i)
        {
            n += z.ShouldSpawn() ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(spawns(Entry(Kind("l", ZombieType::Loot, {"10", "8", "12", "0"}))), 0);
    EXPECT_EQ(spawns(Entry(Kind("l", ZombieType::Loot, {"10", "8", "12", "1"}))), 400);
    const int half = spawns(Entry(Kind("l", ZombieType::Loot, {"10", "8", "12", "0.5"})));
    // At a chance of 0.5 about 200 of 400 are expected, with a standard deviation of 10, so these
    // bounds lie five deviations out and chance alone will hardly ever cross them.
    EXPECT_GT(half, 150);
    EXPECT_LT(half, 250);
    EXPECT_EQ(spawns(Entry(Kind("l", ZombieType::Loot, {"10", "8", "12", "often"}))), 400);
    EXPECT_EQ(spawns(Entry(Kind("n", ZombieType::Normal, {"10", "8", "12", "0"}))), 400);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(HordeZombieTest, MagentaStandsForASuitColourDrawnOnEveryRead)
{
    // None of the suit colours is magenta, so a magenta result could only mean that the
    // placeholder was returned unreplaced.
    for (const glm::vec4 colour :
         {glm::vec4(0, 1, 0, 1), glm::vec4(0, 0, 1, 1), glm::vec4(1, 1, 1, 1)})
    {
        auto suit = std::make_shared<Constants::SuitColour>();
        suit->colour = colour;
        Constants::SuitColoursList.push_back(suit);
    }
    auto kind = Kind("m", ZombieType::Normal);
    kind->color = {1, 0, 1, 1};
    const HordeZombie z = Entry(kind);
    std::vector<glm::vec4> seen;
    // Each read may give another colour, so code that needs one colour for a whole zombie must
    // read it once and keep it. With two colours in the draw, 40 reads are enough to meet both.
    for (int i = 0; i < 40; ++i)
    {
        const glm::vec4 c = z.Color();
        EXPECT_NE(c, glm::vec4(1, 0, 1, 1));
        // Collects each distinct colour once, so the final size is the number of colours that can
        // be drawn: green and blue, but not white, which was added last.
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
        {
            seen.push_back(c);
        }
    }
    EXPECT_EQ(seen.size(), 2u);  // drawn among all but the last colour
}

}  // namespace
