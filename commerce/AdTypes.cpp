/*
 * Gives advert kinds and states their text names, with "Unknown" for a value outside the table,
 * and runs a list of numbered state handlers. Handlers are held by shared pointer, so the snapshot
 * taken for a run shares them and keeps one alive even if it removes itself while executing.
 */
#include "commerce/AdTypes.h"

#include <algorithm>

namespace Ads
{
std::string_view AdTypeName(AdType type)
{
    // The order must match the enum's values, since the value is the index.
    static constexpr std::array<std::string_view, 4> kNames = {"RewardedVideo", "Interstitial",
                                                               "Offerwall", "Banner"};
    const auto i = static_cast<std::size_t>(type);
    return i < kNames.size() ? kNames[i] : "Unknown";
}

std::string_view AdStateName(AdState state)
{
    static constexpr std::array<std::string_view, 4> kNames = {"Open", "Closed", "Failed",
                                                               "InterstitialReady"};
    const auto i = static_cast<std::size_t>(state);
    return i < kNames.size() ? kNames[i] : "Unknown";
}

int AdStateCallback::Add(Handler handler)
{
    if (!handler)
    {
        return 0;
    }
    // Ids start at 1 and are not handed out again after Remove or Set, so 0 can stand for no
    // handler.
    handlers_.emplace_back(++nextId_, std::make_shared<Handler>(std::move(handler)));
    return nextId_;
}

void AdStateCallback::Remove(int id)
{
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

int AdStateCallback::Set(Handler handler)
{
    handlers_.clear();
    return Add(std::move(handler));
}

void AdStateCallback::operator()(AdState state, const std::string& placementId)
{
    // A copy, so handlers can change the list; each is checked before it runs.
    const auto run = handlers_;
    for (const auto& [id, handler] : run)
    {
        const bool stillThere = std::any_of(handlers_.begin(), handlers_.end(),
                                            [id = id](const auto& h) { return h.first == id; });
        if (stillThere)
        {
            (*handler)(state, placementId);
        }
    }
}
}  // namespace Ads
