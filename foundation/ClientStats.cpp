/*
 * Queues client metrics and averages the frame rate over time windows. Start creates the queue,
 * and until then RecordStat drops what it is given. Update feeds engine times to StepFrame, which
 * closes a window from time to time and queues its mean, while RecordLog turns log levels into
 * counts. InjectStats drains the queue into a request. A file-wide pointer holds the component
 * that started last, until that one is destroyed.
 */
#include "foundation/ClientStats.h"

#include <climits>
#include <cmath>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/engine/Time.h"

namespace Kv4
{
namespace
{
ClientStats* gInstance = nullptr;

ClientStats::StartLinks& Links()
{
    static ClientStats::StartLinks links;
    return links;
}
}  // namespace

void ClientStats::SetStartLinks(StartLinks links)
{
    Links() = std::move(links);
}

void ClientStats::FindOrCreateWatchdog(ClientStats* stats)
{
    if (Links().findOrCreateWatchdog)
    {
        Links().findOrCreateWatchdog(stats);
    }
}

ClientStats::~ClientStats()
{
    // A component started later may have taken the pointer over, so only the current holder clears
    // it.
    if (gInstance == this)
    {
        gInstance = nullptr;
    }
}

std::string_view ClientStats::IdAttribute(Stat stat)
{
    switch (stat)
    {
        case Stat::FPS:
            return "client_fps";
        case Stat::LowMemory:
            return "client_low_memory";
        case Stat::Latency:
            return "client_latency";
        case Stat::Crash:
            return "client_crash";
        case Stat::Warning:
            return "client_warning";
        case Stat::Error:
            return "client_error";
        case Stat::Exception:
            return "client_exception";
    }
    return "client_unknown";
}

ClientStats* ClientStats::Instance()
{
    return gInstance;
}

void ClientStats::Start()
{
    gInstance = this;
    // The queue has to exist before the watchdog link and the crash check run, since RecordStat
    // discards everything without one. Starting again drops the metrics still waiting.
    pendingStats_.emplace();
    pendingStats_->reserve(8);
    FindOrCreateWatchdog(this);
    if (Links().previousRunCrashed && Links().previousRunCrashed())
    {
        RecordStat(Stat::Crash, 1);
    }
}

void ClientStats::Update()
{
    StepFrame(Engine::Time::timeScale(), Engine::Time::deltaTime(), Engine::Time::time());
}

void ClientStats::OnDestroy()
{
    if (gInstance == this)
    {
        gInstance = nullptr;
    }
}

void ClientStats::InjectStats(Json& json)
{
    // With nothing queued the request gets no "stats" member at all.
    if (!pendingStats_ || pendingStats_->empty())
    {
        return;
    }
    json.Name("stats").BeginArray();
    for (const Metric& m : *pendingStats_)
    {
        json.BeginArray()
            .Value(std::string_view(m.id))
            .Value(static_cast<double>(m.value))
            .Value(m.labels ? std::string_view(*m.labels) : std::string_view())
            .EndArray();
    }
    json.EndArray();
    pendingStats_->clear();
}

const std::vector<ClientStats::Metric>& ClientStats::pending() const
{
    static const std::vector<Metric> none;
    return pendingStats_ ? *pendingStats_ : none;
}

void ClientStats::RecordStat(Stat stat, float value, std::optional<std::string_view> labels)
{
    if (!pendingStats_)
    {
        return;
    }
    if (pendingStats_->size() > kMaxPending)
    {
        Debug::LogError("ClientStats: too many stats");
        return;
    }
    Metric m{std::string(IdAttribute(stat)), value, std::nullopt};
    if (labels)
    {
        m.labels = std::string(*labels);
    }
    pendingStats_->push_back(std::move(m));
}

void ClientStats::RecordLog(Engine::LogLevel level)
{
    switch (level)
    {
        case Engine::LogLevel::Error:
        case Engine::LogLevel::Assert:
            RecordStat(Stat::Error, 1);
            break;
        case Engine::LogLevel::Warning:
            RecordStat(Stat::Warning, 1);
            break;
        case Engine::LogLevel::Exception:
            RecordStat(Stat::Exception, 1);
            break;
        case Engine::LogLevel::Log:
            break;
    }
}

void ClientStats::SetFpsContext(std::string_view context, float updateTime)
{
    fpsContext_ = std::string(context);
    if (updateTime > 0)
    {
        fpsUpdateTime_ = updateTime;
    }
    // The mark is set one interval ahead, so the next window closes only after two: at game time
    // 20 with an interval of 10 it becomes 30, and the window closes once time passes 40.
    fpsLastSentTime_ = lastGameTime_ + fpsUpdateTime_;
}

void ClientStats::StepFrame(float timeScale, float scaledDeltaTime, float gameTime)
{
    lastGameTime_ = gameTime;
    // Dividing by the scaled duration cancels the time scale: 0.5 / 0.01 gives 50 frames per
    // second of real time.
    fpsAccum_ += timeScale / scaledDeltaTime;
    ++fpsFrames_;
    if (!(gameTime - fpsLastSentTime_ > fpsUpdateTime_))
    {
        return;
    }
    const float mean = fpsAccum_ / static_cast<float>(fpsFrames_);
    // Reset before the checks below, so an unusable window is dropped whole and does not spoil the
    // next one.
    fpsAccum_ = 0;
    fpsFrames_ = 0;
    fpsLastSentTime_ = gameTime;
    // A window holding a frame of zero duration (paused) has an infinite or undefined mean.
    if (!std::isfinite(mean) || mean < 1.0f)
    {
        return;
    }
    const float rate =
        mean >= static_cast<float>(INT_MAX) ? static_cast<float>(INT_MAX) : std::trunc(mean);
    if (pendingStats_)
    {
        const std::string_view fpsId = IdAttribute(Stat::FPS);
        for (Metric& m : *pendingStats_)
        {
            if (m.id == fpsId && m.labels && *m.labels == fpsContext_)
            {
                // A waiting entry for this context is blended with the new window instead of
                // adding another: 60 then 30 gives 45, and a further 55 gives 50.
                m.value = (m.value + rate) / 2;
                return;
            }
        }
    }
    RecordStat(Stat::FPS, rate, fpsContext_);
}

}  // namespace Kv4
