#pragma once
// The stand-in server's commands of the outside services: the player's consent ("gdpr"), the
// move of a player to another of the records they own ("kv4gettoken", "kv4setdefgcid") and
// the house adverts' reports ("house ad seen", "opened", "first shown", "converted").
//
// A record's owner is the games-service player the server verified for it (section "account",
// key "owner", server-owned): a token is only ever handed out for a record with the same owner
// as the record asking, so no client can take over a record by naming its id.

#include "server/EconomyRules.h"

namespace HoldoutServer
{
class ServerCore;
}

namespace HoldoutServer::CommerceCommands
{
inline constexpr const char* kAccountSection = "account";
inline constexpr const char* kOwnerKey = "owner";
inline constexpr const char* kHouseAdsSection = "houseAds";
inline constexpr const char* kErrUnknownUser = "ERR_UNKNOWN_USER";
inline constexpr const char* kErrNotYourAccount = "ERR_NOT_YOUR_ACCOUNT";
inline constexpr const char* kErrBadConsent = "ERR_BAD_CONSENT";
inline constexpr const char* kErrUnknownHouseAd = "ERR_UNKNOWN_HOUSE_AD";

// The core (for its clock) must outlive the service.
void Install(DatasetService& records, const ServerCore& core);
}  // namespace HoldoutServer::CommerceCommands
