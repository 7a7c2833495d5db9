/*
 * Writes both bounds through one lambda, so they share a style; without currency, -3 and -1 give
 * "-3--1".
 */
#include "foundation/Range.h"

#include "foundation/CurrencyFormat.h"

std::string Range::ToString(bool currency) const
{
    auto text = [currency](std::int32_t v)
    { return currency ? Kv4::FormatCurrency(v) : std::to_string(v); };
    return SingleValue() ? text(Min) : text(Min) + "-" + text(Max);
}
