/*
 * Loads a table of currencies keyed by code and converts amounts to minor units. The first
 * Instance or Initialise call creates the single registry, reads the table text and passes it to
 * LoadFromText, which fills one Currency per row through Currency::Load. Lookups with
 * TryGetCurrency then copy an entry out, or a placeholder currency for an unknown code. The
 * conversion uses only the Currency it is given.
 */
#include "foundation/CurrencyRegistry.h"

#include <cmath>
#include <limits>
#include <memory>

#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Resources.h"

namespace Ostrel
{
void Currency::Load(Kv4::ParseCsv& csv)
{
    // Fields are matched by column name, so the column order in the table does not matter, and a
    // field whose column is absent keeps the value it had.
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "code")
            {
                Code = csv.ReadString();
            }
            else if (column == "english_name")
            {
                EnglishName = csv.ReadString();
            }
            else if (column == "symbol")
            {
                Symbol = csv.ReadString();
            }
            else if (column == "decimals")
            {
                DecimalDigits = csv.ReadInt(0);
            }
            else if (column == "minor_currency_scale")
            {
                MinorCurrencyScale = csv.ReadInt(0);
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: '{0}'", column);
                csv.Skip();
            }
        });
}

std::string Currency::ToString() const
{
    return Engine::Format("{0}: {1} '{2}' (decimals = {3}, minor scale = {4})", Code, Symbol,
                          EnglishName, DecimalDigits, MinorCurrencyScale);
}

CurrencyRegistry::CurrencyRegistry() : _defaultCurrency("???", "Default", "?", 2, 100) {}

namespace
{
std::unique_ptr<CurrencyRegistry>& Slot()
{
    static std::unique_ptr<CurrencyRegistry> instance;
    return instance;
}
}  // namespace

CurrencyRegistry& CurrencyRegistry::Instance()
{
    Initialise();
    return *Slot();
}

void CurrencyRegistry::Initialise()
{
    if (Slot())
    {
        return;
    }
    // Stored before the table is read, so a failed read still leaves one registry that later
    // calls answer without reading again.
    Slot() = std::make_unique<CurrencyRegistry>();
    const std::optional<std::string> text = LoadTableText();
    if (!text)
    {
        Kv4::Debug::LogErrorf("CurrencyRegistry: table '{0}' is missing", kTableName);
        return;
    }
    Slot()->LoadFromText(*text);
}

std::optional<std::string> CurrencyRegistry::LoadTableText()
{
    return Engine::Resources::LoadText("tables/currencies.csv");
}

void CurrencyRegistry::LoadFromText(const std::string& csvText)
{
    Kv4::Parse::CsvText(csvText, nullptr,
                        [&](Kv4::ParseCsv& csv)
                        {
                            while (!csv.done())
                            {
                                // A fresh object for each row, so no value carries over from the
                                // row before.
                                Currency c;
                                c.Load(csv);
                                if (!c.IsValid())
                                {
                                    continue;
                                }
                                // emplace leaves an entry that is already there untouched, so the
                                // first row with a given code wins.
                                if (!_currencies.emplace(c.Code, c).second)
                                {
                                    Kv4::Debug::LogErrorf(
                                        "CurrencyRegistry: duplicate currency code '{0}' skipped",
                                        c.Code);
                                }
                            }
                        });
}

bool CurrencyRegistry::TryGetCurrency(const std::string& code, Currency& result) const
{
    const auto it = _currencies.find(code);
    if (it == _currencies.end())
    {
        result = _defaultCurrency;
        return false;
    }
    result = it->second;
    return true;
}

std::int32_t CurrencyHelper::ConvertToMinorUnits(const Currency& currency, float amount)
{
    // With a scale of 100, an amount of 12.5 becomes 1250, while 0.125 becomes 12.5 and rounds to
    // the even 12.
    const float product = static_cast<float>(currency.MinorCurrencyScale) * amount;
    const float rounded = std::nearbyint(product);  // the default rounding: halves to even
    // NaN needs its own test because both range comparisons below are false for it.
    if (std::isnan(rounded))
    {
        return 0;
    }
    if (rounded <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    // As a float the maximum becomes 2147483648, one above the int32 limit, so the test has to
    // include equality: casting a float that is out of range is undefined.
    if (rounded >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace Ostrel
