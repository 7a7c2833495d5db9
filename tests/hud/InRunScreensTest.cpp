// The in-run screens as the shipped scene "gameUI" builds them, driven through their buttons
// and the virtual clock, with the profile and the advertising service answering as told.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/Levels.h"
#include "data/MetaFixture.h"
#include "data/ToolDefs.h"
#include "frontend/Core.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "hud/ChapterResults.h"
#include "hud/ContinueOffer.h"
#include "hud/Epilogues.h"
#include "hud/GameUI.h"
#include "hud/HudComponents.h"
#include "hud/InRunProfile.h"
#include "hud/ProgressMarks.h"
#include "hud/StageResults.h"
#include "hud/ToolChoice.h"
#include "hud/ToolUpgradeOffer.h"
#include "hud/WheelOfFortune.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"
#include "support/HeldWave.h"
#include "support/LevelSceneTypes.h"

namespace
{
using FE::GameUI;
using Mode = GameStateManager::RestartMode;
using Segment = FE::InRunProfile::Segment;

// The profile's side: every command recorded and answered at once as told.
class Profile final : public FE::InRunProfile
{
public:
    // Answers before the call returns unless holdHand is set. Then the callback is kept in
    // heldHand and the function leaves at once: going on would answer a request meant to stay
    // open, with a callback that has been moved from.
    void RequestToolsSpin(const std::string&, std::int32_t, bool, ToolsDone done) override
    {
        commands.push_back("spin");
        if (holdHand)
        {
            heldHand = std::move(done);
            return;
        }
        done(handError, hand);
    }
    // Both respins deal the same hand as the spin and ignore holdHand; the recorded command is
    // what tells the three requests apart.
    void RequestToolRespin(std::int32_t, const std::string&, std::int32_t, bool,
                           ToolsDone done) override
    {
        commands.push_back("respin cash");
        done(handError, hand);
    }
    void RequestToolRespinViaAd(const std::string&, std::int32_t, bool, ToolsDone done) override
    {
        commands.push_back("respin ad");
        done(handError, hand);
    }
    bool canRespinTools() const override { return respinTools; }
    // Adds one word a flag, so choosing card 0 upgraded for cash reads "confirm 0 up cash" and
    // card 1 kept as it is reads "confirm 1". The answer is a success each time.
    void ConfirmToolChoice(std::int32_t, std::int32_t choiceIdx, bool wantsUpgrade, bool viaCash,
                           Done done) override
    {
        commands.push_back("confirm " + std::to_string(choiceIdx) + (wantsUpgrade ? " up" : "") +
                           (viaCash ? " cash" : ""));
        done(true);
    }
    std::vector<Segment> WheelSegments(const std::any& wheelDef) const override
    {
        // The pointer form of any_cast gives null for another type instead of throwing, so a
        // definition that holds no segment list becomes an empty wheel.
        const auto* list = std::any_cast<std::vector<Segment>>(&wheelDef);
        return list != nullptr ? *list : std::vector<Segment>{};
    }
    // Answers with the id of the segment to land on, as the test set it. The default of -1 matches
    // no segment and stands for a respin that failed.
    void RequestWheelRespin(const std::string& type,
                            std::function<void(std::int32_t)> done) override
    {
        commands.push_back("wheel respin " + type);
        done(respinSelected);
    }
    bool canRespinWheel() const override { return respinWheel; }
    void PayForContinue(bool withGold, std::int32_t, Done done) override
    {
        commands.push_back(withGold ? "pay gold" : "pay cash");
        done(payOk);
    }
    void RequestDoubleCashBonusAtGameEnd(std::function<void(bool, std::int32_t)> done) override
    {
        commands.push_back("double cash");
        // The answer is 500 whatever the run earned. A figure that differs from the cash on screen
        // shows which of the two the screen reports.
        done(true, 500);
    }
    std::int32_t GetCurrentStarsForVanHp(bool completed) const override
    {
        return completed ? 3 : 0;
    }
    // One field serves both questions: 0 means no bonus, 1.5 means enabled at one and a half
    // times.
    bool HasDoubleCashEnabled() const override { return doubleCash > 0; }
    float GetDoubleCashCurrentBonus() const override { return doubleCash; }
    bool IsZindleCampaignActive() const override { return false; }
    bool IsActiveZindleCampaignComplete() const override { return false; }
    std::chrono::milliseconds ZindleTimeLeft() const override { return {}; }
    std::int64_t cash() const override { return cashBalance; }
    std::int32_t gold() const override { return goldBalance; }
    std::int32_t level() const override { return playerLevel; }
    bool HasDisabledAds() const override { return adFree; }
    void ReportToolSelectionShown(std::int32_t, std::int32_t, bool respin,
                                  const std::vector<Tool>& tools) override
    {
        // Events are kept apart from commands: commands ask the profile to act, events report what
        // the player saw or chose. A respun hand of three reads "shown 3 respin".
        events.push_back("shown " + std::to_string(tools.size()) + (respin ? " respin" : ""));
    }
    void ReportToolSelectionChoice(std::int32_t, std::int32_t, const Tool& tool) override
    {
        events.push_back("choice " + tool.id);
    }
    void ReportToolSelectionUpgrade(std::int32_t, std::int32_t, bool upgraded,
                                    const Tool& tool) override
    {
        events.push_back(std::string(upgraded ? "upgraded " : "kept ") + tool.id);
    }
    void ReportGetCurrency(const std::string& model, std::int32_t amount,
                           const std::string& source) override
    {
        events.push_back(model + " " + std::to_string(amount) + " " + source);
    }

    std::vector<std::string> commands;
    std::vector<std::string> events;
    std::string handError;
    std::vector<Tool> hand;
    // A hand the server is slow to deal: kept until the test answers it.
    bool holdHand = false;
    // Empty until a held spin fills it; calling it before that would throw.
    ToolsDone heldHand;
    bool respinTools = true;
    bool respinWheel = true;
    std::int32_t respinSelected = -1;
    bool payOk = true;
    float doubleCash = 0;
    std::int64_t cashBalance = 0;
    std::int32_t goldBalance = 0;
    std::int32_t playerLevel = 10;
    bool adFree = false;
};

// The advertising service: rewarded placements ready as told, plays recorded, states reported
// by the test.
class Adverts final : public FE::InRunAdverts
{
public:
    bool AreInterstitialsEnabled() const override { return false; }
    bool IsInterstitialAvailable(std::string_view) const override { return false; }
    void SetInterstitialStateCallback(StateCallback) override {}
    void ShowInterstitial(const std::string&) override {}
    void LoadInterstitial() override {}
    bool AreBannersEnabled() const override { return false; }
    void ShowBanner(const std::string&, BannerPosition) override {}
    void HideBanner(const std::string&) override {}
    bool IsRewardedVideoAvailable(std::string_view placement) const override
    {
        return std::find(ready.begin(), ready.end(), placement) != ready.end();
    }
    int AddRewardedVideoStateCallback(StateCallback callback) override
    {
        listeners[++lastId] = std::move(callback);
        return lastId;
    }
    void RemoveRewardedVideoStateCallback(int id) override { listeners.erase(id); }
    void PlayRewardedVideo(const std::string& placement) override { played.push_back(placement); }
    void Report(AdState state)
    {
        // A listener may remove itself while it is being told, which would erase the map entry the
        // loop stands on. The loop runs over a copy to stay valid; it also means a listener added
        // during a report waits for the next one.
        const auto copy = listeners;
        for (const auto& [id, listener] : copy)
        {
            listener(state, played.empty() ? std::string() : played.back());
        }
    }

    std::vector<std::string> ready;
    std::vector<std::string> played;
    std::map<int, StateCallback> listeners;
    int lastId = 0;
};

// The chapter being played is what the tests vary: 1 is a regular chapter, 4 a chase and 0 one
// without a gold price for a continue. Apart from the unlocked chapter, the rest answers with zero
// or null.
class Match final : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 4; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
    std::int32_t chapter = 1;
};

class InRunScreensTest : public TestSupport::FreshWorld
{
protected:
    // Tables, texts, component types and the three sources go in before the scene is loaded, so
    // that the screens find them from their first frame. The level and its spawner come before the
    // scene as well, since the wave screens read the horde.
    InRunScreensTest()
    {
        Constants::InstallToolTableSteps();
        Constants::Load();
        Constants::MetaText::SetSource(&TestSupport::RecordedText, &TestSupport::RecordedFormat);
        GameFlow::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        FE::RegisterFrontEndComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        FE::InRunProfile::SetSource(&profile);
        FE::InRunAdverts::SetSource(&ads);
        Constants::RunProfile::SetSource(&match);
        GameDataManager::instance()->chapterData() = {};
        for (int i = 0; i < 5; ++i)
        {
            horde.waves.push_back(std::make_shared<Constants::ZombieWaveDef>());
        }
        // SetupSpawner below builds its spawner through this factory, so the factory has to be in
        // place first. It captures the fixture, which is why the destructor takes it away again.
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](std::shared_ptr<Constants::StageDef>)
        { return std::make_unique<TestSupport::HeldWaveSpawner>(horde); };
        Engine::GameObject::Create("Level")->AddComponent<GameController>()->SetupSpawner();
        const auto op =
            Engine::SceneManager::LoadSceneAsync("gameUI", Engine::LoadSceneMode::Additive);
        EXPECT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        ui = GameUI::instance();
        // EXPECT is used because ASSERT, which returns from its function, does not compile in a
        // constructor.
        EXPECT_NE(ui, nullptr);
        ui->SetupStart();
    }
    // The sources point at members of this fixture and the factory holds its address. This body
    // runs before the members are destroyed, so nothing is left pointing at them when the next
    // fixture is made.
    ~InRunScreensTest() override
    {
        Constants::MetaText::SetSource(nullptr, nullptr);
        FE::InRunProfile::SetSource(nullptr);
        FE::InRunAdverts::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
        GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
        GameDataManager::instance()->chapterData() = {};
    }

    // Rounds to whole frames of a thirtieth of a second, so 2.9 s is 87 steps and the 0.2 s after
    // it reaches frame 93, or 3.1 s.
    static void StepSeconds(float seconds)
    {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 30.0f)); i < n; ++i)
        {
            Engine::World::Step();
        }
    }
    template <class T>
    T* Screen(GameUI::PartKey key) const
    {
        return ui->part(key).get<T>();
    }
    // Null when the path names no child, which Shown and Pressable take as false. A test that
    // reads a component through it expects the path to exist.
    Engine::GameObject* At(GameUI::PartKey key, const std::string& path) const
    {
        Engine::Transform* t = ui->part(key).gameObject()->transform()->Find(path);
        return t != nullptr ? t->gameObject() : nullptr;
    }
    bool Shown(GameUI::PartKey key, const std::string& path) const
    {
        const Engine::GameObject* o = At(key, path);
        return o != nullptr && o->activeInHierarchy();
    }
    // What a person could press: shown and interactable.
    bool Pressable(GameUI::PartKey key, const std::string& path) const
    {
        const Engine::GameObject* o = At(key, path);
        const UI::Button* b = o != nullptr ? o->GetComponent<UI::Button>() : nullptr;
        return b != nullptr && o->activeInHierarchy() && b->IsInteractable();
    }
    // A frame to see it (the toolkit lays a shown button out at the end of the frame), then
    // the press.
    void Press(GameUI::PartKey key, const std::string& path) const
    {
        Engine::World::Step();
        // ASSERT leaves Press alone, and the test goes on after the failure; the path in the
        // message tells which press it was.
        ASSERT_TRUE(Pressable(key, path)) << path;
        At(key, path)->GetComponent<UI::Button>()->onClick.Invoke();
    }
    GameDataManager::ChapterData& Run() const { return GameDataManager::instance()->chapterData(); }

    Profile profile;
    Adverts ads;
    Match match;
    TestSupport::HeldHorde horde;
    GameUI* ui = nullptr;
};

// ---- epilogues -------------------------------------------------------------------------------

TEST_F(InRunScreensTest, AnEpilogueStaysUpForItsThreeSecondsOfGameTimeAndFillsTheWaveBar)
{
    const Engine::RoutineHandle shown = ui->ShowWaveClear();
    const Engine::GameObject* panel = ui->part(GameUI::EpilogueWaveClear).gameObject();
    auto* bar = At(GameUI::EpilogueWaveClear, "Bar")->GetComponent<UI::Image>();
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f);  // wave index 0 of 5
    StepSeconds(2.9f);
    EXPECT_TRUE(shown.running());
    EXPECT_TRUE(panel->activeSelf());
    // The bar starts at 0 of 5, the waves done before this one, and ends at 1 of 5 with the
    // current wave counted in.
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.2f);
    StepSeconds(0.2f);
    EXPECT_FALSE(shown.running());
    EXPECT_FALSE(panel->activeSelf());

    // Game time, not the wall clock: a paused clock holds the panel up.
    const Engine::RoutineHandle again = ui->ShowChapterClear();
    // With the time scale at 0 the world still steps 150 frames, but no game time passes. Back at
    // 1, the panel needs its full three seconds, of which none were used up.
    Engine::Time::SetTimeScale(0);
    StepSeconds(5);
    EXPECT_TRUE(again.running());
    Engine::Time::SetTimeScale(1);
    StepSeconds(3.1f);
    EXPECT_FALSE(again.running());
}

TEST_F(InRunScreensTest, TheProtectBannerShowsTheTextsOfTheGameMode)
{
    struct Case
    {
        int chapter;
        bool chase;
    };
    for (const Case c : {Case{1, false}, Case{4, true}})
    {
        match.chapter = c.chapter;
        // Checks the premise first: chapter 4 must put the data manager in the chase mode and
        // chapter 1 must not, or the texts below would be compared for the wrong mode.
        ASSERT_EQ(GameDataManager::gameMode() == GameMode::Scamperoo, c.chase) << c.chapter;
        ui->ShowProtect(true);
        EXPECT_EQ(Shown(GameUI::Intro, "Default"), !c.chase);
        EXPECT_EQ(Shown(GameUI::Intro, "Scavenger"), c.chase);
        ui->ShowProtect(false);
        EXPECT_FALSE(ui->part(GameUI::Intro).gameObject()->activeSelf());
    }
}

// The wave number a marker row shows: its label's last number.
int MarkedWave(const Engine::GameObject& row)
{
    const Engine::Transform* label = row.transform()->Find("Label");
    const UI::Text* text = label != nullptr ? label->gameObject()->GetComponent<UI::Text>() : nullptr;
    const std::string shown = text != nullptr ? text->text() : std::string();
    // Finds the last character that is no digit and takes what follows: a label ending in "|12"
    // gives 12, and one of digits alone is read whole. A missing label or one that ends in
    // something else gives -1, which matches no wave.
    const std::size_t digits = shown.find_last_not_of("0123456789");
    const std::string number = digits == std::string::npos ? shown : shown.substr(digits + 1);
    return number.empty() ? -1 : std::stoi(number);
}

TEST_F(InRunScreensTest, TheWaveClearListPutsTheLastWaveOnTopAndCrossesOutTheCurrentOne)
{
    horde.waves[2]->showWheel = true;
    horde.waves[3]->showUpgrades = true;
    bool done = false;
    ui->ShowEndOfWaveScreen([&] { done = true; });
    StepSeconds(0.2f);
    const Engine::Transform* list = At(GameUI::WaveCompleteScreen, "Scroll/Content")->transform();
    ASSERT_EQ(list->childCount(), 5u);
    for (std::size_t p = 0; p < 5; ++p)
    {
        const Engine::GameObject* row = list->GetChild(p)->gameObject();
        // Position 0 holds the last wave: p = 0 is index 4 with the number 5, and p = 4 is index 0
        // with the number 1. The wheel on index 2 is therefore at p = 2 and the upgrades on index
        // 3 at p = 1.
        const int wave = static_cast<int>(4 - p);
        EXPECT_NE(row->GetComponent<FE::WaveMarker>(), nullptr);
        EXPECT_EQ(MarkedWave(*row), wave + 1) << p;
        EXPECT_EQ(row->transform()->Find("Wheel")->gameObject()->activeSelf(), wave == 2) << p;
        EXPECT_EQ(row->transform()->Find("Tools")->gameObject()->activeSelf(), wave == 3) << p;
    }
    // The horde is on its first wave: nothing is completed until the current one is crossed.
    const Engine::Transform* current = list->GetChild(4);
    const Engine::GameObject* crossed = current->Find("Completed")->gameObject();
    const auto* cross = current->Find("Completed/Cross")->gameObject()->GetComponent<UI::Image>();
    EXPECT_FALSE(crossed->activeSelf());
    EXPECT_FALSE(Shown(GameUI::WaveCompleteScreen, "Ready"));
    // The mark comes on between 0.2 and 1.2 s, and by 2.2 s the cross is full and the button can
    // be pressed.
    StepSeconds(1.0f);
    EXPECT_TRUE(crossed->activeSelf());
    StepSeconds(1.0f);
    EXPECT_FLOAT_EQ(cross->fillAmount(), 1.0f);
    EXPECT_FALSE(list->GetChild(3)->Find("Completed")->gameObject()->activeSelf());
    Press(GameUI::WaveCompleteScreen, "Ready");
    EXPECT_TRUE(done);
    EXPECT_FALSE(ui->part(GameUI::WaveCompleteScreen).gameObject()->activeSelf());
}

// ---- wheel -----------------------------------------------------------------------------------

std::vector<Segment> Wheel(std::initializer_list<std::pair<Segment::Type, std::int32_t>> list)
{
    std::vector<Segment> out;
    // Ids start at 10 and not 0, so a screen that took an id for a position in the list would land
    // on the wrong wedge or none.
    std::int32_t id = 10;
    for (const auto& [type, weight] : list)
    {
        Segment s;
        s.id = id++;
        s.weight = weight;
        s.type = type;
        s.amount = type == Segment::Type::Tool ? 0 : 40;
        s.toolId = type == Segment::Type::Tool ? "tool_reload" : "";
        out.push_back(s);
    }
    return out;
}

TEST_F(InRunScreensTest, TheWheelLaysItsWedgesOutByWeightAndLandsOnTheServersSegment)
{
    const auto segments =
        Wheel({{Segment::Type::Cash, 1}, {Segment::Type::Gold, 1}, {Segment::Type::Tool, 2}});
    for (int selected : {10, 11, 12})
    {
        // The set-up closes the wheel of the pass before, and clearing the run drops its prize;
        // the sums below would otherwise add up.
        ui->SetupStart();
        Run() = {};
        ui->ShowWheel(segments, selected);
        auto* view = At(GameUI::ScreenWheel, "Wheel/View")->GetComponent<FE::SpinWheel>();
        ASSERT_EQ(view->wedges.size(), 3u);
        // Weights 1, 1 and 2 of 4 give a quarter, a quarter and a half. The angle is the wedge's
        // middle: 0.125, 0.375 and 0.75 of 360 degrees, which are 45, 135 and 270.
        const float widths[] = {0.25f, 0.25f, 0.5f};
        const float angles[] = {45, 135, 270};
        for (std::size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(view->wedges[i].width, widths[i]);
            EXPECT_FLOAT_EQ(view->wedges[i].angle, angles[i]);
        }
        EXPECT_EQ(view->wedges[0].wedge->gameObject()->name(), "wedge_0_Cash");

        Press(GameUI::ScreenWheel, "SpinButtons/Spin");
        const std::size_t w = static_cast<std::size_t>(selected - 10);
        // The stopping point may stray up to 45% of the wedge's width from its middle: 40.5
        // degrees of a 90-degree wedge and 81 of a 180-degree one. That is less than half the
        // wedge, so the wheel still stops on the segment chosen.
        const float spread = 0.45f * 360.0f * widths[w];
        // The holder turns towards negative angles, so the lowest one seen is how far the spin
        // went before it settled.
        float lowest = 0;
        // At most 150 frames, five seconds. The continue buttons end the loop early, since they
        // mark the end of the spin.
        for (int frame = 0; frame < 150 && view->spinning(); ++frame)
        {
            Engine::World::Step();
            lowest = std::min(lowest, view->holderAngle());
            if (Shown(GameUI::ScreenWheel, "ContinueButtons"))
            {
                break;
            }
        }
        // Two or three whole turns, never four, and the rest exactly on the wedge's centre.
        EXPECT_GE(lowest, -3 * 360.0f - angles[w] - spread);
        // For the first wedge the limits are -1080 - 45 - 40.5 = -1165.5 and -720 - 45 + 40.5 =
        // -724.5.
        EXPECT_LE(lowest, -2 * 360.0f - angles[w] + spread);
        EXPECT_FLOAT_EQ(view->holderAngle(), -angles[w]);
        EXPECT_TRUE(Shown(GameUI::ScreenWheel, "ContinueButtons"));  // no advert to respin
        EXPECT_EQ(Run().earnedCash, w == 0 ? 40 : 0);
        EXPECT_EQ(Run().earnedGold, w == 1 ? 40 : 0);
        EXPECT_EQ(Shown(GameUI::ScreenWheel, "Prize/Tool"), w == 2);
    }
}

TEST_F(InRunScreensTest, AGoldRespinIsAskedOnceAndSpinsAgainWithoutTheSegmentWon)
{
    // This placement gates the respin as a whole, so even the gold button needs the advert to be
    // ready.
    ads.ready = {"RV_DebugTest"};
    // The profile will answer with the tool segment, id 12, which is still on the wheel once the
    // cash segment, id 10, is taken off.
    profile.respinSelected = 12;
    const auto segments =
        Wheel({{Segment::Type::Cash, 1}, {Segment::Type::Gold, 1}, {Segment::Type::Tool, 2}});
    const Engine::RoutineHandle routine = ui->ShowWheel(segments, 10);
    Press(GameUI::ScreenWheel, "SpinButtons/Spin");
    StepSeconds(4);
    EXPECT_EQ(Run().earnedCash, 40);
    ASSERT_TRUE(Shown(GameUI::ScreenWheel, "RespinButtons"));
    Press(GameUI::ScreenWheel, "RespinButtons/Gold");
    EXPECT_EQ(profile.commands, std::vector<std::string>{"wheel respin gold"});
    EXPECT_FALSE(Shown(GameUI::ScreenWheel, "RespinButtons"));
    auto* screen = Screen<FE::EndlessWheelOfFortuneScreen>(GameUI::ScreenWheel);
    ASSERT_EQ(screen->segments().size(), 2u);  // the cash segment is gone
    auto* view = At(GameUI::ScreenWheel, "Wheel/View")->GetComponent<FE::SpinWheel>();
    EXPECT_EQ(view->wedges.size(), 2u);
    // The server allows one respin; it cleared the flag with its answer.
    profile.respinWheel = false;
    Press(GameUI::ScreenWheel, "SpinButtons/Spin");
    StepSeconds(4);
    EXPECT_EQ(Run().earnedCash, 40);  // the first prize stays credited
    Press(GameUI::ScreenWheel, "ContinueButtons/Continue");
    Engine::World::Step();
    EXPECT_FALSE(routine.running());
    // Still the one command: neither the second spin nor going on asks the profile again. The tool
    // is the prize of the second spin and comes on top of the 40 cash.
    EXPECT_EQ(profile.commands.size(), 1u);
    ASSERT_EQ(GameDataManager::instance()->tools().size(), 1u);
    EXPECT_EQ(GameDataManager::instance()->tools()[0]->id, "tool_reload");
}

TEST_F(InRunScreensTest, TheWheelOffersARespinOnlyWithTheAdvertTheServersFlagAndASecondSegment)
{
    struct Case
    {
        bool advert, flag;
        std::vector<Segment> segments;
        bool respin;
    };
    // The first row has the advert, the flag and a second segment, and the other three each lack
    // one of them. A lone segment leaves nothing to spin for once the won one is taken off.
    const Case cases[] = {
        {true, true, Wheel({{Segment::Type::Cash, 1}, {Segment::Type::Gold, 1}}), true},
        {false, true, Wheel({{Segment::Type::Cash, 1}, {Segment::Type::Gold, 1}}), false},
        {true, false, Wheel({{Segment::Type::Cash, 1}, {Segment::Type::Gold, 1}}), false},
        {true, true, Wheel({{Segment::Type::Cash, 1}}), false},
    };
    for (const Case& c : cases)
    {
        ads.ready =
            c.advert ? std::vector<std::string>{"RV_DebugTest"} : std::vector<std::string>{};
        profile.respinWheel = c.flag;
        ui->ShowWheel(c.segments, 10);
        Press(GameUI::ScreenWheel, "SpinButtons/Spin");
        StepSeconds(4);
        EXPECT_EQ(Shown(GameUI::ScreenWheel, "RespinButtons"), c.respin);
        EXPECT_EQ(Shown(GameUI::ScreenWheel, "ContinueButtons"), !c.respin);
        ui->SetupStart();
    }
}

TEST_F(InRunScreensTest, AFailedRespinKeepsThePrizeAndLetsThePlayerGoOn)
{
    ads.ready = {"RV_DebugTest"};
    // No segment answers to -1, so the respin counts as failed and the first prize, the tool with
    // id 10, has to stand.
    profile.respinSelected = -1;
    const Engine::RoutineHandle routine =
        ui->ShowWheel(Wheel({{Segment::Type::Tool, 1}, {Segment::Type::Cash, 1}}), 10);
    Press(GameUI::ScreenWheel, "SpinButtons/Spin");
    StepSeconds(4);
    Press(GameUI::ScreenWheel, "RespinButtons/Advert");
    EXPECT_EQ(ads.played, std::vector<std::string>{"RV_DebugTest"});
    ads.Report(FE::InRunAdverts::AdState::Failed);  // a failed advert is a respin all the same
    EXPECT_EQ(profile.commands, std::vector<std::string>{"wheel respin ad"});
    // The listener is gone once it has its answer, so a later report cannot ask for a second
    // respin.
    EXPECT_TRUE(ads.listeners.empty());
    Press(GameUI::ScreenWheel, "ContinueButtons/Continue");
    Engine::World::Step();
    EXPECT_FALSE(routine.running());
    ASSERT_EQ(GameDataManager::instance()->tools().size(), 1u);  // the tool prize stood
}

TEST_F(InRunScreensTest, AWheelWithoutSegmentsShowsItsErrorAndGoesOnWithNothing)
{
    // The empty list goes with a selection of 3, which no wheel could land on. The screen still
    // has to offer a way on, or the run would wait on its routine for good.
    const Engine::RoutineHandle routine = ui->ShowWheel(std::vector<Segment>{}, 3);
    EXPECT_TRUE(Shown(GameUI::ScreenWheel, "Error"));
    EXPECT_FALSE(Shown(GameUI::ScreenWheel, "SpinButtons"));
    Press(GameUI::ScreenWheel, "Error/Continue");
    Engine::World::Step();
    EXPECT_FALSE(routine.running());
    EXPECT_TRUE(GameDataManager::instance()->tools().empty());
}

// ---- tool choice and upgrade offer -----------------------------------------------------------

class ToolChoiceTest : public InRunScreensTest
{
protected:
    ToolChoiceTest() { profile.hand = {{"tool_damage", 0}, {"tool_reload", 0}, {"tool_clip", 1}}; }
    static std::string Card(int i) { return "Selection/Cards/Card" + std::to_string(i); }
};

TEST_F(ToolChoiceTest, ThreeCardsShowTheirToolsAndArePressableOnlyAfterTheirSpin)
{
    const Engine::RoutineHandle routine = ui->ShowToolSelection();
    // The fixture's profile answers inside the request, so the hand is there and the cards are
    // built before the first frame.
    EXPECT_EQ(profile.commands, std::vector<std::string>{"spin"});
    auto* screen = Screen<FE::EndlessEndOfWaveScreen>(GameUI::ScreenTools);
    const auto cards = screen->cards();
    ASSERT_EQ(cards.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(cards[i]->tool()->id, profile.hand[i].id);
        EXPECT_EQ(cards[i]->tool()->level, profile.hand[i].level);
        EXPECT_FALSE(Pressable(GameUI::ScreenTools, Card(static_cast<int>(i))));
    }
    // Spin time 0.6 to 1.2 s, then 0.8 s of fades.
    StepSeconds(1.3f);
    // At 1.3 s even the shortest spin has 0.1 s of its fades to go: 0.6 + 0.8 is 1.4. At 2.1 s the
    // longest is over too, since 1.2 + 0.8 is 2.0.
    EXPECT_FALSE(Pressable(GameUI::ScreenTools, Card(0)));
    StepSeconds(0.8f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(Pressable(GameUI::ScreenTools, Card(i)));
    }
    // No advert ready: no respin, whatever the server allows.
    EXPECT_FALSE(Shown(GameUI::ScreenTools, "Respin"));

    Press(GameUI::ScreenTools, Card(1));
    Engine::World::Step();
    EXPECT_FALSE(routine.running());
    EXPECT_EQ(profile.commands, (std::vector<std::string>{"spin", "confirm 1"}));
    // With no advert ready and no cash there is no upgrade step, so one press chooses and keeps
    // the tool: three events in all and a single confirmation.
    EXPECT_EQ(profile.events,
              (std::vector<std::string>{"shown 3", "choice tool_reload", "kept tool_reload"}));
    ASSERT_EQ(GameDataManager::instance()->tools().size(), 1u);
    EXPECT_EQ(GameDataManager::instance()->tools()[0]->id, "tool_reload");
}

TEST_F(ToolChoiceTest, TheRespinNeedsTheAdvertAndTheServersFlagAndCostsTheChaptersCash)
{
    const std::int32_t price = GameDataManager::GetCurrentChapterDef()->respinCashCost;
    // Without a price the case of one cash short would be -1, so the chapter must have one.
    ASSERT_GT(price, 0);
    struct Case
    {
        bool advert, flag;
        std::int64_t cash;
        bool respin, cashPressable;
    };
    // Two things are independent: the advert and the flag decide whether the respin is shown, the
    // cash decides whether its button can be used. The last two rows have the cash and still show
    // nothing.
    for (const Case c :
         {Case{true, true, price, true, true}, Case{true, true, price - 1, true, false},
          Case{false, true, price, false, true}, Case{true, false, price, false, true}})
    {
        ads.ready =
            c.advert ? std::vector<std::string>{"RV_ToolReset"} : std::vector<std::string>{};
        profile.respinTools = c.flag;
        profile.cashBalance = c.cash;
        ui->ShowToolSelection();
        EXPECT_EQ(Shown(GameUI::ScreenTools, "Respin"), c.respin);
        const auto* button = At(GameUI::ScreenTools, "Respin/Cash")->GetComponent<UI::Button>();
        EXPECT_EQ(button->interactable, c.cashPressable) << c.cash;
        const auto* label = At(GameUI::ScreenTools, "Respin/Cash/Price")->GetComponent<UI::Text>();
        // The colour is part of the label's text: FFFFFFFF when the cash is enough, FF0000FF when
        // it is not.
        EXPECT_NE(label->text().find(c.cashPressable ? "FFFFFFFF" : "FF0000FF"), std::string::npos)
            << label->text();
        ui->SetupStart();
    }

    ads.ready = {"RV_ToolReset"};
    profile.respinTools = true;
    profile.cashBalance = price;
    profile.commands.clear();
    ui->ShowToolSelection();
    Press(GameUI::ScreenTools, "Respin/Cash");
    EXPECT_EQ(profile.commands, (std::vector<std::string>{"spin", "respin cash"}));
    EXPECT_EQ(profile.events.back(), "shown 3 respin");

    // A failed advert asks for the hand anew; a watched one respins it for the advert.
    Press(GameUI::ScreenTools, "Respin/WithAds/Advert");
    ads.Report(FE::InRunAdverts::AdState::Failed);
    Press(GameUI::ScreenTools, "Respin/WithAds/Advert");
    ads.Report(FE::InRunAdverts::AdState::Closed);
    // Here a failed advert falls back to a plain spin, while on the wheel it counts as a respin.
    EXPECT_EQ(profile.commands,
              (std::vector<std::string>{"spin", "respin cash", "spin", "respin ad"}));
    EXPECT_TRUE(ads.listeners.empty());
}

TEST_F(ToolChoiceTest, AHandSlowerThanFourSecondsShowsTheLostConnectionNoticeUntilItComes)
{
    profile.holdHand = true;
    ui->ShowToolSelection();
    const auto* modal = ui->part(GameUI::GeneralModal).get<FE::InRunModal>();
    ASSERT_NE(modal, nullptr);
    // 114 frames bring the wait to 3.8 s and 12 more to 4.2 s, so the limit of four seconds falls
    // between the two checks.
    StepSeconds(3.8f);
    EXPECT_FALSE(modal->isShowing());
    StepSeconds(0.4f);
    ASSERT_TRUE(modal->isShowing());
    EXPECT_EQ(modal->context(), "LostConnection");
    // An empty std::function throws when called, so the test makes sure that the request really
    // was held.
    ASSERT_TRUE(profile.heldHand);
    profile.heldHand("", profile.hand);
    EXPECT_FALSE(modal->isShowing());
    EXPECT_EQ(Screen<FE::EndlessEndOfWaveScreen>(GameUI::ScreenTools)->cards().size(), 3u);
}

TEST_F(ToolChoiceTest, AFailedOrEmptyHandClosesTheScreenWithNoTool)
{
    for (const bool failed : {true, false})
    {
        SCOPED_TRACE(failed);
        profile.handError = failed ? "ERR_NO_RUN" : "";
        // A hand with nothing to pick would leave the player no way on.
        profile.hand.clear();
        const Engine::RoutineHandle routine = ui->ShowToolSelection();
        Engine::World::Step();
        EXPECT_FALSE(routine.running());
        EXPECT_FALSE(ui->part(GameUI::ScreenTools).gameObject()->activeSelf());
        EXPECT_TRUE(GameDataManager::instance()->tools().empty());
    }
}

TEST_F(ToolChoiceTest, AnOwnedToolIsOfferedOneLevelUpForItsPriceAndConfirmedAsUpgraded)
{
    ads.ready = {"RV_ToolReset"};
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    profile.cashBalance = chapter->toolCashCostLv2;
    const Engine::RoutineHandle routine = ui->ShowToolSelection();
    StepSeconds(2.5f);
    Press(GameUI::ScreenTools, Card(0));  // tool_damage at level index 0
    ASSERT_TRUE(ui->part(GameUI::ToolsUpgradeScreen).gameObject()->activeSelf());
    // The upgrade screen replaces the cards while the selection routine goes on running beneath
    // it: the choice is still open.
    EXPECT_FALSE(ui->part(GameUI::ScreenTools).gameObject()->activeSelf());
    const auto* price =
        At(GameUI::ToolsUpgradeScreen, "Options/Cash/Price")->GetComponent<UI::Text>();
    EXPECT_NE(price->text().find(std::to_string(chapter->toolCashCostLv2)), std::string::npos);
    EXPECT_NE(price->text().find("FFFFFFFF"), std::string::npos) << price->text();
    Press(GameUI::ToolsUpgradeScreen, "Options/Cash");
    EXPECT_FALSE(Shown(GameUI::ToolsUpgradeScreen, "Info"));
    EXPECT_TRUE(Shown(GameUI::ToolsUpgradeScreen, "Upgraded"));
    EXPECT_TRUE(profile.commands.size() == 1u);  // nothing confirmed until the player goes on
    Press(GameUI::ToolsUpgradeScreen, "TapAnywhere");
    Engine::World::Step();
    EXPECT_FALSE(routine.running());
    // One confirmation carries both the choice and the upgrade. The tool was dealt at level index
    // 0 and enters the run at 1.
    EXPECT_EQ(profile.commands, (std::vector<std::string>{"spin", "confirm 0 up cash"}));
    EXPECT_EQ(profile.events.back(), "upgraded tool_damage");
    ASSERT_EQ(GameDataManager::instance()->tools().size(), 1u);
    EXPECT_EQ(GameDataManager::instance()->tools()[0]->level, 1);
}

TEST_F(ToolChoiceTest, NoUpgradeIsOfferedAtTheLastLevelOrAboveThePlayersLevel)
{
    ads.ready = {"RV_ToolReset"};
    profile.playerLevel = 4;  // tool_clip level 1 needs 5
    // Card 0 could rise to level 1, but that asks for player level 5 and the player has 4. Card 1
    // is at its last level already. Both are confirmed as dealt, with no "up" in the command.
    profile.hand = {{"tool_clip", 0}, {"tool_clip", 1}};
    for (int card : {0, 1})
    {
        profile.commands.clear();
        ui->ShowToolSelection();
        StepSeconds(2.5f);
        Press(GameUI::ScreenTools, Card(card));
        EXPECT_FALSE(ui->part(GameUI::ToolsUpgradeScreen).gameObject()->activeSelf());
        EXPECT_EQ(profile.commands.back(), "confirm " + std::to_string(card));
    }
}

TEST_F(ToolChoiceTest, TheUpgradePriceFollowsTheTargetLevelAndDecliningAnswersAtOnce)
{
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    using Offer = FE::EndlessEndOfWaveUpgradeScreen;
    // The argument is the level index aimed at, one less than the number in the price's name:
    // index 1 costs the Lv2 price. Index 0 is where a tool starts and 4 is past the last price, so
    // both cost 0.
    EXPECT_EQ(Offer::GetCost(1), chapter->toolCashCostLv2);
    EXPECT_EQ(Offer::GetCost(2), chapter->toolCashCostLv3);
    EXPECT_EQ(Offer::GetCost(3), chapter->toolCashCostLv4);
    EXPECT_EQ(Offer::GetCost(4), 0);
    EXPECT_EQ(Offer::GetCost(0), 0);

    auto* offer = Screen<Offer>(GameUI::ToolsUpgradeScreen);
    std::vector<std::string> answers;
    offer->Show(Constants::FindToolById("tool_damage", 0),
                [&](Constants::ToolDefPtr tool, bool upgraded, bool viaCash)
                {
                    answers.push_back(tool->id + ":" + std::to_string(tool->level) +
                                      (upgraded ? " up" : "") + (viaCash ? " cash" : ""));
                });
    EXPECT_FALSE(Pressable(GameUI::ToolsUpgradeScreen, "Options/Cash"));  // no cash
    Press(GameUI::ToolsUpgradeScreen, "Options/Decline");  // no interstitial on this wave
    EXPECT_EQ(answers, std::vector<std::string>{"tool_damage:0"});
    EXPECT_FALSE(offer->gameObject()->activeSelf());
}

// ---- continue offer --------------------------------------------------------------------------

TEST_F(InRunScreensTest, TheContinueOfferShowsTheOneWayThePlayersSituationAllows)
{
    struct Case
    {
        bool adFree, advert;
        int chapter;
        std::int32_t gold;
        const char* option;  // nullptr: only giving up
        bool pressable;
    };
    // The ways are tried in order: free for an ad-free player even with an advert ready, then the
    // advert even with 99 gold, then gold. Chapter 1 asks for 5 gold, so 5 can pay and 4 shows a
    // button that cannot be pressed.
    const Case cases[] = {
        {true, true, 1, 99, "Buttons/Free", true},  {false, true, 1, 99, "Buttons/Advert", true},
        {false, false, 1, 5, "Buttons/Gold", true}, {false, false, 1, 4, "Buttons/Gold", false},
        {false, false, 0, 99, nullptr, false},  // a chapter without a gold price
    };
    for (const Case& c : cases)
    {
        profile.adFree = c.adFree;
        ads.ready =
            c.advert ? std::vector<std::string>{"RV_ContinueWave"} : std::vector<std::string>{};
        match.chapter = c.chapter;
        profile.goldBalance = c.gold;
        ui->ShowEndlessRestart(nullptr);
        // Laid out in the first frame, pressable from the next.
        if (c.option != nullptr)
        {
            EXPECT_TRUE(Shown(GameUI::ScreenRestart, c.option));
            EXPECT_FALSE(Pressable(GameUI::ScreenRestart, c.option));
        }
        EXPECT_FALSE(Pressable(GameUI::ScreenRestart, "Buttons/GiveUp"));
        Engine::World::Step();
        for (const char* option :
             {"Buttons/Free", "Buttons/Advert", "Buttons/Gold", "Buttons/Cash"})
        {
            // The null check comes first, because comparing a string with a null pointer is
            // undefined.
            const bool wanted = c.option != nullptr && std::string(option) == c.option;
            EXPECT_EQ(Shown(GameUI::ScreenRestart, option), wanted) << option;
            EXPECT_EQ(Pressable(GameUI::ScreenRestart, option), wanted && c.pressable) << option;
        }
        EXPECT_TRUE(Pressable(GameUI::ScreenRestart, "Buttons/GiveUp"));
        ui->SetupStart();
    }
}

TEST_F(InRunScreensTest, EachContinueAnswersItsModeOnce)
{
    struct Case
    {
        const char* option;
        bool adFree, advert, payOk;
        FE::InRunAdverts::AdState advertEnds;
        Mode mode;
        const char* command;
    };
    using State = FE::InRunAdverts::AdState;
    // A paid or watched continue gives its own mode, and an advert or a payment that fails gives
    // Die, the same as giving up. A free continue reports the advert's mode.
    const Case cases[] = {
        {"Buttons/Free", true, false, true, State::Closed, Mode::Continue_Ad, nullptr},
        {"Buttons/Advert", false, true, true, State::Closed, Mode::Continue_Ad, nullptr},
        {"Buttons/Advert", false, true, true, State::Failed, Mode::Die, nullptr},
        {"Buttons/Gold", false, false, true, State::Closed, Mode::Continue_Gold, "pay gold"},
        {"Buttons/Gold", false, false, false, State::Closed, Mode::Die, "pay gold"},
        {"Buttons/GiveUp", false, false, true, State::Closed, Mode::Die, nullptr},
    };
    for (const Case& c : cases)
    {
        profile.adFree = c.adFree;
        profile.payOk = c.payOk;
        profile.goldBalance = 99;
        profile.commands.clear();
        ads.ready =
            c.advert ? std::vector<std::string>{"RV_ContinueWave"} : std::vector<std::string>{};
        std::vector<Mode> modes;
        const Engine::RoutineHandle routine =
            ui->ShowEndlessRestart([&](Mode m) { modes.push_back(m); });
        Engine::World::Step();
        Press(GameUI::ScreenRestart, c.option);
        // The whole button group goes with the first press, before the answer of an advert has
        // come, so a second press cannot send another.
        EXPECT_FALSE(Shown(GameUI::ScreenRestart, "Buttons"));  // pressed once
        if (c.advert)
        {
            EXPECT_TRUE(modes.empty());
            ads.Report(c.advertEnds);
        }
        Engine::World::Step();
        EXPECT_EQ(modes, std::vector<Mode>{c.mode}) << c.option;
        EXPECT_FALSE(routine.running());
        EXPECT_EQ(profile.commands, c.command != nullptr ? std::vector<std::string>{c.command}
                                                         : std::vector<std::string>{});
        ui->SetupStart();
    }
}

// ---- stage results ---------------------------------------------------------------------------

TEST_F(InRunScreensTest, TheStageResultsDriveTheVanOnAndWaitForATapAndTheNextMap)
{
    Run() = GameDataManager::ChapterData(GameDataManager::GetCurrentChapterDef());
    Run().totalHeadKills = 4;
    Run().totalBodyKills = 2;
    Run().totalGadgetKills = 1;
    GameDataManager::instance()->ChangeStage(1);
    GameDataManager::instance()->ChangeStage(2);  // the second of three stages is done
    bool done = false;
    ui->ShowEndOfStageScreen([&] { done = true; });
    Engine::World::Step();
    EXPECT_EQ(At(GameUI::ScreenEndOfStage, "Kills/Value")->GetComponent<UI::Text>()->text(), "7");
    EXPECT_EQ(At(GameUI::ScreenEndOfStage, "Headshots/Value")->GetComponent<UI::Text>()->text(),
              "4");
    const Engine::Transform* line = At(GameUI::ScreenEndOfStage, "Progress")->transform();
    // Which icon each pip shows: the map of a stage played (small), none for one to come.
    const auto icons = [&]
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < line->childCount(); ++i)
        {
            const Engine::Transform* row = line->GetChild(i);
            if (row->gameObject()->GetComponent<FE::StageProgressPip>() == nullptr)
            {
                continue;
            }
            std::string shown;
            for (const char* icon : {"Large", "Small", "Pip"})
            {
                const auto* image =
                    row->Find(std::string("Icons/") + icon)->gameObject()->GetComponent<UI::Image>();
                // Joins the names of the enabled icons, so a pip that showed two at once would
                // read "LargeSmall" and fail the comparison.
                shown += image->enabled() ? icon : "";
            }
            out.push_back(shown);
        }
        return out;
    };
    const UI::RectTransform* van = nullptr;
    for (std::size_t i = 0; i < line->childCount(); ++i)
    {
        const Engine::GameObject* row = line->GetChild(i)->gameObject();
        if (row->GetComponent<FE::StageProgressVan>() != nullptr)
        {
            van = row->GetComponent<UI::RectTransform>();
        }
    }
    EXPECT_EQ(icons(), (std::vector<std::string>{"Small", "Small", "Pip"}));
    ASSERT_NE(van, nullptr);
    // Three stages are spread over the line at 0, 600 and 1200, and the van stands at the second,
    // which has just been finished.
    EXPECT_FLOAT_EQ(van->anchoredPosition.x, 600.0f);  // half of the 1200 line
    EXPECT_EQ(line->GetChild(line->childCount() - 1)->gameObject(), van->gameObject());

    // The first tap skips the drive, the second goes on; then the screen waits for the map.
    Press(GameUI::ScreenEndOfStage, "TapToContinue");
    Engine::World::Step();
    EXPECT_FLOAT_EQ(van->anchoredPosition.x, 1200.0f);
    EXPECT_EQ(icons(), (std::vector<std::string>{"Small", "Small", "Large"}))
        << "the stage about to start shows its map large";
    // The first tap ends the drive and leaves the screen up, so the tap target has to stay for the
    // second.
    EXPECT_TRUE(Shown(GameUI::ScreenEndOfStage, "TapToContinue"));
    Press(GameUI::ScreenEndOfStage, "TapToContinue");
    StepSeconds(1);
    // The callback waits for two things, the second tap and the next map. ShowNextStageReady gives
    // the latter, and the callback runs by the next frame.
    EXPECT_FALSE(Shown(GameUI::ScreenEndOfStage, "TapToContinue"));
    EXPECT_FALSE(done);
    ui->ShowNextStageReady();
    Engine::World::Step();
    EXPECT_TRUE(done);
}

// ---- chapter results -------------------------------------------------------------------------

class ChapterResultsTest : public InRunScreensTest
{
protected:
    // Gives the run the chapter's data and a few kills but no cash or XP, so a test adds the
    // earnings it is about.
    ChapterResultsTest()
    {
        Run() = GameDataManager::ChapterData(GameDataManager::GetCurrentChapterDef());
        Run().totalHeadKills = 3;
    }
    FE::EndOfChapterScreen* Results() const
    {
        return Screen<FE::EndOfChapterScreen>(GameUI::ScreenEndOfChapter);
    }
    std::string Label(const std::string& path) const
    {
        return At(GameUI::ScreenEndOfChapter, path)->GetComponent<UI::Text>()->text();
    }
};

TEST_F(ChapterResultsTest, DoubleCashAtOneAndAHalfShowsItsShareAndTheOfferDoublesItOnce)
{
    profile.doubleCash = 1.5f;
    profile.adFree = true;
    // 101 is odd, so the rounding shows: 101 times 1.5 is 151.5, cut to 151. The offer then
    // doubles the 151 to 302, not the uncut sum to 303.
    Run().earnedCash = 101;
    bool done = false;
    ui->ShowChapterSummaryScreen([&] { done = true; });
    Engine::World::Step();
    auto* results = Results();
    EXPECT_EQ(results->rewards().at("cash"), 151);
    EXPECT_EQ(Label("Rewards/Cash/Modifier"), "x1.5");
    EXPECT_NE(Label("Rewards/Cash/Amount").find("151"), std::string::npos);
    EXPECT_EQ(results->awardedStars(), 3);
    // An ad-free player gets the offer with no advert to watch, so the press asks the profile
    // directly.
    ASSERT_TRUE(Pressable(GameUI::ScreenEndOfChapter, "Boost/Double"));
    Press(GameUI::ScreenEndOfChapter, "Boost/Double");
    EXPECT_EQ(profile.commands, std::vector<std::string>{"double cash"});
    EXPECT_TRUE(results->didBoostPayout());
    EXPECT_EQ(results->rewards().at("cash"), 302);
    EXPECT_NE(Label("Rewards/Cash/Amount").find("302"), std::string::npos);
    // The event carries the 500 the profile answered with, while the label keeps the 302 worked
    // out on the screen.
    EXPECT_EQ(profile.events.back(), "Cash 500 chapter end cash double");
    EXPECT_FALSE(Pressable(GameUI::ScreenEndOfChapter, "Boost/Double"));

    StepSeconds(2.5f);
    Press(GameUI::ScreenEndOfChapter, "TapToContinue");
    Engine::World::Step();
    EXPECT_TRUE(done);
    EXPECT_EQ(profile.commands.size(), 1u);
}

TEST_F(ChapterResultsTest, ATapBeforeTheOfferEndsItAndTheFirstTapOnlySkipsTheAnimation)
{
    profile.adFree = true;
    Run().earnedCash = 50;
    Run().earnedXP = 30;
    bool done = false;
    ui->ShowChapterSummaryScreen([&] { done = true; });
    StepSeconds(0.5f);
    // The case needs the animation to be still running, or the first tap would be the closing one.
    ASSERT_TRUE(Results()->animating());
    Press(GameUI::ScreenEndOfChapter, "TapToContinue");
    Engine::World::Step();
    EXPECT_FALSE(Results()->animating());
    EXPECT_FALSE(done);
    // Skipping also withdraws the offer, so the second tap ends the screen with no command sent.
    EXPECT_FALSE(Pressable(GameUI::ScreenEndOfChapter, "Boost/Double"));
    Press(GameUI::ScreenEndOfChapter, "TapToContinue");
    Engine::World::Step();
    EXPECT_TRUE(done);
    EXPECT_TRUE(profile.commands.empty());
}

TEST_F(ChapterResultsTest, WithNothingEarnedTheScreenIsDoneInItsFirstFrame)
{
    bool done = false;
    ui->ShowChapterSummaryScreen([&] { done = true; });
    // Checked without a step: the callback runs inside the call itself. The three kills from the
    // fixture do not count as earnings.
    EXPECT_TRUE(done);
    EXPECT_FALSE(Shown(GameUI::ScreenEndOfChapter, "Rewards/Cash"));
    EXPECT_FALSE(Shown(GameUI::ScreenEndOfChapter, "TapToContinue"));
}

TEST_F(ChapterResultsTest, TheLevelBarStepsThroughEveryLevelReached)
{
    // Levels 1 at 0, 2 at 100, 3 at 250 xp: from 175 xp (level 2, half way) with 100 earned.
    ASSERT_GE(Constants::LevelDefs.size(), 4u);
    // The sums below rest on these two thresholds, so a change in the level table fails here and
    // not as a puzzling fill.
    ASSERT_EQ(Constants::LevelDefs[1]->xpRequired, 100);
    ASSERT_EQ(Constants::LevelDefs[2]->xpRequired, 250);
    Run().initialXP = 175;
    Run().earnedXP = 0;
    // The 10 cash gives the screen something to show, as a run with no earnings is done at once.
    Run().earnedCash = 10;
    ui->ShowChapterSummaryScreen(nullptr);
    auto* bar = At(GameUI::ScreenEndOfChapter, "Progress/LevelBar")->GetComponent<UI::Image>();
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.5f);  // at once, without animation
    ui->SetupStart();

    Run().earnedXP = 100;  // 175 to 275: level 2 then level 3
    ui->ShowChapterSummaryScreen(nullptr);
    EXPECT_EQ(Label("Progress/Level"), "CHAPTER_END_LEVEL|2");
    // A step of the bar takes one second and covers one level. 33 frames end the first step, from
    // half way to the end of level 2, and start the second, which runs from 0 to 0.1; hence a fill
    // below a half.
    StepSeconds(1.1f);  // into the second of two 1 s steps
    EXPECT_EQ(Label("Progress/Level"), "CHAPTER_END_LEVEL|3");
    EXPECT_LT(bar->fillAmount(), 0.5f);
    StepSeconds(1.0f);
    EXPECT_NEAR(bar->fillAmount(), 25.0f / 250.0f, 1e-4f);  // 275 of level 3's 250..500
    EXPECT_EQ(Results()->rewards().at("perkoins"), 1);
}

TEST_F(ChapterResultsTest, APlayerAtTheMaximumLevelSeesAFullBarAndTapsOnce)
{
    // Starting at the last level's threshold leaves no next level to fill towards, so the bar is
    // full at once in spite of the 50 XP earned.
    Run().initialXP = Constants::LevelDefs.back()->xpRequired;
    Run().earnedXP = 50;
    Run().earnedCash = 100;
    bool done = false;
    ui->ShowChapterSummaryScreen([&] { done = true; });
    Engine::World::Step();
    EXPECT_FLOAT_EQ(At(GameUI::ScreenEndOfChapter, "Progress/LevelBar")
                        ->GetComponent<UI::Image>()
                        ->fillAmount(),
                    1.0f);
    // The cash line is not shown at this point although the run earned 100, and the first tap
    // already closes the screen.
    EXPECT_FALSE(Shown(GameUI::ScreenEndOfChapter, "Rewards/Cash"));
    Press(GameUI::ScreenEndOfChapter, "TapToContinue");
    Engine::World::Step();
    EXPECT_TRUE(done);
}

}  // namespace
