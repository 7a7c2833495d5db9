#pragma once
// The analytics service as the game sends to it: named events with typed parameters in the
// order they were added. Headless there is no collector to upload to; the service keeps the
// events sent since the world was last reset, oldest first, so tests and tools read them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Analytics
{
using Value = std::variant<std::int32_t, std::int64_t, float, std::string>;

struct Event
{
    std::string name;
    std::vector<std::pair<std::string, Value>> parameters;

    Event& Add(std::string key, Value value)
    {
        parameters.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    // The first parameter of that name, or null.
    const Value* Find(std::string_view key) const;
};

class Service
{
public:
    // The oldest events are dropped beyond this many.
    static constexpr std::size_t kMaxKept = 4096;

    static void Send(Event event);
    static const std::vector<Event>& sent();
    static void Clear();
};

}  // namespace Analytics
