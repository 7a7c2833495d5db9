#pragma once
// The registry of the sniper's gadget series and of their basic (level 0) gadgets, filled at
// its step of the table load order, and the gadget lookups. The rifles of the same step belong
// to the game flow, which installs their reader here.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/Constants.h"
#include "data/GadgetData.h"
#include "foundation/Debug.h"

namespace Constants
{
class Sniper
{
public:
    Sniper() = delete;

    // Product id -> the level-0 gadget of each series.
    static inline DefDict<GadgetData> _gadgets;
    // Those basic gadgets, in series order.
    static inline DefList<GadgetData> gadgetList;
    static inline DefDict<GadgetSeries> gadgetSeries;

    // The rifle half of the step, run after the gadgets, and the basic rifles it read: they
    // join the commodity index after the basic gadgets. Empty until the game flow installs it.
    static inline std::function<void()> loadRifles;
    static inline DefList<Commodity> basicRifles;

    // Reads "gadgets" into new containers, then the rifles.
    static void Load();
};

// The level-0 record of each series under the series' product id, in series order; a series
// without one is logged with `missing` ("{0}": its product id) and left out.
template <class T, class Series, class TryGetBasic>
DefDict<T> BasicLevels(const DefDict<Series>& series, std::string_view missing,
                       TryGetBasic tryGetBasic)
{
    DefDict<T> basics;
    for (const auto& s : series.Values())
    {
        std::shared_ptr<T> basic;
        if (tryGetBasic(*s, basic) && basic)
        {
            basics.Add(s->ProductID, basic);
        }
        else
        {
            Kv4::Debug::LogErrorf(missing, s->ProductID);
        }
    }
    return basics;
}

// The series of a sniper gadget (nothing for any other product type or an unknown product).
std::shared_ptr<GadgetSeries> GetGadgetSeries(const GadgetData* gadget);
// The gadget of that level of the named series, the level clamped into the series; nothing,
// logged, when the series or the level is missing.
GadgetDataPtr FindGadget(std::string_view name, int level);

}  // namespace Constants
