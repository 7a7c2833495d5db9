/*
 * Fills the gadget registries from the "gadgets" table and answers lookups against them. Load
 * builds both dictionaries as locals before moving them into the shared statics, then runs the
 * rifle hook last. The two lookup functions read `Sniper::gadgetSeries`, so Load has to come
 * first.
 */
#include "data/Sniper.h"

#include <algorithm>

#include "foundation/Debug.h"

namespace Constants
{
void Sniper::Load()
{
    auto series = GadgetSeries::LoadGadgets("gadgets");
    auto basics = BasicLevels<GadgetData>(series, "{0} could not find basic gadget",
                                          [](const GadgetSeries& s, GadgetDataPtr& g)
                                          { return s.TryGetGadget(0, g); });
    gadgetSeries = std::move(series);
    _gadgets = std::move(basics);
    gadgetList = _gadgets.Values();
    if (loadRifles)
    {
        loadRifles();
    }
}

std::shared_ptr<GadgetSeries> GetGadgetSeries(const GadgetData* gadget)
{
    if (gadget == nullptr || gadget->productType() != ProductType::SniperGadget)
    {
        return nullptr;
    }
    return Sniper::gadgetSeries.Find(gadget->productID());
}

GadgetDataPtr FindGadget(std::string_view name, int level)
{
    const auto series = Sniper::gadgetSeries.Find(name);
    if (!series)
    {
        Kv4::Debug::LogErrorf("Could not find gadget series {0}", std::string(name));
        return nullptr;
    }
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires low <=
    // high. With 5 levels, 9 becomes 4 and -2 becomes 0.
    const int clamped = std::clamp(level, 0, std::max(0, series->NumLevels() - 1));
    GadgetDataPtr gadget;
    if (!series->TryGetGadget(clamped, gadget))
    {
        Kv4::Debug::LogErrorf("Could not find gadget level {0} in series {1}", clamped,
                              std::string(name));
        return nullptr;
    }
    return gadget;
}

}  // namespace Constants
