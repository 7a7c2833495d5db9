// In-run tools: the "tools" and "tool_pools" loaders, the kinds' texts and effects on the run
// state, the van and the turrets, explosive ammunition, and the ricochet chain.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/MetaText.h"
#include "data/RunHooks.h"
#include "data/TableFixture.h"
#include "data/ToolDefs.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
using Constants::FindToolById;
using Constants::ToolDefPtr;
using Constants::ValueMap;

// A row must fill all ten fields, empty ones included. What the four custom columns mean depends
// on the class of the row.
constexpr const char* kHeader =
    "id,level,available,class,discardonuse,activation,custom 1,custom 2,custom 3,custom 4\n";

// The tools, the area effects and the van, turret and level sources are global, so the fixture
// loads or clears them around each test.
class ToolDefsTest : public TestSupport::TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        Engine::World::Reset();
        // Loaded before any tools, because ammunition tools look up their area effect by name
        // while their own table loads.
        WriteTable("area_effects",
                   "index,name,type\n1,explosive_ammo,Explosion\n2,freeze_ammo,Freeze\n");
        Constants::LoadAreaEffects();
    }
    void TearDown() override
    {
        // The sources are local objects of the test body and are already destroyed here, so the
        // pointers go before the world is torn down.
        Constants::RunVan::SetSource(nullptr);
        Constants::RunTurrets::SetSource(nullptr);
        Constants::RunLevel::SetSource(nullptr);
        Constants::ToolDefs.clear();
        Engine::World::Reset();
        // Comes last because it deletes the folder that the rest of the fixture relies on.
        TableFixture::TearDown();
    }
    void LoadTools(const std::string& rows)
    {
        WriteTable("tools", std::string(kHeader) + rows);
        Constants::LoadToolDefs();
    }
    bool Logged(const std::string& text) const
    {
        // Searches lines of every level, unlike ContainsError.
        for (const auto& l : console_.lines)
        {
            if (l.text.find(text) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ToolDefsTest, RowsLoadByAvailabilityAndClassIntoLevelsOfTheirId)
{
    // Only an availability of 1 lets a row in: 0.5 and 0 are both left out. An unknown class skips
    // its own row, and the clip row after it still loads.
    LoadTools(
        "dmg,0,1,RifleDamageScale,0,,0.1,,,\n"
        "dmg,1,1,RifleDamageScale,0,,0.2,,,\n"
        "half,0,0.5,RifleDamageScale,0,,0.1,,,\n"
        "off,0,0,RifleDamageScale,0,,0.1,,,\n"
        "odd,0,1,NoSuchTool,0,,,,,\n"
        "clip,0,1,RifleAmmoClipIncrease,0,Active,2.5,,,\n");
    ASSERT_TRUE(FindToolById("dmg", 0));
    // dmg has two rows, so its levels are 0 and 1, and each level keeps its own value. The cast
    // also checks which base class the tool got.
    EXPECT_FLOAT_EQ(
        std::dynamic_pointer_cast<const Constants::ScaleIncrease>(FindToolById("dmg", 1))
            ->scaleIncrease,
        0.2f);
    EXPECT_FALSE(FindToolById("dmg", 2));  // a level equal to the row count
    EXPECT_FALSE(FindToolById("dmg", -1));
    EXPECT_FALSE(FindToolById("half", 0));
    EXPECT_FALSE(FindToolById("off", 0));
    EXPECT_FALSE(FindToolById("odd", 0));
    // The class column is looked up with "Constants+" in front, and the message shows that full
    // name.
    EXPECT_TRUE(Logged("Missing ToolDef class: Constants+NoSuchTool"));
    const auto clip =
        std::dynamic_pointer_cast<const Constants::LinearIncrease>(FindToolById("clip", 0));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->increase, 2);  // halves round to even
    EXPECT_EQ(clip->activation, Constants::Activation::Active);
}

TEST_F(ToolDefsTest, PoolsGroupTheirRowsInTableOrder)
{
    // The rows of pool a have a row of b between them; they are still grouped, as x then z.
    WriteTable("tool_pools", "pool,tool,weight,note\na,x,3,hi\nb,y,1,\na,z,5,\n");
    Constants::LoadToolPoolDefs();
    const auto a = Constants::FindToolPoolById("a");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->contents.size(), 2u);
    EXPECT_EQ(a->contents[1].toolId, "z");
    EXPECT_EQ(a->contents[1].weight, 5);
    // The table has no stash column, which reads as false, and the extra note column causes no
    // error.
    EXPECT_FALSE(a->contents[0].stash);
    EXPECT_FALSE(Constants::FindToolPoolById("c"));
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ToolDefsTest, TextsOfTheKinds)
{
    // Builds a tool straight from a value map, without a table. An empty argument leaves its entry
    // out altogether, so the kind falls back to its own default.
    const auto make = [](const char* cls, const char* c1, const char* c2 = "")
    {
        ValueMap v{{"id", std::string("t")}, {"class", std::string(cls)}};
        if (*c1 != 0)
        {
            v["custom 1"] = std::stof(c1);
        }
        if (*c2 != 0)
        {
            v["custom 2"] = std::stof(c2);
        }
        return Constants::MakeTool(std::string("Constants+") + cls, v);
    };
    struct Case
    {
        ToolDefPtr tool;
        std::string amount;
    };
    // The text depends on the kind: scales show a signed percentage, the refill its plain number,
    // and reflection a percentage without a sign. Zero gets no plus.
    const Case cases[] = {
        {make("RifleDamageScale", "0.15"), "+15%"},
        {make("VanRefillHealth", "0.5"), "+0.5"},
        {make("RifleAmmoClipIncrease", "3"), "+3"},
        {make("RifleAmmoClipIncrease", "-2"), "-2"},
        {make("RifleAmmoClipIncrease", "0"), "0"},
        {make("VanReflectDamage", "0.25"), "25%"},
        {make("VanHPBoost", "40"), "+40HP"},
        {make("VanRegenHealth", "0.05"), "+5%"},
        {make("ExplosionAmmo", ""), ""},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.tool);
        EXPECT_EQ(c.tool->GetEffectAmountText(), c.amount);
    }

    // Every description text is "<key>:{0}|{1}|{2}|{3}".
    Constants::MetaText::SetSource(
        [](std::string_view volume, std::string_view key)
        { return std::string(volume) + "/" + std::string(key) + ":{0}|{1}|{2}|{3}"; },
        nullptr);
    // Entries 2 and 4 are left out on purpose. The expected "2.5|1|0.5|3" therefore shows their
    // defaults, 1 and 3, among the given values.
    ValueMap ricochet{{"custom 1", 2.5f}, {"custom 3", 0.5f}, {"descriptionkey", std::string("R")}};
    // This kind reads its scale from the second custom entry: 0.25 is shown as 25.
    ValueMap crit{{"custom 2", 0.25f}};
    ValueMap named{{"namekey", std::string("N")}, {"level", 2.0f}};
    // Here amount holds the whole expected description. Placeholders that a kind does not fill
    // stay visible, which shows how many arguments it passes. Without a descriptionkey nothing
    // follows the slash.
    const Case descriptions[] = {
        {make("RifleDamageScale", "0.159"), "endless_text/:15|{1}|{2}|{3}"},  // cut, not rounded
        {make("VanRefillHealth", "0.5"), "endless_text/:50|{1}|{2}|{3}"},
        {make("RifleAmmoClipIncrease", "-2"), "endless_text/:-2|{1}|{2}|{3}"},
        {make("ExplosionAmmo", ""), "endless_text/:{0}|{1}|{2}|{3}"},
        {Constants::MakeTool("Constants+Ricochet", ricochet), "endless_text/R:2.5|1|0.5|3"},
        {Constants::MakeTool("Constants+RifleCritExtendScale", crit),
         "endless_text/:25|{1}|{2}|{3}"},
    };
    for (const Case& c : descriptions)
    {
        ASSERT_TRUE(c.tool);
        EXPECT_EQ(c.tool->GetDescription(), c.amount);
    }
    // The level is appended to the name as plus signs, two of them for level 2.
    EXPECT_EQ(Constants::MakeTool("Constants+PiercingAmmo", named)->name(),
              "endless_text/N:{0}|{1}|{2}|{3}++");
    // The text source is global; left in place, it would answer the lookups of later tests.
    Constants::MetaText::SetSource(nullptr, nullptr);
}

// The level as the ricochet sees it: zombies in a row, the damage each one received.
class RowLevel : public Constants::RunLevel
{
public:
    // Only records what reaches it. It does not die from damage; a test switches alive by hand.
    class Zombie : public Constants::RicochetZombie
    {
    public:
        explicit Zombie(float x) : at(x, 0, 0) {}
        glm::vec3 position() const override { return at; }
        void OnAreaEffectEnter(std::shared_ptr<const Constants::AreaEffectDef> def,
                               glm::vec3) override
        {
            effects.push_back(def->name);
        }
        bool exists() const override { return alive; }
        // Copies the amount at the moment of the hit, because the chain may go on changing the
        // same damage object.
        void OnTakeDamage(Damage& damage) override { received.push_back(damage.amount); }
        glm::vec3 at;
        bool alive = true;
        std::vector<std::int32_t> received;
        std::vector<std::string> effects;
    };

    Engine::Component* controller() override { return host; }
    bool InPlay() const override { return inPlay; }
    bool Paused() const override { return false; }
    std::shared_ptr<Constants::RicochetZombie> GetClosestZombie(
        const Constants::RicochetZombie& from, float radius,
        std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded) override
    {
        // Finds the nearest existing zombie within the radius, skipping `from` and the excluded
        // ones. bestDistance starts at the radius and shrinks with each find. A zombie exactly at
        // the radius counts, and of two equally near ones the later in the list wins: from 2, the
        // one at 4 beats the one at 0.
        std::shared_ptr<Constants::RicochetZombie> best;
        float bestDistance = radius;
        for (const auto& z : zombies)
        {
            const float d = glm::length(z->position() - from.position());
            const bool skip = z.get() == &from ||
                              std::find(excluded.begin(), excluded.end(), z) != excluded.end();
            if (!skip && z->exists() && d <= bestDistance)
            {
                best = z;
                bestDistance = d;
            }
        }
        if (best)
        {
            // Adds the find to the caller's list, so a chain that keeps passing the same list
            // cannot hit it twice. When nothing is near enough the list stays unchanged and the
            // result is null.
            excluded.push_back(best);
        }
        return best;
    }
    void PlayRicochetSound(glm::vec3) override { ++sounds; }
    void SpawnAreaEffect(std::shared_ptr<const Constants::AreaEffectDef> def,
                         glm::vec3 position) override
    {
        spawned.emplace_back(def->name, position);
    }

    // Not owned: the component belongs to the world and must be set before a tool asks for the
    // controller.
    Engine::Component* host = nullptr;
    bool inPlay = true;
    std::vector<std::shared_ptr<Zombie>> zombies;
    int sounds = 0;
    std::vector<std::pair<std::string, glm::vec3>> spawned;
};

// An empty component, just so that controller() has something to return.
class Host : public Engine::Component
{
};

TEST_F(ToolDefsTest, RicochetDamageDecaysAlongTheChain)
{
    // Among the custom values, 10 is the travel speed, 0.5 the factor applied to the damage at
    // each hop, and 3 the number of bounces.
    LoadTools("rico,0,1,Ricochet,0,,5,10,0.5,3\n");
    const auto tool = std::dynamic_pointer_cast<const Constants::Ricochet>(FindToolById("rico", 0));
    ASSERT_TRUE(tool);
    RowLevel level;
    level.host = Engine::GameObject::Create("level")->AddComponent<Host>();
    // Five zombies, 2 apart: the first starts the chain, three can be hit, and the last shows that
    // the chain stops by count and not for lack of targets.
    for (float x : {0.0f, 2.0f, 4.0f, 6.0f, 8.0f})
    {
        level.zombies.push_back(std::make_shared<RowLevel::Zombie>(x));
    }
    Constants::RunLevel::SetSource(&level);
    auto damage = std::make_shared<Constants::RicochetZombie::Damage>();
    damage->amount = 40;
    damage->headshot = true;
    int ammoApplied = 0;
    tool->DoRicochet(level.zombies[0], damage,
                     [&](Constants::RicochetZombie&, glm::vec3) { ++ammoApplied; });
    // Bounces travel over several frames in a routine, so the world runs until none is left. The
    // limit of 200 keeps a chain that never ends from hanging the test.
    Engine::World::RunUntil([] { return Engine::World::routineCount() == 0; }, 200);

    // The factor already applies to the first hop: 40 becomes 20, then 10, then 5.
    EXPECT_EQ(level.zombies[1]->received, std::vector<std::int32_t>{20});
    EXPECT_EQ(level.zombies[2]->received, std::vector<std::int32_t>{10});
    EXPECT_EQ(level.zombies[3]->received, std::vector<std::int32_t>{5});
    EXPECT_TRUE(level.zombies[4]->received.empty());  // three bounces only
    // The zombie that was shot gets nothing from the chain, which deals only the damage of the
    // bounces.
    EXPECT_TRUE(level.zombies[0]->received.empty());
    // The ammunition callback runs once per bounce, in step with the sound.
    EXPECT_EQ(ammoApplied, 3);
    EXPECT_EQ(level.sounds, 3);
    // The flag is cleared on the object passed in, so the caller sees its own damage changed.
    EXPECT_FALSE(damage->headshot);
}

TEST_F(ToolDefsTest, RicochetEndsWhenTheNextZombieIsGoneOrPlayEnds)
{
    // Speed 1 makes the hop of length 2 slow enough for the target to vanish while the bounce is
    // under way.
    LoadTools("rico,0,1,Ricochet,0,,5,1,0.5,3\n");
    const auto tool = std::dynamic_pointer_cast<const Constants::Ricochet>(FindToolById("rico", 0));
    RowLevel level;
    level.host = Engine::GameObject::Create("level")->AddComponent<Host>();
    for (float x : {0.0f, 2.0f})
    {
        level.zombies.push_back(std::make_shared<RowLevel::Zombie>(x));
    }
    Constants::RunLevel::SetSource(&level);
    auto damage = std::make_shared<Constants::RicochetZombie::Damage>();
    damage->amount = 40;
    // The ammunition callback may be null.
    tool->DoRicochet(level.zombies[0], damage, nullptr);
    // One step gets the chain under way while the target still exists, so that its loss happens
    // during the flight.
    Engine::World::Step();
    level.zombies[1]->alive = false;  // dies while the bounce travels (2 s at speed 1)
    Engine::World::RunUntil([] { return Engine::World::routineCount() == 0; }, 200);
    EXPECT_TRUE(level.zombies[1]->received.empty());

    // Now the target is there but the level is not in play, which must also end the chain without
    // a hit.
    level.inPlay = false;
    level.zombies[1]->alive = true;
    tool->DoRicochet(level.zombies[0], damage, nullptr);
    Engine::World::RunUntil([] { return Engine::World::routineCount() == 0; }, 200);
    EXPECT_TRUE(level.zombies[1]->received.empty());
    // The amount is untouched after both attempts, so damage is not reduced for a bounce that
    // never lands.
    EXPECT_EQ(damage->amount, 40);
}

TEST_F(ToolDefsTest, ExplosiveAmmunitionByItsAreaEffect)
{
    // The first custom value names the area effect and the second the effect type. dud has neither
    // right: it is reported, but it still loads as a tool, with the type Unused0.
    LoadTools(
        "boom,0,1,ExplosionAmmo,0,,explosive_ammo,Burned,,\n"
        "cold,0,1,ExplosionAmmo,0,,freeze_ammo,,,\n"
        "dud,0,1,ExplosionAmmo,0,,no_such_effect,Nonsense,,\n");
    EXPECT_TRUE(Logged("Failed to find area effect for explosive ammo: dud -> no_such_effect"));
    const auto boom =
        std::dynamic_pointer_cast<const Constants::ExplosionAmmo>(FindToolById("boom", 0));
    const auto cold =
        std::dynamic_pointer_cast<const Constants::ExplosionAmmo>(FindToolById("cold", 0));
    const auto dud =
        std::dynamic_pointer_cast<const Constants::ExplosionAmmo>(FindToolById("dud", 0));
    ASSERT_TRUE(boom && cold && dud);
    EXPECT_EQ(boom->effectType, EffectType::Burned);
    EXPECT_EQ(dud->effectType, EffectType::Unused0);

    RowLevel level;
    level.host = Engine::GameObject::Create("level")->AddComponent<Host>();
    Constants::RunLevel::SetSource(&level);
    // Stands away from the shot positions used below, so a spawn at the zombie instead of at the
    // point of impact would show.
    RowLevel::Zombie target(3.0f);
    // A Freeze effect goes directly to the zombie that was hit, within the call, and spawns
    // nothing.
    cold->ApplyAmmoToShot(target, glm::vec3(9, 9, 9));
    EXPECT_EQ(target.effects, std::vector<std::string>{"freeze_ammo"});
    boom->ApplyAmmoToShot(target, glm::vec3(1, 2, 3));
    // An Explosion effect is spawned in the level by a routine, so the world has to run before the
    // result can be read.
    Engine::World::RunUntil([] { return Engine::World::routineCount() == 0; }, 100);
    ASSERT_EQ(level.spawned.size(), 1u);
    EXPECT_EQ(level.spawned[0].first, "explosive_ammo");
    EXPECT_EQ(level.spawned[0].second, glm::vec3(1, 2, 3));

    // Drops the messages from loading, which also mention dud.
    console_.lines.clear();
    dud->ApplyAmmoToShot(target, glm::vec3(0));
    // Gives a delayed spawn time to appear before the counts are compared with those from above.
    Engine::World::RunFrames(5);
    EXPECT_EQ(level.spawned.size(), 1u);
    EXPECT_EQ(target.effects.size(), 1u);
    EXPECT_TRUE(Logged("dud has no area effect"));
}

// The van and turrets as the tools reach them.
class RecordingVan : public Constants::RunVan
{
public:
    void ApplyReflectDamageTool(float m) override
    {
        // std::to_string writes six decimals for a float, which is why 0.5 is expected as
        // "0.500000".
        calls.push_back("reflect " + std::to_string(m));
    }
    void ShowDamageReflectUpgrade(std::int32_t l) override
    {
        calls.push_back("reflect level " + std::to_string(l));
    }
    void ApplyHpIncreaseTool(std::int32_t hp) override
    {
        calls.push_back("hp " + std::to_string(hp));
    }
    void ShowHealthBoostUpgrade(std::int32_t l) override
    {
        calls.push_back("hp level " + std::to_string(l));
    }
    void Repair(float p) override { calls.push_back("repair " + std::to_string(p)); }
    void ApplyHealthRegenTool(float a) override { calls.push_back("regen " + std::to_string(a)); }
    // One list for all methods, so a comparison checks the order of the calls as well as their
    // arguments.
    std::vector<std::string> calls;
};

TEST_F(ToolDefsTest, ApplyingFollowsTheRunStateAndTheMode)
{
    // Only fix has discardonuse set, which is what lets it be applied again and again.
    LoadTools(
        "hp,0,1,VanHPBoost,0,,25,,,\n"
        "hp,1,1,VanHPBoost,0,,50,,,\n"
        "fix,0,1,VanRefillHealth,1,,0.5,,,\n"
        "dmg,0,1,RifleDamageScale,0,,0.1,,,\n"
        "dmg,1,1,RifleDamageScale,0,,0.3,,,\n");
    RecordingVan van;
    Constants::RunVan::SetSource(&van);
    // The run state lives in a singleton, so it is prepared before any tool is applied.
    GameDataManager::instance()->PrepareForChapter();

    // Level 1 can be taken without holding level 0 first.
    EXPECT_TRUE(Constants::ApplyTool(FindToolById("hp", 1)));
    EXPECT_FALSE(Constants::ApplyTool(FindToolById("hp", 1)));  // held at that level
    // A level below the held one is refused too, and the call list below shows that a refusal does
    // not touch the van.
    EXPECT_FALSE(Constants::ApplyTool(FindToolById("hp", 0)));
    EXPECT_TRUE(Constants::ApplyTool(FindToolById("fix", 0)));
    EXPECT_TRUE(Constants::ApplyTool(FindToolById("fix", 0)));  // discarded on use
    // The boost passes on its amount and then its level, once in total; the repair appears twice.
    EXPECT_EQ(van.calls, (std::vector<std::string>{"hp 50", "hp level 1", "repair 0.500000",
                                                   "repair 0.500000"}));
    // Only hp is held. fix was discarded on use and never stays in the list.
    EXPECT_EQ(GameDataManager::instance()->tools().size(), 1u);

    // A higher level replaces the value, it does not add to it.
    EXPECT_TRUE(Constants::ApplyTool(FindToolById("dmg", 0)));
    EXPECT_TRUE(Constants::ApplyTool(FindToolById("dmg", 1)));
    // 0.1 followed by 0.3 leaves 0.3, where a sum would give 0.4.
    EXPECT_FLOAT_EQ(GameDataManager::instance()->chapterData().damageScale, 0.3f);
}

}  // namespace
