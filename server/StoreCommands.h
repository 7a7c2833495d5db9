#pragma once
// The store's commands of the player's record: buying a store item for an in-game currency, an
// advert or nothing ("buy sku"), and the two steps of a real-money purchase ("kv4 iap begin"
// names it, "kv4 iap finish" validates the store's receipt and grants it once).

#include "server/EconomyRules.h"

namespace HoldoutServer::StoreCommands
{
inline constexpr const char* kErrUnknownSku = "ERR_UNKNOWN_SKU";
inline constexpr const char* kErrCoolingDown = "ERR_SKU_COOLING_DOWN";
inline constexpr const char* kErrCannotAfford = "ERR_CANNOT_AFFORD";
inline constexpr const char* kErrBadReceipt = "ERR_RECEIPT_INVALID";
inline constexpr const char* kErrNoPurchase = "ERR_NO_OPEN_PURCHASE";
// No table prices a gadget, so none can be unlocked with "unlock gadget".
inline constexpr const char* kErrNotForSale = "ERR_NOT_FOR_SALE";

// Registers the commands; the key receipts are checked with is the server's setting (tests
// give it in `receiptKey`, which wins when not empty).
void Install(DatasetService& records, const EconomyRules::ContextPtr& context,
             std::string receiptKey = {});
}  // namespace HoldoutServer::StoreCommands
