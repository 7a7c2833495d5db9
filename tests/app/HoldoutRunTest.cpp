// The `holdout` program as a user runs it: a fresh data folder, the embedded server, a second
// run, a running stand-in over wss on loopback, and the failures it must report.

#include "HoldoutPaths.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "data/BuildVersion.h"
#include "platform/device/Device.h"
#include "platform/engine/Paths.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"
#include "server/WebSocketHost.h"
#include "services/Keychain.h"
#include "support/ConsoleRecorder.h"
#include "support/DevCert.h"

namespace
{
// A code of -1 means the run has no exit code of its own: the pipe could not be opened, or the
// status was not a normal exit. No test expects -1, so both cases show up as failures.
struct ProgramRun
{
    int code = -1;
    std::string out;
    std::string err;
};

// Each call to Holdout starts a separate process, so only what lies on disk in dir_ carries over
// from one run to the next. Tests rely on this: a first run makes the record, later runs or a
// server in the test process work on the same files.
class HoldoutRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart, and the test name
        // keeps the tests of one process apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-run-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would make the first run find an
        // old record, and "fresh" would no longer hold.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing program gives
        // this one message and not a series of confusing ones.
        ASSERT_TRUE(std::filesystem::exists(binary_)) << "build the holdout target first";
    }
    void TearDown() override
    {
        // StoredToken points this process at dir_, and that setting is global and outlives the
        // fixture. It is reset before the folder is deleted, so that the next test does not start
        // with a path that is gone.
        Engine::SetUserDataFolder({});
        Device::ReloadBackupStore();
        BuildVersion::Reload();
        std::filesystem::remove_all(dir_);
    }

    // Runs the program through the shell and blocks until it ends. The args are pasted into the
    // command as they are, so callers must quote values themselves, as in --rename 'Ann Lee'.
    ProgramRun Holdout(const std::string& args)
    {
        // Standard error goes to a file because popen gives only one pipe. Each run overwrites the
        // file, so the text is copied into the result before returning.
        const std::filesystem::path err = dir_ / "stderr.txt";
        // An assignment in front of a shell command holds for that command alone, so the
        // environment of the test process stays unchanged.
        const std::string command = "HOLDOUT_DATA_DIR='" + dir_.string() + "' '" +
                                    binary_.string() + "' " + args + " 2>'" + err.string() + "'";
        ProgramRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
        {
            return run;
        }
        char buf[512];
        // The pipe is read to its end before pclose; a program with more output than the pipe
        // holds would otherwise block. The count n is passed to append because buf has no
        // terminating zero.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        {
            run.out.append(buf, n);
        }
        // pclose waits for the command and returns a wait status, not the exit code, hence the
        // macros below. Only after it returns is the error file complete, so the file is read
        // afterwards.
        const int status = ::pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        run.err = text.str();
        return run;
    }

    // Gives the hex digits between "holdout: player " and the next space, or an empty string
    // without such a line. Two missing ids would compare equal, so a test that compares ids needs
    // to know that one of the runs printed it.
    static std::string PlayerId(const std::string& out)
    {
        std::smatch m;
        return std::regex_search(out, m, std::regex("holdout: player ([0-9a-f]+) "))
                   ? m[1].str()
                   : std::string();
    }

    // Gives the first profile line without its newline, or an empty string if there is none. The
    // line holds name, cash, gold, level and energy, so comparing two of them compares the whole
    // printed profile.
    static std::string ProfileLine(const std::string& out)
    {
        std::smatch m;
        return std::regex_search(out, m, std::regex("holdout: profile [^\n]*")) ? m[0].str()
                                                                                : std::string();
    }

    // The token the run stored, read as the game reads it.
    std::string StoredToken()
    {
        // The folder must be set before the reload, so that the reload looks at what the child
        // process wrote there and not at the folder used before.
        Engine::SetUserDataFolder(dir_);
        Device::ReloadBackupStore();
        return Kv4::Keychain::Get("token", "");
    }

    // Taps in the middle of the screen until 3.5 s: they hurry and turn the intro comic of a
    // first start (each page: a tap completes it, the next turns it).
    static std::string ComicTaps()
    {
        // Tap i begins at 0.6 + 0.4 * i and ends 0.1 s later, so the last one (i = 7) runs from
        // 3.4 to 3.5. The eight taps add 16 events to a script, which the "events played" totals
        // below include.
        std::string out;
        for (int i = 0; i < 8; ++i)
        {
            out += "time " + std::to_string(0.6 + 0.4 * i) + " touch 0 began 960 540\ntime " +
                   std::to_string(0.7 + 0.4 * i) + " touch 0 ended 960 540\n";
        }
        return out;
    }

    // A tap of one tenth of a second at `at` seconds.
    static std::string Tap(double at, int x, int y)
    {
        // Both events share one position, so the touch counts as a tap and not a drag. The y axis
        // points up: the bottom bar lies at y = 70 of 1080.
        const std::string where = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
        return "time " + std::to_string(at) + " touch 0 began" + where + "time " +
               std::to_string(at + 0.1) + " touch 0 ended" + where;
    }

    // The Store button of the bottom bar, the first gold pack and Buy in the confirmation; the
    // positions are those the menu scene gives on 1920x1080.
    static std::string BuyFirstGoldPack(double at)
    {
        // The taps are one second apart so that each screen or popup can open before the next tap.
        // With at = 4.5 they begin at 4.5, 5.5 and 6.5, and the last ends at 6.6.
        return Tap(at, 288, 70) + Tap(at + 1, 400, 620) + Tap(at + 2, 1180, 320);
    }

    // Serves as the program's data folder and also holds the touch scripts, billing.ini and the
    // captured error text.
    std::filesystem::path dir_;
    std::filesystem::path binary_ = std::filesystem::path(HOLDOUT_BINARY_DIR) / "bin" / "holdout";
};

TEST_F(HoldoutRunTest, FreshRunMakesAPlayerAndTheNextRunReusesIt)
{
    const ProgramRun first = Holdout("");
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const std::string id = PlayerId(first.out);
    // An empty id would also match an empty id from the second run, so the comparison further down
    // means something only after this check.
    ASSERT_FALSE(id.empty()) << first.out;
    EXPECT_NE(first.out.find("(new record) on the embedded server"), std::string::npos);
    // The boot reaches the menu scene before the services report.
    EXPECT_LT(first.out.find("holdout: booted to scene start"), first.out.find("holdout: player"));
    // The seven digits of the name are left open; the other values are the exact starting stock.
    // The newline at the end makes sure nothing follows the energy.
    const std::regex profile(
        "holdout: profile Sniper[0-9]{7}: cash 250, gold 5, perkoins 0, "
        "level 1 \\(xp 0\\), energy 30/30\n");
    EXPECT_TRUE(std::regex_search(first.out, profile)) << first.out;
    EXPECT_TRUE(
        std::regex_search(first.out, std::regex("server time 20[0-9-]+T[0-9:.]+Z \\([1-9]")))
        << first.out;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "server" / "records.db"));
    // A first start shows the intro comic (tapped away), then the Play screen: no star of
    // the four regular chapters' twelve yet, the ad boost button with a pickup for each of the
    // three boosts in stock, the first chapter open and the others locked.
    EXPECT_LT(first.out.find("holdout: comic comic_intro\nholdout: comic closed: comic_intro\n"),
              first.out.find("holdout: screen Play\n"))
        << first.out;
    // One unbroken string is searched for, so the order of the entries counts too, and an extra
    // line between them would fail the test.
    EXPECT_NE(first.out.find("holdout: screen Play\nholdout:   text: Chapters\n"
                             "holdout:   text: 0/12\n"
                             "holdout:   button: Rifle\n"
                             "holdout:   button: Van\n"
                             "holdout:   button: Cash boost\n"
                             "holdout:   button: Cash\nholdout:   button: Cash\n"
                             "holdout:   button: Cash\n"
                             "holdout:   button: 0, Welcome to the Docks, [sprite 3]5, 0/3\n"
                             "holdout:   button: 1, Suburban Siege, Locked (disabled)\n"
                             "holdout:   button: 2, Mall Madness, Locked, Stars needed, 0/3 "
                             "(disabled)\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("holdout:   button: Play\nholdout:   button: Options\n"),
              std::string::npos)
        << first.out;

    const ProgramRun second = Holdout("");
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(PlayerId(second.out), id);
    EXPECT_NE(second.out.find("(record reloaded)"), std::string::npos);
    EXPECT_EQ(ProfileLine(second.out), ProfileLine(first.out));

    // Read only after both runs, because the call switches this process over to the data folder of
    // the program.
    const std::string token = StoredToken();
    // An empty token would be found at position 0 of any text, and the loop below would then
    // report a leak that did not happen.
    ASSERT_FALSE(token.empty());
    for (const ProgramRun* run : {&first, &second})
    {
        EXPECT_EQ(run->out.find(token), std::string::npos) << "the token is never printed";
        EXPECT_EQ(run->err.find(token), std::string::npos) << "the token is never logged";
    }
}

TEST_F(HoldoutRunTest, BalanceChangedByTheServerShowsOnTheNextRun)
{
    const ProgramRun first = Holdout("");
    ASSERT_EQ(first.code, 0) << first.err;
    {
        // The inner block ends before the second run, so the store on records.db is destroyed
        // before the program's embedded server uses the same file. Destruction goes in reverse
        // order: the service goes before the store and core it was given.
        TestSupport::ConsoleRecorder quiet;
        HoldoutServer::ServerSettings settings;
        settings.clientLogFile.clear();
        HoldoutServer::ServerCore core(settings);
        HoldoutServer::RecordStore store(dir_ / "server" / "records.db");
        HoldoutServer::DatasetService records(core, store);
        // 4321 differs from the starting 250, so finding it in the next run shows that the value
        // came from this edit.
        ASSERT_TRUE(records.EditRecord(PlayerId(first.out), [](HoldoutServer::RecordEdit& r)
                                       { r.Set("profile", "cash", Json::Value(4321)); }));
    }
    const ProgramRun second = Holdout("");
    ASSERT_EQ(second.code, 0) << second.err;
    // The search text includes the gold as well, which shows that changing the cash left the
    // neighbouring field alone.
    EXPECT_NE(second.out.find(": cash 4321, gold 5,"), std::string::npos) << second.out;
}

TEST_F(HoldoutRunTest, ARenameGoesThroughTheProfileAndShowsOnTheNextRun)
{
    const ProgramRun first = Holdout("");
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string before = ProfileLine(first.out);

    // The quotes make the shell pass an empty argument; without them the option would have no
    // value at all.
    const ProgramRun empty = Holdout("--rename ''");
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.out.find("holdout: rename to '': INVALID_NAME\n"), std::string::npos)
        << empty.out;

    const ProgramRun renamed = Holdout("--rename 'Ann Lee'");
    ASSERT_EQ(renamed.code, 0) << renamed.out << renamed.err;
    EXPECT_NE(renamed.out.find("holdout: rename to 'Ann Lee': OK\nholdout: profile Ann Lee: "),
              std::string::npos)
        << renamed.out;
    const ProgramRun next = Holdout("");
    // The expected text is exactly 25 characters long, including the colon, so a longer name
    // starting with "Ann Lee" would not match. If the profile line is missing, substr on the empty
    // string gives an empty string and the check fails without throwing.
    EXPECT_EQ(ProfileLine(next.out).substr(0, 25), "holdout: profile Ann Lee:");
    EXPECT_NE(ProfileLine(next.out), before);
}

TEST_F(HoldoutRunTest, RunsAgainstAStandInOverWssAsTheSamePlayer)
{
    // This run creates the player and leaves both the client's stored data and the server's record
    // in dir_. The second run can be the same player only because both are there.
    const ProgramRun embedded = Holdout("");
    ASSERT_EQ(embedded.code, 0) << embedded.err;
    ASSERT_TRUE(TestSupport::GetDevCert().ok);

    TestSupport::ConsoleRecorder quiet;
    HoldoutServer::ServerSettings settings;
    // The server is given the request salt of the same build that the program comes from, since
    // both sides have to agree on it.
    settings.requestSecret = BuildVersion::requestSalt();
    // Port 0 lets the system choose a free port, so parallel tests do not collide. The real number
    // comes from host.port() once Start has succeeded.
    settings.port = 0;
    settings.certFile = TestSupport::GetDevCert().certFile;
    settings.keyFile = TestSupport::GetDevCert().keyFile;
    settings.clientLogFile.clear();
    HoldoutServer::ServerCore core(settings);
    HoldoutServer::RecordStore store(dir_ / "server" / "records.db");
    HoldoutServer::DatasetService records(core, store);
    HoldoutServer::WebSocketHost host(core);
    ASSERT_TRUE(host.Start());

    const ProgramRun remote = Holdout("--server wss://localhost:" + std::to_string(host.port()) +
                                      " --ca '" + TestSupport::GetDevCert().caFile + "'");
    ASSERT_EQ(remote.code, 0) << remote.err;
    EXPECT_EQ(PlayerId(remote.out), PlayerId(embedded.out));
    // The text stops before the port number, which changes from run to run.
    EXPECT_NE(remote.out.find("(record reloaded) on wss://localhost:"), std::string::npos);
    // The host is stopped while the core, store and service behind it still exist.
    host.Stop();
}

TEST_F(HoldoutRunTest, FailuresAreReportedWithANonZeroExit)
{
    struct Case
    {
        const char* args;
        int code;
        const char* message;
    };
    // Code 1 stands for an accepted address that cannot be reached, code 2 for a command line that
    // is refused. The two names beginning with 127. are host names and not loopback addresses, so
    // a mere prefix check would wrongly accept them. [::1] is the IPv6 loopback address, so it
    // passes the rule and fails only on connecting.
    const Case cases[] = {
        {"--server wss://127.0.0.1:1", 1, "cannot reach the server"},
        {"--server ws://example.com:9001", 2, "only allowed to this machine"},
        {"--server ws://127.0.0.1.example.com:9001", 2, "only allowed to this machine"},
        {"--server ws://127.evil:9001", 2, "only allowed to this machine"},
        {"--server ws://[::1]:1", 1, "cannot reach the server"},
        {"--server https://localhost:9443", 2, "needs a wss:// address"},
        {"--bogus", 2, "unknown option --bogus"},
        {"nonsense", 2, "unknown command"},
    };
    // The checks inside are EXPECT and not ASSERT, so one failing case does not hide the others;
    // the args in each message tell which case it was.
    for (const Case& c : cases)
    {
        const ProgramRun run = Holdout(c.args);
        EXPECT_EQ(run.code, c.code) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(run.out.find("holdout: player"), std::string::npos) << c.args;
    }
}

TEST_F(HoldoutRunTest, ATouchScriptPlaysAndAMalformedOneStopsTheStart)
{
    const std::filesystem::path bad = dir_ / "bad.touches";
    std::ofstream(bad) << "frame 1 touch 0 began 10 10\nframe 2 touch 0 slid 20 10\n";
    const ProgramRun refused = Holdout("--touches '" + bad.string() + "'");
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("line 2: unknown phase 'slid'"), std::string::npos) << refused.err;
    // No player line may appear: the script is checked as a whole before the start, even though
    // its bad line would only be due in frame 2.
    EXPECT_EQ(refused.out.find("holdout: player"), std::string::npos);

    const std::filesystem::path good = dir_ / "good.touches";
    std::ofstream(good) << "frame 1 touch 0 began 10 10\nframe 2 touch 0 ended 10 10\n";
    const ProgramRun played = Holdout("--touches '" + good.string() + "'");
    EXPECT_EQ(played.code, 0) << played.err;
    EXPECT_NE(played.out.find("holdout: touch script: 2 of 2 events played"), std::string::npos)
        << played.out;
}

TEST_F(HoldoutRunTest, TouchesReachTheOptionsScreenAndTheBackKeyGoesToPlayThenAsksToQuit)
{
    // Taps through the first start's comic, then the Options button of the bottom bar, the
    // music switch and three back keys.
    const std::filesystem::path script = dir_ / "menu.touches";
    std::ofstream touches(script);
    // The back keys at 6.5, 7.5 and 8.5 in turn leave Options for Play, open the quit question and
    // close it again.
    touches << ComicTaps() << "time 4.5 touch 0 began 1248 70\ntime 4.6 touch 0 ended 1248 70\n"
               "time 5.5 touch 0 began 960 740\ntime 5.6 touch 0 ended 960 740\n"
               "time 6.5 back\ntime 7.5 back\ntime 8.5 back\n";
    // This stream is a named variable that lives to the end of the test, so it must be closed here
    // or the program might read an incomplete script.
    touches.close();
    const ProgramRun run = Holdout("--touches '" + script.string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string& out = run.out;
    const std::size_t options = out.find("holdout: screen Options\n");
    const std::size_t musicOff = out.find("holdout:   button: Music: off\n");
    // The search starts at the Options screen because Play was already printed once after the
    // comic; from the beginning it would find that earlier one.
    const std::size_t play = out.find("holdout: screen Play\n", options);
    const std::size_t ask = out.find("holdout: dialog: Quit: Do you want to leave the game? [OK] [No]");
    const std::size_t closed = out.find("holdout: dialog closed: Quit:");
    ASSERT_NE(options, std::string::npos) << out;
    EXPECT_NE(out.find("holdout:   button: Music: on\n", options), std::string::npos) << out;
    EXPECT_LT(options, musicOff) << out;
    EXPECT_LT(musicOff, play) << out;
    EXPECT_LT(play, ask) << out;
    EXPECT_LT(ask, closed) << out;
    EXPECT_LT(out.find("holdout: comic closed: comic_intro"), options) << out;
    // 16 events from the comic taps, 4 from the two button taps and 3 back keys make 23.
    EXPECT_NE(out.find("holdout: touch script: 23 of 23 events played"), std::string::npos);
}

TEST_F(HoldoutRunTest, ThePerksButtonOpensTheGridsOfThePerkTables)
{
    // Taps through the first start's comic, the Perks button of the bottom bar, then the cash
    // draw the new player cannot afford.
    const std::filesystem::path script = dir_ / "perks.touches";
    std::ofstream(script) << ComicTaps()
                          << "time 4.5 touch 0 began 1632 70\ntime 4.6 touch 0 ended 1632 70\n"
                             "time 5.5 touch 0 began 1210 230\ntime 5.6 touch 0 ended 1210 230\n";
    const ProgramRun run = Holdout("--touches '" + script.string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::size_t perks = run.out.find(
        "holdout: screen Perks\nholdout:   text: Perks\n"
        "holdout:   text: 0/10\n"
        "holdout:   text: Finish the table for a new rifle\n");
    // The later searches start at this position; with npos as their start they would find nothing
    // and report misleading failures.
    ASSERT_NE(perks, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("holdout:   button: 0/3\n", perks), std::string::npos);
    // The price of 15 is above the 5 gold of a new player, so the button is listed but disabled.
    // The cash draw, by contrast, can be tapped and answers with a dialog.
    EXPECT_NE(run.out.find("holdout:   button: Choose a perk, [sprite 0]15 (disabled)\n", perks),
              std::string::npos)
        << "5 gold buys no perk";
    EXPECT_NE(run.out.find("holdout: dialog: Not enough cash: ", perks), std::string::npos)
        << run.out;
}

TEST_F(HoldoutRunTest, TheStoreSellsAGoldPackOnceAndACashPackForItsGold)
{
    // After the gold pack, the perks' cash draw the player cannot afford offers the store,
    // which opens on its cash packs; the first costs 50 gold.
    const std::filesystem::path script = dir_ / "store.touches";
    // The gold purchase is done by 6.6. Then come the Perks button at 10, the cash draw at 11, the
    // answer to the store offer at 12, the first cash pack at 13.5 and Buy at 14.5.
    std::ofstream(script) << ComicTaps() << BuyFirstGoldPack(4.5) << Tap(10, 1632, 70)
                          << Tap(11, 1210, 230) << Tap(12, 1160, 370) << Tap(13.5, 400, 592)
                          << Tap(14.5, 1180, 320) << "time 18 focus on\n";
    const ProgramRun run = Holdout("--touches '" + script.string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string& out = run.out;
    const std::size_t store = out.find("holdout: screen Store\nholdout:   text: Store\n");
    ASSERT_NE(store, std::string::npos) << out;
    EXPECT_NE(out.find("holdout:   button: Pouch of Gold, 100, $1.99\n", store), std::string::npos);
    EXPECT_NE(out.find("holdout:   button: Remove Ads, $2.99\n", store), std::string::npos);
    EXPECT_NE(out.find("holdout:   button: Free Cash, 500, Watch Ad\n", store), std::string::npos);
    // Each search starts from the position found before it, so the checks also prove the order:
    // store, confirmation, callout, refused cash draw, second confirmation.
    const std::size_t confirm = out.find(
        "holdout: popup ConfirmPurchase\nholdout:   text: Buy this?\nholdout:   text: Pouch of "
        "Gold\nholdout:   text: x100\nholdout:   text: $1.99\n",
        store);
    ASSERT_NE(confirm, std::string::npos) << out;
    // The callout names the pack over the grids.
    const std::size_t callout =
        out.find("holdout:   text: Pouch of Gold\nholdout:   text: 100\n", confirm + 1);
    // The popup prints the amount as "x100" and the callout as plain "100", so the popup's own
    // lines cannot match here.
    EXPECT_NE(callout, std::string::npos) << out;
    const std::size_t offer = out.find("holdout: dialog: Not enough cash: ", callout);
    ASSERT_NE(offer, std::string::npos) << out;
    const std::size_t cash = out.find("holdout: popup ConfirmPurchase\nholdout:   text: Buy "
                                      "this?\nholdout:   text: Wad of Cash\n",
                                      offer);
    EXPECT_NE(cash, std::string::npos) << out;
    // 16 comic events, 6 for the gold pack, 10 for the five further taps and the closing focus
    // event make 33.
    EXPECT_NE(out.find("holdout: touch script: 33 of 33 events played"), std::string::npos);
    EXPECT_EQ(out.find("holdout: dialog: Error"), std::string::npos) << out;
    // A new run without a script reads the balance back from the stored record. Had the gold pack
    // been granted twice, the gold would be 155.
    EXPECT_NE(ProfileLine(Holdout("").out).find("cash 5250, gold 55,"), std::string::npos)
        << "250 cash and 5 gold, 100 gold bought once, 50 of it paid for 5000 cash";
}

TEST_F(HoldoutRunTest, ACancelledPurchaseShowsTheErrorAndChangesNothing)
{
    // The file has to be in the data folder before the program starts; it makes the purchase end
    // as cancelled.
    std::ofstream(dir_ / "billing.ini") << "outcome = cancel\n";
    const std::filesystem::path script = dir_ / "cancel.touches";
    std::ofstream(script) << ComicTaps() << BuyFirstGoldPack(4.5) << "time 9 focus on\n";
    const ProgramRun run = Holdout("--touches '" + script.string() + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    // Both lines are searched for as one string, so the error must follow directly on the closing
    // of the popup.
    EXPECT_NE(run.out.find("holdout: popup closed: ConfirmPurchase\n"
                           "holdout: dialog: Error: The purchase did not go through. [OK]\n"),
              std::string::npos)
        << run.out;
    // A further run shows that the stored record, and not just the screen, still has the starting
    // balance.
    EXPECT_NE(ProfileLine(Holdout("").out).find("cash 250, gold 5,"), std::string::npos);
}

TEST_F(HoldoutRunTest, APurchaseTheProcessDiedOnIsGrantedOnceAtTheNextStart)
{
    // The store sells, then the process dies before its receipt reaches the game.
    std::ofstream(dir_ / "billing.ini") << "outcome = cutoff\n";
    const std::filesystem::path script = dir_ / "cutoff.touches";
    std::ofstream(script) << ComicTaps() << BuyFirstGoldPack(4.5) << "time 9 focus on\n";
    const ProgramRun killed = Holdout("--touches '" + script.string() + "'");
    // The 137 must arrive as a normal exit status, because Holdout turns any other kind of ending
    // into -1.
    EXPECT_EQ(killed.code, 137) << killed.out;
    // Without this the following starts would still run under the cutoff outcome.
    std::filesystem::remove(dir_ / "billing.ini");
    // The starting 5 gold plus the 100 of the pack give 105, although this run buys nothing: the
    // purchase is made good at the start.
    EXPECT_NE(ProfileLine(Holdout("").out).find("cash 250, gold 105,"), std::string::npos);
    // A third start must leave the balance as it is; a second delivery would show gold 205.
    EXPECT_NE(ProfileLine(Holdout("").out).find("cash 250, gold 105,"), std::string::npos)
        << "the store delivers a granted purchase no more";
}

}  // namespace
