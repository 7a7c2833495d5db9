#pragma once
// The economy rules the server applies to a player's record, shared by the run and the economy
// commands: reading numbers from the record, the player level, the energy refill on the
// server's clock, the double-cash bonus, and the open run that bounds what a run may pay.
// Every rule reads counts and times from the record defensively: a missing or negative count
// reads as 0, and a stamp ahead of the clock starts its period again instead of paying.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/Json.h"
#include "server/DatasetService.h"
#include "server/EconomyTables.h"

namespace HoldoutServer
{
class ServerCore;

namespace EconomyRules
{
// Error codes the economy commands answer.
inline constexpr const char* kErrBadRequest = "ERR_BAD_REQUEST";
inline constexpr const char* kErrUnknownChapter = "ERR_UNKNOWN_CHAPTER";
inline constexpr const char* kErrLocked = "ERR_CHAPTER_LOCKED";
inline constexpr const char* kErrCoolingDown = "ERR_CHAPTER_COOLING_DOWN";
inline constexpr const char* kErrNotEnoughEnergy = "ERR_NOT_ENOUGH_ENERGY";
inline constexpr const char* kErrEnergyFull = "ERR_ENERGY_FULL";
inline constexpr const char* kErrNotEnoughGold = "ERR_NOT_ENOUGH_GOLD";
inline constexpr const char* kErrNotEnoughCash = "ERR_NOT_ENOUGH_CASH";
inline constexpr const char* kErrNoRun = "ERR_NO_RUN";
inline constexpr const char* kErrNothingToClaim = "ERR_NOTHING_TO_CLAIM";
inline constexpr const char* kErrNoAdBoosts = "ERR_NO_AD_BOOSTS";
inline constexpr const char* kErrNoOffer = "ERR_NO_OFFER";
inline constexpr const char* kErrNoRespin = "ERR_NO_RESPIN";
inline constexpr const char* kErrNotActive = "ERR_DOUBLE_CASH_NOT_ACTIVE";

// The open run's section; its cells are the server's own bookkeeping of the run.
inline constexpr const char* kRunSection = "run";

// What the economy commands share: the tables and the server's clock.
struct Context
{
    EconomyTables tables;
    const ServerCore* core = nullptr;
    std::int64_t Now() const;
};
using ContextPtr = std::shared_ptr<const Context>;

std::int64_t GetInt(const RecordEdit& r, std::string_view section, std::string_view key,
                    std::int64_t fallback = 0);
// A count of the record: never below 0.
std::int64_t GetCount(const RecordEdit& r, std::string_view section, std::string_view key);
void SetInt(RecordEdit& r, std::string_view section, std::string_view key, std::int64_t v);
void AddInt(RecordEdit& r, std::string_view section, std::string_view key, std::int64_t v);

// A parameter as an integer; nothing when missing or not a whole number.
std::optional<std::int64_t> ParamInt(const Json::Value& params, std::string_view name);
std::string ParamText(const Json::Value& params, std::string_view name);

std::int32_t PlayerLevel(const Context& ctx, const RecordEdit& r);

// Applies the refills due on the server's clock to "energy" and "lastEnergyRefillTs".
void RefreshEnergy(const Context& ctx, RecordEdit& r);
// Spends energy (already refreshed); a full store starts its refill clock now.
void SpendEnergy(const Context& ctx, RecordEdit& r, std::int64_t amount);

// Whether the double cash activated at the record's stamp still runs; a stamp ahead of the
// clock counts as not running.
bool DoubleCashActive(const Context& ctx, const RecordEdit& r);
float DoubleCashBonus(const Context& ctx, const RecordEdit& r);

// The chapter rules the client also shows.
std::int64_t TotalStars(const Context& ctx, const RecordEdit& r);
bool ChapterCompleted(const RecordEdit& r, std::int32_t id);
bool ChapterUnlocked(const Context& ctx, const RecordEdit& r, std::int32_t id);
std::string ChapterSection(std::int32_t id);

// The open run's chapter, or nothing.
std::optional<std::int32_t> OpenRunChapter(const RecordEdit& r);

// Charges a currency ("cash" or "gold" in the "profile" section); false, unchanged, when short.
bool Charge(RecordEdit& r, std::string_view currency, std::int64_t amount);
// Credits a currency and its lifetime total.
void Credit(RecordEdit& r, std::string_view currency, std::int64_t amount);
// The reply's amount charged.
void ReportCost(RecordEdit& r, std::string_view currency, std::int64_t amount);
}  // namespace EconomyRules

}  // namespace HoldoutServer
