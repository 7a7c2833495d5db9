#pragma once
// The file that keeps the log lines clients forward ("kv4log"), one entry per line.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

class ClientLog
{
public:
    // An empty path keeps nothing.
    explicit ClientLog(std::filesystem::path file) : file_(std::move(file)) {}

    // Appends one line; the file and its folder are made on first use. Not thread-safe.
    void Append(const ClientLogEntry& entry, std::int64_t nowMs);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::ofstream out_;
    bool failed_ = false;
};

}  // namespace HoldoutServer
