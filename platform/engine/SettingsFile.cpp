/*
 * Reads a text file line by line, cuts each line into a trimmed key and value, and hands the pair
 * to the caller's function, which accepts or refuses it. A bad line costs only a warning and
 * reading goes on; the result is false only when the file cannot be opened.
 */
#include "platform/engine/SettingsFile.h"

#include <fstream>

#include "platform/engine/Console.h"

namespace Engine
{
std::string TrimSpaces(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
    {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

bool ReadSettingsFile(const std::filesystem::path& file, std::string_view logPrefix,
                      const std::function<bool(std::string_view key, std::string_view value)>& set)
{
    std::ifstream in(file);
    if (!in)
    {
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        const std::string text = TrimSpaces(line);
        if (text.empty() || text[0] == '#')
        {
            continue;
        }
        // The first "=" splits, so "a = b=c" gives "a" and "b=c". The views passed to set end with
        // this condition; it must copy what it keeps.
        const auto eq = text.find('=');
        if (eq == std::string::npos ||
            !set(TrimSpaces(text.substr(0, eq)), TrimSpaces(text.substr(eq + 1))))
        {
            Console::Write(LogLevel::Warning, std::string(logPrefix) + file.string() + ":" +
                                                  std::to_string(number) + ": line skipped");
        }
    }
    return true;
}

}  // namespace Engine
