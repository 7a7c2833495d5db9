// The menu elements and their controller: screens initialised hidden (each through its own
// hide), use before Init, a popup behind its shade, the modal dialogs with their per-context
// queues and the shade that stays while any dialog shows, the back key on a dialog, list rows
// reused by GetItem and the drag threshold by screen density.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "frontend/TextHelper.h"
#include "frontend/TutorialManager.h"
#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "frontend/UIElement.h"
#include "frontend/UIHelper.h"
#include "frontend/UIModal.h"
#include "hud/InRunParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
using namespace Ostrel::UIComponent;
using Ostrel::UIAnim::UIAnimPanel;

// The parent is set before the RectTransform is added, so the new object is already in its place
// in the tree when it gets one. A null parent leaves it a root, as the canvas needs.
Engine::GameObject* UiObject(const std::string& name, Engine::GameObject* parent)
{
    Engine::GameObject* o = Engine::GameObject::Create(name);
    if (parent != nullptr)
    {
        o->transform()->SetParent(parent->transform(), false);
    }
    o->AddComponent<UI::RectTransform>();
    return o;
}

// Stands in for the advert source. Banners report enabled and interstitials disabled, and of the
// calls only the two banner ones leave a trace, so a test can compare the exact placements asked
// for.
class RecordingBanners final : public FE::InRunAdverts
{
public:
    // Ids are kept in call order with repeats, so comparing a whole vector checks both the order
    // and that no call came twice.
    std::vector<std::string> hidden;
    std::vector<std::string> shown;
    bool AreInterstitialsEnabled() const override { return false; }
    bool IsInterstitialAvailable(std::string_view) const override { return false; }
    void SetInterstitialStateCallback(StateCallback) override {}
    void ShowInterstitial(const std::string&) override {}
    void LoadInterstitial() override {}
    bool AreBannersEnabled() const override { return true; }
    void ShowBanner(const std::string& id, BannerPosition) override { shown.push_back(id); }
    void HideBanner(const std::string& id) override { hidden.push_back(id); }
};

// Shared fixture: a canvas, the recording banner source and builders for each kind of element.
// Panels and shades come back inactive and not yet inited; a test calls Init itself or hands them
// to the controller, whose start does it.
class UIElementTest : public TestSupport::FreshWorld
{
protected:
    void SetUp() override
    {
        canvas_ = UiObject("Canvas", nullptr);
        canvas_->AddComponent<UI::Canvas>();
        FE::InRunAdverts::SetSource(&banners_);
    }
    void TearDown() override
    {
        // The source points at a member of this fixture, so it must be cleared before the fixture
        // is destroyed, or the next banner call would go through a dangling pointer.
        FE::InRunAdverts::SetSource(nullptr);
        // This flag is static and outlives the test. The tutorial test sets it, and without the
        // reset later tests would run as if the profile had started.
        PlayerProfile::initialized = false;
    }

    // An inactive panel element with an animated panel of `seconds` each way.
    template <class T>
    T* Panel(const std::string& name, float seconds = 0.2f)
    {
        Engine::GameObject* o = UiObject(name, canvas_);
        // Inactive while it is built, so that the animation and its fields are in place before the
        // object is first switched on.
        o->SetActive(false);
        T* element = o->AddComponent<T>();
        auto* anim = o->AddComponent<UIAnimPanel>();
        anim->animRoot = o->GetComponent<UI::RectTransform>();
        anim->faderRoot = o->AddComponent<UI::CanvasGroup>();
        // Both directions get the same timing and no movement, which leaves the fade as the
        // visible change. With the default 0.2 seconds, the ten frames that the tests run are
        // enough for a show or hide to end.
        for (auto* stack : {&anim->showStack, &anim->hideStack})
        {
            stack->delay = 0;
            stack->duration = seconds;
            stack->useMove = false;
        }
        anim->showStack.fadeType = Ostrel::UIAnim::FadeType::Show;
        element->panelAnim = anim;
        return element;
    }
    // The canvas group sits on a child, not on the shade's own object. The popup test relies on
    // this: it is the child that goes inactive when the shade is hidden.
    UIShade* Shade(const std::string& name)
    {
        Engine::GameObject* o = UiObject(name, canvas_);
        o->SetActive(false);
        auto* shade = o->AddComponent<UIShade>();
        Engine::GameObject* dim = UiObject("Dim", o);
        shade->shade = dim->AddComponent<UI::CanvasGroup>();
        // The loop walks over the addresses of the two member pointers, so each pass adds a
        // separate flash to the same child and stores it in fadeIn or fadeOut through the pointer.
        for (auto* flash : {&shade->fadeIn, &shade->fadeOut})
        {
            auto* f = dim->AddComponent<Ostrel::UIAnim::UIAnimFlash>();
            f->animType = Ostrel::UIAnim::UIAnimBase::AnimType::Called;
            f->isCanvasGroup = true;
            f->useScale = false;
            // Equal minimum and maximum pin the duration to 0.2 seconds, so the tests can count on
            // when the fade ends.
            f->durationMin = f->durationMax = 0.2f;
            *flash = f;
        }
        // The fade out needs a falling curve, from 1 at time 0 to 0 at time 1. The fade in keeps
        // its default, which the popup test sees rise from 0 to 1.
        shade->fadeOut->faderCurve = Tween::Curve::EaseInOut(0, 1, 1, 0);
        return shade;
    }
    // Builds on Panel, so a dialog has the same show and hide animation as a screen. Without
    // buttons the four button and label pointers are not filled in, which is how the busy dialog
    // is made.
    UIModal* Modal(const std::string& name, bool buttons)
    {
        UIModal* modal = Panel<UIModal>(name);
        Engine::GameObject* o = modal->gameObject();
        modal->title = UiObject("Title", o)->AddComponent<UI::RichText>();
        modal->message = UiObject("Message", o)->AddComponent<UI::RichText>();
        if (buttons)
        {
            // Each tuple holds the addresses of the button and label pointers and the object name,
            // so one loop body fills both pairs. The label is a child of its button and goes out
            // of sight with it.
            for (auto [button, label, n] :
                 {std::tuple{&modal->positiveButton, &modal->positiveButtonLabel, "Yes"},
                  std::tuple{&modal->negativeButton, &modal->negativeButtonLabel, "No"}})
            {
                Engine::GameObject* b = UiObject(n, o);
                *button = b->AddComponent<FE::WNXButton>();
                *label = UiObject("Label", b)->AddComponent<UI::RichText>();
            }
        }
        return modal;
    }
    // Builds a complete menu and runs it through its start. Screens in the nav map are inited by
    // that start, so they must exist before this call; popups made afterwards are unknown to it
    // and need their own Init.
    UIController& Controller(std::vector<UIController::NavMap> navMap = {})
    {
        Engine::GameObject* o = UiObject("Menu", canvas_);
        // The controller must not wake until the nav map, shades and dialogs are assigned;
        // SetActive(true) below is what lets it begin.
        o->SetActive(false);
        auto* c = o->AddComponent<UIController>();
        c->navMap = std::move(navMap);
        c->popupShade = Shade("PopupShade");
        c->modalShade = Shade("ModalShade");
        c->generalModal = Modal("General", true);
        c->systemModal = Modal("System", true);
        c->communicatingModal = Modal("Busy", false);
        o->SetActive(true);
        Engine::World::RunFrames(1);  // the controller starts: every element inited
        return *c;
    }
    // A null argument becomes an empty std::function, which a dialog reads as no action and so
    // hides that button. The title and button labels are left unset, so tests can check what the
    // dialog falls back to.
    static UIModal::Params Request(const char* message, std::function<void()> yes = nullptr,
                                   std::function<void()> no = nullptr)
    {
        UIModal::Params p;
        p.message = message;
        p.onPositveAction = std::move(yes);
        p.onNegativeAction = std::move(no);
        return p;
    }

    // Counts error lines that contain the text anywhere, so part of a message is enough. The
    // condition adds 1 or 0 per line, and lines of other levels do not count.
    int Errors(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : console.lines)
        {
            n += line.level == Engine::LogLevel::Error && line.text.find(text) != std::string::npos;
        }
        return n;
    }

    Engine::GameObject* canvas_ = nullptr;
    RecordingBanners banners_;
};

TEST_F(UIElementTest, InitHidesEachScreenThroughItsOwnHideAndLeavesItActive)
{
    // A tutorial manager that takes events (the profile has started, no gate cleared).
    auto* tutorial = Engine::GameObject::Create("Tutorial")->AddComponent<Tutorial::TutorialManager>();
    Tutorial::TutorialManager::clearedTutorialGates = 0;
    PlayerProfile::initialized = true;
    std::vector<UIScreen*> screens;
    for (const char* name : {"Play", "Options", "Store"})
    {
        UIScreen* screen = Panel<UIScreen>(name);
        // The names are made up, so hiding logs an invalid placement for each screen; the hide
        // request still reaches the banner source, as the recorded ids show.
        screen->bannerAdPlacement = std::string("BA_") + name;
        screens.push_back(screen);
    }
    EXPECT_FALSE(screens[0]->isShowing());
    EXPECT_FALSE(screens[0]->isHiding()) << "before Init neither mark is set";
    for (UIScreen* screen : screens)
    {
        screen->Init();
    }
    for (UIScreen* screen : screens)
    {
        EXPECT_TRUE(screen->gameObject()->activeSelf());
        EXPECT_TRUE(screen->isHiding());
        EXPECT_FALSE(screen->isShowing());
        EXPECT_FALSE(screen->inTransition()) << "the instant hide has ended";
        EXPECT_EQ(screen->panelAnim->panelState, UIAnimPanel::PanelState::Off);
    }
    // The banner of each screen was asked to hide, and the tutorial told it left, once each.
    EXPECT_EQ(banners_.hidden, (std::vector<std::string>{"BA_Play", "BA_Options", "BA_Store"}));
    // Three screens were inited and each hide sends one event, so a second hide during Init would
    // push this above 3.
    EXPECT_EQ(tutorial->dispatchedEvents(), 3);
    // None of them is a banner placement of the advert tables.
    EXPECT_EQ(Errors("UIScreen: invalid banner ad placement: BA_Play in screen: Play"), 1);
}

TEST_F(UIElementTest, UseBeforeInitWorksAndLogsTheError)
{
    UIPopup* popup = Panel<UIPopup>("Early");
    // Init is skipped on purpose, so the object has to be switched on by hand. The popup still
    // shows, and the error is logged once even though the popup is used again afterwards.
    popup->gameObject()->SetActive(true);
    popup->Show(true);
    EXPECT_TRUE(popup->isShowing());
    EXPECT_EQ(Errors("UIElement Early failed to init before using!"), 1);
}

TEST_F(UIElementTest, AScreenShowsItsBannerOnlyOnceItsShowHasEnded)
{
    UIScreen* screen = Panel<UIScreen>("Play");
    screen->bannerAdPlacement = "BA_Play";
    screen->Init();
    // False asks for the animated show. The banner request must wait for the animation, so the
    // recorded list is still empty right after the call and has its one entry after ten frames.
    screen->Show(false);
    EXPECT_TRUE(screen->inTransition());
    EXPECT_TRUE(banners_.shown.empty());
    Engine::World::RunFrames(10);
    EXPECT_FALSE(screen->inTransition());
    EXPECT_EQ(banners_.shown, std::vector<std::string>{"BA_Play"});
}

TEST_F(UIElementTest, APopupShowsBehindItsShadeAndHidingItFadesTheShadeOut)
{
    UIController& menu = Controller();
    UIPopup* first = Panel<UIPopup>("First");
    UIPopup* second = Panel<UIPopup>("Second");
    first->Init();
    second->Init();
    UIShade& shade = *menu.popupShade;
    ASSERT_TRUE(shade.isHiding());
    EXPECT_FALSE(shade.shade->gameObject()->activeSelf()) << "a hidden shade is inactive";

    menu.ShowPopup(*first);
    EXPECT_TRUE(shade.isShowing());
    EXPECT_TRUE(shade.shade->gameObject()->activeSelf());
    // The fade starts from 0 in the same call that activates the shade, so it does not flash at
    // full strength before the first frame.
    EXPECT_FLOAT_EQ(shade.shade->alpha, 0);
    Engine::World::RunFrames(10);
    EXPECT_NEAR(shade.shade->alpha, 1, 1e-4f);
    EXPECT_FALSE(shade.inTransition());
    EXPECT_TRUE(menu.IsActivePopup(*first));

    // A second popup replaces the first behind the same shade.
    menu.ShowPopup(*second);
    EXPECT_TRUE(first->isHiding());
    EXPECT_TRUE(menu.IsActivePopup(*second));
    EXPECT_FALSE(shade.inTransition()) << "the shade was showing already";

    menu.HidePopup();
    // The marks change at once, while the shade's object stays active until its fade has run; that
    // is why the activeSelf check comes only after ten frames.
    EXPECT_TRUE(second->isHiding());
    EXPECT_EQ(menu.activePopup(), nullptr);
    EXPECT_TRUE(shade.isHiding());
    Engine::World::RunFrames(10);
    EXPECT_FALSE(shade.shade->gameObject()->activeSelf());
    EXPECT_FALSE(shade.inTransition());
}

TEST_F(UIElementTest, AModalShowsOnlyTheButtonsItsRequestHasActionsForAndKeepsAbsentTexts)
{
    UIController& menu = Controller();
    UIModal& modal = *menu.generalModal;
    // Only the positive action is given, so only that button shows, and with no label in the
    // request it takes the general MODAL_OK text.
    UIModal::Params first = Request("first", [] {});
    first.title = "Title";
    menu.ShowModal("a", first);
    EXPECT_EQ(modal.context(), "a");
    EXPECT_EQ(modal.title->text(), "Title");
    EXPECT_TRUE(modal.positiveButton->gameObject()->activeSelf());
    EXPECT_FALSE(modal.negativeButton->gameObject()->activeSelf());
    EXPECT_EQ(modal.positiveButtonLabel->text(), FE::TextHelper::GetGeneralText("MODAL_OK"));

    menu.HideModal("a");
    // Lets the first hide finish, so the second request opens a dialog that is really closed.
    Engine::World::RunFrames(10);
    // The mirror case: a negative action alone and no title. The message is replaced, while the
    // title of the earlier request stays.
    menu.ShowModal("b", Request("second", nullptr, [] {}));
    EXPECT_EQ(modal.title->text(), "Title") << "no title keeps the last one";
    EXPECT_EQ(modal.message->text(), "second");
    EXPECT_FALSE(modal.positiveButton->gameObject()->activeSelf());
    EXPECT_TRUE(modal.negativeButton->gameObject()->activeSelf());
}

TEST_F(UIElementTest, ModalRequestsWaitPerContextAndTheShadeStaysWhileAnyDialogShows)
{
    UIController& menu = Controller();
    UIModal& modal = *menu.generalModal;
    UIShade& shade = *menu.modalShade;
    menu.ShowModal("first", Request("1"));
    EXPECT_TRUE(shade.isShowing());
    EXPECT_FALSE(shade.inTransition()) << "the modal shade shows at once";
    menu.ShowModal("second", Request("2"));
    menu.ShowModal("third", Request("3"));
    // The context "second" is already waiting, so this adds no entry: the queue holds "second" and
    // "third", and the dialog goes on showing "1".
    menu.ShowModal("second", Request("2 again"));
    EXPECT_EQ(modal.message->text(), "1");
    EXPECT_EQ(menu.generalModalQueue().size(), 2u) << "one waiting request per context";

    // A waiting context hidden leaves the queue quietly; the showing dialog stays.
    menu.HideModal("second");
    EXPECT_EQ(modal.context(), "first");
    // The freed place is taken by the next request to come: it goes before "third".
    menu.ShowModal("zulu", Request("4"));
    // The first show has to end here; otherwise the later check that "zulu" starts no animation
    // could trip over the one still running for "first".
    Engine::World::RunFrames(10);

    menu.HideModal("first");
    EXPECT_EQ(modal.context(), "zulu") << "the next request takes the dialog in place";
    EXPECT_TRUE(modal.isShowing());
    EXPECT_FALSE(modal.inTransition()) << "no new show animation";
    menu.HideModal("zulu");
    EXPECT_EQ(modal.context(), "third");

    menu.ShowCommunicatingModal();
    // Asked for twice but hidden once below: the calls are not counted, so a single hide closes
    // the busy dialog.
    menu.ShowCommunicatingModal();
    EXPECT_TRUE(menu.communicatingModal->isShowing());
    // The queue is empty by now, so this hide closes the dialog itself instead of passing it to a
    // next request. The shade has to outlast it because the busy dialog shares it.
    menu.HideModal("third");
    EXPECT_TRUE(modal.isHiding());
    EXPECT_TRUE(shade.isShowing()) << "the busy dialog still shows";
    menu.HideCommunicatingModal();
    EXPECT_TRUE(menu.communicatingModal->isHiding());
    EXPECT_TRUE(shade.isHiding());
}

TEST_F(UIElementTest, TheSystemDialogIsRefilledInPlaceOnlyWhileItShows)
{
    UIController& menu = Controller();
    UIModal& system = *menu.systemModal;
    // Configuring a hidden dialog neither opens it nor leaves a request behind. After the real
    // show below, the same call swaps "wait" for "lost" in place.
    menu.ConfigureSystemModal("net", Request("lost"));
    EXPECT_TRUE(system.isHiding());
    EXPECT_TRUE(menu.systemModalQueue().empty()) << "a refill is never queued";
    menu.ShowSystemModal("net", Request("wait"));
    menu.ConfigureSystemModal("net", Request("lost"));
    EXPECT_EQ(system.message->text(), "lost");
    EXPECT_TRUE(menu.generalModal->isHiding()) << "the two dialogs are apart";
}

TEST_F(UIElementTest, TheBackKeyRunsTheNegativeActionElseThePositiveAndIsAlwaysConsumed)
{
    UIController& menu = Controller();
    UIModal& modal = *menu.generalModal;
    std::vector<std::string> ran;
    // Both actions are given and the key picks the negative one, so "no" is recorded and "yes" is
    // not. The next request has only a positive action and records "ok"; the last has none, and
    // the key is still consumed.
    menu.ShowModal("ask", Request("?", [&] { ran.push_back("yes"); }, [&] { ran.push_back("no"); }));
    EXPECT_TRUE(modal.OnBackButtonPressed());
    // The dialog stays open after the key, so each context must be hidden by hand; otherwise the
    // next request would wait in the queue and the key would reach the old one.
    menu.HideModal("ask");
    menu.ShowModal("ok", Request("!", [&] { ran.push_back("ok"); }));
    EXPECT_TRUE(modal.OnBackButtonPressed());
    EXPECT_TRUE(modal.isShowing()) << "the dialog never closes itself";
    menu.HideModal("ok");
    menu.ShowModal("none", Request("..."));
    EXPECT_TRUE(modal.OnBackButtonPressed());
    EXPECT_EQ(ran, (std::vector<std::string>{"no", "ok"}));
}

TEST_F(UIElementTest, TheNavigationBarsComeAndGoAtOnceWithTheScreensThatAskForThem)
{
    UIController& menu = Controller();
    Engine::GameObject* bars = UiObject("Nav", canvas_);
    bars->SetActive(false);
    auto* nav = bars->AddComponent<UINav>();
    nav->topBar = UiObject("Top", bars);
    nav->bottomBar = UiObject("Bottom", bars);
    // The bars are attached after the controller's start, so the test has to call Init on them
    // itself.
    menu.nav = nav;
    nav->Init();
    EXPECT_FALSE(nav->topBar->activeSelf());
    UIScreen* play = Panel<UIScreen>("Play");
    UIScreen* options = Panel<UIScreen>("Options");
    // Play keeps the default and brings the bars up; Options turns the flag off, so showing it
    // takes them away. Both screens animate, but the bars do not wait for that.
    options->showNav = false;
    play->Init();
    options->Init();

    play->Show(false);
    EXPECT_TRUE(nav->isShowing());
    EXPECT_FALSE(nav->inTransition()) << "no animation";
    EXPECT_TRUE(nav->topBar->activeSelf());
    EXPECT_TRUE(nav->bottomBar->activeSelf());
    options->Show(false);
    EXPECT_TRUE(nav->isHiding());
    EXPECT_FALSE(nav->bottomBar->activeSelf());
}

// ---- navigation, back key and frame pacing -------------------------------------------------

class MenuNavigationTest : public UIElementTest
{
protected:
    using NavState = UIController::NavState;
    void SetUp() override
    {
        // The base SetUp must run first, because Panel hangs its objects on the canvas made there.
        UIElementTest::SetUp();
        // The flag is static and is cleared by the time the initial screen shows, so it must be
        // set again for each test to begin like a first load.
        UIController::firstLoad = true;
        // Both screens exist before the controller is built, so its start can init them through
        // the nav map.
        play_ = Panel<UIScreen>("Play");
        options_ = Panel<UIScreen>("Options");
        menu_ = &Controller({{NavState::Play, play_}, {NavState::Options, options_}});
        menu_->StartupDone();  // the start-up chain's end: the initial screen is Play
        Engine::World::RunFrames(10);
    }
    // Runs just the one frame that handles the key. Marks such as isHiding can be checked straight
    // after; a test that needs the animation finished must run more frames.
    void BackKey()
    {
        Input::System::AddBackKeyEvent();
        Engine::World::RunFrames(1);
    }
    UIScreen* play_ = nullptr;
    UIScreen* options_ = nullptr;
    UIController* menu_ = nullptr;
};

TEST_F(MenuNavigationTest, TheInitialScreenIsPlayAndAScreenChangeHidesTheOldOne)
{
    EXPECT_EQ(menu_->currentState(), NavState::Play);
    EXPECT_EQ(menu_->activeScreen.get(), play_);
    EXPECT_TRUE(play_->isShowing());
    EXPECT_FALSE(UIController::firstLoad);
    menu_->NavPressed(NavState::Options);
    // The old screen is marked hiding and recorded as the previous one within the call; the new
    // active screen is checked only once the frames have let the change complete.
    EXPECT_TRUE(play_->isHiding());
    EXPECT_EQ(menu_->previousScreen.get(), play_);
    Engine::World::RunFrames(10);
    EXPECT_EQ(menu_->activeScreen.get(), options_);
    EXPECT_TRUE(options_->isShowing());
    EXPECT_FALSE(menu_->isInTransition());
}

TEST_F(UIElementTest, AMenuStartedBeforeItsControllerHasStartedWaitsForItsElements)
{
    // A core back from a level is ready at once: it can start the menu in the frame the
    // controller wakes, before the controller's own start has inited the screens.
    UIScreen* play = Panel<UIScreen>("Play");
    Engine::GameObject* o = UiObject("Menu", canvas_);
    o->SetActive(false);
    auto* menu = o->AddComponent<UIController>();
    menu->navMap = {{UIController::NavState::Play, play}};
    o->SetActive(true);
    EXPECT_TRUE(menu->startingUp()) << "no back key or screen update before the menu starts";
    // No frame has run since the activation above, so the screen has not been inited yet. The
    // start has to be held back until it is, or the use-before-Init error checked below would be
    // logged.
    menu->StartUI();
    Engine::World::RunFrames(10);
    EXPECT_FALSE(menu->startingUp());
    EXPECT_EQ(menu->activeScreen.get(), play);
    EXPECT_TRUE(play->isShowing());
    EXPECT_EQ(Errors("failed to init before using"), 0);
}

TEST_F(MenuNavigationTest, AChangeInterruptedByAnotherLeavesOnlyTheLastScreenShowing)
{
    menu_->NavPressed(NavState::Options);
    // A single frame leaves the change to Options under way, so the next press interrupts it.
    // Options must end up hidden even though its turn was cut short.
    Engine::World::RunFrames(1);
    menu_->NavPressed(NavState::Play);
    Engine::World::RunFrames(10);
    EXPECT_EQ(menu_->activeScreen.get(), play_);
    EXPECT_TRUE(play_->isShowing());
    EXPECT_TRUE(options_->isHiding());
}

TEST_F(MenuNavigationTest, BackKeyGoesToPlayThenAsksToQuitAndASecondOneClosesTheQuestion)
{
    bool quit = false;
    // The hook is static and captures a local by reference, so it has to be cleared before the
    // test returns.
    UIController::quitApplication = [&] { quit = true; };
    menu_->NavPressed(NavState::Options);
    Engine::World::RunFrames(10);
    BackKey();
    Engine::World::RunFrames(10);
    EXPECT_EQ(menu_->currentState(), NavState::Play);
    EXPECT_TRUE(play_->isShowing());

    // On Play the same key opens the quit question instead of changing screen. The next press goes
    // to the dialog and runs its negative action, so nothing quits.
    BackKey();
    UIModal& modal = *menu_->generalModal;
    EXPECT_TRUE(modal.isShowing());
    EXPECT_EQ(modal.context(), "AskQuit");
    EXPECT_EQ(modal.title->text(),
              FE::TextHelper::FormatEndlessText("HUD_OPTIONS_QUIT_CONFIRM_TITLE"));
    BackKey();
    EXPECT_TRUE(modal.isHiding()) << "the negative action hides the question";
    EXPECT_TRUE(menu_->modalShade->isHiding());
    EXPECT_EQ(menu_->currentState(), NavState::Play) << "the modal consumed the key";
    EXPECT_FALSE(quit);

    // Opens the question again, since the previous press closed it; only then does the positive
    // action lead to the quit hook.
    BackKey();
    modal.OnPositiveAction();
    EXPECT_TRUE(quit);
    UIController::quitApplication = nullptr;
}

TEST_F(MenuNavigationTest, BackKeyClosesAnOpenPopupOnlyAndDoesNothingUnderTheBusyDialog)
{
    UIPopup* popup = Panel<UIPopup>("Popup");
    popup->Init();
    menu_->NavPressed(NavState::Options);
    Engine::World::RunFrames(10);
    menu_->ShowPopup(*popup);
    // From Options the key would lead to Play. The state staying at Options shows that the popup
    // took the key and nothing below it did.
    BackKey();
    EXPECT_TRUE(popup->isHiding());
    EXPECT_EQ(menu_->currentState(), NavState::Options);

    menu_->ShowCommunicatingModal();
    BackKey();
    EXPECT_EQ(menu_->currentState(), NavState::Options) << "the busy dialog blocks the key";
}

TEST_F(MenuNavigationTest, MoreThanTwelveFastFramesInARowMakeEveryLaterFrameSleep)
{
    auto clock = std::make_unique<Engine::VirtualClock>(1.0 / 120.0);
    // Moving the unique_ptr does not move the clock, so this reference stays good while the clock
    // is installed. It must not be used after the second SetClock replaces it.
    Engine::VirtualClock& fast = *clock;
    Engine::Time::SetClock(std::move(clock));
    Engine::World::RunFrames(12);
    EXPECT_FALSE(menu_->fastDevice()) << "twelve are not more than twelve";
    EXPECT_EQ(fast.sleepCount(), 0u);
    // The thirteenth frame crosses the limit and already sleeps itself, so the sleep count goes
    // from 0 to 1 in this one frame.
    Engine::World::RunFrames(1);
    EXPECT_TRUE(menu_->fastDevice());
    EXPECT_EQ(fast.sleepCount(), 1u);
    // The default clock steps more slowly than 120 frames a second, so these frames do not count
    // as fast; the mark stays set all the same.
    Engine::Time::SetClock(std::make_unique<Engine::VirtualClock>());
    Engine::World::RunFrames(2);
    EXPECT_TRUE(menu_->fastDevice()) << "a slow frame does not undo it";
}

// ---- list rows ---------------------------------------------------------------------------

class Row : public Engine::Component
{
};
// A Row of a derived type, so a lookup for Row finds it too; the strict form has to tell the two
// apart.
class SpecialRow final : public Row
{
};

TEST_F(UIElementTest, GetItemReusesTheFirstInactiveRowFromItsIndexOnOrMakesOne)
{
    Engine::GameObject* list = UiObject("List", canvas_);
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("RowTemplate");
    templ->AddComponent<Row>();
    std::vector<Engine::GameObject*> rows;
    for (int i = 0; i < 5; ++i)
    {
        Engine::GameObject* r = UiObject("Row" + std::to_string(i), list);
        r->AddComponent<Row>();
        rows.push_back(r);
    }
    rows[4]->SetActive(false);
    // The search starts at index 2: rows 2 and 3 are active and row 4 is not, so row 4 is taken
    // and moved to place 2. It comes back still inactive, and switching it on is left to the
    // caller.
    Row* got = UIHelper::GetItem<Row>(2, *templ->GetComponent<Row>(), *list->transform());
    EXPECT_EQ(got->gameObject(), rows[4]);
    EXPECT_EQ(rows[4]->transform()->GetSiblingIndex(), 2u);
    EXPECT_FALSE(rows[4]->activeSelf());

    // Every row active: a new one, even though rows beyond the list's length exist.
    rows[4]->SetActive(true);
    // With all five rows active there is nothing to reuse, so the template is copied, bringing the
    // children to six, and the copy is placed at the requested index 0.
    Row* made = UIHelper::GetItem<Row>(0, *templ->GetComponent<Row>(), *list->transform());
    EXPECT_EQ(list->transform()->childCount(), 6u);
    EXPECT_EQ(made->transform()->GetSiblingIndex(), 0u);
    EXPECT_EQ(made->transform()->localScale(), glm::vec3(1));

    // The strict form never reuses a row of the more derived kind.
    Engine::GameObject* special = UiObject("Special", list);
    special->AddComponent<SpecialRow>();
    special->SetActive(false);
    Row* strict =
        UIHelper::GetItemStrict<Row, SpecialRow>(0, *templ->GetComponent<Row>(), *list->transform());
    // Special is inactive and would suit the plain form, which does take it in the next check; the
    // strict form passes it over because it carries a SpecialRow.
    EXPECT_NE(strict->gameObject(), special);
    EXPECT_EQ(UIHelper::GetItem<Row>(0, *templ->GetComponent<Row>(), *list->transform())
                  ->gameObject(),
              special);
}

TEST(DPIAdjustor, TheDragThresholdFollowsTheScreenDensityWithHalvesToEven)
{
    FE::DPIAdjustor adjust;
    struct Case
    {
        float dpi;
        int pixels;
    };
    // The results fit a target of 7 pixels at 326 dpi, scaled by density: 489 / 326 is 1.5, so 7
    // becomes 10.5 and the half goes to the even 10, while 652 doubles it to 14. Zero and negative
    // densities give the unscaled 7.
    for (const Case c : {Case{489, 10}, Case{326, 7}, Case{652, 14}, Case{0, 7}, Case{-1, 7}})
    {
        EXPECT_EQ(adjust.ThresholdFor(c.dpi), c.pixels) << c.dpi;
    }
    // 6.5 lies halfway between 6 and 7, so it tells the rounding rules apart: halves to even gives
    // 6, where rounding halves up would give 7.
    adjust.targetThreshold = 6.5f;
    EXPECT_EQ(adjust.ThresholdFor(0), 6) << "no density: the target itself, halves to even";
}

}  // namespace
