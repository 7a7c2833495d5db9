/*
 * Shortens amounts to a scaled number with a matching text key, and dresses prices in rich text.
 * ChooseBalanceText picks the scale and key, the one-argument FormatCurrency turns them into
 * wording, and the two price functions wrap that wording in colour according to the payment model.
 * Nothing is cached, so each call reads the texts afresh.
 */
#include "data/PriceFormat.h"

#include <algorithm>
#include <cmath>

#include "data/MetaText.h"
#include "platform/engine/Format.h"

namespace Constants
{
namespace
{
constexpr std::string_view kGeneral = "general_text";

// The fraction of v is taken in single precision and compared as a double, so 10.05 (whose
// float fraction is just above 0.05) still reads as "no significant fraction" against 0.1.
BalanceText Pick(float v, double threshold, const char* key, const char* zeroKey)
{
    const float fraction = v - std::floor(v);
    return {static_cast<double>(fraction) >= threshold ? key : zeroKey, v};
}

// The colour tag is left open, so text appended after the result takes the colour too. Callers put
// the sprite in front.
std::string Coloured(const Colour& colour, const std::string& text)
{
    return Engine::Format("<color=#{0}>{1}", ColourHex(colour), text);
}
}  // namespace

// Scales are tested from the largest down, so each test needs only its lower bound. 12,345 becomes
// 12.345, whose fraction reaches 0.1, and takes BALANCE_10THOUSAND; 12,050 becomes 12.05 and takes
// the _ZERO key. The value is passed on unrounded either way.
BalanceText ChooseBalanceText(std::int64_t amount)
{
    const double a = static_cast<double>(amount);
    if (amount > 999'999'999)
    {
        return Pick(static_cast<float>(a / 1e9), 0.01, "BALANCE_BILLION", "BALANCE_BILLION_ZERO");
    }
    if (amount > 9'999'999)
    {
        return Pick(static_cast<float>(a / 1e6), 0.1, "BALANCE_10MILLION",
                    "BALANCE_10MILLION_ZERO");
    }
    if (amount > 999'999)
    {
        return Pick(static_cast<float>(a / 1e6), 0.01, "BALANCE_MILLION", "BALANCE_MILLION_ZERO");
    }
    if (amount > 9'999)
    {
        return Pick(static_cast<float>(a / 1e3), 0.1, "BALANCE_10THOUSAND",
                    "BALANCE_10THOUSAND_ZERO");
    }
    if (amount >= 1'000)
    {
        return Pick(static_cast<float>(a / 1e3), 0.01, "BALANCE_THOUSAND", "BALANCE_THOUSAND_ZERO");
    }
    // Amounts below 1,000 arrive here unscaled, and so do negative ones of whatever size.
    return {"BALANCE_FULL", static_cast<float>(amount)};
}

std::string FormatCurrency(std::int64_t amount)
{
    const BalanceText b = ChooseBalanceText(amount);
    return MetaText::FormatText(kGeneral, b.key, b.value);
}

std::string ColourHex(const Colour& colour)
{
    const auto channel = [](float c)
    {
        // NaN and out-of-range channels clamp rather than wrap.
        const float v = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
        // NaN is replaced before this point because std::clamp would let it through, and lround
        // has no defined result for it. Halves round up: 0.5 gives 127.5, then 128, printed as 80.
        return static_cast<int>(std::lround(v * 255.0f));
    };
    return Engine::Format("{0:X2}{1:X2}{2:X2}{3:X2}", channel(colour.r), channel(colour.g),
                          channel(colour.b), channel(colour.a));
}

std::string FormatCurrency(std::int64_t amount, PaymentModel paymentModel,
                           const Colour& fixedColour)
{
    switch (paymentModel)
    {
        case PaymentModel::Free:
            return Coloured(fixedColour, MetaText::GetGeneralText("FREE"));
        case PaymentModel::Cash:
            return "<sprite=1>" + Coloured(fixedColour, FormatCurrency(amount));
        case PaymentModel::Gold:
            return "<sprite=0>" + Coloured(fixedColour, FormatCurrency(amount));
        case PaymentModel::Perkoin:
            return "<sprite=2>" + Coloured(fixedColour, FormatCurrency(amount));
        case PaymentModel::Energy:
            return "<sprite=3>" + Coloured(fixedColour, FormatCurrency(amount));
        case PaymentModel::IAP:
            // Real-money prices show the plain digits, neither abbreviated nor marked with a
            // sprite.
            return Coloured(fixedColour, std::to_string(amount));
        case PaymentModel::WatchAd:
            return Coloured(fixedColour, MetaText::GetGeneralText("WATCH_AD"));
    }
    return FormatCurrency(amount);
}

std::string FormatCurrencyNoIcon(std::int32_t amount, PaymentModel paymentModel,
                                 const Colour& fixedColour)
{
    switch (paymentModel)
    {
        case PaymentModel::Cash:
        case PaymentModel::Gold:
        case PaymentModel::Perkoin:
        case PaymentModel::Energy:
            return Coloured(fixedColour, FormatCurrency(amount));
        case PaymentModel::Free:
            return Coloured(fixedColour, MetaText::GetGeneralText("FREE"));
        case PaymentModel::WatchAd:
            return Coloured(fixedColour, MetaText::GetGeneralText("WATCH_AD"));
        case PaymentModel::IAP:
            // Unlike the version with sprites, this one leaves IAP amounts abbreviated and
            // uncoloured, so fixedColour has no effect on them.
            break;
    }
    return FormatCurrency(amount);
}

}  // namespace Constants
