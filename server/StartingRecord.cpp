/*
 * Builds the record of a new player and hooks it into the record service. Install registers a
 * callback that runs Fill on a new record with the server's current time, then lets the save game,
 * inbox, profile and commerce commands register themselves on the same service. Fill writes
 * section by section through the RecordEdit it is given and reads nothing back but the player's
 * uid. The core is held by reference, so it must outlive the service's use of the callback.
 */
#include "server/StartingRecord.h"

#include <string>

#include "platform/json/Json.h"
#include "server/CommerceCommands.h"
#include "server/DatasetService.h"
#include "server/InboxCommands.h"
#include "server/ProfileCommands.h"
#include "server/SaveGameCommands.h"
#include "server/ServerCore.h"

namespace HoldoutServer::StartingRecord
{
namespace
{
// Writes the cells of one section in list order; a key listed twice would be set twice, the later
// value last.
void SetAll(RecordEdit& record, const char* section,
            std::initializer_list<std::pair<const char*, Json::Value>> cells)
{
    for (const auto& [key, value] : cells)
    {
        record.Set(section, key, value);
    }
}
}  // namespace

void Fill(RecordEdit& record, std::int64_t nowMs)
{
    // The default the client gives a player who has not chosen a nick, so that the record reads
    // the same before any client has started.
    const std::string nick = "Sniper" + record.uid();
    // The lifetime totals start equal to the balances, 250 cash and 5 gold, so the opening money
    // counts as earned. The energy refill and the two claim times get nowMs instead of zero, so
    // time measured from them begins with the record and not at the epoch. lastSkuPurchTs is an
    // object because the store keeps one purchase time per sku id in it.
    SetAll(record, "profile",
           {{"nick", Json::Value(nick)},
            {"enabled", Json::Value(1)},
            {"nickChosen", Json::Value(0)},
            {"xp", Json::Value(0)},
            {"perkoins", Json::Value(0)},
            {"lastPlayedId", Json::Value(0)},
            {"gold", Json::Value(kStartingGold)},
            {"cash", Json::Value(kStartingCash)},
            {"lifetimeCash", Json::Value(kStartingCash)},
            {"lifetimeGold", Json::Value(kStartingGold)},
            {"iaps", Json::Value(0)},
            {"faqViews", Json::Value(0)},
            {"optOut", Json::Value(0)},
            {"termsVer", Json::Value(0)},
            {"rankingBlacklistUntil", Json::Value(0)},
            {"energy", Json::Value(kMaxEnergy)},
            {"doubleCashStack", Json::Value(0)},
            {"lastDoubleCashAdTs", Json::Value(0)},
            {"lastEnergyRefillTs", Json::Value(nowMs)},
            {"piGoldClaimTs", Json::Value(nowMs)},
            {"piCashClaimTs", Json::Value(nowMs)},
            {"lastAdBoostTs", Json::Value(0)},
            {"adBoosts", Json::Value(0)},
            {"lastSkuPurchTs", Json::Value::MakeObject()},
            {"hasDisabledAds", Json::Value(0)},
            {"showUpgradePopup", Json::Value(0)},
            {"zindleCampaignID", Json::Value("")},
            {"zindleCompletionTs", Json::Value(0)},
            {"zindleCampaignPopupShown", Json::Value(0)}});
    // Volumes and sensitivities are written as floating-point values, the switches as the integers
    // 0 and 1, the form the flags in the other sections have too.
    SetAll(record, kDeviceSection,
           {{"masterVolume", Json::Value(1.0)},
            {"musicVolume", Json::Value(1.0)},
            {"sfxVolume", Json::Value(1.0)},
            {"seenTou", Json::Value(0)},
            {"disableVibration", Json::Value(0)},
            {"tapSensitivity", Json::Value(0.5)},
            {"lookSensitivity", Json::Value(0.5)}});
    SetAll(record, "devSettings",
           {{"unlockAllChapters", Json::Value(0)},
            {"noTimeLimit", Json::Value(0)},
            {"disableAutoSignIn", Json::Value(0)},
            {"debugCollisions", Json::Value(0)},
            {"bypassRecoil", Json::Value(0)},
            {"simpleRaycast", Json::Value(0)},
            {"fakeRegionCode", Json::Value("")}});
    // These counters share the same starting value, so a new one needs only its name in this list.
    for (const char* stat :
         {"played", "playedSniper", "nicknameChanges", "goldLifetime", "goldMax", "goldSpent",
          "goldBought", "cashLifetime", "cashMax", "cashSpent", "cashCareerStolen",
          "customersLifetime", "customersMax", "headShots", "kills", "sniperRounds", "rifleChange"})
    {
        record.Set("stats", stat, Json::Value(0));
    }
    record.Set("tutorials", "clearedB", Json::Value(0));
    // The value types differ on purpose of use: "active" is an array, while "completed" is the
    // text "0" and not a number.
    SetAll(record, "missions",
           {{"points", Json::Value(0)},
            {"rank", Json::Value(0)},
            {"active", Json::Value::MakeArray()},
            {"completed", Json::Value("0")},
            {"selectedRank", Json::Value(0)}});
    // Copies the built-in draw counts into a JSON array, here [3, 3, 2, 2]. They belong to the
    // first perk table and so must agree with the perkTableIndex of 0 written beside them.
    Json::Value draws = Json::Value::MakeArray();
    for (const std::int32_t d : kFirstPerkTableDraws)
    {
        draws.Append(Json::Value(d));
    }
    SetAll(record, "perks",
           {{"perksAwarded", Json::Value::MakeObject()},
            {"perkTableIndex", Json::Value(0)},
            {"perkDraws", draws}});
    record.Set("tuning", "buckets", Json::Value::MakeObject());
    SetAll(record, "monetizedAds",
           {{"active", Json::Value(1)},
            {"spenderType", Json::Value(0)},
            {"playerType", Json::Value(0)},
            {"nextOfferTs", Json::Value(0)},
            {"intersOff", Json::Value(0)},
            {"bannersOff", Json::Value(0)}});
}

void Install(DatasetService& records, const ServerCore& core)
{
    // The clock is read inside the callback, so each new player gets the time of their own
    // creation and not the time of Install.
    records.SetNewPlayerRecord([&core](RecordEdit& record) { Fill(record, core.NowMs()); });
    SaveGameCommands::Install(records);
    InboxCommands::Install(records);
    ProfileCommands::Install(records, core);
    CommerceCommands::Install(records, core);
}

}  // namespace HoldoutServer::StartingRecord
