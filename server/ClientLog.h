#pragma once
// The file that keeps the log lines clients forward ("kv4log"), one entry per line.

#include <cstdint>
#include <filesystem>
#include <fstream>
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
    std::string_view uid;
    bool thirdParty = false;
};

// Keeps at most `linesPerMinute` lines a minute from one connection and from one player (the
// rest are counted and the count written when the minute is over), and at most about
// `maxBytes` in the file: past it the file becomes "<file>.1", replacing an older one.
class ClientLog
{
public:
    // An empty path keeps nothing.
    explicit ClientLog(std::filesystem::path file, std::size_t linesPerMinute = 120,
                       std::size_t maxBytes = 16u << 20)
        : file_(std::move(file)), linesPerMinute_(linesPerMinute), maxBytes_(maxBytes)
    {
    }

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
    void Write(const std::string& line);

    std::filesystem::path file_;
    std::size_t linesPerMinute_;
    std::size_t maxBytes_;
    std::ofstream out_;
    std::size_t size_ = 0;
    bool failed_ = false;
    std::unordered_map<std::uint64_t, Window> connections_;
    std::unordered_map<std::string, Window> players_;
};

}  // namespace HoldoutServer
