// The persistent loading bar: one per process, filling over a time learned from earlier loads,
// one mode at a time; and the level indicator's text and progress.

#include <gtest/gtest.h>

#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "data/MetaText.h"
#include "frontend/LoadingBar.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/ui/RichText.h"
#include "support/FreshWorld.h"

namespace
{
using Mode = LoadingBar::Mode;

// Runs the loading bar on a virtual clock against objects built by hand. The fixture sets two
// global starting times, then MakeBar assembles the bar that becomes the process's instance, on
// which the static Show, Hide and Abort act. The tests follow a mode from Show through the frames
// to Hide, where the measured time feeds that mode's next Show. The level indicator is tested
// apart, with its own level table and text source, by calling UpdateLevel directly.
class LoadingBarTest : public TestSupport::FreshWorld
{
protected:
    LoadingBarTest()
    {
        // Both globals outlive the fixture, so the destructor sets them back to 0. Show reads them
        // as the total time of a mode that has not learned one yet.
        Constants::GameGlobals::fakeLoadingBarTime = 6;
        Constants::GameGlobals::fakeMetaLoadingBarTime = 3;
        bar = MakeBar("LoadingBar");
    }
    ~LoadingBarTest() override
    {
        Constants::GameGlobals::fakeLoadingBarTime = 0;
        Constants::GameGlobals::fakeMetaLoadingBarTime = 0;
    }
    // Builds a root with Bar and Black side by side and Fill under Bar, so switching Bar off takes
    // the fill with it but leaves the black screen alone. A second call makes a duplicate, whose
    // object must survive until its fields are set here.
    static LoadingBar* MakeBar(const char* name)
    {
        auto* root = Engine::GameObject::Create(name);
        auto* shown = Engine::GameObject::Create("Bar");
        shown->transform()->SetParent(root->transform(), false);
        auto* fill = Engine::GameObject::Create("Fill");
        fill->transform()->SetParent(shown->transform(), false);
        auto* black = Engine::GameObject::Create("Black");
        black->transform()->SetParent(root->transform(), false);
        EXPECT_TRUE(root->AddComponent<UI::RectTransform>());
        LoadingBar* bar = root->AddComponent<LoadingBar>();
        bar->loadingBar = shown;
        bar->blackScreen = black;
        bar->fill = fill->AddComponent<UI::RectTransform>();
        // The references were set after waking: hide them as waking would have.
        shown->SetActive(false);
        black->SetActive(false);
        return bar;
    }
    // Seconds on the 30 fps virtual clock.
    static void Run(float seconds) { Engine::World::RunFrames(static_cast<int>(seconds * 30 + 0.5f)); }

    LoadingBar* bar = nullptr;
};

TEST_F(LoadingBarTest, LearnsEachLoadsTimeEightyPercentOfTheWay)
{
    ASSERT_EQ(LoadingBar::instance(), bar);
    LoadingBar::Show(Mode::FAKE_LOADING_LEVEL);
    EXPECT_TRUE(bar->loadingBar->activeSelf());
    EXPECT_FLOAT_EQ(bar->totalTime, 6);
    Run(3);
    EXPECT_NEAR(bar->progress(), 0.5f, 0.01f);
    Run(3);
    EXPECT_NEAR(bar->progress(), 1.0f, 1e-5f);
    Run(4);  // the load really took 10 s: the bar waits full
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
    LoadingBar::Hide(Mode::FAKE_LOADING_LEVEL);
    EXPECT_FALSE(bar->loadingBar->activeSelf());
    EXPECT_EQ(bar->currentMode, Mode::NO_MODE);

    LoadingBar::Show(Mode::FAKE_LOADING_LEVEL);
    // The estimate moves 80 % of the way to the measured time: 6 + (10 - 6) * 0.8 = 9.2.
    EXPECT_NEAR(bar->totalTime, 9.2f, 0.01f);
    EXPECT_FLOAT_EQ(bar->progress(), 0);
    Run(10);
    LoadingBar::Hide(Mode::FAKE_LOADING_LEVEL);
    LoadingBar::Show(Mode::FAKE_LOADING_LEVEL);
    // A second load of 10 s closes 80 % of the remaining 0.8 s, which gives 9.84.
    EXPECT_NEAR(bar->totalTime, 9.2f + (10 - 9.2f) * 0.8f, 0.01f);
    // The other modes learn apart.
    LoadingBar::Abort();
    // Needs the Abort before it: while one mode runs, Show for another is ignored.
    LoadingBar::Show(Mode::FAKE_LOADING_META);
    EXPECT_FLOAT_EQ(bar->totalTime, 3);
    LoadingBar::Abort();
    LoadingBar::Show(Mode::FAKE_LOADING_INITIAL);
    // The fixture's globals hold 6 and 3, so the 14 s of this mode comes from neither.
    EXPECT_FLOAT_EQ(bar->totalTime, 14);
}

TEST_F(LoadingBarTest, OneModeAtATime)
{
    LoadingBar::Show(Mode::FAKE_LOADING_LEVEL);
    LoadingBar::Show(Mode::FAKE_LOADING_META);
    EXPECT_EQ(bar->currentMode, Mode::FAKE_LOADING_LEVEL);
    // Hide for a mode other than the running one changes nothing, so a stray call cannot end
    // another load.
    LoadingBar::Hide(Mode::FAKE_LOADING_META);
    EXPECT_EQ(bar->currentMode, Mode::FAKE_LOADING_LEVEL);
    // Still -1: neither of the ignored calls has stored a time in this slot.
    EXPECT_FLOAT_EQ(bar->loadingTimes[3], -1);
    // The level's scene loader ends the level mode through the game's hook.
    ASSERT_EQ(GameFlow::Services::loadingBar, bar);
    // The game reaches the same bar through the service pointer, and ending the level there must
    // clear the mode just as Hide does.
    GameFlow::Services::loadingBar->HideLevelLoading();
    EXPECT_EQ(bar->currentMode, Mode::NO_MODE);

    LoadingBar::ShowBlackScreen();
    EXPECT_TRUE(bar->blackScreen->activeSelf());
    LoadingBar::HideBlackScreen();
    EXPECT_FALSE(bar->blackScreen->activeSelf());

    // A mode learned as 0 s ends itself on its first frame.
    Constants::GameGlobals::fakeMetaLoadingBarTime = 0;
    LoadingBar::Show(Mode::FAKE_LOADING_META);
    // Run rounds 0.1 s to 3 frames, more than the single frame this mode needs to end.
    Run(0.1f);
    EXPECT_EQ(bar->currentMode, Mode::NO_MODE);
    EXPECT_FALSE(bar->loadingBar->activeSelf());
}

TEST_F(LoadingBarTest, ADuplicateRemovesItselfAndThePersistentOneKeepsItsState)
{
    LoadingBar::Show(Mode::FAKE_LOADING_LEVEL);
    Run(1);
    LoadingBar* copy = MakeBar("LoadingBar (copy)");
    // The handle turns false once its object is destroyed, whereas the raw pointer could no longer
    // be used to find out.
    Engine::Handle<Engine::GameObject> copyObject(copy->gameObject());
    Run(0.1f);
    EXPECT_FALSE(copyObject);
    EXPECT_EQ(LoadingBar::instance(), bar);
    EXPECT_EQ(bar->currentMode, Mode::FAKE_LOADING_LEVEL);
    // The time kept counting while the copy came and went: 1 s before it and 3 frames after.
    EXPECT_GT(bar->accumulatedLoadTime, 1.0f);
}

using LevelIndicatorTest = TestSupport::FreshWorld;

TEST_F(LevelIndicatorTest, ShowsTheLevelAndTheShareOfItsXpEarned)
{
    // The level table is global. It is put back on the last line, so nothing in between may return
    // early.
    const auto savedLevels = Constants::LevelDefs;
    Constants::LevelDefs.clear();
    for (const auto& [level, xp] : {std::pair{0, 0}, std::pair{1, 100}, std::pair{2, 250}})
    {
        auto def = std::make_shared<Constants::LevelDef>();
        def->level = level;
        def->xpRequired = xp;
        Constants::LevelDefs.push_back(def);
    }
    // Text lookups now join the key and the first argument, so the result shows both which key was
    // asked for and which level was passed.
    Constants::MetaText::SetSource(nullptr,
                                   [](std::string_view, std::string_view key,
                                      std::span<const Engine::FormatArg> args)
                                   { return std::string(key) + " " + Engine::ToText(args[0]); });
    auto* profile = Engine::GameObject::Create("services")->AddComponent<PlayerProfile>();
    profile->SetEnabled(false);
    auto* indicator = Engine::GameObject::Create("Level")->AddComponent<LevelIndicator>();
    indicator->levelText = Engine::GameObject::Create("Text")->AddComponent<UI::RichText>();
    indicator->progressBar = Engine::GameObject::Create("Bar")->AddComponent<UI::Image>();

    profile->xp = 160;  // level 1: 60 of its 150
    indicator->UpdateLevel();
    EXPECT_EQ(indicator->levelText->text(), "LEVEL_LONG 1");
    // Level 1 spans 100 to 250 xp: (160 - 100) / (250 - 100) = 0.4.
    EXPECT_FLOAT_EQ(indicator->progressBar->fillAmount(), 0.4f);
    profile->xp = 900;  // the highest level: nothing left to earn
    indicator->UpdateLevel();
    EXPECT_EQ(indicator->levelText->text(), "LEVEL_LONG 2");
    // No next level exists to measure against, so the bar is full instead of showing a share.
    EXPECT_FLOAT_EQ(indicator->progressBar->fillAmount(), 1.0f);

    Constants::MetaText::SetSource(nullptr, nullptr);
    Constants::LevelDefs = savedLevels;
}
}  // namespace
