/*
 * Keeps the build settings in one process-wide Settings object and answers version questions from
 * them. The first getter call triggers Reload, which starts from defaults, reads the built-in file
 * and then lays the user's file over it. LoadFile cuts a file into keys and values and hands them
 * to Apply, where they are matched, checked and stored; Set goes through the same Apply, so files
 * and code follow one set of rules. Most getters hand out references into the shared object, so
 * the text behind them changes with a later Reload or Set.
 */
#include "data/BuildVersion.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Paths.h"

namespace
{
using Engine::Invariant::Split;

constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxLineChars = 4096;

struct Settings
{
    std::string gameId;
    std::string gameVersion;
    // Has no key of its own; Apply derives it from the third part of gameVersion, so "2.21.8"
    // gives "8".
    std::string version;
    std::string bundleId;
    std::string serverAddress;
    std::string contentBase;
    bool useObb = false;
    std::string obbUrl;
    std::string requestSalt;
    std::string androidPublicKey;
    std::string iosAppId;
    std::string adsGameId;
    std::string adsAppKey;
    std::string publisherProductPrefix;
    std::string makerProductPrefix;
    std::string stream;
    std::string environment;
    std::string gameEnv;
    int touVersion = 0;
    std::string caFile;
    bool developerSwitches = false;
};

Settings& Current()
{
    static Settings settings;
    return settings;
}

bool& Loaded()
{
    static bool loaded = false;
    return loaded;
}

Settings& Get()
{
    if (!Loaded())
    {
        BuildVersion::Reload();
    }
    return Current();
}

std::string_view Trim(std::string_view s)
{
    // The carriage return counts as blank so that files with Windows line ends give values without
    // it. Text that is all blanks returns early below, because substr would throw on npos.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
    {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

int PartAsInt(std::string_view part)
{
    part = Trim(part);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be a number that fits an int: " 7 " gives 7, while "12b", "" and
    // "99999999999" give 0.
    return (ec == std::errc() && ptr == part.data() + part.size()) ? value : 0;
}

bool ParseBool(std::string_view v, bool& out)
{
    // Words match in lower case only, so "True" fails; out is then left untouched, which lets a
    // setting keep its earlier value.
    if (v == "true" || v == "1" || v == "yes" || v == "on")
    {
        out = true;
        return true;
    }
    if (v == "false" || v == "0" || v == "no" || v == "off")
    {
        out = false;
        return true;
    }
    return false;
}

std::string BuildNumberOf(std::string_view gameVersion)
{
    const auto parts = Split(gameVersion, '.');
    return parts.size() >= 3 ? std::string(parts[2]) : std::string();
}

// Values of secret settings are never written to the log.
bool Apply(Settings& s, std::string_view key, std::string_view value)
{
    // Stores a copy, since in LoadFile the value is a view into text that is gone once the file is
    // done.
    auto text = [&](std::string& field) {
        field = std::string(value);
        return true;
    };
    if (key == "gameId") return text(s.gameId);
    if (key == "gameVersion")
    {
        s.gameVersion = std::string(value);
        s.version = BuildNumberOf(value);
        if (Split(value, '.').size() != 3)
        {
            Kv4::Debug::LogErrorf("BuildVersion: gameVersion \"{0}\" is not major.minor.build",
                                  value);
        }
        return true;
    }
    if (key == "bundleId") return text(s.bundleId);
    if (key == "serverAddress") return text(s.serverAddress);
    if (key == "contentBase") return text(s.contentBase);
    if (key == "obbUrl") return text(s.obbUrl);
    if (key == "requestSalt")
    {
        if (value.size() != 8)
        {
            Kv4::Debug::LogError("BuildVersion: requestSalt must be 8 characters long");
        }
        return text(s.requestSalt);
    }
    if (key == "androidPublicKey") return text(s.androidPublicKey);
    if (key == "iosAppId") return text(s.iosAppId);
    if (key == "adsGameId") return text(s.adsGameId);
    if (key == "adsAppKey") return text(s.adsAppKey);
    if (key == "publisherProductPrefix") return text(s.publisherProductPrefix);
    if (key == "makerProductPrefix") return text(s.makerProductPrefix);
    if (key == "stream") return text(s.stream);
    if (key == "environment") return text(s.environment);
    if (key == "gameEnv") return text(s.gameEnv);
    if (key == "caFile") return text(s.caFile);
    if (key == "touVersion")
    {
        int v = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || ptr != value.data() + value.size())
        {
            Kv4::Debug::LogErrorf("BuildVersion: touVersion \"{0}\" is not an integer", value);
            return false;
        }
        s.touVersion = v;
        return true;
    }
    bool* flag = key == "useObb"              ? &s.useObb
                 : key == "developerSwitches" ? &s.developerSwitches
                                              : nullptr;
    if (flag != nullptr)
    {
        if (!ParseBool(value, *flag))
        {
            Kv4::Debug::LogErrorf("BuildVersion: {0} \"{1}\" is not true or false", key, value);
            return false;
        }
        return true;
    }
    // Only the key is logged, as the value under a misspelt key could be a secret.
    Kv4::Debug::LogWarningf("BuildVersion: unknown setting {0}", key);
    return false;
}

bool ReadFileText(const std::filesystem::path& file, std::string& out)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
    {
        return false;
    }
    if (size > kMaxFileBytes)
    {
        Kv4::Debug::LogErrorf("BuildVersion: {0} is larger than {1} bytes; ignored", file.string(),
                              kMaxFileBytes);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}
}  // namespace

const std::string& BuildVersion::gameId() { return Get().gameId; }
const std::string& BuildVersion::gameVersion() { return Get().gameVersion; }
const std::string& BuildVersion::version() { return Get().version; }
const std::string& BuildVersion::BUNDLE_ID() { return Get().bundleId; }
const std::string& BuildVersion::ServerAddress() { return Get().serverAddress; }
const std::string& BuildVersion::contentBase() { return Get().contentBase; }
bool BuildVersion::useObb() { return Get().useObb; }
const std::string& BuildVersion::obbUrl() { return Get().obbUrl; }
const std::string& BuildVersion::requestSalt() { return Get().requestSalt; }
std::string BuildVersion::requestHashSalt() { return Get().gameVersion + Get().requestSalt; }
const std::string& BuildVersion::androidPublicKey() { return Get().androidPublicKey; }
const std::string& BuildVersion::IOS_APP_ID() { return Get().iosAppId; }
const std::string& BuildVersion::adsGameId() { return Get().adsGameId; }
const std::string& BuildVersion::adsAppKey() { return Get().adsAppKey; }
const std::string& BuildVersion::publisherProductPrefix() { return Get().publisherProductPrefix; }
const std::string& BuildVersion::makerProductPrefix() { return Get().makerProductPrefix; }
const std::string& BuildVersion::stream() { return Get().stream; }
const std::string& BuildVersion::environment() { return Get().environment; }
const std::string& BuildVersion::GameEnv() { return Get().gameEnv; }
int BuildVersion::TOU_VERSION() { return Get().touVersion; }
const std::string& BuildVersion::caFile() { return Get().caFile; }
bool BuildVersion::developerSwitches() { return Get().developerSwitches; }

std::string BuildVersion::GetCloudFrontPath(std::string_view partialPath)
{
    std::string path = Get().contentBase;
    // The slash is added whatever the two texts hold, so contentBase should end without one and
    // partialPath start without one.
    path += '/';
    path += partialPath;
    return path;
}

std::string BuildVersion::GetStreamUniqueKey(std::string_view key)
{
    // The prefix is fixed and does not depend on the stream setting: "gold" becomes "wnxq:gold".
    std::string unique = "wnxq:";
    unique += key;
    return unique;
}

std::string BuildVersion::gameVersionMajorMinor() { return MajorMinorVersion(gameVersion()); }

std::string BuildVersion::MajorMinorVersion(std::string_view version)
{
    const auto parts = Split(version, '.');
    if (parts.size() < 2)
    {
        return std::string(version);
    }
    std::string out(parts[0]);
    out += '.';
    out += parts[1];
    return out;
}

int BuildVersion::CompareVersions(std::string_view ver1, std::string_view ver2, bool majorMinorOnly)
{
    const auto a = Split(ver1, '.');
    const auto b = Split(ver2, '.');
    // Compares as many parts as the shorter version has, but at least two, as numbers with a
    // missing part as 0: "1.9" is below "1.10", "3" is below "3.1", and "1.2" equals both "1.2.3"
    // and "1.2.5". Those last two still differ from each other unless majorMinorOnly is set, so
    // the result does not serve as a sort order.
    std::size_t n = std::max<std::size_t>(2, std::min(a.size(), b.size()));
    if (majorMinorOnly && n >= 3)
    {
        n = 2;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const int x = i < a.size() ? PartAsInt(a[i]) : 0;
        const int y = i < b.size() ? PartAsInt(b[i]) : 0;
        if (x < y)
        {
            return -1;
        }
        if (x > y)
        {
            return 1;
        }
    }
    return 0;
}

void BuildVersion::Reload()
{
    // Starting from defaults also discards values given earlier through Set.
    Current() = Settings{};
    // Marked before reading, so that after a failed load the getters work on defaults instead of
    // trying the files again.
    Loaded() = true;
    const auto builtIn = Engine::AssetsFolder() / "settings" / "build.ini";
    if (!LoadFile(builtIn))
    {
        Kv4::Debug::LogErrorf("BuildVersion: cannot read {0}", builtIn.string());
    }
    // Read second so that its keys override the built-in ones, while keys it lacks keep their
    // built-in values. Having no such file is normal and is not logged.
    const auto user = Engine::UserDataFolder() / "build.ini";
    std::error_code ec;
    if (std::filesystem::exists(user, ec))
    {
        LoadFile(user);
    }
}

bool BuildVersion::LoadFile(const std::filesystem::path& file)
{
    std::string text;
    if (!ReadFileText(file, text))
    {
        return false;
    }
    // From here on the getters no longer call Reload, so a file loaded before any getter is laid
    // over the defaults without the two standard files.
    Loaded() = true;
    int lineNo = 0;
    for (std::string_view line : Split(text, '\n'))
    {
        ++lineNo;
        if (line.size() > kMaxLineChars)
        {
            Kv4::Debug::LogErrorf("BuildVersion: {0}:{1} is too long; skipped", file.string(),
                                  lineNo);
            continue;
        }
        line = Trim(line);
        // Comment marks count only at the start of a line; a '#' after a value belongs to the
        // value.
        if (line.empty() || line.front() == '#' || line.front() == ';')
        {
            continue;
        }
        // The first '=' divides the line, so a value may itself contain the sign: "a=b=c" sets key
        // "a" to "b=c".
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
        {
            Kv4::Debug::LogErrorf("BuildVersion: {0}:{1} has no \"=\"; skipped", file.string(),
                                  lineNo);
            continue;
        }
        // The result is dropped so that one bad setting does not stop the rest; the true returned
        // below means just that the file was read. When a key is repeated, its last accepted line
        // wins.
        Apply(Current(), Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return true;
}

bool BuildVersion::Set(std::string_view key, std::string_view value)
{
    // Goes through Get rather than Current so that the files are loaded first; otherwise the first
    // getter would run Reload and wipe the value just set.
    return Apply(Get(), key, value);
}
