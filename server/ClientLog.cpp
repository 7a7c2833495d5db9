#include "server/ClientLog.h"

#include <cstdio>
#include <ctime>

#include "foundation/Debug.h"
#include "server/Framing.h"

namespace HoldoutServer
{
namespace
{
constexpr std::size_t kMaxTextBytes = 16384;

std::string UtcStamp(std::int64_t ms)
{
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
    return out;
}
}  // namespace

void ClientLog::Append(const ClientLogEntry& entry, std::int64_t nowMs)
{
    if (file_.empty() || failed_)
    {
        return;
    }
    if (!out_.is_open())
    {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        out_.open(file_, std::ios::app);
        if (!out_)
        {
            failed_ = true;
            Kv4::Debug::LogErrorf("server: cannot open the client log {0}", file_.string());
            return;
        }
    }
    // Client text is escaped so that one entry stays one line whatever it holds.
    std::string line = UtcStamp(nowMs);
    line += " connection=" + std::to_string(entry.connection);
    line += " uid=" + Printable(entry.uid, 64);
    line += " " + Printable(entry.type, 16);
    if (entry.thirdParty)
    {
        line += " (third-party)";
    }
    line += ": " + Printable(entry.text, kMaxTextBytes);
    if (!entry.stack.empty())
    {
        line += " | stack: " + Printable(entry.stack, kMaxTextBytes);
    }
    line += '\n';
    out_ << line;
    out_.flush();
}

}  // namespace HoldoutServer
