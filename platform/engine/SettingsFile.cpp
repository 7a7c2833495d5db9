#include "platform/engine/SettingsFile.h"

#include <fstream>

#include "platform/engine/Console.h"

namespace Engine
{
namespace
{
std::string_view Trim(std::string_view s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
    {
        return {};
    }
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}
}  // namespace

bool ReadSettingsFile(const std::filesystem::path& file,
                      const std::function<bool(std::string_view key, std::string_view value)>& set)
{
    std::ifstream in(file);
    if (!in)
    {
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#')
        {
            continue;
        }
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos ||
            !set(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))))
        {
            Console::Write(LogLevel::Warning, "[WARNING]" + file.string() + ":" +
                                                  std::to_string(number) + ": line skipped");
        }
    }
    return true;
}
}  // namespace Engine
