#pragma once
// Currencies by code from the built-in table "currencies", and the conversion of a store
// price into whole minor units (cents, pence, yen) so purchases can be reported as integers.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace Kv4
{
class ParseCsv;
}

namespace Ostrel
{
class Currency
{
public:
    Currency() = default;
    Currency(std::string code, std::string englishName, std::string symbol, std::int32_t digits,
             std::int32_t minorScale)
        : Code(std::move(code)),
          EnglishName(std::move(englishName)),
          Symbol(std::move(symbol)),
          DecimalDigits(digits),
          MinorCurrencyScale(minorScale)
    {
    }

    std::string Code;
    std::string EnglishName;
    std::string Symbol;
    std::int32_t DecimalDigits = 0;       // decimals normally shown
    std::int32_t MinorCurrencyScale = 0;  // minor units in one unit (1 without minor units)

    bool IsValid() const { return !Code.empty() && !EnglishName.empty() && !Symbol.empty(); }

    // Reads the reader's current line, one field per header column.
    void Load(Kv4::ParseCsv& csv);
    std::string ToString() const;
};

class CurrencyRegistry
{
public:
    static constexpr const char* kTableName = "currencies";

    // The registry; the first call reads the built-in table.
    static CurrencyRegistry& Instance();
    static void Initialise();

    // An empty registry (the built-in one is Instance()).
    CurrencyRegistry();

    // Adds every valid line of CSV text; a duplicate code is logged and keeps the first.
    void LoadFromText(const std::string& csvText);

    // True and the currency when the code is registered (exact, case-sensitive); false with
    // the default currency otherwise.
    bool TryGetCurrency(const std::string& code, Currency& result) const;

    const Currency& defaultCurrency() const { return _defaultCurrency; }
    std::size_t size() const { return _currencies.size(); }

private:
    static std::optional<std::string> LoadTableText();

    std::unordered_map<std::string, Currency> _currencies;
    Currency _defaultCurrency;
};

class CurrencyHelper
{
public:
    // Scale times amount in single precision, rounded to the nearest integer with halves to
    // the even neighbour (saturating; NaN gives 0).
    static std::int32_t ConvertToMinorUnits(const Currency& currency, float amount);
};

}  // namespace Ostrel
