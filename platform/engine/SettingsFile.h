#pragma once
// Settings files of "key = value" lines, "#" starting a comment line.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Engine
{
// Calls `set` for every setting line; a line that is not a setting, or that `set` refuses, is
// logged as a warning naming the file and line. False when the file cannot be read.
bool ReadSettingsFile(const std::filesystem::path& file,
                      const std::function<bool(std::string_view key, std::string_view value)>& set);
}  // namespace Engine
