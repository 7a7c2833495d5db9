// The plain in-run screens: which buttons each shows, what a press reports, and that nothing
// is reported before a press (or, for the end-of-stage screen, before the next stage is in).
// Cards picked from a real hand are played through end to end (tests/app/HoldoutPlayTest).

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/RunHooks.h"
#include "data/ToolDefs.h"
#include "hud/InRunScreens.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
using Mode = GameStateManager::RestartMode;

// The profile's side, answering every command at once as told.
class Profile final : public FE::InRunProfile
{
public:
    void RequestToolsSpin(const std::string&, std::int32_t, bool, ToolsDone done) override
    {
        done(handError, hand);
    }
    void ConfirmToolChoice(std::int32_t, std::int32_t choiceIdx,
                           std::function<void(bool)> done) override
    {
        confirmed.push_back(choiceIdx);
        done(true);
    }
    WheelPrize WheelPrizeOf(const std::any&, int) const override { return prize; }
    void PayForContinueWithGold(std::int32_t, std::function<void(bool)> done) override
    {
        ++payments;
        done(payOk);
    }
    std::int32_t gold() const override { return goldBalance; }
    bool HasDisabledAds() const override { return adFree; }

    std::string handError;
    std::vector<Tool> hand;
    WheelPrize prize;
    std::vector<std::int32_t> confirmed;
    int payments = 0;
    bool payOk = true;
    std::int32_t goldBalance = 0;
    bool adFree = false;
};

// The match being played: chapter 1, which sells a continue for gold.
class Match final : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 1; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 1; }
};

class InRunScreensTest : public TestSupport::FreshWorld
{
protected:
    static void SetUpTestSuite()
    {
        if (!Constants::loaded)
        {
            Constants::Load();
        }
    }
    void SetUp() override
    {
        FE::InRunProfile::SetSource(&profile_);
        Constants::RunProfile::SetSource(&match_);
    }
    void TearDown() override
    {
        FE::InRunProfile::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
    }

    // A screen object with one child button per name.
    template <class T>
    T* Screen(const std::vector<std::pair<std::string, std::string>>& buttons)
    {
        Engine::GameObject* object = Engine::GameObject::Create("Screen");
        for (const auto& [key, name] : buttons)
        {
            Engine::GameObject* child = Engine::GameObject::Create(name);
            child->transform()->SetParent(object->transform(), false);
            child->AddComponent<UI::Button>();
        }
        T* screen = object->AddComponent<T>();
        for (const auto& [key, name] : buttons)
        {
            EXPECT_TRUE(screen->SetSceneProperty(key, name)) << key;
        }
        return screen;
    }
    static Engine::GameObject* Child(Engine::Component* screen, const std::string& name)
    {
        return screen->transform()->Find(name)->gameObject();
    }
    static bool Shown(Engine::Component* screen, const std::string& name)
    {
        return Child(screen, name)->activeSelf();
    }
    static void Press(Engine::Component* screen, const std::string& name)
    {
        ASSERT_TRUE(Shown(screen, name)) << name << " is not shown";
        Child(screen, name)->GetComponent<UI::Button>()->onClick.Invoke();
    }

    Profile profile_;
    Match match_;
};

// The server drew the prize: a cash or gold prize is the run's as soon as the wheel shows it,
// a tool prize only goes to the controller with "collect".
TEST_F(InRunScreensTest, TheWheelCreditsCashAndGoldAtOnceAndReportsAToolOnCollect)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        FE::InRunProfile::WheelPrize prize;
        std::int32_t cashBefore, cashAfter, goldAfter;
    };
    const Case cases[] = {
        {{"done", 40, 0}, 100, 140, 2},
        {{"done", 0, 3}, 100, 100, 5},
        {{"tool_damage", 0, 0}, 100, 100, 2},
        {{"done", kMax, 0}, 10, kMax, 2},  // the sum stops at the limit
    };
    GameDataManager::ChapterData& run = GameDataManager::instance()->chapterData();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.prize.outcome + " " + std::to_string(c.prize.cash));
        run.earnedCash = c.cashBefore;
        run.earnedGold = 2;
        profile_.prize = c.prize;
        auto* wheel = Screen<FE::WheelScreen>({{"collect", "Collect"}});
        std::optional<std::string> outcome;
        wheel->Show(std::any(), 5, [&](const std::string& o) { outcome = o; });
        EXPECT_EQ(run.earnedCash, c.cashAfter);
        EXPECT_EQ(run.earnedGold, c.goldAfter);
        EXPECT_FALSE(outcome);
        Press(wheel, "Collect");
        EXPECT_EQ(outcome.value_or("none"), c.prize.outcome);
        EXPECT_EQ(run.earnedCash, c.cashAfter) << "collecting adds nothing more";
    }
    run.earnedCash = run.earnedGold = 0;
}

TEST_F(InRunScreensTest, TheContinueOfferShowsTheOneWayThePlayerCanPay)
{
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    ASSERT_TRUE(chapter);
    ASSERT_GT(chapter->goldResetCost, 0);
    struct Case
    {
        const char* name;
        bool adFree;
        std::int32_t gold;
        bool payOk;
        bool continueShown;
        Mode pressed;
        int payments;
    };
    const Case cases[] = {
        {"without adverts: free", true, 0, true, true, Mode::Continue_Ad, 0},
        {"gold enough: paid", false, chapter->goldResetCost, true, true, Mode::Continue_Gold, 1},
        {"payment refused: the run ends", false, chapter->goldResetCost, false, true, Mode::Die, 1},
        {"gold short: only giving up", false, chapter->goldResetCost - 1, true, false, Mode::Die,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        profile_.adFree = c.adFree;
        profile_.goldBalance = c.gold;
        profile_.payOk = c.payOk;
        profile_.payments = 0;
        auto* screen = Screen<FE::RestartScreen>({{"continue", "Continue"}, {"giveUp", "GiveUp"}});
        std::optional<Mode> chosen;
        screen->Show([&](Mode mode) { chosen = mode; });
        EXPECT_EQ(Shown(screen, "Continue"), c.continueShown);
        EXPECT_TRUE(Shown(screen, "GiveUp"));
        EXPECT_FALSE(chosen.has_value());
        Press(screen, c.continueShown ? "Continue" : "GiveUp");
        EXPECT_EQ(chosen, c.pressed);
        EXPECT_EQ(profile_.payments, c.payments);
        EXPECT_FALSE(screen->gameObject()->activeSelf());
    }
}

TEST_F(InRunScreensTest, WithoutAHordeTheToolChoiceAsksNothingAndReportsNoTool)
{
    auto* screen =
        Screen<FE::ToolChoiceScreen>({{"card0", "Card0"}, {"card1", "Card1"}, {"card2", "Card2"}});
    std::vector<std::shared_ptr<const Constants::ToolDef>> reported;
    bool answered = false;
    auto onSelected = [&](std::shared_ptr<const Constants::ToolDef> tool)
    {
        answered = true;
        reported.push_back(std::move(tool));
    };
    // The run goes on without a tool rather than waiting on a hand nobody can ask for.
    screen->Show(onSelected);
    ASSERT_TRUE(answered);
    EXPECT_EQ(reported.back(), nullptr);
    EXPECT_TRUE(profile_.confirmed.empty());
    EXPECT_FALSE(Shown(screen, "Card0"));
}

TEST_F(InRunScreensTest, TheEndOfStageScreenWaitsForTheNextStage)
{
    auto* screen = Screen<FE::ResultsScreen>({{"continue", "Continue"}});
    ASSERT_TRUE(screen->SetSceneProperty("waitsForStage", "true"));
    int done = 0;
    screen->Show([&] { ++done; });
    EXPECT_FALSE(Shown(screen, "Continue"));
    screen->SetStageReady();
    Press(screen, "Continue");
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Shown(screen, "Continue")) << "pressed once";
}

}  // namespace
