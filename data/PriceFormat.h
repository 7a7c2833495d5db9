#pragma once
// Balance and price texts: an amount abbreviated by the wording of volume "general_text"
// (999, 1K, 1.5K, 12.3K, ...), and prices in rich text with the currency's sprite and colour.

#include <cstdint>
#include <string>

#include "data/Commodity.h"
#include "data/TableCells.h"

namespace Constants
{
// The balance key of volume "general_text" and the value its text is formatted with.
struct BalanceText
{
    const char* key;
    float value;
};
BalanceText ChooseBalanceText(std::int64_t amount);

// The abbreviated balance.
std::string FormatCurrency(std::int64_t amount);
// The price with the currency's sprite and colour.
std::string FormatCurrency(std::int64_t amount, PaymentModel paymentModel,
                           const Colour& fixedColour);
// The price with colour and no sprite.
std::string FormatCurrencyNoIcon(std::int32_t amount, PaymentModel paymentModel,
                                 const Colour& fixedColour);

// Eight upper-case hexadecimal digits RRGGBBAA, each channel 0..1 to the nearest of 0..255.
std::string ColourHex(const Colour& colour);

}  // namespace Constants
