// The gadget wheel's rules: which activations it accepts and switches on, how cooldowns and
// initial cooldowns run, and when the per-frame step switches a timed gadget off.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "gadgets/GadgetWheel.h"
#include "game/SniperServices.h"
#include "support/FreshWorld.h"
#include "support/QuietSniperServices.h"

namespace
{
// A definition of the given mode with a cooldown and duration, read from one table row.
GadgetDataPtr Gadget(GadgetMode mode, float cooldown, float duration, const std::string& pid = "g")
{
    // The numbers go in as floats, like the cells of a table row. The mode is set on the finished
    // object instead of through the row.
    auto g = std::make_shared<GadgetData>();
    g->Update({{"pid", pid}, {"level", 0.0f}, {"cooldown", cooldown}, {"duration", duration}});
    g->mode = mode;
    return g;
}

// Plays both parts the wheel deals with: the agent that owns the wheel and receives accepted
// activations, and the controller asked to switch a slot off when its time is up. It does no
// gadget work and only notes the slot indices for the tests to compare.
class RecordingAgent final : public GadgetAgent, public GadgetController
{
public:
    explicit RecordingAgent(int slots) : wheel(std::make_shared<GadgetWheel>(slots)) {}
    GadgetWheel* gadgetWheel() const override { return wheel.get(); }
    void SetGadgetActive(const GadgetActivationData& data) override
    {
        // Reached only when an activation goes through to the agent, so an empty list shows that
        // it was held back.
        passed.push_back(data.index);
    }
    // Left empty because these tests activate through the wheel, the slot or the begin and end
    // helpers.
    void ActivateGadget(std::int32_t, GadgetActivationFlags) override {}
    void DeactivateGadget(std::int32_t index) override
    {
        // Switches the slot off before noting it, so a test can check both the slot's state and
        // that the request came, with its index.
        wheel->DeactivateSlot(index, GadgetActivationFlags::None);
        deactivated.push_back(index);
    }
    // Puts a new slot in place of whatever the index held; the index must lie within the wheel.
    // The reference stays good as long as the wheel keeps that slot.
    GadgetSlot& Fill(int index, GadgetDataPtr def)
    {
        wheel->slots[static_cast<std::size_t>(index)] =
            std::make_shared<GadgetSlot>(std::move(def), wheel.get());
        return *wheel->slots[static_cast<std::size_t>(index)];
    }

    std::shared_ptr<GadgetWheel> wheel;
    std::vector<int> passed, deactivated;
};

class GadgetWheelTest : public TestSupport::FreshWorld
{
};

TEST_F(GadgetWheelTest, ActiveSlotsRefuseAndDisabledOnesNeedForce)
{
    RecordingAgent agent(3);
    GadgetSlot& slot = agent.Fill(0, Gadget(GadgetMode::Latent, 10, 0));
    EXPECT_EQ(agent.wheel->ActivateSlot(0, GadgetActivationFlags::None), &slot);
    EXPECT_TRUE(slot.isActive);
    // Force does not restart a slot that is already on.
    EXPECT_EQ(agent.wheel->ActivateSlot(0, GadgetActivationFlags::Force), nullptr);
    // Switched off first, so that the refusal below comes from the disabled mark and not from the
    // slot being active.
    slot.Deactivate();
    slot.disabled = true;
    EXPECT_EQ(agent.wheel->ActivateSlot(0, GadgetActivationFlags::None), nullptr);
    EXPECT_EQ(agent.wheel->ActivateSlot(0, GadgetActivationFlags::Force), &slot);
    // Slot 1 was never filled and 9 lies past the wheel's three slots; both are refused with null,
    // even when forced.
    EXPECT_EQ(agent.wheel->ActivateSlot(1, GadgetActivationFlags::Force), nullptr);
    EXPECT_EQ(agent.wheel->ActivateSlot(9, GadgetActivationFlags::Force), nullptr);
}

TEST_F(GadgetWheelTest, DeferredGadgetWaitsForAForcedActivation)
{
    RecordingAgent agent(3);
    GadgetSlot& slot = agent.Fill(0, Gadget(GadgetMode::Deferred, 10, 0));
    const GadgetActivationData plain(0, true, GadgetActivationFlags::None);
    // The beginning accepts the slot and returns it but leaves it off, and the matching end then
    // passes nothing on to the agent.
    GadgetSlot* accepted = GadgetAgentAux::BeginActivateGadget(agent, plain);
    EXPECT_EQ(accepted, &slot);
    EXPECT_FALSE(slot.isActive);
    GadgetAgentAux::EndActivateGadget(&agent, accepted, plain);
    EXPECT_TRUE(agent.passed.empty());
    const GadgetActivationData forced(0, true, GadgetActivationFlags::Force);
    // The slot returned by the beginning goes straight into the end, and with Force in both the
    // gadget is switched on and its index reaches the agent.
    GadgetAgentAux::EndActivateGadget(&agent, GadgetAgentAux::BeginActivateGadget(agent, forced),
                                      forced);
    EXPECT_TRUE(slot.isActive);
    EXPECT_EQ(agent.passed, (std::vector<int>{0}));
}

TEST_F(GadgetWheelTest, TransientGadgetCoolsDownAtOnceWithTheRunMultiplier)
{
    // The multiplier is the share taken off the cooldown: 20 x (1 - 0.25) = 15.
    GameDataManager::instance()->chapterData().gadgetCoolDownMultiplier = 0.25f;
    RecordingAgent agent(3);
    GadgetSlot& slot = agent.Fill(0, Gadget(GadgetMode::Transient, 20, 0));
    ASSERT_NE(agent.wheel->ActivateSlot(0, GadgetActivationFlags::None), nullptr);
    // Activation and end fall into the one call, so the slot is off again with its cooldown
    // already started.
    EXPECT_FALSE(slot.isActive);
    EXPECT_FLOAT_EQ(slot.coolDownTimer, 15);
    // The fraction is taken of the shortened 15 and not of the table's 20, so it starts at 1, and
    // 7.5 seconds later it is 0.5.
    EXPECT_FLOAT_EQ(slot.coolDownPCT(), 1);
    agent.wheel->Update(agent, 7.5f);
    EXPECT_FLOAT_EQ(slot.coolDownPCT(), 0.5f);
    // A transient gadget has no deactivation work.
    EXPECT_EQ(GadgetAgentAux::BeginDeactivateGadget(
                  agent, GadgetActivationData(0, false, GadgetActivationFlags::None)),
              nullptr);
}

TEST_F(GadgetWheelTest, TimeboxedGadgetEndsInTheFrameItsTimeIsUp)
{
    RecordingAgent agent(3);
    // Placed in slot 1 so that the index reported at the end is not just the default 0.
    GadgetSlot& slot = agent.Fill(1, Gadget(GadgetMode::Timeboxed, 8, 5));
    agent.wheel->ActivateSlot(1, GadgetActivationFlags::None);
    for (int i = 0; i < 4; ++i)
    {
        agent.wheel->Update(agent, 1.0f);
    }
    EXPECT_TRUE(slot.isActive);
    // The fifth second brings the time to the full duration of 5, and the slot goes off within
    // this same step.
    agent.wheel->Update(agent, 1.0f);
    EXPECT_FALSE(slot.isActive);
    EXPECT_EQ(agent.deactivated, (std::vector<int>{1}));
    // The step that ends the gadget takes nothing off the new cooldown yet.
    EXPECT_FLOAT_EQ(slot.coolDownTimer, 8);
}

TEST_F(GadgetWheelTest, InitialCooldownsHoldTheSlotAndAreCutToTheWheel)
{
    RecordingAgent agent(3);
    GadgetSlot& a = agent.Fill(0, Gadget(GadgetMode::Latent, 10, 0));
    GadgetSlot& c = agent.Fill(2, Gadget(GadgetMode::Latent, 10, 0));
    // Four values for a wheel of three slots, the middle one empty: 4 goes to slot 0 and 9 to slot
    // 2, while the rest have no slot to go to.
    const std::vector<float> starts{4, 9, 9, 9};
    agent.wheel->ApplyInitialCooldowns(starts);
    EXPECT_FLOAT_EQ(a.initialCooldown, 4);
    EXPECT_FLOAT_EQ(c.initialCooldown, 9);
    // Set by hand so that two cooldowns are pending and their order can be seen.
    a.coolDownTimer = 10;
    agent.wheel->Update(agent, 2);
    // While the initial cooldown runs it is the one reported: 2 of 4 seconds are left.
    EXPECT_FLOAT_EQ(a.coolDownPCT(), 0.5f);
    EXPECT_FLOAT_EQ(a.coolDownTimer, 10);  // the regular cooldown waits
    agent.wheel->Update(agent, 2);
    // The step before used up the last 2 seconds of the initial cooldown, and only this one takes
    // 2 off the regular 10. That leaves 8, or 0.8 of it.
    agent.wheel->Update(agent, 2);
    EXPECT_FLOAT_EQ(a.coolDownTimer, 8);
    EXPECT_FLOAT_EQ(a.coolDownPCT(), 0.8f);
}

// The tutorial's ears: the events the wheel sends it.
class TutorialEars final : public TestSupport::QuietSniperServices
{
public:
    std::vector<std::string> events;
    // Reports a tutorial whatever chapter is being played, so the chapter's id alone decides the
    // case of another chapter below.
    bool inTutorial() const override { return true; }
    void SendTutorialEvent(std::string_view event) override { events.emplace_back(event); }
};

class WheelTutorialTest : public GadgetWheelTest
{
protected:
    WheelTutorialTest() { SniperServices::SetSource(&ears); }
    ~WheelTutorialTest() override
    {
        // The source points at a member of this fixture, so it is taken back before that member is
        // destroyed. The chapter list is static and is emptied for the next test.
        SniperServices::SetSource(nullptr);
        Constants::ChapterDefs.clear();
    }
    // The chapter being played (without a match, the one of id 0).
    static void PlayChapter(int id)
    {
        auto chapter = std::make_shared<Constants::ChapterDef>();
        chapter->id = id;
        // Replaces the whole list, so playing chapter 1 leaves no chapter of id 0 to be found.
        Constants::ChapterDefs = {chapter};
    }
    TutorialEars ears;
};

TEST_F(WheelTutorialTest, EveryAcceptedActivationTellsTheTutorial)
{
    PlayChapter(1);
    RecordingAgent agent(2);
    GadgetSlot& slot = agent.Fill(0, Gadget(GadgetMode::Latent, 10, 0));
    EXPECT_TRUE(slot.Activate(GadgetActivationFlags::None));
    EXPECT_FALSE(slot.Activate(GadgetActivationFlags::None));  // already on: refused, unheard
    EXPECT_EQ(ears.events, std::vector<std::string>{"GADGET_ACTIVATED"});
}

TEST_F(WheelTutorialTest, TheTutorialAirStrikeIsReadyOnceInTheFrameItsLockEnds)
{
    struct Case
    {
        const char* name;
        int chapter;
        std::string pid;
        float initialCooldown;
        int readyEvents;
    };
    // The first row meets every condition, and each of the others changes exactly one: the lock,
    // the gadget or the chapter.
    const Case cases[] = {
        {"tutorial air strike", 0, "gadget_airstrike", 3, 1},
        {"no start lock", 0, "gadget_airstrike", 0, 0},
        {"another gadget", 0, "gadget_turret", 3, 0},
        {"not the tutorial", 1, "gadget_airstrike", 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayChapter(c.chapter);
        // The events, the agent and its wheel start afresh for each row, so counts do not carry
        // over.
        ears.events.clear();
        RecordingAgent agent(1);
        agent.Fill(0, Gadget(GadgetMode::Transient, 60, 4, c.pid));
        const std::vector<float> starts{c.initialCooldown};
        agent.wheel->ApplyInitialCooldowns(starts);
        // Six steps of one second run well past the lock of three, so an event sent again in the
        // later frames would be counted too.
        for (int frame = 0; frame < 6; ++frame)
        {
            agent.wheel->Update(agent, 1);
        }
        EXPECT_EQ(std::count(ears.events.begin(), ears.events.end(), "INTRO_AIRSTRIKE_READY"),
                  c.readyEvents);
    }
}

}  // namespace
