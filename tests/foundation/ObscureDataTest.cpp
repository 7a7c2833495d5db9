/*
 * Exercises a store whose numbered slots take ints and floats alike: Add appends and returns the
 * slot index, Update rewrites a slot, and GetInt or GetFloat reads it back. The helper calls fill
 * slots in turn from consecutive CSV fields.
 */
#include "foundation/ObscureData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/ParseCsv.h"

TEST(ObscureData, SlotsAreNumberedInOrderAndRestartAfterClear)
{
    ObscureData d(4);
    EXPECT_EQ(d.Add(7), 0);
    EXPECT_EQ(d.Add(2.5f), 1);
    // The 4 given to the constructor does not limit the slots: 42 are filled, and the first two
    // must still read back.
    for (int k = 0; k < 40; ++k)
    {
        EXPECT_EQ(d.Add(k * 1000 - 7), k + 2);
    }
    EXPECT_EQ(d.GetInt(0), 7);
    EXPECT_EQ(d.GetFloat(1), 2.5f);
    for (int k = 0; k < 40; ++k)
    {
        EXPECT_EQ(d.GetInt(k + 2), k * 1000 - 7);
    }
    d.Clear();
    EXPECT_EQ(d.Add(1), 0);
    EXPECT_EQ(d.GetInt(0), 1);
}

TEST(ObscureData, OneSlotReadThroughTheOtherTypeGivesTheBitPattern)
{
    ObscureData d(2);
    const int s = d.Add(0);
    d.Update(s, 1.0f);
    // 1.0f has the bits 0x3F800000, which read as an int give 1065353216.
    EXPECT_EQ(d.GetInt(s), 1065353216);
    const int t = d.Add(-1);
    // A float with all 32 bits set is a NaN.
    EXPECT_TRUE(std::isnan(d.GetFloat(t)));
    d.Update(t, INT32_MIN);
    EXPECT_EQ(d.GetInt(t), INT32_MIN);
}

TEST(ObscureData, CopyIsIndependentOfItsSource)
{
    ObscureData src(2);
    src.Add(10);
    src.Add(3.25f);
    ObscureData copy;
    copy.Initialise(src);
    src.Update(0, 99);
    src.Clear();
    EXPECT_EQ(copy.GetInt(0), 10);
    EXPECT_EQ(copy.GetFloat(1), 3.25f);
    EXPECT_EQ(copy.Add(5), 2);
}

TEST(ObscureData, HelperReadsTableFieldsIntoSlots)
{
    ObscureData d(4);
    Kv4::Parse::CsvText("damage,clip\n12.5,30\n", nullptr,
                        [&](Kv4::ParseCsv& csv)
                        {
                            EXPECT_EQ(ObscureDataHelper::ReadFloatSlot(d, csv), 0);
                            EXPECT_EQ(ObscureDataHelper::ReadIntSlot(d, csv), 1);
                        });
    EXPECT_EQ(d.GetFloat(0), 12.5f);
    EXPECT_EQ(d.GetInt(1), 30);
}
