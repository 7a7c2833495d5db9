/*
 * Checks animator state behaviours that pick an integer parameter when their state is entered. The
 * fixture registers the behaviours and loads a small controller that attaches one to each state.
 * Tests then enter a state again and again through Enter and look at the set of values drawn.
 */
#include "enemies/AnimStateBehaviours.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "support/FreshWorld.h"

namespace
{
// All states share one clip, because only the parameters matter. The behaviour lines carry the
// counts and weights the tests expect; idle_picker has no count and draws from 0 to 6.
constexpr const char* kController = R"(
parameter IdleIndex int 0
parameter IdleChoice int 0
parameter OutOfCoverChoice int 0
parameter SlideChoice int 0
parameter Pick int 0
clip A length=1 loop=true
layer Base
state Rest clip=A default=true
state Idle clip=A
state Picked clip=A
state Cover clip=A
state Slide clip=A
state Weighted clip=A
behaviour Idle idle_1 IdlesNr=3
behaviour Picked idle_picker
behaviour Cover out_of_cover_picker OutOfCoverNr=2
behaviour Slide slide_picker SlideNr=4
behaviour Weighted RandomAnimInt parameter=Pick weights=0,1,0 restoreSpeed=0 redrawPenalty=0
)";

class AnimStateBehavioursTest : public TestSupport::FreshWorld
{
protected:
    AnimStateBehavioursTest()
    {
        // Registered first, as the controller text names these behaviours.
        RegisterAnimStateBehaviours();
        animator = Engine::GameObject::Create("zombie")->AddComponent<Anim::Animator>();
        animator->SetController(Anim::AnimatorController::Parse("pickers", kController));
        animator->Update(0);
    }
    // Enters `state` afresh and reads the parameter it picks.
    int Enter(const char* state, const char* parameter)
    {
        // Passing through Rest makes each call a new entry, even when the same state was the last
        // one played. Update(0) applies the change without advancing time.
        animator->Play("Rest");
        animator->Update(0);
        animator->Play(state);
        animator->Update(0);
        return animator->GetInteger(parameter);
    }
    Anim::Animator* animator = nullptr;
};

TEST_F(AnimStateBehavioursTest, UniformPickersCoverOneToTheirCount)
{
    ASSERT_TRUE(animator->isInitialized());
    const struct
    {
        const char* state;
        const char* parameter;
        std::set<int> expected;
    } cases[] = {
        {"Idle", "IdleIndex", {1, 2, 3}},
        {"Cover", "OutOfCoverChoice", {1, 2}},
        {"Slide", "SlideChoice", {1, 2, 3, 4}},
        {"Picked", "IdleChoice", {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        std::set<int> seen;
        // With seven equally likely values, the chance that a given one stays out of 400 draws is
        // (6/7)^400, below 1e-26.
        for (int i = 0; i < 400; ++i)
        {
            seen.insert(Enter(c.state, c.parameter));
        }
        EXPECT_EQ(seen, c.expected) << c.state;
    }
    EXPECT_TRUE(
        console.Contains(Engine::LogLevel::Log, "Entering state machine. Setting IdleIndex to: 3"));
}

TEST_F(AnimStateBehavioursTest, RandomAnimIntDrawsWithItsFileWeights)
{
    for (int i = 0; i < 20; ++i)
    {
        // Weights 0,1,0 leave index 1 as the only possible draw, so the result is certain despite
        // the randomness.
        EXPECT_EQ(Enter("Weighted", "Pick"), 1);
    }
}

}  // namespace
