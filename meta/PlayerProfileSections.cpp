// The section mirror: which section feeds which fields, the defaults of absent keys, what a
// deletion removes and what runs at the end of every dataset update.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "data/Constants.h"
#include "data/Perks.h"
#include "foundation/ArrayEx.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"
#include "platform/prefs/Prefs.h"

using Kv4::DataSection;
using Kv4::SectionChange;

namespace
{
// The absent keys already reported by the current profile.
std::set<std::string, std::less<>> reportedAbsent;

// A hand-edited or damaged record must not stop the load: a key of the wrong kind is logged
// every time, an absent one once per key for the profile; both read as the default.
void NoteUnread(const DataSection& s, std::string_view key)
{
    if (!s.IsEmpty(key))
    {
        Kv4::Debug::LogWarningf(
            "PlayerProfile: {0}.{1} holds a value of the wrong kind; "
            "read as its default",
            s.name, key);
        return;
    }
    std::string id = (s.type ? *s.type : s.id) + "." + std::string(key);
    if (reportedAbsent.insert(id).second)
    {
        Kv4::Debug::Infof("PlayerProfile: {0} has no {1}; read as its default", s.name, key);
    }
}

template <class T, class D>
bool Read(const DataSection& s, std::string_view key, T& out, D dv)
{
    if (s.Get(key, out, dv))
    {
        return true;
    }
    NoteUnread(s, key);
    return false;
}

std::int64_t ReadLong(const DataSection& s, std::string_view key, std::int64_t dv = 0)
{
    std::int64_t v = dv;
    Read(s, key, v, dv);
    return v;
}

// Integers go through the 64-bit read; a 32-bit field keeps the low 32 bits.
std::int32_t Low32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Sets the field only when the key holds an integer.
template <class F, class Convert>
void ReadIfPresent(const DataSection& s, std::string_view key, F& field, Convert convert)
{
    std::int64_t v = 0;
    if (Read(s, key, v, std::int64_t{0}))
    {
        field = convert(v);
    }
}

std::int32_t AsInt(std::int64_t v)
{
    return Low32(v);
}
std::int64_t AsLong(std::int64_t v)
{
    return v;
}
// A flag is the whole value: one carried in the high 32 bits is set too.
bool NonZero(std::int64_t v)
{
    return v != 0;
}
Kv4::DateTime AsUtc(std::int64_t ms)
{
    return Kv4::TimeHelper::MillisecondsSinceEpochToUTCTime(static_cast<double>(ms));
}
Kv4::DateTime AsLocal(std::int64_t ms)
{
    return Kv4::TimeHelper::MillisecondsSinceEpochToLocalTime(static_cast<double>(ms));
}

std::optional<std::string> ReadText(const DataSection& s, std::string_view key)
{
    std::optional<std::string> v;
    // A number cell reads as nothing here, though the read itself succeeds.
    if (!s.Get(key, v, std::nullopt) || !v)
    {
        NoteUnread(s, key);
    }
    return v;
}

std::optional<std::int32_t> ParseId(std::string_view text)
{
    std::int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
    {
        return std::nullopt;
    }
    return v;
}

std::optional<std::int32_t> SectionNumber(const DataSection& s)
{
    const std::optional<std::int32_t> id = ParseId(s.id);
    if (!id)
    {
        Kv4::Debug::LogWarningf("PlayerProfile: section {0} has no numeric id; skipped", s.name);
    }
    return id;
}

bool TypeIs(const DataSection& s, std::string_view type)
{
    return s.type && *s.type == type;
}

bool NameContains(const DataSection& s, std::string_view part)
{
    return s.name.find(part) != std::string::npos;
}

// A hexadecimal digit's value; any other character is worth 0.
int HexDigit(char c)
{
    int v = 0;
    std::from_chars(&c, &c + 1, v, 16);
    return v;
}
}  // namespace

void PlayerProfile::ForgetReportedKeys()
{
    reportedAbsent.clear();
}

// ---- dispatch ----------------------------------------------------------------------------

void PlayerProfile::OnSectionChange(SectionChange change, DataSection* section)
{
    if (change == SectionChange::Finish)
    {
        Finish();
        return;
    }
    if (section == nullptr)
    {
        return;
    }
    DataSection& s = *section;
    switch (change)
    {
        case SectionChange::Added:
            if (s.name == TutorialsSection)
            {
                LoadClearedTutorials(s);
            }
            else if (TypeIs(s, HouseAdSectionPrefix))
            {
                if (hooks.houseAdChange)
                {
                    hooks.houseAdChange(*this, change, s);
                }
            }
            else if (TypeIs(s, IAPOfferPrefix))
            {
                LoadIAPOffer(s, true);
            }
            else
            {
                TailLoad(s);
            }
            return;
        case SectionChange::Deleted:
            if (TypeIs(s, GadgetSectionPrefix))
            {
                if (const auto slot = SectionNumber(s))
                {
                    inventory.erase(*slot);
                }
            }
            else if (TypeIs(s, MessageSectionPrefix))
            {
                if (const auto id = SectionNumber(s))
                {
                    DeleteLocalMessage(*id);
                }
            }
            else if (TypeIs(s, HouseAdSectionPrefix))
            {
                if (hooks.houseAdChange)
                {
                    hooks.houseAdChange(*this, change, s);
                }
            }
            else if (TypeIs(s, IAPOfferPrefix))
            {
                DeleteIAPOffer(s);
            }
            else if (NameContains(s, ChapterSectionPrefix))
            {
                _chapters.erase(s.name);
            }
            return;
        case SectionChange::Modified:
            if (s.id == ProfileSection)
            {
                LoadProfile(s);
            }
            else if (TypeIs(s, GadgetSectionPrefix))
            {
                LoadInventoryItem(s);
            }
            else if (TypeIs(s, DeviceSectionPrefix))
            {
                LoadSettings(s);
            }
            else if (s.id == DevSettingsSection)
            {
                LoadDevSettings(s);
            }
            else if (TypeIs(s, MessageSectionPrefix))
            {
                LoadMessage(s);
            }
            else if (s.id == StatsSection)
            {
                LoadStats(s);
            }
            else if (s.name == TemporaryStatsSection)
            {
            }
            else if (TypeIs(s, IAPSectionPrefix))
            {
                LoadIAPHistory(s);
            }
            else if (s.name == TutorialsSection)
            {
                LoadClearedTutorials(s);
            }
            else if (TypeIs(s, HouseAdSectionPrefix))
            {
                if (hooks.houseAdChange)
                {
                    hooks.houseAdChange(*this, change, s);
                }
            }
            else if (TypeIs(s, IAPOfferPrefix))
            {
                LoadIAPOffer(s, false);
            }
            else if (s.name == "tuning")
            {
                LoadTuning(s);
            }
            else if (s.name == MissionsSection)
            {
                LoadMissions(s);
            }
            else if (TypeIs(s, MissionDataSectionPrefix))
            {
                LoadMissionDataSection(s);
            }
            else
            {
                TailLoad(s);
            }
            return;
        case SectionChange::Finish:
            return;
    }
}

bool PlayerProfile::TailLoad(DataSection& s)
{
    if (s.name == PerksSectionPrefix)
    {
        LoadPerks(s);
    }
    else if (NameContains(s, ChapterSectionPrefix))
    {
        LoadChapter(s);
    }
    else if (NameContains(s, ZindleCampaignPrefix))
    {
        LoadZindleCampaign(s);
    }
    else
    {
        return false;
    }
    return true;
}

// ---- loaders -----------------------------------------------------------------------------

void PlayerProfile::LoadProfile(DataSection& s)
{
    nick = ReadText(s, "nick");
    ReadIfPresent(s, "enabled", accountEnabled, NonZero);
    ReadIfPresent(s, "nickChosen", nickChosen, NonZero);
    ReadIfPresent(s, "xp", xp, AsInt);
    ReadIfPresent(s, "perkoins", perkoins, AsInt);
    ReadIfPresent(s, "lastPlayedId", lastPlayedChapterId, AsInt);
    std::int64_t v = 0;
    if (Read(s, "gold", v, std::int64_t{0}))
    {
        prevGold = gold;
        gold = Low32(v);
    }
    else
    {
        gold = 0;
    }
    if (Read(s, "cash", v, std::int64_t{0}))
    {
        prevCash = cash;
        cash = v;
    }
    else
    {
        cash = 0;
    }
    ReadIfPresent(s, "lifetimeCash", lifetimeCash, AsLong);
    ReadIfPresent(s, "lifetimeGold", lifetimeGold, AsInt);
    ReadIfPresent(s, "iaps", lifetimeIaps, AsInt);
    ReadIfPresent(s, "faqViews", faqViews, AsInt);
    gdprOptOut = ReadLong(s, "optOut") == 1;
    gdprTermsVer = Low32(ReadLong(s, "termsVer"));
    ReadIfPresent(s, "rankingBlacklistUntil", rankingBlacklistExpiry, AsLocal);
    ReadIfPresent(s, "energy", energy, AsInt);
    ReadIfPresent(s, "doubleCashStack", doubleCashBonusStack, AsInt);
    ReadIfPresent(s, "lastDoubleCashAdTs", lastDoubleCashAdActivatedTime, AsUtc);
    ReadIfPresent(s, "lastEnergyRefillTs", lastEnergyRefillTime, AsUtc);
    ReadIfPresent(s, "piGoldClaimTs", lastPassiveIncomeGoldClaimTime, AsUtc);
    ReadIfPresent(s, "piCashClaimTs", lastPassiveIncomeCashClaimTime, AsUtc);
    ReadIfPresent(s, "lastAdBoostTs", lastAdBoostTime, AsUtc);
    ReadIfPresent(s, "adBoosts", adBoosts, AsInt);
    std::map<std::string, std::int64_t> purchases;
    if (s.Get("lastSkuPurchTs", purchases))
    {
        skuLastPurchaseTimestamps = std::move(purchases);
    }
    else
    {
        NoteUnread(s, "lastSkuPurchTs");
    }
    ReadIfPresent(s, "hasDisabledAds", hasNoAds, NonZero);
    ReadIfPresent(s, "showUpgradePopup", showUpgradePopup, NonZero);
    LoadZindle(s);
}

void PlayerProfile::LoadZindle(DataSection& s)
{
    zindleCampaignID = ReadText(s, "zindleCampaignID");
    ReadIfPresent(s, "zindleCompletionTs", zindleCompletionTime, AsUtc);
    ReadIfPresent(s, "zindleCampaignPopupShown", zindleCampaignPopupShown,
                  [](std::int64_t v) { return v == 1; });
    OnLoadZindleProfile.Raise();
}

void PlayerProfile::LoadSettings(DataSection& s)
{
    _deviceSectionName = s.name;
    float target = 0;
    Read(s, "masterVolume", target, 0.0f);
    Prefs::SetFloat("masterVolume", masterVolume);
    Read(s, "musicVolume", musicVolume, 0.0f);
    Prefs::SetFloat("musicVolume", musicVolume);
    Read(s, "sfxVolume", sfxVolume, 0.0f);
    Prefs::SetFloat("sfxVolume", sfxVolume);
    seenTou = NonZero(ReadLong(s, "seenTou"));
    vibrationEnabled = ReadLong(s, "disableVibration") == 0;
    Read(s, "tapSensitivity", tapSensitivity, 0.5f);
    Read(s, "lookSensitivity", lookSensitivity, 0.5f);
    StopRoutine(ramp_);
    ramp_ = StartRoutine(RampMasterVolume(target));
}

void PlayerProfile::LoadDevSettings(DataSection& s)
{
    unlockedAllChapters = NonZero(ReadLong(s, "unlockAllChapters"));
    noTimeLimit = NonZero(ReadLong(s, "noTimeLimit"));
    disableAutoSignIn = NonZero(ReadLong(s, "disableAutoSignIn"));
    debugCollisions = NonZero(ReadLong(s, "debugCollisions"));
    bypassRecoil = NonZero(ReadLong(s, "bypassRecoil"));
    simpleRaycast = NonZero(ReadLong(s, "simpleRaycast"));
    fakeRegionCode = ReadText(s, "fakeRegionCode");
}

void PlayerProfile::LoadInventoryItem(DataSection& s)
{
    const std::optional<std::int32_t> slot = SectionNumber(s);
    if (!slot)
    {
        return;
    }
    const std::optional<std::string> productId = ReadText(s, "productId");
    if (!productId || productId->empty())
    {
        Kv4::Debug::LogErrorf("gadget slot {0} contains no product ID", *slot);
        return;
    }
    const Constants::CommodityPtr commodity = Constants::FetchCommodity(*productId);
    if (!commodity)
    {
        return;
    }
    const Constants::ProductType type = commodity->productType();
    if ((type == Constants::ProductType::SniperGadget ||
         type == Constants::ProductType::ThiefGadget) &&
        commodity->productID() != *productId)
    {
        return;
    }
    std::shared_ptr<MetaInventoryItem>& item = inventory[*slot];
    if (!item)
    {
        item = std::make_shared<MetaInventoryItem>(*slot);
    }
    item->SetCommodity(commodity);
    item->SetAmount(Low32(ReadLong(s, "amount")));
    item->SetTotalPurchased(Low32(ReadLong(s, "totalPurchased")));
    item->SetTotalConsumed(Low32(ReadLong(s, "totalConsumed")));
}

void PlayerProfile::LoadChapter(DataSection& s)
{
    _chapters[s.name] =
        ChapterInfo(Low32(ReadLong(s, "timesPlayed")), ReadLong(s, "completed") == 1,
                    Low32(ReadLong(s, "maxStars")), AsUtc(ReadLong(s, "lastPlayedTs")));
}

void PlayerProfile::LoadStats(DataSection& s)
{
    Stats fresh;
    for (const std::string_view name : Stats::kNames)
    {
        fresh.AllStats.emplace(std::string(name), ReadLong(s, name));
    }
    stats = std::move(fresh);
}

void PlayerProfile::LoadIAPHistory(DataSection& s)
{
    IAPHistory record;
    record.ReceiptName = ReadText(s, "rcpt_name").value_or("");
    const std::int64_t ts = ReadLong(s, "ts");
    record.PurchaseDate = AsLocal(ts);
    Read(s, "price", record.PriceAmount, 0.0f);
    record.CurrencyCode = ReadText(s, "currency").value_or("");
    Read(s, "priceGBP", record.PriceGBP, 0.0f);
    record.sku = ReadText(s, "sku").value_or("");
    record.ID = s.id;
    const bool held = std::any_of(IAPHistoryEntries.begin(), IAPHistoryEntries.end(),
                                  [&](const auto& e) { return e.second.ID == record.ID; });
    if (!held)
    {
        IAPHistoryEntries[ts] = std::move(record);
    }
    onIAPHistoryChanged.Raise();
}

void PlayerProfile::LoadClearedTutorials(DataSection& s)
{
    clearedTutorialGates = Low32(ReadLong(s, "clearedB"));
    if (hooks.clearedTutorialGates)
    {
        hooks.clearedTutorialGates(clearedTutorialGates);
    }
}

void PlayerProfile::BundleMapping::Read(const DataSection& s)
{
    std::optional<std::string> link;
    if (s.Get("linkid", link, std::optional<std::string>()) && link)
    {
        LinkedIAP = *link;
    }
    std::map<std::string, std::string> items;
    if (s.Get("items", items))
    {
        MappedPIDs = std::move(items);
    }
}

void PlayerProfile::LoadIAPOffer(DataSection& s, bool firstLoad)
{
    const std::optional<std::int32_t> id = SectionNumber(s);
    if (!id)
    {
        return;
    }
    std::shared_ptr<BundleMapping>& mapping = _iapBundleByID[*id];
    if (!mapping)
    {
        mapping = std::make_shared<BundleMapping>();
    }
    mapping->Read(s);
    if (mapping->LinkedIAP.empty())
    {
        if (firstLoad)
        {
            Kv4::Debug::LogErrorf("bundle mapping {0} has no linkid", *id);
        }
        return;
    }
    _iapBundleByPID.emplace(mapping->LinkedIAP, mapping);
}

void PlayerProfile::DeleteIAPOffer(DataSection& s)
{
    const std::optional<std::int32_t> id = ParseId(s.id);
    const auto it = id ? _iapBundleByID.find(*id) : _iapBundleByID.end();
    if (it == _iapBundleByID.end())
    {
        return;
    }
    _iapBundleByPID.erase(it->second->LinkedIAP);
    _iapBundleByID.erase(it);
}

void PlayerProfile::LoadTuning(DataSection& s)
{
    abTests.clear();
    s.Get("buckets", abTests);
}

void PlayerProfile::LoadMissions(DataSection& s)
{
    ReadIfPresent(s, "points", MissionPoints, AsInt);
    ReadIfPresent(s, "rank", MissionRank, AsInt);
    if (!prevActive)
    {
        prevActive = JoinIds(activeMissions);
    }
    activeMissions.clear();
    if (!s.Get("active", activeMissions))
    {
        NoteUnread(s, "active");
    }
    if (!prevUnseen)
    {
        prevUnseen = JoinIds(unseenMissions);
    }
    std::string completed;
    if (!s.Get("completed", completed, "0"))
    {
        NoteUnread(s, "completed");
        completed = "0";
    }
    unseenMissions.clear();
    for (const std::int32_t m : activeMissions)
    {
        if (m < 0)
        {
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(m) / 4;
        if (k < completed.size() &&
            ((HexDigit(completed[completed.size() - 1 - k]) >> (m % 4)) & 1) != 0)
        {
            unseenMissions.push_back(m);
        }
    }
    selectedRank = Low32(ReadLong(s, "selectedRank"));
}

void PlayerProfile::LoadMissionDataSection(DataSection& s)
{
    const std::int32_t missionId = Low32(ReadLong(s, "missionId"));
    MissionStat stat;
    stat.initialValue = Low32(ReadLong(s, "initialValue"));
    stat.currentValue = Low32(ReadLong(s, "statValue"));
    if (!s.Get("gadgetUses", stat.currentDetails))
    {
        NoteUnread(s, "gadgetUses");
    }
    const auto old = missionStats.find(missionId);
    const bool progressed =
        old != missionStats.end() && old->second.currentValue != stat.currentValue;
    missionStats[missionId] = std::move(stat);
    if (progressed)
    {
        OnMissionProgress.Raise();
    }
}

void PlayerProfile::AddPerk(const std::string& perkClass, const std::string& value,
                            std::int32_t count)
{
    const auto number = [](std::string_view text)
    {
        float v = 0;
        const auto first = text.find_first_not_of(' ');
        if (first != std::string_view::npos)
        {
            text.remove_prefix(first);
        }
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    const auto addFloat = [&](int slot, float v)
    { perks_.Update(slot, perks_.GetFloat(slot) + static_cast<float>(count) * v); };
    // Counts come from the server and values from the tables: the sum saturates instead of
    // overflowing.
    const auto addInt = [&](int slot, float v)
    {
        const double sum = static_cast<double>(perks_.GetInt(slot)) +
                           static_cast<double>(count) * static_cast<double>(v);
        perks_.Update(slot, static_cast<std::int32_t>(std::clamp(
                                sum, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                static_cast<double>(std::numeric_limits<std::int32_t>::max()))));
    };
    const float v = number(value);
    if (perkClass == "perk_rifle_dmg_increase")
        addFloat(slotDamage_, v);
    else if (perkClass == "perk_rifle_fire_rate_increase")
        addFloat(slotFireRate_, v);
    else if (perkClass == "perk_rifle_accuracy_increase")
        addFloat(slotAccuracy_, v);
    else if (perkClass == "perk_rifle_crit_chance_increase")
        addFloat(slotCritChance_, v);
    else if (perkClass == "perk_rifle_crit_mult_increase")
        addFloat(slotCritMult_, v);
    else if (perkClass == "perk_rifle_crit_increase")
    {
        const std::size_t comma = value.find(',');
        addFloat(slotCritChance_, v);
        // A value without its second number adds nothing to the multiplier.
        addFloat(slotCritMult_, comma == std::string::npos
                                    ? 0.0f
                                    : number(std::string_view(value).substr(comma + 1)));
    }
    else if (perkClass == "perk_rifle_reload_time_decrease")
        addFloat(slotReload_, v);
    else if (perkClass == "perk_rifle_ammo_increase")
        addInt(slotAmmo_, std::trunc(v));
    else if (perkClass == "perk_rifle_shot_time_decrease")
        addFloat(slotShotTime_, v);
    else if (perkClass == "perk_van_hp_increase")
        addInt(slotVanHp_, std::trunc(v));
    else if (perkClass == "perk_van_regen_hp_increase")
        addFloat(slotVanRegen_, v);
}

void PlayerProfile::LoadPerks(DataSection& s)
{
    InitPerks();
    cachedMaxPerkBonusesPerClass.clear();
    std::map<std::string, std::int32_t> awarded;
    if (s.Get("perksAwarded", awarded))
    {
        perksAwarded = std::move(awarded);
    }
    else
    {
        NoteUnread(s, "perksAwarded");
    }
    for (const auto& [perkId, count] : perksAwarded)
    {
        if (const Constants::PerkDefPtr def = Constants::PerkDefs.Find(perkId))
        {
            AddPerk(def->perkClass, def->value, count);
        }
    }
    std::int64_t index = 0;
    if (Read(s, "perkTableIndex", index, std::int64_t{0}))
    {
        const auto tables = static_cast<std::int64_t>(Constants::PerkTableIDs.size());
        if (tables == 0)
        {
            Kv4::Debug::LogError("PlayerProfile: perks name a perk table but none is loaded");
            index = 0;
        }
        else
        {
            index = std::clamp<std::int64_t>(index, 0, tables - 1);
            perkTableID = Constants::PerkTableIDs[static_cast<std::size_t>(index)];
        }
    }
    perkTableDraws.clear();
    if (!s.Get("perkDraws", perkTableDraws))
    {
        NoteUnread(s, "perkDraws");
    }
    if (index >= 1)
    {
        const auto it = Constants::PerkTables.find(
            Constants::PerkTableIDs[static_cast<std::size_t>(index - 1)]);
        if (it != Constants::PerkTables.end() && !it->second.empty())
        {
            rifleID = it->second.front()->rifleID;
            rifleLevel = 0;
        }
    }
}

void PlayerProfile::LoadZindleCampaign(DataSection& s)
{
    ZindleCampaign campaign;
    const auto take = [&](std::string_view key, std::string& field)
    {
        std::optional<std::string> v;
        if (s.Get(key, v, std::optional<std::string>()) && v)
        {
            field = *v;
        }
    };
    take("campaignID", campaign.id);
    take("rewardName", campaign.rewardName);
    take("redemptionCode", campaign.redemptionCode);
    take("redemptionURL", campaign.redemptionURL);
    take("keyImageURL", campaign.keyImageURL);
    take("winningMessage", campaign.winningMessage);
    std::int64_t redeemed = 0;
    if (s.Get("redeemed", redeemed, 0))
    {
        campaign.redeemed = redeemed == 1;
    }
    if (campaign.id.empty())
    {
        return;
    }
    if (zindleCampaigns.find(campaign.id) == zindleCampaigns.end())
    {
        zindleCampaignOrder.push_back(campaign.id);
    }
    zindleCampaigns[campaign.id] = campaign;
    OnLoadZindleCampaign.Raise(campaign);
}

// ---- Finish ------------------------------------------------------------------------------

std::string PlayerProfile::JoinIds(const std::vector<std::int32_t>& ids)
{
    std::string out;
    for (const std::int32_t id : ids)
    {
        out += (out.empty() ? "" : "-") + std::to_string(id);
    }
    return out;
}

void PlayerProfile::Finish()
{
    CheckDeepLink();
    _ready = true;
    InboxUnreadCount = static_cast<std::int32_t>(
        std::count_if(InboxMessages.begin(), InboxMessages.end(),
                      [](const auto& entry) { return entry.second->Read == 0; }));
    const std::int64_t rounds = stats ? stats->GetStat("sniperRounds") : 0;
    if (rounds > 24 && _lastRoundsPlayed <= 24 && hooks.on25RoundsPlayed)
    {
        hooks.on25RoundsPlayed();
    }
    _lastRoundsPlayed = rounds;
    profileChangeCallback.Raise(*this);
    if (prevActive && prevUnseen &&
        (*prevActive != JoinIds(activeMissions) || *prevUnseen != JoinIds(unseenMissions)))
    {
        OnMissionsChanged();
        prevActive.reset();
        prevUnseen.reset();
    }
    if (MissionRank != lastMissionRank)
    {
        ReloadRankData();
        lastMissionRank = MissionRank;
    }
}
