// The menu scene "start" as shipped, booted against the stand-in server on the virtual clock:
// the chapter entries of the Play screen with their locks, the chapter details with their play
// and reset buttons, the resume offer of a killed run, the unlock announcement, the Options
// screen's perk rows, the Perks screen's popups and scrolling, the energy counter's refreshes,
// and the intro comic played with taps.

#include <gtest/gtest.h>

#include <algorithm>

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
#include "frontend/UIOptionsScreen.h"
#include "frontend/UIPerksScreen.h"
#include "frontend/UIPlayScreen.h"
#include "meta/MetaAnalytics.h"
#include "meta/RunProfileLink.h"
#include "platform/analytics/Analytics.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/ui/ScrollRect.h"
#include "server/InProcessHost.h"
#include "platform/engine/Scene.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "services/DataSection.h"

namespace
{
using Ostrel::UIComponent::UIController;

// The in-process host, with the game time of every request the client sends for a command.
class RecordingConnection final : public Kv4::ServerConnection
{
public:
    RecordingConnection(HoldoutServer::ServerCore& core, std::string command)
        : inner_(std::make_shared<HoldoutServer::InProcessConnection>(core, "127.0.0.1")),
          command_("\"" + std::move(command) + "\"")
    {
        inner_->AddOnMessage([this](const std::string& m) { OnMessage().Raise(m); });
        inner_->AddOnError([this](const std::string& e) { OnError().Raise(e); });
        inner_->AddOnOpen([this] { OnOpen().Raise(); });
        inner_->AddOnClose([this] { OnClose().Raise(); });
    }
    void Connect() override { inner_->Connect(); }
    void Close() override { inner_->Close(); }
    void Send(const std::string& message) override
    {
        if (message.find(command_) != std::string::npos)
        {
            sent.push_back(Engine::Time::time());
        }
        inner_->Send(message);
    }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool IsClosed() override { return inner_->IsClosed(); }
    bool IsConnecting() override { return inner_->IsConnecting(); }
    bool IsClosing() override { return inner_->IsClosing(); }

    std::vector<float> sent;

private:
    std::shared_ptr<HoldoutServer::InProcessConnection> inner_;
    std::string command_;
};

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
    void LoadMenu(bool withComic = false, std::shared_ptr<Kv4::ServerConnection> connection = {})
    {
        UIController::firstLoad = withComic;
        StartServices(false, std::move(connection));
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
    EXPECT_FALSE(Shown("Screens/Play/Panel/StarPanel/LowerShim"));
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
    // The star panel makes room for the refill button below it.
    EXPECT_TRUE(Shown("Screens/Play/Panel/StarPanel/LowerShim"));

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
    EXPECT_FALSE(Shown("Screens/Play/Panel/StarPanel/LowerShim"));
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

// Energy 20 of 30, the next unit 10 s away: the core asks for a refresh every 30 s of frame
// time; the counter asks only once its countdown is down to 1 s, again after each answer
// until the unit has come, and never after.
TEST_F(ChapterScreensTest, TheEnergyCounterAndTheCoreAskForARefreshOnTheirTimes)
{
    FollowFramesOnServerClock();
    auto connection = std::make_shared<RecordingConnection>(*core_, "refresh energy");
    LoadMenu(false, connection);
    AtPlayScreen();
    const auto interval = std::chrono::milliseconds(
        static_cast<std::int64_t>(60000.0 / Constants::GameGlobals::energyRefillRatePerMin));
    std::int64_t due = 0;
    EditRecord(
        [&](HoldoutServer::RecordEdit& r)
        {
            due = core_->NowMs() + 10000;
            r.Set("profile", "energy", Json::Value(20));
            r.Set("profile", "lastEnergyRefillTs", Json::Value(due - interval.count()));
        },
        [] { return PlayerProfile::instance()->energy == 20; });
    connection->sent.clear();
    const float start = Engine::Time::time();
    const float dueAt = static_cast<float>(due - core_->NowMs()) / 1000.0f;
    RunFor(65);
    EXPECT_EQ(PlayerProfile::instance()->energy, 21) << "the unit came with a refresh";
    std::vector<float> countdown, periodic;
    for (const float t : connection->sent)
    {
        (t - start < dueAt + 1 ? countdown : periodic).push_back(t - start);
    }
    ASSERT_FALSE(countdown.empty());
    EXPECT_GE(countdown.front(), dueAt - 1.05f) << "not while the countdown is above 1 s";
    for (std::size_t i = 1; i < countdown.size(); ++i)
    {
        EXPECT_GT(countdown[i] - countdown[i - 1], 0.05f) << "one refresh at a time";
    }
    ASSERT_EQ(periodic.size(), 2u) << "one per 30 s of frame time once the unit has come";
    EXPECT_NEAR(periodic[1] - periodic[0], 30.0f, 0.1f);
}

// Each perk class gets one row, configured by its first perk; a total above nothing shows at
// full strength, an empty one dimmed.
TEST_F(ChapterScreensTest, OptionsListOneRowPerPerkClassWithThePlayersTotal)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    const Constants::PerkDefPtr damage =
        Constants::PerkDef::FindFirstByPerkClass("perk_rifle_dmg_increase");
    ASSERT_NE(damage, nullptr);
    EditRecord(
        [&](HoldoutServer::RecordEdit& r)
        {
            Json::Value awarded = Json::Value::MakeObject();
            awarded.Set(damage->id, Json::Value(3));
            r.Set("perks", "perksAwarded", awarded);
        },
        [] { return PlayerProfile::instance()->perkRifleDMGIncrease() > 0; });
    menu.NavPressed(UIController::NavState::Options);
    RunUntil([] { return false; }, 30);
    Engine::Transform* rows = Find("Screens/Options/Panel/Perks")->transform();
    std::vector<const Engine::GameObject*> shown;
    for (std::size_t i = 0; i < rows->childCount(); ++i)
    {
        if (rows->GetChild(i)->gameObject()->activeSelf())
        {
            shown.push_back(rows->GetChild(i)->gameObject());
        }
    }
    std::set<std::string> classes;
    for (const auto& def : Constants::PerkDefs.Values())
    {
        classes.insert(def->perkClass);
    }
    ASSERT_EQ(shown.size(), classes.size());
    const auto total = [](const Engine::GameObject* row)
    { return row->transform()->Find("Total")->gameObject()->GetComponent<UI::Text>()->text(); };
    const auto alpha = [](const Engine::GameObject* row)
    { return row->GetComponent<UI::CanvasGroup>()->alpha; };
    ASSERT_EQ(Constants::PerkDefs.Values().front(), damage) << "the damage perk's row comes first";
    EXPECT_EQ(total(shown[0]), "Damage +15%");
    EXPECT_FLOAT_EQ(alpha(shown[0]), 1.0f);
    EXPECT_FLOAT_EQ(alpha(shown[1]), 0.33f) << total(shown[1]);

    // A second perk of a class already shown adds no row; the class after it keeps its
    // place in the walk.
    const auto copy = std::make_shared<Constants::PerkDef>(*damage);
    copy->id = "perk_damage_again";
    std::vector<Constants::PerkDefPtr> defs = Constants::PerkDefs.Values();
    Constants::PerkDefs.clear();
    Constants::PerkDefs.Add(defs[0]->id, defs[0]);
    Constants::PerkDefs.Add(copy->id, copy);
    for (std::size_t i = 1; i < defs.size(); ++i)
    {
        Constants::PerkDefs.Add(defs[i]->id, defs[i]);
    }
    auto* options = dynamic_cast<UIOptionsScreen*>(menu.activeScreen.get());
    ASSERT_NE(options, nullptr);
    options->UpdateView();
    std::size_t active = 0;
    for (std::size_t i = 0; i < rows->childCount(); ++i)
    {
        active += rows->GetChild(i)->gameObject()->activeSelf() ? 1 : 0;
    }
    EXPECT_EQ(active, classes.size());
    EXPECT_FALSE(rows->GetChild(1)->gameObject()->activeSelf()) << "row 1 stays free";
    EXPECT_TRUE(rows->GetChild(2)->gameObject()->activeSelf()) << "the third perk takes row 2";
    Constants::PerkDefs.clear();
    for (const auto& def : defs)
    {
        Constants::PerkDefs.Add(def->id, def);
    }
}

// A cell's popup buys it with gold; the purchase and the perk it gave are reported.
TEST_F(ChapterScreensTest, APerkCellOpensItsPopupWhoseBuyTakesThePerkForGold)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    PlayerProfile& p = *PlayerProfile::instance();
    const auto& table = Constants::PerkTables.at(p.perkTableID);
    EditRecord([&](HoldoutServer::RecordEdit& r)
               { r.Set("profile", "gold", Json::Value(table.front()->goldPrice)); },
               [&] { return p.gold == table.front()->goldPrice; });
    menu.NavPressed(UIController::NavState::Perks);
    RunUntil([] { return false; }, 30);
    auto* perks = dynamic_cast<UIPerksScreen*>(menu.activeScreen.get());
    ASSERT_NE(perks, nullptr);
    ASSERT_NE(perks->currentPerkGrid.get(), nullptr);
    Analytics::Service::Clear();
    const std::size_t queuedBefore = MetaAnalytics::queued().size();
    perks->OnCellPressed(*perks->currentPerkGrid->Cell(1));
    ASSERT_NE(dynamic_cast<PerkInfoPopup*>(menu.activePopup()), nullptr);
    EXPECT_EQ(Text("Popups/PerkInfo/Panel/Description"), table[1]->perk->description());
    ASSERT_TRUE(Shown("Popups/PerkInfo/Panel/Buy"));
    Button("Popups/PerkInfo/Panel/Buy").onClick.Invoke();
    ASSERT_TRUE(RunUntil([&] { return p.gold == 0; }));
    ASSERT_TRUE(RunUntil([] { return UIController::instance()->activePopup() == nullptr; }));
    ASSERT_TRUE(RunUntil(
        [this] { return console_.Contains(Engine::LogLevel::Log, "perks: perk callout: "); }));
    // Sent, or kept until the reporter is ready.
    std::vector<std::string> names;
    const auto note = [&names](const Analytics::Event& e)
    {
        if (e.name == "buyPerk" || e.name == "spendCurrency" || e.name.starts_with("reciev"))
        {
            names.push_back(e.name);
        }
    };
    std::for_each(Analytics::Service::sent().begin(), Analytics::Service::sent().end(), note);
    const auto& queued = MetaAnalytics::queued();
    std::for_each(queued.begin() + static_cast<std::ptrdiff_t>(queuedBefore), queued.end(), note);
    EXPECT_EQ(names, (std::vector<std::string>{"buyPerk", "spendCurrency", "recievePerk"}));
    EXPECT_EQ(p.perkTableDraws[1], table[1]->count - 1);

    // Without the gold, the popup describes the perk and offers no purchase.
    perks->OnCellPressed(*perks->currentPerkGrid->Cell(0));
    ASSERT_NE(dynamic_cast<PerkInfoPopup*>(menu.activePopup()), nullptr);
    EXPECT_FALSE(Shown("Popups/PerkInfo/Panel/Buy"));
    Button("Popups/PerkInfo/Panel/Close").onClick.Invoke();
    EXPECT_EQ(menu.activePopup(), nullptr);

    perks->OnPerkTotalButton();
    ASSERT_TRUE(menu.generalModal->isShowing());
    EXPECT_EQ(menu.generalModalQueue().size(), 0u);
    menu.HideModal("perk collection");
    EXPECT_FALSE(menu.generalModal->isShowing());
}

// The first and last grids by the scroll's ends, one between by moving the content to it.
TEST_F(ChapterScreensTest, ThePerksScreenScrollsToTheCurrentGrid)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    ASSERT_GE(Constants::PerkTableIDs.size(), 3u);
    menu.NavPressed(UIController::NavState::Perks);
    RunUntil([] { return false; }, 30);
    auto* perks = dynamic_cast<UIPerksScreen*>(menu.activeScreen.get());
    auto* scroll = Find("Screens/Perks/Scroll")->GetComponent<UI::ScrollRect>();
    ASSERT_NE(perks, nullptr);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-3f) << "the first table is current";
    perks->ScrollToGrid(Constants::PerkTableIDs.back(), true);
    RunFor(0.1);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);
    perks->ScrollToGrid(Constants::PerkTableIDs[1], false);
    RunFor(1);
    const float middle = scroll->verticalNormalizedPosition();
    EXPECT_GT(middle, 0.05f);
    EXPECT_LT(middle, 0.95f);
    perks->ScrollToGrid("no such table", true);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), middle);
}

// The Play screen's buttons open the rifle's and the van's statistics; the unlock
// announcement sums the chapter up and tells its closing.
TEST_F(ChapterScreensTest, PlayOpensTheRifleAndVanAndAnnouncesAnUnlockedChapter)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    Button("Screens/Play/Panel/Rifle").onClick.Invoke();
    ASSERT_NE(menu.activePopup(), nullptr);
    EXPECT_EQ(menu.activePopup()->gameObject()->name(), "RifleInfo");
    Button("Screens/Play/Panel/Van").onClick.Invoke();
    EXPECT_NE(dynamic_cast<VanInfoPopup*>(menu.activePopup()), nullptr);
    menu.HidePopup();

    int closed = 0;
    menu.ShowChapterUnlockedPopup(Constants::GetChapterById(2), [&] { ++closed; });
    ASSERT_NE(dynamic_cast<ChapterUnlockedPopup*>(menu.activePopup()), nullptr);
    EXPECT_EQ(Text("Popups/ChapterUnlocked/Panel/Name"),
              FE::ChapterSummary::Title(*Constants::GetChapterById(2)));
    EXPECT_FALSE(Text("Popups/ChapterUnlocked/Panel/Enemies").empty());
    Button("Popups/ChapterUnlocked/Panel/Close").onClick.Invoke();
    EXPECT_EQ(menu.activePopup(), nullptr);
    EXPECT_EQ(closed, 1);
}

// Each show of the Play screen sparkles the Perks button while the player can buy a perk.
TEST_F(ChapterScreensTest, ThePlayScreenShowsWhenAPerkCanBeBought)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    const auto* effect =
        Find("Nav/BottomBar/PerksButton/PerksAvailable")->GetComponent<Particles::ParticleSystem>();
    ASSERT_NE(effect, nullptr);
    PlayerProfile& p = *PlayerProfile::instance();
    ASSERT_FALSE(p.CanPurchaseNextPerk()) << "a new player's gold buys no perk";
    EXPECT_FALSE(effect->isPlaying());
    const std::int32_t price = Constants::PerkTables.at(p.perkTableID).front()->goldPrice;
    EditRecord([&](HoldoutServer::RecordEdit& r) { r.Set("profile", "gold", Json::Value(price)); },
               [&] { return p.gold == price; });
    EXPECT_FALSE(effect->isPlaying()) << "only a show of the screen tells it";
    menu.NavPressed(UIController::NavState::Options);
    RunUntil([] { return false; }, 30);
    menu.NavPressed(UIController::NavState::Play);
    AtPlayScreen();
    EXPECT_TRUE(effect->isPlaying());
}

// A map taller than its view scrolls the chapter to its top; the backdrop slides across its
// extra height as the map scrolls end to end.
TEST_F(ChapterScreensTest, TheChapterMapSnapsToTheChapterAndMovesItsBackdrop)
{
    LoadMenu();
    UIController& menu = AtPlayScreen();
    auto* play = dynamic_cast<UIPlayScreen*>(menu.activeScreen.get());
    ASSERT_NE(play, nullptr);
    auto* content = Find("Screens/Play/Panel/Chapters")->GetComponent<UI::RectTransform>();
    auto* backdrop = Find("Screens/Play/Panel/Backdrop")->GetComponent<UI::RectTransform>();
    content->sizeDelta.y = 3000;
    UI::Canvas::ForceUpdateCanvases();
    const UI::RectTransform& entry =
        *Find(EntryPath(3).c_str())->GetComponent<UI::RectTransform>();
    const float below = content->canvasRect().max().y - entry.canvasPivot().y;
    play->SnapTo(entry);
    UI::Canvas::ForceUpdateCanvases();
    const UI::RectTransform& view = *Find("Screens/Play/Panel")->GetComponent<UI::RectTransform>();
    EXPECT_NEAR(view.canvasRect().max().y - entry.canvasPivot().y, 0.0f, 1.0f)
        << "the entry " << below << " below the map's top comes to the view's top";

    const float extra = backdrop->rect().size.y - view.rect().size.y;
    ASSERT_GT(extra, 0);
    play->OnChanged({0.5f, 1.0f});
    EXPECT_NEAR(backdrop->anchoredPosition.y, -0.5f * extra, 1e-3f);
    play->OnChanged({0.5f, 0.0f});
    EXPECT_NEAR(backdrop->anchoredPosition.y, 0.5f * extra, 1e-3f);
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
