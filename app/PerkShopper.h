#pragma once
// Between chapters the scripted player spends its cash on perks, as a person who wants the next
// chapter won would: every perk makes the rifle or the van stronger. Through the menu only: it
// taps Perks in the navigation bar, draws for cash while the price shown is within the cash the
// top bar shows (each draw's callout tapped away), and taps Play to go back.

#include <cstdint>

#include "app/MenuPlayer.h"

class PerkShopper
{
public:
    explicit PerkShopper(MenuPlayer& hands) : hands_(hands) {}

    // Looks at the menu and taps; call once before each world step. True once it is back on
    // the Play screen with nothing more it would buy.
    bool Step();
    int draws() const { return draws_; }

private:
    enum class Phase : std::uint8_t
    {
        ToPerks,
        Drawing,
        Back,
        Done,
    };
    MenuPlayer& hands_;
    Phase phase_ = Phase::ToPerks;
    int draws_ = 0;
};
