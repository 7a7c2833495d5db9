// holdout: the headless runner. `holdout` starts the game services and syncs the player's
// record; further subcommands are dispatched by name.
#include <string_view>

#include "app/HeadlessGame.h"
#include "app/PlayCommand.h"
#include "app/ServeCommand.h"
#include "foundation/Debug.h"

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (command.empty() || command.front() == '-')
    {
        return RunHeadlessGame(argc, argv);
    }
    if (command == "play")
    {
        return RunPlayCommand(argc - 1, argv + 1);
    }
    if (command == "serve")
    {
        return RunServeCommand(argc - 1, argv + 1);
    }
    Kv4::Debug::LogErrorf("holdout: unknown command '{0}'", command);
    return 2;
}
