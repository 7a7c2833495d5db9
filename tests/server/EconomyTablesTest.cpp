// The stand-in server's reading of the built-in economy tables.

#include <gtest/gtest.h>

#include "server/EconomyTables.h"

namespace
{
using HoldoutServer::EconomyTables;

// Offers raise a held tool one level: a tool's top level is the highest of its rows, so that
// no offer names a level the game's tool table lacks.
TEST(EconomyTables, ToolTopLevelsAreTheHighestLevelOfEachToolsRows)
{
    const EconomyTables t = EconomyTables::Load();
    EXPECT_EQ(t.TopToolLevel("tool_clip"), 1);
    EXPECT_EQ(t.TopToolLevel("tool_damage"), 2);
    EXPECT_EQ(t.TopToolLevel("tool_gadget_turret"), 0);
    EXPECT_EQ(t.TopToolLevel("no_such_tool"), -1);
}
}  // namespace
