// Zombies walking to the van on a built-in level ("Suburbs", with its loading dock's drop, the
// porch's vault and the water tower's zip line), on the virtual clock: cover to cover with
// re-planning at the waypoint ranges, taunts of the drawn times, link crossings by kind,
// fire ticks, electricity jumping between zombies and a stranded zombie killed silently.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/AreaEffectDef.h"
#include "data/GameGlobals.h"
#include "effects/RoundTracerEffect.h"
#include "enemies/OffMeshLinks.h"
#include "enemies/ThiefBot.h"
#include "enemies/ZombieLevel.h"
#include "game/LevelMarkers.h"
#include "platform/engine/Format.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"
#include "platform/render/Renderer.h"
#include "support/ConsoleRecorder.h"

namespace
{
using Constants::GameGlobals;
// The tests count 30 frames to a second, so "30 * 20" below is a limit of 20 s. Times are seen
// only once a frame, which is why this also serves as the tolerance when comparing them.
constexpr float kFrame = 1.0f / 30.0f;
const glm::vec3 kCloseCentral(-4, 0, 87);

float FlatDistance(glm::vec3 a, glm::vec3 b)
{
    // Height is dropped, so a zombie counts as being at the exit even if the marker sits above or
    // below its feet.
    return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

class ZombieRoute : public TestSupport::ZombieLevel
{
protected:
    // Each minimum equals its maximum, so a value drawn between them can only be that number and
    // the tests can compare with it. The base constructor loads the constants first; these
    // assignments come after it and before any zombie is spawned.
    ZombieRoute()
    {
        GameGlobals::minZombieWaypointRange = 3.0f;
        GameGlobals::maxZombieWaypointRange = 3.0f;
        GameGlobals::minTimeBetweenZombieTaunts = 4.0f;
        GameGlobals::maxTimeBetweenZombieTaunts = 4.0f;
        GameGlobals::minTimeZombieTauntsDuration = 1.5f;
        GameGlobals::maxTimeZombieTauntsDuration = 1.5f;
    }
    // Null when the zombie's controller is not a bot, so callers assert the result before using
    // it. The zombie itself must not be null.
    ThiefBot* Bot(Thief* z) { return dynamic_cast<ThiefBot*>(z->thiefController); }
    std::string Name(const GameFlow::CoverPoint* p)
    {
        return p != nullptr ? p->gameObject()->name() : "none";
    }
    // Builds an area effect without a game data table. Fire takes `damage` at each tick and
    // `frequency` as its rhythm, with 0 meaning no ticks; for electricity `custom` is the reach in
    // metres of a jump. The definition is shared, so a test can apply the very same one twice.
    static std::shared_ptr<Constants::AreaEffectDef> Effect(AreaEffectType type, float duration,
                                                            float frequency, int damage,
                                                            float custom)
    {
        auto def = std::make_shared<Constants::AreaEffectDef>();
        def->type = type;
        def->duration = duration;
        def->frequency = frequency;
        def->damageParam = damage;
        def->damageType = DamageType::FireDOT;
        def->custom = custom;
        return def;
    }
};

TEST_F(ZombieRoute, CoverToCoverRePlanningAtTheRangesTauntingForTheDrawnTimes)
{
    // Zombies walk only in the play state, so it is entered before the spawn; the one step
    // afterwards lets the bot start and choose its first cover.
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    ASSERT_NE(z, nullptr);
    Engine::World::Step();
    ThiefBot* bot = Bot(z);
    ASSERT_NE(bot, nullptr);
    Note("spawned at CloseCentralSpawn1 heading for " + Name(bot->botNextCover));

    struct Replan
    {
        std::string from;
        float distance;
        float limit;
    };
    std::vector<Replan> replans;
    std::vector<std::pair<float, float>> taunts;  // start, end
    GameFlow::CoverPoint* heading = bot->botNextCover;
    // The first leg is held against 5 m, not the pinned 3 m. From the first re-plan on, the limit
    // is read from the bot.
    float limit = 5.0f;
    bool taunting = false;
    float runningSince = Now();
    // Ends when the bot is heading for an exit and stands within 1 m of it, or after 7200 frames
    // (240 s). Both endings leave the loop the same way, so the assertions after it tell which one
    // happened.
    for (int frame = 0;
         frame < 30 * 240 && !(heading != nullptr && heading->IsExit() &&
                               FlatDistance(z->position(), heading->transform()->position()) < 1);
         ++frame)
    {
        // The bot re-plans during the step and may walk in it too, so the distance is measured
        // from where the zombie stood before the step.
        const glm::vec3 before = z->position();
        Engine::World::Step();
        if (bot->botNextCover != heading)
        {
            const float d = glm::distance(before, heading->transform()->position());
            // The old cover and its limit are recorded before both are replaced, since the
            // distance belongs to the leg just finished.
            replans.push_back({Name(heading), d, limit});
            Note(Engine::Format("within {0:F2} m of {1}: on to {2}", d, Name(heading),
                                Name(bot->botNextCover)));
            heading = bot->botNextCover;
            // The bot keeps its range squared: a stored 9 gives the 3 m checked below.
            limit = std::sqrt(bot->zombieChangeDestinationDistSqr);
        }
        // Only changes of the flag matter. It is taken as false at the start, so the first change
        // opens a taunt and the list is not empty when an end is written to its last entry.
        if (z->inTaunt != taunting)
        {
            taunting = z->inTaunt;
            if (taunting)
            {
                // An end of -1 marks a taunt still going on; if the walk ends during one, it stays
                // that way.
                taunts.push_back({Now(), -1});
                Note(Engine::Format("taunts after {0:F3} s of running", Now() - runningSince));
            }
            else
            {
                taunts.back().second = Now();
                runningSince = Now();
                Note("runs on");
            }
        }
    }
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->IsExit());
    EXPECT_LT(FlatDistance(z->position(), heading->transform()->position()), 1.0f);
    Note("reached the exit by the van");

    // From the spawn point to its cover, on through the gate (and perhaps the pickup).
    ASSERT_GE(replans.size(), 2u);
    EXPECT_EQ(replans.front().limit, 5.0f);
    for (const Replan& r : replans)
    {
        SCOPED_TRACE(r.from);
        EXPECT_LE(r.distance, r.limit + 1e-3f);
        // For a limit of 3 m the distance must lie above 2.8 m and at most 3.001 m: a re-plan
        // outside the range fails, and so does one that comes several frames late.
        EXPECT_GT(r.distance, r.limit - 0.2f);  // one frame of walking inside the range
    }
    // Starts at the second entry because the first leg has the 5 m limit.
    for (std::size_t i = 1; i < replans.size(); ++i)
    {
        EXPECT_EQ(replans[i].limit, 3.0f);
    }
    // Every taunt lasts its drawn 1.5 s; the next is due 4 s of running later, started at the
    // taunt routine's next look (every 0.3 s).
    ASSERT_GE(taunts.size(), 2u);
    // Only the last taunt can still be open. Its length is skipped, while the gap before it can be
    // checked because the previous taunt has ended.
    for (std::size_t i = 0; i < taunts.size(); ++i)
    {
        if (taunts[i].second >= 0)
        {
            EXPECT_NEAR(taunts[i].second - taunts[i].first, 1.5f, kFrame + 1e-3f) << i;
        }
        if (i > 0)
        {
            const float gap = taunts[i].first - taunts[i - 1].second;
            EXPECT_GE(gap, 4.0f - 1e-3f) << i;
            // The latest allowed start is 4 s of running, plus 0.3 s until the routine looks
            // again, plus two frames for seeing the end and the start: about 4.37 s.
            EXPECT_LE(gap, 4.3f + 2 * kFrame) << i;
        }
    }
}

TEST_F(ZombieRoute, EachLinkIsCrossedByItsKindAndLandsOnTheMesh)
{
    Play();
    struct Case
    {
        const char* name;
        glm::vec3 at;
        OffMeshLinkCurvesType kind;
        int liftFrames;  // frames on the link before it leaves the ground
    };
    // Each zombie starts on a raised spot, 1 to 6 m up, whose way to the van leads over the link
    // being tested.
    const Case cases[] = {
        {"dock drop", {-75, 2, 70}, OffMeshLinkCurvesType::Drop2m, 5},
        {"porch vault", {-75, 1, 20}, OffMeshLinkCurvesType::Vault1m, 2},
        {"tower zip line", {75, 6, 70}, OffMeshLinkCurvesType::Zipline, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, c.at, 180.0f);
        ASSERT_NE(z, nullptr);
        Engine::World::Step();
        ThiefController* ctl = z->thiefController;
        ASSERT_NE(ctl, nullptr);
        // A link state of 1 means the zombie is on the link and 0 that it is off it again; the
        // whole crossing is followed through these two values.
        ASSERT_TRUE(Engine::World::RunUntil([&] { return ctl->linkState == 1; }, 30 * 20));
        const float entered = Now();
        EXPECT_EQ(z->linkCurvesType, c.kind);
        EXPECT_TRUE(z->agentMode == AgentMode::Disabled);
        Note(Engine::Format("{0}: on the link, kind {1}", c.name, static_cast<int>(c.kind)));
        int frames = 0;
        // Counts the steps spent on the link before lift-off. The cap of 30 keeps a zombie that
        // never lifts from hanging the test; the comparison below then fails instead.
        while (!ctl->linkCanLift && frames < 30)
        {
            Engine::World::Step();
            ++frames;
        }
        EXPECT_EQ(frames, c.liftFrames);
        const float lifted = Now();
        Note(Engine::Format("{0}: lifts after {1:F3} s", c.name, lifted - entered));
        bool askedForLanding = false;
        // Copied while the crossing is under way, because it is compared with the zombie's
        // position after the link state has gone back to 0.
        const glm::vec3 target = ctl->linkTargPos;
        ASSERT_TRUE(Engine::World::RunUntil(
            [&]
            {
                // The landing is asked for while the zombie is still on the link, by setting the
                // new link type to Auto. That may be visible for a few frames only, so the
                // condition remembers it once seen.
                askedForLanding =
                    askedForLanding ||
                    (ctl->linkState == 1 && z->newLinkType == OffMeshLinkCurvesType::Auto);
                return ctl->linkState == 0;
            },
            30 * 10));
        Note(Engine::Format("{0}: landed {1:F3} s after lift-off", c.name, Now() - lifted));
        EXPECT_TRUE(askedForLanding);
        // The landing tolerance is a squared distance of 0.1, about 0.32 m.
        EXPECT_LT(glm::distance(z->position(), target), std::sqrt(0.1f) + 1e-3f);
        EXPECT_LT(target.y, 0.5f);  // on the ground below
        // It walks on from the landing, on the ground.
        const glm::vec3 landed = z->position();
        // Ten frames are a third of a second. More than 0.05 m shows that it walks again, less
        // than 0.5 m that it was not thrown to another place when its agent came back on.
        Engine::World::RunFrames(10);
        EXPECT_GT(glm::distance(z->position(), landed), 0.05f);
        EXPECT_LT(glm::distance(z->position(), landed), 0.5f);
        EXPECT_TRUE(ctl->agent->enabled());
        EXPECT_TRUE(ctl->agent->isOnNavMesh());
        EXPECT_TRUE(z->IsAlive());
        EXPECT_EQ(z->linkType, OffMeshLinkCurvesType::Auto);
        EXPECT_LT(z->position().y, 0.5f);
    }
}

TEST_F(ZombieRoute, FireTicksOnceASecondAndARepeatOnlyRestartsItsDuration)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    ASSERT_NE(z, nullptr);
    Engine::World::RunFrames(5);
    // Enough health that the ticks cannot kill the zombie, which would end the effect early.
    z->health = z->maxHealth = 1000;
    const auto fire = Effect(AreaEffectType::Fire, 3.5f, 1.0f, 10, 0);
    ASSERT_TRUE(z->thiefController->OnAreaEffectEnter(fire, z->position()));
    const float lit = Now();
    std::vector<float> ticks;
    int last = z->health;
    for (int frame = 0; frame < 30 * 6; ++frame)
    {
        Engine::World::Step();
        if (z->health != last)
        {
            ticks.push_back(Now() - lit);
            Note(Engine::Format("fire tick: {0} health", z->health));
            last = z->health;
        }
        // Frame 45 is the 46th step, about 1.53 s after lighting. The fire then lasts until about
        // 5.03 s, giving ticks near 0, 1, 2, 3, 4 and 5 s; a single fire of 3.5 s would give only
        // four.
        if (frame == 45)  // a second fire 1.5 s in
        {
            EXPECT_TRUE(z->state().Burned());
            EXPECT_TRUE(z->thiefController->OnAreaEffectEnter(fire, z->position()));
            // The repeat is merged into the running effect; a second entry would burn the zombie
            // twice over.
            EXPECT_EQ(z->effects.size(), 1u);
        }
    }
    // Ticks at the first aged frame, then each whole second, until 1.5 + 3.5 s have passed.
    ASSERT_EQ(ticks.size(), 6u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
    {
        // The expected times keep counting from the first fire, so a repeat that shifted the
        // rhythm by its own 1.53 s would fail here.
        EXPECT_NEAR(ticks[i], kFrame + static_cast<float>(i), kFrame + 1e-3f) << i;
    }
    EXPECT_TRUE(z->effects.empty());
    EXPECT_FALSE(z->state().Burned());

    // Without a frequency there is no damage at all.
    const int before = z->health;
    z->thiefController->OnAreaEffectEnter(Effect(AreaEffectType::Fire, 2, 0, 10, 0), z->position());
    // 90 frames are 3 s, longer than the effect's 2 s, so its whole life is covered.
    Engine::World::RunFrames(90);
    EXPECT_EQ(z->health, before);
}

TEST_F(ZombieRoute, ElectricityJumpsToOneZombieAFrameWithinItsRadius)
{
    // Not in play: the zombies stand where they were put.
    Thief* a = Spawn("walker", "ThiefChar_maleZombie", 0, {-40, 0, 70}, 0.0f);
    Thief* b = Spawn("walker", "ThiefChar_maleZombie", 0, {-36, 0, 70}, 0.0f);
    Thief* d = Spawn("walker", "ThiefChar_maleZombie", 0, {-40, 0, 74}, 0.0f);
    Thief* c = Spawn("walker", "ThiefChar_maleZombie", 0, {-44.01f, 0, 70}, 0.0f);
    ASSERT_TRUE(a && b && c && d);
    Engine::World::RunFrames(2);
    // The distance must be exactly 4 m, since the case tests that the edge of the radius still
    // counts. Had the spawn shifted a zombie slightly, the results below would mean nothing.
    ASSERT_EQ(glm::distance(a->position(), b->position()), 4.0f);
    ASSERT_GT(glm::distance(a->position(), c->position()), 4.0f);
    const auto zap = Effect(AreaEffectType::Electric, 5, 0, 0, 4.0f);
    ASSERT_TRUE(a->thiefController->OnAreaEffectEnter(zap, a->position()));
    std::map<Thief*, int> zappedAt;
    // Ten frames leave time for chains as well. The struck zombies cannot pass it on to `c`
    // either: it is 8.01 m from `b` and about 5.7 m from `d`.
    for (int frame = 1; frame <= 10; ++frame)
    {
        Engine::World::Step();
        for (Thief* z : {b, c, d})
        {
            // Only the first frame with an effect is kept. `b` and `d` are equally far from `a`,
            // yet are struck one frame apart, which shows the limit of one jump a frame.
            if (!zappedAt.count(z) && !z->effects.empty())
            {
                zappedAt[z] = frame;
                Note(Engine::Format("{0} zapped in frame {1}", z->name(), frame));
            }
        }
    }
    ASSERT_TRUE(zappedAt.count(b));
    ASSERT_TRUE(zappedAt.count(d));
    EXPECT_EQ(zappedAt[b], 1);
    EXPECT_EQ(zappedAt[d], 2);
    EXPECT_FALSE(zappedAt.count(c)) << "4.01 m is out of reach";
}

TEST_F(ZombieRoute, TheElectricRicochetDrawsItsTracerFromTheZappedZombieToTheNext)
{
    GameAssets* assets = LoadAssets();
    ASSERT_NE(assets, nullptr);
    // A small stand-alone template takes the place of the asset set's ricochet, so the drawn line
    // can be read back. It is set before the zap because the jump spawns it.
    Engine::GameObject* spark = Engine::GameObject::CreateTemplate("Zap ricochet");
    spark->AddComponent<Render::LineRenderer>();
    spark->AddComponent<RoundTracerEffect>();
    assets->zapRicochetPrefab = spark;
    Thief* a = Spawn("walker", "ThiefChar_maleZombie", 0, {-40, 0, 70}, 0.0f);
    Thief* b = Spawn("walker", "ThiefChar_maleZombie", 0, {-37, 0, 70}, 0.0f);
    ASSERT_TRUE(a && b);
    Engine::World::RunFrames(2);
    const auto zap = Effect(AreaEffectType::Electric, 5, 0, 0, 4.0f);
    ASSERT_TRUE(a->thiefController->OnAreaEffectEnter(zap, a->position()));
    Engine::World::Step();
    ASSERT_FALSE(b->effects.empty());

    const RoundTracerEffect* tracer = nullptr;
    std::vector<Engine::GameObject*> roots;
    Engine::SceneManager::GetActiveScene().GetRootGameObjects(roots);
    for (Engine::GameObject* go : roots)
    {
        // The spawned copy's name starts with the template's name but may carry a suffix, so only
        // the beginning is compared.
        if (go->name().starts_with("Zap ricochet"))
        {
            tracer = go->GetComponent<RoundTracerEffect>();
        }
    }
    ASSERT_NE(tracer, nullptr);
    const auto* line = tracer->GetComponent<Render::LineRenderer>();
    ASSERT_EQ(line->positionCount(), 2);
    // From the next zombie's hips back to the zapped one's, with no adjustment.
    EXPECT_EQ(line->GetPosition(0), b->hipBone->position());
    EXPECT_EQ(line->GetPosition(1), a->hipBone->position());
    EXPECT_TRUE(tracer->tweening());
}

TEST_F(ZombieRoute, AZombieStrandedOffTheMeshIsKilledSilentlyAndNothingElseIsTouched)
{
    Play();
    Thief* stranded = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    Thief* other = Spawn("walker", "ThiefChar_maleZombie", 0, {4, 0, 90}, 180.0f);
    ASSERT_TRUE(stranded && other);
    Engine::World::RunFrames(30);
    // Recording starts after the level set-up and the spawns, so only what the stranding logs is
    // checked.
    TestSupport::ConsoleRecorder console;
    Nav::NavMeshAgent* agent = stranded->thiefController->agent;
    stranded->transform()->SetPosition({500, 0, 500});
    // Moving the transform alone leaves the agent as it was; switching it off and on makes it look
    // for the mesh at the new position, where there is none.
    agent->SetEnabled(false);
    agent->SetEnabled(true);
    ASSERT_FALSE(agent->isOnNavMesh());
    // Taken before the step, so the other zombie's walk is measured over 31 frames in all.
    const glm::vec3 otherAt = other->position();
    Engine::World::Step();
    Note("pushed off the mesh");
    EXPECT_FALSE(stranded->IsAlive());
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Log, "Found a stuck zombie at (500"));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Log, "Killing it."));
    for (const auto& line : console.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
    // The dead zombie stays in the level for another second, to show that its body far from the
    // mesh raises no obstacle warning and that the other one walks on.
    Engine::World::RunFrames(30);
    EXPECT_TRUE(stranded->agentMode == AgentMode::Disabled);
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Warning, "[Nav] obstacle"));
    EXPECT_TRUE(other->IsAlive());
    EXPECT_GT(glm::distance(other->position(), otherAt), 0.5f);
}

// A zombie whose agent was off (knocked down) and which came to rest where no agent can stand,
// sunk under the floor, cannot walk on: it is killed like a stranded one instead of waiting
// there for ever.
TEST_F(ZombieRoute, AZombieComingToRestUnderTheFloorIsKilledAsStranded)
{
    Play();
    Thief* sunk = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    ASSERT_NE(sunk, nullptr);
    Engine::World::RunFrames(30);
    TestSupport::ConsoleRecorder console;
    // Switching the agent off through the controller puts the zombie in the state of one knocked
    // down, without needing a hit and its animation.
    sunk->thiefController->SetAgentMode(AgentMode::Disabled);
    ASSERT_FALSE(sunk->thiefController->agent->enabled());
    sunk->transform()->SetPosition(kCloseCentral + glm::vec3(0, -4, 0));
    Engine::World::RunFrames(5);
    Note("came to rest under the floor");
    EXPECT_FALSE(sunk->IsAlive());
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Log, "Found a stuck zombie at"));
    for (const auto& line : console.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
}

TEST_F(ZombieRoute, APassageHidesTheZombieOnItsHolderAndLetsItWalkOnAtTheExit)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    ASSERT_NE(z, nullptr);
    Engine::World::RunFrames(30);
    Engine::GameObject* holder = Engine::GameObject::Create("Lift");
    auto* passenger = z->gameObject()->GetComponent<GameFlow::ShortcutPassenger>();
    ASSERT_NE(passenger, nullptr);
    passenger->StartShortcut(holder);
    // The passage takes hold over the next frame, so everything is checked only after a step; the
    // same goes for its end below.
    Engine::World::Step();
    EXPECT_TRUE(z->inShortcut);
    EXPECT_TRUE(z->IsDamageImmune());
    EXPECT_TRUE(z->agentMode == AgentMode::Disabled);
    EXPECT_EQ(z->transform()->parent(), holder->transform());
    EXPECT_TRUE(z->state().HideWholeBody());
    // Carried along, it neither walks nor re-plans.
    const glm::vec3 at = z->position();
    Engine::World::RunFrames(30);
    // Exact equality holds because the zombie hangs on a holder that does not move and its own
    // agent is off.
    EXPECT_EQ(z->position(), at);

    // The zombie is the holder's child, so moving the holder brings it to the exit. This must come
    // before the passage ends, as the zombie is let go where it then is.
    holder->transform()->SetPosition({0, 0, -40});  // the exit side, on the mesh
    passenger->EndShortcut(nullptr);
    Engine::World::Step();
    EXPECT_FALSE(z->inShortcut);
    EXPECT_FALSE(z->IsDamageImmune());
    EXPECT_EQ(z->transform()->parent(), nullptr);
    EXPECT_FALSE(z->state().HideUpperBody() || z->state().HideLowerBody());
    const glm::vec3 out = z->position();
    Engine::World::RunFrames(30);
    EXPECT_TRUE(z->thiefController->agent->isOnNavMesh());
    EXPECT_GT(glm::distance(z->position(), out), 0.3f);
}

TEST_F(ZombieRoute, WhoMayTauntAndWhatTheKillAndReviveEventsDo)
{
    Play();
    Thief* walker = Spawn("walker", "ThiefChar_maleZombie", 0, kCloseCentral, 180.0f);
    Thief* brute = Spawn("brute", "ThiefChar_Zombie_big", 0, {4, 0, 90}, 180.0f);
    ASSERT_TRUE(walker && brute);
    Engine::World::RunFrames(2);
    ThiefBot* w = Bot(walker);
    ThiefBot* b = Bot(brute);
    ASSERT_TRUE(w && b);
    EXPECT_TRUE(w->CanTaunt());
    // Without a chapter that allows it, a big zombie never taunts; hurt, not at all.
    EXPECT_FALSE(b->CanTaunt());
    // Each flag is cleared again and the zombie shown to be able to taunt, so the next flag is
    // tried alone.
    for (ThiefFlags busy : {ThiefFlags::AttackVan, ThiefFlags::AttackBarricade})
    {
        walker->state().Set(busy, true);
        Engine::World::Step();
        EXPECT_FALSE(w->CanTaunt()) << static_cast<std::uint64_t>(busy);
        walker->state().Set(busy, false);
        Engine::World::Step();
        EXPECT_TRUE(w->CanTaunt());
    }

    // Only what the zombie is working on holds it; the bare work flag does not.
    EXPECT_TRUE(w->CanAct());
    walker->state().Set(ThiefFlags::Work, true);
    Engine::World::Step();
    EXPECT_TRUE(w->CanAct());
    // The work flag is still set here; it is the preparation state added to it that stops the
    // zombie from acting.
    walker->state().SetPrepState(ThiefPrepState::PrepCarrySafe);
    Engine::World::Step();
    EXPECT_FALSE(w->CanAct());
    walker->state().SetPrepState(ThiefPrepState::None);
    walker->state().Set(ThiefFlags::Work, false);
    Engine::World::Step();
    EXPECT_TRUE(w->CanAct());

    // A kill stops the bot's routines; a revival starts them over.
    ASSERT_TRUE(w->_tauntRoutine.running());
    // Only the event is raised: the zombie takes no damage, so what changes is the work of the
    // listeners. The revival callbacks are likewise called by hand.
    walker->RaiseOnKilled();
    EXPECT_FALSE(w->_tauntRoutine.running());
    EXPECT_EQ(w->botState, ThiefBot::State::Running);
    for (const auto& revived : walker->OnThiefRevived)
    {
        revived();
    }
    EXPECT_TRUE(w->_tauntRoutine.running());
}

TEST_F(ZombieRoute, LongZipLinesSlowDownAndTheExitDiveLandsAtItsVeryEnd)
{
    // A platform with three one-way links off it: zip lines of squared length 3000 and 1000
    // and a dive whose end is a little above the far floor.
    const auto floor = [](float x0, float z0, float x1, float z1)
    {
        return Nav::BuildSource{
            {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}, {0, 1, 2, 0, 2, 3}, 0};
    };
    const float far3000 = std::sqrt(3000.0f);
    const float far1000 = std::sqrt(1000.0f);
    const Nav::BuildSource floors[] = {floor(-4, -4, 4, 4), floor(-4, 50, 4, 60),
                                       floor(30, -4, 40, 4), floor(-60, -4, -50, 4)};
    // The ends fall on the other floors: 3 + 54.77 = 57.77 lies between 50 and 60, and 3 + 31.62 =
    // 34.62 between 30 and 40. The floors do not touch, so a link is the only way across.
    const Nav::LinkDef links[] = {
        {{0, 0, 3}, {0, 0, 3 + far3000}, 4, false, {}},
        {{3, 0, 0}, {3 + far1000, 0, 0}, 4, false, {}},
        {{-3, 0, 0}, {-55, 0.35f, 0}, 9, false, {}},
    };
    // Replaces the level's own mesh, so it must be done before a zombie is spawned on it.
    ASSERT_TRUE(Nav::NavMesh::Bake(floors, links));
    // Taunts are put off to 100 s so that none interrupts a crossing; this overrides the 4 s set
    // by the fixture.
    GameGlobals::minTimeBetweenZombieTaunts = GameGlobals::maxTimeBetweenZombieTaunts = 100;
    Play();
    struct Case
    {
        const char* name;
        glm::vec3 goal;
    };
    std::vector<float> firstSteps;
    for (const Case& c :
         {Case{"zip 3000", {0, 0, 55}}, Case{"zip 1000", {36, 0, 0}}, Case{"dive", {-52, 0, 0}}})
    {
        SCOPED_TRACE(c.name);
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 0}, 0.0f);
        ASSERT_NE(z, nullptr);
        Engine::World::RunFrames(2);  // the bot has started and set off for its cover
        ThiefController* ctl = z->thiefController;
        // Given after the bot has chosen its own way, so that this goal replaces the bot's and not
        // the other way round.
        ctl->SetDestinationOnNavMesh(c.goal, "test");
        ASSERT_TRUE(Engine::World::RunUntil([&] { return ctl->linkState == 1; }, 30 * 20));
        ASSERT_TRUE(Engine::World::RunUntil([&] { return ctl->linkCanLift; }, 30));
        // At lift-off the link time is the share of the way covered by the first step alone, which
        // makes the two zip lines comparable.
        firstSteps.push_back(z->linkTime);
        Note(Engine::Format("{0}: first step {1:F5} of the way, landing at {2:F2},{3:F2},{4:F2}",
                            c.name, z->linkTime, ctl->linkTargPos.x, ctl->linkTargPos.y,
                            ctl->linkTargPos.z));
        if (std::string(c.name) == "dive")
        {
            // The landing keeps the link's own height of 0.35 and is not pulled down to the floor
            // at 0.
            EXPECT_EQ(ctl->linkTargPos, glm::vec3(-55, 0.35f, 0));
        }
        Engine::World::RunUntil([&] { return ctl->linkState == 0; }, 30 * 20);
        // Removed before the next case, so that each zombie starts from an empty platform.
        Engine::Destroy(z->gameObject());
        Engine::World::Step();
    }
    ASSERT_EQ(firstSteps.size(), 3u);
    // The longer line is only 1.73 times as long, so at equal speed its first step would be 1/1.73
    // of the other's; half shows that the zombie also travels more slowly on it.
    EXPECT_NEAR(firstSteps[0], firstSteps[1] / 2, 1e-5f);
}

// The links' curves are the level asset set's file; a set naming a file that is not there
// keeps the built-in curves, logged.
TEST_F(ZombieRoute, TheLinkCurvesAreReadFromTheLevelAssetSetsFile)
{
    GameAssets* assets = LoadAssets();
    ASSERT_NE(assets, nullptr);
    ASSERT_EQ(assets->offmeshLinkCurves, "data/OffMeshLinkCurves.assets");
    // Hides the fixture's level controller of the same name within this test.
    const OffMeshLinkCurvesAsset& level = OffMeshLinkCurvesAsset::Level();
    EXPECT_NE(&level, &OffMeshLinkCurvesAsset::BuiltIn());
    EXPECT_EQ(&OffMeshLinkCurvesAsset::Level(), &level);  // read once
    // The file holds the same zip line speeds as the built-in set, so only the differing addresses
    // above show that the curves came from the file.
    EXPECT_EQ(level.zipline.speed.keys, OffMeshLinkCurvesAsset::BuiltIn().zipline.speed.keys);

    const std::string file = assets->offmeshLinkCurves;
    assets->offmeshLinkCurves = "data/NoSuchLinkCurves.assets";
    TestSupport::ConsoleRecorder console;
    const OffMeshLinkCurvesAsset& missing = OffMeshLinkCurvesAsset::Level();
    // The name is put back right after the read, before the checks, so the asset set is whole
    // again whatever they find.
    assets->offmeshLinkCurves = file;
    EXPECT_TRUE(console.ContainsError("no file data/NoSuchLinkCurves.assets"));
    EXPECT_EQ(missing.vault1m.height.keys, OffMeshLinkCurvesAsset::BuiltIn().vault1m.height.keys);
}

}  // namespace
