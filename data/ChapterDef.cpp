/*
 * Reads the chapter table and, at the end of each chapter's row, the stage table named after the
 * chapter's id, whose rows in turn open horde tables. One LoadChapterDefs call thus runs three
 * nested levels of table reading. The random pick among candidate hordes happens during that load
 * and is stored in the stage, so later lookups through GetChapterById and GetStage involve no
 * chance.
 */
#include "data/ChapterDef.h"

#include "data/EnumCells.h"
#include "data/TableCells.h"
#include "foundation/ArrayEx.h"
#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"

namespace Constants
{
namespace
{
// Fallback text for the number lists and for granted tools alike. As a tool list it reads as the
// ids "1", "2" and "3", each at level 0.
constexpr std::string_view kDefaultList = "1,2,3";

// Split at every ",", pieces kept as they are.
std::vector<std::string> SplitIds(std::string_view text)
{
    // The result has at least one piece: empty text gives one empty string, "a,,b" gives "a", ""
    // and "b", and "7," gives "7" and "". Spaces around a comma stay part of the piece.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(',', start);
        out.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
        {
            return out;
        }
        start = at + 1;
    }
}

std::vector<float> ReadFloatList(Kv4::ParseCsv& csv)
{
    return ParseFloatArray(csv.ReadString(std::string(kDefaultList)));
}

// Opens "<prefix><id>" for a horde drawn uniformly from the candidates; nothing when the
// table does not exist.
template <class Horde>
std::shared_ptr<Horde> LoadDrawnHorde(std::string_view prefix,
                                      const std::vector<std::string>& candidates)
{
    // SplitIds does not return an empty list, so a cell read as empty text passes this test with
    // one empty id and asks for the bare prefix, such as "tentacles_".
    if (candidates.empty())
    {
        return nullptr;
    }
    // The draw is over list positions, so repeating an id weights it: "4,4,9" gives 4 two chances
    // in three.
    const std::string drawn = ::ArrayEx::RandomElement(candidates);
    std::shared_ptr<Horde> horde;
    LoadCsv(std::string(prefix) + drawn,
            [&](Kv4::ParseCsv& csv)
            {
                // Created only inside the callback, which is why the result stays null when the
                // table is not opened. The drawn id is set before Load, so it is already there
                // while the rows are read.
                horde = std::make_shared<Horde>();
                horde->id = drawn;
                horde->Load(csv);
            });
    return horde;
}

}  // namespace

// ---- stages ----------------------------------------------------------------------------

void StageDef::Load(Kv4::ParseCsv& csv)
{
    // These record whether the column was present at all, apart from what its cell held. A missing
    // horde column is logged as an error, while a missing tentacles column is accepted and leaves
    // tentacleHordeDef null.
    bool sawHorde = false;
    bool sawTentacles = false;
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = csv.ReadInt(0);
            }
            else if (column == "level")
            {
                sceneName = csv.ReadString({});
            }
            else if (column == "num hunted")
            {
                // The 1 is the fallback for the cell; a table without this column leaves the field
                // at its initial 0.
                numHunted = csv.ReadInt(1);
            }
            else if (column == "horde id")
            {
                hordeIds_ = SplitIds(csv.ReadString({}));
                sawHorde = true;
            }
            else if (column == "tentacles id")
            {
                tentacleIds_ = SplitIds(csv.ReadString({}));
                sawTentacles = true;
            }
            else
            {
                csv.Skip();
            }
        });
    if (sawHorde)
    {
        hordeDef = LoadDrawnHorde<ZombieHordeDef>("horde_", hordeIds_);
    }
    else
    {
        Kv4::Debug::LogError("No horde loaded.");
    }
    if (sawTentacles)
    {
        tentacleHordeDef = LoadDrawnHorde<TentacleHordeDef>("tentacles_", tentacleIds_);
    }
}

// ---- chapters --------------------------------------------------------------------------

std::vector<GrantedTool> ChapterDef::ParseGrantedTools(std::string_view text)
{
    // Each piece is an id, optionally followed by ":" and a level. "12:3,7" gives tool "12" at
    // level 3 and tool "7" at level 0.
    std::vector<GrantedTool> out;
    for (const std::string& piece : SplitIds(text))
    {
        GrantedTool tool;
        const std::size_t colon = piece.find(':');
        // With no colon the position is npos and substr takes the whole piece as the id.
        tool.id = piece.substr(0, colon);
        if (colon != std::string::npos)
        {
            std::string_view level = std::string_view(piece).substr(colon + 1);
            // Cuts the level at a second colon, so "12:3:9" reads as level 3 and the rest is
            // ignored.
            level = level.substr(0, level.find(':'));
            if (!Engine::Invariant::TryParseInt32(level, tool.level))
            {
                Kv4::Debug::LogErrorf("Invalid granted tool level '{0}'", piece);
                // Set again so the level does not depend on what a failed parse left in it. The
                // tool itself is still granted, at level 0.
                tool.level = 0;
            }
        }
        out.push_back(std::move(tool));
    }
    return out;
}

void ChapterDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "chapter id")
            {
                // The fallback has to be -1 and not 0, because 0 is the tutorial's id; the check
                // after the row relies on it.
                id = csv.ReadInt(-1);
            }
            else if (column == "chapter name")
            {
                name = csv.ReadString({});
            }
            else if (column == "active")
            {
                active = csv.ReadBool(false);
            }
            else if (column == "debug")
            {
                debug = csv.ReadBool(false);
            }
            else if (column == "special_mission")
            {
                specialMission = csv.ReadBool(false);
            }
            else if (column == "stars_for_unlock")
            {
                starsForUnlock = csv.ReadInt(0);
            }
            else if (column == "unlock_after")
            {
                unlockAfter = csv.ReadInt(0);
            }
            else if (column == "cooldown_secs")
            {
                cooldownSecs = csv.ReadInt(0);
            }
            else if (column == "game mode")
            {
                gameMode = ReadEnumCell(csv, kGameModeNames, GameMode::Regular, column);
            }
            else if (column == "van health")
            {
                // As with the other fallbacks, 100 applies only when the column exists; without it
                // vanHealth keeps its initial 0.
                vanHealth = csv.ReadInt(100);
            }
            else if (column == "tool cash cost lv2")
            {
                toolCashCostLv2 = csv.ReadInt(0);
            }
            else if (column == "tool cash cost lv3")
            {
                toolCashCostLv3 = csv.ReadInt(0);
            }
            else if (column == "tool cash cost lv4")
            {
                toolCashCostLv4 = csv.ReadInt(0);
            }
            else if (column == "respin cash cost")
            {
                respinCashCost = csv.ReadInt(0);
            }
            else if (column == "cash reset")
            {
                cashResetCost = csv.ReadInt(0);
            }
            else if (column == "gold reset")
            {
                goldResetCost = csv.ReadInt(0);
            }
            else if (column == "stars thresholds")
            {
                starsThresholds = ReadFloatList(csv);
            }
            else if (column == "allow ads")
            {
                allowAds = csv.ReadBool(false);
            }
            else if (column == "eor interstitial")
            {
                eorInsterstitial = csv.ReadBool(false);
            }
            else if (column == "allow callouts")
            {
                allowCallouts = csv.ReadBool(false);
            }
            else if (column == "allow rage mode")
            {
                allowRageMode = csv.ReadBool(false);
            }
            else if (column == "allow_barricades")
            {
                allowBarricades = csv.ReadBool(false);
            }
            else if (column == "allow snot")
            {
                allowBigZombieTaunt = csv.ReadBool(false);
            }
            else if (column == "max out perks")
            {
                maxOutPerks = csv.ReadBool(false);
            }
            else if (column == "force rifle id")
            {
                forceRifleId = csv.ReadString({});
            }
            else if (column == "granted tools")
            {
                grantedToolIds = ParseGrantedTools(csv.ReadString(std::string(kDefaultList)));
            }
            else if (column == "start gadget cooldowns")
            {
                startGadgetCooldowns = ReadFloatList(csv);
            }
            else if (column == "comic intro")
            {
                comicIntro = csv.ReadString({});
            }
            else if (column == "comic outro")
            {
                comicOutro = csv.ReadString({});
            }
            else if (column == "damage override")
            {
                damageOverride = csv.ReadInt(0);
            }
            else if (column == "gadget damage multiplier")
            {
                // The fallback of 1 leaves damage unscaled, but without the column the field keeps
                // its initial 0. The same holds for rewardMultiplier below, so a chapter table
                // should carry both columns.
                gadgetDamageMultiplier = csv.ReadFloat(1.0f);
            }
            else if (column == "reward multiplier")
            {
                rewardMultiplier = csv.ReadFloat(1.0f);
            }
            else
            {
                csv.Skip();
            }
        });
    // Without an id no stage table name can be formed, so the chapter ends here with its stages
    // untouched.
    if (id == -1)
    {
        Kv4::Debug::LogError("No chapter loaded.");
        return;
    }
    // Opened only after the whole row is read, since the name needs the id and that column may
    // stand anywhere. Chapter 3 opens "chapter_3".
    LoadCsv("chapter_" + std::to_string(id), [this](Kv4::ParseCsv& csv) { LoadStages(csv); });
}

void ChapterDef::LoadStages(Kv4::ParseCsv& csv)
{
    // Makes a second load replace the stages and not append to them.
    stages.clear();
    // At least one stage: a stage table with only its header still gives one empty stage.
    do
    {
        auto stage = std::make_shared<StageDef>();
        stage->Load(csv);
        stages.push_back(std::move(stage));
    } while (!csv.done());
}

std::shared_ptr<StageDef> ChapterDef::GetStage(int stageIndex) const
{
    // With three stages the valid indexes are 0 to 2. The sign is tested before the cast to an
    // unsigned type, and callers must be ready for null.
    if (stageIndex < 0 || static_cast<std::size_t>(stageIndex) >= stages.size())
    {
        Kv4::Debug::LogErrorf("Chapter {0} has no stage {1} (it has {2})", id, stageIndex,
                              stages.size());
        return nullptr;
    }
    // The position is the row order of the stage table. It agrees with StageDef::index(), which
    // comes from the id column, only when the ids run 1, 2, 3 in row order.
    return stages[static_cast<std::size_t>(stageIndex)];
}

void LoadChapterDefs()
{
    // Each chapter's Load also reads its stages and draws their hordes, so this one call does all
    // of that work.
    LoadDefs("chapters", ChapterDefs);
}

std::shared_ptr<ChapterDef> GetChapterById(std::int32_t id)
{
    // Ids need not match list positions, so the list is scanned. A miss is silent here, unlike in
    // GetStage, which logs it.
    for (const auto& chapter : ChapterDefs)
    {
        if (chapter->id == id)
        {
            return chapter;
        }
    }
    return nullptr;
}

}  // namespace Constants
