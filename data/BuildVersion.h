#pragma once
// The settings that differ from one build to the next (ids, version, server and content
// locations, stream, salt and store key), read from assets/settings/build.ini with single
// values overridden by build.ini in the user's data folder, and a few version operations.

#include <filesystem>
#include <string>
#include <string_view>

class BuildVersion
{
public:
    BuildVersion() = delete;

    static const std::string& gameId();
    static const std::string& gameVersion();
    // The build number part of gameVersion (its third dot-separated part).
    static const std::string& version();
    static const std::string& BUNDLE_ID();
    static const std::string& ServerAddress();
    static const std::string& contentBase();
    static bool useObb();
    static const std::string& obbUrl();
    // The eight-character secret shared with the server; the signature salt is requestHashSalt.
    static const std::string& requestSalt();
    static std::string requestHashSalt();
    static const std::string& androidPublicKey();
    static const std::string& IOS_APP_ID();
    static const std::string& adsGameId();
    // The ad mediation service's application key.
    static const std::string& adsAppKey();
    // The publisher's and the maker's store product-id prefixes, each ending in ".".
    static const std::string& publisherProductPrefix();
    static const std::string& makerProductPrefix();
    static const std::string& stream();
    static const std::string& environment();
    static const std::string& GameEnv();
    static int TOU_VERSION();
    // CA bundle for verifying the game server's certificate; empty means the system's store.
    static const std::string& caFile();
    // Whether the device-local development switches (another server address, ignoring stalls)
    // are honoured at all.
    static bool developerSwitches();

    static std::string GetCloudFrontPath(std::string_view partialPath);
    static std::string GetStreamUniqueKey(std::string_view key);
    static std::string gameVersionMajorMinor();
    static std::string MajorMinorVersion(std::string_view version);
    // -1, 0 or 1; parts compare as integers, a part that is not an integer reads 0.
    static int CompareVersions(std::string_view ver1, std::string_view ver2,
                               bool majorMinorOnly = false);

    // Reads the built-in settings file and then the user's override file (main thread). Called
    // on first use; call again after changing either file or the folders.
    static void Reload();
    // Reads one settings file over the current values; false when it could not be read.
    static bool LoadFile(const std::filesystem::path& file);
    // Sets one setting by its file key (tests and tools); false for an unknown key or bad value.
    static bool Set(std::string_view key, std::string_view value);
};
