// `holdout play` as a user runs it, on a fresh data folder and the embedded server: a player
// who taps through the screens but never shoots loses the wave and gets the result, the
// continue offer comes as often as the restarts allow, a seed gives the same run, and a run
// killed mid-chapter resumes on the next start.

#include <gtest/gtest.h>
#include "HoldoutPaths.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/Json.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "support/ChildProcess.h"
#include "support/ConsoleRecorder.h"

namespace
{
namespace fs = std::filesystem;

struct ProgramRun
{
    int code = -1;
    std::string out;
};

// Where the first chapter's entry on the menu's Play screen is, and where the in-run screens'
// buttons are on the 1920x1080 screen (assets/scenes/start.scene and gameUI.scene). The
// chapter details' Play and the resume offer's Resume sit where the wheel's Collect does.
constexpr std::pair<int, int> kFirstChapter{960, 780};
constexpr std::pair<int, int> kSecondChapter{960, 655};
constexpr std::pair<int, int> kMiddleCard{960, 540};
constexpr std::pair<int, int> kWheelCollect{960, 240};
constexpr std::pair<int, int> kContinue{1260, 240};
constexpr std::pair<int, int> kGiveUp{660, 240};
constexpr std::pair<int, int> kResultsContinue{960, 140};
// The wheel's advert respin.
constexpr std::pair<int, int> kWheelAdvertRespin{1360, 240};
// The HUD's pause button and the pause panel's continue (assets/scenes/hud_sniper.scene).
constexpr std::pair<int, int> kPauseButton{100, 1010};
constexpr std::pair<int, int> kPanelContinue{1210, 390};

class HoldoutPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("holdout-play-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(fs::exists(binary_)) << "build the holdout target first";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A player who taps the screens' buttons in turn, a tap every 8 frames, and never aims.
    fs::path TapScript(const std::string& name, std::pair<int, int> lossButton,
                       std::pair<int, int> chapterEntry = kFirstChapter)
    {
        return TapScript(name, {chapterEntry, kMiddleCard, kWheelCollect, lossButton,
                                kResultsContinue});
    }
    fs::path TapScript(const std::string& name, const std::vector<std::pair<int, int>>& buttons)
    {
        const fs::path file = dir_ / name;
        std::ofstream out(file);
        int frame = 1;
        for (int i = 0; i < 6000; ++i, frame += 8)
        {
            const auto [x, y] = buttons[i % buttons.size()];
            out << "frame " << frame << " touch 0 began " << x << " " << y << "\n"
                << "frame " << frame + 1 << " touch 0 ended " << x << " " << y << "\n";
        }
        return file;
    }

    ProgramRun Play(const fs::path& data, std::vector<std::string> args)
    {
        args.insert(args.begin(), "play");
        TestSupport::ChildProcess child = TestSupport::StartChild(binary_, std::move(args), data);
        ProgramRun run;
        if (child.pid < 0)
        {
            return run;
        }
        ::close(child.console);
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, child.output)) > 0;)
        {
            run.out.append(buf, n);
        }
        std::fclose(child.output);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The server's records of a data folder, opened while the program is not running.
    template <class F>
    static auto WithRecords(const fs::path& data, F&& use)
    {
        TestSupport::ConsoleRecorder quiet;
        HoldoutServer::ServerSettings settings;
        settings.clientLogFile.clear();
        HoldoutServer::ServerCore core(settings);
        HoldoutServer::RecordStore store(data / "server" / "records.db");
        HoldoutServer::DatasetService records(core, store);
        return use(records);
    }
    // Sets a cell of the player's profile section as the server keeps it.
    static bool SetProfileCell(const fs::path& data, const std::string& uid, const std::string& key,
                               int value)
    {
        return WithRecords(data,
                           [&](HoldoutServer::DatasetService& records)
                           {
                               return records.EditRecord(
                                   uid, [&](HoldoutServer::RecordEdit& r)
                                   { r.Set("profile", key, Json::Value(value)); });
                           });
    }
    // Marks the first chapter completed: the front end then shows the menu (and a resume
    // offer) instead of taking the player straight into that chapter.
    static bool FinishFirstChapter(const fs::path& data, const std::string& uid)
    {
        return WithRecords(data,
                           [&](HoldoutServer::DatasetService& records)
                           {
                               return records.EditRecord(
                                   uid, [&](HoldoutServer::RecordEdit& r)
                                   { r.Set("chapter_0", "completed", Json::Value(1)); });
                           });
    }
    // The tools the server holds for the player's run, as it drew and confirmed them.
    static std::optional<Json::Value> RunTools(const fs::path& data, const std::string& uid)
    {
        return WithRecords(data, [&](HoldoutServer::DatasetService& records)
                           { return records.ReadCell(uid, "run", "tools"); });
    }

    static std::string PlayerId(const std::string& out)
    {
        std::smatch m;
        return std::regex_search(out, m, std::regex("holdout: player ([0-9a-f]+) "))
                   ? m[1].str()
                   : std::string();
    }
    static std::vector<std::string> Lines(const std::string& out, const std::string& pattern)
    {
        std::vector<std::string> lines;
        const std::regex re(pattern);
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        {
            const std::string line = out.substr(start, end - start);
            if (std::regex_search(line, re))
            {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The run's own lines, without the player's id and name.
    static std::vector<std::string> RunLines(const std::string& out)
    {
        return Lines(out, "^holdout: (stage|wave|chapter|playing|the last run)");
    }

    fs::path dir_;
    fs::path binary_ = fs::path(HOLDOUT_BINARY_DIR) / "bin" / "holdout";
};

TEST_F(HoldoutPlayTest, APlayerWhoNeverShootsLosesTheWaveAndTheSaveIsCleared)
{
    const fs::path touches = TapScript("give-up.touches", kGiveUp);
    const ProgramRun run = Play(dir_, {"--touches", touches.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("holdout: playing chapter 0 (Welcome to the Docks)"), std::string::npos)
        << run.out;
    const std::vector<std::string> waves = Lines(run.out, "^holdout: stage ");
    ASSERT_EQ(waves.size(), 1u) << run.out;
    // Its taps on the middle card land where the reticle rests during play, on the van, so
    // now and then one fires at a zombie attacking it.
    EXPECT_TRUE(std::regex_search(
        waves[0], std::regex("^holdout: stage 1 wave 1 lost: [0-9] zombies killed, [0-9] "
                             "headshots, van 0/150, game time [0-9]+\\.[0-9] s$")))
        << waves[0];
    // The tutorial chapter has no paid continue and the player has adverts: giving up is all.
    EXPECT_TRUE(Lines(run.out, "^holdout: wave continued").empty()) << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("holdout: chapter 0 lost: the server answered; rewards: cash "
                            "[0-9]+, gold 0, perkoins 0, xp [0-9]+, stars [0-9]+\n")))
        << run.out;
    const std::vector<std::string> after = Lines(run.out, "^holdout: profile after: ");
    ASSERT_EQ(after.size(), 1u) << run.out;

    // The lost wave cleared the save: the next start plays anew, with the balances left.
    const ProgramRun next = Play(dir_, {"--touches", touches.string()});
    ASSERT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(next.out.find("resuming"), std::string::npos) << next.out;
    EXPECT_NE(next.out.find(after[0].substr(std::string("holdout: profile after: ").size())),
              std::string::npos)
        << after[0] << "\n"
        << next.out;
}

TEST_F(HoldoutPlayTest, TheContinueOfferComesAsOftenAsTheRestartsAllow)
{
    const fs::path touches = TapScript("continue.touches", kContinue);
    // A first run makes the player; without adverts the continue is free.
    const ProgramRun first = Play(dir_, {"--touches", TapScript("g.touches", kGiveUp).string()});
    ASSERT_EQ(first.code, 0) << first.out;
    ASSERT_TRUE(SetProfileCell(dir_, PlayerId(first.out), "hasDisabledAds", 1));

    const ProgramRun run = Play(dir_, {"--touches", touches.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> continued = Lines(run.out, "^holdout: wave continued");
    ASSERT_EQ(continued.size(), 2u) << run.out;
    EXPECT_EQ(continued[0], "holdout: wave continued free (1 of 2 continues)");
    EXPECT_EQ(continued[1], "holdout: wave continued free (2 of 2 continues)");
    // Lost, continued, lost, continued, lost for good.
    EXPECT_EQ(Lines(run.out, "^holdout: stage 1 wave 1 lost: .* van 0/150").size(), 3u) << run.out;
    EXPECT_EQ(Lines(run.out, "^holdout: chapter 0 lost: the server answered").size(), 1u)
        << run.out;
}

TEST_F(HoldoutPlayTest, AdvertsPayForTheContinueAndTheWheelsRespin)
{
    // The first wave ends with a wheel, whose advert respin is switched on.
    const fs::path shipped = fs::path(HOLDOUT_SOURCE_DIR) / "assets";
    const fs::path assets = dir_ / "assets";
    fs::copy(shipped, assets, fs::copy_options::recursive);
    const auto edit = [&assets](const char* file, const std::string& from, const std::string& to)
    {
        std::ifstream in(assets / file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file;
        text.replace(at, from.size(), to);
        std::ofstream(assets / file, std::ios::binary | std::ios::trunc) << text;
    };
    edit("tables/horde_tut1.csv", "walker,8,FAR_RIGHT,WALKING,1,1,0,pool_basic,\n",
         "walker,8,FAR_RIGHT,WALKING,1,1,0,pool_basic,1\n");
    edit("tables/adsoptinvideos.csv", "RV_DebugTest,0,", "RV_DebugTest,1,");
    const fs::path touches =
        TapScript("adverts.touches", {kFirstChapter, kMiddleCard, kWheelCollect,
                                      kWheelAdvertRespin, kContinue, kResultsContinue});
    ::setenv("HOLDOUT_ASSETS", assets.c_str(), 1);
    const ProgramRun run = Play(dir_ / "data", {"--touches", touches.string()});
    ::unsetenv("HOLDOUT_ASSETS");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> lines =
        Lines(run.out, "^holdout: (wheel|advert|wave continued|screen (Wheel|Restart)|profile)");
    const std::vector<std::string> expected = {
        "holdout: screen Wheel",
        "holdout: wheel ready to spin: 5 prizes",
        "holdout: advert Rewarded_Debug",
        "holdout: advert closed: Rewarded_Debug",
        "holdout: wheel ready to spin: 4 prizes",
        "holdout: screen Restart",
        "holdout: advert Rewarded_Continue_NoSpend",
        "holdout: advert closed: Rewarded_Continue_NoSpend",
        "holdout: wave continued for an advert (1 of 2 continues)",
    };
    ASSERT_GE(lines.size(), expected.size()) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected)
        << run.out;
    // The continues came for adverts: the new player's 5 gold are untouched but for what the
    // chapter paid.
    std::smatch won;
    std::smatch after;
    ASSERT_TRUE(std::regex_search(run.out, won, std::regex("chapter 0 lost: .* gold ([0-9]+),")))
        << run.out;
    ASSERT_TRUE(std::regex_search(run.out, after, std::regex("profile after: .* gold ([0-9]+),")))
        << run.out;
    EXPECT_EQ(std::stoi(after[1].str()), 5 + std::stoi(won[1].str())) << run.out;
    EXPECT_TRUE(Lines(run.out, "ERROR|WARN").empty()) << run.out;
}

TEST_F(HoldoutPlayTest, TheSameSeedAndTouchesGiveTheSameLines)
{
    const fs::path touches = TapScript("give-up.touches", kGiveUp);
    std::vector<std::string> runs[2];
    std::optional<Json::Value> tools[2];
    for (int i = 0; i < 2; ++i)
    {
        // Each a new player: the server's draws follow the seed, not the player.
        const fs::path data = dir_ / ("data" + std::to_string(i));
        fs::create_directories(data);
        const ProgramRun run = Play(data, {"--seed", "1", "--touches", touches.string()});
        ASSERT_EQ(run.code, 0) << run.out;
        runs[i] = RunLines(run.out);
        tools[i] = RunTools(data, PlayerId(run.out));
    }
    ASSERT_GE(runs[0].size(), 3u);
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_TRUE(tools[0].has_value());
    ASSERT_TRUE(tools[0]->IsObject() && tools[0]->size() > 0) << "a tool was taken";
    EXPECT_EQ(tools[0], tools[1]);
}

// A wave paused at 40 s and resumed from the pause panel at 45 s goes on and ends as it would
// without the pause, 5 s later on the run's clock: the game clock and the level stand still
// while paused, so no taunt, draw, fall or walk goes on behind the panel.
TEST_F(HoldoutPlayTest, AWavePausedFromTheHudGoesOnWhenThePanelResumesIt)
{
    // A player who never aims: it taps through the screens before the wave as the give-up
    // player does, and again from 300 s, long after the wave is lost.
    const auto script = [&](const std::string& name, bool pause)
    {
        const fs::path file = dir_ / name;
        std::ofstream out(file);
        const auto tap = [&](double at, std::pair<int, int> where)
        {
            out << "time " << at << " touch 1 began " << where.first << " " << where.second
                << "\ntime " << at + 0.1 << " touch 1 ended " << where.first << " " << where.second
                << "\n";
        };
        const std::pair<int, int> buttons[] = {kMiddleCard, kWheelCollect, kGiveUp,
                                               kResultsContinue};
        for (int i = 0; i < 37; ++i)
        {
            tap((1 + 8 * i) / 30.0, buttons[i % 4]);
        }
        if (pause)
        {
            tap(40, kPauseButton);
            tap(45, kPanelContinue);
        }
        for (int i = 0; i < 400; ++i)
        {
            tap(300 + 0.5 * i, buttons[i % 4]);
        }
        return file;
    };
    std::string waves[2];
    for (int i = 0; i < 2; ++i)
    {
        const fs::path data = dir_ / ("data" + std::to_string(i));
        fs::create_directories(data);
        const ProgramRun run =
            Play(data, {"--touches", script("p" + std::to_string(i), i == 1).string()});
        ASSERT_EQ(run.code, 0) << run.out;
        const std::vector<std::string> lines = Lines(run.out, "^holdout: stage 1 wave 1 ");
        ASSERT_EQ(lines.size(), 1u) << run.out;
        waves[i] = lines[0];
    }
    std::smatch plain, paused;
    const std::regex line("^(holdout: stage 1 wave 1 lost: .*), game time ([0-9.]+) s$");
    ASSERT_TRUE(std::regex_search(waves[0], plain, line)) << waves[0];
    ASSERT_TRUE(std::regex_search(waves[1], paused, line)) << waves[1];
    // The same result, kills, headshots and van health.
    EXPECT_EQ(plain[1].str(), paused[1].str());
    EXPECT_NE(plain[1].str().find("van 0/"), std::string::npos) << waves[0];
    const double later = std::stod(paused[2].str()) - std::stod(plain[2].str());
    EXPECT_NEAR(later, 5.0, 0.05) << waves[0] << "\n" << waves[1];
}

// The balances a profile line shows: cash, gold, perkoins and xp.
std::vector<int> Balances(const std::string& line)
{
    std::smatch m;
    if (!std::regex_search(line, m,
                           std::regex("cash ([0-9]+), gold ([0-9]+), perkoins ([0-9]+)(, level "
                                      "[0-9]+ \\(|, )xp ([0-9]+)")))
    {
        return {};
    }
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[5])};
}

TEST_F(HoldoutPlayTest, TheScriptedPlayerWinsTheFirstChapterTheSameWayForASeed)
{
    std::vector<std::string> runs[2];
    for (int i = 0; i < 2; ++i)
    {
        const fs::path data = dir_ / ("data" + std::to_string(i));
        fs::create_directories(data);
        const ProgramRun run = Play(data, {"--seed", "1"});
        ASSERT_EQ(run.code, 0) << run.out;
        runs[i] = RunLines(run.out);

        // Every wave of both stages is won, each with its own line, and heads are hit.
        const auto waves = Lines(run.out, "^holdout: stage ");
        ASSERT_EQ(waves.size(), 6u) << run.out;
        int headshots = 0;
        for (std::size_t w = 0; w < waves.size(); ++w)
        {
            const std::string wanted = "holdout: stage " + std::to_string(w / 3 + 1) + " wave " +
                                       std::to_string(w % 3 + 1) + " won: ";
            EXPECT_EQ(waves[w].rfind(wanted, 0), 0u) << waves[w];
            std::smatch m;
            if (std::regex_search(waves[w], m, std::regex(", ([0-9]+) headshots,")))
            {
                headshots += std::stoi(m[1]);
            }
        }
        EXPECT_GT(headshots, 0) << run.out;

        // An in-run screen is named once each time it opens, however its spins and counters
        // change it: the wheel (after the first stage) and the stage results once each.
        const auto screens = Lines(run.out, "^holdout: screen ");
        for (const std::string& screen : screens)
        {
            EXPECT_EQ(run.out.find(screen + "\n" + screen + "\n"), std::string::npos) << run.out;
        }
        for (const char* once : {"holdout: screen Wheel", "holdout: screen EndOfStage"})
        {
            EXPECT_EQ(std::count(screens.begin(), screens.end(), once), 1) << run.out;
        }

        // The profile's balances grow by the rewards the server answered.
        const auto result = Lines(run.out, "^holdout: chapter 0 won: the server answered; ");
        const auto before = Lines(run.out, "^holdout: player ");
        const auto after = Lines(run.out, "^holdout: profile after: ");
        ASSERT_EQ(result.size(), 1u) << run.out;
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        std::vector<int> rewards = Balances(result[0]);
        const std::vector<int> from = Balances(before[0]);
        const std::vector<int> to = Balances(after[0]);
        ASSERT_EQ(rewards.size(), 4u) << result[0];
        ASSERT_EQ(from.size(), 4u) << before[0];
        ASSERT_EQ(to.size(), 4u) << after[0];
        EXPECT_GT(rewards[0], 0) << result[0];
        // A mission the chapter completed pays its cash too, shown once after the chapter.
        int missionCash = 0;
        int completed = 0;
        for (const std::string& line : Lines(run.out, "^holdout: mission [0-9]+ "))
        {
            std::smatch m;
            if (std::regex_search(line, m, std::regex(", completed: reward cash ([0-9]+)$")))
            {
                missionCash += std::stoi(m[1]);
                ++completed;
            }
        }
        EXPECT_GT(missionCash, 0) << "the first mission, 10 kills, completes in chapter 0";
        // Each mission of the first three is worth one point.
        const std::string missions = std::to_string(completed) + " completed unseen, " +
                                     std::to_string(completed) + " points, rank 1$";
        EXPECT_EQ(Lines(run.out, "^holdout: missions: " + missions).size(), 1u) << run.out;
        rewards[0] += missionCash;
        for (std::size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(to[k], from[k] + rewards[k]) << before[0] << "\n" << after[0];
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// The first chapter is not offered for resuming (a player who has not finished it goes
// straight into it again); a later chapter's killed run is, on the menu's resume offer.
TEST_F(HoldoutPlayTest, ARunKilledMidChapterResumesOnTheNextStart)
{
    const ProgramRun made = Play(dir_, {"--chapter", "99"});
    ASSERT_TRUE(FinishFirstChapter(dir_, PlayerId(made.out))) << made.out;
    const fs::path touches = TapScript("give-up.touches", kGiveUp, kSecondChapter);
    TestSupport::ChildProcess child =
        TestSupport::StartChild(binary_, {"play", "--touches", touches.string()}, dir_);
    ASSERT_GT(child.pid, 0);
    ::close(child.console);
    std::string out;
    char line[1024];
    bool saved = false;
    while (!saved && std::fgets(line, sizeof line, child.output) != nullptr)
    {
        out += line;
        saved = std::string(line).find("Game Data Saved") != std::string::npos;
    }
    ::kill(child.pid, SIGKILL);
    std::fclose(child.output);
    ::waitpid(child.pid, nullptr, 0);
    ASSERT_TRUE(saved) << out;
    ASSERT_NE(out.find("holdout: playing chapter 1 (Suburban Siege)"), std::string::npos) << out;
    ASSERT_TRUE(Lines(out, "^holdout: chapter").empty()) << "killed before the result: " << out;

    const ProgramRun resumed = Play(dir_, {"--touches", touches.string()});
    ASSERT_EQ(resumed.code, 0) << resumed.out;
    EXPECT_NE(resumed.out.find("holdout: the last run ended mid-chapter: resuming chapter 1 at "
                               "stage 1, wave 1"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(resumed.out.find("holdout: playing chapter"), std::string::npos) << resumed.out;
    EXPECT_LT(resumed.out.find("holdout: popup ResumeSession\n"),
              resumed.out.find("holdout: the last run ended mid-chapter"))
        << resumed.out;
    EXPECT_EQ(Lines(resumed.out, "^holdout: chapter 1 lost: the server answered").size(), 1u)
        << resumed.out;
}

TEST_F(HoldoutPlayTest, WhatCannotBePlayedIsReportedWithANonZeroExit)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--chapter", "x"}, 2, "--chapter needs a chapter id"},
        {{"--chapter", "-1"}, 2, "--chapter needs a chapter id"},
        {{"--seed", "-3"}, 2, "--seed needs a number"},
        {{"--server", "ws://example.com:1"}, 2, "only allowed to this machine"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--chapter", "99"}, 1, "there is no chapter 99 to play"},
        // The front end takes a new player into the first chapter before any other.
        {{"--chapter", "1"},
         1,
         "chapter 1 cannot be played yet: a new player plays the first chapter (0) first"},
    };
    for (const Case& c : cases)
    {
        const ProgramRun run = Play(dir_, c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args[0] << ": " << run.out;
        EXPECT_TRUE(Lines(run.out, "^holdout: stage ").empty()) << run.out;
    }
}

// Past the first chapter the player chooses on the Play screen, and what the screens say stops
// the run: a locked chapter's entry, the chapter details without energy for a run.
TEST_F(HoldoutPlayTest, AChapterTheScreensRefuseIsReportedInTheirWords)
{
    const ProgramRun first = Play(dir_, {"--chapter", "99"});
    const std::string uid = PlayerId(first.out);
    ASSERT_FALSE(uid.empty()) << first.out;
    ASSERT_TRUE(FinishFirstChapter(dir_, uid));

    const ProgramRun locked = Play(dir_, {"--chapter", "2"});
    EXPECT_EQ(locked.code, 1) << locked.out;
    EXPECT_NE(locked.out.find("holdout: chapter 2 (Mall Madness) is locked: the Play screen shows "
                              "\"2, Mall Madness, Locked, Stars needed, 0/3\""),
              std::string::npos)
        << locked.out;

    ASSERT_TRUE(SetProfileCell(dir_, uid, "energy", 3));
    const ProgramRun tired = Play(dir_, {"--chapter", "1"});
    EXPECT_EQ(tired.code, 1) << tired.out;
    EXPECT_NE(tired.out.find("holdout: popup ChapterInfo\n"), std::string::npos) << tired.out;
    EXPECT_NE(tired.out.find("holdout: chapter 1 (Suburban Siege) cannot be played now: its "
                             "details show \"Not enough energy, [sprite 3]5\""),
              std::string::npos)
        << tired.out;
    for (const ProgramRun* run : {&locked, &tired})
    {
        EXPECT_TRUE(Lines(run->out, "^holdout: (playing|stage) ").empty()) << run->out;
    }
}

// Kills of a new player's first chapter at chosen moments (before the first wave, between
// waves, mid-wave), each followed by a new start that takes the player into that chapter again
// from its start: the chapter is finished once, its energy spent once and its rewards paid
// once.
TEST_F(HoldoutPlayTest, KilledRunsOfTheFirstChapterStartItAgainAndFinishItOncePaidOnce)
{
    struct Kill
    {
        const char* after;  // the line the run is killed at
        int nth;
    };
    const Kill kills[] = {
        {"holdout: playing chapter 0", 1},
        {"Game Data Saved", 3},  // stage 1, wave 2
        {"holdout: stage 1 wave 3 won", 1},
        {"Game Data Saved", 1},
    };
    std::string all;
    for (const Kill& k : kills)
    {
        TestSupport::ChildProcess child = TestSupport::StartChild(binary_, {"play"}, dir_);
        ASSERT_GT(child.pid, 0);
        ::close(child.console);
        char line[1024];
        int seen = 0;
        while (seen < k.nth && std::fgets(line, sizeof line, child.output) != nullptr)
        {
            all += line;
            seen += std::string(line).find(k.after) != std::string::npos ? 1 : 0;
        }
        ::kill(child.pid, SIGKILL);
        std::fclose(child.output);
        ::waitpid(child.pid, nullptr, 0);
        ASSERT_EQ(seen, k.nth) << k.after << "\n" << all;
    }
    const ProgramRun last = Play(dir_, {});
    all += last.out;
    ASSERT_EQ(last.code, 0) << all;
    EXPECT_EQ(Lines(all, "^holdout: chapter 0 won: the server answered").size(), 1u) << all;
    EXPECT_TRUE(Lines(all, "resuming").empty()) << all;
    EXPECT_EQ(Lines(all, "^holdout: playing chapter 0 ").size(), 5u) << all;
    // Every wave of the chapter was won in the end.
    for (const char* wave : {"stage 1 wave 2", "stage 2 wave 3"})
    {
        EXPECT_FALSE(Lines(all, std::string("^holdout: ") + wave + " won").empty()) << all;
    }
    const std::vector<std::string> after = Lines(last.out, "^holdout: profile after: ");
    ASSERT_EQ(after.size(), 1u) << last.out;
    std::smatch reward;
    const std::string result = Lines(last.out, "^holdout: chapter 0 won")[0];
    ASSERT_TRUE(std::regex_search(result, reward, std::regex("rewards: cash ([0-9]+)"))) << result;
    // The first mission (10 kills) completes with the chapter and pays its cash with it, as
    // does any other the chapter completed.
    std::smatch mission;
    const std::string first = Lines(last.out, "^holdout: mission 1 ").at(0);
    ASSERT_TRUE(std::regex_search(first, mission, std::regex("completed: reward cash ([0-9]+)")))
        << first;
    int paid = 250 + std::stoi(reward[1].str());
    for (const std::string& line : Lines(last.out, "^holdout: mission [0-9]+ "))
    {
        if (std::regex_search(line, mission, std::regex("completed: reward cash ([0-9]+)$")))
        {
            paid += std::stoi(mission[1].str());
        }
    }
    EXPECT_NE(after[0].find("cash " + std::to_string(paid) + ","), std::string::npos)
        << "paid once: " << after[0];
    EXPECT_NE(after[0].find("energy 25/30"), std::string::npos) << "spent once: " << after[0];

    // Finished, the chapter leaves nothing to resume.
    const ProgramRun next = Play(dir_, {"--touches", TapScript("g.touches", kGiveUp).string()});
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(next.out.find("resuming"), std::string::npos) << next.out;
}

// A save naming a chapter, stage or wave the tables do not hold is dropped with one line, and
// the player starts the chapter asked for.
TEST_F(HoldoutPlayTest, AResumeSaveNamingWhatDoesNotExistIsDroppedAndThePlayStartsAfresh)
{
    const fs::path touches = TapScript("give-up.touches", kGiveUp);
    const ProgramRun first = Play(dir_, {"--touches", touches.string()});
    ASSERT_EQ(first.code, 0) << first.out;
    const std::string uid = PlayerId(first.out);
    ASSERT_TRUE(FinishFirstChapter(dir_, uid));
    struct Case
    {
        int chapter, stage, wave;
        const char* line;
    };
    // A chapter the tables lack is not offered; a stage or wave they lack is found when the
    // offer is taken.
    const Case cases[] = {
        {99, 0, 0, "Trying to show resume session popup, but Chapter def 99 cannot be found"},
        {1, 7, 0, "The resume save names stage 8 of chapter 1"},
        {1, 1, 40, "The resume save names wave 41 of stage 2 of chapter 1"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WithRecords(dir_,
                                [&](HoldoutServer::DatasetService& records)
                                {
                                    return records.EditRecord(
                                        uid,
                                        [&](HoldoutServer::RecordEdit& r)
                                        {
                                            const auto set = [&r](const char* k, Json::Value v)
                                            { r.Set("saveGameData", k, std::move(v)); };
                                            set("version", Json::Value(1));
                                            set("chapterID", Json::Value(c.chapter));
                                            set("currentStage", Json::Value(c.stage));
                                            set("previousStage", Json::Value(0));
                                            set("currentWave", Json::Value(c.wave));
                                            set("chapterData", Json::Value("{}"));
                                        });
                                }));
        const ProgramRun run = Play(dir_, {"--chapter", "0", "--touches", touches.string()});
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(Lines(run.out, c.line).size(), 1u) << run.out;
        EXPECT_NE(run.out.find("holdout: playing chapter 0"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("resuming"), std::string::npos) << run.out;
        EXPECT_EQ(Lines(run.out, "^holdout: chapter 0 lost: the server answered").size(), 1u)
            << run.out;
    }
}

// A nick the server gives may hold any character: the terminal gets it escaped.
TEST_F(HoldoutPlayTest, AServerGivenNickIsPrintedWithItsControlCharactersEscaped)
{
    const ProgramRun first = Play(dir_, {"--chapter", "99"});
    const std::string uid = PlayerId(first.out);
    ASSERT_FALSE(uid.empty()) << first.out;
    ASSERT_TRUE(WithRecords(dir_,
                            [&](HoldoutServer::DatasetService& records)
                            {
                                return records.EditRecord(
                                    uid, [&](HoldoutServer::RecordEdit& r)
                                    { r.Set("profile", "nick", Json::Value("Bad\a\x1b[2JNick")); });
                            }));
    const ProgramRun run = Play(dir_, {"--chapter", "99"});
    EXPECT_EQ(run.out.find('\a'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"(Bad\x07\x1b[2JNick: cash)"), std::string::npos) << run.out;
}

// Content damaged on disk is named with its file and line, and no chapter is played with it.
TEST_F(HoldoutPlayTest, DamagedContentIsNamedAndNoChapterIsPlayedWithIt)
{
    struct Case
    {
        const char* file;
        std::function<std::string(const std::string&)> damage;
        const char* named;
    };
    const Case cases[] = {
        {"tables/rifles.csv", [](const std::string& t) { return t.substr(0, t.size() * 2 / 3); },
         "tables/rifles.csv line "},
        {"animation/thief.controller",
         [](const std::string& t) { return t.substr(0, t.size() / 2); },
         "animation/thief.controller line "},
        {"tables/rifles.csv",
         [](std::string t)
         {
             t.replace(t.find(",Mechanical,100,"), 16, ",Mechanical,1x0,");
             return t;
         },
         "tables/rifles.csv line "},
        {"text/core_game_text.csv", [](const std::string& t) { return t.substr(0, 30); },
         "text/core_game_text.csv line "},
        {"scenes/Docks.scene",
         [](std::string t)
         {
             t[t.find("position=", t.size() / 2) + 3] = '\x01';
             return t;
         },
         "scenes/Docks.scene: line "},
    };
    const fs::path shipped = fs::path(HOLDOUT_SOURCE_DIR) / "assets";
    for (const Case& c : cases)
    {
        const fs::path assets = dir_ / "assets";
        fs::remove_all(assets);
        fs::copy(shipped, assets, fs::copy_options::recursive);
        std::ifstream in(shipped / c.file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(assets / c.file, std::ios::binary | std::ios::trunc) << c.damage(text);
        ::setenv("HOLDOUT_ASSETS", assets.c_str(), 1);
        const ProgramRun run = Play(dir_ / "data", {});
        ::unsetenv("HOLDOUT_ASSETS");
        EXPECT_EQ(run.code, 1) << c.file << ": " << run.out;
        EXPECT_NE(run.out.find("holdout: the game's content is damaged"), std::string::npos)
            << run.out;
        EXPECT_FALSE(Lines(run.out, std::string("^holdout:   ") + c.named + "[0-9]+: ").empty())
            << c.file << ": " << run.out;
        EXPECT_TRUE(Lines(run.out, "^holdout: stage ").empty()) << run.out;
        EXPECT_TRUE(Lines(run.out, "^holdout: chapter ").empty()) << run.out;
    }
}

// The analytics service keeps a run's events in the data folder, one JSON line each: the
// start-up events, those reported while the reporter waited, "appStart", then every wave.
TEST_F(HoldoutPlayTest, APlayLeavesItsAnalyticsEventsAsJsonLinesInTheDataFolder)
{
    const fs::path data = dir_ / "data";
    fs::create_directories(data);
    const ProgramRun run = Play(data, {"--seed", "1"});
    ASSERT_EQ(run.code, 0) << run.out;
    std::smatch player;
    ASSERT_TRUE(std::regex_search(run.out, player, std::regex("holdout: player ([0-9]+) ")));

    std::vector<Json::Value> events;
    std::ifstream in(data / "analytics" / "events.jsonl");
    for (std::string line; std::getline(in, line);)
    {
        std::optional<Json::Value> json = Json::Parse(line);
        ASSERT_TRUE(json && json->Find("event") && json->Find("params")) << line;
        events.push_back(std::move(*json));
    }
    const auto name = [](const Json::Value& e) { return *e.Find("event")->GetString(); };
    const auto param = [](const Json::Value& e, const char* key)
    { return e.Find("params")->Find(key); };
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(name(events[0]), "analyticsInitialised");
    // Reported before the session existed, it waited in the queue.
    EXPECT_EQ(*param(events[0], "clientSession")->GetString(), "disconnected");
    const auto appStart = std::find_if(events.begin(), events.end(),
                                       [&](const Json::Value& e) { return name(e) == "appStart"; });
    ASSERT_NE(appStart, events.end());

    // A new player's id comes with the first sync, after the session that made the reporter
    // ready: from then on every event names the player.
    std::vector<std::string> waves;
    for (auto it = appStart + 1; it != events.end(); ++it)
    {
        const std::string n = name(*it);
        EXPECT_NE(n, "analyticsInitialised");
        EXPECT_EQ(*param(*it, "playerid")->GetString(), player[1].str()) << n;
        if (n == "waveStart" || n == "waveEnd")
        {
            waves.push_back(n);
        }
        if (n == "waveEnd")
        {
            EXPECT_EQ(param(*it, "win")->GetInt64(), 1);
            ASSERT_NE(param(*it, "waveZom0ID"), nullptr);
            EXPECT_GT(param(*it, "waveZom0Hlth")->GetInt64().value_or(0), 0);
            EXPECT_NE(param(*it, "rifleID"), nullptr);
        }
    }
    std::vector<std::string> expected;
    for (int w = 0; w < 6; ++w)
    {
        expected.insert(expected.end(), {"waveStart", "waveEnd"});
    }
    EXPECT_EQ(waves, expected);
}

}  // namespace
