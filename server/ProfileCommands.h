#pragma once
// The profile's own commands on the stand-in server: the nickname, the ranking tables read
// from the records it holds, the advert rewards (each paid once), and promo codes redeemed
// from a table of its settings.

#include "server/EconomyRules.h"

namespace HoldoutServer::ProfileCommands
{
inline constexpr const char* kErrInvalidName = "INVALID_NAME";

void Install(DatasetService& records);
}  // namespace HoldoutServer::ProfileCommands
