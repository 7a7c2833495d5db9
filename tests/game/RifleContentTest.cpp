// The built-in table "rifles" agrees with the rest of the content: every rifle id that the
// chapters, perk tables and the player's starting record name exists with a level 0, every
// rifle has its texts, and the basic rifles are in the commodity index.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "data/Bundles.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/Missions.h"
#include "data/Perks.h"
#include "data/Sniper.h"
#include "game/GameFlowComponents.h"
#include "game/RifleSeries.h"
#include "platform/engine/Resources.h"
#include "support/ConsoleRecorder.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
// Collects the first field of each row in a text CSV, leaving out the header line. A key counts
// only if something follows its first comma, so finding a key here also shows that it has a text.
// A file that can't be loaded reads as empty and gives an empty set, which makes the lookups fail
// instead of the helper.
std::set<std::string> VolumeKeys(const std::string& volume)
{
    std::set<std::string> keys;
    std::istringstream in(Engine::Resources::LoadText("text/" + volume + ".csv").value_or(""));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
    {
        const auto comma = line.find(',');
        // For "KEY," the comma is at 3 and the size is 4, so 4 < 4 drops the row; "KEY,a" passes
        // with 4 < 5.
        if (comma != std::string::npos && comma + 1 < line.size())
        {
            keys.insert(line.substr(0, comma));
        }
    }
    return keys;
}

// The area effects' blast templates build as the tables load: their components are known.
class RifleContent : public TestSupport::FreshWorld
{
protected:
    void SetUp() override
    {
        GameFlow::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        // The rifle loader has to be in place before Load, because that is when the tables are
        // read.
        Constants::SniperRifles::Install();
        Constants::Load();
    }
    // The loader hook is global and outlives the fixture, so it is cleared for the tests that
    // follow.
    void TearDown() override { Constants::Sniper::loadRifles = nullptr; }
    TestSupport::ConsoleRecorder console_;
};

TEST_F(RifleContent, EveryRifleIdTheContentNamesExists)
{
    // The tables were loaded in SetUp, after console_ was built, so its lines hold whatever that
    // load reported.
    for (const auto& line : console_.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
    // Starts with the id that a perk table entry carries before any row has set it.
    std::set<std::string> named{Constants::PerkTableEntryDef{}.rifleID};
    for (const auto& c : Constants::ChapterDefs)
    {
        if (!c->forceRifleId.empty())
        {
            named.insert(c->forceRifleId);
        }
    }
    for (const auto& id : Constants::PerkTableIDs)
    {
        for (const auto& e : *Constants::FindPerkTable(id))
        {
            named.insert(e->rifleID);
        }
    }
    // Without this lower bound, empty chapter and perk tables would leave almost nothing to check
    // and the loop below would pass.
    ASSERT_GE(named.size(), 4u);
    for (const auto& id : named)
    {
        // Level 0 is asked for directly, so the fallback for an absent level can't hide a gap.
        EXPECT_NE(Constants::FindSniperRifle(id, 0), nullptr) << id;
        EXPECT_NE(Constants::SniperRifles::rifles.Find(id), nullptr) << id;
        EXPECT_TRUE(Constants::Commodities.contains(id)) << id;
    }
    // Gadget missions and bundles that name a product name one that exists, rifles included.
    for (const auto& m : Constants::MissionDefs)
    {
        if (m->ChallengeStat() == "gadget")
        {
            EXPECT_TRUE(Constants::Commodities.contains(m->ProductID())) << m->ProductID();
        }
    }
    for (const auto& b : Constants::ProductBundles.Values())
    {
        for (const auto& [item, contents] : b->contents())
        {
            EXPECT_TRUE(item) << b->productID();
        }
    }
}

TEST_F(RifleContent, EverySeriesIsCompleteAndPlayable)
{
    const auto texts = VolumeKeys("endless_text");
    // These are the stat labels; VolumeKeys has already dropped those with an empty text.
    for (const char* key : {"OPTIONS_RIFLE_DAMAGE", "OPTIONS_RIFLE_CLIP", "OPTIONS_RIFLE_RELOAD",
                            "OPTIONS_RIFLE_FIRE_RATE", "OPTIONS_RIFLE_AIM_TIME",
                            "OPTIONS_RIFLE_CRIT_DAMAGE", "OPTIONS_RIFLE_CRIT_CHANCE"})
    {
        EXPECT_TRUE(texts.contains(key)) << key;
    }
    ASSERT_GE(Constants::SniperRifles::rifleSeries.size(), 4u);
    // A series without level 0 gets no basic rifle, so equal sizes mean that no series lacks one.
    EXPECT_EQ(Constants::Sniper::basicRifles.size(), Constants::SniperRifles::rifleSeries.size());
    // Shared by all series, so an id used twice is caught even across two different rifles.
    std::set<int> ids;
    for (const auto& s : Constants::SniperRifles::rifleSeries.Values())
    {
        EXPECT_TRUE(texts.contains(s->ProductID + "_name")) << s->ProductID;
        EXPECT_TRUE(texts.contains(s->ProductID + "_description")) << s->ProductID;
        for (int level = 0; level < s->NumLevels(); ++level)
        {
            RiflePtr r;
            // A gap in the levels ends the test here, since the checks below dereference r.
            ASSERT_TRUE(s->TryGetRifle(level, r)) << s->ProductID << level;
            EXPECT_TRUE(ids.insert(r->id).second) << r->ToString();
            EXPECT_GT(r->baseDamage(), 0) << r->ToString();
            EXPECT_GT(r->baseFireRate(), 0) << r->ToString();
            EXPECT_GT(r->ammoClip(), 0) << r->ToString();
            EXPECT_GT(r->reloadTime(), 0) << r->ToString();
            EXPECT_GT(r->bulletThickness(), 0) << r->ToString();
            // A factor of exactly 1 is allowed: the critical then equals a normal hit, while less
            // would weaken it.
            EXPECT_GE(r->critFactor(), 1) << r->ToString();
            EXPECT_GT(r->minZoom(), 0) << r->ToString();
            EXPECT_GT(r->zoom(), 0) << r->ToString();
            EXPECT_FALSE(r->icon().empty() || r->prefabName().empty()) << r->ToString();
            // Works in both directions: level 0 must be free, and a higher level that costs 0
            // tokens fails too.
            EXPECT_EQ(level == 0, r->tokens() == 0) << r->ToString();
        }
    }
}

}  // namespace
