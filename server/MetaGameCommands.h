#pragma once
// The meta-game commands of the player's record beyond the run: perk draws from the perk
// tables, the missions (active slots, their statistics, points, ranks and titles) and the Zindle
// prize campaign. What the player owns of them is the server's: a client cannot set its perks,
// missions or campaigns.

#include "server/EconomyRules.h"

namespace HoldoutServer
{
class DatasetService;

namespace MetaGameCommands
{
inline constexpr std::size_t kMissionSlots = 3;

// Registers the commands and a new player's perks and missions.
void Install(DatasetService& records, const EconomyRules::ContextPtr& context);
// Fills empty mission slots and brings the active missions' statistics up to the record's
// counters; a mission that reaches its target is marked completed and pays its cash and
// points, once.
void UpdateMissions(const EconomyRules::Context& ctx, RecordEdit& r);
// A new run: the missions of one run start counting from here.
void BeginRunMissions(const EconomyRules::Context& ctx, RecordEdit& r);
}  // namespace MetaGameCommands

}  // namespace HoldoutServer
