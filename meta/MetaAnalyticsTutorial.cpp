/*
 * Builds and sends the analytics events for tutorial progress. The gate start and gate cleared
 * reports share a helper that attaches the gate's name and order number, and both send nothing for
 * gate -1. The UI report carries only the element's name.
 */
#include <cmath>
#include <limits>

#include "meta/MetaAnalytics.h"
#include "platform/analytics/Analytics.h"

namespace
{
constexpr std::int32_t kGateNone = -1;

Analytics::Event GateEvent(const char* name, std::int32_t gate, std::string_view gateName)
{
    Analytics::Event e{name, {}};
    e.Add("tutorialGate", std::string(gateName))
        .Add("tutorialOrder", MetaAnalytics::GetTutorialGateOrder(gate));
    return e;
}
}  // namespace

std::int32_t MetaAnalytics::GetTutorialGateOrder(std::int32_t gate)
{
    switch (gate)
    {
        // Gate 1 gets the largest 32-bit value, so it orders after gates 2, 3 and 4; -1 and other
        // numbers give 0.
        case 1:
            return std::numeric_limits<std::int32_t>::max();
        case 2:
            return 100;
        case 3:
            return 200;
        case 4:
            return 300;
        default:
            return 0;
    }
}

void MetaAnalytics::ReportTutorialGateStart(std::int32_t gate, std::string_view gateName)
{
    if (gate != kGateNone)
    {
        Analytics::Service::Send(GateEvent("tutorialStart", gate, gateName));
    }
}

void MetaAnalytics::ReportTutorialGateCleared(std::int32_t gate, std::string_view gateName,
                                              float elapsedSeconds)
{
    if (gate == kGateNone)
    {
        return;
    }
    Analytics::Event e = GateEvent("tutorialEnd", gate, gateName);
    // Rounds to the nearest millisecond instead of truncating, so 1.2346 seconds is sent as 1235.
    e.Add("duration", static_cast<std::int32_t>(std::lround(elapsedSeconds * 1000.0f)));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportTutorialUseUI(std::string_view uiElement)
{
    Analytics::Event e{"tutorialEvent", {}};
    e.Add("UIName", std::string(uiElement));
    Analytics::Service::Send(std::move(e));
}
