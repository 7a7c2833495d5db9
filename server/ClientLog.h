#pragma once
// The file that keeps the log lines clients forward ("kv4log"), one entry per line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace HoldoutServer
{
struct ClientLogEntry
{
    std::uint64_t connection = 0;
    std::string_view type;
    std::string_view text;
    std::string_view stack;
    // The player the connection proved with its token (empty when none), and the player the
    // line itself names, which nothing checks.
    std::string_view uid;
    std::string_view claimedUid;
    bool thirdParty = false;
};

struct ClientLogLimits
{
    // Lines a minute from one connection and from one player; the rest are counted, and the
    // count written when the minute is over.
    std::size_t linesPerMinute = 120;
    // Past about this size the file becomes "<file>.1", the older ones move up by one and the
    // one past `keepFiles` is dropped.
    std::size_t maxBytes = 16u << 20;
    std::size_t keepFiles = 8;
};

// Only the server's user may read the file: client lines can carry what players typed. A
// write that fails (a full disk) loses its line; the next line tries again, and the first one
// that gets through says how many were lost.
class ClientLog
{
public:
    // An empty path keeps nothing.
    explicit ClientLog(std::filesystem::path file, ClientLogLimits limits = {})
        : file_(std::move(file)), limits_(limits)
    {
    }
    ~ClientLog();
    ClientLog(const ClientLog&) = delete;
    ClientLog& operator=(const ClientLog&) = delete;

    // Appends one line; the file and its folder are made on first use. Not thread-safe.
    void Append(const ClientLogEntry& entry, std::int64_t nowMs);
    // The connection has ended: its count goes.
    void Forget(std::uint64_t connection);

    const std::filesystem::path& file() const { return file_; }

private:
    struct Window
    {
        std::int64_t startMs = 0;
        std::size_t lines = 0;
        std::size_t dropped = 0;
    };
    // Whether a line fits the window; a window that has ended reports what it dropped.
    bool Admit(Window& w, std::int64_t nowMs, const std::string& who);
    void Write(const std::string& line, std::int64_t nowMs);
    bool Open();
    void Rotate();
    // Writes the whole line or, cutting back what got through, nothing.
    bool WriteAll(const std::string& line);
    // Logs the failure once and closes the file, so the next line opens it afresh.
    void Fail(const char* what);
    void Close();

    std::filesystem::path file_;
    ClientLogLimits limits_;
    int fd_ = -1;
    std::size_t size_ = 0;
    // Lines lost since writing last failed; the failure was logged once.
    std::size_t lost_ = 0;
    bool failing_ = false;
    std::unordered_map<std::uint64_t, Window> connections_;
    std::unordered_map<std::string, Window> players_;
};

}  // namespace HoldoutServer
