#pragma once
// Forwards the game's own console lines to the game server as "kv4log" so that errors on
// players' devices can be studied: errors, asserts, warnings and exceptions always, plain lines
// only when they are the facade's information lines, never a repeat of the last line sent.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/Json.h"
#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/Handle.h"

namespace Kv4
{
class ClientStats;

class LogCollector : public Engine::Component
{
public:
    // What the collector sends through: the server messenger on the same object implements it.
    class Sender
    {
    public:
        virtual ~Sender() = default;
        // Queues a message that expects no reply.
        virtual void SendLogMessage(std::string_view id, const std::string& payload) = 0;
    };

    using OnLogCallback =
        std::function<void(const std::string& text, const std::string& stack, Engine::LogLevel)>;

    static constexpr std::string_view RejectTag = "/";
    static constexpr std::string_view InfoTag = "[INFO]";
    static constexpr std::string_view ErrorTag = "[ERROR]";
    static constexpr std::size_t kMaxQueuedForeignLines = 256;

    LogCollector() = default;
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;
    ~LogCollector() override;

    static LogCollector* instance();
    // The player id written with each line (the datasets' shared user id); empty when unset.
    static void SetUserIdSource(std::function<std::string()> source);

    void SetClientStats(ClientStats* stats);
    void SetSender(Sender* sender) { sender_ = sender; }

    void HandleLog(const std::string& log, const std::string& stack, Engine::LogLevel level);
    void SendLog(Engine::LogLevel level, std::string text, std::string stack);

    // Forward a line without writing it to the console.
    static void SendLog(const std::string& text, const std::string& stack);
    static void SendError(const std::string& text, const std::string& stack);
    static void SendWarning(const std::string& text, const std::string& stack);

    std::uint64_t AddOnLog(OnLogCallback cb);
    void RemoveOnLog(std::uint64_t handle);

    const std::string& prevLog() const { return prevLog_; }

    // The hash of a stack's first line that exceptions carry: two 33-multiply-xor accumulators
    // over the even and odd UTF-16 units, combined as first + second * 1566083941.
    static std::uint32_t LineHash(std::string_view text);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct ForeignLine
    {
        std::string text;
        std::string stack;
        Engine::LogLevel level;
    };

    void OnConsoleLine(const Engine::ConsoleLine& line);
    void Detach();
    Sender* FindSender();

    Engine::Handle<ClientStats> clientStats_;
    Sender* sender_ = nullptr;
    Json json_;
    bool inSendLog_ = false;
    std::string prevLog_;
    std::vector<std::pair<std::uint64_t, OnLogCallback>> onLog_;
    std::uint64_t nextOnLog_ = 1;
    Engine::Console::Subscription subscription_ = 0;
    std::thread::id mainThread_;
    std::mutex foreignMutex_;
    std::deque<ForeignLine> foreignLines_;
};

}  // namespace Kv4
