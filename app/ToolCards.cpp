/*
 * Sorts the tool screen's buttons by the words on their labels. Order first makes sure no card is
 * spinning, then judges the hand and compares it with those seen before, and last rebuilds the
 * caller's vector from the sorted cards, with the respins in front or left out. OrderUpgrade keeps
 * no state and only moves buttons within the vector.
 */
#include "app/ToolCards.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/MenuPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Selectables.h"

namespace
{
bool IsRespin(const std::string& label) { return label.rfind("Respin", 0) == 0; }

// An advert or a free offer costs nothing the player keeps; cash is what perks are bought with.
bool CostsNothing(const std::string& label)
{
    return label.find("advert") != std::string::npos || label.find("free") != std::string::npos;
}

// How much a card whose label reads `label` helps: lower helps more; kPoor and above add
// little.
constexpr int kPoor = 4;

// The rank is the index of the first wanted word found, so a label with both "Van health" and
// "damage" gets 0, not 3. "Pick" alone gives 4 and no match gives 5, both poor.
int Rank(const std::string& label)
{
    // A big zombie's barrel takes more than the van's health: the van first.
    static constexpr std::array<std::string_view, 5> kWanted{
        "Van health", "van repairs", "Every hit explodes", "damage", "Pick"};
    int i = 0;
    while (i < static_cast<int>(kWanted.size()) &&
           label.find(kWanted[static_cast<std::size_t>(i)]) == std::string::npos)
    {
        ++i;
    }
    return i;
}
}  // namespace

bool ToolCards::Order(std::vector<UI::Button*>& buttons)
{
    bool poor = true;
    std::string hand;
    for (const UI::Button* button : buttons)
    {
        const std::string label = Headless::ButtonLabel(*button);
        const bool shown = button->gameObject()->activeInHierarchy();
        // Returns before the vector or the remembered hand is changed, so the next look starts
        // afresh.
        if (shown && !button->IsInteractable() && label.find("Pick") != std::string::npos)
        {
            return false;
        }
        if (!IsRespin(label) && Rank(label) < kPoor)
        {
            poor = false;
        }
        if (shown && !IsRespin(label))
        {
            hand += label + "\n";
        }
    }
    // Only a change of hand is looked up. Otherwise a hand still on screen at the second look
    // would find itself in dealt_ and pass for one dealt again.
    if (hand != shown_)
    {
        shown_ = hand;
        // The insert fails for a known hand: A, then an empty screen, then A again sets the flag.
        // Empty hands are not recorded.
        dealtAgain_ = !hand.empty() && !dealt_.insert(hand).second;
    }
    std::vector<UI::Button*> respins;
    std::vector<UI::Button*> cards;
    for (UI::Button* button : buttons)
    {
        (IsRespin(Headless::ButtonLabel(*button)) ? respins : cards).push_back(button);
    }
    // Stable, so equal cards keep their screen order: ranks 3, 0, 3 become 0, then the two 3s as
    // shown.
    std::stable_sort(cards.begin(), cards.end(), [](const UI::Button* a, const UI::Button* b)
                     { return Rank(Headless::ButtonLabel(*a)) < Rank(Headless::ButtonLabel(*b)); });
    std::stable_partition(respins.begin(), respins.end(), [](const UI::Button* b)
                          { return CostsNothing(Headless::ButtonLabel(*b)); });
    buttons.clear();
    if (poor && !dealtAgain_)
    {
        buttons = respins;
    }
    buttons.insert(buttons.end(), cards.begin(), cards.end());
    return true;
}

void ToolCards::OrderUpgrade(std::vector<UI::Button*>& buttons)
{
    // Buttons that don't match keep their order behind the matches, and none is dropped.
    std::stable_partition(buttons.begin(), buttons.end(),
                          [](const UI::Button* b)
                          {
                              const std::string label = Headless::ButtonLabel(*b);
                              return label.rfind("Upgrade", 0) == 0 && CostsNothing(label);
                          });
}
