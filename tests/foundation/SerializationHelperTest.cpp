/*
 * Checks that DeepClone copies nested containers too: changing a map inside a vector, and a
 * string, in the copy must leave the original as it was.
 */
#include "foundation/SerializationHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(SerializationHelper, DeepCloneIsIndependentOfTheOriginal)
{
    struct Record
    {
        std::string name;
        std::vector<std::map<std::string, int>> rows;
    };
    Record original{"a", {{{"x", 1}}}};
    Record copy = SerializationHelper::DeepClone(original);
    copy.rows[0]["x"] = 2;
    copy.name = "b";
    EXPECT_EQ(original.rows[0].at("x"), 1);
    EXPECT_EQ(original.name, "a");
}
