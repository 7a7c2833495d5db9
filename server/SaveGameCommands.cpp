/*
 * Keeps a player's resume save as one section of the record, and removes it on request. A save is
 * checked whole before its first cell is written, so a malformed one leaves the kept save as it
 * was. A good save also feeds the open run: the head kills in its chapter data can raise the count
 * in the run section. Both commands are registered with the dataset service, which hands them the
 * record to edit.
 */
#include "server/SaveGameCommands.h"

#include <string>
#include <string_view>

#include "foundation/Debug.h"
#include "platform/json/Json.h"
#include "server/DatasetService.h"
#include "server/EconomyRules.h"

namespace HoldoutServer::SaveGameCommands
{
namespace
{
constexpr std::string_view kErrBadRequest = "ERR_BAD_REQUEST";

// Each name is both the request member looked up and the cell key written, so renaming one also
// changes where kept saves are found.
constexpr std::string_view kIntegers[] = {"version", "chapterID", "currentStage", "previousStage",
                                          "currentWave"};
constexpr std::string_view kTexts[] = {"chapterData", "stageData", "waveData"};

// The save is kept only whole: every member present with its type, every text bounded, and
// the integers within 32 bits.
bool Valid(const Json::Value& params)
{
    for (std::string_view key : kIntegers)
    {
        const Json::Value* v = params.Find(key);
        // A missing member and one of another type both come out as nullopt, so one test below
        // covers them.
        const auto n = v != nullptr ? v->GetInt64() : std::nullopt;
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
        {
            return false;
        }
    }
    for (std::string_view key : kTexts)
    {
        const Json::Value* v = params.Find(key);
        const std::string* text = v != nullptr ? v->GetString() : nullptr;
        // An empty text passes; with the bound at 16 * 1024, 16384 bytes pass and 16385 do not.
        if (text == nullptr || text->size() > kMaxRecordText)
        {
            return false;
        }
    }
    return true;
}

// The head shots of the open run as its save counts them; a later save never lowers them.
void NoteHeadKills(RecordEdit& record, const Json::Value& params)
{
    using namespace EconomyRules;
    const std::optional<std::int32_t> run = OpenRunChapter(record);
    // The unchecked dereferences here and below rely on Valid having passed in Save.
    if (!run || *params.Find("chapterID")->GetInt64() != *run)
    {
        return;
    }
    // The chapter data is JSON carried as text. Text that does not parse is still kept as part of
    // the save; it only leaves the count alone.
    const std::optional<Json::Value> chapter =
        Json::Parse(*params.Find("chapterData")->GetString());
    const Json::Value* kills = chapter ? chapter->Find("totalHeadKills") : nullptr;
    const std::optional<std::int64_t> n = kills != nullptr ? kills->GetInt64() : std::nullopt;
    // With 12 counted, a save reporting 9 changes nothing and one reporting 15 makes it 15.
    if (n && *n > GetCount(record, kRunSection, "headKills"))
    {
        SetInt(record, kRunSection, "headKills", *n);
    }
}

std::string Save(RecordEdit& record, const Json::Value& params)
{
    if (!params.IsObject() || !Valid(params))
    {
        Kv4::Debug::LogWarningf("server: a resume save for {0} is malformed; the kept one stays",
                                record.uid());
        return std::string(kErrBadRequest);
    }
    for (std::string_view key : kIntegers)
    {
        record.Set(kSection, key, Json::Value(*params.Find(key)->GetInt64()));
    }
    for (std::string_view key : kTexts)
    {
        record.Set(kSection, key, Json::Value(*params.Find(key)->GetString()));
    }
    NoteHeadKills(record, params);
    return {};
}

std::string Clear(RecordEdit& record, const Json::Value&)
{
    // Clearing when there is no save succeeds and leaves the record unchanged.
    if (record.HasSection(kSection))
    {
        record.DeleteSection(kSection);
    }
    return {};
}
}  // namespace

void Install(DatasetService& records)
{
    // The second command is not tried when the first could not be registered.
    const bool ok = records.RegisterRecordCommand("save game data", &Save) &&
                    records.RegisterRecordCommand("clear save game data", &Clear);
    if (!ok)
    {
        Kv4::Debug::LogError("server: the resume save commands could not be registered");
    }
}

}  // namespace HoldoutServer::SaveGameCommands
