#pragma once
// Between chapters the scripted player spends what it has where it makes the next chapter
// likelier to be won, as a person would, through the menu only. Every perk makes the rifle or
// the van stronger: on the Perks screen it reads what each open cell of the current table
// gives (its details popup) and chooses the one that helps most while its gold reaches the
// price of a chosen perk, then draws for cash while the price shown is within its cash. When
// the cash falls short of a draw, it takes the screen's offer of the store once and watches
// the free-cash advert there when it is not cooling down (the gold and cash packs are left:
// gold buys more as chosen perks, and real money is not the player's to spend). One line is
// printed per purchase.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuPlayer.h"
#include "app/StoreShopper.h"

class PerkShopper
{
public:
    explicit PerkShopper(MenuPlayer& hands) : hands_(hands), store_(hands) {}

    // Looks at the menu and taps; call once before each world step. True once it is back on
    // the Play screen with nothing more it would buy.
    bool Step();
    int purchases() const { return purchases_ + store_.purchases(); }

    // How much a perk whose details read `text` helps the next chapter: lower helps more.
    static int Rank(const std::string& text);

private:
    enum class Phase : std::uint8_t
    {
        ToPerks,
        OnPerks,
        Survey,
        Choose,
        AskStore,
        InStore,
        Back,
        Done,
    };
    struct Cell
    {
        std::size_t button = 0;  // the cell's place among the screen's buttons
        std::string text;        // what its details popup reads
        bool buyable = false;    // the popup offers it for gold
    };

    void OnPerks(const Engine::GameObject& screen);
    void Survey(const Engine::GameObject& screen);
    bool Callout(const Engine::GameObject& screen);

    MenuPlayer& hands_;
    StoreShopper store_;
    Phase phase_ = Phase::ToPerks;
    int purchases_ = 0;
    std::string pending_;  // the price of the perk bought, printed with the perk it brings
    std::string calloutSeen_;  // the callout's text once it has been read
    bool goldDone_ = false;
    bool storeVisited_ = false;
    std::vector<Cell> cells_;
    std::size_t next_ = 0;  // the cell to look at next, then the one chosen
};
