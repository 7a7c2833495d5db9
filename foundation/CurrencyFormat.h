#pragma once
// The abbreviated balance text of a currency amount. The game data knows the wording and fills
// the formatter in; until then amounts read as plain decimal numbers.

#include <cstdint>
#include <functional>
#include <string>

namespace Kv4
{
using CurrencyFormatter = std::function<std::string(std::int64_t amount)>;

// Replaces the formatter; an empty one restores the plain decimal text.
void SetCurrencyFormatter(CurrencyFormatter formatter);
std::string FormatCurrency(std::int64_t amount);

}  // namespace Kv4
