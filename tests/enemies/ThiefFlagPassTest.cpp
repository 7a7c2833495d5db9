/*
 * Checks how queued zombie flags become applied ones, and which side effects each change sets off.
 * The tests queue changes on a ThiefState, run ThiefFlagPass::ApplyFlags over it, then read three
 * things: the state's applied flags, the animator parameters, and the log kept by a recording
 * ThiefFlagEffects. The state, link types, animator and log live in the fixture and carry over
 * from one pass to the next within a test. A test that wants only the effects of a later pass
 * therefore clears the log first.
 */
#include "enemies/ThiefFlagPass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/AnimStateBehaviours.h"
#include "enemies/ThiefParam.h"
#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
// Records what the pass asks of the zombie, in order.
class RecordingEffects final : public ThiefFlagEffects
{
public:
    void StartTauntSound() override { log.push_back("taunt sound"); }
    void ReleaseInjuredFx() override { log.push_back("release injured fx"); }
    void StartZipLineSound() override { log.push_back("zip line on"); }
    void StopZipLineSound() override { log.push_back("zip line off"); }
    void SetAnimationSpeed(const ThiefState& n) override
    {
        // Logs the frozen bit of the state handed in, so a test can tell whether the speed was set
        // from the state before or after the change.
        log.push_back(std::string("speed frozen=") + (n.Frozen() ? "1" : "0"));
    }
    // Enum values are logged as plain numbers, so a statistic of value 3 reads "stat 3".
    void ShowStatus(Status s) override { log.push_back("status " + std::to_string(int(s))); }
    void SetFrozenShader() override { log.push_back("frozen shader"); }
    void ResetShader() override { log.push_back("reset shader"); }
    void ReportStatistic(Statistic s) override { log.push_back("stat " + std::to_string(int(s))); }
    void DropCarriedItem() override { log.push_back("drop"); }
    void RemoveFireDropping() override { log.push_back("remove fire dropping"); }
    void ResumeTravel() override { log.push_back("resume travel"); }
    void SetMaskRendererShown(bool shown) override
    {
        log.push_back(std::string("mask ") + (shown ? "on" : "off"));
    }
    void SetHeadColliderEnabled(bool on) override
    {
        log.push_back(std::string("head collider ") + (on ? "on" : "off"));
    }
    void SetCollidersEnabled(bool on) override
    {
        log.push_back(std::string("colliders ") + (on ? "on" : "off"));
    }
    // Matches whole entries, not parts of them: "head collider off" does not count as "colliders
    // off".
    bool Has(const std::string& entry) const
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    int Count(const std::string& entry) const
    {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
    std::vector<std::string> log;
};

// Gives each test a fresh world with one animated zombie, an empty ThiefState and an empty effect
// log.
class ThiefFlagPassTest : public TestSupport::FreshWorld
{
protected:
    ThiefFlagPassTest()
    {
        RegisterAnimStateBehaviours();
        Engine::GameObject* go = Engine::GameObject::Create("zombie");
        animator = go->AddComponent<Anim::Animator>();
        animator->SetController(Anim::AnimatorController::Load("thief"));
    }
    // Returns whether a pass ran. The pass may change state, linkType and the log, so a second
    // call starts from what the first one left.
    bool Pass()
    {
        return ThiefFlagPass::ApplyFlags(state, linkType, newLinkType, animator, effects);
    }
    Anim::Animator* animator = nullptr;
    ThiefState state;
    // Both link types start equal, so a pass in these tests comes from the flags unless a test
    // changes newLinkType.
    OffMeshLinkCurvesType linkType = OffMeshLinkCurvesType::Auto;
    OffMeshLinkCurvesType newLinkType = OffMeshLinkCurvesType::Auto;
    RecordingEffects effects;
};

TEST(ThiefStateTest, QueriesReadTheAppliedSetUntilThePass)
{
    ThiefState s;
    // Set only queues: NewFlags() shows both bits at once, while Frozen() stays false because it
    // reads the applied set.
    s.Set(ThiefFlags::Frozen | ThiefFlags::Burned, true);
    EXPECT_FALSE(s.Frozen());
    EXPECT_TRUE(s.Changed());
    EXPECT_EQ(s.NewFlags(), ThiefFlags::Frozen | ThiefFlags::Burned);
    s.SetTaunt(true);
    // Masked because Frozen and Burned are still queued alongside the taunt.
    EXPECT_EQ(s.NewFlags() & ThiefFlags::TauntNoCover, ThiefFlags::TauntNoCover);
    // ForceFlags writes the applied set without a pass and replaces the queued set too. That is
    // why NewFlags() is empty once the taunt is cleared below: the earlier Frozen and Burned are
    // gone.
    s.ForceFlags(ThiefFlags::TauntToSprint | ThiefFlags::TauntNoCover, ThiefPrepState::None);
    EXPECT_TRUE(s.TauntToSprint());
    s.SetTaunt(false);
    EXPECT_EQ(s.NewFlags(), ThiefFlags::None);
    EXPECT_TRUE(s.TauntInCover());  // still the applied set

    s.ForceFlags(ThiefFlags::HideLowerBody, ThiefPrepState::PrepThrowRight);
    // One hidden part does not make the whole body hidden, while a single prep state can satisfy
    // both prep queries.
    EXPECT_FALSE(s.HideWholeBody());
    EXPECT_TRUE(s.PrepThrow());
    EXPECT_TRUE(s.PrepAnyGadget());
    // Drops what is queued, the prep state included, but leaves the applied set alone, so the
    // lower body still reads as hidden.
    s.ClearQueuedFlags();
    EXPECT_EQ(s.NewPrepFlags(), ThiefPrepState::None);
    EXPECT_TRUE(s.HideLowerBody());
}

// A zombie with no animator still runs its pass: the flush is spent once and the queued flags
// become the applied ones, with every effect beyond the animation parameters.
TEST_F(ThiefFlagPassTest, WithoutAnAnimatorThePassStillAppliesTheFlagsAndSpendsTheFlush)
{
    state.flushFlags = true;
    state.Set(ThiefFlags::Frozen | ThiefFlags::TauntLft, true);
    EXPECT_TRUE(ThiefFlagPass::ApplyFlags(state, linkType, newLinkType, nullptr, effects));
    EXPECT_FALSE(state.flushFlags);
    EXPECT_TRUE(state.Frozen());
    EXPECT_TRUE(state.TauntLft());
    EXPECT_TRUE(effects.Has("taunt sound"));
    EXPECT_TRUE(effects.Has("frozen shader"));
    effects.log.clear();
    // Queued and applied flags now match and the flush is spent, so nothing is left to start a
    // pass.
    EXPECT_FALSE(ThiefFlagPass::ApplyFlags(state, linkType, newLinkType, nullptr, effects));
    EXPECT_TRUE(effects.log.empty());
}

TEST_F(ThiefFlagPassTest, SetAndClearedInOneFrameRunsNoPass)
{
    ASSERT_TRUE(animator->isInitialized());
    EXPECT_FALSE(console.ContainsError("Anim"));
    // A pass depends on the queued set differing from the applied one, not on Set having been
    // called. Here the queue ends up back where it began.
    state.Set(ThiefFlags::Frozen, true);
    state.Set(ThiefFlags::Frozen, false);
    EXPECT_FALSE(Pass());
    EXPECT_TRUE(effects.log.empty());
    EXPECT_FALSE(state.flushFlags);
}

TEST_F(ThiefFlagPassTest, TauntStartsOneSoundAndSetsTheParameter)
{
    state.SetTaunt(true);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(effects.Count("taunt sound"), 1);
    EXPECT_TRUE(animator->GetBool(ThiefParam::kTauntID));
    EXPECT_TRUE(state.TauntLft());
    EXPECT_FALSE(Pass());  // nothing changed since
    EXPECT_EQ(effects.Count("taunt sound"), 1);
}

TEST_F(ThiefFlagPassTest, LeavingAnAfflictionForcesTheNextPass)
{
    // Three afflictions begin in one pass, so the next one can end a single affliction while the
    // others go on.
    state.Set(ThiefFlags::Frozen | ThiefFlags::Zapped | ThiefFlags::Boogie, true);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(effects.Has("frozen shader"));
    EXPECT_EQ(effects.Count("stat 3"), 1);
    EXPECT_TRUE(animator->GetBool(ThiefParam::kZapped));
    EXPECT_TRUE(state.Frozen() && state.Zapped() && state.Boogie());

    // Unfreezing keeps the zap; the frozen bit is gone from the applied set when the look is
    // reset, so the reset cannot pick the frozen look again.
    effects.log.clear();
    state.Set(ThiefFlags::Frozen, false);
    ASSERT_TRUE(Pass());
    // The whole log is compared: the zap and the dance did not change, so they add no entries.
    EXPECT_EQ(effects.log, (std::vector<std::string>{"speed frozen=0", "reset shader"}));
    EXPECT_TRUE(state.flushFlags);
    EXPECT_TRUE(state.Zapped());

    // The forced pass puts the parameters back to their current values.
    animator->SetBool(ThiefParam::kBoogie, false);
    // Both parameters now disagree with the flags: the dance is applied but reads false, and no
    // taunt is applied but it reads true.
    animator->SetBool(ThiefParam::kTauntID, true);
    effects.log.clear();
    // No flag has changed, so only flushFlags makes this pass run. It rewrites the parameters
    // without repeating the effects of starting the dance, then clears flushFlags.
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(animator->GetBool(ThiefParam::kBoogie));
    EXPECT_FALSE(animator->GetBool(ThiefParam::kTauntID));
    EXPECT_EQ(effects.Count("stat 3"), 0) << "the dance was counted when it began";
    EXPECT_FALSE(state.flushFlags);
    EXPECT_FALSE(Pass());
}

TEST_F(ThiefFlagPassTest, LeavingBurnedRemovesTheFireDropping)
{
    state.Set(ThiefFlags::Burned, true);
    Pass();
    // The first pass must have applied Burned, since the removal is triggered by the flag leaving
    // the applied set.
    state.Set(ThiefFlags::Burned, false);
    Pass();
    EXPECT_TRUE(effects.Has("remove fire dropping"));
    EXPECT_FALSE(state.Burned());
}

TEST_F(ThiefFlagPassTest, ALinkTypeChangeAloneRunsAPass)
{
    newLinkType = OffMeshLinkCurvesType::Zipline;
    EXPECT_TRUE(Pass());
    // The pass copies the new type into linkType, so the next difference is measured from Zipline.
    // The parameter goes from 4 back to 0 when Auto returns.
    EXPECT_EQ(linkType, OffMeshLinkCurvesType::Zipline);
    EXPECT_EQ(animator->GetInteger(ThiefParam::kLinkTypeID), 4);
    EXPECT_TRUE(effects.Has("zip line on"));
    newLinkType = OffMeshLinkCurvesType::Auto;
    EXPECT_TRUE(Pass());
    EXPECT_TRUE(effects.Has("zip line off"));
    EXPECT_EQ(animator->GetInteger(ThiefParam::kLinkTypeID), 0);
}

TEST_F(ThiefFlagPassTest, RevealingEveryPartBringsTheCollidersBackEvenWhenKept)
{
    state.Set(ThiefFlags::HideWholeBody | ThiefFlags::KeepColliders, true);
    Pass();
    // KeepColliders holds back only the collider change; the mask renderer is still hidden.
    EXPECT_FALSE(effects.Has("colliders off"));
    EXPECT_TRUE(effects.Has("mask off"));
    // Both flags leave in the same pass, and the colliders are switched on although they were
    // never switched off.
    state.Set(ThiefFlags::HideWholeBody | ThiefFlags::KeepColliders, false);
    Pass();
    EXPECT_TRUE(effects.Has("colliders on"));

    effects.log.clear();
    state.Set(ThiefFlags::HideHeadOnly, true);
    Pass();
    // Hiding the head alone touches its own collider once and leaves the body's colliders as they
    // are.
    EXPECT_EQ(effects.Count("head collider off"), 1);
    EXPECT_FALSE(effects.Has("colliders off"));
}

TEST_F(ThiefFlagPassTest, EatingEndsByResumingTravel)
{
    state.Set(ThiefFlags::EatingBrain, true);
    Pass();
    EXPECT_TRUE(animator->GetBool(ThiefParam::kEat));
    // Clearing the flag both resets the parameter and asks the zombie to travel again.
    state.Set(ThiefFlags::EatingBrain, false);
    Pass();
    EXPECT_FALSE(animator->GetBool(ThiefParam::kEat));
    EXPECT_TRUE(effects.Has("resume travel"));
}
}  // namespace
