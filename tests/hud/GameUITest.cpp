/*
 * Runs GameUI with recording panels in place of the real screens and checks its modal queue, the
 * shared shade, the connection check, adverts, game over and tool choice. The fixture builds the
 * panels as children of one root, binds them by property name, then activates the root and calls
 * SetupStart. Calls on the UI leave their traces in the recorders, and routines that wait for an
 * answer end only when a test invokes the stored callback and lets a frame run. Several sources
 * are static, so the fixture sets them and clears them again.
 */
#include "hud/GameUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/TextBible.h"
#include "data/ToolDefs.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "platform/device/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"
#include "support/HeldWave.h"

namespace
{
using FE::GameUI;
using Mode = GameStateManager::RestartMode;

// An element that records its shows and hides; Init leaves it hidden.
class RecordingElement : public Engine::Component, public virtual FE::InRunElement
{
public:
    bool showing = false;
    int inits = 0;
    std::vector<std::string> calls;  // "show", "show instant", "hide", "hide instant"
    void Init() override
    {
        ++inits;
        showing = false;
    }
    void Show(bool instant) override
    {
        showing = true;
        calls.push_back(instant ? "show instant" : "show");
    }
    void Hide(bool instant) override
    {
        showing = false;
        calls.push_back(instant ? "hide instant" : "hide");
    }
    bool isShowing() const override { return showing; }
    // Just the opposite of showing: there is no stage in between, so a hide is complete as soon as
    // it is called.
    bool isHiding() const override { return !showing; }
};

// Gets its show and hide record from RecordingElement. That class inherits InRunElement virtually,
// so a second virtual path to the same interface shares one base and the same overrides.
class RecordingModal final : public RecordingElement, public FE::InRunModal
{
public:
    std::string context_;
    // Every context in the order it was configured, whereas context_ and last keep only the
    // latest. The list is what lets a test read the order of the queue.
    std::vector<std::string> configured;
    FE::ModalParams last;
    void Configure(const std::string& context, const FE::ModalParams& params) override
    {
        context_ = context;
        configured.push_back(context);
        last = params;
    }
    const std::string& context() const override { return context_; }
};

class RecordingBanner final : public Engine::Component, public FE::InRunBanner
{
public:
    // Holds each value passed, starting with the false that set-up sends, so a test also sees
    // calls that change nothing.
    std::vector<bool> shown;
    void SetActive(bool show) override { shown.push_back(show); }
};

// One component plays three screens; the Show overloads are told apart by their parameters. Each
// keeps its callback without calling it, which leaves the moment of the answer to the test.
class HandBackScreens final : public Engine::Component,
                              public FE::InRunToolChoice,
                              public FE::InRunWheel,
                              public FE::InRunRestart
{
public:
    std::function<void(std::shared_ptr<const Constants::ToolDef>)> onTool;
    std::function<void(const std::string&)> onWheel;
    std::function<void(Mode)> onMode;
    // -1 until a wheel has been shown.
    int wheelSelected = -1;
    void Show(std::function<void(std::shared_ptr<const Constants::ToolDef>)> cb) override
    {
        onTool = std::move(cb);
    }
    void Show(const std::any&, int selected, std::function<void(const std::string&)> cb) override
    {
        wheelSelected = selected;
        onWheel = std::move(cb);
    }
    void Show(std::function<void(Mode)> cb) override { onMode = std::move(cb); }
};

class RecordingAdverts final : public FE::InRunAdverts
{
public:
    // Both switches start out permitting adverts, so a test turns off just the one it is about.
    bool enabled = true;
    bool available = true;
    // Holds what the UI registered last. A test calls it to report advert states and reads it as
    // empty once the UI has let go.
    StateCallback callback;
    std::vector<std::string> shown;
    int loads = 0;
    bool AreInterstitialsEnabled() const override { return enabled; }
    bool IsInterstitialAvailable(std::string_view) const override { return available; }
    void SetInterstitialStateCallback(StateCallback cb) override { callback = std::move(cb); }
    void ShowInterstitial(const std::string& id) override { shown.push_back(id); }
    void LoadInterstitial() override { ++loads; }
    bool AreBannersEnabled() const override { return true; }
    void ShowBanner(const std::string&, BannerPosition) override {}
    void HideBanner(const std::string&) override {}
};

class RecordingEpilogue final : public Engine::Component, public FE::InRunEpilogue
{
public:
    int shows = 0;
    // Counts the call and returns an empty handle, so there is no running routine to wait on.
    Engine::RoutineHandle Show() override
    {
        ++shows;
        return {};
    }
};

class ChapterMatch final : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    // The one answer that matters here: it has to equal the id of the chapter the game-over test
    // sets up.
    std::int32_t matchChapterId() const override { return 5; }
};

class GameUITest : public TestSupport::FreshWorld
{
protected:
    GameUITest()
    {
        Engine::GameObject* root = Engine::GameObject::Create("GameUI");
        shade = Child(root, "Shade")->AddComponent<RecordingElement>();
        modal = Child(root, "Modal")->AddComponent<RecordingModal>();
        busy = Child(root, "Busy")->AddComponent<RecordingElement>();
        intro = Child(root, "Intro")->AddComponent<RecordingBanner>();
        introTr = Child(root, "IntroTr")->AddComponent<RecordingBanner>();
        screens = Child(root, "Screens")->AddComponent<HandBackScreens>();
        waveClear = Child(root, "WaveClear");
        // The order fixes the indices the tests use: 0 regular, 1 chase, 2 turret.
        for (const char* name : {"Over", "OverChase", "OverTurret"})
        {
            overs.push_back(Child(root, name)->AddComponent<RecordingEpilogue>());
        }
        // Kept inactive while GameUI is added and its properties are set, so the panels are bound
        // before the component goes live.
        root->SetActive(false);
        ui = root->AddComponent<GameUI>();
        // Property name on the left, child name on the right. The three screen properties lead to
        // the same child, so showing any of them activates that one object.
        for (const auto& [key, path] : std::vector<std::pair<const char*, const char*>>{
                 {"modalShade", "Shade"},
                 {"generalModal", "Modal"},
                 {"communicatingModal", "Busy"},
                 {"intro", "Intro"},
                 {"introReserved", "IntroTr"},
                 {"screenTools", "Screens"},
                 {"screenWheel", "Screens"},
                 {"screenRestart", "Screens"},
                 {"epilogueWaveClear", "WaveClear"},
                 {"epilogueGameOver", "Over"},
                 {"epilogueGameOverScavenger", "OverChase"},
                 {"epilogueGameOverTurret", "OverTurret"}})
        {
            EXPECT_TRUE(ui->SetSceneProperty(key, path)) << key;
        }
        // The path is a good one, so the refusal can only come from the property name.
        EXPECT_FALSE(ui->SetSceneProperty("unknownPanel", "Modal"));
        root->SetActive(true);
        ui->SetupStart();
        FE::InRunAdverts::SetSource(&ads);
        // Every spawner made from here on works on the fixture's horde, which lets a test decide
        // what the wave allows. The stage is ignored.
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](std::shared_ptr<Constants::StageDef>)
        { return std::make_unique<TestSupport::HeldWaveSpawner>(horde); };
        level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
    }
    ~GameUITest() override
    {
        FE::InRunAdverts::SetSource(nullptr);
        // The factory captures this fixture and the advert source points at its member; both are
        // static and must not outlive it.
        GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
        Device::ResetFacts();
    }

    static Engine::GameObject* Child(Engine::GameObject* root, const char* name)
    {
        Engine::GameObject* child = Engine::GameObject::Create(name);
        child->transform()->SetParent(root->transform());
        return child;
    }
    static void StepSeconds(float seconds)
    {
        // 30 frames a second, rounded to the nearest: 3.9 s is 117 frames and 0.3 s is 9.
        const int frames = static_cast<int>(seconds * 30.0f + 0.5f);
        for (int i = 0; i < frames; ++i)
        {
            Engine::World::Step();
        }
    }
    static FE::ModalParams Request(const char* message)
    {
        FE::ModalParams p;
        p.message = message;
        return p;
    }

    GameUI* ui = nullptr;
    RecordingElement* shade = nullptr;
    RecordingModal* modal = nullptr;
    RecordingElement* busy = nullptr;
    RecordingBanner* intro = nullptr;
    RecordingBanner* introTr = nullptr;
    HandBackScreens* screens = nullptr;
    Engine::GameObject* waveClear = nullptr;
    std::vector<RecordingEpilogue*> overs;
    RecordingAdverts ads;
    TestSupport::HeldHorde horde;
    GameController* level = nullptr;
};

TEST_F(GameUITest, SetupHidesThePanelsAndInitialisesTheModals)
{
    EXPECT_EQ(GameUI::instance(), ui);
    EXPECT_EQ(GameFlow::LevelUi::Source(), ui);
    EXPECT_FALSE(waveClear->activeSelf());
    EXPECT_FALSE(screens->gameObject()->activeSelf());
    // Exactly one entry: set-up hides each banner once and does not show it first.
    EXPECT_EQ(intro->shown, std::vector<bool>{false});
    EXPECT_EQ(introTr->shown, std::vector<bool>{false});
    EXPECT_EQ(shade->inits, 1);
    EXPECT_EQ(modal->inits, 1);
    EXPECT_EQ(busy->inits, 1);

    Engine::Destroy(ui->gameObject());
    Engine::World::Step();
    // Destroying the object must withdraw it from both static access points, or later callers
    // would reach a dead UI.
    EXPECT_EQ(GameUI::instance(), nullptr);
    EXPECT_EQ(GameFlow::LevelUi::Source(), nullptr);
}

TEST_F(GameUITest, AQueuedRequestTakesTheModalOverInPlaceAndTheShadeStays)
{
    ui->ShowModal("A", Request("a"));
    EXPECT_EQ(shade->calls, std::vector<std::string>{"show instant"});
    EXPECT_EQ(modal->configured, std::vector<std::string>{"A"});
    EXPECT_EQ(modal->calls, std::vector<std::string>{"show"});

    ui->ShowModal("B", Request("b"));
    ui->ShowModal("B", Request("b again"));  // a waiting context keeps its first request
    // Two requests for B make one entry.
    EXPECT_EQ(ui->queuedModals(), 1u);
    EXPECT_EQ(modal->configured.size(), 1u);

    ui->HideModal("A");
    // Hiding A hands the open modal straight to the waiting request: it is configured again, but
    // neither hidden nor shown anew.
    EXPECT_EQ(modal->configured, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(modal->last.message, "b");
    EXPECT_EQ(modal->calls, std::vector<std::string>{"show"});  // no hide, no second show
    EXPECT_TRUE(shade->showing);

    // Nothing waits any more, so this time the modal and the shade really go.
    ui->HideModal("B");
    EXPECT_EQ(modal->calls, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(shade->calls, (std::vector<std::string>{"show instant", "hide"}));
}

TEST_F(GameUITest, WaitingRequestsComeUpInTheOrderTheyArrived)
{
    ui->ShowModal("Now", Request("now"));
    // The names arrive in reverse alphabetical order, so a queue sorted by context would give
    // Alpha first and fail.
    for (const char* context : {"Zulu", "Mike", "Alpha"})
    {
        ui->ShowModal(context, Request(context));
    }
    // Each hide brings up the next waiting context, which is then the one to hide in the following
    // pass.
    for (const char* context : {"Now", "Zulu", "Mike"})
    {
        ui->HideModal(context);
    }
    EXPECT_EQ(modal->configured, (std::vector<std::string>{"Now", "Zulu", "Mike", "Alpha"}));
    ui->HideModal("Alpha");
    EXPECT_FALSE(modal->showing);
}

TEST_F(GameUITest, HidingAContextThatOnlyWaitsDropsItAndLeavesTheShownModal)
{
    ui->ShowModal("A", Request("a"));
    ui->ShowModal("B", Request("b"));
    ui->HideModal("B");
    // B leaves the queue without having been configured, and A stays up.
    EXPECT_EQ(ui->queuedModals(), 0u);
    EXPECT_TRUE(modal->showing);
    EXPECT_EQ(modal->context(), "A");
    ui->HideModal("C");  // neither showing nor waiting
    EXPECT_TRUE(modal->showing);
    ui->HideModal("A");
    EXPECT_FALSE(modal->showing);
    EXPECT_FALSE(shade->showing);
}

TEST_F(GameUITest, TheShadeStaysWhileEitherModalShows)
{
    ui->ShowModal("A", Request("a"));
    ui->ShowCommunicatingModal();
    // A repeated call while the busy modal shows must not show it a second time.
    ui->ShowCommunicatingModal();
    EXPECT_EQ(busy->calls, std::vector<std::string>{"show"});
    ui->HideCommunicatingModal();
    EXPECT_FALSE(busy->showing);
    EXPECT_TRUE(shade->showing);

    ui->ShowCommunicatingModal();
    // The reverse order of the case above: the general modal goes first and the shade has to wait
    // for the busy one.
    ui->HideModal("A");
    EXPECT_TRUE(shade->showing);  // the busy modal still shows
    ui->HideCommunicatingModal();
    EXPECT_FALSE(shade->showing);
}

TEST_F(GameUITest, LostConnectionModalShowsOnlyWhenTheReplyTakesLongerThanFourSeconds)
{
    ui->StartCheckLoseConnection();
    StepSeconds(3.5f);
    ui->StopCheckLoseConnection();  // the reply came in time
    // 5.5 s since the start, beyond the limit, so the stop really cancels the wait and does not
    // just delay it.
    StepSeconds(2);
    EXPECT_TRUE(modal->configured.empty());
    EXPECT_FALSE(ui->checkingConnection());

    ui->StartCheckLoseConnection();
    // The count starts afresh: nothing at 3.9 s, and the modal is up by 4.2 s.
    StepSeconds(3.9f);
    EXPECT_TRUE(modal->configured.empty());
    StepSeconds(0.3f);
    ASSERT_EQ(modal->configured, std::vector<std::string>{"LostConnection"});
    EXPECT_TRUE(modal->showing);
    // The request carries a message only, with no title and no actions, so the modal offers no
    // callback of its own; the stop takes it down.
    EXPECT_FALSE(modal->last.title.has_value());
    EXPECT_EQ(modal->last.message, TextBible::Text("general_text", "CONNECTION_LOST"));
    EXPECT_FALSE(modal->last.onPositveAction);
    EXPECT_FALSE(modal->last.onNegativeAction);

    // A second check while the first still shows adds nothing that the stop would bring back.
    ui->StartCheckLoseConnection();
    StepSeconds(5);
    // Had the second check queued its request, the stop would hide the first modal and bring up
    // the same message again.
    EXPECT_EQ(ui->queuedModals(), 0u);
    ui->StopCheckLoseConnection();
    EXPECT_FALSE(modal->showing);
    EXPECT_FALSE(shade->showing);
}

TEST_F(GameUITest, InterstitialAttemptFollowsTheWaveTheServiceAndItsOwnPlacement)
{
    std::vector<bool> results;
    const auto record = [&](bool made) { results.push_back(made); };
    // Before the level has its horde spawner no wave asks for anything.
    EXPECT_FALSE(ui->CanShowInterstitial("IS_AfterWave"));
    level->SetupSpawner();
    ASSERT_TRUE(ui->CanShowInterstitial("IS_AfterWave"));

    // Each case switches off one of the three conditions and leaves the others on, so every one is
    // shown to be enough to refuse.
    struct Refusal
    {
        bool wave, enabled, available;
    };
    for (const Refusal r :
         {Refusal{false, true, true}, Refusal{true, false, true}, Refusal{true, true, false}})
    {
        horde.interstitial = r.wave;
        ads.enabled = r.enabled;
        ads.available = r.available;
        // No frame is stepped here: a refusal reports false and ends at once, so the caller does
        // not wait.
        const Engine::RoutineHandle h = ui->TryShowInterstitial("IS_AfterWave", record);
        EXPECT_FALSE(h.running());  // ends in the same frame
    }
    EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(ads.shown.empty());

    horde.interstitial = ads.enabled = ads.available = true;
    results.clear();
    const Engine::RoutineHandle h = ui->TryShowInterstitial("IS_AfterWave", record);
    EXPECT_EQ(ads.shown, std::vector<std::string>{"IS_AfterWave"});
    ASSERT_TRUE(ads.callback);
    // A close that belongs to another placement must not end this wait, and neither must the
    // opening of its own advert.
    ads.callback(FE::InRunAdverts::AdState::Closed, "IS_NoUpgrade");
    ads.callback(FE::InRunAdverts::AdState::Open, "IS_AfterWave");
    StepSeconds(1);
    EXPECT_TRUE(h.running());
    EXPECT_TRUE(results.empty());

    ads.callback(FE::InRunAdverts::AdState::Failed, "IS_AfterWave");
    Engine::World::Step();
    EXPECT_FALSE(h.running());
    // True means that an attempt was made. The advert failed, yet the result is the same true,
    // because a failure also ends the wait.
    EXPECT_EQ(results, std::vector<bool>{true});
    // Ending the attempt loads an advert for next time and drops the callback.
    EXPECT_EQ(ads.loads, 1);
    EXPECT_FALSE(ads.callback);
}

TEST_F(GameUITest, ProtectBannerFollowsTheDeviceLanguage)
{
    for (const char* language : {"en", "tr"})
    {
        Device::Facts facts = Device::GetFacts();
        facts.userLanguage = language;
        Device::SetFacts(facts);
        ui->ShowProtect(true);
    }
    // One false from set-up and one true from its own language; a banner that reacted to the other
    // language would have a third entry.
    EXPECT_EQ(intro->shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(introTr->shown, (std::vector<bool>{false, true}));
}

TEST_F(GameUITest, GameOverShowsThePanelOfTheChaptersMode)
{
    // Set-up hides the two game-over panels but leaves the van-turret one as it is.
    EXPECT_FALSE(overs[0]->gameObject()->activeSelf());
    EXPECT_FALSE(overs[1]->gameObject()->activeSelf());
    EXPECT_TRUE(overs[2]->gameObject()->activeSelf());

    ChapterMatch match;
    // Points at a local, so it is set back to null before the test ends.
    Constants::RunProfile::SetSource(&match);
    auto chapter = std::make_shared<Constants::ChapterDef>();
    chapter->id = 5;
    // The list shares the chapter with the test, so changing gameMode below changes what the UI
    // looks up.
    Constants::ChapterDefs = {chapter};
    for (GameMode mode : {GameMode::Regular, GameMode::Scamperoo, GameMode::VanTurret})
    {
        chapter->gameMode = mode;
        ui->ShowGameOver();
    }
    Constants::ChapterDefs.clear();
    Constants::RunProfile::SetSource(nullptr);
    for (const RecordingEpilogue* panel : overs)
    {
        // One show for each panel over three modes proves that every mode picked a different one.
        EXPECT_EQ(panel->shows, 1);
        EXPECT_TRUE(panel->gameObject()->activeSelf());
    }
    ui->HideGameOver();
    EXPECT_FALSE(overs[0]->gameObject()->activeSelf());
    EXPECT_FALSE(overs[1]->gameObject()->activeSelf());
    // Hiding leaves the turret panel active, just as set-up does.
    EXPECT_TRUE(overs[2]->gameObject()->activeSelf());
}

class GameUIToolsTest : public GameUITest
{
protected:
    // The chapter data belongs to a shared manager; resetting it before and after gives each test
    // the default damage scale and leaves none behind.
    GameUIToolsTest() { GameDataManager::instance()->chapterData() = {}; }
    ~GameUIToolsTest() override { GameDataManager::instance()->chapterData() = {}; }

    // Builds a tool from the same named values as the data tables. The discard key is added only
    // on request, so an ordinary tool has no such entry at all.
    static Constants::ToolDefPtr Tool(const char* id, int level, float scale, bool discard = false)
    {
        Constants::ValueMap v{{"id", std::string(id)},
                              {"class", std::string("RifleDamageScale")},
                              {"level", static_cast<float>(level)},
                              {"custom 1", scale}};
        if (discard)
        {
            v["discardonuse"] = std::string("true");
        }
        return Constants::MakeTool("Constants+RifleDamageScale", v);
    }
    static float damageScale() { return GameDataManager::instance()->chapterData().damageScale; }
};

TEST_F(GameUIToolsTest, AToolIsAppliedOnlyWhenTheRunTakesItUnlessItIsDiscardedOnUse)
{
    // No tool is an accepted input and changes nothing.
    GameUI::ApplyTool(nullptr);
    GameUI::ApplyTool(Tool("dmg", 1, 0.2f));
    EXPECT_FLOAT_EQ(damageScale(), 0.2f);
    GameUI::ApplyTool(Tool("dmg", 1, 0.5f));  // the run holds it at that level already
    GameUI::ApplyTool(Tool("dmg", 0, 0.5f));
    // Neither the same level nor a lower one is taken, so the 0.5 of both calls leaves no trace.
    EXPECT_FLOAT_EQ(damageScale(), 0.2f);
    GameUI::ApplyTool(Tool("dmg", 2, 0.3f));
    // A higher level sets the scale anew and does not add to it: 0.3, not 0.2 + 0.3. It also takes
    // the old tool's place, so the run still holds one.
    EXPECT_FLOAT_EQ(damageScale(), 0.3f);
    EXPECT_EQ(GameDataManager::instance()->tools().size(), 1u);

    GameUI::ApplyTool(Tool("once", 0, 0.7f, true));
    EXPECT_FLOAT_EQ(damageScale(), 0.7f);
    // Same id and level as before, yet applied again, since the run keeps nothing it could be
    // compared with.
    GameUI::ApplyTool(Tool("once", 0, 0.9f, true));
    EXPECT_FLOAT_EQ(damageScale(), 0.9f);
    EXPECT_EQ(GameDataManager::instance()->tools().size(), 1u);  // never kept by the run
}

TEST_F(GameUIToolsTest, ToolWheelAndContinueRoutinesEndWhenTheirScreenReports)
{
    const Engine::RoutineHandle tools = ui->ShowToolSelection();
    EXPECT_TRUE(screens->gameObject()->activeSelf());
    StepSeconds(1);
    // A second without an answer must not end the choice.
    ASSERT_TRUE(tools.running());
    ASSERT_TRUE(screens->onTool);
    screens->onTool(Tool("dmg", 0, 0.25f));
    // The answer arrives through the callback, and the waiting routine notices it in the next
    // frame.
    Engine::World::Step();
    EXPECT_FALSE(tools.running());
    EXPECT_FLOAT_EQ(damageScale(), 0.25f);

    // A tool choice that reports none ends as well.
    const Engine::RoutineHandle none = ui->ShowToolSelection();
    // Answered before a single frame has passed, with no tool; the routine must still see that an
    // answer came.
    screens->onTool(nullptr);
    Engine::World::Step();
    EXPECT_FALSE(none.running());

    const Engine::RoutineHandle wheel = ui->ShowWheel(std::any(), 7);
    EXPECT_EQ(screens->wheelSelected, 7);
    StepSeconds(1);
    ASSERT_TRUE(wheel.running());
    screens->onWheel("done");  // a cash or gold prize names no tool
    Engine::World::Step();
    EXPECT_FALSE(wheel.running());
    // Still the one tool chosen at the start, so the wheel's prize added none.
    EXPECT_EQ(GameDataManager::instance()->tools().size(), 1u);

    Mode chosen = Mode::None;
    const Engine::RoutineHandle cont = ui->ShowEndlessRestart([&](Mode m) { chosen = m; });
    // None does not count as a choice: the routine runs on until a real mode is reported, and that
    // mode reaches the caller.
    screens->onMode(Mode::None);
    StepSeconds(1);
    EXPECT_TRUE(cont.running());
    screens->onMode(Mode::Continue_Gold);
    Engine::World::Step();
    EXPECT_FALSE(cont.running());
    EXPECT_EQ(chosen, Mode::Continue_Gold);
}

}  // namespace
