#pragma once
// The operator's controls of a running server, as typed on the host's console and as given on
// its command line.

#include <string>
#include <string_view>
#include <vector>

#include "server/ServerCore.h"
#include "server/ServerSettings.h"

namespace HoldoutServer
{
// One console line: "maintenance start|end", "tuning", "upgrade <text>|off",
// "device-limit on|off", "delay <ms> [count]", "drop <count>", "close-after <frames>",
// "refuse on|off", "stats", "help". False for a line it does not know; `answer` says why.
bool ApplyOperatorCommand(ServerCore& core, std::string_view line, std::string& answer);

// What `holdout serve` was asked to do.
struct ServeOptions
{
    ServerSettings settings;
    // Operator lines to apply once the server runs, from the fault flags.
    std::vector<std::string> operatorLines;
    bool help = false;
};

// Parses the arguments after "serve" over `options.settings`; false (with `error`) on a bad one.
bool ParseServeArguments(const std::vector<std::string>& args, ServeOptions& options,
                         std::string& error);

std::string ServeUsage();

}  // namespace HoldoutServer
