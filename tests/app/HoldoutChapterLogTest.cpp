// `holdout play` on every built-in chapter, each opened in the player's record beforehand:
// the client's log, as the server keeps it, holds no error or warning that a normal run does
// not call for.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "HoldoutPaths.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "support/ChildProcess.h"
#include "support/ConsoleRecorder.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kChapters = 5;

class HoldoutChapterLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("holdout-chapters-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(fs::exists(binary_)) << "build the holdout target first";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `holdout play` to its end, or until `enough` holds for what it printed (then it is
    // killed): its exit code (-1 when killed), its output in `out`.
    int Play(std::vector<std::string> args, std::string& out,
             const std::function<bool(const std::string&)>& enough = {})
    {
        args.insert(args.begin(), "play");
        TestSupport::ChildProcess child = TestSupport::StartChild(binary_, std::move(args), dir_);
        if (child.pid < 0)
        {
            return -1;
        }
        ::close(child.console);
        char buf[512];
        bool killed = false;
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, child.output)) > 0;)
        {
            out.append(buf, n);
            if (!killed && enough && enough(out))
            {
                ::kill(child.pid, SIGKILL);
                killed = true;
            }
        }
        std::fclose(child.output);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Changes the player's record on the server, as it stands between two runs.
    bool Edit(const std::string& uid, const std::function<void(HoldoutServer::RecordEdit&)>& edit)
    {
        TestSupport::ConsoleRecorder quiet;
        HoldoutServer::ServerSettings settings;
        settings.clientLogFile.clear();
        HoldoutServer::ServerCore core(settings);
        HoldoutServer::RecordStore store(dir_ / "server" / "records.db");
        HoldoutServer::DatasetService records(core, store);
        return records.EditRecord(uid, edit);
    }

    // Marks every chapter below `chapter` completed with all its stars and sets the energy
    // (full: the server lets the player begin `chapter`).
    bool OpenChapter(const std::string& uid, int chapter, int energy = 30)
    {
        return Edit(uid,
                    [&](HoldoutServer::RecordEdit& r)
                    {
                        r.Set("profile", "energy", Json::Value(energy));
                        for (int c = 0; c < chapter; ++c)
                        {
                            const std::string section = "chapter_" + std::to_string(c);
                            r.Set(section, "completed", Json::Value(1));
                            r.Set(section, "maxStars", Json::Value(3));
                        }
                    });
    }

    // The player a first run made.
    static std::string Uid(const std::string& out)
    {
        std::smatch m;
        return std::regex_search(out, m, std::regex("holdout: player ([0-9a-f]+) ")) ? m[1].str()
                                                                                       : "";
    }

    // The client's error and warning lines the server logged since `from` (a byte offset).
    std::vector<std::string> Complaints(std::size_t& from) const
    {
        std::ifstream in(dir_ / "server" / "client.log");
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<std::string> out;
        const std::regex complaint(" (Error|Warning|Exception|Assert): ");
        for (std::string line; std::getline(in, line);)
        {
            from += line.size() + 1;
            if (std::regex_search(line, complaint))
            {
                out.push_back(line);
            }
        }
        return out;
    }

    fs::path dir_;
    fs::path binary_ = fs::path(HOLDOUT_BINARY_DIR) / "bin" / "holdout";
};

TEST_F(HoldoutChapterLogTest, EveryBuiltInChapterPlaysWithoutUnwantedErrorsOrWarnings)
{
    std::size_t logged = 0;
    std::string uid;
    for (int chapter = 0; chapter < kChapters; ++chapter)
    {
        SCOPED_TRACE("chapter " + std::to_string(chapter));
        if (chapter > 0)
        {
            ASSERT_TRUE(OpenChapter(uid, chapter));
        }
        std::string out;
        const int code = Play({"--chapter", std::to_string(chapter), "--seed", "3"}, out);
        EXPECT_EQ(code, 0) << out;
        std::smatch m;
        if (uid.empty() && std::regex_search(out, m, std::regex("holdout: player ([0-9a-f]+) ")))
        {
            uid = m[1].str();
        }
        ASSERT_FALSE(uid.empty()) << out;
        EXPECT_NE(out.find("holdout: chapter " + std::to_string(chapter) + " "), std::string::npos)
            << out;
        for (const std::string& line : Complaints(logged))
        {
            ADD_FAILURE() << line;
        }
        // Errors reach the output with their prefix even where the log missed them.
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        {
            const std::string line = out.substr(start, end - start);
            if (line.rfind("[ERROR]", 0) == 0)
            {
                ADD_FAILURE() << line;
            }
        }
    }
}

// Each chapter the scripted player wins, opened in a fresh player's record, is won on some of
// three seeds: a content change that makes one unwinnable fails here. One chapter a case, so
// that ctest plays them side by side; the seeds after the first win are not played. (Not yet
// chapter 2, which a fresh player without upgrades loses on these seeds.)
class HoldoutWinnableChapterTest : public HoldoutChapterLogTest,
                                   public ::testing::WithParamInterface<int>
{
};

TEST_P(HoldoutWinnableChapterTest, TheScriptedPlayerWinsItOnSomeOfThreeSeeds)
{
    const int chapter = GetParam();
    int won = 0;
    std::string lines;
    for (const char* seed : {"1", "2", "3"})
    {
        SCOPED_TRACE("chapter " + std::to_string(chapter) + ", seed " + seed);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (chapter > 0)
        {
            // A first run makes the player; the first chapter is always open.
            std::string first;
            ASSERT_EQ(Play({"--seed", seed}, first), 0) << first;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(first, m, std::regex("holdout: player ([0-9a-f]+) ")));
            ASSERT_TRUE(OpenChapter(m[1].str(), chapter));
        }
        std::string out;
        EXPECT_EQ(Play({"--chapter", std::to_string(chapter), "--seed", seed}, out), 0) << out;
        const bool win =
            out.find("holdout: chapter " + std::to_string(chapter) + " won") != std::string::npos;
        won += win ? 1 : 0;
        lines += std::string("seed ") + seed + (win ? ": won\n" : ": lost\n");
        if (win)
        {
            break;
        }
    }
    EXPECT_GT(won, 0) << "chapter " << chapter << " is won by none of its seeds:\n" << lines;
}

INSTANTIATE_TEST_SUITE_P(Chapters, HoldoutWinnableChapterTest, ::testing::Values(0, 1, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "Chapter" + std::to_string(info.param); });

// Without an advert to watch, a lost wave is continued for the chapter's gold price while the
// player's gold covers it; once it does not, the player gives up. The van falls to the first
// blow, so the waves are lost at once.
TEST_F(HoldoutChapterLogTest, ALostWaveIsContinuedForGoldWhileThePlayerHasTheGold)
{
    std::string first;
    ASSERT_EQ(Play({"--seed", "1"}, first), 0) << first;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first, m, std::regex("profile after: .* gold ([0-9]+),")));
    const int goldBefore = std::stoi(m[1].str());
    ASSERT_TRUE(OpenChapter(Uid(first), 1));

    const fs::path assets = dir_ / "assets";
    fs::copy(fs::path(HOLDOUT_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    {
        std::ifstream in(assets / "tables" / "chapters.csv", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string row = "1,Suburban Siege,1,0,0,0,-1,0,Regular,100,";
        const std::size_t at = text.find(row);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, row.size(), "1,Suburban Siege,1,0,0,0,-1,0,Regular,1,");
        std::ofstream(assets / "tables" / "chapters.csv", std::ios::binary | std::ios::trunc)
            << text;
    }
    std::ofstream(dir_ / "ads.ini") << "rewardedAvailable = false\n";
    ::setenv("HOLDOUT_ASSETS", assets.c_str(), 1);
    std::string out;
    const int code = Play({"--chapter", "1", "--seed", "1"}, out);
    ::unsetenv("HOLDOUT_ASSETS");
    ASSERT_EQ(code, 0) << out;
    std::vector<std::string> continued;
    const std::regex line("holdout: wave continued[^\n]*");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
    {
        continued.push_back(it->str());
    }
    // The new player's gold pays for one continue of the chapter's price (5), not two.
    ASSERT_GE(goldBefore, 5);
    ASSERT_LT(goldBefore, 10);
    EXPECT_EQ(continued, std::vector<std::string>{"holdout: wave continued for 5 gold (1 of 2 "
                                                  "continues)"})
        << out;
    std::smatch won;
    std::smatch after;
    ASSERT_TRUE(std::regex_search(out, won, std::regex("chapter 1 lost: .* gold ([0-9]+),")))
        << out;
    ASSERT_TRUE(std::regex_search(out, after, std::regex("profile after: .* gold ([0-9]+),")))
        << out;
    EXPECT_EQ(std::stoi(after[1].str()), goldBefore - 5 + std::stoi(won[1].str())) << out;
}

// `--through` without the energy for the next run waits in the menu on the virtual clock,
// which the embedded server follows, and plays once the energy has come back.
TEST_F(HoldoutChapterLogTest, ThroughWaitsInTheMenuForTheEnergyOfTheNextRun)
{
    std::string first;
    ASSERT_EQ(Play({"--seed", "1"}, first), 0) << first;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first, m, std::regex("holdout: player ([0-9a-f]+) ")));
    ASSERT_TRUE(OpenChapter(m[1].str(), 1, 0));
    const std::string wait = "holdout: waiting in the menu for chapter 1: too little energy";
    const auto playsAfterWaiting = [&](const std::string& printed)
    {
        const std::size_t waited = printed.find(wait);
        return waited != std::string::npos &&
               printed.find("holdout: playing chapter 1", waited) != std::string::npos;
    };
    // How the chapter then goes does not matter here: the run is stopped once it has begun.
    std::string out;
    Play({"--through", "1", "--seed", "1"}, out, playsAfterWaiting);
    EXPECT_TRUE(playsAfterWaiting(out)) << out;
}

// Before a run of `--through` the player spends what it has, a line per purchase: its gold on
// the perk whose details promise the van the most, its cash on draws, and once a draw is out of
// reach the store's free cash for an advert; an advert that does not play buys nothing.
TEST_F(HoldoutChapterLogTest, ThroughSpendsGoldAndCashOnPerksAndTheStoresAdvertBeforeARun)
{
    const struct
    {
        const char* ads;
        const char* store;
        const char* profile;
    } cases[] = {
        {"", "holdout: store: Free Cash (500 cash) for an advert: cash 500 -> 1000\n",
         "cash 1000, gold 5,"},
        {"showFails = true\n", "holdout: store: Free Cash (500 cash) not bought: the advert did not play\n",
         "cash 500, gold 5,"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ads);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "ads.ini") << c.ads;
        std::string first;
        ASSERT_EQ(Play({"--seed", "1"}, first), 0) << first;
        const std::string uid = Uid(first);
        ASSERT_FALSE(uid.empty()) << first;
        ASSERT_TRUE(Edit(uid,
                         [](HoldoutServer::RecordEdit& r)
                         {
                             r.Set("profile", "gold", Json::Value(20));
                             r.Set("profile", "cash", Json::Value(2000));
                         }));
        // The shopping is over once the chapter begins; the run is stopped there.
        std::string out;
        Play({"--through", "1", "--seed", "1"}, out, [](const std::string& printed)
             { return printed.find("holdout: playing chapter 1") != std::string::npos; });
        const std::string shopping = out.substr(0, out.find("holdout: playing chapter 1"));
        ASSERT_NE(shopping.size(), out.size()) << out;
        const std::size_t chosen =
            shopping.find("holdout: perk chosen for 15 gold: Van health +25 per perk.\n");
        ASSERT_NE(chosen, std::string::npos) << shopping;
        const std::size_t drawn = shopping.find("holdout: perk drawn for 1500 cash: ", chosen);
        ASSERT_NE(drawn, std::string::npos) << shopping;
        const std::size_t store = shopping.find(c.store, drawn);
        ASSERT_NE(store, std::string::npos) << shopping;
        const std::size_t profile = shopping.find("holdout: profile after shopping: ", store);
        ASSERT_NE(profile, std::string::npos) << shopping;
        EXPECT_NE(shopping.find(c.profile, profile), std::string::npos)
            << "short of a second draw and of a second chosen perk: " << shopping;
    }
}

// The draw that finishes a perk table is called out, and the rifle the table awards is called
// out right after it: both get their line.
TEST_F(HoldoutChapterLogTest, ThroughPrintsThePerkThatFinishesATableAndTheRifleItAwards)
{
    std::string first;
    ASSERT_EQ(Play({"--seed", "1"}, first), 0) << first;
    ASSERT_TRUE(Edit(Uid(first),
                     [](HoldoutServer::RecordEdit& r)
                     {
                         // The first table with only its van health draw left.
                         Json::Value draws = Json::Value::MakeArray();
                         for (const int left : {0, 0, 0, 1})
                         {
                             draws.Append(Json::Value(left));
                         }
                         r.Set("perks", "perkDraws", draws);
                         r.Set("profile", "gold", Json::Value(0));
                         r.Set("profile", "cash", Json::Value(2500));
                     }));
    std::string out;
    Play({"--through", "1", "--seed", "1"}, out, [](const std::string& printed)
         { return printed.find("holdout: playing chapter 1") != std::string::npos; });
    const std::size_t drawn = out.find("holdout: perk drawn for 1500 cash: Van health +25 per perk.\n");
    ASSERT_NE(drawn, std::string::npos) << out;
    EXPECT_NE(out.find("holdout: rifle awarded: Hunter\n", drawn), std::string::npos) << out;
}

}  // namespace
