// The shooter as the gadget wheel's agent (adding, raising, activating, deactivating and
// loading gadgets, with the tag reactions) and as the receiver of afflictions and lasers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SignalGrid.h"
#include "game/GamePlayer.h"
#include "game/ShooterFixture.h"

namespace
{
using TestSupport::TestShooter;

// g_multi has levels 0 to 3, so raising it and stopping at the top can both be tested. g_scope
// runs for 5 seconds, which the timing test counts out.
const char* kGadgets =
    "class,pid,available,level,tag,mode,asset name,cooldown,duration\n"
    "GadgetData,g_scope,1,0,fancyscope,Timeboxed,,30,5\n"
    "GadgetData,g_thermal,1,0,thermal,Latent,,20,0\n"
    "GadgetData,g_multi,1,0,multi,Timeboxed,,10,2\n"
    "GadgetData,g_multi,1,1,multi,Timeboxed,,10,2\n"
    "GadgetData,g_multi,1,2,multi,Timeboxed,,10,2\n"
    "GadgetData,g_multi,1,3,multi,Timeboxed,,10,2\n"
    "GadgetData,g_other,1,0,other,Transient,,10,0\n"
    "GadgetData,g_deferred,1,0,deferred,Deferred,,10,0\n";

// Puts the gadget table above in place of the built-in one and gives each test a shooter. The
// tests act through the shooter and read the result from its wheel, its rifle and the activated
// and deactivated lists.
class ShooterAgentTest : public TestSupport::ShooterFixture
{
protected:
    void SetUp() override
    {
        ShooterFixture::SetUp();
        LoadGadgetTable(kGadgets);
        shooter_ = MakeShooter(glm::vec3(0.0f));
    }
    void TearDown() override
    {
        Constants::Sniper::Load();  // the built-in gadgets again
        ShooterFixture::TearDown();
    }
    // An empty slot gives -1, which can't be mistaken for a gadget at level 0.
    int LevelOf(int slot) const
    {
        const GadgetSlot* s = shooter_->gadgetWheel()->Slot(slot);
        return s != nullptr ? s->constData->level() : -1;
    }

    TestShooter* shooter_ = nullptr;
};

TEST_F(ShooterAgentTest, AnOwnedGadgetIsRaisedInItsOwnSlot)
{
    EXPECT_EQ(shooter_->AddGadget(1, "g_multi", 2), 1);
    // A slot of -1 leaves the choice to the shooter. The gadget is already held in slot 1, so it
    // is raised there: max(1, 2 + 1) = 3.
    EXPECT_EQ(shooter_->AddGadget(-1, "g_multi", 1), 1);  // level max(1, 2 + 1)
    EXPECT_EQ(LevelOf(1), 3);
    EXPECT_EQ(shooter_->gadgetWheel()->Slot(1)->SlotIndex, 1);
    // No slot index was consumed: the first free slot is still 0.
    EXPECT_EQ(shooter_->AddGadget(-1, "g_other", 0), 0);
    // A higher requested level wins over the held one's next.
    EXPECT_EQ(shooter_->AddGadget(-1, "g_multi", 0), 1);
    // The next level would be max(0, 3 + 1) = 4, but the series ends at 3.
    EXPECT_EQ(LevelOf(1), 3);  // clamped to the series
}

// The wheel has three slots. A fourth gadget is answered with -1, and the last slot keeps what it
// held.
TEST_F(ShooterAgentTest, AFullWheelTakesNothingNew)
{
    ASSERT_EQ(shooter_->AddGadget(-1, "g_scope", 0), 0);
    ASSERT_EQ(shooter_->AddGadget(-1, "g_thermal", 0), 1);
    ASSERT_EQ(shooter_->AddGadget(-1, "g_other", 0), 2);
    EXPECT_EQ(shooter_->AddGadget(-1, "g_multi", 0), -1);
    EXPECT_EQ(shooter_->gadgetWheel()->Slot(2)->productID(), "g_other");
}

// The tag decides the reaction: fancyscope switches the rifle's laser and thermal switches the
// x-ray view. Both effects have to be undone on deactivation, which also starts the slot's
// cooldown.
TEST_F(ShooterAgentTest, TagReactionsFollowActivationAndDeactivation)
{
    shooter_->AddGadget(0, "g_scope", 0);
    shooter_->AddGadget(1, "g_thermal", 0);
    // Loaded first, so that the activation can be seen to release the loaded slot.
    shooter_->LoadGadget(0);
    shooter_->ActivateGadget(0, GadgetActivationFlags::None);
    EXPECT_TRUE(shooter_->rifle()->useLaser());
    EXPECT_FALSE(shooter_->GadgetLoaded());  // the activated slot was the loaded one
    shooter_->ActivateGadget(1, GadgetActivationFlags::None);
    EXPECT_TRUE(shooter_->isXraying());
    EXPECT_EQ(shooter_->activated, (std::vector<int>{0, 1}));

    shooter_->DeactivateGadget(0);
    shooter_->DeactivateGadget(1);
    EXPECT_FALSE(shooter_->rifle()->useLaser());
    EXPECT_FALSE(shooter_->isXraying());
    EXPECT_EQ(shooter_->deactivated, (std::vector<int>{0, 1}));
    EXPECT_GT(shooter_->gadgetWheel()->Slot(0)->coolDownTimer, 0);
}

TEST_F(ShooterAgentTest, ARefusedActivationHasNoEffectButTheNoticeRuns)
{
    shooter_->AddGadget(0, "g_scope", 0);
    // The flag is set by hand, so the slot refuses the activation while the laser has never been
    // switched on.
    shooter_->gadgetWheel()->Slot(0)->isActive = true;
    shooter_->ActivateGadget(0, GadgetActivationFlags::None);
    EXPECT_FALSE(shooter_->rifle()->useLaser());
    shooter_->ActivateGadget(2, GadgetActivationFlags::None);  // empty slot
    // The list records both attempts, including the one on the empty slot, so an entry in it
    // doesn't prove that a gadget started.
    EXPECT_EQ(shooter_->activated, (std::vector<int>{0, 2}));
}

// Nobody calls DeactivateGadget here: the wheel counts the duration during PlayUpdate. After four
// steps of one second the scope is still on, and the fifth reaches its 5 seconds and ends it with
// the usual notice.
TEST_F(ShooterAgentTest, TimeboxedGadgetEndsThroughTheWheelInPlay)
{
    shooter_->AddGadget(0, "g_scope", 0);
    shooter_->ActivateGadget(0, GadgetActivationFlags::None);
    for (int i = 0; i < 4; ++i)
    {
        shooter_->PlayUpdate(1.0f);
    }
    EXPECT_TRUE(shooter_->rifle()->useLaser());
    shooter_->PlayUpdate(1.0f);  // 5 s active
    EXPECT_FALSE(shooter_->rifle()->useLaser());
    EXPECT_EQ(shooter_->deactivated, (std::vector<int>{0}));
}

TEST_F(ShooterAgentTest, EmptySlotInSetGadgetActiveIsLogged)
{
    // Slot 2 was never filled, so the call has no gadget to switch and must log an error.
    shooter_->SetGadgetActive(GadgetActivationData(2, true, GadgetActivationFlags::None));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error,
                                 "Invalid gadget index in SetGadgetActive, gadget is null"));
}

// A loaded gadget blocks reloading the rifle. Unloading takes effect only for the slot that is
// loaded, so naming slot 1 leaves slot 0 as it was.
TEST_F(ShooterAgentTest, LoadingAndUnloadingOnlyTouchTheLoadedSlot)
{
    shooter_->AddGadget(0, "g_scope", 0);
    shooter_->LoadGadget(0);
    EXPECT_EQ(shooter_->LoadedGadget()->productID(), "g_scope");
    EXPECT_FALSE(shooter_->canReload());
    shooter_->UnloadGadget(1);
    EXPECT_TRUE(shooter_->GadgetLoaded());
    shooter_->UnloadGadget(0);
    // With nothing loaded the index is -1 and the gadget is null.
    EXPECT_EQ(shooter_->LoadedGadgetIndex(), -1);
    EXPECT_EQ(shooter_->LoadedGadget(), nullptr);
}

// These tests don't depend on particular gadgets, so the table is left as the base fixture has it.
class ShooterAfflictionTest : public TestSupport::ShooterFixture
{
protected:
    void SetUp() override
    {
        ShooterFixture::SetUp();
        shooter_ = MakeShooter(glm::vec3(0.0f));
    }
    TestShooter* shooter_ = nullptr;
};

// The second hit starts a fresh 2 seconds. Had the old timer gone on, its remaining 0.5 would have
// run out within the next step of 1.5. The replaced state sends no end hook of its own, so there
// is one "sixteenEnd" for both hits.
TEST_F(ShooterAfflictionTest, EightBitReplacesSixteenAndRestartsTheTimer)
{
    shooter_->HitBySixteen(2, false);
    shooter_->PlayUpdate(1.5f);
    shooter_->HitBySixteen(2, true);
    EXPECT_FALSE(shooter_->inSixteen());
    EXPECT_TRUE(shooter_->inEight());
    shooter_->PlayUpdate(1.5f);
    EXPECT_TRUE(shooter_->inEight());
    shooter_->PlayUpdate(0.5f);
    EXPECT_FALSE(shooter_->inEight());
    EXPECT_EQ(shooter_->hooks, (std::vector<std::string>{"sixteen", "eight", "sixteenEnd"}));
}

TEST_F(ShooterAfflictionTest, EachAfflictionEndsByItsTimer)
{
    shooter_->Stunned(1);
    shooter_->Dazzled(2, 0.5f);
    shooter_->Jammed(3);
    EXPECT_TRUE(shooter_->anyAffliction());
    // The remaining time is that of the longest affliction, max(1, 2, 3) = 3.
    EXPECT_FLOAT_EQ(shooter_->afflictionTimeRemaining(), 3);
    // An affliction is over as soon as its time is reached, not one update later.
    shooter_->PlayUpdate(1);
    EXPECT_FALSE(shooter_->isStunned());
    shooter_->PlayUpdate(1);
    EXPECT_FALSE(shooter_->isDazzled());
    EXPECT_TRUE(shooter_->isJammed());
    shooter_->PlayUpdate(1);
    EXPECT_FALSE(shooter_->anyAffliction());
    EXPECT_EQ(shooter_->hooks, (std::vector<std::string>{"stunned", "dazzled", "jammed",
                                                         "stunnedEnd", "dazzledEnd", "jammedEnd"}));
}

TEST_F(ShooterAfflictionTest, RoutedSignalsReachTheShooterAndUnknownEventsChangeNothing)
{
    const std::int16_t id = shooter_->netID();
    // The signal is addressed by net id, so this covers the route to the shooter as well as the
    // handling.
    SignalGrid::Route<Shooter>(Routable(id, Shooter::ShooterSignal{ShooterEvent::Stunned, 2, 0}));
    EXPECT_TRUE(shooter_->isStunned());
    // 7 is no known event. If its 5 seconds were taken over, the remaining time below would read 5
    // and not 2.
    shooter_->OnSignal(Shooter::ShooterSignal{static_cast<ShooterEvent>(7), 5, 5});
    EXPECT_EQ(shooter_->flags(), ShooterConditionFlags::Stunned);
    EXPECT_FLOAT_EQ(shooter_->afflictionTimeRemaining(), 2);
    EXPECT_EQ((Shooter::ShooterSignal{ShooterEvent::Dazzled, 1.5f, 0.25f}).ToString(),
              "Dazzled for 1.5 seconds, extra: 0.25");
}

// The x-ray view is a switch without a timer and doesn't count as an affliction. Of the lasers,
// the thief's takes precedence while its time runs; after 1 second the sniper's shows again,
// because the rifle's flag was never cleared.
TEST_F(ShooterAfflictionTest, XRayFollowsItsSwitchAndLasersFollowTheirCause)
{
    shooter_->XRay(true);
    EXPECT_TRUE(shooter_->isXraying());
    EXPECT_FALSE(shooter_->anyAffliction());
    shooter_->XRay(false);
    EXPECT_FALSE(shooter_->isXraying());

    EXPECT_EQ(shooter_->activeLaser(), Shooter::LaserType::None);
    shooter_->rifle()->SetUseLaser(true);
    EXPECT_EQ(shooter_->activeLaser(), Shooter::LaserType::Sniper);
    shooter_->ActivateThiefLaser(1, 0.5f);
    EXPECT_EQ(shooter_->activeLaser(), Shooter::LaserType::Thief);
    shooter_->PlayUpdate(1);
    EXPECT_EQ(shooter_->activeLaser(), Shooter::LaserType::Sniper);
    // The local sniper never draws its lasers.
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    // The list has to be assembled first, since the local player is looked up in it.
    shooter_->gamePlayer = GamePlayer::FindLocalPlayer();
    EXPECT_FALSE(shooter_->ShouldRenderLaser());
}

}  // namespace
