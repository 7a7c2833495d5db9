// The analytics events of a run as they reach the analytics service: names, parameter names,
// order and types.

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "data/ZombieDefs.h"
#include "data/MapInfo.h"
#include "foundation/Parse.h"
#include "frontend/TutorialManager.h"
#include "game/GameFlowServices.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/signin/SignIn.h"
#include "meta/MetaAnalytics.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Analytics::Service;

// Flattens an event to its parameter names in stored order, so a test can compare the whole
// sequence at once. Values are dropped and a repeated name would appear twice, which makes both a
// wrong order and a duplicate show up as a mismatch.
std::vector<std::string> Keys(const Analytics::Event& e)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : e.parameters)
    {
        keys.push_back(key);
    }
    return keys;
}

// The keys of a common field group, in the order they are added.
std::vector<std::string> GroupKeys(std::string_view group)
{
    // The groups are matched by exact text, and a name that is not listed gives an empty list
    // instead of an error, so a mistyped group shows up only as missing keys in the comparison.
    if (group == "R")
    {
        return {"rifleID", "rifleDamage"};
    }
    if (group == "AB")
    {
        std::vector<std::string> keys;
        // Slots count from 1 and each name is followed at once by its value: abKey1, abVal1,
        // abKey2, and so on to abVal7, fourteen keys in all.
        for (int i = 1; i <= 7; ++i)
        {
            keys.push_back("abKey" + std::to_string(i));
            keys.push_back("abVal" + std::to_string(i));
        }
        return keys;
    }
    if (group == "S")
    {
        return {"adid", "build", "clientVersion", "ipAddress", "playerid", "clientSession",
                "sessionTime"};
    }
    if (group == "U")
    {
        return {"userCash",        "userGold",       "userPerkoin", "autoZoom",
                "lookSensitivity", "tapSensitivity", "userLanguage"};
    }
    if (group == "L")
    {
        return {"UILocation", "UIPrev"};
    }
    return {};
}

// Gives each test a fresh world to report from. The tests read the result back through
// MetaAnalytics::queued(), where the newest event is at the back.
class MetaAnalyticsTest : public TestSupport::FreshWorld
{
protected:
    // The zombie table is global and outlives the fixture, so a row added by one test has to be
    // taken out here or the next test would find it.
    ~MetaAnalyticsTest() override { Constants::ZombieDefs.clear(); }
};

// Checks the complete key list of a wave end, not just single values: ten fixed keys, two per
// gadget, three per zombie kind, then the common groups. Adding, dropping or moving one parameter
// in the report breaks the comparison.
TEST_F(MetaAnalyticsTest, AWaveEndCarriesItsGadgetsAndZombieKindsInMapOrder)
{
    // Only "walker" gets a row. "runner" is spawned below without one, so the health lookup is
    // tested for a hit (40) and a miss (0).
    auto walker = std::make_shared<Constants::ZombieDef>();
    walker->id = "walker";
    walker->health = 40;
    Constants::ZombieDefs.Add("walker", walker);

    GameDataManager::WaveData wave;
    wave.headKills = 3;
    wave.bodyKills = 2;
    wave.vanDamageTaken = 17;
    wave.XPEarned = 60;
    // Both lists are written in alphabetical order, so the index in the parameter name is
    // predictable: gadget_mine becomes waveGad0 and gadget_turret waveGad1, runner becomes
    // waveZom0 and walker waveZom1.
    wave.gadgetsUsed = {{"gadget_mine", 2}, {"gadget_turret", 1}};
    wave.zombiesSpawned = {{"runner", 4}, {"walker", 6}};
    MetaAnalytics::ReportWaveEnd(2, 1, 0, wave);

    // Has to stop the test on failure, because the next line takes element 0 and an empty queue
    // has none.
    ASSERT_EQ(MetaAnalytics::queued().size(), 1u);
    const Analytics::Event& e = MetaAnalytics::queued()[0];
    EXPECT_EQ(e.name, "waveEnd");
    const std::vector<std::string> keys = {"chapter",
                                           "wave",
                                           "win",
                                           "waveTime",
                                           "waveHeadShotKills",
                                           "waveBodyShotKills",
                                           "waveGadgetKills",
                                           "waveVanDamage",
                                           "cashDoubleActive",
                                           "waveXP",
                                           "waveGad0ID",
                                           "waveGad0Amt",
                                           "waveGad1ID",
                                           "waveGad1Amt",
                                           "waveZom0ID",
                                           "waveZom0Amt",
                                           "waveZom0Hlth",
                                           "waveZom1ID",
                                           "waveZom1Amt",
                                           "waveZom1Hlth"};
    // The common groups follow the wave's own keys in the order R, AB, S, U. The comparison is
    // exact, so this loop must add them in the order the report does.
    std::vector<std::string> withGroups = keys;
    for (const char* group : {"R", "AB", "S", "U"})
    {
        const std::vector<std::string> more = GroupKeys(group);
        withGroups.insert(withGroups.end(), more.begin(), more.end());
    }
    EXPECT_EQ(Keys(e), withGroups);
    // std::get throws if the variant holds another type, so these lines check the type as well as
    // the value. Keys(e) was compared first, which is what shows that the keys looked up here are
    // present.
    EXPECT_EQ(std::get<std::int32_t>(*e.Find("win")), 0);
    // The elapsed time depends on the clock, so only its 64-bit type and a lower bound of 0 are
    // checked.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*e.Find("waveTime")));
    EXPECT_GE(std::get<std::int64_t>(*e.Find("waveTime")), 0);
    EXPECT_EQ(std::get<std::int32_t>(*e.Find("waveVanDamage")), 17);
    EXPECT_EQ(std::get<std::string>(*e.Find("waveGad1ID")), "gadget_turret");
    EXPECT_EQ(std::get<std::int32_t>(*e.Find("waveZom0Hlth")), 0);  // a kind with no row
    EXPECT_EQ(std::get<std::int32_t>(*e.Find("waveZom1Hlth")), 40);
}

TEST_F(MetaAnalyticsTest, AContinueNamesItsRestartMode)
{
    using Mode = GameStateManager::RestartMode;
    // Pairs each mode with the exact text expected in the event. The mode travels as a string, so
    // renaming one changes what the analytics service receives.
    const std::vector<std::pair<Mode, std::string>> cases = {{Mode::None, "None"},
                                                             {Mode::Continue_Ad, "Continue_Ad"},
                                                             {Mode::Continue_Gold, "Continue_Gold"},
                                                             {Mode::Continue_Cash, "Continue_Cash"},
                                                             {Mode::Die, "Die"}};
    for (const auto& [mode, name] : cases)
    {
        MetaAnalytics::ReportWaveContinue(mode);
        // The queue is not emptied between cases, so the event of this pass is the last one, and
        // the reference is taken again after every report.
        const Analytics::Event& e = MetaAnalytics::queued().back();
        EXPECT_EQ(e.name, "waveContinue");
        EXPECT_EQ(std::get<std::string>(*e.Find("waveRestartMode")), name);
    }
}

std::string Text(const Analytics::Event& e, const std::string& key)
{
    const Analytics::Value* v = e.Find(key);
    return v != nullptr && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v)
                                                                    : "<none>";
}

// A test with an empty value is not usable and takes no slot. "pricing" is skipped, so "shop"
// moves up into slot 1 and slots 2 to 7 read "none".
TEST_F(MetaAnalyticsTest, TheABGroupFillsSlotsWithUsableTestsAndTheRestWithNone)
{
    Engine::GameObject* go = Engine::GameObject::Create("GameData");
    PlayerProfile* profile = go->AddComponent<PlayerProfile>();
    profile->abTests = {{"pricing", ""}, {"shop", "b"}};
    // The flag is static, so it is raised just for this one report and lowered before the
    // expectations run.
    PlayerProfile::initialized = true;
    MetaAnalytics::ReportWaveStart(1, 0);
    PlayerProfile::initialized = false;
    const Analytics::Event& e = MetaAnalytics::queued().back();
    EXPECT_EQ(Text(e, "abKey1"), "shop");
    EXPECT_EQ(Text(e, "abVal1"), "b");
    for (int i = 2; i <= 7; ++i)
    {
        EXPECT_EQ(Text(e, "abKey" + std::to_string(i)), "none");
        EXPECT_EQ(Text(e, "abVal" + std::to_string(i)), "none");
    }
}

// The mask holds one bit per gate, and bit 0 is left out of the list. 22 is 16 + 4 + 2, so bits 1,
// 2 and 4 give three names in rising order, while 1 has bit 0 alone and gives an empty list. In 2
// | 32 bit 5 has no name and is written as its number, "5".
TEST_F(MetaAnalyticsTest, TutorialProgressListsTheClearedGatesAboveSkip)
{
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {22, R"(["TutorialCompleted","BasicsGameUI","IntroAirstrikeReady"])"},
        {1, "[]"},
        {0, "[]"},
        {2 | 32, R"(["TutorialCompleted","5"])"}};
    for (const auto& [mask, expected] : cases)
    {
        Tutorial::TutorialManager::clearedTutorialGates = mask;
        MetaAnalytics::ReportTutorialUseUI("Step1");
        EXPECT_EQ(Text(MetaAnalytics::queued().back(), "tutorialProgress"), expected) << mask;
    }
    // The mask is static, so it goes back to no cleared gates for whatever runs next.
    Tutorial::TutorialManager::clearedTutorialGates = 0;
}

TEST_F(MetaAnalyticsTest, WithoutMenuOrHudTheLocationIsTheActiveScene)
{
    MetaAnalytics::ReportEnterScreen();
    const Analytics::Event& e = MetaAnalytics::queued().back();
    // Compared with the live scene's name instead of a literal, so the test does not depend on
    // what the fresh world calls its scene.
    EXPECT_EQ(Text(e, "UILocation"), Engine::SceneManager::GetActiveScene().name());
    EXPECT_EQ(Text(e, "UIPrev"), "unknown");
}

TEST_F(MetaAnalyticsTest, TutorialGatesCarryTheirOrderAndGateNoneIsNeverReported)
{
    Engine::GameObject::Create("Analytics")->AddComponent<MetaAnalytics>();
    // Counted after the component is added, so an event queued by adding it would not disturb the
    // comparison below.
    const std::size_t before = MetaAnalytics::queued().size();
    MetaAnalytics::ReportTutorialGateStart(Tutorial::TutorialGate::None);
    MetaAnalytics::ReportTutorialGateCleared(Tutorial::TutorialGate::None, 1);
    EXPECT_EQ(MetaAnalytics::queued().size(), before);
    // The duration is given in seconds and reported in whole milliseconds. 1.2346 s is 1234.6 ms
    // and is expected as 1235, so the value is rounded and not cut off.
    MetaAnalytics::ReportTutorialGateCleared(Tutorial::TutorialGate::RageModeTriggered, 1.2346f);
    const Analytics::Event& e = MetaAnalytics::queued().back();
    EXPECT_EQ(Text(e, "tutorialGate"), "RageModeTriggered");
    EXPECT_EQ(std::get<std::int32_t>(*e.Find("tutorialOrder")), 200);
    EXPECT_EQ(std::get<std::int64_t>(*e.Find("duration")), 1235);
    // TutorialCompleted has the largest 32-bit value as its order, so no gate can come after it,
    // while AlwaysTrigger has 0.
    EXPECT_EQ(MetaAnalytics::GetTutorialGateOrder(Tutorial::TutorialGate::TutorialCompleted),
              2147483647);
    EXPECT_EQ(MetaAnalytics::GetTutorialGateOrder(Tutorial::TutorialGate::AlwaysTrigger), 0);
}

TEST_F(MetaAnalyticsTest, ALevelLoadIsReportedOnlyForAGameMap)
{
    // The maps must be loaded before the reports, because a scene counts as a game map by its name
    // and the second report borrows the name of the first map.
    Constants::LoadMaps();
    MetaAnalytics::InstallHooks();
    GameFlow::Services::analytics->ReportLevelLoaded("start", 1.0f);
    EXPECT_TRUE(MetaAnalytics::queued().empty());
    // Guards the front() call below, which is undefined on an empty list.
    ASSERT_FALSE(Constants::Maps.empty());
    GameFlow::Services::analytics->ReportLevelLoaded(Constants::Maps.front()->GetResolvedSceneName(),
                                                     1.0f);
    ASSERT_EQ(MetaAnalytics::queued().size(), 1u);
    EXPECT_EQ(MetaAnalytics::queued().back().name, "levelLoaded");
    // The service pointer and the profile's hooks are static and would otherwise stay installed
    // after this test.
    GameFlow::Services::analytics = nullptr;
    PlayerProfile::hooks = {};
}

TEST_F(MetaAnalyticsTest, AServerAssertNeedsTypeAndReasonAndReadsItsNumbers)
{
    // Has a type but no reason, so nothing at all is queued; the report is dropped whole and not
    // sent with a gap.
    const Kv4::ParseTree partial = Kv4::Parse::Tree(R"("saType": "cash", "saMetric1": 3)");
    MetaAnalytics::ReportServerAssert(partial);
    EXPECT_TRUE(MetaAnalytics::queued().empty());
    const Kv4::ParseTree full =
        Kv4::Parse::Tree(R"("saType": "cash", "saReason": "over", "saMetric1": 3, "saExpected1": 2.5)");
    MetaAnalytics::ReportServerAssert(full);
    ASSERT_EQ(MetaAnalytics::queued().size(), 1u);
    const Analytics::Event& e = MetaAnalytics::queued().back();
    EXPECT_EQ(Text(e, "saReason"), "over");
    // saMetric1 is written as the integer 3 but must arrive as a float, since std::get<float>
    // throws for an integer alternative.
    EXPECT_FLOAT_EQ(std::get<float>(*e.Find("saMetric1")), 3.0f);
    EXPECT_FLOAT_EQ(std::get<float>(*e.Find("saExpected1")), 2.5f);
}

// An empty error text means success and is sent as "none"; any other text goes out unchanged.
TEST_F(MetaAnalyticsTest, ASuccessfulPromoRedemptionReportsNoneAsItsError)
{
    MetaAnalytics::ReportRedeemPromoCode("SPRING", "");
    EXPECT_EQ(Text(MetaAnalytics::queued().back(), "clientError"), "none");
    MetaAnalytics::ReportRedeemPromoCode("SPRING", "ERR_USED");
    EXPECT_EQ(Text(MetaAnalytics::queued().back(), "clientError"), "ERR_USED");
}

TEST_F(MetaAnalyticsTest, TheSocialGroupNamesTheGamesServicesLocalUserOnly)
{
    // Reported once before a local user is set, to show the fallback "unknown", and again
    // afterwards, to show that the name is read at the time of the report.
    MetaAnalytics::ReportMetagameInitialised();
    EXPECT_EQ(Text(MetaAnalytics::queued().back(), "socialName"), "unknown");
    SignIn::Service::SetLocalUser({"g-17", "Sharpshooter"});
    MetaAnalytics::ReportMetagameInitialised();
    const Analytics::Event& e = MetaAnalytics::queued().back();
    EXPECT_EQ(Text(e, "socialName"), "Sharpshooter");
    // No games-service ids are reported.
    EXPECT_EQ(Text(e, "gpsid"), "unknown");
    EXPECT_EQ(Text(e, "gcid"), "unknown");
}

}  // namespace
