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
    // Both windows count the line, so a player cannot go past its share over many connections
    // nor a connection over many players.
    const bool byConnection =
        Admit(connections_[entry.connection], nowMs,
              UtcStamp(nowMs) + " connection=" + std::to_string(entry.connection));
    const std::string uid = Printable(entry.uid, 64);
    if (players_.size() > 10000)
    {
        std::erase_if(players_, [&](const auto& p) { return nowMs - p.second.startMs >= 60000; });
    }
    const bool byPlayer = Admit(players_[uid], nowMs, UtcStamp(nowMs) + " uid=" + uid);
    if (!byConnection || !byPlayer)
    {
        return;
    }
    // Client text is escaped so that one entry stays one line whatever it holds.
    std::string line = UtcStamp(nowMs);
    line += " connection=" + std::to_string(entry.connection);
    line += " uid=" + uid;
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
    Write(line);
}

void ClientLog::Forget(std::uint64_t connection)
{
    connections_.erase(connection);
}

bool ClientLog::Admit(Window& w, std::int64_t nowMs, const std::string& who)
{
    if (nowMs - w.startMs >= 60000 || nowMs < w.startMs)
    {
        if (w.dropped > 0)
        {
            Write(who + " (server): " + std::to_string(w.dropped) + " lines over the limit of " +
                  std::to_string(linesPerMinute_) + " a minute were not kept\n");
        }
        w = Window{nowMs, 0, 0};
    }
    if (w.lines >= linesPerMinute_)
    {
        ++w.dropped;
        return false;
    }
    ++w.lines;
    return true;
}

void ClientLog::Write(const std::string& line)
{
    if (out_.is_open() && size_ + line.size() > maxBytes_)
    {
        out_.close();
        std::error_code ec;
        std::filesystem::rename(file_, file_.string() + ".1", ec);
        if (ec)
        {
            Kv4::Debug::LogErrorf("server: cannot rotate the client log {0}: {1}", file_.string(),
                                  ec.message());
            std::filesystem::resize_file(file_, 0, ec);
        }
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
        const auto size = std::filesystem::file_size(file_, ec);
        size_ = ec ? 0 : static_cast<std::size_t>(size);
    }
    out_ << line;
    out_.flush();
    size_ += line.size();
}

}  // namespace HoldoutServer
