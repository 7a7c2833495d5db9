/*
 * Subscribes to the engine console for its lifetime and copies each line it is handed into a
 * public list, which the query methods scan from the start. The destructor unsubscribes first,
 * then turns quiet mode off outright instead of restoring an earlier setting.
 */
#pragma once
// Records every console line written while it lives and keeps the test output quiet.

#include <string>
#include <vector>

#include "platform/engine/Console.h"

namespace TestSupport
{
class ConsoleRecorder
{
public:
    ConsoleRecorder()
    {
        Engine::Console::SetQuiet(true);
        id_ = Engine::Console::Subscribe([this](const Engine::ConsoleLine& l) { lines.push_back(l); });
    }
    ~ConsoleRecorder()
    {
        Engine::Console::Unsubscribe(id_);
        Engine::Console::SetQuiet(false);
    }
    // The subscribed callback captures this object's address and the destructor gives up the
    // subscription, so a copy would record nothing itself and would unsubscribe the original's id.
    ConsoleRecorder(const ConsoleRecorder&) = delete;
    ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& l : lines)
        {
            out.push_back(l.text);
        }
        return out;
    }
    // Whether some line at `level` contains `fragment`.
    bool Contains(Engine::LogLevel level, const std::string& fragment) const
    {
        for (const auto& l : lines)
        {
            if (l.level == level && l.text.find(fragment) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
    bool ContainsError(const std::string& fragment) const
    {
        return Contains(Engine::LogLevel::Error, fragment);
    }

    std::vector<Engine::ConsoleLine> lines;

private:
    Engine::Console::Subscription id_ = 0;
};

}  // namespace TestSupport
