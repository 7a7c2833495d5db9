/*
 * Writes forwarded client log lines to a file of bounded size and rate. Append passes each entry
 * through two one-minute windows, one for the connection and one for the player, builds a single
 * line and gives it to Write, which rotates, opens or reopens the file as needed. The descriptor
 * doubles as state: -1 means the next Write must open the file, which is how both rotation and
 * recovery after a failure work. The failing_ and lost_ fields carry an outage from the first
 * failed line to the note that reports it.
 */
#include "server/ClientLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/Debug.h"
#include "server/Framing.h"

namespace HoldoutServer
{
namespace
{
constexpr std::size_t kMaxTextBytes = 16384;

// For 1500 ms this gives "1970-01-01T00:00:01.500Z": the whole seconds go through gmtime_r and the
// remainder becomes the three digits.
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

ClientLog::~ClientLog()
{
    Close();
}

void ClientLog::Append(const ClientLogEntry& entry, std::int64_t nowMs)
{
    if (file_.empty())
    {
        return;
    }
    // Both windows count the line, so a player cannot go past its share over many connections
    // nor a connection over many players. The player is the one the connection proved, never
    // the one the line names, so no client can spend another player's share.
    const bool byConnection =
        Admit(connections_[entry.connection], nowMs,
              UtcStamp(nowMs) + " connection=" + std::to_string(entry.connection));
    // Entries from connections that proved no player all have the same empty uid, so they share
    // one player window.
    const std::string uid = Printable(entry.uid, 64);
    if (players_.size() > 10000)
    {
        // The sweep runs before the reference into the map is taken below, since erasing that
        // entry afterwards would leave the reference dangling.
        std::erase_if(players_, [&](const auto& p) { return nowMs - p.second.startMs >= 60000; });
    }
    const bool byPlayer = Admit(players_[uid], nowMs, UtcStamp(nowMs) + " uid=" + uid);
    // Both windows were asked before this test, so a line refused by one has still been counted by
    // the other.
    if (!byConnection || !byPlayer)
    {
        return;
    }
    // Client text is escaped so that one entry stays one line whatever it holds.
    std::string line = UtcStamp(nowMs);
    line += " connection=" + std::to_string(entry.connection);
    line += " uid=" + uid;
    if (entry.claimedUid != entry.uid && !entry.claimedUid.empty())
    {
        line += " claimed=" + Printable(entry.claimedUid, 64);
    }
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
    Write(line, nowMs);
}

void ClientLog::Forget(std::uint64_t connection)
{
    connections_.erase(connection);
}

// With a limit of 120, the 120th line of a window is let in and the 121st is only counted as
// dropped. The report of dropped lines is written when the next line arrives after the minute, not
// by a timer.
bool ClientLog::Admit(Window& w, std::int64_t nowMs, const std::string& who)
{
    // A clock that has stepped back also starts a new window; otherwise a full one would stay shut
    // until the clock caught up. A fresh window starts at 0, so the first line of a real clock
    // restarts it with nothing to report.
    if (nowMs - w.startMs >= 60000 || nowMs < w.startMs)
    {
        if (w.dropped > 0)
        {
            Write(who + " (server): " + std::to_string(w.dropped) + " lines over the limit of " +
                      std::to_string(limits_.linesPerMinute) + " a minute were not kept\n",
                  nowMs);
        }
        w = Window{nowMs, 0, 0};
    }
    if (w.lines >= limits_.linesPerMinute)
    {
        ++w.dropped;
        return false;
    }
    ++w.lines;
    return true;
}

void ClientLog::Write(const std::string& line, std::int64_t nowMs)
{
    // The size is checked before writing, so a line that would pass the limit goes whole into the
    // new file. Rotate leaves the descriptor closed, and the test below then opens that file.
    if (fd_ >= 0 && size_ + line.size() > limits_.maxBytes)
    {
        Rotate();
    }
    if (fd_ < 0 && !Open())
    {
        ++lost_;
        return;
    }
    if (failing_)
    {
        // The note goes ahead of the line, so it stands where the gap is. If it cannot be written
        // either, the current line joins the count and the outage goes on.
        const std::string note = UtcStamp(nowMs) + " (server): " + std::to_string(lost_) +
                                 " lines were lost while the client log could not be written\n";
        if (!WriteAll(note))
        {
            ++lost_;
            return;
        }
        Kv4::Debug::Infof("server: the client log {0} is written again; {1} lines were lost",
                          file_.string(), lost_);
        failing_ = false;
        lost_ = 0;
    }
    if (!WriteAll(line))
    {
        ++lost_;
    }
}

bool ClientLog::Open()
{
    std::error_code ec;
    // An error here is ignored, because a folder that is really missing makes the open below fail,
    // and that is reported.
    std::filesystem::create_directories(file_.parent_path(), ec);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0)
    {
        Fail("cannot open");
        return false;
    }
    struct stat st = {};
    size_ = 0;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
    {
        // Appending continues an existing file, so its present length has to count towards the
        // limit.
        size_ = static_cast<std::size_t>(st.st_size);
        // A file left by an older server may be readable by others.
        if ((st.st_mode & 0077) != 0)
        {
            ::fchmod(fd_, 0600);
        }
    }
    return true;
}

void ClientLog::Rotate()
{
    Close();
    const std::string base = file_.string();
    std::error_code ec;
    // Goes from the oldest down so that no file is overwritten before it has moved: with 8 kept,
    // .7 replaces .8, then .6 becomes .7, and so on to .1 becoming .2. Errors are passed over, as
    // the older files need not exist yet.
    for (std::size_t i = limits_.keepFiles; i > 1; --i)
    {
        std::filesystem::rename(base + "." + std::to_string(i - 1), base + "." + std::to_string(i),
                                ec);
    }
    std::filesystem::rename(file_, base + ".1", ec);
    if (ec)
    {
        Kv4::Debug::LogErrorf("server: cannot rotate the client log {0}: {1}", base, ec.message());
        // When the file cannot be moved it is emptied instead, giving up its lines so that it does
        // not grow past the limit.
        std::filesystem::resize_file(file_, 0, ec);
    }
}

bool ClientLog::WriteAll(const std::string& line)
{
    std::size_t done = 0;
    while (done < line.size())
    {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            if (done > 0)
            {
                // Half a line would run into the next one.
                ::ftruncate(fd_, static_cast<off_t>(size_));
            }
            Fail("cannot write");
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Moves on only after a whole line, so during a write size_ is the end of the last complete
    // line, the point to which a partial one is cut back.
    size_ += line.size();
    return true;
}

void ClientLog::Fail(const char* what)
{
    // Taken first, because the calls below may change errno before it is turned into text.
    const int error = errno;
    if (!failing_)
    {
        Kv4::Debug::LogErrorf(
            "server: {0} the client log {1}: {2}; its lines are lost until it can", what,
            file_.string(), std::strerror(error));
    }
    failing_ = true;
    Close();
}

void ClientLog::Close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace HoldoutServer
