/*
 * Keeps the record of a chapter run and turns it into the resume save and back. The Prepare
 * methods renew the chapter, stage and wave records, and the report methods then add kills, damage
 * and experience to them. Save writes the three records as nested texts and sends them with the
 * chapter, stage and wave indexes through the profile's user dataset. Resuming takes separate
 * steps: LoadSavedData checks the save and asks the front end for a start, ApplyLoadedSaveData
 * fills the records, and ApplyLoadedSaveData2 hands the wave to the horde. The profile, horde,
 * sniper, turrets and front end are looked up at each use and may be null, so the code falls back
 * to defaults or skips the step.
 */
#include "data/GameDataManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "data/GadgetData.h"
#include "data/HordeDefs.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "data/ToolDefs.h"
#include "data/ZombieDefs.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/Format.h"
#include "services/DataSection.h"
#include "services/Dataset.h"
#include "services/ServerMessenger.h"

namespace
{
using Kv4::ParseNode;
using Kv4::ParseToken;

// Clamps to the 32-bit range instead of wrapping, so 3,000,000,000 becomes 2,147,483,647 and does
// not turn negative.
std::int32_t Narrow(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The object of a record text: the children of its first node.
std::optional<ParseNode::List> RecordMembers(const ParseNode::List& tree)
{
    // Only a text whose first node opens an object counts; an empty text or a bare array gives
    // nullopt, which ForEachMember reports as false.
    if (tree.empty() || tree.front().token != ParseToken::Brace)
    {
        return std::nullopt;
    }
    return tree.front().Children();
}

// Calls `handler` with every name and value of a record text's object; false when the text
// holds no object.
bool ForEachMember(const std::string& text,
                   const std::function<void(std::string_view, const ParseNode&)>& handler)
{
    const Kv4::ParseTree tree = Kv4::Parse::Tree(text);
    const std::optional<ParseNode::List> members = RecordMembers(tree);
    if (!members)
    {
        return false;
    }
    ParseNode::IterateNameValues(*members, handler);
    return true;
}

using NamedInt = std::pair<std::string_view, std::int32_t*>;

// Sets the field of that name; false when no field has it.
bool SetNamedInt(std::span<const NamedInt> fields, std::string_view name, const ParseNode& value)
{
    // The pointers lead straight into the caller's record, so a match changes it at once. Names
    // must match exactly, and a field whose name never turns up keeps the value it had.
    for (const auto& [key, field] : fields)
    {
        if (name == key)
        {
            *field = Narrow(value.Int());
            return true;
        }
    }
    return false;
}

// A member of an array element, by name when the element names it, else by the position it
// has when written in the save's order.
const ParseNode* ElementMember(const ParseNode::List& element, std::string_view name,
                               std::size_t position)
{
    // The list is flat, with a name node directly followed by its value. Stopping one short of the
    // end guarantees that the value at k + 1 exists.
    for (std::size_t k = 0; k + 1 < element.size(); ++k)
    {
        if (element[k].token == ParseToken::Let && element[k].Text() == name)
        {
            return &element[k + 1];
        }
    }
    // The fallback positions must fit the order in which ChapterDataText writes. Values sit three
    // nodes apart there, so slot, id and level of a gadget are at 1, 4 and 7. A list too short for
    // the position gives null, which callers have to check.
    return position < element.size() ? &element[position] : nullptr;
}

// Writes a record text with the messenger's pooled writer when one is at hand.
template <class Fill>
std::string WriteRecord(Kv4::ServerMessenger* messenger, Fill fill)
{
    // The writer is owned here while it is filled, whether it came from the pool or was made for
    // this one text.
    std::unique_ptr<Kv4::Json> json =
        messenger != nullptr ? messenger->GetJsonBuilder() : std::make_unique<Kv4::Json>();
    json->BeginObject();
    fill(*json);
    json->EndObject();
    // The text has to be taken out before the writer goes back, because the move below gives up
    // ownership of it.
    std::string text = json->ToString();
    if (messenger != nullptr)
    {
        messenger->AddJsonBuilder(std::move(json));
    }
    return text;
}

// Null when no profile is registered or the profile has no dataset yet; RunSaveCommand takes
// either case as nothing to send.
Kv4::Dataset* UserData()
{
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    return profile != nullptr ? profile->userData() : nullptr;
}

// The pointer is borrowed from the dataset, which stays the owner. With null, WriteRecord makes
// its own writer, so record texts can be built before the user data exists.
Kv4::ServerMessenger* Messenger()
{
    Kv4::Dataset* user = UserData();
    return user != nullptr ? user->messenger.get() : nullptr;
}

// Runs a command of the resume save on the user dataset. The information line and the
// completion follow whatever the server answered, and also when there is no dataset to ask.
void RunSaveCommand(std::string_view command, Kv4::Dataset::FillParamsCallback fill,
                    const char* doneLine, std::function<void()> completion)
{
    // The line is held as a bare pointer until the answer arrives, so callers must pass text that
    // lives that long, such as a string literal.
    const auto finish = [doneLine, completion = std::move(completion)]
    {
        Kv4::Debug::ILog(doneLine);
        if (completion)
        {
            completion();
        }
    };
    Kv4::Dataset* user = UserData();
    if (user == nullptr)
    {
        Kv4::Debug::LogWarningf("{0}: the user data is not ready; nothing was sent",
                                std::string(command));
        // Here the completion runs before the function returns, while on the path below it waits
        // for the dataset's callback. Callers must cope with both.
        finish();
        return;
    }
    // The answer's contents are dropped, so a completion tells the caller that the command is over
    // and not that the server accepted it.
    user->Execute(command, std::move(fill),
                  [finish](const std::string&, const Kv4::Dataset::ResultMap&,
                           const std::vector<Kv4::Dataset::DataChange>&) { finish(); });
}

}  // namespace

// ---- records ------------------------------------------------------------------------------

GameDataManager::ChapterData::ChapterData(std::shared_ptr<Constants::ChapterDef> chapter)
    : def(std::move(chapter))
{
    // Without a profile the run starts from 0 experience and no van perk, rather than failing.
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    initialXP = profile != nullptr ? profile->xp() : 0;
    // In this mode the van has a fixed health of 1, and neither the chapter's van health nor the
    // perk is used.
    if (def && def->gameMode == GameMode::VanTurret)
    {
        vanHealth = vanMaxHealth = 1;
        return;
    }
    const float perk = profile != nullptr && def
                           ? profile->GetPerkTotal("perk_van_hp_increase", def->maxOutPerks, false)
                           : 0.0f;
    // The cast drops the perk's fraction: a chapter value of 500 with a perk total of 37.9 gives
    // 537. Both fields get the sum, so a new run starts at full health.
    vanHealth = vanMaxHealth = (def ? def->vanHealth : 0) + static_cast<std::int32_t>(perk);
}

GameDataManager::WaveData::WaveData() : waveStartTimeStamp(Kv4::TimeHelper::now()) {}

// ---- reading ------------------------------------------------------------------------------

std::shared_ptr<Constants::ChapterDef> GameDataManager::GetCurrentChapterDef()
{
    // The chapter comes from the profile's match, not from the run record, so this can be asked
    // before PrepareForChapter. Without a profile id 0 is looked up; callers check the result for
    // null.
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    return Constants::GetChapterById(profile != nullptr ? profile->matchChapterId() : 0);
}

GameMode GameDataManager::gameMode()
{
    const auto chapter = GetCurrentChapterDef();
    return chapter ? chapter->gameMode : GameMode::Regular;
}

// Unlike GetCurrentChapterDef this reads the chapter stored in the run record, so it gives null
// until a chapter has been prepared.
std::shared_ptr<Constants::StageDef> GameDataManager::GetCurrentStageDef() const
{
    return _chapterData.def ? _chapterData.def->GetStage(_currentStage) : nullptr;
}

// Until the stage first changes both indexes are 0, and this returns the same stage as
// GetCurrentStageDef.
std::shared_ptr<Constants::StageDef> GameDataManager::GetPreviousStageDef() const
{
    return _chapterData.def ? _chapterData.def->GetStage(_previousStage) : nullptr;
}

// ---- run, stage and wave ------------------------------------------------------------------

void GameDataManager::PrepareForChapter()
{
    // Replaces the whole record, which drops gadgets, tools, earnings and totals. A save must
    // therefore be applied after this call, or its values would be lost.
    _chapterData = ChapterData(GetCurrentChapterDef());
    _currentStage = 0;
    _previousStage = 0;
    if (auto* turrets = Constants::RunTurrets::Source())
    {
        turrets->ResetTurretAmmo();
    }
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    // -1 stands for no profile, so it can't be mistaken for chapter 0.
    lastUnlockedChapter = profile != nullptr ? profile->GetLastChapterUnlocked() : -1;
}

void GameDataManager::PrepareForStage()
{
    // The counters are cleared before the sniper is looked up, so a stage starts from zero even
    // when there is no sniper.
    ResetStageData();
    Constants::RunSniper* sniper = Constants::RunSniper::Source();
    if (sniper == nullptr)
    {
        return;
    }
    // AddGadget of this class only records a gadget; this loop is where the sniper receives it. It
    // runs for each stage, from the same run record.
    for (const auto& gadget : _chapterData.gadgets)
    {
        if (gadget && !gadget->id.empty())
        {
            sniper->AddGadget(gadget->slot, gadget->id, gadget->level);
        }
    }
}

void GameDataManager::PrepareForWave()
{
    // A new record also takes a new start time, since the constructor reads the clock.
    _waveData = WaveData{};
}

bool GameDataManager::AdvanceStage()
{
    // The count is made signed so that a chapter without stages gives a last index of -1 and the
    // test below refuses to advance. With three stages, index 0 moves to 1 and 1 to 2, and at 2
    // the result is false with both indexes unchanged.
    const int count = _chapterData.def ? static_cast<int>(_chapterData.def->stages.size()) : 0;
    if (_currentStage >= count - 1)
    {
        return false;
    }
    _previousStage = _currentStage;
    ++_currentStage;
    return true;
}

void GameDataManager::ChangeStage(std::int32_t stageIdx)
{
    const int count = _chapterData.def ? static_cast<int>(_chapterData.def->stages.size()) : 0;
    _previousStage = _currentStage;
    // An index out of range is pulled to the nearest stage: with four stages, 9 becomes 3 and -2
    // becomes 0. The inner max keeps the upper bound from falling below 0 when there are no
    // stages, as std::clamp needs ordered bounds.
    _currentStage = std::clamp(stageIdx, 0, std::max(count - 1, 0));
}

void GameDataManager::AddGadget(std::int32_t slotIdx, const std::string& id, std::int32_t level)
{
    // Valid slots are 0 up to kNumMainGadgets - 1, so 0 to 2. A gadget already in the slot is
    // overwritten, while a bad slot is logged and changes nothing.
    if (slotIdx < 0 || slotIdx >= static_cast<std::int32_t>(_chapterData.gadgets.size()))
    {
        Kv4::Debug::LogErrorf("Trying to add gadget {0} in slot {1}, not enough slots available.",
                              id, slotIdx);
        return;
    }
    _chapterData.gadgets[static_cast<std::size_t>(slotIdx)] =
        ChapterData::GadgetData{slotIdx, id, level};
}

void GameDataManager::AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool)
{
    if (!tool)
    {
        return;
    }
    auto& list = _chapterData.ammoTools;
    // An equal tool is removed first, so adding it again moves it to the end instead of listing it
    // twice. The comparison reads the tool, so it must come before the move below.
    std::erase_if(list, [&](const auto& held) { return held && held->Equals(*tool); });
    list.push_back(std::move(tool));
}

bool GameDataManager::AddTool(std::shared_ptr<const Constants::ToolDef> tool)
{
    if (!tool)
    {
        return false;
    }
    auto& list = _chapterData.tools;
    auto held = list.end();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (*it && (*it)->id == tool->id)
        {
            held = it;
        }
    }
    if (held != list.end())
    {
        // Just one level of a tool is held. With level 2 held, an offered 3 replaces it and
        // returns true, while an offered 2 or 1 is refused. Callers use the result to decide
        // whether to apply the tool, which keeps an effect from being applied again.
        if ((*held)->level >= tool->level)
        {
            return false;
        }
        list.erase(held);
    }
    list.push_back(std::move(tool));
    return true;
}

// A kill is counted in the wave, stage and chapter records together, because each is reset at a
// different time. The experience goes to the wave alone.
void GameDataManager::ReportKillHeadshot(const Constants::ZombieDef& zombie)
{
    ++_waveData.headKills;
    ++_stageData.headKills;
    ++_chapterData.totalHeadKills;
    ReportGainedXP(zombie.xp);
}

void GameDataManager::ReportKillBodyshot(const Constants::ZombieDef& zombie)
{
    ++_waveData.bodyKills;
    ++_stageData.bodyKills;
    ++_chapterData.totalBodyKills;
    ReportGainedXP(zombie.xp);
}

void GameDataManager::ReportKillViaGadget(const Constants::ZombieDef& zombie)
{
    ++_waveData.gadgetKills;
    ++_stageData.gadgetKills;
    ++_chapterData.totalGadgetKills;
    ReportGainedXP(zombie.xp);
}

void GameDataManager::ReportGainedXP(std::int32_t xp)
{
    // Only the wave's sum grows here; earnedXP of the chapter record is not touched.
    _waveData.XPEarned += xp;
}

void GameDataManager::ReportVanDamage(std::int32_t damage)
{
    _waveData.vanDamageTaken += damage;
}

void GameDataManager::ReportSpawnedZombie(const Constants::ZombieDef& zombie)
{
    // The map creates a missing id with a count of 0, so the first spawn of a kind gives 1.
    ++_waveData.zombiesSpawned[zombie.id];
}

void GameDataManager::ReportGadgetUsed(const ::GadgetData& gadgetData)
{
    ++_waveData.gadgetsUsed[gadgetData.productID()];
}

void GameDataManager::MultiplyEarnedCash()
{
    const float multiplier = _chapterData.def ? _chapterData.def->rewardMultiplier : 1.0f;
    // Rounds up in the player's favour: 101 cash at a multiplier of 1.5 is 151.5 and becomes 152.
    // The result replaces the stored amount, so a second call would multiply it again.
    _chapterData.earnedCash = Narrow(static_cast<std::int64_t>(
        std::ceil(static_cast<double>(multiplier) * _chapterData.earnedCash)));
}

// ---- resume save --------------------------------------------------------------------------

std::string GameDataManager::ChapterDataText() const
{
    return WriteRecord(
        Messenger(),
        [this](Kv4::Json& json)
        {
            const ChapterData& c = _chapterData;
            json.Name("gadgets").BeginArray();
            for (const auto& g : c.gadgets)
            {
                // Empty slots are left out. Each entry carries its own slot number, so a lone
                // gadget in slot 2 returns to slot 2.
                if (g)
                {
                    // The order slot, id, level is part of the format: LoadChapterData falls back
                    // on these positions when an element has no names.
                    json.BeginObject().Name("slot").Value(g->slot).Name("id").Value(g->id);
                    json.Name("level").Value(g->level).EndObject();
                }
            }
            json.EndArray();
            const auto writeTools = [&json](std::string_view name, const auto& tools)
            {
                json.Name(name).BeginArray();
                for (const auto& t : tools)
                {
                    // LoadToolList relies on id coming before level in the same way. The tools are
                    // read without a null test because AddAmmoTool and AddTool turn null away.
                    json.BeginObject().Name("id").Value(t->id).Name("level").Value(t->level);
                    json.EndObject();
                }
                json.EndArray();
            };
            writeTools("ammoTools", c.ammoTools);
            writeTools("tools", c.tools);
            // The multipliers are not written; on loading, LoadToolList calls Apply on the
            // restored tools instead. The numbers follow the tool lists in the text, so reading in
            // order sets them after the tools have been applied.
            json.Name("initialXP").Value(c.initialXP).Name("vanHealth").Value(c.vanHealth);
            json.Name("vanMaxHealth").Value(c.vanMaxHealth).Name("earnedCash").Value(c.earnedCash);
            json.Name("earnedGold").Value(c.earnedGold).Name("earnedXP").Value(c.earnedXP);
            json.Name("totalBodyKills").Value(c.totalBodyKills);
            json.Name("totalHeadKills").Value(c.totalHeadKills);
            json.Name("totalGadgetKills").Value(c.totalGadgetKills);
            json.Name("rageHeadshotStreak").Value(c.rageHeadshotStreak);
        });
}

std::string GameDataManager::StageDataText() const
{
    return WriteRecord(Messenger(),
                       [this](Kv4::Json& json)
                       {
                           json.Name("bodyKills").Value(_stageData.bodyKills);
                           json.Name("headKills").Value(_stageData.headKills);
                           json.Name("gadgetKills").Value(_stageData.gadgetKills);
                       });
}

std::string GameDataManager::WaveDataText() const
{
    // Of the wave only this flag is saved. The kill counts, the damage and the wave's experience
    // are not part of the save.
    return WriteRecord(Messenger(), [this](Kv4::Json& json)
                       { json.Name("didTools").Value(_waveData.didTools ? 1 : 0); });
}

void GameDataManager::Save(std::function<void()> completion)
{
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    const std::int32_t chapterId = profile != nullptr ? profile->matchChapterId() : 0;
    const Constants::RunHorde* horde = Constants::RunHorde::Source();
    const std::int32_t wave = horde != nullptr ? horde->CurrentWaveIndex() : 0;
    // The record texts, chapter id and wave are fixed at the time of the call. The stage indexes
    // are read through `this` when the dataset fills in the parameters.
    RunSaveCommand(
        kSaveCommand,
        [chapterId, wave, chapter = ChapterDataText(), stage = StageDataText(),
         waveText = WaveDataText(), this](Kv4::Json& json)
        {
            // Must be present: ApplyLoadedSaveData takes a save without a version as no save at
            // all.
            json.Name("version").Value(SAVE_DATA_VERSION);
            json.Name("chapterID").Value(chapterId);
            // The records travel as strings that hold JSON of their own, which is why loading
            // parses each one separately.
            json.Name("chapterData").Value(chapter);
            json.Name("stageData").Value(stage);
            json.Name("waveData").Value(waveText);
            json.Name("currentStage").Value(_currentStage);
            json.Name("previousStage").Value(_previousStage);
            json.Name("currentWave").Value(wave);
        },
        "Game Data Saved", std::move(completion));
}

void GameDataManager::ClearSavedData(std::function<void()> completion)
{
    // The command carries no parameters, and the run held in memory stays as it is.
    RunSaveCommand(
        kClearCommand, [](Kv4::Json&) {}, "Game Data Cleared", std::move(completion));
}

std::string GameDataManager::UnplayableSave(const Kv4::DataSection* saved)
{
    // The zeros also serve a null section or missing fields, which are then judged as chapter 0,
    // stage 0, wave 0. The checks go from chapter to stage to wave, since each one uses what the
    // one before has found.
    std::int32_t chapterId = 0;
    std::int32_t stage = 0;
    std::int32_t wave = 0;
    if (saved != nullptr)
    {
        saved->Get("chapterID", chapterId, 0);
        saved->Get("currentStage", stage, 0);
        saved->Get("currentWave", wave, 0);
    }
    const auto chapter = Constants::GetChapterById(chapterId);
    if (!chapter || !chapter->active)
    {
        return Engine::Format("chapter {0}, which is not in the chapter table", chapterId);
    }
    // The negative test comes first because the cast would turn -1 into a huge number. A null
    // entry in the stage list counts as missing too.
    if (stage < 0 || static_cast<std::size_t>(stage) >= chapter->stages.size() ||
        !chapter->stages[static_cast<std::size_t>(stage)])
    {
        // Stages and waves are stored from 0 but reported from 1: a stored stage 5 in a chapter
        // with five stages reads as "stage 6", "which has 5".
        return Engine::Format("stage {0} of chapter {1}, which has {2}", stage + 1, chapterId,
                              chapter->stages.size());
    }
    const auto& horde = chapter->stages[static_cast<std::size_t>(stage)]->hordeDef;
    // A stage without a horde counts as having no waves, so no saved wave can be resumed there.
    const std::size_t waves = horde ? horde->waves.size() : 0;
    if (wave < 0 || static_cast<std::size_t>(wave) >= waves)
    {
        return Engine::Format("wave {0} of stage {1} of chapter {2}, which has {3}", wave + 1,
                              stage + 1, chapterId, waves);
    }
    return {};
}

void GameDataManager::LoadSavedData(std::function<void()> onRefused)
{
    // Set ahead of the start request, because ApplyLoadedSaveData reads the save only while this
    // flag is on.
    _loadingSaveData = true;
    Constants::RunFrontEnd* frontEnd = Constants::RunFrontEnd::Source();
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    const Kv4::DataSection* saved = profile != nullptr ? profile->savedGameData() : nullptr;
    if (frontEnd == nullptr)
    {
        Kv4::Debug::LogWarning("Resuming a run needs the front end; nothing was started");
        return;
    }
    std::int32_t chapterId = 0;
    if (saved != nullptr)
    {
        saved->Get("chapterID", chapterId, 0);
    }
    if (const std::string missing = UnplayableSave(saved); !missing.empty())
    {
        // Kept, it would stop every later start the same way.
        Kv4::Debug::LogWarningf("The resume save names {0}; it is dropped and no run is resumed",
                                missing);
        _loadingSaveData = false;
        ClearSavedData();
        return;
    }
    frontEnd->ShowCommunicatingModal();
    // The saved chapter has to be selected before the start is requested, since the request itself
    // names no chapter.
    frontEnd->OnSelectChapter(chapterId);
    frontEnd->RequestStartGame(
        [onRefused = std::move(onRefused)](bool success)
        {
            // The front end and the run are looked up again rather than captured, as either may be
            // gone when the answer comes.
            if (auto* fe = Constants::RunFrontEnd::Source())
            {
                fe->HideCommunicatingModal();
            }
            if (success)
            {
                // On success the flag stays on, so that ApplyLoadedSaveData can still see that
                // this start is a resume and switch it off.
                return;
            }
            // The save is kept for a later start; this one goes on without it.
            if (GameDataManager* run = GameDataManager::instance())
            {
                run->_loadingSaveData = false;
            }
            if (onRefused)
            {
                onRefused();
            }
        });
}

void GameDataManager::ApplyLoadedSaveData()
{
    // Clears a wave left from an earlier load, so that a new run without a save does not jump to
    // it.
    _loadedWave = -1;
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    const Kv4::DataSection* saved = profile != nullptr ? profile->savedGameData() : nullptr;
    if (_loadingSaveData && saved != nullptr)
    {
        std::int32_t version = -1;
        saved->Get("version", version, -1);
        // -1 means the field is missing. Any other version is read the same way; it is not
        // compared with SAVE_DATA_VERSION.
        if (version != -1)
        {
            std::string text;
            if (saved->Get("chapterData", text, {}))
            {
                LoadChapterData(text);
            }
            else
            {
                Kv4::Debug::LogWarning(
                    "The resume save holds no chapter record; the run "
                    "starts from the chapter's own values");
            }
            // A missing index falls back to 0, the first stage. The saved values are taken as they
            // are, without the clamp of ChangeStage.
            saved->Get("currentStage", _currentStage, 0);
            saved->Get("previousStage", _previousStage, 0);
            if (saved->Get("stageData") != nullptr && saved->Get("stageData", text, {}))
            {
                LoadStageData(text);
            }
            // Only remembered here; ApplyLoadedSaveData2 passes it on. A save without the field
            // gives 0, which still counts as a loaded wave because the marker for none is -1.
            saved->Get("currentWave", _loadedWave, 0);
            if (saved->Get("waveData") != nullptr && saved->Get("waveData", text, {}))
            {
                LoadWaveData(text);
            }
        }
    }
    // Switched off whether or not a save was applied, so the next start is a fresh run unless
    // LoadSavedData asks again.
    _loadingSaveData = false;
}

void GameDataManager::ApplyLoadedSaveData2()
{
    if (_loadedWave == -1)
    {
        return;
    }
    if (auto* horde = Constants::RunHorde::Source())
    {
        horde->CustomWave(_loadedWave);
    }
    // The wave is used up even if there was no horde to take it, so a repeated call does nothing.
    _loadedWave = -1;
}

// ---- reading the record texts -------------------------------------------------------------

void GameDataManager::LoadToolList(const ParseNode& array, bool ammo)
{
    ParseNode::IterateObjectArray(
        array.Children(),
        [&](int, const ParseNode::List& element)
        {
            const ParseNode* idNode = ElementMember(element, "id", 1);
            const ParseNode* levelNode = ElementMember(element, "level", 4);
            const std::string id = idNode != nullptr ? std::string(idNode->Text()) : std::string();
            if (id.empty())
            {
                return;
            }
            const std::int32_t level = levelNode != nullptr ? Narrow(levelNode->Int()) : 0;
            // The save holds just id and level; the definition comes from the current tables. A
            // level they no longer have makes the entry drop out with a warning, and the remaining
            // entries are still read.
            const Constants::ToolDefPtr tool = Constants::FindToolById(id, level);
            if (!tool)
            {
                Kv4::Debug::LogWarningf(
                    "The resume save names tool {0} at level {1}, which "
                    "no tool definition has; it is left out",
                    id, level);
                return;
            }
            if (ammo)
            {
                auto ammoTool = std::dynamic_pointer_cast<const Constants::AmmoTool>(tool);
                if (!ammoTool)
                {
                    Kv4::Debug::LogWarningf(
                        "The resume save names {0} as ammunition, which it "
                        "is not; it is left out",
                        id);
                    return;
                }
                // Applied each time, unlike the other tools, because AddAmmoTool has no result
                // that could refuse one.
                AddAmmoTool(ammoTool);
                ammoTool->Apply();
            }
            else if (AddTool(tool))
            {
                // Reached only if AddTool took the tool, so a duplicate in the save at the same or
                // a lower level has no second effect.
                tool->Apply();
            }
        });
}

void GameDataManager::LoadChapterData(const std::string& text)
{
    ChapterData& c = _chapterData;
    // The names must match those written by ChapterDataText. A new saved number needs an entry in
    // both places, or it is silently ignored on loading.
    const NamedInt ints[] = {
        {"initialXP", &c.initialXP},
        {"vanHealth", &c.vanHealth},
        {"vanMaxHealth", &c.vanMaxHealth},
        {"earnedCash", &c.earnedCash},
        {"earnedGold", &c.earnedGold},
        {"earnedXP", &c.earnedXP},
        {"totalBodyKills", &c.totalBodyKills},
        {"totalHeadKills", &c.totalHeadKills},
        {"totalGadgetKills", &c.totalGadgetKills},
        {"rageHeadshotStreak", &c.rageHeadshotStreak},
    };
    const bool isObject = ForEachMember(
        text,
        [&](std::string_view name, const ParseNode& value)
        {
            if (SetNamedInt(ints, name, value))
            {
                return;
            }
            if (name == "gadgets")
            {
                ParseNode::IterateObjectArray(
                    value.Children(),
                    [&](int, const ParseNode::List& element)
                    {
                        const ParseNode* slot = ElementMember(element, "slot", 1);
                        const ParseNode* id = ElementMember(element, "id", 4);
                        const ParseNode* level = ElementMember(element, "level", 7);
                        if (id == nullptr || id->Text().empty())
                        {
                            return;
                        }
                        // A missing or unreadable slot becomes -1, which AddGadget logs and
                        // refuses, so the gadget does not land in slot 0 by accident.
                        AddGadget(slot != nullptr ? Narrow(slot->Int(-1)) : -1,
                                  std::string(id->Text()),
                                  level != nullptr ? Narrow(level->Int()) : 0);
                    });
            }
            else if (name == "ammoTools")
            {
                LoadToolList(value, true);
            }
            else if (name == "tools")
            {
                LoadToolList(value, false);
            }
        });
    if (!isObject)
    {
        Kv4::Debug::LogWarning("The resume save's chapter record is not an object; ignored");
    }
}

void GameDataManager::LoadStageData(const std::string& text)
{
    // These counters are overwritten, not added to. A text that is not an object leaves them
    // unchanged and, unlike the chapter record, logs nothing.
    const NamedInt ints[] = {
        {"bodyKills", &_stageData.bodyKills},
        {"headKills", &_stageData.headKills},
        {"gadgetKills", &_stageData.gadgetKills},
    };
    ForEachMember(text, [&](std::string_view name, const ParseNode& value)
                  { SetNamedInt(ints, name, value); });
}

void GameDataManager::LoadWaveData(const std::string& text)
{
    ForEachMember(text,
                  [&](std::string_view name, const ParseNode& value)
                  {
                      if (name == "didTools")
                      {
                          // Matches the 1 or 0 written by WaveDataText; any other nonzero number
                          // also counts as true.
                          _waveData.didTools = value.Int() != 0;
                      }
                  });
}
