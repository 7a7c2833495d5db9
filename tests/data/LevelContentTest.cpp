// The built-in level content: every table loads without an error and the tables agree with
// each other (every id one names exists where it points).

#include "HoldoutPaths.h"
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GadgetData.h"
#include "data/MapInfo.h"
#include "data/Sniper.h"
#include "data/TextBible.h"
#include "data/ToolDefs.h"
#include "data/ZombieDefs.h"
#include "platform/device/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Random.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

namespace
{
using Constants::ZombieDef;

// A text a player can read: none of the text service's markers (a missing volume, a missing
// key, an empty field) and not empty.
bool IsText(const std::string& text)
{
    // rfind with position 0 can match only at the very start, so a marker further inside a text
    // does not count here.
    return !text.empty() && text.rfind("#### ", 0) != 0 && text.rfind("@@@@ ", 0) != 0 &&
           text.rfind("**** ", 0) != 0;
}

// Works on the real assets folder instead of written tables. World, load steps, assets folder and
// device facts are shared by the process, so the constructor sets up what the tests need and the
// destructor puts back what later tests could trip over.
class LevelContentTest : public ::testing::Test
{
protected:
    LevelContentTest()
    {
        Engine::World::Reset();
        Engine::SetAssetsFolder(std::string(HOLDOUT_SOURCE_DIR) + "/assets");
        // Other tests replace single load steps; the level steps are put back here.
        Constants::SetLoadStep(Constants::LoadStep::Maps, &Constants::LoadMaps);
        Constants::SetLoadStep(Constants::LoadStep::AreaEffects, &Constants::LoadAreaEffects);
        Constants::SetLoadStep(Constants::LoadStep::Thief, &Constants::Thief::Load);
        Constants::SetLoadStep(Constants::LoadStep::SuitColoursAgain, &Constants::LoadSuitColours);
        Constants::SetLoadStep(Constants::LoadStep::ZombieDefs, &Constants::LoadZombieDefs);
        Constants::SetLoadStep(Constants::LoadStep::ChapterDefs, &Constants::LoadChapterDefs);
        Constants::InstallToolTableSteps();
    }
    ~LevelContentTest() override
    {
        Engine::SetAssetsFolder({});
        Engine::World::Reset();
        // The text test changes the user language in the device facts, which would otherwise carry
        // over.
        Device::ResetFacts();
    }
    std::size_t Errors() const
    {
        std::size_t n = 0;
        for (const auto& l : console_.lines)
        {
            n += l.level == Engine::LogLevel::Error ? 1 : 0;
        }
        return n;
    }
    // The first cell of every row of a built-in table.
    static std::vector<std::string> FirstColumn(const std::string& table)
    {
        std::vector<std::string> out;
        Constants::LoadCsv(table,
                           [&](Kv4::ParseCsv& csv)
                           {
                               while (!csv.done())
                               {
                                   // The reader moves cell by cell and does not realign at line
                                   // ends, so after the first cell exactly header.size() - 1 cells
                                   // must be skipped. With a header of four columns that is one
                                   // read and three skips.
                                   out.push_back(csv.ReadString({}));
                                   for (std::size_t k = 1; k < csv.header.size(); ++k)
                                   {
                                       csv.Skip();
                                   }
                               }
                           });
        return out;
    }
    // The drawn horde of every stage, chapter by chapter.
    static std::vector<std::string> DrawnHordes()
    {
        std::vector<std::string> out;
        for (const auto& chapter : Constants::ChapterDefs)
        {
            for (const auto& stage : chapter->stages)
            {
                // A stage without a horde still adds an entry, so the same position means the same
                // stage when two lists are compared.
                out.push_back(stage->hordeDef ? stage->hordeDef->id : "-");
            }
        }
        return out;
    }

    TestSupport::ConsoleRecorder console_;
};

TEST_F(LevelContentTest, BuiltInLevelTablesLoadWithoutErrorsAndAgree)
{
    Constants::Load();
    for (const auto& l : console_.lines)
    {
        // Errors are checked one by one instead of counted, so that a failure prints the text of
        // the message.
        EXPECT_NE(l.level, Engine::LogLevel::Error) << l.text;
    }

    const std::vector<std::string> poolRows = FirstColumn("tool_pools");
    // A pool can fill several rows of the table; the set folds its repeated ids into one.
    const std::set<std::string> pools(poolRows.begin(), poolRows.end());
    // With no pools the loop below would pass without checking anything.
    ASSERT_FALSE(Constants::ToolPoolDefs.empty());
    for (const auto& [id, pool] : Constants::ToolPoolDefs)
    {
        EXPECT_TRUE(pools.contains(id));
        for (const auto& row : pool->contents)
        {
            // Pool rows name a tool without a level, so the tool must exist at level 0.
            EXPECT_TRUE(Constants::FindToolById(row.toolId, 0)) << id << ": " << row.toolId;
            // A row with weight 0 could not take part in a weighted draw.
            EXPECT_GT(row.weight, 0) << id << ": " << row.toolId;
        }
    }
    // Every level of every tool sits at its own index, and its texts exist.
    for (const auto& [id, levels] : Constants::ToolDefs)
    {
        for (std::size_t level = 0; level < levels.size(); ++level)
        {
            // A missing level or rows out of order show up here: with levels 0, 1 and 3 the entry
            // at index 2 would report 3.
            EXPECT_EQ(levels[level]->level, static_cast<std::int32_t>(level)) << id;
        }
    }

    ASSERT_GE(Constants::ChapterDefs.size(), 3u);
    bool wheel = false;
    bool interstitial = false;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        SCOPED_TRACE("chapter " + std::to_string(chapter->id));
        for (const auto& granted : chapter->grantedToolIds)
        {
            // Grants name a level as well, so the tool must exist at that very level and not just
            // at level 0.
            EXPECT_TRUE(Constants::FindToolById(granted.id, granted.level))
                << granted.id << ":" << granted.level;
        }
        EXPECT_GE(chapter->stages.size(), 2u);
        EXPECT_LE(chapter->stages.size(), 3u);
        for (const auto& stage : chapter->stages)
        {
            EXPECT_TRUE(Constants::GetMapInfo(stage->sceneName, true)) << stage->sceneName;
            // The waves are read through this pointer next, so the test has to stop when it is
            // null.
            ASSERT_TRUE(stage->hordeDef) << "stage " << stage->id;
            const auto& waves = stage->hordeDef->waves;
            EXPECT_GE(waves.size(), 3u);
            EXPECT_LE(waves.size(), 5u);
            if (stage->tentacleHordeDef)
            {
                // Zombie and tentacle waves are matched by index; with fewer tentacle waves the
                // later zombie waves would have no partner.
                EXPECT_GE(stage->tentacleHordeDef->waves.size(), waves.size());
            }
            for (std::size_t w = 0; w < waves.size(); ++w)
            {
                const auto& wave = *waves[w];
                EXPECT_FALSE(wave.waveEntries.empty());
                // One wave anywhere in the content is enough; the two flags are checked after all
                // chapters have been walked.
                wheel = wheel || wave.showWheel;
                interstitial = interstitial || wave.showInterstitial;
                // Every wave but the last offers a tool choice.
                EXPECT_EQ(wave.showUpgrades, w + 1 < waves.size()) << "wave " << w;
                // Starts again for each wave, because spawn times have to be in order only within
                // their own wave. Equal times are allowed, so 0, 2, 2, 5 passes and 0, 3, 2 fails.
                int lastTime = 0;
                for (const auto& entry : wave.waveEntries)
                {
                    // zombie() looks the id up in ZombieDefs, so a misspelt id in a horde table
                    // comes out as null here.
                    EXPECT_TRUE(entry->zombie()) << entry->zombieID;
                    EXPECT_GE(entry->spawnTime, lastTime);
                    lastTime = entry->spawnTime;
                    // An empty pool id is valid and means that the entry names no pool.
                    if (!entry->toolPoolID.empty())
                    {
                        EXPECT_TRUE(pools.contains(entry->toolPoolID)) << entry->toolPoolID;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(wheel);
    EXPECT_TRUE(interstitial);

    // The exact count catches a row lost in loading, but it has to be changed whenever a kind is
    // added to or removed from the table.
    ASSERT_EQ(Constants::ZombieDefs.size(), 8u);
    std::set<ZombieDef::ZombieType> types;
    for (const auto& z : Constants::ZombieDefs.Values())
    {
        types.insert(z->zombieType);
        // A kind may have no mask or an empty mask cell, which stands for a random draw; only a
        // named mask has to exist.
        if (z->storedMaskID() && !z->storedMaskID()->empty())
        {
            EXPECT_TRUE(Constants::ThiefMasks.Find(*z->storedMaskID())) << z->id;
        }
        using T = ZombieDef::ZombieType;
        // For these two types the second custom parameter holds the id of another zombie kind, and
        // a wrong id would otherwise be plain text that no load step complains about.
        if (z->zombieType == T::StationaryGiant || z->zombieType == T::Spawner)
        {
            EXPECT_TRUE(Constants::ZombieDefs.Find(z->customParams[1])) << z->id;
        }
        if (z->zombieType == T::Carrier)
        {
            // For a carrier the same parameter is the name of an area effect, so it is looked up
            // in a different table.
            EXPECT_TRUE(Constants::AreaEffectDef::FindByName(z->customParams[1])) << z->id;
        }
    }
    EXPECT_TRUE(types.contains(ZombieDef::ZombieType::StationaryGiant));
    EXPECT_TRUE(types.contains(ZombieDef::ZombieType::Loot));

    for (const auto& gadget : Constants::Sniper::gadgetList)
    {
        // Hash 0 marks a gadget without an area effect and is not looked up.
        if (gadget->areaEffectHash() != 0)
        {
            EXPECT_TRUE(Constants::FindAreaEffect(gadget->areaEffectHash())) << gadget->productID();
        }
    }
    EXPECT_GT(Constants::Thief::defaultKnockoutTime(), 0.0f);
    EXPECT_TRUE(Constants::ChooseRandomScavengerMask());
    EXPECT_TRUE(Constants::ChooseRandomSuitColor());
}

TEST_F(LevelContentTest, HordesDrawnPerStageRepeatWithTheSameSeed)
{
    // The hordes are drawn while the chapters load, so the seed has to be set right before each
    // load.
    Engine::Random::InitState(42);
    Constants::LoadChapterDefs();
    const auto first = DrawnHordes();
    std::set<std::vector<std::string>> seen{first};
    for (std::uint32_t seed = 1; seed < 40; ++seed)
    {
        Engine::Random::InitState(seed);
        Constants::LoadChapterDefs();
        seen.insert(DrawnHordes());
    }
    // After 39 loads with other seeds, seed 42 must give the first result again; this fails if a
    // draw depends on anything left over from earlier loads.
    Engine::Random::InitState(42);
    Constants::LoadChapterDefs();
    EXPECT_EQ(DrawnHordes(), first);
    EXPECT_GT(seen.size(), 1u);  // some stage draws among several hordes
}

TEST_F(LevelContentTest, BuiltInTextVolumesInEnglishAndGerman)
{
    const std::vector<std::string> volumes = {"general_text", "core_game_text", "masks_name_text",
                                              "masks_description_text", "endless_text"};
    // The tables are loaded once, before the loop; only the texts are loaded again for each
    // language.
    Constants::Load();
    // German has to come last, because the checks after the loop read texts in the language that
    // is still active.
    for (const char* language : {"en", "de"})
    {
        Engine::World::Reset();
        // Drops the messages from loading the tables and from the previous language, so that
        // Errors() counts this language alone.
        console_.lines.clear();
        Device::Facts facts = Device::GetFacts();
        facts.userLanguage = language;
        // The language has to be in the device facts before the bible loads, since the load picks
        // its volumes by it.
        Device::SetFacts(facts);
        TextBible* bible =
            Engine::GameObject::Create("TextBible")
                ->AddComponent<TextBible>(volumes, std::vector<std::string>{"en-GB", "de-DE"});
        bible->Load(true);
        EXPECT_EQ(Errors(), 0u) << language;
        for (const auto& map : Constants::Maps)
        {
            EXPECT_TRUE(IsText(map->DisplayName())) << map->SceneFile;
        }
        // The mask and suit-colour dictionaries live for the whole process: only the
        // built-in rows are checked.
        for (const std::string& pid : FirstColumn("thief_masks"))
        {
            const auto mask = Constants::FindMask(pid);
            ASSERT_TRUE(mask) << pid;
            EXPECT_TRUE(IsText(mask->name())) << mask->productID();
            EXPECT_TRUE(IsText(mask->description())) << mask->productID();
        }
        for (const std::string& pid : FirstColumn("suit_colours"))
        {
            const auto suit = Constants::SuitColours.Find(pid);
            ASSERT_TRUE(suit) << pid;
            EXPECT_TRUE(IsText(suit->name())) << suit->productID();
        }
        for (const auto& [id, levels] : Constants::ToolDefs)
        {
            for (const auto& tool : levels)
            {
                // Looser than IsText: an empty tool text passes, but the marker is refused
                // anywhere in the text, which also catches it when it was put into a longer
                // sentence.
                EXPECT_EQ(tool->name().find("@@@@"), std::string::npos) << id;
                EXPECT_EQ(tool->GetDescription().find("@@@@"), std::string::npos) << id;
                EXPECT_EQ(tool->upgradeText().find("@@@@"), std::string::npos) << id;
            }
        }
    }
    // German texts where there is a German volume, English where there is none.
    EXPECT_EQ(TextBible::Text("core_game_text", "MAP_DOCKS"), "Die Docks");
    // The language is still German here, so this English text shows the fallback for a volume that
    // has no German version.
    EXPECT_EQ(Constants::FindMask("mask_hockey")->description(), "A classic for a long night.");
}

}  // namespace
