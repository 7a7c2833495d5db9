#pragma once
// Small numeric metrics about the client (frame rate, low memory, request latency, a crash at the
// previous run, counts of logged warnings, errors and exceptions). They wait in a bounded queue
// until the server messenger writes them into its next request.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"

namespace Kv4
{
class Json;

class ClientStats : public Engine::Component
{
public:
    enum class Stat : std::int32_t
    {
        FPS = 0,
        LowMemory = 1,
        Latency = 2,
        Crash = 3,
        Warning = 4,
        Error = 5,
        Exception = 6,
    };

    struct Metric
    {
        std::string id;
        float value = 0;
        std::optional<std::string> labels;
    };

    // What starting the statistics needs from higher subsystems; installed by whoever assembles
    // the services (the low-memory watchdog, the device's crash flag).
    struct StartLinks
    {
        std::function<void(ClientStats*)> findOrCreateWatchdog;
        std::function<bool()> previousRunCrashed;
    };
    static void SetStartLinks(StartLinks links);
    // Makes sure the low-memory watchdog exists, reporting to `stats` when it is new; nothing
    // without a link.
    static void FindOrCreateWatchdog(ClientStats* stats);

    static constexpr std::size_t kMaxPending = 100;

    ClientStats() = default;
    ~ClientStats() override;
    ClientStats(const ClientStats&) = delete;
    ClientStats& operator=(const ClientStats&) = delete;

    // The wire id of a statistic ("client_fps", ...).
    static std::string_view IdAttribute(Stat stat);
    static ClientStats* Instance();

    // Becomes the instance, creates the queue, makes sure the watchdog reports here and records
    // a crash of the previous run.
    void Start() override;

    void RecordStat(Stat stat, float value, std::optional<std::string_view> labels = std::nullopt);
    void RecordLog(Engine::LogLevel level);
    void SetFpsContext(std::string_view context, float updateTime);
    // Writes the member "stats" into a request object being written, and empties the queue.
    void InjectStats(Json& json);

    // One frame of the frame-rate window: the time scale, the frame's scaled duration (s) and
    // the game time (s).
    void StepFrame(float timeScale, float scaledDeltaTime, float gameTime);

    void Update() override;
    void OnDestroy() override;

    bool started() const { return pendingStats_.has_value(); }
    const std::vector<Metric>& pending() const;

private:
    std::optional<std::vector<Metric>> pendingStats_;
    float fpsAccum_ = 0;
    std::int32_t fpsFrames_ = 0;
    std::string fpsContext_ = "main";
    float fpsLastSentTime_ = 10;
    float fpsUpdateTime_ = 10;
    float lastGameTime_ = 0;
};

}  // namespace Kv4
