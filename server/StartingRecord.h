#pragma once
// The record a new player starts with: every section and key the game's profile reads on its
// first sync, with values that agree with the game's built-in tables (energy full, perks at the
// first perk table, no chapter played, so only the first chapter is open).

#include <cstdint>
#include <functional>

namespace HoldoutServer
{
class DatasetService;
class RecordEdit;
class ServerCore;

namespace StartingRecord
{
// Built-in table values the record follows (game_globals "max_energy"; the draw counts of the
// first perk table "pt_1").
inline constexpr std::int32_t kMaxEnergy = 30;
inline constexpr std::int32_t kFirstPerkTableDraws[] = {3, 3, 2, 2};
inline constexpr std::int64_t kStartingCash = 250;
inline constexpr std::int32_t kStartingGold = 5;
// Named after the platform the client runs on.
inline constexpr const char* kDeviceSection = "device_android";

// Writes the starting record; `nowMs` is the server's clock (the refill clocks start there).
void Fill(RecordEdit& record, std::int64_t nowMs);
// Makes every new player of the service start with it, and keeps the resume save of a run.
void Install(DatasetService& records, const ServerCore& core);
}  // namespace StartingRecord
}  // namespace HoldoutServer
