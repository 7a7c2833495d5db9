/*
 * Checks the currency table and the conversion of amounts to minor units. The registry parses CSV
 * text into currencies keyed by code, and a lookup fills the caller's object, using a default
 * currency when the code is not found. CurrencyHelper then multiplies an amount by the currency's
 * minor scale and rounds it. Most tests load their own text; the last two use the table that ships
 * with the program.
 */
#include "foundation/CurrencyRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/engine/Resources.h"
#include "support/ConsoleRecorder.h"

using Ostrel::Currency;
using Ostrel::CurrencyHelper;
using Ostrel::CurrencyRegistry;

TEST(CurrencyRegistry, ConvertsWithHalvesToEven)
{
    const Currency cents("USD", "US Dollar", "$", 2, 100);
    const Currency whole("JPY", "Japanese Yen", "Y", 0, 1);
    const Currency mils("KWD", "Kuwaiti Dinar", "KD", 3, 1000);
    struct Case
    {
        // A reference, so the currencies must be named locals that outlive the table.
        const Currency& c;
        float amount;
        int expected;
    };
    // Exact halves go to the even neighbour: 0.125 * 100 = 12.5 gives 12, and 2.5 gives 2 while
    // 1.5 also gives 2.
    const Case cases[] = {
        {cents, 0.99f, 99},   {cents, 4.99f, 499},  {cents, 0.125f, 12},
        {cents, 0.005f, 0},   {whole, 1.5f, 2},     {whole, 2.5f, 2},
        {whole, 120.0f, 120}, {mils, 1.235f, 1235}, {cents, -1.0f, -100},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CurrencyHelper::ConvertToMinorUnits(c.c, c.amount), c.expected) << c.amount;
    }
    // The product is far beyond the int range and is held at the maximum.
    EXPECT_EQ(CurrencyHelper::ConvertToMinorUnits(cents, 1e30f), INT32_MAX);
}

TEST(CurrencyRegistry, LoadsValidLinesAndAnswersTheDefaultOtherwise)
{
    TestSupport::ConsoleRecorder console;
    CurrencyRegistry reg;
    // The XXX line has no symbol and cannot be looked up. The second EUR is logged and the first
    // one kept. The code in lower case is not found as JPY.
    reg.LoadFromText(
        "code,english_name,symbol,decimals,minor_currency_scale\n"
        "EUR,Euro,\xE2\x82\xAC,2,100\n"
        "XXX,No Symbol,,2,100\n"
        "EUR,Second Euro,E,2,100\n"
        "jpy,lower case,Y,0,1\n");
    EXPECT_EQ(reg.size(), 2u);
    Currency c;
    ASSERT_TRUE(reg.TryGetCurrency("EUR", c));
    EXPECT_EQ(c.EnglishName, "Euro");
    EXPECT_EQ(c.ToString(), "EUR: \xE2\x82\xAC 'Euro' (decimals = 2, minor scale = 100)");
    EXPECT_FALSE(reg.TryGetCurrency("XXX", c));
    // A failed lookup overwrites the EUR left in c, so callers never go on with the previous
    // currency. The default has a scale of 100, which turns 1.23 into 123.
    EXPECT_EQ(c.Code, "???");
    EXPECT_EQ(CurrencyHelper::ConvertToMinorUnits(c, 1.23f), 123);
    EXPECT_FALSE(reg.TryGetCurrency("JPY", c));
    EXPECT_TRUE(console.ContainsError("duplicate currency code 'EUR'"));
}

TEST(CurrencyRegistry, ColumnsInAnyOrderAndUnknownColumnsLogPerLine)
{
    TestSupport::ConsoleRecorder console;
    CurrencyRegistry reg;
    // Cells are matched by header name, so the changed order must not matter.
    reg.LoadFromText(
        "symbol,extra,code,minor_currency_scale,english_name,decimals\n"
        "$,x,USD,100,US Dollar,2\n"
        "Y,y,JPY,1,Yen,0\n");
    Currency c;
    ASSERT_TRUE(reg.TryGetCurrency("JPY", c));
    EXPECT_EQ(c.MinorCurrencyScale, 1);
    EXPECT_EQ(c.DecimalDigits, 0);
    EXPECT_EQ(c.Symbol, "Y");
    EXPECT_TRUE(reg.TryGetCurrency("USD", c));
    int unknown = 0;
    for (const auto& t : console.Texts())
    {
        unknown += t.find("Unknown csv: 'extra'") != std::string::npos ? 1 : 0;
    }
    // The unknown column is reported once for each of the two data lines, not once per table.
    EXPECT_EQ(unknown, 2);
}

TEST(CurrencyRegistry, BuiltInTableIsCompleteAndConsistent)
{
    const auto text = Engine::Resources::LoadText("tables/currencies.csv");
    // A hard stop, because the text is dereferenced below.
    ASSERT_TRUE(text.has_value());
    TestSupport::ConsoleRecorder console;
    CurrencyRegistry reg;
    reg.LoadFromText(*text);
    // No output at all means the shipped table has no duplicate codes or unknown columns.
    EXPECT_TRUE(console.lines.empty());
    EXPECT_GE(reg.size(), 50u);
    for (const char* code : {"USD", "EUR", "GBP", "JPY", "KRW", "KWD", "INR", "BRL"})
    {
        Currency c;
        EXPECT_TRUE(reg.TryGetCurrency(code, c)) << code;
        // The scale must be ten to the power of the decimal digits: 1 for none, 100 for two. A
        // mismatch would charge the wrong amount.
        int scale = 1;
        for (int k = 0; k < c.DecimalDigits; ++k)
        {
            scale *= 10;
        }
        EXPECT_EQ(c.MinorCurrencyScale, scale) << code;
    }
    Currency yen;
    reg.TryGetCurrency("JPY", yen);
    EXPECT_EQ(CurrencyHelper::ConvertToMinorUnits(yen, 120.0f), 120);
}

TEST(CurrencyRegistry, InstanceReadsTheBuiltInTableOnce)
{
    CurrencyRegistry& a = CurrencyRegistry::Instance();
    // Initialising after the first use must keep the same object, so references already handed out
    // stay valid.
    CurrencyRegistry::Initialise();
    EXPECT_EQ(&a, &CurrencyRegistry::Instance());
    Currency c;
    EXPECT_TRUE(a.TryGetCurrency("GBP", c));
    EXPECT_EQ(c.Symbol, "\xC2\xA3");
}
