/*
 * Turns mission definitions into live trackers and feeds them gameplay events. Set-up clears the
 * old list, stores the progress each mission had before the run and creates trackers whose kind
 * comes from a table lookup on the definition's statistic text. The Track functions wrap their
 * argument in a MissionValue and pass it to DoTrack, which lets the trackers of that statistic
 * record it and then raises OnComplete or OnProgress. The tracker list and the progress map are
 * static state shared by these calls, so set-up has to come before an event for that event to
 * count.
 */
#include "meta/MissionTracker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"

namespace WnX
{
namespace
{
using Def = Constants::MissionDef;

std::string ValueTypeName(const MissionValue& value)
{
    // Read by the variant's index, so the names must stay in the order of MissionValue's
    // alternatives, and a new alternative needs a name here as well.
    static constexpr std::array<std::string_view, 6> kNames = {
        "None", "String", "Int32", "Single", "MissionThiefStatus", "MissionThiefStatusInfo"};
    return std::string(kNames[value.index()]);
}

std::string ValueText(const MissionValue& value)
{
    // std::visit needs a match for each alternative of MissionValue, so a new one must get an
    // overload here too.
    struct Text
    {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(float f) const { return Engine::Format("{0}", f); }
        std::string operator()(MissionThiefStatus s) const
        {
            return std::to_string(static_cast<int>(s));
        }
        std::string operator()(const MissionThiefStatusInfo& s) const
        {
            // A status record is written as the number of its inflicted status; the statuses
            // already present are left out of the log.
            return std::to_string(static_cast<int>(s.inflictedType));
        }
    };
    return std::visit(Text{}, value);
}

// Counts events; with the reset mode Seconds only those within the reset time of each other.
class CountMission : public Mission
{
public:
    CountMission(MissionStat stat, const Def& def) : Mission(stat, def) {}
    std::int32_t CurrentValue() const override { return _maxCount; }
    void Record(const MissionValue&) override { Count(); }

protected:
    // Queues the current time and raises the best count if the queue is now longer than ever
    // before. Derived classes call this after their own filter has accepted the event, so rejected
    // events take no place in the time window.
    void Count()
    {
        const float now = Engine::Time::time();
        if (_missionData.ResetMode == Def::Reset::Seconds)
        {
            // Times are queued in order, so the oldest is at the front and the loop can stop at
            // the first one still inside the window. With a reset time of 5 and events at 0, 3 and
            // 7 seconds, the third drops the one at 0 and keeps the one at 3, so the best stays 2.
            // An event exactly 5 seconds old is kept.
            while (!_timedEvents.empty() &&
                   now - _timedEvents.front() > static_cast<float>(_missionData.ResetTime))
            {
                _timedEvents.pop_front();
            }
        }
        // Added after the trimming so that the new event counts itself. In the other reset modes
        // nothing is trimmed and the queue's length is the total number of accepted events.
        _timedEvents.push_back(now);
        _maxCount = std::max(_maxCount, static_cast<std::int32_t>(_timedEvents.size()));
    }

private:
    std::deque<float> _timedEvents;
    // The longest the queue has been, not its present length, so a burst once reached still counts
    // after its events have expired.
    std::int32_t _maxCount = 0;
};

// Counts an event only if its text equals the tracked item exactly, case included. Text that
// differs is passed over silently, while a value that is not a string is logged.
class StringFilteredCountMission final : public CountMission
{
public:
    StringFilteredCountMission(MissionStat stat, const Def& def)
        : CountMission(stat, def), filter(def.TrackedItem())
    {
    }
    void Record(const MissionValue& value) override
    {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr)
        {
            FailToRecord(value);
        }
        else if (*text == filter)
        {
            Count();
        }
    }
    std::string filter;
};

class FloatFilteredCountMission final : public CountMission
{
public:
    FloatFilteredCountMission(MissionStat stat, const Def& def) : CountMission(stat, def)
    {
        const std::string& text = def.TrackedItem();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), gate);
        // The whole text must be one finite number: "50m" stops before the end, an empty text
        // gives an error, and "inf" parses but is turned down by isfinite.
        if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(gate))
        {
            // The tracker stays in use with this gate, so each event at a distance of 0 or more
            // then counts.
            gate = 0;
            Kv4::Debug::LogError("Unable to parse tracked item as float");
            Kv4::Debug::ILog(def.ToString());
        }
    }
    void Record(const MissionValue& value) override
    {
        const auto* distance = std::get_if<float>(&value);
        if (distance == nullptr)
        {
            FailToRecord(value);
        }
        else if (*distance >= gate)
        {
            Count();
        }
    }
    // Set before the constructor body parses into it. The gate is inclusive: with 50, a shot at
    // exactly 50 counts.
    float gate = 0;
};

// Counts events of one status, given either as a bare status or as a record. For a record only the
// status just inflicted is compared, not those that were already present.
class StatusFilteredCountMission final : public CountMission
{
public:
    StatusFilteredCountMission(MissionStat stat, const Def& def, MissionThiefStatus f)
        : CountMission(stat, def), filter(f)
    {
    }
    void Record(const MissionValue& value) override
    {
        if (const auto* info = std::get_if<MissionThiefStatusInfo>(&value))
        {
            if (info->inflictedType == filter)
            {
                Count();
            }
        }
        else if (const auto* status = std::get_if<MissionThiefStatus>(&value))
        {
            if (*status == filter)
            {
                Count();
            }
        }
        else
        {
            FailToRecord(value);
        }
    }
    MissionThiefStatus filter;
};

// Counts a status only when it is inflicted on top of others. With the filter Freeze and the
// stacked list {Taunt}, a Freeze record counts if its existing statuses include Taunt, whatever
// else they hold. A bare status cannot show what was already present, so it is logged as a
// failure.
class StackedStatusFilteredCountMission final : public CountMission
{
public:
    StackedStatusFilteredCountMission(MissionStat stat, const Def& def, MissionThiefStatus f,
                                      std::vector<MissionThiefStatus> stacked)
        : CountMission(stat, def), statusInfoFilter(f), stackedStatuses(std::move(stacked))
    {
    }
    void Record(const MissionValue& value) override
    {
        const auto* info = std::get_if<MissionThiefStatusInfo>(&value);
        if (info == nullptr)
        {
            FailToRecord(value);
            return;
        }
        const auto& have = info->existingStatuses;
        // all_of is true for an empty list, so with no stacked statuses the inflicted one alone
        // would decide.
        const bool stacked =
            std::all_of(stackedStatuses.begin(), stackedStatuses.end(),
                        [&](MissionThiefStatus s)
                        { return std::find(have.begin(), have.end(), s) != have.end(); });
        if (info->inflictedType == statusInfoFilter && stacked)
        {
            Count();
        }
    }
    MissionThiefStatus statusInfoFilter;
    std::vector<MissionThiefStatus> stackedStatuses;
};

class IntSumMission final : public Mission
{
public:
    IntSumMission(MissionStat stat, const Def& def) : Mission(stat, def) {}
    std::int32_t CurrentValue() const override { return Total; }
    void Record(const MissionValue& value) override
    {
        // get_if matches the exact type and converts nothing, so a float sent to this tracker is
        // logged and not added; its events have to come through TrackInt.
        if (const auto* amount = std::get_if<std::int32_t>(&value))
        {
            Total += *amount;
        }
        else
        {
            FailToRecord(value);
        }
    }
    std::int32_t Total = 0;
};

class FloatSumMission final : public Mission
{
public:
    FloatSumMission(MissionStat stat, const Def& def) : Mission(stat, def) {}
    // The fraction is dropped only in the value handed out, while Total keeps it: three amounts of
    // 0.4 read as 0, 0 and then 1.
    std::int32_t CurrentValue() const override { return static_cast<std::int32_t>(Total); }
    void Record(const MissionValue& value) override
    {
        if (const auto* amount = std::get_if<float>(&value))
        {
            Total += *amount;
        }
        else
        {
            FailToRecord(value);
        }
    }
    float Total = 0;
};

// Keeps one count per distinct text and leaves CurrentValue to the derived classes, which read the
// same map either as its largest count or as its number of keys.
class CategoryCountMission : public Mission
{
public:
    CategoryCountMission(MissionStat stat, const Def& def) : Mission(stat, def) {}
    void Record(const MissionValue& value) override
    {
        if (const auto* text = std::get_if<std::string>(&value))
        {
            // A text not seen before starts at 0 in the map, so its first event makes it 1.
            ++itemCounts[*text];
        }
        else
        {
            FailToRecord(value);
        }
    }
    std::map<std::string, std::int32_t> itemCounts;
};

class HighestCategoryCountMission final : public CategoryCountMission
{
public:
    using CategoryCountMission::CategoryCountMission;
    std::int32_t CurrentValue() const override
    {
        // Starting from 0 covers the case of no events yet. After the texts "7", "9" and "7" the
        // counts are 2 and 1, so the result is 2.
        std::int32_t best = 0;
        for (const auto& [item, count] : itemCounts)
        {
            best = std::max(best, count);
        }
        return best;
    }
};

class NumCategoriesCountMission final : public CategoryCountMission
{
public:
    using CategoryCountMission::CategoryCountMission;
    std::int32_t CurrentValue() const override
    {
        return static_cast<std::int32_t>(itemCounts.size());
    }
    bool TracksDetails() const override { return true; }
    // Gives the size of the union of the texts seen by this tracker and the keys passed in, so a
    // text known to both is not counted twice: {a, b} here and {b, c} there give 2 + 1 = 3. The
    // counts in the argument are not looked at.
    std::int32_t GetCurrentValue(
        const std::map<std::string, std::int32_t>& existingCounts) const override
    {
        std::int32_t n = CurrentValue();
        for (const auto& [item, count] : existingCounts)
        {
            n += itemCounts.contains(item) ? 0 : 1;
        }
        return n;
    }
};

// Selects the tracker class in Mission::Create and with it the value type its events must carry:
// text for Text, Categories and HighestCategory, a float for Distance and FloatSum, an integer for
// IntSum, a record for Stacked. Count accepts whatever it is given.
enum class Kind
{
    Count,
    Text,
    Distance,
    Status,
    Stacked,
    IntSum,
    FloatSum,
    Categories,
    HighestCategory,
};

struct KindRow
{
    std::string_view text;
    Kind kind;
    MissionStat stat;
    // Read only for the Status and Stacked kinds; in rows of other kinds the default has no
    // effect.
    MissionThiefStatus status = MissionThiefStatus::Freeze;
};

using S = MissionStat;
using T = MissionThiefStatus;
// Ties a definition's statistic text to a tracker kind and the statistic it listens to. Several
// texts can share one statistic: a GadgetUsed event reaches the trackers for "gadgetsUsed",
// "gadget" and "uniqueGadgetsUsed", and each judges the value by its own rule. Keep the array
// length equal to the number of rows, since a larger one would leave blank entries at the end.
constexpr std::array<KindRow, 37> kKinds{{
    {"kills", Kind::Count, S::ThiefKill},
    {"headShots", Kind::Count, S::Headshot},
    {"shotsFired", Kind::Count, S::ShotFired},
    {"midAirShot", Kind::Count, S::ShotHitMidair},
    {"decoysShotDown", Kind::Count, S::DecoyDestroyed},
    {"rpgsShotDown", Kind::Count, S::RpgShotDown},
    {"narrow_escapes", Kind::Count, S::NarrowEscape},
    {"breakablesBroken", Kind::Count, S::ItemBroken},
    {"thievesContained", Kind::Count, S::ThiefCaught},
    {"turretKills", Kind::Count, S::ThiefKillWithTurret},
    {"gadgetsUsed", Kind::Count, S::GadgetUsed},
    {"kills_with_min_zoom", Kind::Count, S::ThiefKillAtMinZoom},
    {"gadget", Kind::Text, S::GadgetUsed},
    {"shot_distance", Kind::Distance, S::ShotHitAtDistance},
    {"headshot_distance", Kind::Distance, S::HeadshotAtDistance},
    {"kill_distance", Kind::Distance, S::ThiefKillAtDistance},
    {"frozenKill", Kind::Status, S::ThiefKillWithStatus, T::Freeze},
    {"poisonKill", Kind::Status, S::ThiefKillWithStatus, T::Poison},
    {"diseaseKill", Kind::Status, S::ThiefKillWithStatus, T::Disease},
    {"tiptoesKill", Kind::Status, S::ThiefKillWithStatus, T::Caltrops},
    {"boogieKill", Kind::Status, S::ThiefKillWithStatus, T::Boogie},
    {"bigHeadKill", Kind::Status, S::ThiefKillWithStatus, T::BigHead},
    {"tauntKill", Kind::Status, S::ThiefKillWithStatus, T::Taunt},
    {"miniMeKill", Kind::Status, S::ThiefKillWithStatus, T::MiniMe},
    {"explosiveKills", Kind::Status, S::ThiefKillWithStatus, T::Explosion},
    {"afflfrozen", Kind::Status, S::StatusAfflicted, T::Freeze},
    {"afflpoisoned", Kind::Status, S::StatusAfflicted, T::Poison},
    {"affldiseased", Kind::Status, S::StatusAfflicted, T::Disease},
    {"afflboogie", Kind::Status, S::StatusAfflicted, T::Boogie},
    {"afflbigHead", Kind::Status, S::StatusAfflicted, T::BigHead},
    {"afflfrozen_wh_taunting", Kind::Stacked, S::StatusAfflicted, T::Freeze},
    {"heal_self", Kind::IntSum, S::AmountHealed},
    {"distanceRun", Kind::FloatSum, S::DistanceRun},
    {"tauntCoverTime", Kind::FloatSum, S::TauntInCover},
    {"tauntOpenTime", Kind::FloatSum, S::TauntInOpen},
    {"uniqueGadgetsUsed", Kind::Categories, S::GadgetUsed},
    {"specific_thief_shot", Kind::HighestCategory, S::ThiefShot},
}};

// The match is exact, so "headShots" is found and "headshots" is not. The result points into the
// constant table and stays valid for the whole program.
const KindRow* FindKind(std::string_view text)
{
    for (const KindRow& row : kKinds)
    {
        if (row.text == text)
        {
            return &row;
        }
    }
    return nullptr;
}

// The list is created on the first call, so it does not depend on the order in which statics of
// different source files are initialised. Entries can be null, and loops over it must test for
// that.
std::vector<std::unique_ptr<Mission>>& Active()
{
    static std::vector<std::unique_ptr<Mission>> active;
    return active;
}

std::map<std::int32_t, std::int32_t>& ProgressAtStartMap()
{
    static std::map<std::int32_t, std::int32_t> progress;
    return progress;
}
}  // namespace

std::string_view MissionStatName(MissionStat stat)
{
    // Each name stands at its enum value, so a new statistic must take the same position in both
    // lists.
    static constexpr std::array<std::string_view, 24> kNames = {"None",
                                                                "GadgetUsed",
                                                                "ThiefDodge",
                                                                "AmountHealed",
                                                                "NarrowEscape",
                                                                "DistanceRun",
                                                                "TauntInCover",
                                                                "TauntInOpen",
                                                                "ShotFired",
                                                                "ShotHitMidair",
                                                                "ThiefShot",
                                                                "ItemBroken",
                                                                "ShotHitAtDistance",
                                                                "HeadshotAtDistance",
                                                                "ThiefKillAtDistance",
                                                                "ThiefKillAtMinZoom",
                                                                "Headshot",
                                                                "DecoyDestroyed",
                                                                "ThiefKill",
                                                                "ThiefKillWithStatus",
                                                                "ThiefCaught",
                                                                "StatusAfflicted",
                                                                "ThiefKillWithTurret",
                                                                "RpgShotDown"};
    // A negative value becomes a very large unsigned one, so the single bound below turns away
    // both ends and returns "?".
    const auto i = static_cast<std::size_t>(stat);
    return i < kNames.size() ? kNames[i] : "?";
}

// ---- Mission ----

std::unique_ptr<Mission> Mission::Create(const Def& def)
{
    const KindRow* row = FindKind(def.ChallengeStat());
    if (row == nullptr)
    {
        Kv4::Debug::LogError("Unable to determine mission type from data");
        Kv4::Debug::ILog(def.ToString());
        return nullptr;
    }
    switch (row->kind)
    {
        case Kind::Count:
            return std::make_unique<CountMission>(row->stat, def);
        case Kind::Text:
            return std::make_unique<StringFilteredCountMission>(row->stat, def);
        case Kind::Distance:
            return std::make_unique<FloatFilteredCountMission>(row->stat, def);
        case Kind::Status:
            return std::make_unique<StatusFilteredCountMission>(row->stat, def, row->status);
        case Kind::Stacked:
            // A table row holds one status, the one being inflicted, so the status that must
            // already be present is given here.
            return std::make_unique<StackedStatusFilteredCountMission>(
                row->stat, def, row->status, std::vector<MissionThiefStatus>{T::Taunt});
        case Kind::IntSum:
            return std::make_unique<IntSumMission>(row->stat, def);
        case Kind::FloatSum:
            return std::make_unique<FloatSumMission>(row->stat, def);
        case Kind::Categories:
            return std::make_unique<NumCategoriesCountMission>(row->stat, def);
        case Kind::HighestCategory:
            return std::make_unique<HighestCategoryCountMission>(row->stat, def);
    }
    // Reached only if a Kind has no case above. Leaving out a default lets compilers warn when a
    // new Kind is not handled.
    return nullptr;
}

bool Mission::CanCompleteInGame(const Def& def)
{
    return FindKind(def.ChallengeStat()) != nullptr ||
           def.ChallengeStat() == "afflfrozen_wh_dodging";
}

bool Mission::RequiresTracking(const Def& def)
{
    // Match and Seconds missions are tracked whatever their statistic text, so one with an unknown
    // text still reaches Create, which logs it and returns null. Activate missions are filtered by
    // their text first.
    switch (def.ResetMode)
    {
        case Def::Reset::Match:
        case Def::Reset::Seconds:
            return true;
        case Def::Reset::Activate:
            return CanCompleteInGame(def);
        case Def::Reset::AllTime:
            return false;
    }
    return false;
}

std::string Mission::ToString() const
{
    return Engine::Format("Mission {0} tracking {1} {2} for: {3}", ID(), CurrentValue(),
                          MissionStatName(_trackedStat), _missionData.ToString());
}

bool Mission::TrackStatsBetweenMissions() const
{
    return _missionData.ResetMode == Def::Reset::AllTime ||
           _missionData.ResetMode == Def::Reset::Activate;
}

bool Mission::Complete(std::int32_t progressAtStart) const
{
    // Only AllTime and Activate missions add the progress they brought into the run. With a target
    // of 10 and 7 at the start, an Activate mission is complete at 3 in this run, while a Match
    // mission needs the full 10.
    const std::int32_t value =
        TrackStatsBetweenMissions() ? progressAtStart + CurrentValue() : CurrentValue();
    return value >= _missionData.Target;
}

// Shared by the trackers for a value of a type they cannot use. It only logs, so the running value
// stays as it was.
void Mission::FailToRecord(const MissionValue& value) const
{
    Kv4::Debug::LogError("Mission cannot track value");
    Kv4::Debug::ILog(Engine::Format("{0} passed {1} ({2})", MissionStatName(_trackedStat),
                                    ValueTypeName(value), ValueText(value)));
}

// ---- MissionTracker ----

void MissionTracker::InstantiateMissionTrackers()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        // Without a profile the state is still replaced by empty lists, so trackers of an earlier
        // run do not linger.
        InstantiateMissionTrackers({}, {});
        return;
    }
    std::map<std::int32_t, std::int32_t> progress;
    for (const auto& [id, stat] : profile->missionStats)
    {
        // Progress is measured from the mission's initial value: a statistic now at 120 that began
        // at 100 gives 20.
        progress[id] = stat.currentValue - stat.initialValue;
    }
    InstantiateMissionTrackers(profile->activeMissions, std::move(progress));
}

void MissionTracker::InstantiateMissionTrackers(const std::vector<std::int32_t>& missionIds,
                                                std::map<std::int32_t, std::int32_t> progress)
{
    std::vector<std::unique_ptr<Mission>>& active = Active();
    // Destroys the earlier trackers, so a pointer obtained from Find must not be kept across a
    // set-up.
    active.clear();
    ProgressAtStartMap() = std::move(progress);
    for (const std::int32_t id : missionIds)
    {
        const Constants::MissionDefPtr def = Constants::GetMissionDef(id);
        if (def && Mission::RequiresTracking(*def))
        {
            // A null from Create is stored as well, which is why Find and DoTrack test each
            // pointer.
            active.push_back(Mission::Create(*def));
        }
    }
}

const std::vector<std::unique_ptr<Mission>>& MissionTracker::ActiveMissions()
{
    return Active();
}

const Mission* MissionTracker::Find(std::int32_t missionId)
{
    for (const auto& mission : Active())
    {
        if (mission && mission->ID() == missionId)
        {
            return mission.get();
        }
    }
    return nullptr;
}

std::int32_t MissionTracker::ProgressAtStart(std::int32_t missionId)
{
    // Looks up with find, so that a query does not add an entry to the map.
    const auto& progress = ProgressAtStartMap();
    const auto it = progress.find(missionId);
    return it == progress.end() ? 0 : it->second;
}

void MissionTracker::DoTrack(MissionStat stat, const MissionValue& value)
{
    // Listeners run inside this loop and must not set the trackers up again, because that would
    // clear the list being walked.
    for (const auto& mission : Active())
    {
        if (!mission || !mission->Tracks(stat))
        {
            continue;
        }
        const std::int32_t atStart = ProgressAtStartMap()[mission->ID()];
        // Completion is tested before and after the event, so OnComplete marks the crossing and
        // not each later event. With a target of 3, the event that moves the value from 2 to 3
        // raises OnComplete, and the one that moves it to 4 raises OnProgress.
        const bool wasComplete = mission->Complete(atStart);
        mission->Record(value);
        if (!wasComplete && mission->Complete(atStart))
        {
            OnComplete.Raise(mission->ID());
        }
        else
        {
            OnProgress.Raise(mission->ID());
        }
    }
}

void MissionTracker::Track(MissionStat stat)
{
    // Fits the plain Count kind, which ignores the value; the other kinds log an empty value as a
    // failure to record.
    DoTrack(stat, std::monostate{});
}

void MissionTracker::TrackGadget(MissionStat stat, std::string gadgetID)
{
    DoTrack(stat, std::move(gadgetID));
}

void MissionTracker::TrackPlayer(MissionStat stat, std::int32_t playerID)
{
    // The category trackers accept only strings, so the number travels as decimal text and player
    // 7 is counted under "7".
    DoTrack(stat, std::to_string(playerID));
}

void MissionTracker::TrackFloat(MissionStat stat, float value)
{
    DoTrack(stat, value);
}

void MissionTracker::TrackInt(MissionStat stat, std::int32_t value)
{
    DoTrack(stat, value);
}

void MissionTracker::TrackStat(MissionStat stat, MissionThiefStatus type)
{
    // A bare status is enough for the Status kind, but Stacked needs the overload that takes a
    // record.
    DoTrack(stat, type);
}

void MissionTracker::TrackStat(MissionStat stat, MissionThiefStatusInfo statusInfo)
{
    DoTrack(stat, std::move(statusInfo));
}

}  // namespace WnX
