#include "platform/analytics/Analytics.h"

#include "platform/engine/FrameSystems.h"

namespace Analytics
{
namespace
{
std::vector<Event>& Sent()
{
    static std::vector<Event> sent;
    static const int reset = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] {}, [] { sent.clear(); });
    (void)reset;
    return sent;
}
}  // namespace

const Value* Event::Find(std::string_view key) const
{
    for (const auto& [name, value] : parameters)
    {
        if (name == key)
        {
            return &value;
        }
    }
    return nullptr;
}

void Service::Send(Event event)
{
    std::vector<Event>& sent = Sent();
    if (sent.size() >= kMaxKept)
    {
        sent.erase(sent.begin());
    }
    sent.push_back(std::move(event));
}

const std::vector<Event>& Service::sent()
{
    return Sent();
}

void Service::Clear()
{
    Sent().clear();
}

}  // namespace Analytics
