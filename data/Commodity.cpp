/*
 * Compares commodities by product id and finds how many of one the player holds. Equals and
 * GetHashCode both rest on productID alone, so equal commodities hash alike; the static Equal also
 * accepts nulls. The inventory queries go through PlayerInventory::Source and give null or 0 when
 * there is no inventory.
 */
#include "data/Commodity.h"

#include <functional>

#include "data/InventoryItem.h"
#include "foundation/Debug.h"

namespace Constants
{
bool IsGadgetType(ProductType type)
{
    return type == ProductType::AnyGadget || type == ProductType::SniperGadget ||
           type == ProductType::ThiefGadget;
}

bool Commodity::Equals(const Commodity* other) const
{
    return other != nullptr && other->productID() == productID();
}

std::size_t Commodity::GetHashCode() const
{
    return std::hash<std::string>{}(productID());
}

bool Commodity::Equal(const Commodity* a, const Commodity* b)
{
    if (a == b)
    {
        return true;
    }
    if (a == nullptr || b == nullptr)
    {
        return false;
    }
    if (a->productID() != b->productID())
    {
        return false;
    }
    // The ids already match, so the answer is true either way; this only logs a match whose types
    // are neither both gadgets nor, for a, a rifle.
    const bool bothGadgets = IsGadgetType(a->productType()) && IsGadgetType(b->productType());
    if (!bothGadgets && a->productType() != ProductType::Rifle)
    {
        Kv4::Debug::LogErrorf("ERROR comparing Commodities: {0}: {1}", a->productID(), a->name());
    }
    return true;
}

std::shared_ptr<InventoryItem> Commodity::GetPlayerInventoryItem() const
{
    std::shared_ptr<InventoryItem> item;
    if (const PlayerInventory* inventory = PlayerInventory::Source())
    {
        inventory->FindInventorySlot(productID(), item);
    }
    return item;
}

std::int32_t Commodity::GetPlayerInventoryItemCount() const
{
    const std::shared_ptr<InventoryItem> item = GetPlayerInventoryItem();
    return item ? item->amount() : 0;
}

}  // namespace Constants
