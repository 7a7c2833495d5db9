/*
 * Turns text settings into the typed fields of ServerSettings. LoadDefault starts from the member
 * defaults and reads two files over them through LoadFile, whose callback is Set; Set trims the
 * value, picks the field by key and converts numbers and flags with ReadNumber and ReadBool. A
 * later call for the same key wins, so the order of the sources decides the result. Nothing is
 * locked here, so loading has to finish before other threads read the fields. Path fields keep the
 * text as given until a caller passes it through ResolvePath.
 */
#include "server/ServerSettings.h"

#include <charconv>
#include <limits>

#include "foundation/Debug.h"
#include "platform/engine/Paths.h"
#include "platform/engine/SettingsFile.h"

namespace HoldoutServer
{
namespace
{
// The result is a view into the text behind s, not a copy, so it must not outlive that text. Inner
// blanks stay: " a b " gives "a b".
std::string_view Trim(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    // Text made of blanks alone has nothing to keep; without this return, substr would be given
    // npos and throw.
    if (first == std::string_view::npos)
    {
        return {};
    }
    const std::size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Both bounds are inclusive and must fit in long long, the type the text is parsed and compared in
// before the cast. The output is written only on success, so a refused number leaves the earlier
// setting in place.
template <class T>
bool ReadNumber(std::string_view text, T& out, T min, T max)
{
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "80x" or "1.5". For the port, "70000" parses but is over 65535 and is refused, where a bare
    // cast to 16 bits would give 4464.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        v < static_cast<long long>(min) || v > static_cast<long long>(max))
    {
        return false;
    }
    out = static_cast<T>(v);
    return true;
}

// The words are matched exactly and in lower case; "True" or an empty text returns false and
// leaves the flag unchanged.
bool ReadBool(std::string_view text, bool& out)
{
    if (text == "true" || text == "1" || text == "on" || text == "yes")
    {
        out = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "off" || text == "no")
    {
        out = false;
        return true;
    }
    return false;
}
}  // namespace

bool ServerSettings::Set(std::string_view key, std::string_view rawValue)
{
    const std::string_view value = Trim(rawValue);
    bool ok = true;
    if (key == "address")
    {
        address = std::string(value);
    }
    else if (key == "port")
    {
        ok = ReadNumber<std::uint16_t>(value, port, 0, 65535);
    }
    else if (key == "plain")
    {
        ok = ReadBool(value, plain);
    }
    else if (key == "certFile")
    {
        certFile = std::string(value);
    }
    else if (key == "keyFile")
    {
        keyFile = std::string(value);
    }
    else if (key == "threads")
    {
        ok = ReadNumber<int>(value, threads, 1, 64);
    }
    else if (key == "maxConnections")
    {
        ok = ReadNumber<std::size_t>(value, maxConnections, 1, 1000000);
    }
    else if (key == "handshakeTimeoutMs")
    {
        ok = ReadNumber<std::int64_t>(value, handshakeTimeoutMs, 1, 3600000);
    }
    else if (key == "idleTimeoutMs")
    {
        ok = ReadNumber<std::int64_t>(value, idleTimeoutMs, 1, 86400000);
    }
    else if (key == "maxConnectionsPerAddress")
    {
        ok = ReadNumber<std::size_t>(value, maxConnectionsPerAddress, 1, 1000000);
    }
    else if (key == "sessionTimeoutMs")
    {
        ok = ReadNumber<std::int64_t>(value, sessionTimeoutMs, 1, 3600000);
    }
    else if (key == "maxQueuedFrames")
    {
        ok = ReadNumber<std::size_t>(value, maxQueuedFrames, 1, 1000000);
    }
    else if (key == "maxQueuedBytes")
    {
        ok = ReadNumber<std::size_t>(value, maxQueuedBytes, 1024, 1u << 30);
    }
    else if (key == "requestSecret")
    {
        requestSecret = std::string(value);
    }
    else if (key == "serverVersion")
    {
        serverVersion = std::string(value);
    }
    else if (key == "maxFrameBytes")
    {
        ok = ReadNumber<std::size_t>(value, maxFrameBytes, 64, 64u << 20);
    }
    else if (key == "maxJsonDepth")
    {
        ok = ReadNumber<std::size_t>(value, maxJsonDepth, 2, 512);
    }
    else if (key == "replyCacheSize")
    {
        ok = ReadNumber<std::size_t>(value, replyCacheSize, 1, 1000000);
    }
    else if (key == "replyCacheBytes")
    {
        ok = ReadNumber<std::size_t>(value, replyCacheBytes, 1, 1u << 30);
    }
    else if (key == "replyMemoryBytes")
    {
        // The shift starts from std::size_t because shifting a 32-bit one by 34 is undefined; 1u
        // is enough for the bounds up to 1u << 30.
        ok = ReadNumber<std::size_t>(value, replyMemoryBytes, 1, std::size_t{1} << 34);
    }
    else if (key == "replyDiskBytes")
    {
        ok = ReadNumber<std::size_t>(value, replyDiskBytes, 4096, std::size_t{1} << 40);
    }
    else if (key == "maxSessions")
    {
        ok = ReadNumber<std::size_t>(value, maxSessions, 1, 10000000);
    }
    else if (key == "sessionLifetimeMs")
    {
        // From one second to 365 days. The LL keeps the product in 64 bits: 31536000000 does not
        // fit in a 32-bit int.
        ok = ReadNumber<std::int64_t>(value, sessionLifetimeMs, 1000, 365LL * 86400000);
    }
    else if (key == "maxRecordBytes")
    {
        ok = ReadNumber<std::size_t>(value, maxRecordBytes, 1024, 1u << 30);
    }
    else if (key == "clientLogLinesPerMinute")
    {
        ok = ReadNumber<std::size_t>(value, clientLogLinesPerMinute, 1, 1000000);
    }
    else if (key == "clientLogMaxBytes")
    {
        ok = ReadNumber<std::size_t>(value, clientLogMaxBytes, 4096, std::size_t{1} << 34);
    }
    else if (key == "clientLogFiles")
    {
        ok = ReadNumber<std::size_t>(value, clientLogFiles, 1, 1000);
    }
    else if (key == "clientLogFile")
    {
        clientLogFile = std::string(value);
    }
    else if (key == "receiptKey")
    {
        receiptKey = std::string(value);
    }
    else if (key == "adCallbackKey")
    {
        adCallbackKey = std::string(value);
    }
    else if (key == "promoCodes")
    {
        promoCodes = std::string(value);
    }
    else if (key == "recordFile")
    {
        recordFile = std::string(value);
        ok = !recordFile.empty();
    }
    else
    {
        // Only the key is logged, so a misspelt name for a secret setting does not bring its value
        // into the log.
        Kv4::Debug::LogErrorf("server settings: unknown setting {0}", std::string(key));
        return false;
    }
    if (!ok)
    {
        // The secret is the one setting whose value never reaches a log; it has no bad form.
        Kv4::Debug::LogErrorf("server settings: bad value for {0}: {1}", std::string(key),
                              std::string(value));
    }
    return ok;
}

bool ServerSettings::LoadFile(const std::filesystem::path& file)
{
    // The fields are not reset first, so a key absent from the file keeps the value it had.
    return Engine::ReadSettingsFile(file, "server settings: ",
                                    [this](std::string_view key, std::string_view value)
                                    { return Set(key, value); });
}

ServerSettings ServerSettings::LoadDefault()
{
    ServerSettings settings;
    const auto builtIn = Engine::AssetsFolder() / "settings" / "server.ini";
    if (!settings.LoadFile(builtIn))
    {
        Kv4::Debug::LogErrorf("server settings: cannot read {0}", builtIn.string());
    }
    // Read second so that its values replace the built-in ones: a file holding only "port = 8000"
    // changes the port and nothing else. The result is ignored because the override file is
    // optional.
    settings.LoadFile(Engine::UserDataFolder() / "server.ini");
    return settings;
}

std::filesystem::path ServerSettings::ResolvePath(const std::string& path)
{
    // An unset path stays empty; joined to the folder it would become the folder itself and no
    // longer look unset.
    if (path.empty())
    {
        return {};
    }
    std::filesystem::path p(path);
    // A relative "server/records.db" ends up under the user's data folder, whatever the working
    // directory is.
    return p.is_absolute() ? p : Engine::UserDataFolder() / p;
}

}  // namespace HoldoutServer
