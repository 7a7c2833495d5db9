// The HUD's gadget buttons over a wheel of made-up gadgets: what the overlay and the countdown
// show through the start lock, the running time and the cooldown, when a button waits for its
// gadget to finish, and how jamming holds it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/GadgetData.h"
#include "effects/AudioController.h"
#include "gadgets/GadgetWheel.h"
#include "game/GameFlowComponents.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/HudComponents.h"
#include "hud/HudHooks.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
// Makes a level 0 gadget definition through the same key and value Update that reads data, then
// sets the mode directly. A duration of 0 means the gadget has no running time.
GadgetDataPtr Gadget(const std::string& pid, GadgetMode mode, float cooldown, float duration)
{
    auto g = std::make_shared<GadgetData>();
    g->Update({{"pid", pid}, {"level", 0.0f}, {"cooldown", cooldown}, {"duration", duration}});
    g->mode = mode;
    return g;
}

// A sniper with a real wheel: a forced shot launches the loaded gadget as the rifle does.
class WheelSniper final : public FE::HudSniper, public GadgetController
{
public:
    // Three slots. Each slot made by Fill is given a raw pointer to this wheel.
    std::shared_ptr<GadgetWheel> wheel = std::make_shared<GadgetWheel>(3);
    bool canUse = true;
    // Slot index waiting for the next forced shot, or -1 when nothing is loaded.
    int loaded = -1;
    std::vector<int> loads, activations;
    int forcedShots = 0;

    // Replaces whatever the slot held. The old slot lives on only if someone else, such as a
    // button, still shares it, and the returned reference is good only as long as the new one is
    // held.
    GadgetSlot& Fill(int index, GadgetDataPtr def)
    {
        auto slot = std::make_shared<GadgetSlot>(std::move(def), wheel.get());
        slot->SlotIndex = index;
        wheel->slots[static_cast<std::size_t>(index)] = slot;
        return *slot;
    }
    void Step(float seconds) { wheel->Update(*this, seconds); }

    bool present() const override { return true; }
    bool IsMachineGunMode() const override { return false; }
    float remainingReloadTime() const override { return 0; }
    float GetReloadTime() const override { return 1; }
    float GetRemainingShotTime() const override { return 0; }
    float GetNextShotTime() const override { return 1; }
    int GetAmmoClip() const override { return 5; }
    int rifleAmmoClip() const override { return 5; }
    int ammoCount() const override { return 5; }
    bool isInRage() const override { return false; }
    float GetAdjustedAccuracy() const override { return 1; }
    void SetEnableAutoZoom(bool) override {}
    void DoFire(bool forced) override
    {
        // An ordinary shot does nothing here. A forced one activates the loaded slot on the wheel
        // directly and not through ActivateGadget, so activations records only what the button
        // asked for itself. Clearing loaded afterwards makes one load good for one launch.
        if (forced && loaded >= 0)
        {
            ++forcedShots;
            wheel->ActivateSlot(loaded, GadgetActivationFlags::Force);
            loaded = -1;
        }
    }
    bool reloading() const override { return false; }
    std::string rifleIcon() const override { return {}; }
    int rifleReticle() const override { return 0; }
    GadgetWheel* gadgetWheel() const override { return wheel.get(); }
    bool CanUseGadgets() const override { return canUse; }
    void LoadGadget(int index) override
    {
        loads.push_back(index);
        loaded = index;
    }
    void UnloadGadget(int index) override
    {
        // Unloading some other slot leaves the loaded gadget in place.
        if (loaded == index)
        {
            loaded = -1;
        }
    }
    void ActivateGadget(int index, GadgetActivationFlags flags) override
    {
        activations.push_back(index);
        wheel->ActivateSlot(index, flags);
    }
    void DeactivateGadget(std::int32_t index) override
    {
        wheel->DeactivateSlot(index, GadgetActivationFlags::None);
    }
};

class GadgetBtnSniperTest : public TestSupport::FreshWorld
{
protected:
    GadgetBtnSniperTest()
    {
        GameFlow::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        // Set before the scene loads and before SetupStart, so the HUD has its sniper from the
        // beginning.
        FE::HudSniper::SetSource(&sniper);
        const auto op =
            Engine::SceneManager::LoadSceneAsync("hud_sniper", Engine::LoadSceneMode::Additive);
        // A constructor cannot use ASSERT_TRUE, which returns a value-less statement; a failed
        // load is recorded here and leaves hud null, which is why the tests begin with their own
        // null check.
        EXPECT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        hud = FE::SniperHUD::instance();
        if (hud != nullptr)
        {
            hud->SetupStart();
        }
    }
    // Runs before the sniper member is destroyed, so the static source is not left pointing at it.
    ~GadgetBtnSniperTest() override { FE::HudSniper::SetSource(nullptr); }

    // Binds the button at this position to the wheel slot of the same index. The at() call throws
    // if the HUD has fewer buttons.
    FE::GadgetBtnSniper& Bind(int index)
    {
        EXPECT_TRUE(hud->SetupGadget(index));
        return *hud->simpleGadgets.at(static_cast<std::size_t>(index)).get();
    }
    // One play frame: the wheel's step, then the button's.
    void Frame(FE::GadgetBtnSniper& button, float seconds)
    {
        // The wheel goes first so that the button reads timers already moved on by this frame.
        sniper.Step(seconds);
        button.PlayUpdate(seconds);
    }
    // An empty handle counts as hidden, so a test expecting true also proves that the object was
    // found.
    static bool Shown(const Engine::Handle<Engine::GameObject>& o) { return o && o->activeSelf(); }

    WheelSniper sniper;
    FE::SniperHUD* hud = nullptr;
};

TEST_F(GadgetBtnSniperTest, CountdownIsTheNearestWholeAboveHalfWithEvenTiesAndGroups)
{
    // Each value fits adding a half and rounding to the nearest whole, with ties to the even one:
    // 2.0 becomes 2.5 and gives 2, 3.0 becomes 3.5 and gives 4, 2.3 becomes 2.8 and gives 3. 999.6
    // becomes 1000.1, which also brings in the group separator. NaN reads as 0.
    const std::pair<float, const char*> cases[] = {
        {2.0f, "2"},
        {2.3f, "3"},
        {0.0f, "0"},
        {3.0f, "4"},
        {1234.2f, "1,235"},
        {999.6f, "1,000"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const auto& [seconds, text] : cases)
    {
        EXPECT_EQ(FE::GadgetBtnSniper::CountdownText(seconds), text) << seconds;
    }
}

TEST_F(GadgetBtnSniperTest, TheStartLockFillsTheOverlayAsItCountsDown)
{
    ASSERT_NE(hud, nullptr);
    sniper.Fill(0, Gadget("g_mine", GadgetMode::Transient, 20, 0)).SetInitialCooldown(10);
    FE::GadgetBtnSniper& button = Bind(0);
    button.PlayUpdate(0);
    EXPECT_FALSE(button.cooldown->enabled());  // empty and hidden on the first frame
    EXPECT_FALSE(Shown(button.cooldownTimerObj));
    EXPECT_EQ(button.cooldownTimer->text(), "10");

    Frame(button, 5.8f);
    EXPECT_TRUE(button.cooldown->enabled());
    // The overlay shows the part of the lock that has passed, 5.8 of 10 seconds, while the text
    // shows what is left.
    EXPECT_NEAR(button.cooldown->fillAmount(), 0.58f, 1e-4f);
    EXPECT_TRUE(Shown(button.cooldownTimerObj));
    EXPECT_FALSE(Shown(button.durationTimerObj));
    EXPECT_EQ(button.cooldownTimer->text(), "5");  // 4.2 s left

    // A touch during the lock is refused.
    button.actionButton->onClick.Invoke();
    EXPECT_TRUE(sniper.loads.empty());

    // 5.8 and 4.2 add up to the full ten seconds; the extra 0.1 s goes clearly past the end, so
    // the check does not hang on float rounding.
    Frame(button, 4.2f);
    Frame(button, 0.1f);
    EXPECT_FALSE(button.cooldown->enabled());
    EXPECT_FALSE(Shown(button.cooldownTimerObj));
    button.actionButton->onClick.Invoke();
    // One touch both loads slot 0 and fires the forced shot that launches it.
    EXPECT_EQ(sniper.loads, std::vector<int>{0});
    EXPECT_EQ(sniper.forcedShots, 1);
}

TEST_F(GadgetBtnSniperTest, AGadgetWithARunningTimeWaitsAndRebindsOnceItEnds)
{
    ASSERT_NE(hud, nullptr);
    sniper.Fill(0, Gadget("g_decoy", GadgetMode::Timeboxed, 20, 8));
    FE::GadgetBtnSniper& button = Bind(0);
    button.PlayUpdate(0);
    button.actionButton->onClick.Invoke();
    ASSERT_EQ(sniper.forcedShots, 1);
    EXPECT_TRUE(sniper.activations.empty());  // the shot switched it on, not the button
    EXPECT_TRUE(button.waitingForCompletion());
    EXPECT_TRUE(Shown(button.active));

    Frame(button, 4.0f);
    EXPECT_TRUE(Shown(button.durationTimerObj));
    EXPECT_FALSE(Shown(button.cooldownTimerObj));
    // 4 of 8 seconds remain. The text is "4" because 4.5 is a tie and goes to the even number.
    EXPECT_NEAR(button.cooldown->fillAmount(), 0.5f, 1e-4f);  // the running time left
    EXPECT_EQ(button.durationTimer->text(), "4");

    // The wheel now holds a new gadget in that slot; the button rebinds to it when its own
    // gadget ends.
    const std::shared_ptr<GadgetSlot> running = button.gadgetSlot();
    GadgetSlot& next = sniper.Fill(0, Gadget("g_next", GadgetMode::Transient, 5, 0));
    Frame(button, 1.0f);
    // Swapping the slot does not end the wait: the button follows the slot it was bound to, not
    // the index.
    EXPECT_TRUE(button.waitingForCompletion());
    // The wheel no longer holds this slot, so the test ends it by hand.
    running->Deactivate();
    Frame(button, 0.1f);
    EXPECT_FALSE(button.waitingForCompletion());
    EXPECT_FALSE(Shown(button.active));
    EXPECT_EQ(button.gadgetSlot().get(), &next);
}

TEST_F(GadgetBtnSniperTest, JammedGadgetsHoldTheButtonUntilTheyCanBeUsedAgain)
{
    ASSERT_NE(hud, nullptr);
    sniper.Fill(0, Gadget("g_decoy", GadgetMode::Timeboxed, 20, 2));
    FE::GadgetBtnSniper& button = Bind(0);
    button.PlayUpdate(0);
    button.actionButton->onClick.Invoke();
    ASSERT_TRUE(button.waitingForCompletion());

    sniper.canUse = false;
    Frame(button, 0.5f);
    EXPECT_FALSE(button.buttonEnabled());
    EXPECT_FALSE(button.actionButton->interactable);
    // 0.5 and 2.0 seconds together pass the 2 second running time.
    Frame(button, 2.0f);  // the gadget ends while jammed
    EXPECT_FALSE(sniper.wheel->Slot(0)->isActive);
    // The button keeps waiting although its slot is already inactive; the end is only taken in
    // once gadgets can be used again.
    EXPECT_TRUE(button.waitingForCompletion());

    sniper.canUse = true;
    // Two frames are run after the jam: the first ends the wait, and the button is checked as
    // enabled after the second.
    Frame(button, 0.1f);
    EXPECT_FALSE(button.waitingForCompletion());
    EXPECT_FALSE(Shown(button.active));
    Frame(button, 0.1f);
    EXPECT_TRUE(button.buttonEnabled());
    EXPECT_TRUE(button.actionButton->interactable);
}

TEST_F(GadgetBtnSniperTest, AGadgetWithoutRunningTimeIsActivatedByItsButtonAndABusyOneRefused)
{
    ASSERT_NE(hud, nullptr);
    // A gadget that stays on until switched off refuses touches while it is on.
    GadgetSlot& latent = sniper.Fill(1, Gadget("g_scope", GadgetMode::Latent, 10, 0));
    sniper.Fill(0, Gadget("g_rocket", GadgetMode::Transient, 15, 0));
    FE::GadgetBtnSniper& rocket = Bind(0);
    FE::GadgetBtnSniper& scope = Bind(1);
    rocket.PlayUpdate(0);
    rocket.actionButton->onClick.Invoke();
    // With no running time the button calls ActivateGadget itself, unlike the decoy above, where
    // only the shot did the work. It does not stay selected or waiting afterwards.
    EXPECT_EQ(sniper.activations, std::vector<int>{0});
    EXPECT_FALSE(rocket.selected());
    EXPECT_FALSE(rocket.waitingForCompletion());
    // No time has passed since activation, so the cooldown is still close to its full 1.
    EXPECT_GT(sniper.wheel->Slot(0)->coolDownPCT(), 0.99f);

    latent.Activate(GadgetActivationFlags::None);
    // The slot was activated directly, so the button must take its disabled state from the slot
    // and not from its own clicks.
    EXPECT_TRUE(scope.disabled());
    scope.actionButton->onClick.Invoke();
    // The only load on record is the rocket's; the touch on the scope added none.
    EXPECT_EQ(sniper.loads, std::vector<int>{0});
}

TEST_F(GadgetBtnSniperTest, ReplacingAProductRebindsItsFirstButtonToTheNewSlot)
{
    ASSERT_NE(hud, nullptr);
    // Two slots hold the same product, so the test can show that only the first matching button
    // moves.
    sniper.Fill(0, Gadget("g_rocket", GadgetMode::Transient, 15, 0));
    sniper.Fill(1, Gadget("g_rocket", GadgetMode::Transient, 15, 0));
    GadgetSlot& spare = sniper.Fill(2, Gadget("g_mine", GadgetMode::Transient, 20, 0));
    FE::GadgetBtnSniper& first = Bind(0);
    FE::GadgetBtnSniper& second = Bind(1);
    hud->ReplaceGadget("g_unknown", 2);
    // A product that no button carries changes nothing.
    EXPECT_EQ(first.gadgetIndex(), 0);
    hud->ReplaceGadget("g_rocket", 2);
    EXPECT_EQ(first.gadgetSlot().get(), &spare);
    EXPECT_EQ(first.gadgetIndex(), 2);
    EXPECT_EQ(second.gadgetIndex(), 1);

    // Hidden for the scripted air strike, markers and all.
    hud->HideGadgetButtons();
    for (const auto& button : hud->simpleGadgets)
    {
        EXPECT_FALSE(button->gameObject()->activeSelf());
    }
    for (const auto& marker : hud->gadgetEmptySlots)
    {
        EXPECT_FALSE(marker->activeSelf());
    }
}

TEST_F(GadgetBtnSniperTest, ItsCuesAreInterfaceSoundsOnTheDubBus)
{
    ASSERT_NE(hud, nullptr);
    AudioController* audio = AudioController::FindOrLoad();
    ASSERT_NE(audio, nullptr);
    sniper.Fill(0, Gadget("g_rocket", GadgetMode::Transient, 15, 0));
    FE::GadgetBtnSniper& rocket = Bind(0);
    rocket.PlayUpdate(0);
    // Both touches come without a frame between them, so the second meets a cooldown that has just
    // begun.
    rocket.actionButton->onClick.Invoke();  // fired
    rocket.actionButton->onClick.Invoke();  // cooling down: refused
    std::vector<std::string> heard;
    for (const AudioState& record : audio->activeSources())
    {
        const Audio::Source* source = record.source.get();
        // Records may have no source or one that has stopped; only sounds playing now are
        // compared.
        if (source != nullptr && source->isPlaying())
        {
            EXPECT_EQ(source->output, audio->dubBus.group) << source->clip->name();
            EXPECT_EQ(source->spatialBlend, audio->dubBus.spatialBlend) << source->clip->name();
            heard.push_back(source->clip->name());
        }
    }
    // Sorted so that the check does not depend on the order in which the controller lists its
    // sources. The exact comparison also rules out a third sound.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"ui_gadget", "ui_refused"}));
}

}  // namespace
