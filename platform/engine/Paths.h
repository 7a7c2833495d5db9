#pragma once
// Where the program finds its built-in content and keeps the user's files.

#include <filesystem>

namespace Engine
{
// Built-in content (tables, text volumes, scenes): $HOLDOUT_ASSETS, else the source tree's assets/.
std::filesystem::path AssetsFolder();

// The user's data folder (preferences, backup store, the embedded server's record):
// $HOLDOUT_DATA_DIR, else $XDG_DATA_HOME/holdout, else ~/.local/share/holdout. Created on first use.
std::filesystem::path UserDataFolder();

// A temporary cache folder (image cache, downloads in progress): UserDataFolder()/cache.
std::filesystem::path TemporaryCacheFolder();

// Tests point the folders elsewhere; an empty path restores the default.
void SetAssetsFolder(const std::filesystem::path& folder);
void SetUserDataFolder(const std::filesystem::path& folder);

}  // namespace Engine
