/*
 * Exercises a slot store that keeps its words in masked blocks and can be written out as Base64
 * and rebuilt from it. Most cases run over several layouts, because block size, stride and mask
 * all affect how a slot is found and decoded. Slot handles and CSV helpers sit on top of the same
 * Add, Update and Get calls, so they share the store's running slot count.
 */
#include "foundation/OstrelObscureData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/CSVReader.h"
#include "foundation/ParseCsv.h"
#include "platform/crypto/Base64.h"
#include "support/ConsoleRecorder.h"

namespace
{
// One choice of layout and mask. A store rebuilt from text needs the same three values that wrote
// it.
struct Parameters
{
    int wordsPerBlock;
    int stride;
    std::int32_t bitFlipMask;
};

// The defaults, single-slot blocks, a stride that shares a factor with the block, a negative
// mask.
const Parameters kParameters[] = {
    {Ostrel::ObscureData::kDefaultWordsPerBlock, Ostrel::ObscureData::kDefaultStride,
     Ostrel::ObscureData::kDefaultBitFlipMask},
    {1, 3, 0},
    {4, 8, 12345},
    {5, 13, -1}};

// The plain little-endian bytes of the value anywhere in the masked storage.
bool HoldsPlainBytes(const Ostrel::ObscureData& d, std::int32_t v)
{
    const auto bytes = Crypto::FromBase64(d.ToBase64()).value();
    const auto u = static_cast<std::uint32_t>(v);
    // Tries every byte offset, aligned or not. Writing the bound as i + 4 <= size keeps the
    // unsigned arithmetic from wrapping on short storage.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        if (bytes[i] == (u & 0xFF) && bytes[i + 1] == ((u >> 8) & 0xFF) &&
            bytes[i + 2] == ((u >> 16) & 0xFF) && bytes[i + 3] == (u >> 24))
        {
            return true;
        }
    }
    return false;
}
}  // namespace

TEST(OstrelObscureData, SlotsReadBackUnderEveryParameterSetAndRestartAfterClear)
{
    for (const Parameters& p : kParameters)
    {
        // The first argument is only 3, yet 52 slots are filled; with 5 words per block they
        // spread over 11 blocks.
        Ostrel::ObscureData d(3, p.wordsPerBlock, p.stride, p.bitFlipMask);
        EXPECT_EQ(d.Add(7), 0);
        EXPECT_EQ(d.Add(2.5f), 1);
        for (int k = 0; k < 50; ++k)
        {
            EXPECT_EQ(d.Add(k * 1001 - 77), k + 2);
        }
        EXPECT_EQ(d.GetInt(0), 7) << p.wordsPerBlock;
        EXPECT_EQ(d.GetFloat(1), 2.5f) << p.wordsPerBlock;
        for (int k = 0; k < 50; ++k)
        {
            EXPECT_EQ(d.GetInt(k + 2), k * 1001 - 77) << p.wordsPerBlock << " " << k;
        }
        // A slot has no fixed type: slot 0 held an int and now takes the bits of 1.0f, 0x3F800000,
        // while slot 1 goes from float to int.
        d.Update(0, 1.0f);
        EXPECT_EQ(d.GetInt(0), 1065353216);
        d.Update(1, -1);
        EXPECT_TRUE(std::isnan(d.GetFloat(1)));
        d.Clear();
        EXPECT_EQ(d.Add(1), 0);
        EXPECT_EQ(d.GetInt(0), 1);
    }
}

TEST(OstrelObscureData, RestoredFromItsBase64ReadsEverySlotAndContinuesTheCount)
{
    for (const Parameters& p : kParameters)
    {
        Ostrel::ObscureData d(2, p.wordsPerBlock, p.stride, p.bitFlipMask);
        for (int k = 0; k < 11; ++k)
        {
            // Even slots hold ints, with 0 for each odd k, and odd slots hold floats, so 22 slots
            // are stored in all.
            d.Add(k % 2 == 0 ? k * -3 : 0);
            d.Add(k * 0.5f);
        }
        const std::string text = d.ToBase64();
        // The slot count and the parameters are passed in beside the text; the count decides where
        // the next Add goes, here slot 22.
        Ostrel::ObscureData back(text, d.stored(), p.wordsPerBlock, p.stride, p.bitFlipMask);
        for (int k = 0; k < 11; ++k)
        {
            EXPECT_EQ(back.GetInt(2 * k), k % 2 == 0 ? k * -3 : 0);
            EXPECT_EQ(back.GetFloat(2 * k + 1), k * 0.5f);
        }
        EXPECT_EQ(back.Add(5), d.stored());
        EXPECT_EQ(back.GetInt(d.stored()), 5);
        // All of the storage, whole blocks: the Base64 of a multiple of the block size.
        EXPECT_EQ(text.size() % 4, 0u);
    }
}

TEST(OstrelObscureData, StorageHoldsNoPlainValueAndDependsOnTheParameters)
{
    // Four different bytes, 78 56 34 12 in little-endian order, so a match in the storage is
    // unlikely to be chance.
    const std::int32_t value = 0x12345678;
    Ostrel::ObscureData a(4);
    Ostrel::ObscureData b(4, 8, 7, 99);
    for (int k = 0; k < 8; ++k)
    {
        a.Add(value);
        b.Add(value);
    }
    EXPECT_NE(a.ToBase64(), b.ToBase64());
    for (const Parameters& p : kParameters)
    {
        Ostrel::ObscureData d(8, p.wordsPerBlock, p.stride, p.bitFlipMask);
        for (int k = 0; k < 8; ++k)
        {
            d.Add(value);
        }
        // This must hold for the set with mask 0 too, so the masking cannot rest on bitFlipMask
        // alone.
        EXPECT_FALSE(HoldsPlainBytes(d, value)) << p.wordsPerBlock;
    }
    // Read under other parameters, the same bytes give other values.
    Ostrel::ObscureData wrong(a.ToBase64(), a.stored(), 8, 7, 99);
    EXPECT_NE(wrong.GetInt(0), value);
}

TEST(OstrelObscureData, CopyTakesTheParametersAndIsIndependent)
{
    Ostrel::ObscureData src(2, 3, 5, 777);
    src.Add(10);
    src.Add(3.25f);
    Ostrel::ObscureData copy;
    copy.Initialise(src);
    EXPECT_EQ(copy.wordsPerBlock(), 3);
    EXPECT_EQ(copy.stride(), 5);
    EXPECT_EQ(copy.bitFlipMask(), 777);
    src.Update(0, 99);
    src.Clear();
    EXPECT_EQ(copy.GetInt(0), 10);
    EXPECT_EQ(copy.GetFloat(1), 3.25f);
    // The copy keeps its own count of two, so the next slot is 2 although the source was cleared.
    EXPECT_EQ(copy.Add(5), 2);
}

TEST(OstrelObscureData, BadStoredFormsAreLoggedAndGiveWhatTheyHold)
{
    TestSupport::ConsoleRecorder console;
    // Text that does not decode leaves an empty store rather than the 3 slots claimed, and that
    // store still accepts values from slot 0.
    Ostrel::ObscureData notBase64("not*base64!", 3, 8, 7, 1);
    EXPECT_EQ(notBase64.stored(), 0);
    EXPECT_EQ(notBase64.Add(4), 0);
    EXPECT_EQ(notBase64.GetInt(0), 4);
    EXPECT_TRUE(console.ContainsError("not Base64"));

    Ostrel::ObscureData one(1, 8, 7, 1);
    one.Add(42);
    // The claimed 1000 slots are cut to the 8 words that the single block holds, and slot 0 still
    // reads 42.
    Ostrel::ObscureData tooMany(one.ToBase64(), 1000, 8, 7, 1);
    EXPECT_EQ(tooMany.stored(), 8);  // one block
    EXPECT_EQ(tooMany.GetInt(0), 42);
    EXPECT_TRUE(console.ContainsError("1000 slots stored"));
}

TEST(OstrelObscureData, SlotHandlesReadAndUpdateTheirSlot)
{
    Ostrel::ObscureData d;
    // Constructing a handle adds a slot to d and keeps its index, so the order of these two
    // declarations decides which gets slot 0.
    Ostrel::ObscureInt clip(d, 30);
    Ostrel::ObscureFloat damage(d, 12.5f);
    EXPECT_EQ(clip.slot, 0);
    EXPECT_EQ(damage.slot, 1);
    EXPECT_EQ(static_cast<std::int32_t>(clip), 30);
    EXPECT_EQ(static_cast<float>(damage), 12.5f);
    // Value with an argument writes through to the store: 30 - 1 leaves 29 in slot 0, and 12.5 +
    // 0.5 leaves 13 in slot 1.
    clip.Value(clip.Value() - 1);
    damage.Value(damage + 0.5f);
    EXPECT_EQ(d.GetInt(0), 29);
    EXPECT_EQ(d.GetFloat(1), 13.0f);
}

TEST(OstrelObscureData, HelpersReadTableFieldsAndRaiseBadOnes)
{
    Ostrel::ObscureData d;
    Kv4::Parse::CsvText("damage,clip\n12.5,30\n", nullptr,
                        [&](Kv4::ParseCsv& csv)
                        {
                            EXPECT_EQ(Ostrel::ObscureDataHelper::ReadFloatSlot(d, csv), 0);
                            EXPECT_EQ(Ostrel::ObscureDataHelper::ReadIntSlot(d, csv), 1);
                        });
    EXPECT_EQ(d.GetFloat(0), 12.5f);
    EXPECT_EQ(d.GetInt(1), 30);

    TestSupport::ConsoleRecorder console;
    const auto csv = Kv4::CSVReader::LoadFromString("damage,clip,bad,empty\n 2.25 ,-7,x1,\n");
    // Here the field is looked up by column name, and the spaces around 2.25 do not stop it from
    // parsing.
    EXPECT_EQ(Ostrel::ObscureDataHelper::ReadFloatSlot(d, csv, "damage"), 2);
    EXPECT_EQ(Ostrel::ObscureDataHelper::ReadIntSlot(d, csv, "clip"), 3);
    EXPECT_EQ(d.GetFloat(2), 2.25f);
    EXPECT_EQ(d.GetInt(3), -7);
    for (const char* field : {"bad", "empty", "absent"})
    {
        // The field has to be parsed before a slot is added; otherwise each refused field would
        // shift the numbers of all later slots.
        EXPECT_THROW(Ostrel::ObscureDataHelper::ReadIntSlot(d, csv, field), std::invalid_argument)
            << field;
        EXPECT_THROW(Ostrel::ObscureDataHelper::ReadFloatSlot(d, csv, field), std::invalid_argument)
            << field;
    }
    EXPECT_EQ(d.stored(), 4) << "a refused field adds no slot";
    EXPECT_FALSE(console.ContainsError("invalid column")) << "an absent column is empty text";
}
