// The tutorial overlay running steps against the stand-in server: an event starts a step, the
// game pauses, the blockers leave open only the step's button, a tap there completes it, the
// game resumes and the gate reaches the server's record, whose next "tutorials" section is the
// mask the client then holds.

#include <gtest/gtest.h>

#include <vector>

#include "frontend/TutorialManager.h"
#include "frontend/TutorialScreen.h"
#include "game/GameStateManager.h"
#include "hud/HUDOptions.h"
#include "meta/ProfileServerFixture.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectables.h"
#include "server/EconomyRules.h"

namespace
{
using Tutorial::TutorialEvent;
using Tutorial::TutorialGate;
using Tutorial::TutorialHelper;
using Tutorial::TutorialManager;
using Tutorial::TutorialScreen;

// The step's button, on a 1920x1080 screen: x 1200..1600, y 200..300.
constexpr glm::vec2 kButtonMin{1200.0f, 200.0f};
// Taps aim at kButtonMin + 0.5 * kButtonSize, which is {1400, 250}, the middle of the button.
constexpr glm::vec2 kButtonSize{400.0f, 100.0f};

// Makes a rect that covers exactly the span between its anchors. {0, 0} to {1, 1} fills the
// parent, and equal anchors give an empty rect until the caller sets a size.
Engine::GameObject* Rect(const char* name, Engine::GameObject* parent, glm::vec2 anchorMin,
                         glm::vec2 anchorMax, glm::vec2 pivot = {0.5f, 0.5f})
{
    Engine::GameObject* object = Engine::GameObject::Create(name);
    auto* rect = object->AddComponent<UI::RectTransform>();
    object->transform()->SetParent(parent->transform(), false);
    rect->anchorMin = anchorMin;
    rect->anchorMax = anchorMax;
    rect->pivot = pivot;
    // A size of zero is relative to the anchors, so a stretched rect gets no margin.
    rect->sizeDelta = {0.0f, 0.0f};
    return object;
}

// Runs a client against the fixture's server with two canvases: the overlay with its blockers on
// top, and the game's canvas with the steps and their buttons below. A tap reaches a step only
// where the blockers leave a gap.
class TutorialScreenTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        // The mask is static, so it is emptied before the client starts and again on teardown.
        TutorialManager::clearedTutorialGates = 0;
        profile_ = &StartClient();
        Engine::GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
        manager_ = Engine::GameObject::Create("TutorialManager")->AddComponent<TutorialManager>();
        BuildOverlay();
        ui_ = Engine::GameObject::Create("GameUI");
        ui_->AddComponent<UI::RectTransform>();
        ui_->AddComponent<UI::Canvas>();
        ui_->AddComponent<UI::GraphicRaycaster>();
        steps_ = Rect("Tutorial", ui_, {0, 0}, {1, 1});
    }
    void TearDown() override
    {
        // Input is static too; a touch left over from one case would reach the next one.
        Input::System::Reset();
        TutorialManager::clearedTutorialGates = 0;
        ProfileServerFixture::TearDown();
    }

    void BuildOverlay()
    {
        Engine::GameObject* root = Engine::GameObject::Create("Overlay");
        root->AddComponent<UI::RectTransform>();
        auto* canvas = root->AddComponent<UI::Canvas>();
        // With its own sorting at 50 the overlay lies above the game's canvas, which keeps its
        // default order. A tap on a spot covered by both therefore hits the blocker.
        canvas->overrideSorting = true;
        canvas->sortingOrder = 50;
        root->AddComponent<UI::GraphicRaycaster>();
        overlay_ = root->AddComponent<TutorialScreen>();
        const auto blocker = [root](const char* name, glm::vec2 lo, glm::vec2 hi, glm::vec2 pivot)
        {
            Engine::GameObject* b = Rect(name, root, lo, hi, pivot);
            // The image gives the blocker a graphic for taps to land on; a bare rect would let
            // them through.
            b->AddComponent<UI::Image>();
            return b->GetComponent<UI::RectTransform>();
        };
        // Covers the whole screen, the step's button included, so it starts switched off.
        overlay_->blockAll = blocker("BlockAll", {0, 0}, {1, 1}, {0.5f, 0.5f});
        overlay_->blockAll->gameObject()->SetActive(false);
        // Each side panel begins as a strip of no thickness along its own screen edge, stretched
        // over the other axis. The pivot sits on that edge, so giving the panel a size makes it
        // grow inwards: the left one has to become 1200 wide to reach the button, the right one
        // 1920 - 1600 = 320.
        overlay_->blockLeft = blocker("BlockLeft", {0, 0}, {0, 1}, {0, 0.5f});
        overlay_->blockRight = blocker("BlockRight", {1, 0}, {1, 1}, {1, 0.5f});
        overlay_->blockBottom = blocker("BlockBottom", {0, 0}, {1, 0}, {0.5f, 0});
        overlay_->blockTop = blocker("BlockTop", {0, 1}, {1, 1}, {0.5f, 1});
    }

    // A step for the event with a button at kButtonMin; created inactive, as steps keep.
    TutorialHelper& Step(const char* name, TutorialGate gate, TutorialEvent event,
                         bool alone = true)
    {
        Engine::GameObject* object = Rect(name, steps_, {0, 0}, {1, 1});
        // Anchors and pivot are all at the bottom left, so the position and size set below read
        // directly as screen pixels.
        Engine::GameObject* button = Rect("GotIt", object, {0, 0}, {0, 0}, {0, 0});
        auto* rect = button->GetComponent<UI::RectTransform>();
        rect->anchoredPosition = kButtonMin;
        rect->sizeDelta = kButtonSize;
        button->AddComponent<UI::Image>();
        auto* tap = button->AddComponent<UI::Button>();
        auto* step = object->AddComponent<TutorialHelper>();
        step->gate = gate;
        step->tutorialEvent = event;
        // By default a step refuses to run together with others of the same event; cases that want
        // several steps pass false.
        step->disallowFireWithOthers = alone;
        step->tapButton = tap;
        // The step is given no tap area of its own, only the button, and the opening between the
        // blockers is checked against the button's rect.
        step->takeTapAndIndicatorFromButton = true;
        return *step;
    }

    void Tap(glm::vec2 at)
    {
        // Both phases carry the same finger id, 3, so they form one touch. Time runs after each,
        // so that the press is handled before the release arrives.
        Input::System::AddTouchEvent(3, Input::TouchPhase::Began, at);
        RunFor(0.1);
        Input::System::AddTouchEvent(3, Input::TouchPhase::Ended, at);
        RunFor(0.1);
    }

    bool Paused() const
    {
        // HasInstance is asked first, so a case in which no state manager exists reads as not
        // paused.
        return GameStateManager::HasInstance() && GameStateManager::instance()->isPaused;
    }

    std::int64_t ServerMask()
    {
        // Reads the server's own record, not the client's copy. The first fallback covers a
        // missing cell and the second a cell that is no integer; both give -1, which no
        // expectation takes for a valid mask.
        return records_->ReadCell(profile_->publicID(), "tutorials", "clearedB")
            .value_or(Json::Value(-1))
            .GetInt64()
            .value_or(-1);
    }

    PlayerProfile* profile_ = nullptr;
    TutorialManager* manager_ = nullptr;
    TutorialScreen* overlay_ = nullptr;
    Engine::GameObject* ui_ = nullptr;
    Engine::GameObject* steps_ = nullptr;
};

TEST_F(TutorialScreenTest, AStepPausesFramesItsButtonAndItsTapClearsTheGateOnTheServer)
{
    TutorialHelper& step = Step("Basics", TutorialGate::BasicsGameUI, TutorialEvent::START_PLAYING);
    ASSERT_EQ(TutorialManager::clearedTutorialGates, 0);
    // Starting from 0 on both sides shows that the 4 found later came from the tap.
    ASSERT_EQ(ServerMask(), 0);
    EXPECT_FALSE(overlay_->gameObject()->activeSelf());

    // Sent through the level's source, the way the level sends it, and not by calling the manager.
    LevelTutorial::Source()->OnTutorialEvent(LevelTutorial::START_PLAYING);
    RunFor(0.2);
    ASSERT_EQ(overlay_->runningSequence.get(), &step);
    EXPECT_TRUE(overlay_->gameObject()->activeInHierarchy());
    EXPECT_TRUE(step.gameObject()->activeInHierarchy());
    EXPECT_TRUE(Paused());
    // Encountered is a separate mark from cleared: it is set while the step runs, before any tap.
    EXPECT_TRUE(manager_->EncounteredGate(TutorialGate::BasicsGameUI));

    // The four panels cover everything but the button.
    UI::Canvas::ForceUpdateCanvases();
    // The edges must meet the button's own: left ends at 1200, right begins at 1600, bottom ends
    // at 200 and top begins at 300. A gap would let taps through, and an overlap would cover the
    // button.
    EXPECT_FLOAT_EQ(overlay_->blockLeft->screenRect().max().x, kButtonMin.x);
    EXPECT_FLOAT_EQ(overlay_->blockRight->screenRect().min.x, kButtonMin.x + kButtonSize.x);
    EXPECT_FLOAT_EQ(overlay_->blockBottom->screenRect().max().y, kButtonMin.y);
    EXPECT_FLOAT_EQ(overlay_->blockTop->screenRect().min.y, kButtonMin.y + kButtonSize.y);
    // The left panel keeps the full height and the top one the full width, so they overlap at the
    // corner and leave no hole there.
    EXPECT_FLOAT_EQ(overlay_->blockLeft->screenRect().size.y, 1080.0f);
    EXPECT_FLOAT_EQ(overlay_->blockTop->screenRect().size.x, 1920.0f);

    // A tap beside the button lands on a blocker and changes nothing.
    Tap({300.0f, 250.0f});
    EXPECT_EQ(overlay_->runningSequence.get(), &step);
    EXPECT_TRUE(Paused());

    Tap(kButtonMin + 0.5f * kButtonSize);
    EXPECT_EQ(overlay_->runningSequence.get(), nullptr);
    EXPECT_FALSE(TutorialScreen::IsRunningScreen());
    EXPECT_FALSE(Paused());
    EXPECT_FALSE(overlay_->gameObject()->activeSelf());
    EXPECT_FALSE(step.gameObject()->activeSelf());
    // Cleared on the client straight after the tap, whereas the server's record is waited for
    // below.
    EXPECT_TRUE(manager_->IsGateCleared(TutorialGate::BasicsGameUI));
    // 4 is 1 << 2, the bit of BasicsGameUI.
    EXPECT_TRUE(RunUntil([this] { return ServerMask() == 4; }));
    // The encountered mark is taken back only after the tap, some time later, hence the wait.
    EXPECT_TRUE(
        RunUntil([this] { return !manager_->EncounteredGate(TutorialGate::BasicsGameUI); }));

    // The server's section is the mask, bits the client set included.
    ASSERT_TRUE(records_->EditRecord(
        profile_->publicID(), [](HoldoutServer::RecordEdit& r)
        { HoldoutServer::EconomyRules::SetInt(r, "tutorials", "clearedB", 2); }));
    // The new mask replaces the old one. Had the two been merged, 4 and 2 would give 6; instead
    // the basics gate is open again, and bit 2 alone takes the client out of the tutorial.
    EXPECT_TRUE(RunUntil([] { return TutorialManager::clearedTutorialGates == 2; }));
    EXPECT_FALSE(manager_->IsGateCleared(TutorialGate::BasicsGameUI));
    EXPECT_FALSE(TutorialManager::inTutorial());
}

TEST_F(TutorialScreenTest, ASkippedTutorialIgnoresEveryEvent)
{
    std::vector<TutorialHelper*> steps;
    // One step for each event from 1 to 13, none of them insisting on running alone and all marked
    // as outside the normal tutorial, so every event has a step that could answer it.
    for (int e = 1; e <= 13; ++e)
    {
        steps.push_back(&Step(("Step" + std::to_string(e)).c_str(), TutorialGate::BasicsGameUI,
                              static_cast<TutorialEvent>(e), false));
        steps.back()->outsideNormalTutorial = true;
    }
    // A step whose gate can never count as cleared, to show that the skip bit silences this kind
    // as well.
    steps.push_back(&Step("Always", TutorialGate::AlwaysTrigger, TutorialEvent::START_PLAYING));
    TutorialManager::clearedTutorialGates = 1;
    // Starts at 0, an event value for which no step was made.
    for (int e = 0; e <= 13; ++e)
    {
        manager_->OnTutorialEvent(static_cast<TutorialEvent>(e));
        RunFor(0.1);
        EXPECT_FALSE(TutorialScreen::IsRunningScreen()) << "event " << e;
    }
    EXPECT_FALSE(overlay_->gameObject()->activeSelf());
    EXPECT_FALSE(Paused());
    // Skipped events are refused before they are counted, not merely left without a step.
    EXPECT_EQ(manager_->dispatchedEvents(), 0);

    // The same steps with the mask empty: the event is heard (the overlay runs whatever
    // became of the manager's object).
    EXPECT_FALSE(manager_->gameObject()->activeSelf());
    // Emptying the mask is enough to be heard again: the manager's object stays inactive, and its
    // method is called directly.
    TutorialManager::clearedTutorialGates = 0;
    manager_->OnTutorialEvent(TutorialEvent::SNIPER_SHOOT);
    RunFor(0.1);
    EXPECT_TRUE(TutorialScreen::IsRunningScreen());
}

TEST_F(TutorialScreenTest, OfTwoStepsThatRunAloneOnlyTheFirstRuns)
{
    TutorialHelper& first = Step("First", TutorialGate::BasicsGameUI, TutorialEvent::START_PLAYING);
    TutorialHelper& second =
        Step("Second", TutorialGate::RageModeTriggered, TutorialEvent::START_PLAYING);
    manager_->OnTutorialEvent(TutorialEvent::START_PLAYING);
    RunFor(0.2);
    EXPECT_EQ(overlay_->runningSequence.get(), &first);
    // The second step's gate carries no mark, so the step was not set aside for later either.
    EXPECT_FALSE(manager_->EncounteredGate(TutorialGate::RageModeTriggered));

    Tap(kButtonMin + 0.5f * kButtonSize);
    // Longer than the other waits, to give a wrongly queued second step time to appear.
    RunFor(0.5);
    EXPECT_FALSE(TutorialScreen::IsRunningScreen());
    EXPECT_FALSE(second.gameObject()->activeSelf());
    EXPECT_FALSE(manager_->IsGateCleared(TutorialGate::RageModeTriggered));

    // Steps that may run with others are all taken up, one after the other. The waiting
    // step shows already: its button goes elsewhere.
    second.tapButton->GetComponent<UI::RectTransform>()->anchoredPosition = {200.0f, 600.0f};
    // The first step also gets another gate, because the tap cleared BasicsGameUI and a cleared
    // gate would keep the step from running again.
    first.disallowFireWithOthers = false;
    first.gate = TutorialGate::IntroAirstrikeReady;
    second.disallowFireWithOthers = false;
    manager_->OnTutorialEvent(TutorialEvent::START_PLAYING);
    RunFor(0.2);
    EXPECT_EQ(overlay_->runningSequence.get(), &first);
    // Now the second step is held as pending while the first one runs, and it takes over once the
    // first is tapped away.
    EXPECT_TRUE(overlay_->pendingSequence);
    Tap(kButtonMin + 0.5f * kButtonSize);
    RunFor(0.2);
    EXPECT_EQ(overlay_->runningSequence.get(), &second);
}
// The pause panel's how-to-play replays the basics steps, though their gate is cleared and no
// event asked for them; other gates' steps stay.
TEST_F(TutorialScreenTest, HowToPlayReplaysTheBasicsStepsOfAClearedGate)
{
    TutorialHelper& basics =
        Step("Basics", TutorialGate::BasicsGameUI, TutorialEvent::START_PLAYING);
    TutorialHelper& rage =
        Step("Rage", TutorialGate::RageModeTriggered, TutorialEvent::SNIPER_SHOOT);
    // 1 << 2 = 4, the basics bit alone, so the tutorial is neither skipped nor completed.
    TutorialManager::clearedTutorialGates = 1 << static_cast<int>(TutorialGate::BasicsGameUI);
    manager_->OnTutorialEvent(TutorialEvent::START_PLAYING);
    RunFor(0.2);
    // Shows that the event no longer starts the step, so the run that follows can only come from
    // the how-to-play call.
    EXPECT_FALSE(TutorialScreen::IsRunningScreen()) << "the basics are done";

    Engine::GameObject::Create("PausePanel")->AddComponent<FE::HUDOptions>()->OnShowHowToPlay();
    RunFor(0.2);
    EXPECT_EQ(overlay_->runningSequence.get(), &basics);
    EXPECT_TRUE(basics.gameObject()->activeInHierarchy());
    // The rage gate is still open, yet its step stays hidden: the replay picks steps by the basics
    // gate and not by what remains to be done.
    EXPECT_FALSE(rage.gameObject()->activeInHierarchy());
    Tap(kButtonMin + 0.5f * kButtonSize);
    RunFor(0.2);
    // With a single basics step the replay is over after one tap.
    EXPECT_FALSE(TutorialScreen::IsRunningScreen());
}

TEST_F(TutorialScreenTest, AGateIsSentOnceAndNegativeGatesNever)
{
    std::vector<bool> answers;
    const auto answer = [&answers](bool ok) { answers.push_back(ok); };
    // True while a request is under way or still waiting in the queue, so false means that the
    // call sent nothing.
    const auto sending = [this] { return user_->busy() || user_->queuedCommands() > 0; };
    for (const TutorialGate gate : {TutorialGate::None, TutorialGate::AlwaysTrigger})
    {
        // For these gates the callback gets true at once, with nothing sent and no bit set.
        manager_->ClearGate(gate, answer);
        EXPECT_FALSE(sending());
        EXPECT_FALSE(manager_->IsGateCleared(gate));
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));

    manager_->ClearGate(TutorialGate::RageModeTriggered, answer);
    EXPECT_TRUE(manager_->IsGateCleared(TutorialGate::RageModeTriggered));  // before the answer
    // The gate's bit is already set by the call before, so this one answers without sending. It
    // overtakes the first call, whose answer waits for the server: three answers now, the fourth
    // after the wait.
    manager_->ClearGate(TutorialGate::RageModeTriggered, answer);
    EXPECT_EQ(answers.size(), 3u);  // the second answered at once
    EXPECT_TRUE(RunUntil([&answers] { return answers.size() == 4; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true}));
    // 8 is 1 << 3, the rage bit, with no trace of the two negative gates.
    EXPECT_EQ(ServerMask(), 8);
    EXPECT_FALSE(sending());
}

}  // namespace
