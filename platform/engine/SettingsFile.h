#pragma once
// Settings files of the device's stand-in services: "key = value" lines, "#" starting a comment
// line, each value handed to its reader; a line without "=" or with a refused value is logged
// as skipped, with the file and line.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Engine
{
// The text without spaces, tabs and carriage returns at either end.
std::string TrimSpaces(std::string_view text);

// False when the file could not be read. `logPrefix` starts each line logged.
bool ReadSettingsFile(const std::filesystem::path& file, std::string_view logPrefix,
                      const std::function<bool(std::string_view key, std::string_view value)>& set);

}  // namespace Engine
