// The in-run mission trackers: which missions get one, the counting rules of the kinds, the
// events raised per dispatch and the values a kind refuses.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/KillMissions.h"
#include "data/Missions.h"
#include "game/GamePlayer.h"
#include "meta/MissionTracker.h"
#include "meta/RunReportsLink.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Constants::MissionDef;
using Engine::World;
using WnX::Mission;
using WnX::MissionStat;
using WnX::MissionThiefStatus;
using WnX::MissionThiefStatusInfo;
using WnX::MissionTracker;

// Builds a definition without registering it; it takes effect once Use puts it into the table.
// `item` is what a filtered kind compares with, such as a gadget id or a distance written as text,
// and `resetTime` is in seconds.
std::shared_ptr<MissionDef> Def(int id, std::string stat, MissionDef::Reset reset, int target = 5,
                                std::string item = {}, int resetTime = 0)
{
    auto def = std::make_shared<MissionDef>();
    def->MissionID = id;
    def->stat = std::move(stat);
    def->ResetMode = reset;
    def->Target = target;
    def->productID = std::move(item);
    def->ResetTime = resetTime;
    return def;
}

// Records the ids raised by the static OnComplete and OnProgress lists while a test dispatches
// events. A test calls Use to set up definitions and trackers, sends events through
// MissionTracker, then reads the trackers and the two recorded lists.
class MissionTrackerTest : public TestSupport::FreshWorld
{
protected:
    // The listeners capture `this` and sit in static lists, so both handles are kept for the
    // destructor to remove them.
    MissionTrackerTest()
    {
        completeHandle =
            MissionTracker::OnComplete.Add([this](int id) { completed.push_back(id); });
        progressHandle =
            MissionTracker::OnProgress.Add([this](int id) { progressed.push_back(id); });
    }
    ~MissionTrackerTest() override
    {
        // The listeners must go before the fixture does, or a later event would write into a
        // destroyed object. The trackers are then replaced by an empty set, and the definitions
        // they were made from are cleared last.
        MissionTracker::OnComplete.Remove(completeHandle);
        MissionTracker::OnProgress.Remove(progressHandle);
        MissionTracker::InstantiateMissionTrackers({}, {});
        Constants::MissionDefs.clear();
    }
    // Replaces the previous trackers with new ones. The definitions are stored first because the
    // trackers are made by looking the active ids up in them. `active` sets the order of the
    // trackers and may name an id without a definition; `progress` maps a mission id to what it
    // had reached before this run.
    void Use(std::vector<std::shared_ptr<MissionDef>> defs, std::vector<int> active,
             std::map<int, int> progress = {})
    {
        Constants::MissionDefs = std::move(defs);
        MissionTracker::InstantiateMissionTrackers(active, std::move(progress));
    }
    const Mission* Tracker(std::size_t i) const
    {
        // The position is that in the list of trackers, not the mission id. The result is null for
        // an entry left empty, at() throws beyond the end, and the pointer stays owned by the
        // list, so it must not be kept across another Use.
        return MissionTracker::ActiveMissions().at(i).get();
    }
    // Steps the game clock to `seconds` since the world began.
    static void At(float seconds)
    {
        // The small tolerance accepts a clock that lands just under the target after adding up
        // float steps. The clock only runs forward, so a time already passed does not bring it
        // back.
        World::RunUntil([&] { return Engine::Time::time() >= seconds - 1e-4f; }, 100000);
    }
    // Counts the console lines that contain the text, whatever their level, and a line counts once
    // even if the text occurs in it twice. The count covers all lines recorded so far, so where it
    // is called in a test matters.
    int Errors(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : console.lines)
        {
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Ids in the order they were raised, repeats included, so tests can check both order and
    // number of events.
    std::vector<int> completed;
    std::vector<int> progressed;
    Kv4::ListenerList<int>::Handle completeHandle = 0;
    Kv4::ListenerList<int>::Handle progressHandle = 0;
};

TEST_F(MissionTrackerTest, OnlyMissionsThatCanMoveInARunGetATracker)
{
    // Six ids are activated but three entries result: 1 gets a tracker, 3 and 5 leave null entries
    // and log one error each, and 2 and 4 add nothing. 99 has no definition and adds nothing
    // either.
    Use({Def(1, "kills", MissionDef::Reset::Match), Def(2, "kills", MissionDef::Reset::AllTime),
         Def(3, "afflfrozen_wh_dodging", MissionDef::Reset::Activate),
         Def(4, "no_such_stat", MissionDef::Reset::Activate),
         Def(5, "no_such_stat", MissionDef::Reset::Seconds)},
        {1, 2, 3, 4, 5, 99});
    // AllTime and an Activate mission of an unknown statistic get none; a statistic that can
    // complete but has no kind, and a Seconds mission of an unknown one, leave empty entries.
    ASSERT_EQ(MissionTracker::ActiveMissions().size(), 3u);
    EXPECT_EQ(Tracker(0)->ID(), 1);
    EXPECT_EQ(Tracker(1), nullptr);
    EXPECT_EQ(Tracker(2), nullptr);
    EXPECT_EQ(Errors("Unable to determine mission type from data"), 2);

    // Dispatching with null entries in the list shows that they are passed over and that the
    // working tracker still counts.
    MissionTracker::Track(MissionStat::ThiefKill);
    EXPECT_EQ(Tracker(0)->CurrentValue(), 1);
    EXPECT_EQ(progressed, std::vector<int>{1});
}

TEST_F(MissionTrackerTest, EveryTrackerOfTheStatisticHearsTheEventInListOrder)
{
    // The active order 8, 7, 9 differs from the order of the definitions, so the expected lists
    // show which of the two decides. Mission 9 follows another statistic and must stay silent.
    Use({Def(7, "kills", MissionDef::Reset::Match, 2), Def(8, "kills", MissionDef::Reset::Match, 9),
         Def(9, "headShots", MissionDef::Reset::Match)},
        {8, 7, 9});
    MissionTracker::Track(MissionStat::ThiefKill);
    EXPECT_EQ(progressed, (std::vector<int>{8, 7}));
    MissionTracker::Track(MissionStat::ThiefKill);
    EXPECT_EQ(completed, std::vector<int>{7});  // raised once, when it becomes complete
    MissionTracker::Track(MissionStat::ThiefKill);
    EXPECT_EQ(completed, std::vector<int>{7});
    // By kill: the first gives 8 and 7. The second gives only 8, because 7 reaches its target of 2
    // and raises completion instead of progress. The third gives 8 and 7 again, so a finished
    // mission goes on reporting progress but does not complete twice.
    EXPECT_EQ(progressed, (std::vector<int>{8, 7, 8, 8, 7}));
}

TEST_F(MissionTrackerTest, ACountWithAResetTimeKeepsItsBestRun)
{
    // The first 10 is the target, set high enough not to be reached, and the last 10 is the reset
    // time in seconds.
    Use({Def(1, "kills", MissionDef::Reset::Seconds, 10, {}, 10)}, {1});
    // The values follow a window of the last 10 seconds. At 12 the kill from 0 has aged out,
    // leaving those at 4 and 12, so the value stays 2. At 14 the kill from 4 is exactly 10 seconds
    // old and still counts, which makes 3.
    for (const auto& [when, want] : {std::pair{0.0f, 1}, {4.0f, 2}, {12.0f, 2}, {14.0f, 3}})
    {
        At(when);
        MissionTracker::Track(MissionStat::ThiefKill);
        EXPECT_EQ(Tracker(0)->CurrentValue(), want) << "at " << when;
    }
}

TEST_F(MissionTrackerTest, FilteredKindsCountWhatMatchesAndRefuseOtherValues)
{
    Use({Def(1, "gadget", MissionDef::Reset::Match, 5, "gadget_turret"),
         Def(2, "kill_distance", MissionDef::Reset::Match, 5, "50"),
         Def(3, "frozenKill", MissionDef::Reset::Match),
         Def(4, "afflfrozen_wh_taunting", MissionDef::Reset::Match)},
        {1, 2, 3, 4});
    // The id must match in full, so gadget_turret2 does not count although it begins with the
    // wanted text. The plain Track carries no gadget id, and the tracker refuses it with one error
    // instead of counting it.
    MissionTracker::TrackGadget(MissionStat::GadgetUsed, "gadget_turret");
    MissionTracker::TrackGadget(MissionStat::GadgetUsed, "gadget_turret2");
    MissionTracker::Track(MissionStat::GadgetUsed);
    EXPECT_EQ(Tracker(0)->CurrentValue(), 1);
    EXPECT_EQ(Errors("Mission cannot track value"), 1);

    // The distance gate includes its own value: 50 counts against a gate of 50, and 49 does not.
    MissionTracker::TrackFloat(MissionStat::ThiefKillAtDistance, 50.0f);
    MissionTracker::TrackFloat(MissionStat::ThiefKillAtDistance, 49.0f);
    EXPECT_EQ(Tracker(1)->CurrentValue(), 1);

    using T = MissionThiefStatus;
    // The freeze counts both as a status with its details and as the bare status, while the taunt
    // does not match. Three events therefore give 2.
    MissionTracker::TrackStat(MissionStat::ThiefKillWithStatus,
                              MissionThiefStatusInfo{T::Freeze, {}});
    MissionTracker::TrackStat(MissionStat::ThiefKillWithStatus,
                              MissionThiefStatusInfo{T::Taunt, {}});
    MissionTracker::TrackStat(MissionStat::ThiefKillWithStatus, T::Freeze);
    EXPECT_EQ(Tracker(2)->CurrentValue(), 2);

    // The wanted status must be inflicted while the thief is already taunting. The first event has
    // no other statuses and is passed over; the second lists Taunt and counts.
    MissionTracker::TrackStat(MissionStat::StatusAfflicted, MissionThiefStatusInfo{T::Freeze, {}});
    MissionTracker::TrackStat(MissionStat::StatusAfflicted,
                              MissionThiefStatusInfo{T::Freeze, {T::Freeze, T::Taunt}});
    EXPECT_EQ(Tracker(3)->CurrentValue(), 1);
}

TEST_F(MissionTrackerTest, SumsAndCategoriesKeepTheirOwnValues)
{
    Use({Def(1, "distanceRun", MissionDef::Reset::Match),
         Def(2, "heal_self", MissionDef::Reset::Match),
         Def(3, "uniqueGadgetsUsed", MissionDef::Reset::Match),
         Def(4, "specific_thief_shot", MissionDef::Reset::Match),
         Def(5, "shot_distance", MissionDef::Reset::Match, 5, "far")},
        {1, 2, 3, 4, 5});
    MissionTracker::TrackFloat(MissionStat::DistanceRun, 1.5f);
    MissionTracker::TrackFloat(MissionStat::DistanceRun, 1.4f);
    EXPECT_EQ(Tracker(0)->CurrentValue(), 2);  // 2.9 reads as 2

    // The healing tracker takes integers only. The float 3.0 is refused although it is a whole
    // number, so the sum stays 3 and does not become 6.
    MissionTracker::TrackInt(MissionStat::AmountHealed, 3);
    MissionTracker::TrackFloat(MissionStat::AmountHealed, 3.0f);  // refused
    EXPECT_EQ(Tracker(1)->CurrentValue(), 3);

    // Three uses of two different gadgets count as 2, since a repeated id adds no new category.
    MissionTracker::TrackGadget(MissionStat::GadgetUsed, "a");
    MissionTracker::TrackGadget(MissionStat::GadgetUsed, "b");
    MissionTracker::TrackGadget(MissionStat::GadgetUsed, "a");
    EXPECT_EQ(Tracker(2)->CurrentValue(), 2);
    EXPECT_TRUE(Tracker(2)->TracksDetails());
    // Merges this run's categories with earlier ones: a and b from here with b and c from before
    // make three. The stored amounts 4 and 1 do not enter into it.
    EXPECT_EQ(Tracker(2)->GetCurrentValue({{"b", 4}, {"c", 1}}), 3);

    // Categories here are player ids, so hitting 12 twice and 13 once counts two thieves.
    MissionTracker::TrackPlayer(MissionStat::ThiefShot, 12);
    MissionTracker::TrackPlayer(MissionStat::ThiefShot, 12);
    MissionTracker::TrackPlayer(MissionStat::ThiefShot, 13);
    EXPECT_EQ(Tracker(3)->CurrentValue(), 2);

    // A distance gate that is not a number lets every distance count.
    EXPECT_EQ(Errors("Unable to parse tracked item as float"), 1);
    // The parse error was already counted before this first distance event, so it comes from
    // creating the tracker and not from each shot.
    MissionTracker::TrackFloat(MissionStat::ShotHitAtDistance, 0.5f);
    EXPECT_EQ(Tracker(4)->CurrentValue(), 1);
}

TEST_F(MissionTrackerTest, MissionsThatRunOnBetweenRunsCountTheirEarlierProgress)
{
    // Both missions had reached 7 of 10 before. Three kills bring the Activate mission to 7 + 3 =
    // 10 and complete it, while the Match mission starts each run at zero and stands at 3, even
    // when asked with the same 7.
    Use({Def(1, "kills", MissionDef::Reset::Activate, 10),
         Def(2, "kills", MissionDef::Reset::Match, 10)},
        {1, 2}, {{1, 7}, {2, 7}});
    for (int i = 0; i < 3; ++i)
    {
        MissionTracker::Track(MissionStat::ThiefKill);
    }
    EXPECT_TRUE(Tracker(0)->Complete(7));
    EXPECT_FALSE(Tracker(1)->Complete(7));
    EXPECT_EQ(completed, std::vector<int>{1});
}

TEST_F(MissionTrackerTest, InflictedStatusesReachTheTrackersThroughTheInstalledSide)
{
    RunReportsLink::Install();
    Use({Def(1, "afflfrozen", MissionDef::Reset::Match)}, {1});
    // Stops the test here if nothing was installed, since the next lines call through this
    // pointer.
    ASSERT_NE(StatHelper::Missions::Source(), nullptr);
    StatHelper::Missions::Source()->TrackStatusAfflicted({MissionThiefStatus::Freeze, {}});
    // A status other than the wanted freeze goes the same way but must leave the count at 1.
    StatHelper::Missions::Source()->TrackStatusAfflicted({MissionThiefStatus::Boogie, {}});
    EXPECT_EQ(Tracker(0)->CurrentValue(), 1);
    StatHelper::Missions::SetSource(nullptr);
    GameFlow::RunReports::SetSource(nullptr);
}

// Runs a table of play events through the installed sources and checks that each one arrives at
// the tracker of its own statistic, exactly once, without moving another.
TEST_F(MissionTrackerTest, PlayEventsReachTheTrackersOfTheirStatisticThroughTheInstalledSide)
{
    RunReportsLink::Install();
    KillMissions* play = KillMissions::Source();
    ParticipantServices* participant = ParticipantServices::Source();
    ASSERT_NE(play, nullptr);
    ASSERT_NE(participant, nullptr);
    // A row pairs a mission statistic with the event meant to drive it. The event takes both
    // interfaces, whichever it uses, so that one table can hold both routes; the lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    struct Case
    {
        const char* stat;
        std::string item;
        void (*event)(KillMissions&, ParticipantServices&);
    };
    // Where a row has an item, the event is chosen to pass that filter: a distance of 40 lies
    // above the gate of "10", and the gadget id equals "mine". A value that failed the filter
    // would look like an event that was never delivered.
    const Case cases[] = {
        {"shotsFired", {}, [](KillMissions& m, ParticipantServices&) { m.ShotFired(); }},
        {"specific_thief_shot", {}, [](KillMissions& m, ParticipantServices&) { m.ThiefShot(7); }},
        {"headShots", {}, [](KillMissions& m, ParticipantServices&) { m.Headshot(7); }},
        {"thievesContained", {}, [](KillMissions& m, ParticipantServices&) { m.ThiefCaught(); }},
        {"kills", {}, [](KillMissions& m, ParticipantServices&) { m.ThiefKill(); }},
        {"turretKills", {}, [](KillMissions& m, ParticipantServices&) { m.ThiefKillWithTurret(); }},
        {"breakablesBroken", {}, [](KillMissions& m, ParticipantServices&) { m.ItemBroken(); }},
        {"frozenKill",
         {},
         [](KillMissions& m, ParticipantServices&) {
             m.ThiefKillWithStatus({MissionThiefStatus::Freeze, {MissionThiefStatus::Freeze}});
         }},
        {"shot_distance", "10",
         [](KillMissions&, ParticipantServices& p)
         { p.TrackFloat(ParticipantStat::ShotHitAtDistance, 40); }},
        {"kill_distance", "10",
         [](KillMissions&, ParticipantServices& p)
         { p.TrackFloat(ParticipantStat::ThiefKillAtDistance, 40); }},
        {"headshot_distance", "10",
         [](KillMissions&, ParticipantServices& p)
         { p.TrackFloat(ParticipantStat::HeadshotAtDistance, 40); }},
        {"gadget", "mine",
         [](KillMissions&, ParticipantServices& p)
         { p.TrackGadget(ParticipantStat::GadgetUsed, "mine"); }},
    };
    for (const Case& c : cases)
    {
        // Adds the statistic's name to failure messages, because all rows share the same
        // expectations.
        SCOPED_TRACE(c.stat);
        // A tracker of the event's statistic and one of another, which must not move.
        Use({Def(1, c.stat, MissionDef::Reset::Match, 5, c.item),
             Def(2, "decoysShotDown", MissionDef::Reset::Match)},
            {1, 2});
        // A statistic without a tracker kind leaves a null entry, so this stops before the value
        // is read through it.
        ASSERT_NE(Tracker(0), nullptr);
        c.event(*play, *participant);
        // Use made new trackers for this row, so the count starts at zero and 1 means the event
        // was delivered once and not twice.
        EXPECT_EQ(Tracker(0)->CurrentValue(), 1);
        EXPECT_EQ(Tracker(1)->CurrentValue(), 0);
    }
    // Without a shooter of that player there is no position to measure from.
    EXPECT_FALSE(participant->ShootingPosition(GamePlayer::kLocalPlayerID).has_value());
    // These sources are static, so they are cleared to keep the installed side from receiving
    // events of later tests.
    KillMissions::SetSource(nullptr);
    ParticipantServices::SetSource(nullptr);
    StatHelper::Missions::SetSource(nullptr);
    GameFlow::RunReports::SetSource(nullptr);
}

}  // namespace
