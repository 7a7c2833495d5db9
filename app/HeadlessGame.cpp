/*
 * Starts the game's services and menu without a screen or a person, reports the player's state and
 * turns the result into an exit code. Parsed options go to StartRun, which opens the host; the
 * boot and a stepping loop then run until the services and the menu are ready or time is up. The
 * report, rename, stay and rest of the touch script follow in that order, and need both a synced
 * record and loaded game data. Waiting is done through RunForSeconds, whose callbacks also answer
 * dialogs, so a wait without that step could sit behind one.
 */
#include "app/HeadlessGame.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DialogWatch.h"
#include "app/GameSides.h"
#include "app/HeadlessBoot.h"
#include "app/MenuPlayer.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "frontend/Core.h"
#include "frontend/UIController.h"
#include "game/AndroidBoot.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/TouchScript.h"
#include "services/Dataset.h"
#include "services/ServerMessenger.h"

namespace
{
using Headless::kFrameRate;
using Headless::ServicesRun;

// A zero staySeconds means no stay and an ordinary start-up limit. The rename is optional rather
// than a plain string so that an empty nick given on the command line still counts as a request
// and goes to the server for its answer.
struct Options
{
    Headless::HostOptions host;
    int staySeconds = 0;
    std::optional<std::string> rename;
    bool help = false;
};

std::string Usage()
{
    return "usage: holdout [--server wss://HOST:PORT] [--ca FILE] [--touches FILE]\n"
           "               [--stay SECONDS] [--rename NICK]\n"
           "       holdout play [options]    (holdout play --help)\n"
           "       holdout serve [options]   (holdout serve --help)\n"
           "Without --server the services run on the embedded stand-in server, with the\n"
           "player's record in the user's data folder.\n"
           "  --server URL  a running `holdout serve` (wss://; ws:// only on this machine)\n"
           "  --ca FILE     CA certificate that verifies the server (default: the build's\n"
           "                setting, else for this machine the dev-cert/ca.crt of the user's\n"
           "                data folder when it exists)\n"
           "  --stay SECONDS  keep the session for that long after start-up; the game data\n"
           "                is read again whenever the server's tuning changes\n"
           "  --rename NICK  rename the player after start-up, as the server allows\n";
}

// The whole text must be a number: "90" passes, while "90s" stops short of the end, "" has no
// digits and "99999999999" overflows int. "-5" parses and then fails the range check. After a
// failure `out` may already hold the rejected value, so callers must not go on with it.
bool ParseSeconds(const std::string& text, int& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0 && out <= 3600;
}

// Handles this command's own options first and offers the others to ParseHostOption. --help only
// sets a flag, so the arguments after it are still checked and an error among them wins over the
// help text. A repeated --stay or --rename overwrites the earlier value.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h")
        {
            o.help = true;
        }
        else if (a == "--stay")
        {
            if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], o.staySeconds))
            {
                error = "--stay needs a number of seconds (0 to 3600)";
                return false;
            }
            ++i;
        }
        else if (a == "--rename")
        {
            if (i + 1 >= args.size())
            {
                error = "--rename needs a nick";
                return false;
            }
            o.rename = args[++i];
        }
        else if (const auto taken = Headless::ParseHostOption(args, i, o.host, error);
                 taken != Headless::OptionResult::Taken)
        {
            if (taken == Headless::OptionResult::NotMine)
            {
                error = "unknown option " + a;
            }
            return false;
        }
    }
    return Headless::CheckServer(o.host, error);
}

// Takes milliseconds since 1970, not negative. The whole seconds give the date and the remainder
// the fraction: 1500 ms splits into 00:00:01 and 500.
std::string UtcText(std::int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return Engine::Format("{0}.{1:D3}Z", text, ms % 1000);
}

// Call it only after a synced start-up, since it reads the user and messenger that the services
// hold. Texts from the player's record pass through EscapeControls so that control characters in
// them cannot disturb the terminal.
void Report(ServicesRun& run, const std::string& where)
{
    Kv4::Dataset& user = run.user();
    std::cout << "holdout: player " << Engine::EscapeControls(user.uniqueId)
              << (run.knownPlayer() ? " (record reloaded)" : " (new record)") << " on " << where
              << "\n";
    const std::string profile = Headless::ProfileSummary();
    std::cout << "holdout: profile"
              << (profile.empty() ? ": not loaded (the record has no profile section)"
                                  : " " + profile)
              << "\n";
    const std::int64_t now = Kv4::TimeHelper::now();
    std::cout << "holdout: server time " << UtcText(now) << " (" << now << " ms)\n";
    std::cout << "holdout: session " << (run.messenger().connected() ? "open" : "closed")
              << ", server version " << run.messenger().serverVersion() << std::endl;
    std::cout << "holdout: game data: " << run.gameData().Summary() << std::endl;
}

// No controller, no active screen or a screen still moving all count as not shown, so this can be
// polled from the first frame on.
bool MenuShown()
{
    const auto* menu = Ostrel::UIComponent::UIController::instance();
    const auto* screen = menu != nullptr ? menu->activeScreen.get() : nullptr;
    return screen != nullptr && screen->isShowing() && !screen->inTransition();
}

// Renames through the profile's own command and shows the profile the server answers with.
bool Rename(const std::string& nick, double maxSeconds)
{
    PlayerProfile* profile = PlayerProfile::instance();
    bool done = false;
    std::string error;
    std::string code;
    if (profile != nullptr)
    {
        profile->RenamePlayer(nick, false,
                              [&](const std::string& e, const std::string& c)
                              {
                                  done = true;
                                  error = e;
                                  code = c;
                              });
    }
    // The callback sets `done` while the world is stepped here. Without a profile no command was
    // sent, so the wait runs out and the outcome reads "no answer".
    Headless::RunForSeconds([&] { return done; }, maxSeconds);
    // The order matters: an error text hides the code, and the code is shown when there is no
    // error. Success needs an answer, an empty error and the code "OK"; any other code is printed
    // and counts as a failure.
    const std::string outcome = !done ? "no answer" : !error.empty() ? error : code;
    std::cout << "holdout: rename to '" << Engine::EscapeControls(nick)
              << "': " << Engine::EscapeControls(outcome) << "\n";
    std::cout << "holdout: profile " << Headless::ProfileSummary() << std::endl;
    return done && error.empty() && code == "OK";
}

// The session kept after start-up: the game data follows the server's tuning.
void Stay(ServicesRun& run, int seconds, Headless::DialogWatch& dialogs)
{
    // Starting from the present count keeps the start-up's own load from being reported as a
    // tuning change. Several loads between two checks give one message.
    int loads = run.gameData().loads();
    Headless::RunForSeconds(
        [&]
        {
            dialogs.Step();
            if (run.gameData().loads() != loads)
            {
                loads = run.gameData().loads();
                std::cout << "holdout: tuning changed, game data read again: "
                          << run.gameData().Summary() << std::endl;
            }
            // The stay has no early end, so the time limit is what finishes it.
            return false;
        },
        seconds);
    std::cout << "holdout: stayed " << seconds << " s, session "
              << (run.messenger().connected() ? "open" : "closed") << ", connected "
              << run.messenger().timesConnected() << " time(s)" << std::endl;
}
}  // namespace

int RunHeadlessGame(int argc, char** argv)
{
    Options options;
    std::string error;
    // Skips the program name; with an argc of 0 the range is simply empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!ParseOptions(args, options, error))
    {
        std::cerr << "holdout: " << error << "\n" << Usage();
        return 2;
    }
    if (options.help)
    {
        std::cout << Usage();
        return 0;
    }

    std::optional<Input::TouchScript> touches;
    Headless::Host host;
    int code = 0;
    if (!Headless::StartRun(options.host, Engine::Random::kDefaultSeed, touches, host, code))
    {
        return code;
    }
    // Without a chapter to play the start-up only reports what it has.
    FE::Core::startFirstTimeTutorial = false;
    // A quit asked for in the UI is passed to the world, whose quitRequested() ends the touch
    // script's wait further down.
    Ostrel::UIComponent::UIController::quitApplication = [] { Engine::World::Quit(); };

    {
        // The inner block makes the services go before host.connection is released below.
        ServicesRun run(host.connection);
        InstallRunSides();
        Headless::DialogWatch dialogs;
        // A session to stay in waits for its server as long as it stays.
        double startSeconds = host.maxStartSeconds;
        if (options.staySeconds > 0)
        {
            run.WaitForServer();
            // The longer limit counts: with 20 s for the host, a stay of 60 waits up to 60 s,
            // while a stay of 5 still waits up to 20 s.
            startSeconds = std::max(startSeconds, static_cast<double>(options.staySeconds));
        }
        // A failed boot does not stop here. The loop below still lets the services come to their
        // end, and the failure is reported after it.
        const bool booted = Headless::BootToMenu(host.maxStartSeconds);
        if (booted)
        {
            std::cout << "holdout: booted to scene " << FE::AndroidBoot::kNextScene << std::endl;
        }
        // Without a touch script the comic of a first start is tapped away, as a person
        // wanting the menu would, and the start-up ends on the Play screen.
        std::optional<MenuPlayer> hands;
        // With a touch script the hands stay empty, so that the two do not both put touches into
        // the same input.
        if (!touches)
        {
            hands.emplace(0);
        }
        Headless::RunForSeconds(
            [&]
            {
                dialogs.Step();
                if (hands && Engine::SceneManager::GetActiveScene().name() == FE::Core::MAIN_SCENE)
                {
                    hands->Step(false);
                }
                // A start-up that ended unsynced stops the wait at once, as no profile will
                // follow. A synced one also needs the profile, and the settled menu too, except
                // when a script does the tapping or the boot failed and there is no menu to wait
                // for.
                return run.Finished() &&
                       (!run.synced() ||
                        (PlayerProfile::initialized && (!hands || !booted || MenuShown())));
            },
            startSeconds);
        // The loop's own result is not used; the state it left decides. Reaching the menu is not
        // enough: a record that is not synced or game data that was not loaded once ends in the
        // failure text and code 1.
        if (!booted)
        {
            std::cerr << "holdout: the boot did not reach scene " << FE::AndroidBoot::kNextScene
                      << std::endl;
            code = 1;
        }
        else if (run.synced() && run.gameData().loads() > 0)
        {
            Report(run, host.where);
            // A refused rename marks the run as failed, yet the stay and the touch script still
            // take place.
            if (options.rename && !Rename(*options.rename, host.maxStartSeconds))
            {
                code = 1;
            }
            if (options.staySeconds > 0)
            {
                Stay(run, options.staySeconds, dialogs);
            }
            if (touches)
            {
                // The player's touches go on after the start-up until the script's last event
                // is due, with the run's start-up limit to spare.
                double scriptSeconds = 0;
                for (const auto& e : touches->events())
                {
                    // An event with a negative time is placed by its frame, at 30 frames a second:
                    // frame 90 is due at 3.0 s. Together with an event timed at 2.5 s that makes
                    // scriptSeconds 3.0.
                    scriptSeconds = std::max(scriptSeconds, e.time >= 0 ? e.time : e.frame / 30.0);
                }
                Headless::RunForSeconds(
                    [&]
                    {
                        dialogs.Step();
                        return Input::System::scriptEventsLeft() == 0 ||
                               Engine::World::quitRequested();
                    },
                    host.maxStartSeconds + scriptSeconds);
                std::cout << "holdout: touch script: "
                          << touches->events().size() - Input::System::scriptEventsLeft() << " of "
                          << touches->events().size() << " events played" << std::endl;
            }
        }
        else
        {
            std::cerr << "holdout: " << run.FailureText() << " (" << host.where << ")" << std::endl;
            code = 1;
        }
        // Runs while the services still exist, and may turn a 0 into 1 when the preferences cannot
        // be saved.
        code = Headless::EndRun(code);
    }
    // Lets go of the host's share of the connection while an embedded server, if there is one, is
    // still alive.
    host.connection.reset();
    return code;
}
