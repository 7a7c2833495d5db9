/*
 * Formats currency amounts through one shared, replaceable function held in a function-local
 * static, so it exists before its first use in either call.
 */
#include "foundation/CurrencyFormat.h"

namespace Kv4
{
namespace
{
CurrencyFormatter& Formatter()
{
    static CurrencyFormatter formatter;
    return formatter;
}
}  // namespace

void SetCurrencyFormatter(CurrencyFormatter formatter)
{
    Formatter() = std::move(formatter);
}

std::string FormatCurrency(std::int64_t amount)
{
    const CurrencyFormatter& formatter = Formatter();
    return formatter ? formatter(amount) : std::to_string(amount);
}

}  // namespace Kv4
