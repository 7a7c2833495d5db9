#include "platform/engine/ContentFaults.h"

#include <algorithm>

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"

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
    // A damaged file may hold any byte; the log shows control characters escaped.
    std::string line = EscapeControls(std::string(where) + ": " + std::string(what));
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
