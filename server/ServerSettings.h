#pragma once
// The stand-in server's settings: assets/settings/server.ini, then a server.ini in the user's
// data folder, then command-line overrides, each as "key = value".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace HoldoutServer
{
struct ServerSettings
{
    // Listener.
    std::string address = "127.0.0.1";
    std::uint16_t port = 9443;
    bool plain = false;
    std::string certFile;  // relative paths are taken from the user's data folder
    std::string keyFile;
    int threads = 1;
    std::size_t maxConnections = 1024;
    std::int64_t handshakeTimeoutMs = 10000;
    std::int64_t idleTimeoutMs = 120000;
    // One address holds at most this many connections; at a limit, the oldest connection that
    // has not done the session handshake gives way to the new one.
    std::size_t maxConnectionsPerAddress = 64;
    // From accept to a granted "kv4session": every earlier stage ends within it.
    std::int64_t sessionTimeoutMs = 15000;
    // Frames waiting to be written to one connection; a client that does not read is dropped.
    std::size_t maxQueuedFrames = 1024;
    std::size_t maxQueuedBytes = 16u << 20;

    // Protocol.
    // Shared with the client's build settings; the salt is the client's version followed by it.
    std::string requestSecret;
    std::string serverVersion = "1.0.0";
    std::size_t maxFrameBytes = 1u << 20;
    std::size_t maxJsonDepth = 64;
    // Replies kept per session for requests re-sent after a reconnection (the newest one is
    // always kept), in memory for all sessions together, and in the record file for all
    // sessions together (the least recently used sessions' go first).
    std::size_t replyCacheSize = 256;
    std::size_t replyCacheBytes = 4u << 20;
    std::size_t replyMemoryBytes = 256u << 20;
    std::size_t replyDiskBytes = 256u << 20;
    std::size_t maxSessions = 10000;
    // A session not used for this long is forgotten, with its kept replies.
    std::int64_t sessionLifetimeMs = 86400000;
    // The stored size of one player's record (keys and values).
    std::size_t maxRecordBytes = 512u << 10;

    // Forwarded client log lines; empty keeps none.
    std::string clientLogFile = "server/client.log";
    // Lines a minute per connection and per player; past it lines are counted, not kept.
    std::size_t clientLogLinesPerMinute = 120;
    // Past this size the file is renamed to "<file>.1" and restarted; the older files move up
    // by one, and at most this many of them are kept.
    std::size_t clientLogMaxBytes = 16u << 20;
    std::size_t clientLogFiles = 8;
    // The player and tuning records (SQLite).
    std::string recordFile = "server/records.db";
    // With a seed the run's draws (tool offers, the wheel) follow only it, the chapter and the
    // wave, so that a seeded headless run repeats for any player; empty: per player and run.
    std::string drawSeed;
    // The promo codes a player may redeem once each: "CODE:item=count,...;CODE2:...", the
    // items as an inbox gift holds them ("gold", "cash" or a product id).
    std::string promoCodes;
    // The key the store signs its receipts with; without one no purchase is granted.
    std::string receiptKey;
    // The key the offerwall's provider signs its credit notices with; without one no credit
    // is kept.
    std::string adCallbackKey;

    // Sets one setting by its key; false (logged) for an unknown key or a value of a wrong form.
    bool Set(std::string_view key, std::string_view value);
    // Reads "key = value" lines ("#" and ";" start comments) over the current values; false
    // when the file could not be read. Bad lines are logged and skipped.
    bool LoadFile(const std::filesystem::path& file);
    // The built-in file and the user's override file.
    static ServerSettings LoadDefault();

    // A path setting made absolute against the user's data folder.
    static std::filesystem::path ResolvePath(const std::string& path);
};

}  // namespace HoldoutServer
