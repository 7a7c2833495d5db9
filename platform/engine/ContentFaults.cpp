#include "platform/engine/ContentFaults.h"

#include <algorithm>

#include "platform/engine/Console.h"

namespace Engine::ContentFaults
{
namespace
{
// A file damaged throughout reports a fault per line; the first ones say enough.
constexpr std::size_t kMaxKept = 64;

std::vector<std::string>& Kept()
{
    static std::vector<std::string> faults;
    return faults;
}
}  // namespace

void Report(std::string_view where, std::string_view what)
{
    // A damaged file may hold any byte; the log shows control characters as \xNN.
    std::string line;
    for (const char c : std::string(where) + ": " + std::string(what))
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
        {
            line += "\\x";
            line += "0123456789abcdef"[u >> 4];
            line += "0123456789abcdef"[u & 0xF];
        }
        else
        {
            line += c;
        }
    }
    Console::Write(LogLevel::Error, "[ERROR]" + line);
    // Content read again (a tuning change reloads the tables) is kept with its fault once.
    if (Kept().size() < kMaxKept && std::find(Kept().begin(), Kept().end(), line) == Kept().end())
    {
        Kept().push_back(std::move(line));
    }
}

const std::vector<std::string>& All() { return Kept(); }

void Clear() { Kept().clear(); }
}  // namespace Engine::ContentFaults
