#pragma once
// The profile's own commands on the stand-in server: the nickname, the tutorial gates, the
// ranking tables read from the records it holds, the advert rewards (each paid once), and promo
// codes redeemed from a table of its settings.

#include <cstdint>
#include <string>
#include <string_view>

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

// A credit the offerwall's provider reports for a player, signed with the key the provider
// shares with this server (the setting adCallbackKey).
struct OfferwallCredit
{
    std::string uid;
    std::string transactionId;
    std::int64_t amount = 0;
    std::string signature;
};
// Keeps a verified credit for the player's next "ad offerwall" claim, once per transaction.
// False for a bad signature or amount, an unknown player or a transaction already kept.
bool RecordOfferwallCredit(DatasetService& records, std::string_view callbackKey,
                           const OfferwallCredit& credit);
}  // namespace HoldoutServer::ProfileCommands
