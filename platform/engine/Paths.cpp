/*
 * Works out the folders afresh on each call by trying sources in order: a folder set in code, then
 * environment variables, then a default. An empty path stands for "not set" at each stage and
 * sends the search on to the next source. The user folders are created as they are returned, while
 * the assets folder is only named.
 */
#include "HoldoutPaths.h"
#include "platform/engine/Paths.h"

#include <cstdlib>
#include <system_error>

namespace Engine
{
namespace
{
std::filesystem::path& AssetsOverride()
{
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path& DataOverride()
{
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path FromEnv(const char* name)
{
    // A variable that is set but empty counts as not set.
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::filesystem::path(value)
                                                : std::filesystem::path();
}

std::filesystem::path Ensure(std::filesystem::path folder)
{
    // With an error code a file system failure does not throw; the path is returned either way,
    // and a caller notices only when it uses the folder.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}
}  // namespace

std::filesystem::path AssetsFolder()
{
    if (!AssetsOverride().empty())
    {
        return AssetsOverride();
    }
    if (auto env = FromEnv("HOLDOUT_ASSETS"); !env.empty())
    {
        return env;
    }
    return HOLDOUT_DEFAULT_ASSETS_DIR;
}

std::filesystem::path UserDataFolder()
{
    if (!DataOverride().empty())
    {
        return Ensure(DataOverride());
    }
    if (auto env = FromEnv("HOLDOUT_DATA_DIR"); !env.empty())
    {
        return Ensure(env);
    }
    if (auto xdg = FromEnv("XDG_DATA_HOME"); !xdg.empty())
    {
        return Ensure(xdg / "holdout");
    }
    if (auto home = FromEnv("HOME"); !home.empty())
    {
        return Ensure(home / ".local" / "share" / "holdout");
    }
    return Ensure(std::filesystem::temp_directory_path() / "holdout");
}

std::filesystem::path TemporaryCacheFolder() { return Ensure(UserDataFolder() / "cache"); }

void SetAssetsFolder(const std::filesystem::path& folder) { AssetsOverride() = folder; }

void SetUserDataFolder(const std::filesystem::path& folder) { DataOverride() = folder; }

}  // namespace Engine
