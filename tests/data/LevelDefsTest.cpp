/*
 * Checks how the level tables turn into definitions: maps, chapters with their stages, hordes and
 * tentacle waves, zombie kinds, masks, suit colours, thief defaults and area effects. A test
 * writes small tables, calls the matching load function and then reads the global lists and the
 * recorded errors. Hordes have no load call of their own here; they are reached through a chapter
 * and its stage, which LoadHorde and LoadTentacles set up. Masks and suit colours stay for the
 * whole process, so their tests must allow for records left by earlier ones. Many cases pin the
 * difference between an empty cell and an absent column.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/HordeDefs.h"
#include "data/MapInfo.h"
#include "data/ZombieDefs.h"
#include "platform/engine/Random.h"
#include "platform/engine/World.h"

namespace
{
using Constants::ChapterDef;
using Constants::MapInfo;
using Constants::ZombieDef;
using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
using SpawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour;

class LevelDefsTest : public TestSupport::TableFixture
{
protected:
    LevelDefsTest() { Engine::World::Reset(); }
    ~LevelDefsTest() override
    {
        // The hook is static; left set, it would change the damage figures in later tests.
        Constants::AreaEffectDef::sniperRifleBaseDamage = nullptr;
        Engine::World::Reset();
    }

    // Reads a horde table through a one-stage chapter.
    std::shared_ptr<Constants::ZombieHordeDef> LoadHorde(const std::string& text)
    {
        // The load follows ids from table to table: chapter id 7 leads to chapter_7, and horde id
        // h in its only stage leads to horde_h. The result is null when the horde table cannot be
        // loaded.
        WriteTable("chapters", "chapter id\n7\n");
        WriteTable("chapter_7", "id,level,horde id\n1,Docks,h\n");
        WriteTable("horde_h", text);
        Constants::LoadChapterDefs();
        return Constants::ChapterDefs.at(0)->stages.at(0)->hordeDef;
    }
    std::shared_ptr<Constants::TentacleHordeDef> LoadTentacles(const std::string& text)
    {
        WriteTable("chapters", "chapter id\n7\n");
        // The horde id cell is left empty, so that the stage brings in just the tentacle table.
        WriteTable("chapter_7", "id,level,horde id,tentacles id\n1,Docks,,t\n");
        WriteTable("tentacles_t", text);
        Constants::LoadChapterDefs();
        return Constants::ChapterDefs.at(0)->stages.at(0)->tentacleHordeDef;
    }
};

// ---- maps ------------------------------------------------------------------------------

TEST_F(LevelDefsTest, MapWeightsDisguisesAndOverrides)
{
    // One row per case: A is an ordinary map, B has an override and weight 0, C a negative weight,
    // D an empty one, and E has a weight but is marked wip.
    WriteTable("maps",
               "scene file,scene override,weight,wip,disguises,van tint colour,display name\n"
               "A,,2,0,\" Crate | Barrel \",#FF0000,MAP_A\n"
               "B,B_v2,0,0,,,\n"
               "C,,-3,,,,\n"
               "D,,,1,,,\n"
               "E,,1,1,,,\n");
    Constants::LoadMaps();
    ASSERT_EQ(Constants::Maps.size(), 5u);
    const auto& a = *Constants::Maps[0];
    // The cell is split at the bar and the spaces around each name are dropped.
    EXPECT_EQ(a.Disguises, (std::vector<std::string>{"Crate", "Barrel"}));
    EXPECT_EQ(a.vanTintColour, Constants::Colour(1, 0, 0, 1));
    EXPECT_EQ(a.GetResolvedSceneName(), "A");
    EXPECT_EQ(Constants::Maps[1]->GetResolvedSceneName(), "B_v2");
    EXPECT_TRUE(Constants::Maps[1]->Disguises.empty());
    EXPECT_EQ(Constants::Maps[1]->Weight, 0.0f);
    EXPECT_EQ(Constants::Maps[2]->Weight, 0.0f);      // negative
    EXPECT_EQ(Constants::Maps[3]->Weight, 0.0f);      // empty
    ASSERT_EQ(Constants::_availableMaps.size(), 1u);  // E is work in progress
    // Just A counts: B, C and D end up with weight 0, and the weight 1 of E is left out because of
    // its wip mark.
    EXPECT_EQ(Constants::_totalMapWeighting, 2.0f);
    for (int k = 0; k < 20; ++k)
    {
        // With A as the only available map, each draw has to return it, whatever the random state
        // is.
        EXPECT_EQ(Constants::ChooseRandomMap(), Constants::Maps[0]);
    }
    EXPECT_EQ(Constants::GetMapInfo("B", false), Constants::Maps[1]);  // by scene file
    EXPECT_EQ(Constants::GetMapInfo("B_v2", false), Constants::Maps[1]);
    // The same name was found with false; with true the map, which has weight 0, is refused and an
    // error is logged.
    EXPECT_EQ(Constants::GetMapInfo("B_v2", true), nullptr);
    EXPECT_TRUE(console_.ContainsError("Can't find valid map for 'B_v2'"));
    EXPECT_TRUE(Constants::IsGameMap("B_v2"));
    // The test goes by the resolved scene name, and the override has replaced B with B_v2.
    EXPECT_FALSE(Constants::IsGameMap("B"));
}

TEST_F(LevelDefsTest, MapTableWithoutWeightGivesOneAndUnknownColumnIsLogged)
{
    WriteTable("maps", "scene file,mystery\nA,1\nB,2\n");
    Constants::LoadMaps();
    ASSERT_EQ(Constants::Maps.size(), 2u);
    // An absent weight column gives 1, unlike the empty cell in the test above, which gives 0. Two
    // maps then add up to 2.
    EXPECT_EQ(Constants::Maps[1]->Weight, 1.0f);
    EXPECT_EQ(Constants::_totalMapWeighting, 2.0f);
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'mystery'"));
}

// ---- chapters and stages ---------------------------------------------------------------

TEST_F(LevelDefsTest, ChapterCellsDefaultsAndGrantedTools)
{
    // Row 1 leaves van health and the damage multiplier empty, row 2 the mode, tools and
    // thresholds; row 3 has no id, and row 4 gives its mode as a number.
    WriteTable("chapters",
               "chapter id,game mode,van health,granted tools,stars thresholds,"
               "gadget damage multiplier,active,extra\n"
               "1,vanturret,,\"t_a:3,t_b\",\"0.5,0.75\",,true,x\n"
               "2,,80,,,2,false,y\n"
               ",Scamperoo,,,,,,\n"
               "0,2,,,,,1,\n");
    Constants::LoadChapterDefs();
    ASSERT_EQ(Constants::ChapterDefs.size(), 4u);
    const auto& c1 = *Constants::ChapterDefs[0];
    EXPECT_EQ(c1.gameMode, GameMode::VanTurret);
    EXPECT_EQ(c1.vanHealth, 100);
    // The level follows the colon; t_b has none and gets level 0.
    EXPECT_EQ(c1.grantedToolIds, (std::vector<Constants::GrantedTool>{{"t_a", 3}, {"t_b", 0}}));
    EXPECT_EQ(c1.starsThresholds, (std::vector<float>{0.5f, 0.75f}));
    EXPECT_EQ(c1.gadgetDamageMultiplier, 1.0f);
    EXPECT_TRUE(c1.active);
    const auto& c2 = *Constants::ChapterDefs[1];
    EXPECT_EQ(c2.gameMode, GameMode::Regular);
    EXPECT_EQ(c2.vanHealth, 80);
    // An empty cell gives the default list 1, 2, 3, read here as tool ids at level 0; the empty
    // thresholds below get the same three numbers.
    EXPECT_EQ(c2.grantedToolIds,
              (std::vector<Constants::GrantedTool>{{"1", 0}, {"2", 0}, {"3", 0}}));
    EXPECT_EQ(c2.starsThresholds, (std::vector<float>{1, 2, 3}));
    EXPECT_FALSE(c2.active);
    // The row without an id is kept in the list with id -1 next to the logged error, so the rows
    // after it keep their index.
    EXPECT_EQ(Constants::ChapterDefs[2]->id, -1);
    EXPECT_TRUE(console_.ContainsError("No chapter loaded."));
    EXPECT_FALSE(Constants::ChapterDefs[2]->IsTutorial());
    // The mode can be given by name in any case, like vanturret in row 1, or by its number, here
    // 2.
    EXPECT_EQ(Constants::ChapterDefs[3]->gameMode, GameMode::Scamperoo);
    // Id 0 is the tutorial; the -1 of the row without an id must not be taken for it.
    EXPECT_TRUE(Constants::ChapterDefs[3]->IsTutorial());
    EXPECT_EQ(Constants::GetChapterById(2), Constants::ChapterDefs[1]);
    EXPECT_EQ(Constants::GetChapterById(9), nullptr);
}

TEST_F(LevelDefsTest, StagesDrawTheirHordesOncePerLoadReproduciblyWithASeed)
{
    WriteTable("chapters", "chapter id\n3\n");
    // Stage 1 lists three hordes to draw from and leaves num hunted empty; stage 2 names a horde
    // for which no table is written.
    WriteTable("chapter_3",
               "id,level,num hunted,horde id,tentacles id,other\n"
               "1,Docks,,\"a,b,c\",t,x\n"
               "2,Mall,2,missing,,y\n");
    const std::string horde = "zombie id,active,end of wave\nz,1,1\n";
    WriteTable("horde_a", horde);
    WriteTable("horde_b", horde);
    WriteTable("horde_c", horde);
    WriteTable("tentacles_t", "health,end of wave\n10,1\n");

    std::vector<std::string> first;
    std::set<std::string> seen;
    for (int k = 0; k < 60; ++k)
    {
        // Seeds 0 to 29 run twice. Passes 0 to 29 record the horde drawn, and passes 30 to 59 must
        // repeat it: pass 34 uses seed 4 again and is compared with first[4].
        Engine::Random::InitState(static_cast<std::uint32_t>(k % 30));
        Constants::LoadChapterDefs();
        const auto& stages = Constants::ChapterDefs.at(0)->stages;
        ASSERT_EQ(stages.size(), 2u);
        ASSERT_TRUE(stages[0]->hordeDef);
        const std::string id = stages[0]->hordeDef->id;
        seen.insert(id);
        if (k < 30)
        {
            first.push_back(id);
        }
        else
        {
            EXPECT_EQ(id, first[static_cast<std::size_t>(k - 30)]) << "seed " << k % 30;
        }
        EXPECT_EQ(stages[0]->sceneName, "Docks");
        // The column is there but the cell is empty, which gives 1; without the column the value
        // is 0, as the next test shows.
        EXPECT_EQ(stages[0]->numHunted, 1);
        EXPECT_EQ(stages[0]->index(), 0);
        ASSERT_TRUE(stages[0]->tentacleHordeDef);
        EXPECT_EQ(stages[0]->tentacleHordeDef->id, "t");
        EXPECT_EQ(stages[1]->numHunted, 2);
        EXPECT_EQ(stages[1]->hordeDef, nullptr);  // a table that does not exist
        EXPECT_EQ(stages[1]->tentacleHordeDef, nullptr);
    }
    // Across the 30 seeds each of the three hordes must turn up, so the draw does not stick to one
    // name.
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ErrorCount(), 0u);

    // A definition held across a reload stays valid with its old values.
    const auto held = Constants::ChapterDefs.at(0)->stages.at(0)->hordeDef;
    // The reload builds new definitions; the shared pointer keeps the old horde alive, so its
    // waves can still be read.
    Constants::LoadChapterDefs();
    EXPECT_EQ(held->waves.size(), 1u);
    // Stages are asked for by index from 0, so with two stages index 2 is the first one past the
    // end.
    EXPECT_EQ(Constants::ChapterDefs.at(0)->GetStage(2), nullptr);
    EXPECT_TRUE(console_.ContainsError("Chapter 3 has no stage 2"));
}

TEST_F(LevelDefsTest, StageWithoutHordeColumnAndHeaderOnlyStageTable)
{
    WriteTable("chapters", "chapter id\n1\n2\n");
    WriteTable("chapter_1", "id,level\n1,Docks\n");
    WriteTable("chapter_2", "id,level,horde id\n");
    Constants::LoadChapterDefs();
    // Comes from chapter_1, which has no horde id column at all; the stage itself is still
    // created.
    EXPECT_TRUE(console_.ContainsError("No horde loaded."));
    EXPECT_EQ(Constants::ChapterDefs[0]->stages.at(0)->numHunted, 0);
    // Only its header: still one stage, every cell empty.
    ASSERT_EQ(Constants::ChapterDefs[1]->stages.size(), 1u);
    EXPECT_EQ(Constants::ChapterDefs[1]->stages[0]->id, 0);
}

TEST_F(LevelDefsTest, HordeNamesFromCellsStayInsideTheAssets)
{
    // A file beside the assets folder that a crafted id would reach.
    std::ofstream(root_.parent_path() / "outside.csv") << "zombie id,active,end of wave\nA,1,1\n";
    WriteTable("chapters", "chapter id\n5\n");
    // The ids become part of a table name, so these two would climb out of the assets folder if
    // the name were used as a plain path.
    WriteTable("chapter_5",
               "id,level,horde id,tentacles id\n1,Docks,/../../outside,x/../../../outside\n");
    Constants::LoadChapterDefs();
    const auto& stage = Constants::ChapterDefs.at(0)->stages.at(0);
    // The outcome is the same as for a table that does not exist: the stage stays and its pointers
    // are null.
    EXPECT_EQ(stage->hordeDef, nullptr);
    EXPECT_EQ(stage->tentacleHordeDef, nullptr);
    // The file lies beside the fixture's root folder, not in it, so the test removes it itself.
    std::filesystem::remove(root_.parent_path() / "outside.csv");
}

// ---- hordes and waves ------------------------------------------------------------------

TEST_F(LevelDefsTest, WavesEndAtTheirMarkedLineWithTheirFlags)
{
    // A line with end of wave set closes its wave and still belongs to it. The six lines therefore
    // split into A, then B, X and C, then Y, then D.
    const auto horde = LoadHorde(
        "zombie id,time,spawn pos,behaviour,active,end of wave,show interstitial,tool pool,"
        "wheels\n"
        "A,0,far_left,walking,1,1,0,,\n"
        "B,1,,,1,0,0,,0\n"
        "X,2,,,0,0,0,pool_x,\n"
        "C,3,START_EATING,EATING,1,1,1,,\n"
        "Y,0,,,0,1,0,,\n"
        "D,5,,,1,0,0,,\n");
    ASSERT_TRUE(horde);
    ASSERT_EQ(horde->waves.size(), 4u);
    const auto& w0 = *horde->waves[0];
    ASSERT_EQ(w0.waveEntries.size(), 1u);
    EXPECT_EQ(w0.waveEntries[0]->zombieID, "A");
    // Position and behaviour names are matched without regard to case: far_left here, START_EATING
    // further down.
    EXPECT_EQ(w0.waveEntries[0]->spawnPos, SpawnPos::FAR_LEFT);
    EXPECT_EQ(w0.waveEntries[0]->spawnBehaviour, SpawnBehaviour::WALKING);
    // The line of A has 0 for the interstitial and empty pool and wheels cells, so no flag is set.
    EXPECT_FALSE(w0.showUpgrades || w0.showWheel || w0.showInterstitial);

    const auto& w1 = *horde->waves[1];
    ASSERT_EQ(w1.waveEntries.size(), 2u);  // the inactive X is not kept
    EXPECT_EQ(w1.waveEntries[0]->zombieID, "B");
    // Empty position and behaviour cells are allowed and give RANDOM and NONE.
    EXPECT_EQ(w1.waveEntries[0]->spawnPos, SpawnPos::RANDOM);
    EXPECT_EQ(w1.waveEntries[0]->spawnBehaviour, SpawnBehaviour::NONE);
    EXPECT_EQ(w1.waveEntries[1]->zombieID, "C");
    EXPECT_EQ(w1.waveEntries[1]->spawnTime, 3);
    EXPECT_TRUE(w1.showUpgrades);  // from the inactive line
    EXPECT_TRUE(w1.showWheel);     // "0" is text
    // Set by C, the line that closes the wave; B and X both have 0.
    EXPECT_TRUE(w1.showInterstitial);

    EXPECT_TRUE(horde->waves[2]->waveEntries.empty());   // an inactive end-of-wave line
    ASSERT_EQ(horde->waves[3]->waveEntries.size(), 1u);  // runs to the end of the table
    EXPECT_EQ(horde->waves[3]->waveEntries[0]->zombieID, "D");

    EXPECT_EQ(horde->GetWaveDef(3), horde->waves[3]);
    // Waves are numbered from 0, so 4 is one past the last, and both it and -1 give null instead
    // of failing.
    EXPECT_EQ(horde->GetWaveDef(4), nullptr);
    EXPECT_EQ(horde->GetWaveDef(-1), nullptr);
    EXPECT_TRUE(console_.ContainsError("Zombie horde 'h' has no wave 4"));
}

TEST_F(LevelDefsTest, BlankLineIsAnEmptyEntryAndLaterRowsKeepTheirCells)
{
    // Both line endings are tried, because a carriage return left in a cell would keep the blank
    // line from being seen as empty.
    for (const char* eol : {"\n", "\r\n"})
    {
        const std::string e = eol;
        // The doubled line end makes the blank line. If it used up just one cell, the cells of B
        // and C would slide into the wrong columns.
        const auto horde = LoadHorde("zombie id,time,active,end of wave,tool pool" + e +
                                     "A,1,1,0," + e + e + "B,2,1,1,pool_b" + e + "C,3,1,1," + e);
        ASSERT_TRUE(horde);
        ASSERT_EQ(horde->waves.size(), 2u);
        const auto& w0 = *horde->waves[0];
        // The blank line is kept as an entry: an empty active cell counts as active, and its empty
        // end of wave cell does not close the wave.
        ASSERT_EQ(w0.waveEntries.size(), 3u);
        EXPECT_EQ(w0.waveEntries[0]->zombieID, "A");
        EXPECT_EQ(w0.waveEntries[1]->zombieID, "");  // the blank line
        EXPECT_EQ(w0.waveEntries[1]->spawnTime, 0);
        EXPECT_EQ(w0.waveEntries[2]->zombieID, "B");
        EXPECT_EQ(w0.waveEntries[2]->spawnTime, 2);
        // Comes from pool_b on the line of B; the other lines name no pool.
        EXPECT_TRUE(w0.showUpgrades);
        ASSERT_EQ(horde->waves[1]->waveEntries.size(), 1u);
        EXPECT_EQ(horde->waves[1]->waveEntries[0]->zombieID, "C");
        EXPECT_EQ(horde->waves[1]->waveEntries[0]->spawnTime, 3);
    }
}

TEST_F(LevelDefsTest, HordeWithoutActiveColumnKeepsNoEntries)
{
    // An absent active column counts as inactive, the opposite of an empty cell. The lines are
    // still read for their wave ends and flags, so there are two waves and the first offers
    // upgrades.
    const auto horde = LoadHorde("zombie id,end of wave,tool pool\nA,1,p\nB,1,\n");
    ASSERT_EQ(horde->waves.size(), 2u);
    EXPECT_TRUE(horde->waves[0]->waveEntries.empty());
    EXPECT_TRUE(horde->waves[0]->showUpgrades);
    EXPECT_TRUE(horde->waves[1]->waveEntries.empty());
}

TEST_F(LevelDefsTest, EntryResolvesItsZombieKindOnEachRead)
{
    WriteTable("zombies", "id\nA\n");
    Constants::LoadZombieDefs();
    // Q is in no zombie table, yet the horde loads and keeps it as an entry; the id is resolved
    // when zombie() is called.
    const auto horde = LoadHorde("zombie id,active,end of wave\nA,1,0\nQ,1,1\n");
    const auto& entries = horde->waves.at(0)->waveEntries;
    EXPECT_EQ(entries.at(0)->zombie(), Constants::ZombieDefs.Find("A"));
    EXPECT_EQ(entries.at(1)->zombie(), nullptr);
    EXPECT_TRUE(console_.ContainsError("Trying to get invalid zombie def ID: Q"));
}

TEST_F(LevelDefsTest, TentacleWavesTakeGlobalHpFromTheirLastLine)
{
    // CloseRight closes the first wave; the last two lines form a second one that the end of the
    // table cuts off.
    const auto t = LoadTentacles(
        "position,stay in place,health,hit rate,throw speed,end of wave,global hp\n"
        "farleft,1,100,,,0,1\n"
        "CloseRight,0,200,2,,1,1\n"
        "8,,300,,,0,0\n"
        ",,400,,,0,1\n");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->waves.size(), 2u);
    const auto& w0 = *t->waves[0];
    ASSERT_EQ(w0.tentacles.size(), 2u);
    EXPECT_TRUE(w0.globalHp);
    EXPECT_EQ(w0.tentacles[0]->positionTag, TentacleSpawnTypes::PositionTag::FarLeft);
    EXPECT_TRUE(w0.tentacles[0]->stay);
    // Empty hit rate and throw speed cells give 5 and 10; the second tentacle overrides the hit
    // rate with 2.
    EXPECT_EQ(w0.tentacles[0]->hitRate, 5.0f);
    EXPECT_EQ(w0.tentacles[0]->throwSpeed, 10.0f);
    EXPECT_EQ(w0.tentacles[1]->hitRate, 2.0f);
    const auto& w1 = *t->waves[1];
    ASSERT_EQ(w1.tentacles.size(), 2u);
    // Position 8 is the number of FarCentral, and the empty cell after it gives Random.
    EXPECT_EQ(w1.tentacles[0]->positionTag, TentacleSpawnTypes::PositionTag::FarCentral);
    EXPECT_EQ(w1.tentacles[1]->positionTag, TentacleSpawnTypes::PositionTag::Random);
    EXPECT_FALSE(w1.globalHp);  // the table ended without an end-of-wave line

    EXPECT_EQ(t->GetTentaclesWaveDef(1), t->waves[1]);
    // Two waves have the indices 0 and 1, so 2 gives null and a logged error.
    EXPECT_EQ(t->GetTentaclesWaveDef(2), nullptr);
    EXPECT_TRUE(console_.ContainsError("Tentacle horde 't' has no wave 2"));
}

TEST_F(LevelDefsTest, UnknownEnumerationTextIsLoggedAndTheLoadGoesOn)
{
    // Each line closes its own wave, so a failed load of the first would show as a missing second
    // wave.
    const auto horde =
        LoadHorde("zombie id,spawn pos,active,end of wave\nA,SIDEWAYS,1,1\nB,3,1,1\n");
    ASSERT_EQ(horde->waves.size(), 2u);
    // An unknown name falls back to the same value as an empty cell, but with an error.
    EXPECT_EQ(horde->waves[0]->waveEntries.at(0)->spawnPos, SpawnPos::RANDOM);
    // The text 3 is taken as the number of the position.
    EXPECT_EQ(horde->waves[1]->waveEntries.at(0)->spawnPos, SpawnPos::CLOSE_CENTRE_RIGHT);
    EXPECT_TRUE(console_.ContainsError("SIDEWAYS"));
}

// ---- zombie kinds, defaults, masks, suit colours ---------------------------------------

TEST_F(LevelDefsTest, ZombieKindWithOnlyAnIdGetsTheEnemyDefaults)
{
    // The plain row fills nothing but the id and the unknown column, so each value read from it
    // below is the default for an empty cell.
    WriteTable("zombies",
               "id,active,prefab override,zombie type,speed,scale,health,damage,score,"
               "score_gadget,score_head,xp,color,mask,custom 1,custom 5,unknown\n"
               "plain,,,,,,,,,,,,,,,,x\n"
               "giant,0,ThiefChar_Zombie_big,stationarygiant,0,3,3000,250,150,140,200,40,"
               "#8B0000,mask_a,8,z,y\n"
               "loot,1,ThiefChar_Zombie_loot,7,,,,,,,,,,,,,\n");
    Constants::LoadZombieDefs();
    ASSERT_EQ(Constants::ZombieDefs.size(), 3u);
    const auto plain = Constants::ZombieDefs.Find("plain");
    EXPECT_TRUE(plain->active);
    EXPECT_EQ(plain->health, 100);
    EXPECT_EQ(plain->damage, 50);
    EXPECT_EQ(plain->speed, 1.0f);
    EXPECT_EQ(plain->scale, 1.0f);
    // The three scores each fall back to 7, while xp falls back to 0.
    EXPECT_EQ(plain->score, 7);
    EXPECT_EQ(plain->score_gadget, 7);
    EXPECT_EQ(plain->score_headshot, 7);
    EXPECT_EQ(plain->xp, 0);
    // An empty colour cell gives magenta; an absent column gives transparent black, as the next
    // test shows.
    EXPECT_EQ(plain->color, Constants::Colour(1, 0, 1, 1));
    EXPECT_EQ(plain->zombieType, ZombieDef::ZombieType::Normal);
    EXPECT_EQ(plain->GetSize(), ZombieDef::Size::Medium);
    EXPECT_EQ(plain->BotType(), ZombieDef::BotKind::ThiefBot);
    // An empty custom cell counts as no parameter.
    EXPECT_FALSE(plain->HasCustomParam(0));

    const auto giant = Constants::ZombieDefs.Find("giant");
    EXPECT_FALSE(giant->active);
    EXPECT_EQ(giant->zombieType, ZombieDef::ZombieType::StationaryGiant);
    EXPECT_EQ(giant->GetSize(), ZombieDef::Size::Big);
    EXPECT_EQ(giant->score_gadget, 140);
    EXPECT_EQ(giant->customParams[0], "8");
    // Column custom 1 is index 0 and custom 5 is index 4. Index 5 lies past the last parameter and
    // gives false, not an error.
    EXPECT_TRUE(giant->HasCustomParam(4));
    EXPECT_FALSE(giant->HasCustomParam(5));
    EXPECT_EQ(giant->maskID(), std::optional<std::string>("mask_a"));

    const auto loot = Constants::ZombieDefs.Find("loot");
    // The type was given as the number 7, while the giant used the name in lower case.
    EXPECT_EQ(loot->zombieType, ZombieDef::ZombieType::Loot);
    EXPECT_EQ(loot->GetSize(), ZombieDef::Size::Small);
    EXPECT_EQ(loot->BotType(), ZombieDef::BotKind::LootBot);
    // The column named unknown is skipped silently in this table, whereas the maps table logs such
    // a column.
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(LevelDefsTest, ZombieKindWithoutColourOrMaskColumns)
{
    WriteTable("zombies", "id\nz\n");
    Constants::LoadZombieDefs();
    const auto z = Constants::ZombieDefs.Find("z");
    EXPECT_EQ(z->color, Constants::Colour(0, 0, 0, 0));
    // Without the column there is no mask at all; an empty cell under a mask column asks for a
    // random one instead.
    EXPECT_EQ(z->maskID(), std::nullopt);
}

TEST_F(LevelDefsTest, EmptyMaskDrawsAZombieMaskNeverACrewOne)
{
    // Two ordinary masks and one marked scavenger_only, so that the two kinds of draw can be told
    // apart.
    WriteTable("thief_masks",
               "pid,asset,icon_name,available,scavenger_only,has_female_variant,bogus\n"
               "m1,A1,i1,1,0,0,\nm2,A2,i2,1,0,1,\ncrew,A3,i3,1,1,0,\n");
    WriteTable("zombies", "id,mask\nz,\n");
    Constants::Thief::Load();
    Constants::LoadZombieDefs();
    EXPECT_TRUE(console_.ContainsError("Unknown csv: bogus"));
    // The mask dictionary lives for the whole process, so other masks may be present too.
    const auto z = Constants::ZombieDefs.Find("z");
    std::set<std::string> drawn;
    for (int k = 0; k < 400; ++k)
    {
        // Each maskID() call draws afresh for an empty cell, so repeated calls on one kind can
        // return different masks.
        const std::string id = z->maskID().value_or("?");
        drawn.insert(id);
        ASSERT_FALSE(Constants::FindMask(id)->scavengerOnly) << id;
    }
    // Masks from earlier tests may share the draw, so 400 tries are made to let both of these come
    // up.
    EXPECT_TRUE(drawn.contains("m1") && drawn.contains("m2"));
    for (int k = 0; k < 20; ++k)
    {
        EXPECT_TRUE(Constants::ChooseRandomScavengerMask()->scavengerOnly);
    }
    EXPECT_EQ(Constants::FindMask("m2")->asset, "A2");
    EXPECT_EQ(Constants::FindMask("nope"), nullptr);
    EXPECT_TRUE(console_.ContainsError("Could not find mask id nope"));
}

TEST_F(LevelDefsTest, SuitColourDrawNeverPicksTheLastAndReloadKeepsRecords)
{
    // The suit-colour dictionary lives for the whole process: fresh product ids per run put
    // this table's colours after any loaded before, its last one last in the list.
    static int run = 0;
    // A new prefix per run, s1_ then s2_, keeps the ids new when the test is repeated in one
    // process; an id already known would be updated in its old place and not go to the end.
    const std::string p = "s" + std::to_string(++run) + "_";
    WriteTable("suit_colours", "pid,icon_name,available,colour\n" + p + "red,,1,#FF0000\n" + p +
                                   "green,,1,lime\n" + p + "blue,,1,\n");
    Constants::LoadSuitColours();
    ASSERT_EQ(Constants::SuitColoursList.back()->productID(), p + "blue");
    // An empty colour cell gives magenta here as well.
    EXPECT_EQ(Constants::SuitColoursList.back()->colour, Constants::Colour(1, 0, 1, 1));
    std::set<std::string> drawn;
    // The draw leaves out the last entry of the list, which is blue. The many tries make it very
    // unlikely that red or green is missed among the colours loaded before.
    for (int k = 0; k < 4000; ++k)
    {
        drawn.insert(Constants::ChooseRandomSuitColor()->productID());
    }
    EXPECT_FALSE(drawn.contains(p + "blue"));
    EXPECT_TRUE(drawn.contains(p + "red") && drawn.contains(p + "green"));

    const std::size_t before = Constants::SuitColoursList.size();
    const auto red = Constants::SuitColours.Find(p + "red");
    WriteTable("suit_colours", "pid,icon_name,available,colour\n" + p + "red,ic,0,#0000FF\n" + p +
                                   "white,,1,white\n");
    // The second table has red again and a new white. A known id is updated in place, a new one is
    // appended, and ids missing from the table are kept.
    Constants::LoadSuitColours();
    // The pointer must be the same, because code that holds a record would otherwise keep the old
    // colour.
    EXPECT_EQ(Constants::SuitColours.Find(p + "red"), red);  // the same record, updated
    EXPECT_EQ(red->colour, Constants::Colour(0, 0, 1, 1));
    EXPECT_EQ(red->iconName, "ic");
    EXPECT_FALSE(red->available());
    // Just white is new, so the list grows by one.
    EXPECT_EQ(Constants::SuitColoursList.size(), before + 1);  // green and blue stay
}

TEST_F(LevelDefsTest, ThiefDefaultsReadTheirKeys)
{
    Constants::Thief::Load();  // no table: every default 0
    EXPECT_EQ(Constants::Thief::defaultKnockoutTime(), 0.0f);
    EXPECT_EQ(Constants::Thief::defaultVehicularCollisionDamage(), 0);
    WriteTable("thief_defaults",
               "setting,key,value\na,knockoutTime,2.5\nb,knockoutPanicTime,\n"
               "c,vehicularCollisionDamage,500\nd,mystery,3\n");
    Constants::Thief::Load();
    EXPECT_EQ(Constants::Thief::defaultKnockoutTime(), 2.5f);
    // The key is present with an empty value, which reads as 0.
    EXPECT_EQ(Constants::Thief::defaultKnockoutPanicTime(), 0.0f);
    EXPECT_EQ(Constants::Thief::defaultVehicularCollisionDamage(), 500);
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'mystery'"));
}

// ---- area effects ----------------------------------------------------------------------

TEST_F(LevelDefsTest, EffectiveDamageFollowsTheRifleWhenThereIsOne)
{
    // The dmg cell selects the kind of damage: p20 adds 20, x2 multiplies by 2, and a bare 35 is
    // absolute.
    WriteTable("area_effects",
               "index,name,type,dmg_t,dmg,dur,freq,prefab,cust,disabled\n"
               "1,inc,Explosion,Explosion,p20,0,0,,,0\n"
               "2,mul,Freeze,None,x2,3,0.5,,2,0\n"
               "3,abs,Fire,FireDOT,35,5,1,,,0\n");
    Constants::LoadAreaEffects();
    ASSERT_EQ(Constants::areaEffects.size(), 3u);
    const auto inc = Constants::FindAreaEffect(Constants::StableHash("inc"));
    const auto mul = Constants::AreaEffectDef::FindByName("mul");
    const auto abs = Constants::AreaEffectDef::FindByName("abs");
    ASSERT_TRUE(inc && mul && abs);
    EXPECT_EQ(inc->damageDefinitionType, Constants::DamageDefType::RelativeIncrease);
    EXPECT_EQ(mul->damageDefinitionType, Constants::DamageDefType::RelativeMultiplier);

    struct Case
    {
        const Constants::AreaEffectDef* def;
        std::int32_t noSniper;
        std::int32_t withRifle100;
    };
    // With a rifle of 100, p20 gives 100 + 20 = 120, x2 gives 100 * 2 = 200, and 35 stays 35.
    // Without a rifle the bare number of the cell is used: 20, 2 and 35.
    const Case cases[] = {{inc.get(), 20, 120}, {mul.get(), 2, 200}, {abs.get(), 35, 35}};
    for (const Case& c : cases)
    {
        Constants::AreaEffectDef::sniperRifleBaseDamage = nullptr;
        EXPECT_EQ(c.def->GetEffectiveDamage(), c.noSniper) << c.def->name;
        // A hook that returns nothing must count the same as no hook at all.
        Constants::AreaEffectDef::sniperRifleBaseDamage = [] { return std::nullopt; };
        EXPECT_EQ(c.def->GetEffectiveDamage(), c.noSniper) << c.def->name;
        Constants::AreaEffectDef::sniperRifleBaseDamage = [] { return 100; };
        EXPECT_EQ(c.def->GetEffectiveDamage(), c.withRifle100) << c.def->name;
    }
    // An empty cust cell gives 1, while custom2, which has no column in this table, stays 0.
    EXPECT_EQ(inc->custom, 1.0f);
    EXPECT_EQ(mul->custom, 2.0f);
    EXPECT_EQ(mul->custom2, 0.0f);
    EXPECT_FALSE(inc->prefab);
    // The two radii have no columns here and print as 0.
    EXPECT_EQ(abs->ToString(),
              "name=abs type=Fire trig_r=0 fx_r=0 dmg_t=FireDOT dmg=35 dur=5 freq=1");
    const AreaEffectInstance running(mul);
    EXPECT_EQ(running.type, AreaEffectType::Freeze);
    EXPECT_EQ(running.remainingTime, 3.0f);
    // The accumulated time starts at the full freq of 0.5 and not at 0, while the remaining time
    // starts at dur.
    EXPECT_EQ(running.accumulatedTime, 0.5f);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(LevelDefsTest, AreaEffectEmptyEnumAndRepeatedNameAreLogged)
{
    // Both rows are named a: the first lacks its type, the second its damage type, so each enum
    // error comes from a different row.
    WriteTable("area_effects", "name,type,dmg_t,extra\na,,Bullet,1\na,Fire,,2\n");
    Constants::LoadAreaEffects();
    EXPECT_TRUE(console_.ContainsError(
        "Enum parameter 'type' cannot be null or empty (type: AreaEffectType)"));
    EXPECT_TRUE(console_.ContainsError(
        "Enum parameter 'dmg_t' cannot be null or empty (type: DamageType)"));
    EXPECT_TRUE(console_.ContainsError("Unknown csv: extra"));
    EXPECT_TRUE(console_.ContainsError("LoadAreaEffects: hash collision detected"));
    // The second row has the same name hash and is not added.
    ASSERT_EQ(Constants::areaEffects.size(), 1u);
    const auto a = Constants::AreaEffectDef::FindByName("a");
    // The first row is the one kept: its empty type falls back to Explosion, and its Bullet is
    // still there. Had the second row replaced it, the type would be Fire.
    EXPECT_EQ(a->type, AreaEffectType::Explosion);
    EXPECT_EQ(a->damageType, DamageType::Bullet);
}

}  // namespace
