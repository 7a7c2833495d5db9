#include "platform/engine/ContentFaults.h"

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
    std::string line = std::string(where) + ": " + std::string(what);
    Console::Write(LogLevel::Error, "[ERROR]" + line);
    if (Kept().size() < kMaxKept)
    {
        Kept().push_back(std::move(line));
    }
}

const std::vector<std::string>& All() { return Kept(); }

void Clear() { Kept().clear(); }
}  // namespace Engine::ContentFaults
