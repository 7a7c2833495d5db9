// The built-in mask files and their reader.

#include "enemies/MaskAsset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/ZombieDefs.h"
#include "foundation/ResourceManager.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "support/ConsoleRecorder.h"
#include "support/FreshWorld.h"

namespace
{
// Loads the mask tables and checks two paths to a mask: fetching it by address through the
// resource manager, and parsing its text directly. The fixture fills the tables before registering
// the mask addresses, then Fetch steps the world until the asynchronous load reports back and
// reads the result from the cache. One test walks the ids the tables give, so a new table entry is
// covered without a change here. The other feeds hand-written text to the reader and checks both
// the result and the logged errors.
class MaskAssetTest : public TestSupport::FreshWorld
{
protected:
    MaskAssetTest()
    {
        Constants::LoadMasks();
        Constants::LoadZombieDefs();
        MaskAsset::RegisterAddresses();
    }
    // The mask the address loads through the resource manager, or null.
    const MaskAsset* Fetch(const std::string& address)
    {
        bool done = false;
        resources.FetchObjectAsync(
            address, [&done](Engine::Object*) { done = true; }, true);
        EXPECT_TRUE(Engine::World::RunUntil([&] { return done; }, 3));
        // The callback only signals completion; the asset is read from the cache afterwards. The
        // cast gives null both when nothing was cached and when the cached object is of another
        // type.
        return dynamic_cast<const MaskAsset*>(resources.GetCachedAsset(address));
    }

    ResourceManager resources;
};

TEST_F(MaskAssetTest, EveryMaskTheTablesNameLoadsWithItsFemaleVariant)
{
    std::set<std::string> masks;
    for (const auto& mask : Constants::ThiefMaskList)
    {
        masks.insert(mask->productID());
    }
    for (const auto& kind : Constants::ZombieDefs.Values())
    {
        if (const auto id = kind->maskID(); id && !id->empty())
        {
            // A zombie kind may leave its mask out or blank, but one that names a mask must name
            // an entry of the mask list.
            EXPECT_TRUE(masks.contains(*id)) << kind->id << " names " << *id;
        }
    }
    ASSERT_FALSE(masks.empty());
    for (const std::string& id : masks)
    {
        const auto mask = Constants::FindMask(id);
        ASSERT_NE(mask, nullptr) << id;
        std::vector<std::string> addresses{mask->asset};
        if (mask->hasFemaleVariant)
        {
            // The variant has no address field of its own: an asset "Mask_X" is looked up as
            // "Mask_X_female".
            addresses.push_back(mask->asset + "_female");
        }
        for (const std::string& address : addresses)
        {
            const MaskAsset* asset = Fetch(address);
            ASSERT_NE(asset, nullptr) << address;
            EXPECT_EQ(asset->name(), address);
            EXPECT_NE(asset->_mesh, nullptr) << address;
            ASSERT_NE(asset->_texture, nullptr) << address;
            ASSERT_NE(asset->_baseMaterial, nullptr) << address;
        }
    }
    EXPECT_FALSE(Fetch("Mask_Pumpkin")->_showHead);
    EXPECT_TRUE(Fetch("Mask_Hockey")->_showHead);
}

TEST_F(MaskAssetTest, TheReaderSkipsBadLinesAndRefusesAMaskWithoutItsLooks)
{
    TestSupport::ConsoleRecorder console;
    const auto mask = MaskAsset::Parse("Mask_Test",
                                       "# a comment\n"
                                       "texture Mask_Test 64 32  # trailing comment\n"
                                       "material Mask_Test Zombie/Mask\n"
                                       "showHead maybe\n"
                                       "texture Mask_Test wide 32\n"
                                       "colour red\n");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->_texture->width(), 64);
    EXPECT_EQ(mask->_texture->height(), 32);
    EXPECT_EQ(mask->_baseMaterial->shader(), "Zombie/Mask");
    EXPECT_TRUE(mask->_showHead);
    EXPECT_TRUE(console.ContainsError("Mask Mask_Test line 4: cannot read"));
    EXPECT_TRUE(console.ContainsError("Mask Mask_Test line 5: cannot read"));
    EXPECT_TRUE(console.ContainsError("Mask Mask_Test line 6: cannot read"));

    struct Case
    {
        const char* what;
        const char* text;
    };
    const Case refused[] = {
        {"empty", ""},
        {"no material", "texture T 8 8\n"},
        {"no texture", "material M Zombie/Mask\n"},
    };
    for (const Case& c : refused)
    {
        EXPECT_EQ(MaskAsset::Parse("Mask_Bad", c.text), nullptr) << c.what;
    }
    EXPECT_TRUE(console.ContainsError("Mask Mask_Bad needs a texture and a material"));

    // A file far longer than any mask is read only up to its limit.
    std::string longText = "texture T 8 8\nmaterial M S\n";
    for (int i = 0; i < 100; ++i)
    {
        longText += "showHead true\n";
    }
    // The text has 2 + 100 = 102 lines. The texture and material stand in the first two, so
    // cutting the rest off still leaves a complete mask.
    EXPECT_NE(MaskAsset::Parse("Mask_Long", longText), nullptr);
    EXPECT_TRUE(console.ContainsError("Mask Mask_Long: lines after 64 are ignored"));
}
}  // namespace
