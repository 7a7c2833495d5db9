/*
 * Keeps a player's messages as numbered sections of the record and carries out the commands that
 * claim or delete them. A message enters through AddMessage, from the operator's line or from
 * other server code; a claim adds up the gifts of the named messages, deletes their sections and
 * pays the sum through Grant. The section is the sole proof that a gift is unpaid, so paying and
 * deleting have to happen in the same edit. Install registers the commands and marks the cells
 * that clients may not write.
 */
#include "server/InboxCommands.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace HoldoutServer::InboxCommands
{
namespace
{
using namespace EconomyRules;

constexpr std::string_view kPrefix = "message_";
constexpr const char* kErrNoMessage = "ERR_NO_MESSAGE";

std::string SectionOf(std::int64_t id)
{
    return std::string(kPrefix) + std::to_string(id);
}

// The whole text has to be one decimal number that fits 64 bits: "12" gives 12, while an empty
// text, "12x" and an overflowing number give nothing.
std::optional<std::int64_t> Number(std::string_view text)
{
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    return v;
}

std::map<std::string, std::int64_t> ItemsOf(const RecordEdit& r, const std::string& section)
{
    std::map<std::string, std::int64_t> items;
    const std::optional<Json::Value> stored = r.Get(section, "items");
    if (stored && stored->IsObject())
    {
        for (const Json::Member& m : stored->members())
        {
            // Counts that are not integers, or are zero or negative, are left out, so a stored
            // gift cannot take anything from the player.
            if (const auto count = m.value.GetInt64(); count && *count > 0)
            {
                items[m.key] += *count;
            }
        }
    }
    return items;
}

// Pays the messages' gifts and removes them; a message already claimed pays nothing.
std::string Claim(RecordEdit& r, const std::vector<std::int64_t>& ids, bool needAll)
{
    std::map<std::string, std::int64_t> items;
    for (const std::int64_t id : ids)
    {
        const std::string section = SectionOf(id);
        if (!r.HasSection(section))
        {
            if (needAll)
            {
                // Only ClaimOne asks for this, with a single id, so the refusal comes before a
                // section has been deleted or a gift paid.
                return kErrNoMessage;
            }
            continue;
        }
        for (const auto& [name, count] : ItemsOf(r, section))
        {
            items[name] += count;
        }
        // Deleted inside the loop, so an id listed twice pays once: for ids 3 and 3 with 10 gold
        // in message 3, the second pass finds no section and the total stays 10.
        r.DeleteSection(section);
    }
    r.custom().Set("errCode", Json::Value("OK"));
    // Paid once from the total, so the reply shows one sum for each name even when several
    // messages carry the same gift.
    r.custom().Set("rewards", Grant(r, items));
    return {};
}

std::string ClaimOne(RecordEdit& r, const Json::Value& params)
{
    const auto id = ParamInt(params, "messageId");
    return id ? Claim(r, {*id}, true) : kErrBadRequest;
}

std::string ClaimAll(RecordEdit& r, const Json::Value& params)
{
    const Json::Value* list = params.Find("messageIds");
    if (list == nullptr || !list->IsArray())
    {
        return kErrBadRequest;
    }
    std::vector<std::int64_t> ids;
    for (const Json::Value& v : list->items())
    {
        // Entries that are not integers are passed over, and the rest of the list is still
        // claimed.
        if (const auto id = v.GetInt64())
        {
            ids.push_back(*id);
        }
    }
    return Claim(r, ids, false);
}

// Deleting pays nothing, so gifts not claimed before go with the message. An id without a section
// is accepted silently, which makes repeating the command harmless.
void Delete(RecordEdit& r, std::int64_t id)
{
    if (r.HasSection(SectionOf(id)))
    {
        r.DeleteSection(SectionOf(id));
    }
}

std::string DeleteOne(RecordEdit& r, const Json::Value& params)
{
    const auto id = ParamInt(params, "messageId");
    if (!id)
    {
        return kErrBadRequest;
    }
    Delete(r, *id);
    return {};
}

// The ids joined with ":" (12:15:31).
std::string DeleteMany(RecordEdit& r, const Json::Value& params)
{
    std::istringstream in(ParamText(params, "messageIds"));
    for (std::string part; std::getline(in, part, ':');)
    {
        if (const auto id = Number(part))
        {
            Delete(r, *id);
        }
    }
    return {};
}

}  // namespace

bool ParseItems(std::string_view text, std::map<std::string, std::int64_t>& items)
{
    if (text == "-")
    {
        return true;
    }
    std::istringstream in{std::string(text)};
    for (std::string part; std::getline(in, part, ',');)
    {
        const std::size_t eq = part.find('=');
        // A part without "=" gets no count and fails the check below, as does one with an empty
        // name. "gold=10,cash=5,gold=2" gives gold 12 and cash 5, since repeated names add up.
        const auto count = eq == std::string::npos ? std::nullopt : Number(part.substr(eq + 1));
        if (eq == 0 || !count || *count <= 0)
        {
            // Pairs read before the malformed one stay in the map, so callers must not use it
            // after false.
            return false;
        }
        items[part.substr(0, eq)] += *count;
    }
    return !items.empty();
}
Json::Value Grant(RecordEdit& r, const std::map<std::string, std::int64_t>& items)
{
    Json::Value rewards = Json::Value::MakeObject();
    for (const auto& [name, count] : items)
    {
        rewards.Set(name, Json::Value(count));
        if (name == "gold" || name == "cash")
        {
            Credit(r, name, count);
            continue;
        }
        std::int64_t freeSlot = 0;
        std::string slot;
        // Looks for a slot that already holds this product and, in the same pass, for the first
        // number above those in use. The sections are listed again for each item because the item
        // before may have added one.
        for (const std::string& section : r.Sections())
        {
            if (!section.starts_with("gadget_"))
            {
                continue;
            }
            const auto n = Number(std::string_view(section).substr(7));
            // With gadget_0 and gadget_3 present this ends at 4; gaps are not filled again. A
            // section whose ending is not a number does not count.
            freeSlot = n ? std::max(freeSlot, *n + 1) : freeSlot;
            const std::optional<Json::Value> product = r.Get(section, "productId");
            const std::string* id = product ? product->GetString() : nullptr;
            if (id != nullptr && *id == name)
            {
                slot = section;
            }
        }
        if (slot.empty())
        {
            slot = "gadget_" + std::to_string(freeSlot);
            r.Set(slot, "productId", Json::Value(name));
        }
        AddInt(r, slot, "amount", count);
        AddInt(r, slot, "totalPurchased", count);
    }
    return rewards;
}

std::int64_t AddMessage(RecordEdit& r, const NewMessage& message, std::int64_t now)
{
    // The number comes from a counter in the profile and not from the messages present, so
    // deleting message_5 does not let the next message take its id.
    const std::int64_t id = GetCount(r, "profile", "messageSeq") + 1;
    SetInt(r, "profile", "messageSeq", id);
    const std::string section = SectionOf(id);
    Json::Value items = Json::Value::MakeObject();
    for (const auto& [name, count] : message.items)
    {
        items.Set(name, Json::Value(count));
    }
    r.Set(section, "ctg", Json::Value(message.category));
    r.Set(section, "id", Json::Value(id));
    r.Set(section, "text", Json::Value(message.text));
    r.Set(section, "isRead", Json::Value(0));
    r.Set(section, "time", Json::Value(now));
    r.Set(section, "items", items);
    if (!message.from.empty())
    {
        r.Set(section, "from", Json::Value(message.from));
    }
    return id;
}

bool AddMessage(DatasetService& records, std::string_view uid, const NewMessage& message,
                std::int64_t now)
{
    return records.EditRecord(uid, [&](RecordEdit& r) { AddMessage(r, message, now); });
}

bool ApplyOperatorLine(DatasetService& records, std::int64_t now, std::string_view line,
                       std::string& answer)
{
    std::istringstream in{std::string(line)};
    std::string cmd, uid, items;
    in >> cmd;
    // Another operator command leaves the answer untouched, so the caller can offer the line
    // elsewhere.
    if (cmd != "message")
    {
        return false;
    }
    NewMessage message;
    in >> uid >> items;
    // Takes the rest of the line with its spaces: "message p1 gold=10 Well done" gives player p1,
    // 10 gold and the text "Well done".
    std::getline(in >> std::ws, message.text);
    if (uid.empty() || message.text.empty() || !ParseItems(items, message.items))
    {
        answer = "usage: message <player id> <item=count,...|-> <text>";
    }
    else
    {
        answer = AddMessage(records, uid, message, now) ? "ok" : "no player " + uid;
    }
    return true;
}

void Install(DatasetService& records)
{
    static constexpr std::pair<const char*, std::string (*)(RecordEdit&, const Json::Value&)>
        kCommands[] = {{"claim items", &ClaimOne},
                       {"claim all items", &ClaimAll},
                       {"delete message", &DeleteOne},
                       {"delete messages", &DeleteMany}};
    for (const auto& [name, command] : kCommands)
    {
        records.RegisterRecordCommand(name, command);
    }
    // What a message grants is the server's; the client only marks it read.
    records.AddServerOwnedCells(
        [](std::string_view section, std::string_view key)
        {
            // The counter is covered as well, because a client that lowered it would make
            // AddMessage hand out an id already in use.
            return (section.starts_with(kPrefix) && key != "isRead") ||
                   (section == "profile" && key == "messageSeq");
        });
}

}  // namespace HoldoutServer::InboxCommands
