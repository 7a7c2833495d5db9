#pragma once
// The scripted player's visit to the store, once the Perks screen has sent it there for cash:
// it watches the advert of the free-cash cell when the cell is not cooling down, waits for the
// cash to arrive (or the store's error, which it acknowledges), prints the purchase and taps
// Perks in the navigation bar to go back.

#include <cstdint>
#include <string>

#include "app/MenuPlayer.h"

class StoreShopper
{
public:
    explicit StoreShopper(MenuPlayer& hands) : hands_(hands) {}

    // One look at the store and at most one tap; true once it has asked for the Perks screen.
    bool Step();
    int purchases() const { return purchases_; }

private:
    enum class Phase : std::uint8_t
    {
        Look,
        Confirm,
        Watch,
        Leave,
    };
    MenuPlayer& hands_;
    Phase phase_ = Phase::Look;
    std::int64_t cashBefore_ = 0;
    std::string item_;
    float waited_ = 0;
    int purchases_ = 0;
};
