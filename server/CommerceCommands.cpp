/*
 * Registers the record commands for consent, account switching and house adverts, and names the
 * cells that belong to the server. Each command checks its parameters and the record before it
 * writes, and returns an empty string on success or an error code. The house advert commands share
 * one wrapper, which finds the advert and then runs the rule for that report; the rules keep their
 * counts and times as maps in the "houseAds" section. The account commands rest on the owner cells
 * and tokens held by the record service.
 */
#include "server/CommerceCommands.h"

#include <limits>
#include <string>

#include "platform/crypto/Hmac.h"
#include "server/ServerCore.h"

namespace HoldoutServer::CommerceCommands
{
namespace
{
using namespace EconomyRules;

// ---- consent -----------------------------------------------------------------------------

// A version the client sends: a whole number in 0 .. 2^31-1.
std::optional<std::int64_t> Version(const Json::Value& params, std::string_view name)
{
    const std::optional<std::int64_t> v = ParamInt(params, name);
    return v && *v >= 0 && *v <= std::numeric_limits<std::int32_t>::max() ? v : std::nullopt;
}

std::string Gdpr(RecordEdit& r, const Json::Value& params)
{
    const std::optional<std::int64_t> optOut = ParamInt(params, "optOut");
    const std::optional<std::int64_t> fb = Version(params, "fbVer");
    const std::optional<std::int64_t> terms = Version(params, "termsVer");
    // All three values are checked before the first is stored, so a bad request leaves the earlier
    // consent whole.
    if (!optOut || (*optOut != 0 && *optOut != 1) || !fb || !terms)
    {
        return kErrBadConsent;
    }
    SetInt(r, "profile", "optOut", *optOut);
    SetInt(r, "profile", "fbVersion", *fb);
    SetInt(r, "profile", "termsVersion", *terms);
    r.custom().Set("errCode", Json::Value("OK"));
    return {};
}

// ---- account switch ----------------------------------------------------------------------

std::string Owner(const RecordEdit& r, std::string_view uid)
{
    // The column is looked up by record id, so this can read the owner of a record other than the
    // one being edited. A missing or non-text owner comes back as the empty string.
    const auto owners = r.Column(kAccountSection, kOwnerKey);
    const auto it = owners.find(std::string(uid));
    const std::string* owner = it != owners.end() ? it->second.GetString() : nullptr;
    return owner != nullptr ? *owner : std::string();
}

std::string GetToken(RecordEdit& r, const Json::Value& params)
{
    const std::string uid = ParamText(params, "userId");
    const std::optional<std::string> token = uid.empty() ? std::nullopt : r.TokenOf(uid);
    if (!token)
    {
        return kErrUnknownUser;
    }
    const std::string mine = Owner(r, r.uid());
    // The test for empty matters: two records without an owner would otherwise compare equal, and
    // the token of one would be given to the other.
    if (mine.empty() || Owner(r, uid) != mine)
    {
        return kErrNotYourAccount;
    }
    r.custom().Set("userToken", Json::Value(*token));
    return {};
}

// The record the player came from, once its token proved it theirs.
std::string SetDefaultGameCenterId(RecordEdit& r, const Json::Value& params)
{
    const std::string uid = ParamText(params, "refUid");
    // Having no earlier record is not an error; the command succeeds and changes nothing.
    if (uid.empty())
    {
        return {};
    }
    const std::optional<std::string> token = r.TokenOf(uid);
    // Unlike GetToken, this asks for the other record's token rather than a shared owner. An
    // unknown record and a wrong token give the same error.
    if (!token || !Crypto::SameSecret(ParamText(params, "refToken"), *token))
    {
        return kErrNotYourAccount;
    }
    r.Set(kAccountSection, "previous", Json::Value(uid));
    return {};
}

// ---- house adverts -----------------------------------------------------------------------

// The advert's id as its section names it; nothing when the record has no such advert.
std::optional<std::string> HouseAd(const RecordEdit& r, const Json::Value& params)
{
    const std::optional<std::int64_t> id = ParamInt(params, "hadId");
    // The advert must already have a section in this record, so a client cannot create counters
    // for ids of its own making. Id 7 needs "ha2_7" and is returned as "7".
    if (!id || *id <= 0 || !r.HasSection("ha2_" + std::to_string(*id)))
    {
        return std::nullopt;
    }
    return std::to_string(*id);
}

// Each key holds one map from advert to number, such as "seen" with {"7": 3}. The whole map is
// read, changed and written back, so the entries of other adverts are kept; a cell that holds no
// object is replaced by a new map.
void SetCounter(RecordEdit& r, std::string_view key, const std::string& entry, std::int64_t v)
{
    Json::Value map = r.Get(kHouseAdsSection, key).value_or(Json::Value::MakeObject());
    if (!map.IsObject())
    {
        map = Json::Value::MakeObject();
    }
    map.Set(entry, Json::Value(v));
    r.Set(kHouseAdsSection, key, std::move(map));
}

// An absent map, entry or integer counts as 0, so the first report needs no set-up and brings the
// count to 1.
std::int64_t Counter(const RecordEdit& r, std::string_view key, const std::string& entry)
{
    const std::optional<Json::Value> map = r.Get(kHouseAdsSection, key);
    const Json::Value* v = map ? map->Find(entry) : nullptr;
    return v != nullptr ? v->GetInt64().value_or(0) : 0;
}

using HouseAdRule = void (*)(const ServerCore&, RecordEdit&, const std::string& id);

void Seen(const ServerCore& core, RecordEdit& r, const std::string& id)
{
    SetCounter(r, "seen", id, Counter(r, "seen", id) + 1);
    // This map is keyed by the section name, "ha2_7", while the counters are keyed by the bare id,
    // "7"; a reader has to use the matching form.
    SetCounter(r, "lastInstantiated", "ha2_" + id, core.NowMs());
}

void Opened(const ServerCore&, RecordEdit& r, const std::string& id)
{
    SetCounter(r, "opened", id, Counter(r, "opened", id) + 1);
}

void FirstShown(const ServerCore& core, RecordEdit& r, const std::string& id)
{
    // Only the first report stores a time, and 0 stands for "not shown yet", so repeated reports
    // leave the first time in place.
    if (Counter(r, "firstShown", id) == 0)
    {
        SetCounter(r, "firstShown", id, core.NowMs());
    }
}

void Converted(const ServerCore&, RecordEdit& r, const std::string& id)
{
    SetCounter(r, "conversions", id, Counter(r, "conversions", id) + 1);
}
}  // namespace

void Install(DatasetService& records, const ServerCore& core)
{
    records.RegisterRecordCommand("gdpr", &Gdpr);
    records.RegisterRecordCommand("kv4gettoken", &GetToken);
    records.RegisterRecordCommand("kv4setdefgcid", &SetDefaultGameCenterId);
    // The rules share one signature so that they fit in this table; Opened and Converted take the
    // core without using it.
    static constexpr std::pair<const char*, HouseAdRule> kHouseAds[] = {
        {"house ad seen", &Seen},
        {"house ad opened", &Opened},
        {"house ad first shown", &FirstShown},
        {"house ad converted", &Converted},
    };
    for (const auto& [name, rule] : kHouseAds)
    {
        // The lambda keeps its own copy of the function pointer, as the loop variable is gone by
        // the time a command runs, but holds the core by reference.
        records.RegisterRecordCommand(
            name,
            [&core, rule = rule](RecordEdit& r, const Json::Value& params) -> std::string
            {
                const std::optional<std::string> id = HouseAd(r, params);
                if (!id)
                {
                    return kErrUnknownHouseAd;
                }
                rule(core, r, *id);
                return {};
            });
    }
    // Covers the cells these commands write and the "ha2_" sections that HouseAd relies on. In
    // "profile" only the three consent keys are claimed, so its other keys are not affected.
    records.AddServerOwnedCells(
        [](std::string_view section, std::string_view key)
        {
            return section == kAccountSection || section == kHouseAdsSection ||
                   section.starts_with("ha2_") ||
                   (section == "profile" &&
                    (key == "optOut" || key == "fbVersion" || key == "termsVersion"));
        });
}
}  // namespace HoldoutServer::CommerceCommands
