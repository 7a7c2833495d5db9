#pragma once
// The base of everything the player can be granted or sold (gadgets, rifles, masks, suit
// colours, store SKUs), identified by product id, with the product and payment kinds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class InventoryItem;

namespace Constants
{
enum class ProductType : std::int32_t
{
    AnyGadget = 0,
    SniperGadget = 1,
    ThiefGadget = 2,
    Bag = 3,
    Rifle = 4,
    Mask = 5,
    Avatar = 6,
    Gold = 7,
    Cash = 8,
    Gacha = 9,
    Title = 10,
    Misc = 11,
    LootSafe = 12,
    SuitColour = 13,
    RemoveAds = 14,
};

enum class PaymentModel : std::int32_t
{
    Free = 0,
    Cash = 1,
    Gold = 2,
    Perkoin = 3,
    Energy = 4,
    IAP = 5,
    WatchAd = 6,
};

enum class BundleType : std::int32_t
{
    InitialItem = 0,
    Gadget = 1,
    Bag = 2,
    Rifle = 3,
    RifleUpgrade = 4,
    BagUpgrade = 5,
    Vanity = 6,
    Mod = 7,
    Currency = 8,
};

// Anything shown in the store.
class IStockItem
{
public:
    virtual ~IStockItem() = default;
    virtual std::string productID() const = 0;
    virtual std::string name() const = 0;
    virtual std::string description() const = 0;

protected:
    IStockItem() = default;
    IStockItem(const IStockItem&) = default;
    IStockItem& operator=(const IStockItem&) = default;
};

class Commodity : public IStockItem
{
public:
    // Equal when `other` is a commodity with the same product id.
    virtual bool Equals(const Commodity* other) const;
    virtual std::size_t GetHashCode() const;

    std::string productID() const override = 0;
    virtual bool available() const = 0;
    std::string name() const override = 0;
    virtual ProductType productType() const = 0;
    virtual std::string icon() const = 0;
    std::string description() const override = 0;

    // The equality operator of commodities: the same object or both missing are equal, one
    // missing is unequal, otherwise the product ids decide. Two equal commodities that are
    // not both gadgets log a comparison error unless `a` is a rifle.
    static bool Equal(const Commodity* a, const Commodity* b);
    static bool NotEqual(const Commodity* a, const Commodity* b) { return !Equal(a, b); }

    // The player's inventory slot holding a commodity with this product id, or nothing
    // (also before the player's profile exists).
    std::shared_ptr<InventoryItem> GetPlayerInventoryItem() const;
    // That slot's amount; 0 when none.
    std::int32_t GetPlayerInventoryItemCount() const;

protected:
    Commodity() = default;
    Commodity(const Commodity&) = default;
    Commodity& operator=(const Commodity&) = default;
};

using CommodityPtr = std::shared_ptr<Commodity>;

// The kinds that count as gadgets when commodities are compared.
bool IsGadgetType(ProductType type);

}  // namespace Constants
