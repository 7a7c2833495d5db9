#pragma once
// The attribution and analytics service as the game sends to it: named events with typed
// parameters in the order they were added. The service starts outside the game and says when
// it is initialised, on a later frame. Headless there is no collector to upload to: each event
// it receives is written at once as one JSON line to its events file (so a run's events can be
// read, and a process killed later loses none of them), and kept in memory since the world was
// last reset, oldest first, for tests and tools.

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
    // The oldest events are dropped from memory beyond this many (the file keeps them all).
    static constexpr std::size_t kMaxKept = 4096;

    // Starts the service; it reports initialised after `frames` frames. With an events file,
    // every event received from then on is appended to it as {"event":..,"params":{..}}.
    static void Start(std::filesystem::path eventsFile = {}, int frames = 1);
    static bool IsInitialised();
    static const std::filesystem::path& eventsFile();

    static void Send(Event event);
    static const std::vector<Event>& sent();
    static void Clear();

    // One event as the JSON line the service writes (without the line end).
    static std::string ToJsonLine(const Event& event);
};

}  // namespace Analytics
