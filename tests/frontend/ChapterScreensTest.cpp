// The menu scene "start" as shipped, booted against the stand-in server on the virtual clock:
// the chapter entries of the Play screen with their locks, the chapter details with their play
// and reset buttons, the resume offer of a killed run, and the intro comic played with taps.

#include <gtest/gtest.h>

#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "foundation/TimeHelper.h"
#include "frontend/ChapterScreens.h"
#include "frontend/CoreFixture.h"
#include "frontend/SmallPopups.h"
#include "frontend/StoryScreen.h"
#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "game/RifleSeries.h"
#include "meta/RunProfileLink.h"
#include "platform/engine/Scene.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "services/DataSection.h"

namespace
{
using Ostrel::UIComponent::UIController;

class ChapterScreensTest : public TestSupport::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        FE::Core::Templates templates;
        templates.textService = []
        {
            Engine::GameObject* object = Engine::GameObject::Create("TextBible");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<TextBible>(
                std::vector<std::string>{"general_text", "endless_text"},
                std::vector<std::string>{"en-GB"});
        };
        templates.gameData = [] {
            Engine::GameObject* object = Engine::GameObject::Create("GameData");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<PlayerProfile>()->SetEnabled(false);
            object->AddComponent<GameData>();
        };
        FE::Core::SetTemplates(std::move(templates));
        // The run's commands (the resume save's among them) go through the profile's link.
        RunProfileLink::Install();
    }
    void TearDown() override
    {
        Constants::RunProfile::SetSource(nullptr);
        UIController::firstLoad = true;
        UIController::unlockedMissionsThisLoad.clear();
        UIController::lastStarCount = 0;
        CoreFixture::TearDown();
    }

    // The services, then the menu scene as the boot loads it; the intro comic is skipped
    // unless asked for.
    void LoadMenu(bool withComic = false)
    {
        UIController::firstLoad = withComic;
        StartServices(false);
        Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
        ASSERT_TRUE(RunUntil([] { return PlayerProfile::initialized; }));
    }
    // Edits the player's record on the server; the client has the change once `done` holds.
    template <class Edit, class Done>
    void EditRecord(Edit&& edit, Done&& done)
    {
        ASSERT_TRUE(records_->EditRecord(PlayerProfile::instance()->publicID(), edit));
        ASSERT_TRUE(RunUntil(done));
    }
    // The Play screen shown and settled.
    UIController& AtPlayScreen()
    {
        UIController* menu = UIController::instance();
        EXPECT_TRUE(RunUntil(
            [menu]
            {
                const auto* screen = menu->activeScreen.get();
                return screen != nullptr && screen->isShowing() && !screen->inTransition();
            }));
        return *menu;
    }
    static Engine::GameObject* Find(const char* path)
    {
        // The menu controller sits on the menu's canvas.
        const UIController* menu = UIController::instance();
        Engine::Transform* found = menu != nullptr ? menu->transform()->Find(path) : nullptr;
        EXPECT_NE(found, nullptr) << path;
        return found != nullptr ? found->gameObject() : nullptr;
    }
    static bool Shown(const char* path) { return Find(path)->activeInHierarchy(); }
    static std::string Text(const char* path)
    {
        return Find(path)->GetComponent<UI::Text>()->text();
    }
    static UI::Button& Button(const char* path) { return *Find(path)->GetComponent<UI::Button>(); }
    static ChapterInfoPopup& Info(UIController& menu, std::int32_t chapterId)
    {
        ChapterInfoPopup* popup = menu.FindPopup<ChapterInfoPopup>();
        popup->Configure(Constants::GetChapterById(chapterId));
        menu.ShowPopup(*popup);
        return *popup;
    }
    void Complete(int chapter, int stars)
    {
        const std::string section = "chapter_" + std::to_string(chapter);
        EditRecord(
            [&](HoldoutServer::RecordEdit& r)
            {
                r.Set(section, "completed", Json::Value(1));
                r.Set(section, "maxStars", Json::Value(stars));
            },
            [chapter] { return PlayerProfile::instance()->GetChapter(chapter) != nullptr; });
    }
};

constexpr const char* kEntries = "Screens/Play/Panel/Chapters/";

std::string EntryPath(int chapter, const char* part = "")
{
    return std::string(kEntries) + "Chapter" + std::to_string(chapter) + part;
}

TEST_F(ChapterScreensTest, EntriesShowTheLocksTheStarsNeededAndTheChapterToPlayNext)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    Complete(0, 3);
    Complete(1, 3);
    // Chapter 1's 3 stars open chapter 2 (3 needed); chapter 3 needs 6.
    for (int chapter : {0, 1, 2})
    {
        EXPECT_TRUE(Button(EntryPath(chapter).c_str()).IsInteractable()) << chapter;
        EXPECT_FALSE(Shown(EntryPath(chapter, "/Locked").c_str())) << chapter;
    }
    EXPECT_EQ(Text(EntryPath(1, "/Stars").c_str()), "3/3");
    EXPECT_EQ(Text(EntryPath(2, "/Name").c_str()), "Mall Madness");
    EXPECT_EQ(Text(EntryPath(2, "/Number").c_str()), "2");
    EXPECT_FALSE(Button(EntryPath(3).c_str()).IsInteractable());
    EXPECT_TRUE(Shown(EntryPath(3, "/Locked").c_str()));
    ASSERT_TRUE(Shown(EntryPath(3, "/StarsNeeded").c_str()));
    EXPECT_EQ(Text(EntryPath(3, "/StarsNeeded/Count").c_str()), "3/6");

    // The next show marks the last unlocked chapter of the main line.
    menu.NavPressed(UIController::NavState::Options);
    RunUntil([] { return false; }, 20);
    menu.NavPressed(UIController::NavState::Play);
    AtPlayScreen();
    EXPECT_TRUE(Shown(EntryPath(2, "/Current").c_str()));
}

TEST_F(ChapterScreensTest, TheDetailsOfferPlayOnlyWithEnergyForARunAndTheResetWhileCooling)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    Complete(0, 3);
    EditRecord([](HoldoutServer::RecordEdit& r) { r.Set("profile", "energy", Json::Value(3)); },
               [] { return PlayerProfile::instance()->energy == 3; });
    Info(menu, 1);
    EXPECT_EQ(Text("Popups/ChapterInfo/Panel/Title"), "1. Suburban Siege");
    EXPECT_FALSE(Shown("Popups/ChapterInfo/Panel/Play"));
    ASSERT_TRUE(Shown("Popups/ChapterInfo/Panel/PlayDisabled"));
    EXPECT_FALSE(Button("Popups/ChapterInfo/Panel/PlayDisabled").IsInteractable());

    EditRecord([](HoldoutServer::RecordEdit& r) { r.Set("profile", "energy", Json::Value(30)); },
               [] { return PlayerProfile::instance()->energy == 30; });
    Info(menu, 1);
    EXPECT_TRUE(Shown("Popups/ChapterInfo/Panel/Play"));
    EXPECT_FALSE(Shown("Popups/ChapterInfo/Panel/PlayDisabled"));

    // Played a minute ago, a chapter with a 10-minute cooldown offers the reset instead; with
    // no advert to watch, the reset says to try again later.
    const auto chapter = Constants::GetChapterById(1);
    const std::int32_t cooldown = chapter->cooldownSecs;
    chapter->cooldownSecs = 600;
    EditRecord(
        [](HoldoutServer::RecordEdit& r)
        {
            r.Set("chapter_1", "lastPlayedTs",
                  Json::Value(static_cast<std::int64_t>(Kv4::TimeHelper::now() - 60000)));
        },
        [] { return PlayerProfile::instance()->GetChapter(1) != nullptr; });
    Info(menu, 1);
    EXPECT_FALSE(Shown("Popups/ChapterInfo/Panel/Play"));
    EXPECT_TRUE(Shown("Popups/ChapterInfo/Panel/ResetCooldown"));
    Button("Popups/ChapterInfo/Panel/ResetCooldown").onClick.Invoke();
    ASSERT_TRUE(menu.generalModal->isShowing());
    EXPECT_EQ(menu.generalModal->context(), ChapterInfoPopup::kResetErrorContext);
    EXPECT_EQ(menu.generalModal->message->text(), "Please try again later");
    chapter->cooldownSecs = cooldown;
}

TEST_F(ChapterScreensTest, PlayStartsTheChapterAndARefusedStartMakesPlayUsableAgain)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    // A new player's chapter 2 is locked: the server refuses its begin.
    ChapterInfoPopup& info = Info(menu, 2);
    info.OnPlayClick();
    EXPECT_FALSE(Shown("Popups/ChapterInfo/Panel/Play"));
    EXPECT_TRUE(menu.communicatingModal->isShowing());
    ASSERT_TRUE(RunUntil([&] { return Shown("Popups/ChapterInfo/Panel/Play"); }));
    EXPECT_TRUE(Button("Popups/ChapterInfo/Panel/Play").IsInteractable());
    EXPECT_FALSE(menu.communicatingModal->isShowing());

    Info(menu, 0).OnPlayClick();
    ASSERT_TRUE(RunUntil([] { return Matchmaking::matchDescription != nullptr; }));
    EXPECT_EQ(Matchmaking::matchDescription->chapterId, 0);
}

TEST_F(ChapterScreensTest, TheResumeOfferShowsTheSavedRunAndDecliningClearsIt)
{
    LoadMenu();
    AtPlayScreen();
    EditRecord(
        [](HoldoutServer::RecordEdit& r)
        {
            r.Set("chapter_0", "completed", Json::Value(1));
            r.Set("saveGameData", "version", Json::Value(1));
            r.Set("saveGameData", "chapterID", Json::Value(1));
            r.Set("saveGameData", "currentStage", Json::Value(1));
            r.Set("saveGameData", "currentWave", Json::Value(2));
        },
        [] { return PlayerProfile::instance()->savedGameData() != nullptr; });
    // The offer comes with the start-up of the next menu scene.
    Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
    RunUntil([] { return false; }, 1);
    UIController* menu = UIController::instance();
    ASSERT_TRUE(RunUntil(
        [menu]
        {
            return menu->activePopup() != nullptr || (menu->activeScreen && !menu->startingUp());
        }));
    ASSERT_NE(dynamic_cast<ResumeSessionPopup*>(menu->activePopup()), nullptr);
    EXPECT_EQ(Text("Popups/ResumeSession/Panel/Chapter"), "1. Suburban Siege");
    EXPECT_EQ(Text("Popups/ResumeSession/Panel/Stage"), "Stage 2");
    EXPECT_EQ(Text("Popups/ResumeSession/Panel/Wave"), "Wave 3");

    Button("Popups/ResumeSession/Panel/StartOver").onClick.Invoke();
    // The menu goes on once the server has cleared the save.
    AtPlayScreen();
    EXPECT_FALSE(records_->ReadCell(PlayerProfile::instance()->publicID(), "saveGameData",
                                    "chapterID"));
    EXPECT_FALSE(menu->startingUp());
    EXPECT_EQ(menu->activePopup(), nullptr);
    EXPECT_EQ(Matchmaking::matchDescription, nullptr) << "nothing was started";
}

// Energy 3 of a run's 5: the counter offers the refill for gold with its price, or for an
// ad-free player the free refill; the Play screen knows a refill button shows.
TEST_F(ChapterScreensTest, TooLittleEnergyForARunShowsTheRefillButtonThePlayerCanUse)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    ASSERT_EQ(Constants::GameGlobals::gameEnergyCost, 5);
    EXPECT_FALSE(Shown("Nav/TopBar/Energy/RefillGold"));
    EXPECT_FALSE(menu.NavEnergyButtonShowing());
    EXPECT_FALSE(Shown("Nav/TopBar/Energy/Timer")) << "full energy has no countdown";

    EditRecord([](HoldoutServer::RecordEdit& r) { r.Set("profile", "energy", Json::Value(3)); },
               [] { return PlayerProfile::instance()->energy == 3; });
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(Text("Nav/TopBar/Energy/Count"), "3/30");
    ASSERT_TRUE(Shown("Nav/TopBar/Energy/RefillGold"));
    EXPECT_NE(Text("Nav/TopBar/Energy/RefillGold/Cost").find(
                  std::to_string(Constants::GameGlobals::refillEnergyCost)),
              std::string::npos);
    EXPECT_FALSE(Shown("Nav/TopBar/Energy/RefillAd")) << "no advert is available";
    EXPECT_FALSE(Shown("Nav/TopBar/Energy/RefillFree"));
    EXPECT_TRUE(Shown("Nav/TopBar/Energy/Timer"));
    EXPECT_TRUE(menu.NavEnergyButtonShowing());

    EditRecord(
        [](HoldoutServer::RecordEdit& r) { r.Set("profile", "hasDisabledAds", Json::Value(1)); },
        [] { return PlayerProfile::instance()->HasDisabledAds(); });
    RunUntil([] { return false; }, 2);
    EXPECT_FALSE(Shown("Nav/TopBar/Energy/RefillGold"));
    EXPECT_TRUE(Shown("Nav/TopBar/Energy/RefillFree"));
    Button("Nav/TopBar/Energy/RefillFree").onClick.Invoke();
    ASSERT_TRUE(RunUntil([] { return PlayerProfile::instance()->energy > 3; }));
    RunUntil([] { return false; }, 2);
    EXPECT_FALSE(menu.NavEnergyButtonShowing());
}

// A new version's notice opens the start-up; closing it goes on to the resume check and the
// Play screen, and it is not shown again.
TEST_F(ChapterScreensTest, TheVersionNoticeComesFirstAndClosingItGoesOnToThePlayScreen)
{
    LoadMenu();
    AtPlayScreen();
    PlayerProfile::instance()->showUpgradePopup = true;
    Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
    RunUntil([] { return false; }, 1);
    UIController* menu = UIController::instance();
    ASSERT_TRUE(RunUntil([menu] { return menu->activePopup() != nullptr; }));
    ASSERT_NE(dynamic_cast<VersionUpgradePopup*>(menu->activePopup()), nullptr);
    EXPECT_TRUE(menu->startingUp());
    EXPECT_FALSE(PlayerProfile::instance()->showUpgradePopup) << "seen";

    Button("Popups/VersionUpgrade/Panel/OK").onClick.Invoke();
    AtPlayScreen();
    EXPECT_FALSE(menu->startingUp());
    EXPECT_EQ(menu->activePopup(), nullptr);
}

// Taking the offer of a save whose stage the chapter lacks drops the save; the menu goes on
// instead of waiting for a run that never starts.
TEST_F(ChapterScreensTest, TakingTheOfferOfAnUnplayableSaveLeavesTheMenuUsable)
{
    LoadMenu();
    AtPlayScreen();
    EditRecord(
        [](HoldoutServer::RecordEdit& r)
        {
            r.Set("chapter_0", "completed", Json::Value(1));
            r.Set("saveGameData", "version", Json::Value(1));
            r.Set("saveGameData", "chapterID", Json::Value(1));
            r.Set("saveGameData", "currentStage", Json::Value(7));
        },
        [] { return PlayerProfile::instance()->savedGameData() != nullptr; });
    Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
    RunUntil([] { return false; }, 1);
    UIController* menu = UIController::instance();
    ASSERT_TRUE(RunUntil([menu] { return menu->activePopup() != nullptr; }));
    Button("Popups/ResumeSession/Panel/Resume").onClick.Invoke();
    AtPlayScreen();
    EXPECT_FALSE(menu->startingUp());
    EXPECT_EQ(Matchmaking::matchDescription, nullptr) << "nothing was started";
}

// Taking the offer of a save whose chapter the server will not begin (chapter 2 is locked for
// this player) leaves the menu at its Play screen, usable, with the save kept.
TEST_F(ChapterScreensTest, ARefusedStartOfTheSavedRunLeavesTheMenuUsable)
{
    LoadMenu();
    AtPlayScreen();
    EditRecord(
        [](HoldoutServer::RecordEdit& r)
        {
            r.Set("chapter_0", "completed", Json::Value(1));
            r.Set("saveGameData", "version", Json::Value(1));
            r.Set("saveGameData", "chapterID", Json::Value(2));
        },
        [] { return PlayerProfile::instance()->savedGameData() != nullptr; });
    Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
    RunUntil([] { return false; }, 1);
    UIController* menu = UIController::instance();
    ASSERT_TRUE(RunUntil([menu] { return menu->activePopup() != nullptr; }));
    Button("Popups/ResumeSession/Panel/Resume").onClick.Invoke();
    EXPECT_TRUE(menu->communicatingModal->isShowing());
    AtPlayScreen();
    EXPECT_FALSE(menu->startingUp());
    EXPECT_FALSE(menu->communicatingModal->isShowing());
    EXPECT_FALSE(GameDataManager::instance()->loadingSaveData());
    EXPECT_EQ(Matchmaking::matchDescription, nullptr) << "nothing was started";
    EXPECT_TRUE(records_->ReadCell(PlayerProfile::instance()->publicID(), "saveGameData",
                                   "chapterID"))
        << "the save is kept for a later start";
}

// The Options screen shows the player's rifle by name and opens its stats; its van button
// opens the van's statistics from the player's perk totals (none yet), each value large on a
// line of its own.
TEST_F(ChapterScreensTest, OptionsShowTheRifleAndOpenTheRifleAndVanStatistics)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    menu.NavPressed(UIController::NavState::Options);
    RunUntil([] { return false; }, 30);
    const RiflePtr rifle = Constants::FindSniperRifle(PlayerProfile::instance()->rifleID,
                                                      PlayerProfile::instance()->rifleLevel);
    ASSERT_TRUE(rifle);
    EXPECT_EQ(Text("Screens/Options/Panel/Rifle/Name"), rifle->name());
    Button("Screens/Options/Panel/Rifle").onClick.Invoke();
    ASSERT_NE(menu.activePopup(), nullptr);
    EXPECT_EQ(menu.activePopup()->gameObject()->name(), "RifleInfo");
    EXPECT_EQ(Text("Popups/RifleInfo/Panel/Name"), rifle->name());
    EXPECT_NE(Text("Popups/RifleInfo/Panel/Damage").find("Damage"), std::string::npos);
    menu.HidePopup();

    Button("Screens/Options/Panel/Van").onClick.Invoke();
    ASSERT_NE(dynamic_cast<VanInfoPopup*>(menu.activePopup()), nullptr);
    EXPECT_EQ(Text("Popups/VanInfo/Panel/Health"),
              "<size=180%><color=#ffffff>0</color></size><br>Van health bonus");
    EXPECT_EQ(Text("Popups/VanInfo/Panel/Regen"),
              "<size=180%><color=#ffffff>0 %</color></size><br>Health regeneration");
    Button("Popups/VanInfo/Panel/Close").onClick.Invoke();
    EXPECT_EQ(menu.activePopup(), nullptr);
}

TEST_F(ChapterScreensTest, AComicTapCompletesThePageAndTheNextTapTurnsIt)
{
    LoadMenu(true);
    ASSERT_TRUE(RunUntil([] { return StoryScreen::instance() != nullptr; }));
    StoryScreen& story = *StoryScreen::instance();
    ASSERT_TRUE(RunUntil([&] { return story.comic() != nullptr; }));
    // During the screen's fade-in the tapper takes no tap.
    EXPECT_FALSE(story.tapper->IsInteractable());
    ASSERT_TRUE(RunUntil([&] { return story.tapper->IsInteractable(); }));
    StoryComic& comic = *story.comic();
    ASSERT_EQ(comic.pages.size(), 2u);
    StoryPage& first = *comic.pages[0];
    ASSERT_GE(first.panels.size(), 3u);
    EXPECT_LT(first.panels.back()->canvasGroup->alpha, 1.0f) << "the page is still appearing";

    story.tapper->onClick.Invoke();
    RunUntil([] { return false; }, 1);
    for (const auto& panel : first.panels)
    {
        EXPECT_EQ(panel->canvasGroup->alpha, 1.0f);
    }
    EXPECT_TRUE(first.gameObject()->activeSelf()) << "the first tap only completes the page";

    story.tapper->onClick.Invoke();
    RunUntil([] { return false; }, 1);
    EXPECT_FALSE(first.gameObject()->activeSelf());
    EXPECT_TRUE(comic.pages[1]->gameObject()->activeSelf());

    // Two more taps end the comic; the menu then comes up.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(RunUntil([&] { return story.tapper->IsInteractable(); }));
        story.tapper->onClick.Invoke();
        RunUntil([] { return false; }, 1);
    }
    ASSERT_TRUE(RunUntil([&] { return !story.gameObject()->activeSelf(); }));
    AtPlayScreen();
}

}  // namespace
