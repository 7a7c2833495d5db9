// The resume save against the stand-in server: a run with tools, gadgets and kills is saved
// at a wave start, the game goes away, a fresh start resumes the run from what the server
// kept, and clearing removes it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/Perks.h"
#include "data/RunHooks.h"
#include "data/ToolDefs.h"
#include "data/ZombieDefs.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "meta/RunProfileLink.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/StartingRecord.h"
#include "services/DataSection.h"
#include "services/Dataset.h"

namespace
{
using Kv4::Dataset;

// The horde of the level: the wave it stands at and the waves it was told to continue at.
class Horde : public Constants::RunHorde
{
public:
    // Counted from 0, so 1 stands for the second wave. The resume test sets the field by hand and
    // later finds the same number in the saved "currentWave" cell.
    std::int32_t CurrentWaveIndex() const override { return wave; }
    // Moves the horde and also logs the request. The log tells a run that was never told to
    // continue (an empty list) from one continued at wave 0, and shows a wave that was asked for
    // twice.
    void CustomWave(std::int32_t waveIdx) override
    {
        continued.push_back(waveIdx);
        wave = waveIdx;
    }
    std::int32_t wave = 0;
    std::vector<std::int32_t> continued;
};

// The menus: the chapter selected and the game start, answered at once.
class FrontEnd : public Constants::RunFrontEnd
{
public:
    void ShowCommunicatingModal() override { modal = true; }
    void HideCommunicatingModal() override { modal = false; }
    void OnSelectChapter(std::int32_t chapterId) override { selected = chapterId; }
    // The callback runs before this returns, so whoever asks for the start has its answer inside
    // the call and a test can check the outcome without stepping the world.
    void RequestStartGame(std::function<void(bool)> done) override
    {
        ++starts;
        done(true);
    }
    bool modal = false;
    // Chapter ids start at 0, so -1 is what shows that no chapter was selected.
    std::int32_t selected = -1;
    int starts = 0;
};

// Runs the real run state and profile link against a server with records on disk; only the level's
// horde and the menus are replaced, by the two recording classes above.
class ResumeSaveServerTest : public TestSupport::ProfileServerFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The tables are loaded once for the whole suite, with the tool steps installed ahead of
        // the load. The tests look up tools, zombies and perks in them and don't change them.
        Constants::InstallToolTableSteps();
        Constants::Load();
    }

    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        RunProfileLink::Install();
        // Both sources are handed out by address. Assigning a new Horde to the member later in a
        // test keeps that address, so the source needs no second installation.
        Constants::RunHorde::SetSource(&horde_);
        Constants::RunFrontEnd::SetSource(&frontEnd_);
    }
    void TearDown() override
    {
        // The sources point at members of this fixture and would dangle once it is destroyed. They
        // are cleared before the base class tears down the client and server.
        Constants::RunHorde::SetSource(nullptr);
        Constants::RunFrontEnd::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
        Matchmaking::matchDescription.reset();
        ProfileServerFixture::TearDown();
    }

    // Everything of the process goes: objects, the run state, the transport.
    void StopGame()
    {
        // Stopping the client is expected to take the run state with it, which the last check
        // confirms. The match description is a static that outlives the client, so it is dropped
        // by hand; otherwise the next start would still have a chapter selected.
        StopClient();
        Matchmaking::matchDescription.reset();
        EXPECT_FALSE(GameDataManager::HasInstance());
    }
    // Each call makes a new description, so nothing of an earlier selection carries over. The
    // tests call it before PrepareForChapter.
    static void SelectChapter(std::int32_t id)
    {
        Matchmaking::matchDescription = std::make_shared<MatchDescription>();
        Matchmaking::matchDescription->chapterId = id;
    }
    // True means that the save's callback ran before RunUntil gave up. What was stored is checked
    // separately, through Kept.
    bool SaveNow(GameDataManager& run)
    {
        bool done = false;
        run.Save([&] { done = true; });
        return RunUntil([&] { return done; });
    }
    // Reads the server's own record and not the client's copy of it, so it shows what a fresh
    // start would find. The result is empty when the cell does not exist.
    std::optional<Json::Value> Kept(const std::string& uid, const char* key)
    {
        return records_->ReadCell(uid, "saveGameData", key);
    }

    Horde horde_;
    FrontEnd frontEnd_;
};

// "game end" reports the run the run state holds, and tool offers pass only what the tool
// table defines.
TEST_F(ResumeSaveServerTest, TheProfileReadsTheRunStateAndTheToolTableThroughTheLink)
{
    StartClient();
    ASSERT_FALSE(GameDataManager::HasInstance());
    ASSERT_TRUE(PlayerProfile::hooks.chapterRun);
    // The hook is installed from the start but has no results to give until a run state exists.
    // The check above it makes sure that no earlier step has made one.
    EXPECT_FALSE(PlayerProfile::hooks.chapterRun().has_value());

    SelectChapter(1);
    GameDataManager& run = *GameDataManager::instance();
    run.PrepareForChapter();
    run.chapterData().earnedCash = 120;
    run.chapterData().totalHeadKills = 3;
    const std::optional<PlayerProfileRunResults> results = PlayerProfile::hooks.chapterRun();
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->earnedCash, 120);
    EXPECT_EQ(results->totalHeadKills, 3);
    EXPECT_EQ(results->vanMaxHealth, run.chapterData().vanMaxHealth);
    // Without this check the comparison above would also pass with both healths at 0.
    EXPECT_GT(results->vanMaxHealth, 0);
    ASSERT_NE(run.chapterData().def, nullptr);
    EXPECT_EQ(results->starsThresholds, run.chapterData().def->starsThresholds);

    ASSERT_TRUE(PlayerProfile::hooks.toolExists);
    EXPECT_TRUE(PlayerProfile::hooks.toolExists("tool_damage", 1));
    // A tool is known by its id and level together: "tool_damage" exists at level 1 but not at 99,
    // and an unknown id fails even at level 0.
    EXPECT_FALSE(PlayerProfile::hooks.toolExists("tool_damage", 99));
    EXPECT_FALSE(PlayerProfile::hooks.toolExists("tool_nothing", 0));
}

// Plays a run by hand up to its second wave, saves it, restarts both client and server, and
// compares the resumed run with the text taken at the save. Nothing but the user id, that text and
// the record file crosses the restart.
TEST_F(ResumeSaveServerTest, ARunSavedAtWaveTwoResumesInAFreshStart)
{
    std::string uid;
    std::string chapterText;
    {
        PlayerProfile& profile = StartClient();
        uid = profile.publicID();
        SelectChapter(1);
        GameDataManager& run = *GameDataManager::instance();
        run.PrepareForChapter();
        // Moves the run from stage 0 to stage 1, which is why the end of the test expects 1 as the
        // current stage and 0 as the previous one.
        ASSERT_TRUE(run.AdvanceStage());
        run.PrepareForStage();
        run.PrepareForWave();
        // The three tools leave different traces in the run: a damage scale, a clip increase and
        // an entry in the ammo list. Each of them is looked for after the resume.
        ASSERT_TRUE(Constants::ApplyTool(Constants::FindToolById("tool_damage", 1)));
        ASSERT_TRUE(Constants::ApplyTool(Constants::FindToolById("tool_clip", 0)));
        ASSERT_TRUE(Constants::ApplyTool(Constants::FindToolById("tool_explosive_ammo", 0)));
        run.AddGadget(1, "gadget_turret", 2);
        const auto zombie = Constants::ZombieDefs.Values().front();
        // One headshot against two body shots: unequal counts, so swapped counters would show up
        // in the restored data.
        run.ReportKillHeadshot(*zombie);
        run.ReportKillBodyshot(*zombie);
        run.ReportKillBodyshot(*zombie);
        run.chapterData().earnedCash = 340;
        run.waveData().didTools = true;
        horde_.wave = 1;  // the second wave starts: the save goes out
        ASSERT_TRUE(SaveNow(run));
        // Taken right after the save with no change to the run in between, so it is the exact text
        // the server should hold and the resumed run should give back.
        chapterText = run.ChapterDataText();
        EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "Game Data Saved"));
        ASSERT_NE(profile.savedGameData(), nullptr);
    }
    EXPECT_EQ(Kept(uid, "version")->GetInt64(), 1);
    EXPECT_EQ(Kept(uid, "chapterID")->GetInt64(), 1);
    EXPECT_EQ(Kept(uid, "currentWave")->GetInt64(), 1);
    EXPECT_EQ(*Kept(uid, "chapterData")->GetString(), chapterText);
    StopGame();
    // The server goes too: its records are opened again from their file.
    records_.reset();
    // The service was built over this store, so it is released first and the store after it.
    // Rebuilding goes the other way round, on the same file, so whatever the new service reads
    // must have reached the disk.
    store_.reset();
    store_ = std::make_unique<HoldoutServer::RecordStore>(dir_ / "server" / "records.db");
    records_ = std::make_unique<HoldoutServer::DatasetService>(*core_, *store_);
    // The earlier installation was made on the service that has just been destroyed, so the new
    // one needs its own.
    HoldoutServer::StartingRecord::Install(*records_, *core_);

    // A fresh start: the menu accepts the saved run.
    horde_ = Horde{};
    PlayerProfile& profile = StartClient();
    ASSERT_EQ(profile.publicID(), uid);
    ASSERT_NE(profile.savedGameData(), nullptr);
    GameDataManager& run = *GameDataManager::instance();
    // This only begins the resume: it selects the saved chapter and asks for the game start. The
    // run data is filled in later, by the two apply calls, and the loading flag stays set until
    // then.
    run.LoadSavedData();
    EXPECT_TRUE(run.loadingSaveData());
    EXPECT_EQ(frontEnd_.selected, 1);
    EXPECT_EQ(frontEnd_.starts, 1);
    EXPECT_FALSE(frontEnd_.modal);
    // The start loads the level; Setup applies the save.
    SelectChapter(1);
    // The level prepares its chapter, stage and wave as for a new run, and the save is applied on
    // top. Applying it earlier would let the preparation reset what was restored.
    run.PrepareForChapter();
    run.PrepareForStage();
    run.PrepareForWave();
    run.ApplyLoadedSaveData();
    run.ApplyLoadedSaveData2();

    EXPECT_FALSE(run.loadingSaveData());
    // The text compares the whole chapter record at once; the single checks that follow name the
    // part that is wrong when something is lost.
    EXPECT_EQ(run.ChapterDataText(), chapterText);
    const auto& c = run.chapterData();
    EXPECT_EQ(c.totalHeadKills, 1);
    EXPECT_EQ(c.totalBodyKills, 2);
    EXPECT_EQ(c.earnedCash, 340);
    ASSERT_TRUE(c.gadgets[1]);
    EXPECT_EQ(c.gadgets[1]->id, "gadget_turret");
    EXPECT_EQ(c.gadgets[1]->level, 2);
    // The tools' effects come back by applying them again.
    EXPECT_FLOAT_EQ(c.damageScale, std::dynamic_pointer_cast<const Constants::ScaleIncrease>(
                                       Constants::FindToolById("tool_damage", 1))
                                       ->scaleIncrease);
    EXPECT_GT(c.rifleClipIncrease, 0);
    // Exactly one entry: applying the tools again must neither lose the ammo tool nor add it
    // twice.
    ASSERT_EQ(c.ammoTools.size(), 1u);
    EXPECT_EQ(c.ammoTools[0]->id, "tool_explosive_ammo");
    EXPECT_EQ(run.stageData().headKills, 1);
    EXPECT_EQ(run.stageData().bodyKills, 2);
    EXPECT_TRUE(run.waveData().didTools);
    EXPECT_EQ(run.currentStage(), 1);
    EXPECT_EQ(run.previousStage(), 0);
    // The saved wave index 1 reaches the horde once, and no other wave is asked for.
    EXPECT_EQ(horde_.continued, std::vector<std::int32_t>{1});

    bool cleared = false;
    run.ClearSavedData([&] { cleared = true; });
    ASSERT_TRUE(RunUntil([&] { return cleared; }));
    // Clearing has to empty both sides: the section in the client's copy and the cells in the
    // server's record.
    EXPECT_EQ(profile.savedGameData(), nullptr);
    EXPECT_FALSE(Kept(uid, "version"));
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "Game Data Cleared"));
}

// Stores one good save first, then sends broken ones and checks that the good one is still there
// after each. The second half looks at the client: what it does with a saved section that lacks
// its version.
TEST_F(ResumeSaveServerTest, TheServerKeepsOnlyAWholeSave)
{
    PlayerProfile& profile = StartClient();
    SelectChapter(1);
    GameDataManager& run = *GameDataManager::instance();
    run.PrepareForChapter();
    ASSERT_TRUE(SaveNow(run));
    const std::string uid = profile.publicID();
    ASSERT_TRUE(Kept(uid, "chapterData"));

    // Each fill writes the arguments of one save command, and the label is printed when its case
    // fails.
    struct Case
    {
        const char* what;
        std::function<void(Kv4::Json&)> fill;
    };
    const Case cases[] = {
        {"no record texts", [](Kv4::Json& j) { j.Name("version").Value(1); }},
        {"a text where a number goes",
         [](Kv4::Json& j)
         {
             // The version is sent as the text "1" while the other arguments have their proper
             // types, so the wrong type is the only reason to refuse the command.
             j.Name("version")
                 .Value("1")
                 .Name("chapterID")
                 .Value(1)
                 .Name("chapterData")
                 .Value("{}");
             j.Name("stageData").Value("{}").Name("waveData").Value("{}");
             j.Name("currentStage").Value(0).Name("previousStage").Value(0);
             j.Name("currentWave").Value(0);
         }},
        {"an oversized record",
         [](Kv4::Json& j)
         {
             j.Name("version").Value(1).Name("chapterID").Value(1);
             // Again a single fault: all the arguments are present with the right types, but the
             // chapter text is 20000 characters long.
             j.Name("chapterData").Value(std::string(20000, 'x'));
             j.Name("stageData").Value("{}").Name("waveData").Value("{}");
             j.Name("currentStage").Value(0).Name("previousStage").Value(0);
             j.Name("currentWave").Value(0);
         }},
    };
    for (const Case& c : cases)
    {
        std::string error;
        bool done = false;
        // Sent straight through the dataset, because the run's own Save gives no way to leave out
        // an argument or change its type.
        profile.userData()->Execute(GameDataManager::kSaveCommand, c.fill,
                                    [&](const std::string& e, const Dataset::ResultMap&,
                                        const std::vector<Dataset::DataChange>&)
                                    {
                                        error = e;
                                        done = true;
                                    });
        ASSERT_TRUE(RunUntil([&] { return done; })) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The run has not changed since the good save, so its text still equals the stored one
        // unless a refused command wrote something.
        EXPECT_EQ(*Kept(uid, "chapterData")->GetString(), run.ChapterDataText()) << c.what;
    }

    // A saved section without a version restores nothing but still ends the resume.
    ASSERT_TRUE(records_->EditRecord(
        uid, [](HoldoutServer::RecordEdit& r) { r.DeleteSection("saveGameData"); }));
    // Waits until the client has seen the removal. Otherwise the next wait for a saved section
    // could be met at once by the old one.
    ASSERT_TRUE(RunUntil([&] { return profile.savedGameData() == nullptr; }));
    ASSERT_TRUE(records_->EditRecord(uid,
                                     [](HoldoutServer::RecordEdit& r)
                                     {
                                         // The version is left out on purpose. The cash of 99 and
                                         // the wave 2 are there to be noticed if the section were
                                         // applied all the same.
                                         r.Set("saveGameData", "chapterID", Json::Value(1));
                                         r.Set("saveGameData", "chapterData",
                                               Json::Value(R"({"earnedCash":99})"));
                                         r.Set("saveGameData", "currentWave", Json::Value(2));
                                     }));
    ASSERT_TRUE(RunUntil([&] { return profile.savedGameData() != nullptr; }));
    run.LoadSavedData();
    // A marker value: the run must still hold 5 after both apply calls, as 99 would mean that the
    // record was used.
    run.chapterData().earnedCash = 5;
    run.ApplyLoadedSaveData();
    run.ApplyLoadedSaveData2();
    EXPECT_FALSE(run.loadingSaveData());
    EXPECT_EQ(run.chapterData().earnedCash, 5);
    EXPECT_TRUE(horde_.continued.empty());
}

TEST_F(ResumeSaveServerTest, ASaveNamingAnUnknownChapterIsNotResumed)
{
    PlayerProfile& profile = StartClient();
    ASSERT_TRUE(records_->EditRecord(profile.publicID(),
                                     [](HoldoutServer::RecordEdit& r)
                                     {
                                         // The version is present, so the unknown chapter is what
                                         // stops the resume. LoadSavedData then leaves the loading
                                         // flag off and asks for no game start.
                                         r.Set("saveGameData", "version", Json::Value(1));
                                         r.Set("saveGameData", "chapterID", Json::Value(977));
                                     }));
    ASSERT_TRUE(RunUntil([&] { return profile.savedGameData() != nullptr; }));
    GameDataManager::instance()->LoadSavedData();
    EXPECT_FALSE(GameDataManager::instance()->loadingSaveData());
    EXPECT_EQ(frontEnd_.starts, 0);
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Warning, "chapter 977"));
}

TEST_F(ResumeSaveServerTest, TheRunReadsTheUnlockedChaptersAndVanPerksOfTheRecord)
{
    PlayerProfile& profile = StartClient();
    // A separate link, used directly. It takes its answers from the client's profile at each call,
    // so the same object sees the edits made below.
    RunProfileLink link;
    // Every main-line chapter waits for the tutorial before it.
    EXPECT_EQ(link.GetLastChapterUnlocked(), -1);
    ASSERT_TRUE(records_->EditRecord(profile.publicID(),
                                     [](HoldoutServer::RecordEdit& r)
                                     {
                                         r.Set("chapter_0", "completed", Json::Value(1));
                                         r.Set("chapter_1", "completed", Json::Value(1));
                                         r.Set("chapter_1", "maxStars", Json::Value(3));
                                     }));
    ASSERT_TRUE(RunUntil([&] { return profile.GetChapter(1) != nullptr; }));
    // Chapter 1 completed with the 3 stars that chapter 2 needs; chapter 3 needs 6.
    EXPECT_EQ(link.GetLastChapterUnlocked(), 2);

    EXPECT_EQ(link.GetPerkTotal("perk_van_hp_increase", false, false), 0.0f);
    // The expected total is added up from the perk tables instead of being written down, so adding
    // table entries does not break the test.
    float maxed = 0;
    for (const auto& [table, entries] : Constants::PerkTables)
    {
        for (const auto& entry : entries)
        {
            if (entry->perk && entry->perk->perkClass == "perk_van_hp_increase")
            {
                // Each matching entry adds 25 for every one of its count: an entry with a count of
                // 4 adds 100.
                maxed += 25.0f * static_cast<float>(entry->count);
            }
        }
    }
    // Keeps the next comparison from passing as 0 against 0 if the tables held no such perk.
    ASSERT_GT(maxed, 0.0f);
    // With the first flag set, the perks count as fully bought although this record owns none; the
    // same call without it gave 0 above.
    EXPECT_EQ(link.GetPerkTotal("perk_van_hp_increase", true, false), maxed);
    EXPECT_EQ(link.GetPerkTotal("perk_rifle_dmg_increase", false, true), 0.0f);

    // The developer switch of the record's local side reaches the zombies.
    EXPECT_FALSE(link.zombiesRunAtVan());
    profile.zombiesRunAtVan = true;
    EXPECT_TRUE(link.zombiesRunAtVan());
}
}  // namespace
