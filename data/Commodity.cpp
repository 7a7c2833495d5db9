#include "data/Commodity.h"

#include <functional>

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
    const bool bothGadgets = IsGadgetType(a->productType()) && IsGadgetType(b->productType());
    if (!bothGadgets && a->productType() != ProductType::Rifle)
    {
        Kv4::Debug::LogErrorf("ERROR comparing Commodities: {0}: {1}", a->productID(), a->name());
    }
    return true;
}

}  // namespace Constants
