/*
 * Loads the HUD's scenes by name and checks that the parts they place are found and wired, then
 * builds the cash display by hand to check its text and its pulse. One fixture registers the
 * component types before a scene is loaded; the other clears the run's data and supplies recorded
 * texts. A scene test fetches the screen's single instance and may walk it through set-up and
 * play, because some parts stay hidden or unresolved until those calls. The cash test changes the
 * run's cash and calls UpdateView, with world steps in between to play the pulse.
 */
#include <gtest/gtest.h>

#include "data/GameDataManager.h"
#include "data/MetaFixture.h"
#include "data/PriceFormat.h"
#include "frontend/SpriteBank.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "hud/GameUI.h"
#include "hud/HUDRaceBar.h"
#include "hud/HudComponents.h"
#include "hud/HUDOptions.h"
#include "hud/HUDRadar.h"
#include "hud/HealthBars.h"
#include "hud/HudHooks.h"
#include "hud/HUDVanHealth.h"
#include "hud/ProximityIndicator.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::SceneManager;

class HudScenesTest : public TestSupport::FreshWorld
{
protected:
    // The types are registered before a test loads a scene, since the loader has to know a
    // component's type to build it.
    HudScenesTest()
    {
        GameFlow::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
    }
    // ASSERT leaves this function, not the test that called it, so a caller still checks the
    // instance it fetches for null. The wait is bounded: a load that does not finish fails here
    // instead of hanging.
    static void Load(const char* scene)
    {
        const auto op = SceneManager::LoadSceneAsync(scene, Engine::LoadSceneMode::Additive);
        ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        ASSERT_TRUE(op->succeeded());
    }
};

TEST_F(HudScenesTest, TheHudSceneGivesTheHudItsParts)
{
    Load("hud_sniper");
    FE::SniperHUD* hud = FE::SniperHUD::instance();
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(hud->gameObject()->activeSelf());  // until the level's set-up
    ASSERT_EQ(hud->bullets.size(), 12u);
    for (const auto& b : hud->bullets)
    {
        EXPECT_TRUE(b);
    }
    EXPECT_TRUE(hud->playingContentsFader);
    EXPECT_TRUE(hud->bulletSeparator);
    EXPECT_TRUE(hud->calloutsText);
    EXPECT_TRUE(hud->reticleCenter && hud->autoAimCircleMeter);
    EXPECT_EQ(hud->rifleAmmoTypes.size(), 4u);
    ASSERT_TRUE(hud->endlessModeDisplay);
    // The widgets of the other modes, the arrows, the bars and the pause panel.
    EXPECT_TRUE(hud->radar && hud->scavengerHealthBar && hud->scavengerStars);
    EXPECT_TRUE(hud->closestThiefIndicator && hud->closestLootGoblinIndicator &&
                hud->closestSnotIndicator && hud->tentacleIndicatorPrefab);
    EXPECT_EQ(hud->closestScavengerIndicators.size(), 3u);
    EXPECT_TRUE(hud->healthBarsRoot && hud->globalHealthBar);
    ASSERT_TRUE(hud->options);
    EXPECT_NE(hud->options->GetComponent<FE::HUDOptions>(), nullptr);
    // The panel must start hidden, or finding it active after the press below would prove nothing.
    EXPECT_FALSE(hud->options->activeSelf());

    // The pause button pauses the run.
    hud->SetupStart();
    EXPECT_TRUE(hud->endlessModeDisplay->cashLabel);  // found once the HUD is switched on
    // No arrow shows (or pulses at distance 0) until the play step points it.
    for (const FE::ProximityIndicator* arrow :
         {hud->closestThiefIndicator.get(), hud->closestLootGoblinIndicator.get(),
          hud->closestSnotIndicator.get(), hud->tentacleIndicatorPrefab.get(),
          hud->closestScavengerIndicators[0].get(), hud->closestScavengerIndicators[2].get()})
    {
        EXPECT_FALSE(arrow->gameObject()->activeSelf()) << arrow->gameObject()->name();
    }
    hud->PlayStart();
    ASSERT_TRUE(hud->optionsButton);
    ASSERT_TRUE(hud->optionsButton->activeSelf());
    // Runs the button's listeners directly, with no pointer input or layout needed. Pausing and
    // opening the panel both follow from this one call.
    hud->optionsButton->GetComponent<UI::Button>()->onClick.Invoke();
    EXPECT_TRUE(GameStateManager::instance()->isPaused);
    EXPECT_TRUE(hud->options->activeSelf());
    // Outside the van-turret mode the radar stays hidden.
    EXPECT_FALSE(hud->radar->gameObject()->activeSelf());
}

// The race bar's dead face comes from the HUD's sprite bank, which the front end indexes when
// it boots, before any level.
TEST_F(HudScenesTest, TheRaceBarTakesItsDeadFaceFromTheHudsSpriteBank)
{
    ASSERT_NE(FE::SpriteBank::Load("HudSprites"), nullptr);
    Load("hud_sniper");
    FE::SniperHUD* hud = FE::SniperHUD::instance();
    ASSERT_TRUE(hud != nullptr && hud->raceBar);
    ASSERT_TRUE(hud->raceBar->deadFace);
    EXPECT_EQ(hud->raceBar->deadFace->name(), "race_dead_face");
}

TEST_F(HudScenesTest, TheInRunSceneHasItsController)
{
    Load("gameUI");
    ASSERT_NE(FE::GameUI::instance(), nullptr);
    // The overlay is put up first so that SetupStart has something to take down.
    FE::GameUI::instance()->SetLoadingOverlay(true);
    EXPECT_TRUE(
        FE::GameUI::instance()->part(FE::GameUI::OverlayLoading).gameObject()->activeSelf());
    FE::GameUI::instance()->SetupStart();
    EXPECT_FALSE(
        FE::GameUI::instance()->part(FE::GameUI::OverlayLoading).gameObject()->activeSelf());
}

class EarnedCashTest : public TestSupport::FreshWorld
{
protected:
    EarnedCashTest()
    {
        // The run's data lives in a singleton, so it is cleared on both sides: cash of 250 left
        // behind would change what the next test reads.
        GameDataManager::instance()->chapterData() = {};
        Constants::MetaText::SetSource(&TestSupport::RecordedText, &TestSupport::RecordedFormat);
    }
    ~EarnedCashTest() override
    {
        Constants::MetaText::SetSource(nullptr, nullptr);
        GameDataManager::instance()->chapterData() = {};
    }
};

TEST_F(EarnedCashTest, TheLabelFollowsTheRunsCashAndTheIconPulsesOnAChange)
{
    Engine::GameObject* root = Engine::GameObject::Create("Cash");
    Engine::GameObject* icon = Engine::GameObject::Create("Icon");
    icon->transform()->SetParent(root->transform());
    icon->AddComponent<UI::Image>();
    Engine::GameObject* label = Engine::GameObject::Create("Label");
    label->transform()->SetParent(root->transform());
    auto* text = label->AddComponent<UI::Text>();
    // The display is added to an inactive object and switched on once its icon, label and pulse
    // time are set, so it does not start half wired.
    root->SetActive(false);
    auto* display = root->AddComponent<FE::EndlessModeDisplay>();
    ASSERT_TRUE(display->SetSceneProperty("cashIcon", "Icon"));
    ASSERT_TRUE(display->SetSceneProperty("cashLabel", "Label"));
    ASSERT_TRUE(display->SetSceneProperty("pulseSeconds", "0.1"));
    EXPECT_FALSE(display->SetSceneProperty("pulseSeconds", "-1"));
    root->SetActive(true);
    Engine::World::Step();

    display->UpdateView();  // no level: nothing
    EXPECT_TRUE(text->text().empty());

    Engine::GameObject::Create("Level")->AddComponent<GameController>();
    display->UpdateView();  // the first update always writes, even 0
    EXPECT_EQ(display->lastCash, 0);
    const std::string first = text->text();
    EXPECT_FALSE(first.empty());
    // Lets the pulse of the first write run out. Otherwise the active sequence checked after the
    // change to 250 could be that old one.
    for (int i = 0; i < 14; ++i)
    {
        Engine::World::Step();
    }

    GameDataManager::instance()->chapterData().earnedCash = 250;
    display->UpdateView();
    EXPECT_EQ(display->lastCash, 250);
    EXPECT_NE(text->text().find("250"), std::string::npos) << text->text();
    // The label's own colour goes into the formatted text, so the expected string is built with it
    // too.
    EXPECT_EQ(text->text(),
              Constants::FormatCurrencyNoIcon(250, Constants::PaymentModel::Cash, text->color()));
    EXPECT_TRUE(display->lastTweenSeq.IsActive());
    // Frame 4 falls inside the pulse, with the icon larger than 1; after 14 frames in all it is
    // back at 1 and the sequence has ended.
    for (int i = 0; i < 4; ++i)
    {
        Engine::World::Step();
    }
    EXPECT_GT(icon->transform()->localScale().x, 1.0f);
    for (int i = 0; i < 10; ++i)
    {
        Engine::World::Step();
    }
    EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 1.0f);
    EXPECT_FALSE(display->lastTweenSeq.IsActive());
}

}  // namespace
