#pragma once
// The profile's own commands on the stand-in server: the nickname, the tutorial gates, the
// ranking tables read from the records it holds, the advert rewards (each paid once), and promo
// codes redeemed from a table of its settings.

#include "server/EconomyRules.h"

namespace HoldoutServer
{
class ServerCore;
}

namespace HoldoutServer::ProfileCommands
{
inline constexpr const char* kErrInvalidName = "INVALID_NAME";
inline constexpr const char* kErrUnknownTable = "ERR_UNKNOWN_TABLE";
// The section holding the cleared tutorial gates ("clearedB", one bit per gate).
inline constexpr const char* kTutorialsSection = "tutorials";
inline constexpr int kTutorialGateBits = 32;

// The core (for its clock) must outlive the service.
void Install(DatasetService& records, const ServerCore& core);
}  // namespace HoldoutServer::ProfileCommands
