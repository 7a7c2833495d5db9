/*
 * Takes named events, appends each to a file as a line of JSON and keeps the latest ones in
 * memory. Start opens the file and sets a countdown; a frame callback, registered on the first use
 * of Get, runs it down until the service counts as initialised. Send does not wait for that, and
 * without an open file it only keeps the event. The reset callback returns the shared State to its
 * initial values, so Start can be called anew.
 */
#include "platform/analytics/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/json/Json.h"

namespace Analytics
{
namespace
{
struct State
{
    std::vector<Event> sent;
    bool started = false;
    int framesToInit = 0;
    bool initialised = false;
    std::filesystem::path file;
    // -1 means that no file is open, and WriteLine then does nothing.
    int fd = -1;
    bool reportedWriteError = false;

    void CloseFile()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
        fd = -1;
    }
};

State& Get()
{
    static State state;
    static const int step = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0,
        []
        {
            State& s = Get();
            // Counts only after Start: with 2 frames the count goes to 1, then 0, and the second
            // step sets the flag.
            if (s.started && !s.initialised && --s.framesToInit <= 0)
            {
                s.initialised = true;
            }
        },
        []
        {
            State& s = Get();
            // State has no destructor to close the descriptor, so it is closed before the
            // assignment overwrites it.
            s.CloseFile();
            s = State{};
        });
    (void)step;
    return state;
}

void ReportWriteError(State& s, const std::string& what)
{
    // Logged once until the next reset, or a full disk would add an error for each event. Callers
    // come here straight after the failing call, as errno is read below.
    if (!s.reportedWriteError)
    {
        s.reportedWriteError = true;
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Analytics: " + what + " " + s.file.string() + ": " +
                                   std::strerror(errno));
    }
}

void OpenFile(State& s)
{
    std::error_code ec;
    // The error is ignored because open then fails and reports the reason.
    std::filesystem::create_directories(s.file.parent_path(), ec);
    s.fd = ::open(s.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (s.fd < 0)
    {
        ReportWriteError(s, "cannot open");
    }
}

// One write per line on an append-only descriptor: a process killed at any moment leaves
// whole lines only.
void WriteLine(State& s, const Event& event)
{
    if (s.fd < 0)
    {
        return;
    }
    const std::string line = Service::ToJsonLine(event) + "\n";
    std::size_t done = 0;
    // write may accept only part of the line or be interrupted by a signal; the loop sends what is
    // left.
    while (done < line.size())
    {
        const ssize_t n = ::write(s.fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            ReportWriteError(s, "cannot write");
            return;
        }
        done += static_cast<std::size_t>(n);
    }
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

void Service::Start(std::filesystem::path eventsFile, int frames)
{
    State& s = Get();
    if (s.started)
    {
        return;
    }
    s.started = true;
    s.framesToInit = frames;
    s.initialised = frames <= 0;
    s.file = std::move(eventsFile);
    if (!s.file.empty())
    {
        OpenFile(s);
    }
}

bool Service::IsInitialised()
{
    return Get().initialised;
}

const std::filesystem::path& Service::eventsFile()
{
    return Get().file;
}

void Service::Send(Event event)
{
    State& s = Get();
    // Written first, because the event is moved into the list below.
    WriteLine(s, event);
    if (s.sent.size() >= kMaxKept)
    {
        s.sent.erase(s.sent.begin());
    }
    s.sent.push_back(std::move(event));
}

const std::vector<Event>& Service::sent()
{
    return Get().sent;
}

void Service::Clear()
{
    Get().sent.clear();
}

std::string Service::ToJsonLine(const Event& event)
{
    Json::Value params = Json::Value::MakeObject();
    for (const auto& [key, value] : event.parameters)
    {
        std::visit(
            [&params, &key](const auto& v)
            {
                using T = std::decay_t<decltype(v)>;
                // Both integer widths go out as 64 bits and a float as a double; the remaining
                // alternative is the string.
                if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                {
                    params.Set(key, Json::Value(static_cast<std::int64_t>(v)));
                }
                else if constexpr (std::is_same_v<T, float>)
                {
                    params.Set(key, Json::Value(static_cast<double>(v)));
                }
                else
                {
                    params.Set(key, Json::Value(v));
                }
            },
            value);
    }
    Json::Value line = Json::Value::MakeObject();
    line.Set("event", Json::Value(event.name));
    line.Set("params", std::move(params));
    return Json::Serialize(line);
}

}  // namespace Analytics
