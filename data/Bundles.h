#pragma once
// Store bundles of table "product_bundles" (named packages of commodities with a quantity and
// a level each), their promotions with a discount between two dates, and the cool-down
// buy-out record, with the bundle lookups.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "foundation/DateTime.h"

namespace Constants
{
struct BundleContents
{
    std::int32_t quantity = 0;
    std::int32_t level = 0;
};

class ProductBundle : public IStockItem
{
public:
    explicit ProductBundle(std::string id) : _id(std::move(id)) {}

    std::string productID() const override { return _id; }
    // The text of the bundle's key in its name (description) volume; with either missing, a
    // logged error and a general store text.
    std::string name() const override;
    std::string description() const override;
    // The bundle's own icon, else its first commodity's, else nothing.
    std::string icon() const;

    BundleType category() const { return _category; }
    bool available() const { return _available; }
    const std::string& textKey() const { return _textKey; }
    const std::string& nameVolume() const { return _nameVolume; }
    const std::string& descriptionVolume() const { return _descriptionVolume; }
    // Commodities in the order they were first added.
    const std::vector<std::pair<CommodityPtr, BundleContents>>& contents() const
    {
        return _contents;
    }

    // The discount of the bundle's promotion while it is active, else 0.
    float Discount() const;
    std::int32_t GetQuantity(const Commodity* commodity) const;
    std::int32_t GetLevel(const Commodity* commodity) const;
    std::string CreateMultiplicityString(const Commodity* commodity) const;

    template <class T>
    std::shared_ptr<T> FindFirstCommodity() const
    {
        for (const auto& [c, _] : _contents)
        {
            if (auto t = std::dynamic_pointer_cast<T>(c))
            {
                return t;
            }
        }
        return nullptr;
    }

    // Reads one cell of a bundle row and answers the row's current commodity after it.
    CommodityPtr Initialise(CommodityPtr currentCommodity, const std::string& column,
                            Kv4::ParseCsv& csv);

private:
    const BundleContents* Find(const Commodity* commodity) const;
    BundleContents& Entry(const CommodityPtr& commodity);

    std::string _id;
    BundleType _category = BundleType::InitialItem;
    bool _available = false;
    std::vector<std::pair<CommodityPtr, BundleContents>> _contents;
    std::string _icon;
    std::string _nameVolume;
    std::string _descriptionVolume;
    std::string _textKey;
};

using ProductBundlePtr = std::shared_ptr<ProductBundle>;

class ProductPromo : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;
    // The flag is set and Begin <= now < End on the server-synchronised UTC clock.
    bool Active() const;
    std::string ToString() const;

    std::string ID;
    Kv4::DateTime Begin;
    Kv4::DateTime End;
    float Discount = 0;
    bool _activeFlag = false;
};

class CooldownBuyout : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;

    std::int32_t Level = 0;
    std::int32_t CommonCost = 0;
    std::int32_t RareCost = 0;
    std::int32_t EpicCost = 0;
};

// Bundle id -> bundle, in registration order.
inline DefDict<ProductBundle> ProductBundles;
// The same bundles grouped by category.
inline std::map<BundleType, DefList<ProductBundle>> SortedProductBundles;
// Bundle id -> promotion; empty until LoadProductPromos runs.
inline DefDict<ProductPromo> _productPromos;

void LoadProductBundles();
void LoadProductPromos();
ProductBundlePtr FetchBundle(std::string_view productId);
// The bundles of a category, or nothing.
const DefList<ProductBundle>* FindBundles(BundleType category);
// The bundles of a category holding exactly one commodity, that commodity's product id being
// the given one's.
DefList<ProductBundle> FindExclusiveBundles(BundleType category, const Commodity* commodity);

bool TryParseBundleType(std::string_view text, BundleType& out);

}  // namespace Constants
