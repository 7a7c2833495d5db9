// The loot zombie on a built-in level in play: it pays for every hit and cannot be hurt,
// leaves after its hits or its play time, shouts as it runs, and its bot only wanders.

#include "enemies/LootGoblin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "RecordingPopups.h"
#include "data/GameGlobals.h"
#include "enemies/DestroyThiefCorpse.h"
#include "enemies/LootBot.h"
#include "enemies/ZombieLevel.h"
#include "game/LevelMarkers.h"
#include "support/ActorFixtures.h"
#include "support/ConsoleRecorder.h"

namespace
{
using Constants::GameGlobals;
constexpr float kFrame = 1.0f / 30.0f;
const glm::vec3 kCloseCentral(-4, 0, 87);

// The level's sounds, by clip name and game time.
class HeardSounds final : public LevelSoundPlayer
{
public:
    struct Heard
    {
        std::string clip;
        float time;
        int priority;
        const Engine::Transform* rider;  // null for a sound at a point
    };
    HeardSounds() { SetSource(this); }
    ~HeardSounds() override { SetSource(nullptr); }
    void PlayFoleyAt(const Audio::Clip& clip, glm::vec3, int priority, float) override
    {
        heard.push_back({clip.name(), Engine::Time::time(), priority, nullptr});
    }
    void PlayFoleyOn(const Audio::Clip& clip, Engine::Transform& target, int priority,
                     float) override
    {
        heard.push_back({clip.name(), Engine::Time::time(), priority, &target});
    }
    // Every play of the clip was at priority 128 and rode on `rider` (null: at a point).
    bool AllPlayed(const std::string& clip, const Engine::Transform* rider) const
    {
        bool any = false;
        for (const Heard& h : heard)
        {
            if (h.clip == clip)
            {
                any = true;
                if (h.priority != 128 || h.rider != rider)
                {
                    return false;
                }
            }
        }
        return any;
    }
    void PlayAmbience(const Engine::GameObject&) override {}
    void AttachToCamera(Engine::Transform&) override {}
    std::vector<float> TimesOf(const std::string& clip) const
    {
        std::vector<float> out;
        for (const Heard& h : heard)
        {
            if (h.clip == clip)
            {
                out.push_back(h.time);
            }
        }
        return out;
    }
    std::vector<Heard> heard;
};

class LootGoblinTest : public TestSupport::ZombieLevel
{
protected:
    LootGoblinTest()
    {
        GameGlobals::minZombieWaypointRange = 3.0f;
        GameGlobals::maxZombieWaypointRange = 3.0f;
        EXPECT_NE(LoadAssets(), nullptr);
        Play();
    }

    // A loot zombie whose kind holds these custom parameters and pays `score` for its kill.
    LootGoblin* Loot(std::vector<std::string> params, int score = 1)
    {
        Thief* z = Spawn("loot", "ThiefChar_Zombie_loot", 0, kCloseCentral, 180.0f);
        auto* loot = dynamic_cast<LootGoblin*>(z);
        EXPECT_NE(loot, nullptr);
        if (loot != nullptr)
        {
            auto def = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("loot"));
            def->customParams = {};
            for (std::size_t i = 0; i < params.size() && i < def->customParams.size(); ++i)
            {
                def->customParams[i] = params[i];
            }
            def->score = score;
            loot->_zombieDef = def;
        }
        return loot;
    }

    TestSupport::RecordingRun run;
    HeardSounds sounds;
};

TEST_F(LootGoblinTest, EveryHitPaysUntilTheLastOneTakesItAwayAndTicksPayNothing)
{
    LootGoblin* loot = Loot({"10", "3", "100"});
    ASSERT_NE(loot, nullptr);
    Engine::World::Step();
    EXPECT_EQ(sounds.TimesOf("loot_appear").size(), 1u);
    // Its kind names a mask, but the loot zombie wears none; it is run by its own bot.
    EXPECT_EQ(loot->maskInfo, nullptr);
    EXPECT_FALSE(loot->_mask);
    EXPECT_FALSE(loot->canDamageVan());
    EXPECT_NE(dynamic_cast<LootBot*>(loot->thiefController), nullptr);
    int killed = 0;
    loot->AddOnKilled([&] { ++killed; });
    const int full = loot->health;
    TestSupport::RecordingPopups popups;

    for (DamageType tick : {DamageType::FireDOT, DamageType::PoisonDOT, DamageType::DOT})
    {
        DamageDescriptor d = Hit(tick, 500);
        loot->OnTakeDamage(d);
    }
    EXPECT_EQ(run.cash, 0);
    EXPECT_EQ(loot->_hits, 0);
    EXPECT_TRUE(sounds.TimesOf("loot_hit").empty());
    EXPECT_TRUE(popups.shown.empty());

    const DamageDescriptor shots[] = {Hit(DamageType::Bullet, 500, true),
                                      Hit(DamageType::Explosion, 500),
                                      Hit(DamageType::TurretBullet, 500)};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(killed, 0);
        DamageDescriptor d = shots[i];
        loot->OnTakeDamage(d);
        if (i < 2)
        {
            EXPECT_EQ(loot->health, full);
            EXPECT_EQ(run.cash, 10 * (i + 1));
        }
    }
    // The third pays its cash, then the silent kill pays the kind's score once.
    EXPECT_EQ(killed, 1);
    EXPECT_FALSE(loot->IsAlive());
    EXPECT_EQ(run.cash, 31);
    // Each paying hit shows its cash as a loot label (the adjusted damage is nothing).
    const TestSupport::RecordingPopups::Shown cashLabel{0, 10, true};
    EXPECT_EQ(popups.shown, std::vector(3, cashLabel));
    EXPECT_EQ(sounds.TimesOf("loot_hit").size(), 3u);
    EXPECT_EQ(sounds.TimesOf("loot_death").size(), 1u);
    EXPECT_TRUE(sounds.AllPlayed("loot_appear", loot->transform()));
    EXPECT_TRUE(sounds.AllPlayed("loot_hit", nullptr));
    EXPECT_TRUE(sounds.AllPlayed("loot_death", nullptr));

    DamageDescriptor late = Hit(DamageType::Bullet, 500);
    loot->OnTakeDamage(late);
    EXPECT_EQ(run.cash, 31);
    EXPECT_EQ(killed, 1);

    // Its body goes a tenth of a second later.
    const Engine::Handle<LootGoblin> body(loot);
    ASSERT_NE(loot->GetComponent<DestroyThiefCorpse>(), nullptr);
    Engine::World::RunFrames(2);
    EXPECT_TRUE(body);
    Engine::World::RunFrames(3);
    EXPECT_FALSE(body);
}

TEST_F(LootGoblinTest, ItShoutsEveryThreeSecondsOfPlayAndLeavesAtItsLifetimePausesNotCounted)
{
    LootGoblin* loot = Loot({"10", "8", "10"});
    ASSERT_NE(loot, nullptr);
    Engine::World::Step();
    const float start = Engine::Time::time();
    // The zombie is gone by the end; its transform is only compared.
    const Engine::Transform* body = loot->transform();
    int killed = 0;
    float killedAt = -1;
    loot->AddOnKilled(
        [&]
        {
            ++killed;
            killedAt = Engine::Time::time() - start;
        });
    GameStateManager* states = GameStateManager::instance();
    // Four seconds of play, two paused, then play on.
    Engine::World::RunFrames(120);
    states->Pause(true, false);
    Engine::World::RunFrames(60);
    states->Pause(false, false);
    Engine::World::RunFrames(240);

    std::vector<float> shouts;
    for (float t : sounds.TimesOf("loot_run"))
    {
        shouts.push_back(t - start);
    }
    ASSERT_EQ(shouts.size(), 3u) << ::testing::PrintToString(shouts) << " killed at " << killedAt;
    const float expected[] = {3.0f, 8.0f, 11.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(shouts[i], expected[i], 1.5f * kFrame) << i;
    }
    EXPECT_TRUE(sounds.AllPlayed("loot_run", body));
    EXPECT_EQ(killed, 1);
    EXPECT_NEAR(killedAt, 12.0f, 1.5f * kFrame);
}

TEST_F(LootGoblinTest, AKindWithoutItsParametersPaysNothingAndLeavesAtOnce)
{
    TestSupport::ConsoleRecorder console;
    LootGoblin* loot = Loot({"ten"});
    ASSERT_NE(loot, nullptr);
    int killed = 0;
    loot->AddOnKilled([&] { ++killed; });
    Engine::World::RunFrames(2);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(run.cash, 1);  // the kill's score only
    EXPECT_TRUE(console.ContainsError("Loot zombie kind loot: custom 3 is not a whole number"));
}

TEST_F(LootGoblinTest, ItsBotRunsOnToAnotherRandomWaypointAndNeverTaunts)
{
    LootGoblin* loot = Loot({"10", "8", "1000"});
    ASSERT_NE(loot, nullptr);
    Engine::World::Step();
    auto* bot = dynamic_cast<LootBot*>(loot->thiefController);
    ASSERT_NE(bot, nullptr);
    const std::vector<GameFlow::CoverPoint*> normal = GameFlow::CoverPoint::Normal();
    ASSERT_GT(normal.size(), 2u);

    GameFlow::CoverPoint* current = normal.front();
    std::set<GameFlow::CoverPoint*> drawn;
    for (int i = 0; i < 60; ++i)
    {
        bot->StartTravel(current);
        ASSERT_NE(bot->botNextCover, nullptr);
        EXPECT_NE(bot->botNextCover, current);
        EXPECT_NE(std::find(normal.begin(), normal.end(), bot->botNextCover), normal.end());
        drawn.insert(bot->botNextCover);
    }
    EXPECT_EQ(drawn.size(), normal.size() - 1);

    // Within the change distance of its waypoint it re-plans at once, with a new distance;
    // a due taunt never stops it.
    GameFlow::CoverPoint* before = bot->botNextCover;
    bot->zombieChangeDestinationDistSqr = 1e9f;
    bot->zombieTauntTime = 0;
    Engine::World::RunFrames(2);
    EXPECT_NE(bot->botNextCover, before);
    EXPECT_FLOAT_EQ(bot->zombieChangeDestinationDistSqr, 9.0f);
    Engine::World::RunFrames(30);
    EXPECT_EQ(bot->botState, ThiefBot::State::Running);
    EXPECT_FALSE(loot->isTaunting());
}

TEST_F(LootGoblinTest, WithNoOtherWaypointTheBotKeepsItsWayAndSaysSoOnce)
{
    LootGoblin* loot = Loot({"10", "8", "1000"});
    ASSERT_NE(loot, nullptr);
    Engine::World::Step();
    auto* bot = dynamic_cast<LootBot*>(loot->thiefController);
    ASSERT_NE(bot, nullptr);
    std::vector<GameFlow::CoverPoint*> normal = GameFlow::CoverPoint::Normal();
    ASSERT_GT(normal.size(), 1u);
    GameFlow::CoverPoint* only = normal.front();
    for (GameFlow::CoverPoint* p : normal)
    {
        if (p != only)
        {
            p->gameObject()->SetActive(false);
        }
    }
    bot->MoveTo(only);
    TestSupport::ConsoleRecorder console;
    bot->zombieChangeDestinationDistSqr = 1e9f;
    Engine::World::RunFrames(10);
    EXPECT_EQ(bot->botNextCover, only);
    const auto texts = console.Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t)
                            { return t.find("Loot zombie has no other waypoint") != t.npos; }),
              1);
}
}  // namespace
