// Zombie damage, death and scoring on real zombies of a level.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

#include "data/GameGlobals.h"
#include "data/KillMissions.h"
#include "data/ZombieDefs.h"
#include "enemies/DamagePopupSide.h"
#include "enemies/DestroyThiefCorpse.h"
#include "enemies/Ragdoll.h"
#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "support/ActorFixtures.h"

namespace
{
using Globals = Constants::GameGlobals;

// Counts the live copies of a template it sits on.
class PieceProbe : public Engine::Component
{
public:
    // Shared by all probes and kept between tests in one process, so the fixture sets it back to
    // 0.
    static inline int live = 0;

protected:
    void Awake() override { ++live; }
    void OnDestroy() override { --live; }
};

// Kills the listed zombies from inside the frame, between other zombies' steps.
class Killer : public Engine::Component
{
public:
    std::vector<Thief*> victims;
    DamageDescriptor damage;

protected:
    void Update() override
    {
        for (Thief* v : victims)
        {
            DamageDescriptor d = damage;
            // The amount is read at the moment of the kill, so it matches whatever health the
            // victim has left; the amount set in damage is ignored.
            d.amount = v->health;
            v->OnTakeDamage(d);
        }
        // Emptying the list makes each victim die once and leaves no pointers behind for later
        // frames, when the bodies may be gone.
        victims.clear();
    }
};

// Gives each test a playing level, a recording run and the loaded assets. The game globals that
// tests change are static, so the constructor saves them and the destructor puts them back; a test
// that changes another global has to restore it itself.
class ThiefDamageTest : public TestSupport::ZombieLevel
{
protected:
    ThiefDamageTest()
    {
        // The values fill saved_ by position. Its last two fields are both floats, so swapping
        // them would compile and restore the wrong globals.
        saved_ = {Globals::maxZombieDeathExplosionsPerFrame,
                  Globals::explosiveDamageExplodesEnemies,
                  Globals::explosiveDamageExplodesEnemiesDelay, Globals::frozenDamageMultiplier};
        PieceProbe::live = 0;
        assets = LoadAssets();
        EXPECT_NE(assets, nullptr);
        Play();
    }
    ~ThiefDamageTest() override
    {
        Globals::maxZombieDeathExplosionsPerFrame = saved_.max;
        Globals::explosiveDamageExplodesEnemies = saved_.explodes;
        Globals::explosiveDamageExplodesEnemiesDelay = saved_.delay;
        Globals::frozenDamageMultiplier = saved_.frozen;
    }

    // A walker whose kind pays distinct amounts for each way of dying.
    Thief* Walker(glm::vec3 at)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, at, 0);
        // The definition is copied before it is changed, so other zombies of this kind keep their
        // own amounts. With 7, 30 and 500 all different, the cash paid shows which way of dying
        // was scored.
        auto def = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("walker"));
        def->score = 7;
        def->score_gadget = 30;
        def->score_headshot = 500;
        def->xp = 3;
        z->_zombieDef = def;
        return z;
    }
    // Stopped rendering: every hit collider is off.
    static bool Exploded(const Thief& z)
    {
        // none_of is true for an empty list, so a zombie without colliders would otherwise pass as
        // exploded.
        EXPECT_FALSE(z.colliders.empty());
        return std::none_of(z.colliders.begin(), z.colliders.end(),
                            [](const Thief::CollidingPart& p) { return p.collider->enabled(); });
    }

    TestSupport::RecordingRun run;
    GameAssets* assets = nullptr;

private:
    struct
    {
        int max;
        bool explodes;
        float delay;
        float frozen;
    } saved_{};
};

TEST_F(ThiefDamageTest, KillScoresAndRecordsByTheWayItDied)
{
    struct Case
    {
        const char* name;
        DamageType type;
        bool headshot;
        int cash;
        const char* report;
        int turretKills;
    };
    // Cash and report do not always go together: damage over time is reported as a body kill but
    // pays 0, and an explosion pays the gadget score without counting as a turret kill. Experience
    // is 3 in every case.
    const Case cases[] = {
        {"head shot", DamageType::Bullet, true, 500, "head", 0},
        {"body shot", DamageType::Bullet, false, 7, "body", 0},
        {"turret", DamageType::TurretBullet, false, 30, "gadget", 1},
        {"explosion", DamageType::Explosion, false, 30, "gadget", 0},
        {"damage over time", DamageType::DOT, false, 0, "body", 0},
    };
    float x = -8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The spawn point moves 3 m per case, from x = -5 to x = 7, which keeps each zombie clear
        // of the bodies before it.
        Thief* z = Walker({x += 3, 0, 87});
        Engine::World::Step();
        int killed = 0;
        z->AddOnKilled([&] { ++killed; });
        const auto sniper = GamePlayer::FindLocalPlayer();
        ASSERT_NE(sniper, nullptr);
        // The player lives through all the cases, so its counters are compared as differences,
        // while the run's totals are simply cleared.
        const int turretBefore = sniper->turretKills;
        const int killsBefore = sniper->kills();
        run.cash = 0;
        run.xp = 0;
        run.reports.clear();

        DamageDescriptor d = Hit(c.type, z->health, c.headshot);
        z->OnTakeDamage(d);
        EXPECT_EQ(z->health, 0);
        EXPECT_EQ(run.cash, c.cash);
        EXPECT_EQ(run.xp, 3);
        EXPECT_EQ(run.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(sniper->turretKills - turretBefore, c.turretKills);
        EXPECT_EQ(sniper->kills() - killsBefore, 1);
        EXPECT_EQ(killed, 1);
        EXPECT_EQ(z->headShotsReceived, c.headshot ? 1 : 0);
    }
}

TEST_F(ThiefDamageTest, ManyHitsInOneFrameCountTheKillOnce)
{
    Thief* z = Walker({0, 0, 87});
    Engine::World::Step();
    int killed = 0;
    z->AddOnKilled([&] { ++killed; });
    const int killsBefore = GamePlayer::FindLocalPlayer()->kills();
    for (int i = 0; i < 4; ++i)
    {
        // The hits alternate bullet and turret, and each could kill alone. The first, a body shot,
        // decides the score of 7; the second is a turret head shot on a dead zombie and must add
        // neither cash nor a head shot.
        DamageDescriptor d =
            Hit(i % 2 == 0 ? DamageType::Bullet : DamageType::TurretBullet, z->maxHealth, i == 1);
        z->OnTakeDamage(d);
    }
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(run.cash, 7);
    EXPECT_EQ(run.reports, std::vector<std::string>{"body"});
    EXPECT_EQ(GamePlayer::FindLocalPlayer()->kills() - killsBefore, 1);
    EXPECT_EQ(z->headShotsReceived, 0);

    // The body is removed five seconds after the death.
    const Engine::Handle<Thief> handle(z);
    // The two runs bracket the removal: the body is there after 140 frames and gone after 160. The
    // handle turns false once the zombie is destroyed, when the raw pointer must no longer be
    // used.
    Engine::World::RunFrames(140);
    EXPECT_TRUE(handle);
    Engine::World::RunFrames(20);
    EXPECT_FALSE(handle);
}

// The missions hear of every shot that lands and of every kill, by the way it came.
class RecordingMissions final : public KillMissions
{
public:
    // The object is the mission source for exactly as long as it lives, so two of them must not
    // overlap: the end of one would also unhook the other.
    RecordingMissions() { SetSource(this); }
    ~RecordingMissions() override { SetSource(nullptr); }
    void ThiefShot(std::int32_t id) override { events.push_back("shot " + std::to_string(id)); }
    void Headshot(std::int32_t id) override { events.push_back("head " + std::to_string(id)); }
    void ThiefCaught() override { events.push_back("caught"); }
    void ThiefKill() override { events.push_back("kill"); }
    void ThiefKillWithTurret() override { events.push_back("turret"); }
    void ShotFired() override { events.push_back("fired"); }
    void ItemBroken() override { events.push_back("broken"); }
    void ThiefKillWithStatus(const WnX::MissionThiefStatusInfo& info) override
    {
        // The inflicted status comes first, then those the zombie already had: "status 8,0" is an
        // explosion on a frozen zombie.
        std::string text = "status " + std::to_string(static_cast<int>(info.inflictedType));
        for (WnX::MissionThiefStatus s : info.existingStatuses)
        {
            text += "," + std::to_string(static_cast<int>(s));
        }
        events.push_back(text);
    }
    std::vector<std::string> events;
};

TEST_F(ThiefDamageTest, TheMissionsHearOfShotsAndKillsByTheWayTheZombieDied)
{
    // Statuses: 0 freeze, 8 explosion.
    struct Case
    {
        const char* name;
        DamageType type;
        bool headshot;
        bool frozen;
        bool lethal;
        std::vector<std::string> events;  // "{id}" stands for the zombie's participant id
    };
    // The order of events is checked too. A turret kill brings no shot event, and a frozen zombie
    // that is blown up reports two statuses, the freeze it had and the explosion, before the kill
    // itself.
    const Case cases[] = {
        {"body shot", DamageType::Bullet, false, false, true, {"shot {id}", "caught", "kill"}},
        {"head shot",
         DamageType::Bullet,
         true,
         false,
         true,
         {"shot {id}", "head {id}", "caught", "kill"}},
        {"turret", DamageType::TurretBullet, false, false, true, {"turret", "caught", "kill"}},
        {"frozen, blown up",
         DamageType::Explosion,
         false,
         true,
         true,
         {"status 0,0", "status 8,0", "caught", "kill"}},
        {"a wound", DamageType::Bullet, false, false, false, {"shot {id}"}},
        {"a tick", DamageType::FireDOT, false, false, false, {}},
    };
    float x = -8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Thief* z = Walker({x += 3, 0, 87});
        Engine::World::Step();
        if (c.frozen)
        {
            z->state().Set(ThiefFlags::Frozen, true);
            z->ApplyFlags();
        }
        // Created after the freeze is applied, so the list holds what the hit caused and not the
        // freezing. A new one per case also starts with an empty list.
        RecordingMissions missions;
        // The frozen case reduces damage, so the lethal amount has to stay well above the zombie's
        // health.
        DamageDescriptor d = Hit(c.type, c.lethal ? 10000 : 1, c.headshot);
        z->OnTakeDamage(d);
        std::vector<std::string> expected;
        for (std::string e : c.events)
        {
            // The participant id is known only after the spawn, so it is filled in here, on a copy
            // of the table's text.
            if (const auto at = e.find("{id}"); at != std::string::npos)
            {
                e.replace(at, 4, std::to_string(z->_thiefPlayerID));
            }
            expected.push_back(e);
        }
        EXPECT_EQ(missions.events, expected);
    }
}

TEST_F(ThiefDamageTest, SilentKillScoresABodyShotOnce)
{
    Thief* z = Walker({0, 0, 87});
    Engine::World::Step();
    int killed = 0;
    z->AddOnKilled([&] { ++killed; });
    z->KillSilent();
    // The second call finds the zombie dead and must not score, report or notify again.
    z->KillSilent();
    EXPECT_EQ(z->health, 0);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(run.cash, 7);
    EXPECT_EQ(run.xp, 3);
    EXPECT_EQ(run.reports, std::vector<std::string>{"body"});
}

TEST_F(ThiefDamageTest, DeathExplosionsPerFrameStopAfterTheLimitWhateverStepsComeBetween)
{
    Globals::explosiveDamageExplodesEnemies = true;
    Globals::explosiveDamageExplodesEnemiesDelay = 0;
    Globals::maxZombieDeathExplosionsPerFrame = 2;
    // Two killers, with a zombie created between them so that its step runs between the
    // first two deaths and the last two.
    Killer* first = Engine::GameObject::Create("Killer 1")->AddComponent<Killer>();
    Walker({-9, 0, 87});
    Killer* second = Engine::GameObject::Create("Killer 2")->AddComponent<Killer>();
    std::vector<Thief*> victims;
    for (int i = 0; i < 4; ++i)
    {
        victims.push_back(Walker({-5.0f + 3.0f * static_cast<float>(i), 0, 87}));
    }
    Engine::World::RunFrames(3);
    // The amount can be 0 because Killer replaces it with each victim's health.
    DamageDescriptor blast = Hit(DamageType::Explosion, 0);
    blast.effectDirection = {0, 0, 80};
    blast.effectRadius = 5;
    first->damage = blast;
    second->damage = blast;
    // Both lists are filled before the world runs, so all four deaths fall in the same frame.
    first->victims = {victims[0], victims[1]};
    second->victims = {victims[2], victims[3]};
    Engine::World::RunFrames(3);
    for (Thief* v : victims)
    {
        EXPECT_EQ(v->health, 0);
    }
    std::vector<Thief*> sunk;
    std::copy_if(victims.begin(), victims.end(), std::back_inserter(sunk),
                 [](const Thief* v) { return !Exploded(*v); });
    // A limit of 2 gives three bursts and one body left whole, so the count has to go past the
    // limit before a death is refused its explosion.
    ASSERT_EQ(sunk.size(), 1u);
    // The fourth sinks and vanishes instead.
    EXPECT_FLOAT_EQ(sunk[0]->transform()->localScale().x, 1.0f);
    Engine::World::RunFrames(105);
    // The scale was still 1 just after the death; by now the body must have visibly shrunk.
    EXPECT_LT(sunk[0]->transform()->localScale().x, 0.9f);

    // The next frame has its own allowance.
    Thief* later = Walker({4, 0, 90});
    Engine::World::RunFrames(2);
    // One more death, well after the first four: if the count were never reset, this zombie would
    // sink as well.
    first->victims = {later};
    Engine::World::RunFrames(2);
    EXPECT_TRUE(Exploded(*later));
}

TEST_F(ThiefDamageTest, FrozenZombieTakesReducedDamageAndShattersIntoThirteenPieces)
{
    // Set here so that the expected numbers below do not depend on the configured value.
    Globals::frozenDamageMultiplier = 0.5f;
    ASSERT_NE(assets, nullptr);
    Engine::GameObject* ice = Engine::GameObject::CreateTemplate("Ice piece");
    ice->AddComponent<PieceProbe>();
    // One probed template fills all thirteen slots, so the live count equals the number of pieces
    // made, whichever slots they came from.
    for (GameAssets::Prefab* slot :
         {&assets->icePrefabHead, &assets->icePrefabHips, &assets->icePrefabLeftArm,
          &assets->icePrefabLeftForearm, &assets->icePrefabLeftLeg, &assets->icePrefabLeftUpLeg,
          &assets->icePrefabRightArm, &assets->icePrefabRightForearm, &assets->icePrefabRightLeg,
          &assets->icePrefabRightShoulder, &assets->icePrefabRightUpLeg, &assets->icePrefabSpine,
          &assets->icePrefabSpine1})
    {
        *slot = ice;
    }
    Thief* z = Walker({0, 0, 87});
    Engine::World::Step();
    z->state().Set(ThiefFlags::Frozen, true);
    z->ApplyFlags();
    ASSERT_TRUE(z->state().Frozen());

    // Half of 61 is 30.5 and the fraction is dropped, so the zombie loses 30. An odd amount is
    // used to pin down that rounding.
    DamageDescriptor d = Hit(DamageType::Bullet, 61);
    z->OnTakeDamage(d);
    EXPECT_EQ(z->health, z->maxHealth - 30);
    // Twice the remaining health, halved by the multiplier, is exactly enough to kill.
    d = Hit(DamageType::Bullet, 2 * z->health);
    z->OnTakeDamage(d);
    EXPECT_EQ(z->health, 0);
    EXPECT_EQ(PieceProbe::live, 13);
    EXPECT_TRUE(Exploded(*z));
    // The map's operator[] creates a missing entry as 0, so an unrecorded kill fails the
    // comparison and does not throw.
    EXPECT_EQ(GamePlayer::FindLocalPlayer()->killedStates["frozen"], 1);
    // The pieces melt away after eight seconds.
    Engine::World::RunFrames(250);
    EXPECT_EQ(PieceProbe::live, 0);
}

TEST_F(ThiefDamageTest, HeadShotBurstsTheHeadOfAMaskedZombieOnly)
{
    Thief* masked = Walker({-3, 0, 87});
    Thief* bare = Walker({3, 0, 87});
    Engine::World::Step();
    ASSERT_NE(masked->headCollider(), nullptr);
    Engine::GameObject* mask = Engine::GameObject::Create("Mask");
    mask->transform()->SetParent(masked->headBone, false);
    Engine::GameObject* stump = Engine::GameObject::Create("Stump");
    stump->transform()->SetParent(masked->headBone, false);
    // The stump starts hidden; the burst has to switch it on.
    stump->SetActive(false);
    for (Thief* z : {masked, bare})
    {
        // Both zombies are allowed to burst, so this flag alone must not be enough: the bare one
        // keeps its head.
        z->headExplode = true;
    }
    masked->_mask = mask;
    masked->noHeadObject = stump->transform();
    const Engine::Handle<Engine::GameObject> maskHandle(mask);

    for (Thief* z : {masked, bare})
    {
        DamageDescriptor d = Hit(DamageType::Bullet, 1, true);
        // One point of damage leaves both alive, so the lost head is an effect of the hit and not
        // of dying.
        z->OnTakeDamage(d);
        EXPECT_GT(z->health, 0);
    }
    EXPECT_EQ(masked->headCollider(), nullptr);
    EXPECT_FALSE(masked->HasHead());
    EXPECT_FALSE(masked->CanGetLured());
    // With the head gone, the automatic zoom has to aim at the hips.
    EXPECT_EQ(masked->GetAutoZoomRoot(), masked->hipBone);
    EXPECT_TRUE(stump->activeSelf());
    EXPECT_NE(bare->headCollider(), nullptr);
    // The mask is checked after a step, which gives its destruction time to take effect.
    Engine::World::Step();
    EXPECT_FALSE(maskHandle);
}

TEST_F(ThiefDamageTest, SmallZombieDiesFromAnyHeadShot)
{
    Thief* z = Spawn("runner", "ThiefChar_Zombie_small", 0, {0, 0, 87}, 0);
    Engine::World::Step();
    // The same one-point head shot that the larger zombies survive has to kill this one.
    DamageDescriptor d = Hit(DamageType::Bullet, 1, true);
    z->OnTakeDamage(d);
    EXPECT_EQ(z->health, 0);
    // This zombie keeps its kind's shared definition, so the expected cash is read from there.
    EXPECT_EQ(run.cash, Constants::FindZombieDef("runner")->score_headshot);
    EXPECT_EQ(run.reports, std::vector<std::string>{"head"});
}

TEST_F(ThiefDamageTest, CorpseIsRemovedAfterItsTime)
{
    Engine::GameObject* corpse = Engine::GameObject::Create("Corpse");
    corpse->AddComponent<DestroyThiefCorpse>()->destroyTime = 0.5f;
    const Engine::Handle<Engine::GameObject> handle(corpse);
    // The corpse has half a second: it must survive 10 frames and be gone after 20.
    Engine::World::RunFrames(10);
    EXPECT_TRUE(handle);
    Engine::World::RunFrames(10);
    EXPECT_FALSE(handle);
}

// Every health change of a zombie asks for its damage label, with the zombie's kind.
TEST_F(ThiefDamageTest, EveryHealthChangeShowsADamageLabelOfTheZombiesKind)
{
    struct RecordingPopups final : DamagePopupSide
    {
        void ShowPopup(const HealthChangeDescriptor& hpDesc,
                       const Constants::ZombieDef& def) override
        {
            // Stores the health after the hit, the damage dealt, and the head shot score, which
            // serves as a mark of the definition: 500 is set by Walker alone.
            shown.push_back({hpDesc.health, hpDesc.damageDescriptor.amount, def.score_headshot});
        }
        void ShowScorePopup(const HealthChangeDescriptor&, int, bool) override {}
        std::vector<std::array<int, 3>> shown;
    } popups;
    DamagePopupSide::SetSource(&popups);
    Thief* z = Walker({0, 0, 87});
    Engine::World::Step();
    const int full = z->health;
    DamageDescriptor wound = Hit(DamageType::Bullet, 5);
    z->OnTakeDamage(wound);
    DamageDescriptor kill = Hit(DamageType::Bullet, full, true);
    z->OnTakeDamage(kill);
    // The recorder is a local object, so it is unhooked before it goes out of scope; the level and
    // its zombie outlive it.
    DamagePopupSide::SetSource(nullptr);
    // The killing hit asks for the full health although 5 points are already gone. Health stops at
    // 0, but the label still gets the whole amount and not the part that was left.
    const std::vector<std::array<int, 3>> expected = {{full - 5, 5, 500}, {0, full, 500}};
    EXPECT_EQ(popups.shown, expected);
}

}  // namespace

// A blast's event holds the blast's centre where a shot holds its direction: a zombie it kills
// is pushed away from the centre, as hard as a shot pushes, and stays in the world.
TEST_F(ThiefDamageTest, ABlastKillPushesTheBodyAwayFromItsCentre)
{
    // The body has to stay whole, since the push is measured on its ragdoll.
    Globals::explosiveDamageExplodesEnemies = false;
    Thief* z = Walker({20, 0, 87});
    Engine::World::Step();
    z->affectedByForces = false;  // the push of the kill alone

    DamageDescriptor d = Hit(DamageType::Explosion, z->health);
    // The zombie stands at z = 87 and the centre is at z = 84 with the same x, so away from the
    // blast means along positive z.
    d.effectDirection = {20, 0, 84};  // three metres in front of the zombie
    d.hitPoint = z->position();
    d.effectRadius = 5;
    z->OnTakeDamage(d);
    ASSERT_EQ(z->health, 0);
    ASSERT_TRUE(z->ragdoll);
    // The push shows up as velocity once the physics has stepped.
    Engine::World::Step();

    float fastest = 0;
    float away = 0;
    for (const auto& body : z->ragdoll->rigidbodies)
    {
        // Entries can be empty, so they are skipped. The fastest part is taken for both measures,
        // because a push need not move all parts alike.
        if (body)
        {
            fastest = std::max(fastest, glm::length(body->velocity()));
            away = std::max(away, body->velocity().z);
        }
    }
    // The lower bound proves the direction and the upper one the strength: a push in the wrong
    // direction fails the first, one that is far too hard the second.
    EXPECT_GT(away, 0.5f);
    // The old push scaled the centre's distance from the origin (84 m) by the impulse.
    EXPECT_LT(fastest, 60.0f);
}
