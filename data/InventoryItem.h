#pragma once
// What the player holds of a commodity, as the player's record says, and the lookup through
// which commodities find it. The profile lives above the game data, so it installs itself as
// the inventory source when it is created.

#include <cstdint>
#include <memory>
#include <string_view>

#include "data/Commodity.h"

class InventoryItem
{
public:
    virtual ~InventoryItem() = default;
    virtual Constants::CommodityPtr commodity() const = 0;
    virtual std::int32_t amount() const = 0;
    virtual std::int32_t totalPurchased() const = 0;
    virtual std::int32_t totalConsumed() const = 0;

protected:
    InventoryItem() = default;
    InventoryItem(const InventoryItem&) = default;
    InventoryItem& operator=(const InventoryItem&) = default;
};

namespace Constants
{
class PlayerInventory
{
public:
    virtual ~PlayerInventory() = default;
    // The slot of the first held item with that product id and the item; 0 and nothing when
    // none holds it or the id is empty.
    virtual std::int32_t FindInventorySlot(std::string_view productId,
                                           std::shared_ptr<InventoryItem>& item) const = 0;

    // The player's inventory, or null before a profile exists.
    static PlayerInventory* Source() { return source_; }
    // Installs the source; a later call replaces it, null removes it.
    static void SetSource(PlayerInventory* source) { source_ = source; }

private:
    static inline PlayerInventory* source_ = nullptr;
};
}  // namespace Constants
