/*
 * Turns operator text into calls on a running ServerCore, and the arguments of the serve command
 * into settings plus further operator text. ParseServeArguments writes ordinary options straight
 * into the settings, but turns the fault flags into lines in console form, collected in
 * operatorLines, because no core exists yet to act on them. ApplyOperatorCommand splits a line
 * into words, takes the first branch whose name, word count and values all fit, and calls the
 * core. The text in kHelp serves both its answers and the usage text.
 */
#include "server/OperatorCommands.h"

#include <charconv>
#include <sstream>

namespace HoldoutServer
{
namespace
{
// Splits on whitespace with no quoting: a line with "delay", two spaces, "250" and "3" gives three
// words, and a blank line gives an empty vector.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w)
    {
        words.push_back(w);
    }
    return words;
}

// Accepts only a whole decimal number. from_chars stops at the first character that does not fit,
// so "12ms" yields 12 but leaves `end` short of the text and is refused, as are a leading plus or
// space and a value too large for long long. `out` may already hold the parsed part when the
// result is false, so test the result before using it.
bool ToInt(const std::string& text, long long& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Case sensitive: "On" is refused, and `out` then keeps its old value.
bool OnOff(const std::string& text, bool& out)
{
    if (text == "on")
    {
        out = true;
        return true;
    }
    if (text == "off")
    {
        out = false;
        return true;
    }
    return false;
}

constexpr const char* kHelp =
    "maintenance start|end, tuning, upgrade <text>|off, device-limit on|off, "
    "delay <ms> [count], drop <count>, close-after <frames>, refuse on|off, stats, "
    "tun <file> <index> <row> <column> <value>, tun-clear <file>, "
    "message <player> <item=count,...|-> <text>";
}  // namespace

bool ApplyOperatorCommand(ServerCore& core, std::string_view line, std::string& answer)
{
    const std::vector<std::string> w = Words(line);
    answer = "ok";
    // Without this return, w[0] below would read from an empty vector.
    if (w.empty())
    {
        answer = "empty command";
        return false;
    }
    const std::string& cmd = w[0];
    long long n = 0;
    // Stays -1 when delay is given without a count, and is passed on like that.
    long long count = -1;
    bool flag = false;
    // The conditions check the word count before they index w[1] or w[2], and convert a value only
    // once the name fits. A known command with a bad value, such as "drop x", therefore matches no
    // branch and gets the unknown command answer.
    if (cmd == "maintenance" && w.size() == 2 && (w[1] == "start" || w[1] == "end"))
    {
        w[1] == "start" ? core.StartMaintenance() : core.EndMaintenance();
    }
    else if (cmd == "tuning" && w.size() == 1)
    {
        core.AnnounceTuningChange();
    }
    else if (cmd == "upgrade" && w.size() == 2)
    {
        // "off" is handed over as an empty string, so that word cannot itself be the text shown to
        // clients.
        core.DemandUpgrade(w[1] == "off" ? std::string() : w[1]);
    }
    else if (cmd == "device-limit" && w.size() == 2 && OnOff(w[1], flag))
    {
        core.SetDeviceLimit(flag);
    }
    else if (cmd == "delay" && (w.size() == 2 || w.size() == 3) && ToInt(w[1], n) && n >= 0 &&
             n <= 3600000 && (w.size() == 2 || (ToInt(w[2], count) && count < 1000000000)))
    {
        // A negative count is raised to -1, so "delay 250 -7" and "delay 250" both call
        // DelayReplies(250, -1), while "delay 250 3" passes 3. Together with the upper bound in
        // the condition this keeps the cast within an int.
        core.DelayReplies(n, static_cast<int>(std::max<long long>(count, -1)));
    }
    else if (cmd == "drop" && w.size() == 2 && ToInt(w[1], n) && n >= 0 && n < 1000000000)
    {
        core.DropReplies(static_cast<int>(n));
    }
    else if (cmd == "close-after" && w.size() == 2 && ToInt(w[1], n) && n >= 0 && n < 1000000000)
    {
        core.CloseAfterFrames(static_cast<int>(n));
    }
    else if (cmd == "refuse" && w.size() == 2 && OnOff(w[1], flag))
    {
        core.RefuseConnections(flag);
    }
    else if (cmd == "stats" && w.size() == 1)
    {
        const ServerStats s = core.stats();
        answer = "connections=" + std::to_string(s.connections) +
                 " applied=" + std::to_string(s.applied) +
                 " answeredAgain=" + std::to_string(s.answeredAgain) +
                 " refused=" + std::to_string(s.refused);
    }
    else if (cmd == "help" && w.size() == 1)
    {
        answer = kHelp;
    }
    else
    {
        // No call on the core has been made when this is reached, so false also means that nothing
        // changed.
        answer = std::string("unknown command; commands: ") + kHelp;
        return false;
    }
    return true;
}

// "quit" is added only here; ApplyOperatorCommand has no branch for it.
std::string ServeUsage()
{
    return "usage: holdout serve [options]\n"
           "  --address ADDR        listen address (default from settings: 127.0.0.1)\n"
           "  --port N              listen port (0 picks a free one)\n"
           "  --cert FILE --key FILE  TLS certificate chain and private key (PEM)\n"
           "  --plain               serve ws:// without TLS (development only)\n"
           "  --settings FILE       read a further settings file\n"
           "  --set KEY=VALUE       override one setting\n"
           "  --maintenance         start in maintenance\n"
           "  --upgrade TEXT        demand a newer client\n"
           "  --device-limit        answer commands with the device-limit error\n"
           "  --delay-replies MS    delay every reply\n"
           "  --drop-replies N      drop the next N replies\n"
           "  --close-after N       close each connection after its Nth frame\n"
           "  --refuse-connections  refuse new connections\n"
           "  --tun \"FILE INDEX ROW COLUMN VALUE\"  replace one table cell for every client\n"
           "While running, operator commands are read from standard input:\n  " +
           std::string(kHelp) + ", quit\n";
}

// Works from left to right and stops at the first bad argument. What earlier arguments put into
// `options` stays there on failure, so a caller must not use it after false.
bool ParseServeArguments(const std::vector<std::string>& args, ServeOptions& options,
                         std::string& error)
{
    ServerSettings& s = options.settings;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Takes the next argument as it stands, even if it starts with dashes, and moves the
        // loop's index past it. `a` stays bound to the option itself, so later error texts still
        // name the option.
        auto value = [&](std::string& out) -> bool
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto setting = [&](const char* key) -> bool
        {
            std::string v;
            if (!value(v))
            {
                return false;
            }
            if (!s.Set(key, v))
            {
                error = "bad value for " + a;
                return false;
            }
            return true;
        };
        // Checks only for a number of at least 0; the upper bounds are in ApplyOperatorCommand.
        // "--delay-replies 250" becomes the line "delay 250".
        auto number = [&](const char* line) -> bool
        {
            std::string v;
            long long n = 0;
            if (!value(v) || !ToInt(v, n) || n < 0)
            {
                // Keeps the "needs a value" text if value() has just written it. This relies on
                // `error` being empty when parsing starts.
                error = error.empty() ? a + " needs a number" : error;
                return false;
            }
            options.operatorLines.push_back(std::string(line) + " " + v);
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
        {
            // Parsing goes on after this, so a bad argument further along still makes the result
            // false.
            options.help = true;
        }
        else if (a == "--address")
        {
            if (!setting("address"))
            {
                return false;
            }
        }
        else if (a == "--port")
        {
            if (!setting("port"))
            {
                return false;
            }
        }
        else if (a == "--cert")
        {
            if (!setting("certFile"))
            {
                return false;
            }
        }
        else if (a == "--key")
        {
            if (!setting("keyFile"))
            {
                return false;
            }
        }
        else if (a == "--plain")
        {
            s.plain = true;
        }
        else if (a == "--settings")
        {
            if (!value(v))
            {
                return false;
            }
            if (!s.LoadFile(v))
            {
                error = "cannot read settings file " + v;
                return false;
            }
        }
        else if (a == "--set")
        {
            if (!value(v))
            {
                return false;
            }
            // Splits at the first equals sign, so "key=a=b" sets key to "a=b". The error names
            // only the part before the sign, or the whole text if there is none.
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos || !s.Set(v.substr(0, eq), v.substr(eq + 1)))
            {
                error = "bad setting " + v.substr(0, eq);
                return false;
            }
        }
        else if (a == "--maintenance")
        {
            options.operatorLines.push_back("maintenance start");
        }
        else if (a == "--upgrade")
        {
            if (!value(v))
            {
                return false;
            }
            options.operatorLines.push_back("upgrade " + v);
        }
        else if (a == "--device-limit")
        {
            options.operatorLines.push_back("device-limit on");
        }
        else if (a == "--delay-replies")
        {
            if (!number("delay"))
            {
                return false;
            }
        }
        else if (a == "--drop-replies")
        {
            if (!number("drop"))
            {
                return false;
            }
        }
        else if (a == "--close-after")
        {
            if (!number("close-after"))
            {
                return false;
            }
        }
        else if (a == "--refuse-connections")
        {
            options.operatorLines.push_back("refuse on");
        }
        else if (a == "--tun")
        {
            if (!value(v))
            {
                return false;
            }
            options.operatorLines.push_back("tun " + v);
        }
        else
        {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

}  // namespace HoldoutServer
