/*
 * Checks zombies first on their own and then on a level, together with two helpers they meet: the
 * companion that switches objects from clip events, and the walker that carries things along a
 * line of points. The fixture without a level instantiates a template, fills in its kind and
 * health by hand and queries it without stepping the world. The level fixture goes through the
 * real spawn, where the first step starts the zombie and gives it its controller. After that,
 * setters queue flags, a pass applies them, and the queries and effects follow from the applied
 * state. Many tests therefore spawn, step, act, step again and only then read.
 */
#include "effects/AreaEffectVFX.h"
#include "enemies/Thief.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/GameGlobals.h"
#include "data/ZombieDefs.h"
#include "effects/AudioController.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefOnOff.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/ZombieLevel.h"
#include "game/DamageDescriptor.h"
#include "game/GameAssets.h"
#include "platform/audio/Audio.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/SplineWalker.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "support/FreshWorld.h"

namespace
{
using Affliction = ThiefAffliction::Affliction;
// The template test walks this list, so a new template is covered only once it is named here.
constexpr const char* kTemplates[] = {"ThiefChar_maleZombie", "ThiefChar_female_Zombie",
                                      "ThiefChar_Zombie_small", "ThiefChar_Zombie_big",
                                      "ThiefChar_Zombie_loot"};

// Zombies without a level: their queries, speeds and head, and the template files.
class ThiefTest : public TestSupport::FreshWorld
{
protected:
    // The types are registered before any template is instantiated, and the constants are loaded
    // before Make looks up a kind. The pawn set is static, so it is set up again before and after
    // each test to keep one test's zombies out of the next.
    ThiefTest()
    {
        GameFlow::RegisterComponentTypes();
        ThiefTemplates::RegisterThiefTypes();
        Constants::Load();
        Pawn::InitializeSet();
    }
    ~ThiefTest() override { Pawn::InitializeSet(); }

    // Builds every kind on the same male template, so differences between kinds come from their
    // definitions alone. No spawn data is involved, which is why definition and health are filled
    // in here. The kind must exist, as its definition is read at once.
    Thief* Make(const char* kind, glm::vec3 at = glm::vec3(0.0f))
    {
        Engine::GameObject* go = Engine::Instantiate(ThiefTemplates::Find("ThiefChar_maleZombie"));
        go->transform()->SetPosition(at);
        Thief* t = go->GetComponent<Thief>();
        t->_zombieDef = Constants::FindZombieDef(kind);
        t->health = t->maxHealth = t->_zombieDef->health;
        return t;
    }
};

TEST_F(ThiefTest, MovementSpeedFollowsTheFlagsTheKindAndTheHurtBigZombie)
{
    const float walker = Constants::FindZombieDef("walker")->speed;
    const float brute = Constants::FindZombieDef("brute")->speed;
    const float global = Constants::GameGlobals::globalZombieSpeedModifier;
    const float bigRun = Constants::GameGlobals::bigZombieRunMultiplier;
    // With a multiplier of 1 the hurt brute would be as fast as the unhurt one, and the last case
    // would prove nothing.
    ASSERT_NE(bigRun, 1.0f);
    // Boogie and Zapped stop a zombie altogether. Frozen leaves 0.33 of the speed, and RunAtVan on
    // top of it gives three times that, 0.99. Losing health changes the brute's speed but not the
    // walker's.
    struct Case
    {
        const char* kind;
        ThiefFlags flags;
        bool hurt;
        float expected;
    } cases[] = {
        {"walker", ThiefFlags::None, false, walker * global},
        {"walker", ThiefFlags::Boogie, false, 0},
        {"walker", ThiefFlags::Zapped, false, 0},
        {"walker", ThiefFlags::Frozen, false, walker * 0.33f * global},
        {"walker", ThiefFlags::Frozen | ThiefFlags::RunAtVan, false, walker * 0.99f * global},
        {"walker", ThiefFlags::None, true, walker * global},
        {"brute", ThiefFlags::None, false, brute * global},
        {"brute", ThiefFlags::None, true, brute * bigRun * global},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " flags " +
                     std::to_string(static_cast<std::uint64_t>(c.flags)));
        Thief* t = Make(c.kind);
        if (c.hurt)
        {
            // A single point below the maximum already counts as hurt.
            t->health -= 1;
        }
        // The flags are passed in as a state of their own, so no pass over the zombie's queue is
        // needed before asking for the speed.
        ThiefState s(c.flags, ThiefPrepState::None);
        EXPECT_NEAR(t->GetMovementSpeed(s), c.expected, 1e-5f);
    }
}

TEST_F(ThiefTest, ClosestZombieSkipsExclusionsAndNotesEveryAnswer)
{
    // Within a radius of 10 stand the asker at 0, a dead zombie at 1, and live ones at 2 and 5.
    // The one at 20 is out of reach. The dead one would be the nearest if health were not looked
    // at.
    Thief* self = Make("walker");
    Thief* near = Make("walker", {2, 0, 0});
    Thief* far = Make("walker", {5, 0, 0});
    Make("walker", {20, 0, 0});
    Thief* dead = Make("walker", {1, 0, 0});
    dead->health = 0;
    // Each answer is appended to this list by the call itself, so repeating the same call walks
    // outward: 2, then 5, then nothing.
    std::vector<ThiefBase*> excluded;
    EXPECT_EQ(self->GetClosestZombie(10, excluded), near);
    EXPECT_EQ(self->GetClosestZombie(10, excluded), far);
    EXPECT_EQ(self->GetClosestZombie(10, excluded), nullptr);
    EXPECT_EQ(self->GetClosestZombie(10, excluded), nullptr);
    // A search that finds nothing appends a null too, so code that reads the list afterwards must
    // expect null entries.
    EXPECT_EQ(excluded, (std::vector<ThiefBase*>{near, far, nullptr, nullptr}));
}

TEST_F(ThiefTest, BigHeadShowsAtMostFiveAndShrinksBackByTheSameFactor)
{
    Thief* t = Make("walker");
    ASSERT_NE(t->headBone, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        t->SetBigHead(2.0f, true);
    }
    // Three doublings make 8, but the bone shows at most 5. The full 8 is kept beside it, so three
    // halvings lead back to 1. Shrinking from the capped 5 would end at 0.625.
    EXPECT_FLOAT_EQ(t->headScale(), 8.0f);
    EXPECT_FLOAT_EQ(t->headBone->localScale().x, ThiefBase::MAX_HEAD_SCALE);
    EXPECT_TRUE(t->isBigheaded());
    for (int i = 0; i < 3; ++i)
    {
        t->SetBigHead(2.0f, false);
    }
    EXPECT_FLOAT_EQ(t->headScale(), 1.0f);
    EXPECT_FALSE(t->isBigheaded());
    EXPECT_FALSE(console.ContainsError("Shrinking head too many times!"));

    // One shrink more than there were growths. It is logged and the count stays at 0, yet the
    // scale is still halved.
    t->SetBigHead(2.0f, false);
    EXPECT_TRUE(console.ContainsError("Shrinking head too many times!"));
    EXPECT_EQ(t->_bigHeadCount, 0);
    EXPECT_FLOAT_EQ(t->headScale(), 0.5f);
}

TEST_F(ThiefTest, EveryTemplateHasTheRagdollBonesJointedCollidersAndWalkClips)
{
    // Loaded once for all templates, as they are all checked against the clips of this one
    // controller.
    const auto controller = Anim::AnimatorController::Load("thief");
    for (const char* name : kTemplates)
    {
        SCOPED_TRACE(name);
        Engine::GameObject* templ = ThiefTemplates::Find(name);
        ASSERT_NE(templ, nullptr);
        // A second lookup returns the same object, so a change made to a template would reach
        // later users of it.
        EXPECT_EQ(ThiefTemplates::Find(name), templ);
        Thief* thief = templ->GetComponent<Thief>();
        ASSERT_NE(thief, nullptr);
        // The casual scheme's automatic zoom considers every zombie.
        EXPECT_TRUE(thief->triggersAutoZoom);
        ASSERT_FALSE(thief->walkAnims.empty());
        for (const std::string& clip : thief->walkAnims)
        {
            EXPECT_NE(controller->FindClip(clip), nullptr) << clip;
        }
        EXPECT_EQ(thief->colliders.size(), 11u);
        EXPECT_TRUE(std::any_of(thief->colliders.begin(), thief->colliders.end(),
                                [](const Thief::CollidingPart& p) { return p.upperBody; }));

        // The ragdoll is examined on an instance, since its bones, bodies and joints must belong
        // to the copy and not to the template.
        Engine::GameObject* go = Engine::Instantiate(templ);
        Thief* z = go->GetComponent<Thief>();
        ASSERT_TRUE(z->ragdoll);
        ASSERT_EQ(z->ragdoll->bones.size(), 11u);
        for (std::size_t i = 0; i < 11; ++i)
        {
            ASSERT_NE(z->ragdoll->bones[i].transform, nullptr) << i;
            EXPECT_TRUE(z->ragdoll->rigidbodies[i]) << i;
            // Bone 0 is the root of the ragdoll and has no joint to check. Every other bone hangs
            // on the body of a different object.
            if (i > 0)
            {
                ASSERT_TRUE(z->ragdoll->joints[i]) << i;
                const Physics::Rigidbody* parent = z->ragdoll->joints[i]->connectedBody();
                ASSERT_NE(parent, nullptr) << i;
                EXPECT_TRUE(parent->gameObject() != z->ragdoll->bones[i].transform->gameObject());
            }
        }
        for (const Thief::CollidingPart& part : z->colliders)
        {
            ASSERT_TRUE(part.collider);
            // Shows that the copied list points at the instance's own colliders. If it still held
            // the template's, this would fail.
            EXPECT_TRUE(part.collider->gameObject()->transform()->IsChildOf(z->transform()));
            // The material separates head from body: the collider on the object named Head has its
            // own, and the other ten share one.
            const std::string& material = part.collider->sharedMaterialName();
            EXPECT_EQ(material,
                      part.collider->gameObject()->name() == "Head" ? "ZombieHead" : "ZombieFlesh");
        }
    }
}

TEST_F(ThiefTest, TemplateNamesFromTablesStayInsideTheTemplateFolder)
{
    // Find takes a bare name. One with a slash, a backslash or dots in it is refused, even when it
    // merely repeats the folder in front of a known template.
    for (const char* name : {"../scenes/Suburbs", "templates/ThiefChar_maleZombie", "",
                             "/etc/passwd", "..", "ThiefChar_maleZombie\\x"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(ThiefTemplates::Find(name), nullptr);
    }
    EXPECT_TRUE(console.ContainsError("No zombie template may be named '../scenes/Suburbs'"));
    // A well-formed name without a template also gives null, with an error that contains the name.
    EXPECT_EQ(ThiefTemplates::Find("ThiefChar_noSuchZombie"), nullptr);
    EXPECT_TRUE(console.ContainsError("ThiefChar_noSuchZombie"));
}

// Zombies on a level.
class ThiefOnLevel : public TestSupport::ZombieLevel
{
};

// The zombie's own flag setters queue, its queries read what the last pass applied.
TEST_F(ThiefOnLevel, FlagSettersQueueAndQueriesReadTheAppliedFlags)
{
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, {-4, 0, 87}, 0);
    ASSERT_NE(z, nullptr);
    Engine::World::Step();
    // Pairs each setter with its query through member pointers, so that one loop checks the same
    // contract for every flag.
    struct Case
    {
        const char* name;
        void (Thief::*set)(bool);
        bool (Thief::*query)() const;
    };
    // isBombed is overloaded, and the member types of Case pick the right one: the version taking
    // a bool as setter, the const one as query.
    const Case cases[] = {{"frozen", &Thief::SetFrozen, &Thief::isFrozen},
                          {"zapped", &Thief::SetZapped, &Thief::isZapped},
                          {"burned", &Thief::SetBurned, &Thief::isBurned},
                          {"exhausted", &Thief::SetExhausted, &Thief::isExhausted},
                          {"eating", &Thief::SetEatingBrain, &Thief::isEatingBrain},
                          {"taunt", &Thief::SetTaunt, &Thief::isTaunting},
                          {"bombed", &Thief::isBombed, &Thief::isBombed}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        (z->*c.set)(true);
        EXPECT_FALSE((z->*c.query)());  // until the pass
        z->ApplyFlags();
        EXPECT_TRUE((z->*c.query)());
        (z->*c.set)(false);
        // Switching a flag off takes a pass as well. Each case leaves its flag off for the next
        // one.
        z->ApplyFlags();
        EXPECT_FALSE((z->*c.query)());
    }

    // Four setters are queued together, and none of the three queries may change before the pass.
    z->HideUpperBody(true, false);
    z->HideLowerBody(true, false);
    z->SetPickup(false);
    z->SetOffMeshLinkType(OffMeshLinkCurvesType::Vault1m);
    EXPECT_FALSE(z->isInvisible() || z->isWorking() || z->inOffMeshLink());
    z->ApplyFlags();
    EXPECT_TRUE(z->isInvisible());
    EXPECT_TRUE(z->isWorking());
    EXPECT_TRUE(z->inOffMeshLink());
    // Applied flags last only as long as the queue holds them, so clearing it and running a pass
    // drops them. Auto is the link type that counts as being on no link.
    z->ClearQueuedFlags();
    z->SetOffMeshLinkType(OffMeshLinkCurvesType::Auto);
    z->ApplyFlags();
    EXPECT_FALSE(z->isInvisible() || z->isWorking() || z->inOffMeshLink());
}

// The taunt's voice plays on the zombie while it taunts in cover and stops when it ends.
TEST_F(ThiefOnLevel, ATauntIsVoicedOnTheZombieUntilItEnds)
{
    AudioController* audio = AudioController::FindOrLoad();
    ASSERT_NE(audio, nullptr);
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, {-4, 0, 87}, 0);
    ASSERT_NE(z, nullptr);
    // Without this sound on the template there would be nothing to play, and the test would fail
    // further down for a less obvious reason.
    ASSERT_TRUE(z->tauntFoley);
    Engine::World::Step();
    // -1 stands for no source in use.
    EXPECT_EQ(z->maskFoleySource, -1);
    // The same step applies the queued flag and starts the voice.
    z->SetTaunt(true);
    Engine::World::Step();
    const Audio::Source* voice = audio->GetSource(z->maskFoleySource);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->priority, Thief::TAUNT_SOUND_PRIORITY);
    EXPECT_EQ(voice->clip->name(), "zombie_taunt");

    // Kept because the zombie resets its own field to -1. Looking up the old number afterwards
    // shows that the source was really given up and not just forgotten.
    const int cookie = z->maskFoleySource;
    z->SetTaunt(false);
    Engine::World::RunFrames(2);
    EXPECT_EQ(z->maskFoleySource, -1);
    EXPECT_EQ(audio->GetSource(cookie), nullptr);
}

// Riding a zip line carries the level's zip-line sound along; leaving the line fades it out
// where the zombie left it, and the sound goes back to the pool once silent.
TEST_F(ThiefOnLevel, AZipLineRideIsHeardUntilTheZombieLeavesTheLine)
{
    ASSERT_NE(AudioController::FindOrLoad(), nullptr);
    GameAssets* assets = LoadAssets();
    ASSERT_NE(assets, nullptr);
    ASSERT_TRUE(assets->zipLineSFX);
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, {-4, 0, 87}, 0);
    ASSERT_NE(z, nullptr);
    Engine::World::Step();
    z->SetOffMeshLinkType(OffMeshLinkCurvesType::Zipline);
    Engine::World::Step();
    // The plain pointer lets the test follow the sound after the zombie has let go of it.
    SpotEffectWithFade* ride = z->zipLineSFX.get();
    ASSERT_NE(ride, nullptr);
    // As a child of the zombie the sound moves with it for the length of the ride.
    EXPECT_EQ(ride->transform()->parent(), z->transform());
    ASSERT_EQ(ride->cues.size(), 1u);
    EXPECT_TRUE(ride->cues[0].fadeIn);

    z->SetOffMeshLinkType(OffMeshLinkCurvesType::Auto);
    Engine::World::Step();
    EXPECT_FALSE(z->zipLineSFX);
    // Without a parent the sound stays where the line was left. It remains active, because an
    // inactive object could not finish its fade.
    EXPECT_EQ(ride->transform()->parent(), nullptr);
    EXPECT_FALSE(ride->cues[0].fadeIn);
    EXPECT_TRUE(ride->gameObject()->activeSelf());
    Engine::World::RunFrames(30);  // past the cue's fade-out
    EXPECT_FALSE(ride->gameObject()->activeSelf());

    // A rider taken off the level mid-ride leaves its sound to fade out on its own.
    z->SetOffMeshLinkType(OffMeshLinkCurvesType::Zipline);
    Engine::World::Step();
    SpotEffectWithFade* second = z->zipLineSFX.get();
    ASSERT_NE(second, nullptr);
    // Switching off the zombie would silence its children too, so the sound has to be detached
    // within this call. No step is run before the checks, and activeInHierarchy would be false if
    // the sound were still attached.
    z->gameObject()->SetActive(false);
    EXPECT_FALSE(z->zipLineSFX);
    EXPECT_EQ(second->transform()->parent(), nullptr);
    EXPECT_TRUE(second->gameObject()->activeInHierarchy());
}

TEST_F(ThiefOnLevel, ClosestZombieCountsTheDeadButAliveCountDoesNot)
{
    Thief* a = Spawn("walker", "ThiefChar_maleZombie", 1, {-4, 0, 87}, 0);
    Thief* b = Spawn("walker", "ThiefChar_maleZombie", 1, {10, 0, 87}, 0);
    Engine::World::Step();
    ASSERT_EQ(Thief::thieves().size(), 2u);
    EXPECT_EQ(Thief::NumAliveThieves(), 2);
    a->health = 0;
    // The first zombie is dead but only 1 away, against 13 to the other, and is still returned.
    // GetClosestZombie differs here, as it passes over the dead.
    EXPECT_EQ(Thief::FindClosest({-3, 0, 87}), a);
    EXPECT_EQ(Thief::FindClosest({9, 0, 87}), b);
    EXPECT_EQ(Thief::NumAliveThieves(), 1);

    // The level's kill-all reaches every enabled zombie.
    ASSERT_NE(GameFlow::EnemyServices::zombies, nullptr);
    // The level reaches the zombies through the service checked above, which must be set before
    // this call.
    level->KillAllZombies();
    EXPECT_EQ(Thief::NumAliveThieves(), 0);
    // Alive again, so the changes to the lists below come from disabling and destroying it and not
    // from its death.
    b->health = b->maxHealth;

    // A pooled zombie that is disabled leaves the enabled list but stays listed.
    b->gameObject()->SetActive(false);
    // Two lists are kept. This one holds enabled zombies and drops one as soon as it is disabled,
    // while thieves() keeps it until it is destroyed.
    EXPECT_EQ(std::count(ThiefBase::zombies().begin(), ThiefBase::zombies().end(), b), 0);
    EXPECT_EQ(Thief::thieves().size(), 2u);
    Engine::Destroy(b->gameObject());
    Engine::World::Step();
    EXPECT_EQ(Thief::thieves().size(), 1u);
}

TEST_F(ThiefOnLevel, KnockDownAcknowledgedOnASleepingRagdollStandsUpAtOnce)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 0);
    Engine::World::RunFrames(5);
    // No push came before this, so the ragdoll sleeps and there is no fall to wait for. The zombie
    // skips Down and Recover.
    z->AckKnockedOut();
    EXPECT_EQ(z->affliction->Current(), Affliction::StandUp);
    EXPECT_FLOAT_EQ(z->afflictionTimeRemaining(), Constants::Thief::defaultKnockoutPanicTime());
    EXPECT_TRUE(z->isStandingUp());
    // Back to no affliction first, so that the pushes below start from a standing zombie.
    ASSERT_TRUE(Engine::World::RunUntil([&] { return !z->anyAffliction(); }, 100));

    // Two pushes in quick succession restart the Down step at a second.
    const auto push = [](Physics::Rigidbody& b) {
        b.AddForce({0, 1, 2}, Physics::ForceMode::VelocityChange);
    };
    z->ApplyForce(push);
    z->AckKnockedOut();
    Engine::World::RunFrames(10);
    // Ten frames take a third of a second off the 1 second, leaving about 0.67. This shows that
    // the timer was running, so the exact 1.0 after the second push is a restart.
    EXPECT_LT(z->afflictionTimeRemaining(), 0.7f);
    z->ApplyForce(push);
    z->AckKnockedOut();
    EXPECT_EQ(z->affliction->Current(), Affliction::Down);
    EXPECT_FLOAT_EQ(z->afflictionTimeRemaining(), 1.0f);
}

TEST_F(ThiefOnLevel, WaveSpawnShowsItsLocatorForFourSecondsADormantOneNone)
{
    Play();
    Thief* wave = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 0);
    Thief* dormant = Spawn("walker", "ThiefChar_maleZombie", 1, {4, 0, 87}, 0);
    Engine::World::Step();
    ASSERT_TRUE(wave->zombieLocatorEffect);
    EXPECT_TRUE(wave->zombieLocatorEffect->activeSelf());
    // The dormant zombie owns a locator as well, but it is switched off.
    EXPECT_FALSE(dormant->zombieLocatorEffect->activeSelf());
    // With the step above this makes 119 frames, or 3.97 seconds. The two frames that follow bring
    // it to 4.03, just past the four seconds.
    Engine::World::RunFrames(118);
    const auto* beam = wave->zombieLocatorEffect->GetComponent<ZombieLocatorEffect>();
    ASSERT_NE(beam, nullptr);
    EXPECT_FALSE(beam->isFading());
    Engine::World::RunFrames(2);
    // Then the beam fades out over its fade time and switches its object off.
    EXPECT_TRUE(beam->isFading());
    EXPECT_TRUE(wave->zombieLocatorEffect->activeSelf());
    // The conversion to int cuts off a fraction of a frame, and the added frame makes up for it.
    Engine::World::RunFrames(static_cast<int>(beam->fadeTime * 30) + 1);
    EXPECT_FALSE(wave->zombieLocatorEffect->activeSelf());
}

// A blast in the frame a zombie was spawned kills it after its start but before its own first
// step has given it a controller: its death must still reach its participant, or the wave never
// counts it dead.
struct BlastOnFirstFrame final : Engine::Component
{
    void Update() override
    {
        // Fires once, since the target is dead afterwards, and does nothing until a target is set.
        if (target != nullptr && target->IsAlive())
        {
            DamageDescriptor blast;
            blast.type = DamageType::Explosion;
            blast.amount = target->maxHealth * 2;
            // Noted before the damage, so it tells what the zombie had at the moment of the blast.
            hadController = target->thiefController != nullptr;
            target->OnTakeDamage(blast);
        }
    }
    Thief* target = nullptr;
    // Starts as true, so a blast that never went off fails the test's first check instead of
    // passing unnoticed.
    bool hadController = true;
};

TEST_F(ThiefOnLevel, AZombieKilledBeforeItsFirstFrameIsStillCountedDead)
{
    Play();
    // Created before the zombie, so its step runs first in the frame.
    auto* blast = Engine::GameObject::Create("Blast")->AddComponent<BlastOnFirstFrame>();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 0);
    ASSERT_NE(z, nullptr);
    blast->target = z;
    Engine::World::Step();

    // Makes sure the blast came early enough. With a controller already in place the test would
    // cover an ordinary death.
    ASSERT_FALSE(blast->hadController);
    EXPECT_FALSE(z->IsAlive());
    // The participant is found through the zombie's pawn id, and its end state is what marks it as
    // killed.
    const GamePlayer::Ptr player = GamePlayer::FindPlayerWithPawnID(z->pawnID());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->endState, GamePlayerEndState::Killed);
    EXPECT_FALSE(console.ContainsError("AckDied - no thief controller"));
}

// A blast in the very step that spawned a zombie (a mine or a barrel going off as the
// spawner releases it) kills it before its start has joined it to its participant.
TEST_F(ThiefOnLevel, AZombieKilledBeforeItsStartIsStillCountedDead)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 0);
    ASSERT_NE(z, nullptr);
    DamageDescriptor blast;
    blast.type = DamageType::Explosion;
    blast.amount = z->maxHealth * 2;
    // No step has run since the spawn, so the zombie is not yet joined to its participant when it
    // dies.
    z->OnTakeDamage(blast);
    // Gives the start and the updates after it time to pass on a death that happened before them.
    for (int i = 0; i < 10; ++i)
    {
        Engine::World::Step();
    }

    EXPECT_FALSE(z->IsAlive());
    const GamePlayer::Ptr player = GamePlayer::FindPlayerWithPawnID(z->pawnID());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->endState, GamePlayerEndState::Killed);
    EXPECT_FALSE(console.ContainsError("has no player"));
    EXPECT_FALSE(console.ContainsError("AckDied - no thief controller"));
    // A zombie that died before its start must not light a locator. Having none at all is fine
    // too.
    EXPECT_FALSE(z->zombieLocatorEffect && z->zombieLocatorEffect->activeSelf());
}

TEST_F(ThiefOnLevel, ZombieWithoutParticipantIsLoggedOnceAndStaysUnlisted)
{
    // The data is stored first because the spawn below picks it up. No participant has the id
    // 9999, so the start finds none.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, 9999);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef, std::string("walker"));
    // glm takes w first, so this quaternion means no rotation.
    Engine::GameObject* go = PrefabSpawner::Spawn(ThiefTemplates::Find("ThiefChar_maleZombie"),
                                                  glm::vec3(0, 0, 80), glm::quat(1, 0, 0, 0));
    ASSERT_NE(go, nullptr);
    Engine::World::RunFrames(5);
    EXPECT_TRUE(console.ContainsError("Thief Start - Unable to add thief, gameplayer is null"));
    // Five frames run without a participant, yet the message may appear only once. Each matching
    // line adds 1.
    int missing = 0;
    for (const auto& line : console.lines)
    {
        missing += line.text.find("No GamePlayer in Thief Update") != std::string::npos;
    }
    EXPECT_EQ(missing, 1);
    EXPECT_TRUE(Thief::thieves().empty());
    EXPECT_EQ(go->GetComponent<Thief>()->thiefController, nullptr);
}
}  // namespace

namespace
{
TEST_F(ThiefTest, OnOffCompanionSwitchesItsListsFromClipEvents)
{
    Engine::GameObject* zombie = Engine::GameObject::Create("zombie");
    Engine::GameObject* torch = Engine::GameObject::Create("Torch");
    // The lists name their objects, which are children of the zombie.
    torch->transform()->SetParent(zombie->transform());
    torch->SetActive(false);
    Engine::GameObject* hat = Engine::GameObject::Create("Hat");
    hat->transform()->SetParent(zombie->transform());
    // Kept inactive while the component is added and given its lists, so that both are filled in
    // when activation starts it. The torch begins off and the hat on, which leaves each event
    // something to change.
    zombie->SetActive(false);
    auto* onOff = static_cast<ThiefOnOff*>(Engine::ComponentTypes::Add(*zombie, "ThiefOnOff"));
    ASSERT_NE(onOff, nullptr);
    ASSERT_TRUE(onOff->SetSceneProperty("on", "Torch"));
    ASSERT_TRUE(onOff->SetSceneProperty("off", "Hat"));
    zombie->SetActive(true);
    Engine::World::Step();
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Log, "###### On List #######\nnr:0 Torch"));

    Anim::AnimationEvent event;
    event.functionName = "ThiefSetOn";
    EXPECT_TRUE(onOff->OnAnimationEvent(event));
    EXPECT_TRUE(torch->activeSelf());
    // The hat is on the other list, so this event leaves it alone.
    EXPECT_TRUE(hat->activeSelf());
    event.functionName = "ThiefSetOff";
    EXPECT_TRUE(onOff->OnAnimationEvent(event));
    EXPECT_FALSE(hat->activeSelf());
    // An event with another name returns false, which tells the caller that it was not handled
    // here.
    event.functionName = "Footstep";
    EXPECT_FALSE(onOff->OnAnimationEvent(event));
}
}  // namespace

namespace
{
TEST_F(ThiefOnLevel, OnlyAVehicleHitsAStandingZombie)
{
    Play();
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {-4, 0, 87}, 0);
    Engine::World::Step();
    constexpr int kVehicleLayer = 12;
    // The layer mask has one bit for each layer, so only objects on layer 12 count as vehicles.
    level->vehicleLayers = 1u << kVehicleLayer;
    Engine::GameObject* car = Engine::GameObject::Create("Car");
    auto* bumper = car->AddComponent<Physics::BoxCollider>();
    Physics::Collision c;
    // The collision is filled in by hand and passed straight to the handler, so the outcome does
    // not depend on how the physics would have moved the car.
    c.other = bumper;
    c.contactCount = 1;
    c.contacts[0].point = z->position() + glm::vec3(0, 0.5f, 0);
    c.contacts[0].normal = glm::vec3(0, 0, -1);

    z->OnCollisionEffect(c);  // a crate, not a vehicle
    EXPECT_EQ(z->health, z->maxHealth);

    car->SetLayer(kVehicleLayer);
    // An empty force pushes nothing but still wakes the ragdoll, and that is what counts as lying.
    z->ApplyForce({});  // already lying: a vehicle passes over it
    z->OnCollisionEffect(c);
    EXPECT_EQ(z->health, z->maxHealth);

    // Puts the zombie back on its feet by hand. With the ragdoll still awake or blending, the next
    // hit could be taken for one on a lying zombie.
    z->ragdoll->Sleep();
    z->ragdoll->blending = false;
    // A vehicle crawling along a spline below walking pace deals nothing; at pace it hurts.
    auto* walker = car->AddComponent<Engine::SplineWalker>();
    walker->speed = 0.5f;
    z->OnCollisionEffect(c);
    EXPECT_EQ(z->health, z->maxHealth);
    EXPECT_TRUE(z->ragdoll->awake) << "knocked over all the same";
    // The slow hit woke the ragdoll, so it is put to sleep again before the faster one.
    z->ragdoll->Sleep();
    z->ragdoll->blending = false;
    walker->speed = 1.0f;
    z->OnCollisionEffect(c);
    EXPECT_LT(z->health, z->maxHealth);
}

class SplineWalkerTest : public TestSupport::FreshWorld
{
};

TEST_F(SplineWalkerTest, WalksItsPointsAtItsSpeedAndStopsAtTheEndUnlessLooping)
{
    Engine::GameObject* go = Engine::GameObject::Create("Cart");
    auto* walker = go->AddComponent<Engine::SplineWalker>();
    // Two legs of 3 and 4 units, 7 in all, with points parted by semicolons.
    ASSERT_TRUE(walker->SetSceneProperty("points", "0,0,0;0,0,3;4,0,3"));
    walker->speed = 3.0f;
    Engine::World::RunFrames(30);  // one second: the first leg
    // At 3 units a second a frame covers 0.1, so the cart may be about one frame away from the
    // corner.
    EXPECT_LT(glm::distance(go->transform()->position(), glm::vec3(0, 0, 3)), 0.11f);
    // Enough time for 9 more units with only 4 left. The cart must stop exactly on the last point,
    // hence the much smaller margin.
    Engine::World::RunFrames(90);
    EXPECT_LT(glm::distance(go->transform()->position(), glm::vec3(4, 0, 3)), 1e-4f);
    walker->loop = true;
    // Set by hand to half a unit before the end, so that the wrap happens within a few frames.
    walker->distance = 6.5f;
    Engine::World::RunFrames(15);  // 1.5 units on: past the end by 1 of 7
    EXPECT_LT(glm::distance(go->transform()->position(), glm::vec3(0, 0, 1)), 0.11f);
    // A point with two coordinates makes the call fail.
    EXPECT_FALSE(walker->SetSceneProperty("points", "0,0;1,1,1"));
}
}  // namespace

namespace
{
TEST_F(ThiefOnLevel, WalkClipIsPickedPerZombieAmongItsTemplatesClips)
{
    std::vector<Thief*> males, females;
    for (int i = 0; i < 20; ++i)
    {
        // Spaced 4 units apart from -40 to 36, with the second row 3 units behind, so that no two
        // zombies start in the same place.
        const glm::vec3 at(-40.0f + 4.0f * static_cast<float>(i), 0, 87);
        males.push_back(Spawn("walker", "ThiefChar_maleZombie", 1, at, 0));
        females.push_back(
            Spawn("walker", "ThiefChar_female_Zombie", 1, at + glm::vec3(0, 0, 3), 0));
    }
    Engine::World::Step();
    int swapped = 0;
    for (std::size_t i = 0; i < males.size(); ++i)
    {
        // No override means that the zombie keeps its template's default clip, which each of these
        // males does.
        EXPECT_EQ(males[i]->overrideController()->GetOverride("Walk"), nullptr);
        // The default clip here is Walk_Female, and the other choice replaces it with Walk.
        const Anim::ClipPtr clip = females[i]->overrideController()->GetOverride("Walk_Female");
        if (clip != nullptr)
        {
            EXPECT_EQ(clip->name(), "Walk");
            ++swapped;
        }
    }
    // Two clips: each zombie keeps its default one about half the time.
    EXPECT_GT(swapped, 3);
    EXPECT_LT(swapped, 17);
}

TEST_F(ThiefOnLevel, ATemplatesClipSwapsApplyOnTopOfTheWalkChoice)
{
    Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 1, {0, 0, 87}, 0);
    ASSERT_NE(zombie, nullptr);
    // Clip and replacement are parted by a colon. The swaps are set before the first step because
    // the override controller is read after it.
    EXPECT_TRUE(zombie->SetSceneProperty("animPair", "Taunt:Boogie"));
    // Well formed, so it is accepted here although no such clip exists. The missing clip is
    // reported as an error, the pair is dropped from the list, and Walk keeps its default.
    EXPECT_TRUE(zombie->SetSceneProperty("animPair", "Walk:NoSuchClip"));
    // Without a colon there is no pair, and the call fails.
    EXPECT_FALSE(zombie->SetSceneProperty("animPair", "Taunt"));
    Engine::World::Step();
    const Anim::ClipPtr taunt = zombie->overrideController()->GetOverride("Taunt");
    ASSERT_NE(taunt, nullptr);
    EXPECT_EQ(taunt->name(), "Boogie");
    EXPECT_EQ(zombie->overrideController()->GetOverride("Walk"), nullptr);
    EXPECT_TRUE(console.ContainsError("no clip for the swap Walk:NoSuchClip"));
    ASSERT_EQ(zombie->animPairs.size(), 1u);
}
}  // namespace

namespace
{
// The level's own masks: a zombie walking on the ground and against the buildings and
// barricades is never hit as if by a vehicle.
TEST_F(ThiefOnLevel, WalkingOnTheLevelsGroundIsNoVehicleHit)
{
    // The masks come from the level's own controller and replace those of the fixture before any
    // zombie is spawned, so every contact is judged by the level's real layers.
    const auto* scene = Engine::GameObject::Find("Level")->GetComponent<GameController>();
    ASSERT_NE(scene, nullptr);
    level->floorLayers_ = scene->floorLayers();
    level->vehicleLayers = scene->vehicleLayers;
    Play();
    std::vector<Thief*> zombies;
    // Two templates at two places each, one on open ground and one against a barricade.
    for (const char* templ : {"ThiefChar_maleZombie", "ThiefChar_Zombie_big"})
    {
        zombies.push_back(Spawn("walker", templ, 1, {-4, 0, 87}, 0));
        zombies.push_back(Spawn("walker", templ, 1, {-12, 0, 26}, 0));  // at a barricade
    }
    // Stops when the virtual clock reaches five seconds, with a limit of 2000 in case it does not.
    Engine::World::RunUntil([] { return Now() >= 5.0f; }, 2000);
    for (const Thief* z : zombies)
    {
        EXPECT_EQ(z->health, z->maxHealth) << z->name();
    }
}
}  // namespace
