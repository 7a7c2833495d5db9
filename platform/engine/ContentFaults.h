#pragma once
// What the loaders of built-in content (scenes, templates, animator controllers, tables, text
// volumes) could not read, each with its file and line. Every fault is logged as an error
// when reported and kept (once) until the world is reset, so a program can refuse to play
// with damaged content.

#include <string>
#include <string_view>
#include <vector>

namespace Engine::ContentFaults
{
// Logs "[ERROR]<where>: <what>" and keeps the line; `where` names the file and, when known,
// the line ("scenes/Docks.scene line 12").
void Report(std::string_view where, std::string_view what);
// The kept lines (without the log level), oldest first; at most a few dozen are kept.
const std::vector<std::string>& All();
void Clear();
}  // namespace Engine::ContentFaults
