#pragma once
// The economy commands of the player's record on the stand-in server: run begin and end,
// continues, cooldown resets, double cash, energy, passive income, ad boosts, tool offers and
// the wheel, all decided from the built-in tables and the record on the server's clock.

#include "server/EconomyRules.h"

namespace HoldoutServer
{
class DatasetService;
class ServerCore;

namespace EconomyCommands
{
// Registers every economy command of the player's record; the core must outlive the service.
void Install(DatasetService& records, const ServerCore& core);
// Registers with tables given (tests change them).
void Install(DatasetService& records, EconomyRules::ContextPtr context);
void InstallRunCommands(DatasetService& records, const EconomyRules::ContextPtr& context);
void InstallRewardCommands(DatasetService& records, const EconomyRules::ContextPtr& context);
}  // namespace EconomyCommands

}  // namespace HoldoutServer
