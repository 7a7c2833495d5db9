/*
 * Runs a two-player data channel as a small state machine kept wholly in the shared record.
 * Players takes the two ids from the record's name, Actor picks which of them a connection speaks
 * for, and the commands check that player before they write. One player starts a session with
 * Send, the other accepts it, and then either may open a transmission, add pieces to it and close
 * it with End. The "config" section holds the session number, the last writer's direction and
 * whether a transmission is open. A command returns an empty string on success and an error code
 * otherwise.
 */
#include "server/ChannelService.h"

#include <vector>

#include "foundation/Debug.h"

namespace HoldoutServer
{
using Kv4::Debug;

namespace
{
constexpr std::string_view kConfig = "config";
constexpr std::string_view kBegin = "trbegin";
constexpr std::string_view kEnd = "trend";
constexpr std::string_view kErrBadRequest = "ERR_BAD_REQUEST";
// The channel is not in a state that allows the command (no session, not the sender, ...).
constexpr std::string_view kErrState = "ERR_CHANNEL_STATE";
// A piece of exactly 65536 bytes still passes; Send refuses one byte more.
constexpr std::size_t kMaxDataBytes = 64 * 1024;
// Bounds the pieces Send may add, with the begin marker counted as p_0. Once p_0 to p_4095 exist
// Send refuses more, while End can still write its marker as p_4096.
constexpr std::int64_t kMaxPieces = 4096;

// A missing cell or one that holds no integer reads as 0, which the commands take as "no session"
// and "not open".
std::int64_t Int(const RecordEdit& r, std::string_view section, std::string_view key)
{
    const std::optional<Json::Value> v = r.Get(section, key);
    return v ? v->GetInt64().value_or(0) : 0;
}

std::string Text(const RecordEdit& r, std::string_view section, std::string_view key)
{
    const std::optional<Json::Value> v = r.Get(section, key);
    const std::string* s = v ? v->GetString() : nullptr;
    return s != nullptr ? *s : std::string();
}

bool Flag(const Json::Value& params, std::string_view key)
{
    const Json::Value* v = params.Find(key);
    return v != nullptr && v->GetBool().value_or(false);
}

std::string SessionSection(std::int64_t session)
{
    return "s_" + std::to_string(session);
}
std::string PieceSection(std::int64_t piece)
{
    return "p_" + std::to_string(piece);
}

// Every section whose name starts with the prefix.
std::vector<std::string> SectionsOf(const RecordEdit& r, std::string_view prefix)
{
    std::vector<std::string> out;
    for (const std::string& name : r.Sections())
    {
        if (name.rfind(prefix, 0) == 0)
        {
            out.push_back(name);
        }
    }
    return out;
}

// SectionsOf returns a copy of the names, so deleting sections does not disturb the list being
// walked.
void DeleteAll(RecordEdit& r, std::string_view prefix)
{
    for (const std::string& name : SectionsOf(r, prefix))
    {
        r.DeleteSection(name);
    }
}

void SetConfig(RecordEdit& r, std::int64_t session, std::string_view from, std::string_view to,
               std::int64_t open)
{
    r.Set(kConfig, "session", Json::Value(session));
    r.Set(kConfig, "from", Json::Value(from));
    r.Set(kConfig, "to", Json::Value(to));
    r.Set(kConfig, "open", Json::Value(open));
}

// Gives the empty string only for a name that is no channel; Send has ruled that out with
// IsChannel before it uses the result.
std::string OtherPlayer(const RecordEdit& r)
{
    const auto players = ChannelService::Players(r.uid());
    if (!players)
    {
        return {};
    }
    return players->first == r.actor() ? players->second : players->first;
}

// The commands run on channel records only, for one of its two players.
bool IsChannel(const RecordEdit& r)
{
    const auto players = ChannelService::Players(r.uid());
    return players && (r.actor() == players->first || r.actor() == players->second);
}

std::string Open(RecordEdit& r, const Json::Value&)
{
    if (!IsChannel(r))
    {
        return std::string(kErrBadRequest);
    }
    // An existing config is left alone, so the second player to open the channel does not wipe a
    // session already under way.
    if (!r.HasSection(kConfig))
    {
        SetConfig(r, 0, "", "", 0);
    }
    return {};
}

std::string Reset(RecordEdit& r, const Json::Value&)
{
    if (!IsChannel(r))
    {
        return std::string(kErrBadRequest);
    }
    // Either player may do this at any moment, even while the other is sending. The session number
    // goes back to 0, so the next new session is s_1 again.
    DeleteAll(r, "s_");
    DeleteAll(r, "p_");
    SetConfig(r, 0, "", "", 0);
    return {};
}

// The parameters choose the step, tested in this order: newSession, acceptSession, newMessage, and
// with none of them the data continues the open transmission. Each step checks the state before
// its first write, so a refused command leaves the record as it was.
std::string Send(RecordEdit& r, const Json::Value& params)
{
    const Json::Value* dataValue = params.Find("data");
    const std::string* data = dataValue != nullptr ? dataValue->GetString() : nullptr;
    if (!IsChannel(r) || data == nullptr || data->empty() || data->size() > kMaxDataBytes)
    {
        return std::string(kErrBadRequest);
    }
    const std::string& me = r.actor();
    const std::string other = OtherPlayer(r);
    const std::int64_t session = Int(r, kConfig, "session");
    const bool open = Int(r, kConfig, "open") != 0;
    const std::string from = Text(r, kConfig, "from");

    if (Flag(params, "newSession"))
    {
        // A new session deletes all the pieces, so it has to wait until an open transmission has
        // ended.
        if (open)
        {
            return std::string(kErrState);
        }
        DeleteAll(r, "s_");
        DeleteAll(r, "p_");
        // With session 3 in config, s_3 is deleted and s_4 written. The empty uid2 marks the
        // session as not yet accepted.
        const std::string section = SessionSection(session + 1);
        r.Set(section, "uid1", Json::Value(me));
        r.Set(section, "data1", Json::Value(*data));
        r.Set(section, "uid2", Json::Value(""));
        r.Set(section, "data2", Json::Value(""));
        SetConfig(r, session + 1, me, other, 0);
        return {};
    }
    const std::string section = SessionSection(session);
    if (const Json::Value* accept = params.Find("acceptSession"))
    {
        // Only the current session can be accepted, once, and not by the player who started it. A
        // missing or non-integer number becomes -1, which never equals a session number, as these
        // count up from 0.
        if (session == 0 || accept->GetInt64().value_or(-1) != session ||
            Text(r, section, "uid1").empty() || Text(r, section, "uid1") == me ||
            !Text(r, section, "uid2").empty())
        {
            return std::string(kErrState);
        }
        r.Set(section, "uid2", Json::Value(me));
        r.Set(section, "data2", Json::Value(*data));
        SetConfig(r, session, me, other, 0);
        return {};
    }
    if (session == 0 || Text(r, section, "uid2").empty())
    {
        return std::string(kErrState);  // no negotiated session yet
    }
    if (Flag(params, "newMessage"))
    {
        // A sender may start over while its own transmission is open; the pieces sent so far are
        // then dropped.
        if (open && from != me)
        {
            return std::string(kErrState);  // the other side is sending
        }
        DeleteAll(r, "p_");
        r.Set(PieceSection(0), "data", Json::Value(kBegin));
        r.Set(PieceSection(1), "data", Json::Value(*data));
        SetConfig(r, session, me, other, 1);
        return {};
    }
    if (!open || from != me)
    {
        return std::string(kErrState);
    }
    // Pieces are numbered without gaps and deleted only all together, so their count is the next
    // free number: after newMessage p_0 and p_1 exist, and the next piece is p_2.
    const std::int64_t next = static_cast<std::int64_t>(SectionsOf(r, "p_").size());
    if (next >= kMaxPieces)
    {
        return std::string(kErrState);
    }
    r.Set(PieceSection(next), "data", Json::Value(*data));
    return {};
}

std::string End(RecordEdit& r, const Json::Value&)
{
    if (!IsChannel(r))
    {
        return std::string(kErrBadRequest);
    }
    // Only the player who opened the transmission can close it, and only once, so a second end
    // marker is never added.
    if (Int(r, kConfig, "open") == 0 || Text(r, kConfig, "from") != r.actor())
    {
        return std::string(kErrState);
    }
    r.Set(PieceSection(static_cast<std::int64_t>(SectionsOf(r, "p_").size())), "data",
          Json::Value(kEnd));
    // Only "open" changes: "from" still names the sender of the finished pieces, which stay until
    // the next message, session or reset deletes them.
    r.Set(kConfig, "open", Json::Value(std::int64_t{0}));
    return {};
}
}  // namespace

std::optional<std::pair<std::string, std::string>> ChannelService::Players(std::string_view uid)
{
    // With version "1", "wt1-a-b" gives the pair a and b, while "wt1-b-a", "wt1-a-a" and
    // "wt1-a-b-c" give nothing.
    const std::string prefix = "wt" + std::string(kVersion) + "-";
    if (uid.rfind(prefix, 0) != 0)
    {
        return std::nullopt;
    }
    const std::string_view rest = uid.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string a(rest.substr(0, dash));
    std::string b(rest.substr(dash + 1));
    // Player ids hold no "-"; the smaller id comes first, so every pair has one name.
    if (a.empty() || b.empty() || b.find('-') != std::string::npos || !(a < b))
    {
        return std::nullopt;
    }
    return std::make_pair(std::move(a), std::move(b));
}

std::optional<std::string> ChannelService::Actor(std::string_view uid,
                                                 const std::set<std::string>& players)
{
    const auto members = Players(uid);
    if (!members)
    {
        return std::nullopt;
    }
    const bool first = players.contains(members->first);
    const bool second = players.contains(members->second);
    // Equal flags cover both refusals at once: neither member is present, or both are.
    if (first == second)
    {
        return std::nullopt;
    }
    return first ? members->first : members->second;
}

ChannelService::ChannelService(DatasetService& records)
{
    bool ok = records.SetModelAccess(std::string(kModel), &ChannelService::Actor);
    // The call stands before "&& ok" so that it still runs after an earlier one has failed.
    ok = records.RegisterRecordCommand("kv4 wtchannel open", &Open) && ok;
    ok = records.RegisterRecordCommand("kv4 wtchannel send", &Send) && ok;
    ok = records.RegisterRecordCommand("kv4 wtchannel end", &End) && ok;
    ok = records.RegisterRecordCommand("kv4 wtchannel reset", &Reset) && ok;
    if (!ok)
    {
        Debug::LogError("server: the channel commands could not all be registered");
    }
}

}  // namespace HoldoutServer
