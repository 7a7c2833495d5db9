/*
 * Checks that AddAnimationEvents puts an event on a clip once, however many zombies share the
 * controller, and that playing the clip tells just the zombie that plays it. Each Spawn repeats
 * the registration and sums the returned counts in added. ThrowLog sits beside the animator and
 * counts the Throw events that reach it.
 */
#include "enemies/ThiefAnimEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
class ThrowLog final : public Engine::Component, public Anim::AnimationEventReceiver
{
public:
    bool OnAnimationEvent(const Anim::AnimationEvent& e) override
    {
        if (e.functionName == "Throw")
        {
            ++throws;
            return true;
        }
        // Strike and Footstep are accepted without being counted, so Throw alone moves the
        // counter.
        return e.functionName == "Strike" || e.functionName == "Footstep";
    }
    int throws = 0;
};

class ThiefAnimEventsTest : public TestSupport::FreshWorld
{
protected:
    // A zombie as a spawn makes it: its animator on the shared controller, then its events.
    Anim::Animator* Spawn(const char* name, ThrowLog*& log)
    {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        log = go->AddComponent<ThrowLog>();
        auto* animator = go->AddComponent<Anim::Animator>();
        animator->SetController(Anim::AnimatorController::Load("thief"));
        // Later spawns pass the same actions for the shared clips and must add 0, which keeps the
        // sum at 1 after three zombies.
        added += AddAnimationEvents(*animator->runtimeAnimatorController(), actions);
        return animator;
    }
    std::vector<AnimEventAction> actions{{"Attack", "Throw", 0.3f}};
    int added = 0;
};

TEST_F(ThiefAnimEventsTest, SharedClipsCarryEachEventOnceAndOnlyTheirOwnZombieHearsIt)
{
    ThrowLog *logA = nullptr, *logB = nullptr, *logC = nullptr;
    Anim::Animator* a = Spawn("a", logA);
    Spawn("b", logB);
    Spawn("c", logC);
    EXPECT_EQ(added, 1);
    const auto clip = a->runtimeAnimatorController()->definition().FindClip("Attack");
    int throwEvents = 0;
    for (const auto& e : clip->events())
    {
        throwEvents += e.functionName == "Throw" ? 1 : 0;
    }
    EXPECT_EQ(throwEvents, 1);

    a->Play("Attack");
    a->Update(0);
    // One step of 0.5 carries the clip past the event placed at 0.3.
    a->Update(0.5f);
    EXPECT_EQ(logA->throws, 1);
    EXPECT_EQ(logB->throws + logC->throws, 0);
}

TEST_F(ThiefAnimEventsTest, AnUnknownClipIsLoggedAndSkipped)
{
    actions = {{"Cartwheel", "Throw", 0.1f}, {"Walk", "Throw", 0.2f}};
    ThrowLog* log = nullptr;
    Spawn("a", log);
    // The entry after the unknown clip must still be added: Cartwheel gives 0 and Walk gives 1.
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(console.ContainsError("Cartwheel"));
}
}  // namespace
