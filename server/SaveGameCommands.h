#pragma once
// The stand-in server's side of the resume save: "save game data" keeps the run the client
// sends in the player's section "saveGameData", "clear save game data" removes the section.

#include <cstddef>

namespace HoldoutServer
{
class DatasetService;

namespace SaveGameCommands
{
// The longest record text kept; a save is a few hundred bytes.
inline constexpr std::size_t kMaxRecordText = 16 * 1024;
inline constexpr const char* kSection = "saveGameData";

// Registers both commands with the record service.
void Install(DatasetService& records);
}  // namespace SaveGameCommands
}  // namespace HoldoutServer
