// Reading command replies: application codes, charged amounts, values, lists, objects and
// rewards, from "_custom" texts parsed as the dataset hands them over.

#include <gtest/gtest.h>

#include <string>

#include "data/Constants.h"
#include "foundation/Parse.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "support/CustomReply.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::ParseNode;
using ResultMap = Kv4::Dataset::ResultMap;

// Builds the result map from a reply whose "_custom" text is `json`, so the cases below can state
// just the inner object.
ResultMap Custom(const std::string& json)
{
    return TestSupport::CustomReply(json);
}

class PlayerProfileCommandsTest : public TestSupport::FreshWorld
{
protected:
    // Runs once for the suite. The constants are global and may already have been loaded by
    // another suite in the same process, so the flag is checked to avoid loading them again.
    static void SetUpTestSuite()
    {
        if (!Constants::loaded)
        {
            Constants::Load();
        }
    }
};

// A reply can name several charges, each a currency and cost pair told apart by a number suffix,
// and the amounts are sorted into cash and gold.
TEST_F(PlayerProfileCommandsTest, ReportedCosts)
{
    struct Case
    {
        const char* json;
        bool reported;
        std::int32_t cash;
        std::int32_t gold;
    };
    // In these rows "gold" and "Gold" charge gold, while "GOLD", an empty text and the number 7
    // all fall to cash. Without a currency nothing is reported. The suffixes may skip a number,
    // 12.9 is cut to 12, and a cost that is not a number reads as 0 but still counts as reported.
    const Case cases[] = {
        {R"({"currency":"gold","cost":5,"currency1":"cash","cost1":200})", true, 200, 5},
        {R"({"cost":5})", false, 0, 0},
        {R"({"currency":"GOLD","cost":5})", true, 5, 0},
        {R"({"currency":"Gold","cost":12.9})", true, 0, 12},
        {R"({"currency":"","cost":3,"currency2":"gold","cost2":1})", true, 3, 1},
        {R"({"currency":7,"cost":4})", true, 4, 0},
        {R"({"currency":"gold","cost":"x"})", true, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 shows that both outputs are written in every case, also with zeros when
        // the call returns false.
        std::int32_t cash = -1;
        std::int32_t gold = -1;
        EXPECT_EQ(PlayerProfile::TryGetServerReportedCost(Custom(c.json), cash, gold), c.reported)
            << c.json;
        EXPECT_EQ(cash, c.cash) << c.json;
        EXPECT_EQ(gold, c.gold) << c.json;
    }
}

TEST_F(PlayerProfileCommandsTest, ErrorCodeIsRaisedOnlyWhenAskedAndNotForSuccess)
{
    Engine::GameObject* o = Engine::GameObject::Create("services");
    PlayerProfile* p = o->AddComponent<PlayerProfile>();
    p->SetEnabled(false);
    std::vector<std::string> raised;
    p->OnErrorCodeReceived.Add([&](const std::string& code) { raised.push_back(code); });
    // With false the code is returned but listeners hear nothing, which lets a caller look at it
    // quietly.
    EXPECT_EQ(p->GetErrorCode(Custom(R"({"errCode":"INVALID_NAME"})"), false), "INVALID_NAME");
    EXPECT_TRUE(raised.empty());
    // "OK", "CODE-OK" and a missing code all count as success, so nothing is raised even when
    // asked for.
    for (const char* json : {R"({"errCode":"OK"})", R"({"errCode":"CODE-OK"})", "{}"})
    {
        p->GetErrorCode(Custom(json), true);
    }
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(p->GetErrorCode(Custom(R"({"errCode":"INVALID_NAME"})"), true), "INVALID_NAME");
    EXPECT_EQ(raised, std::vector<std::string>{"INVALID_NAME"});
    // A code that is a number and not a text reads as empty.
    EXPECT_EQ(p->GetErrorCode(Custom(R"({"errCode":3})"), true), "");
}

TEST_F(PlayerProfileCommandsTest, RewardCounts)
{
    std::int32_t gold = -1;
    std::int32_t cash = -1;
    std::map<Constants::CommodityPtr, std::int32_t> items;
    // Cash and gold are recognised whatever their case, and anything else is looked up as an item.
    // An amount may be a number (100), a number in quotes ("5") or an object with a count (2).
    PlayerProfile::ResolveRewardsResponse(
        Custom(R"({"rewards":{"Cash":100,"gold":"5","gadget_turret":{"count":2}}})"), gold, cash,
        items);
    EXPECT_EQ(cash, 100);
    EXPECT_EQ(gold, 5);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->second, 2);

    // The same variables are passed again on purpose: the earlier totals must be overwritten, not
    // added to, and the turret from the first reply must be gone from the items.
    PlayerProfile::ResolveRewardsResponse(Custom(R"({"rewards":{"cash":0,"GOLD":"7"}})"), gold,
                                          cash, items);
    EXPECT_EQ(cash, 0);
    EXPECT_EQ(gold, 7);
    EXPECT_TRUE(items.empty());

    PlayerProfile::ResolveRewardsResponse(Custom(R"({"rewards":[1,2]})"), gold, cash, items);
    EXPECT_EQ(gold, 0) << "rewards that are not an object grant nothing";
    // A text that does not parse as a number grants 0.
    PlayerProfile::ResolveRewardsResponse(Custom(R"({"rewards":{"gold":"lots"}})"), gold, cash,
                                          items);
    EXPECT_EQ(gold, 0);
}

TEST_F(PlayerProfileCommandsTest, ValuesListsAndObjects)
{
    const ResultMap r = Custom(R"({"respin":1,"tools":["a","b"],"seg":{"w":3,"n":"x","d":0.5}})");
    const auto asInt = [](const ParseNode& n) { return n.Int(); };
    EXPECT_EQ(PlayerProfile::ParseFromResponse<std::int64_t>(r, "respin", asInt), 1);
    // A missing key gives the type's default value, here 0, instead of failing.
    EXPECT_EQ(PlayerProfile::ParseFromResponse<std::int64_t>(r, "missing", asInt), 0);
    // Filled beforehand to show that the list is replaced and not appended to.
    std::vector<std::string> tools{"old"};
    PlayerProfile::ParseListFromResponse<std::string>(
        r, "tools", tools, [](const ParseNode& n) { return std::string(n.Text()); });
    EXPECT_EQ(tools, (std::vector<std::string>{"a", "b"}));
    // The value is a number and not a list, so the output ends up empty instead of keeping "a" and
    // "b".
    PlayerProfile::ParseListFromResponse<std::string>(
        r, "respin", tools, [](const ParseNode& n) { return std::string(n.Text()); });
    EXPECT_TRUE(tools.empty());
    // The pairs keep the order of the reply, so they can be checked by position. A whole number is
    // held as a 64-bit integer and 0.5 as a double; std::get would throw on the wrong one.
    const auto dict = PlayerProfile::ParseToDict(r.at("seg").Children());
    ASSERT_EQ(dict.size(), 3u);
    EXPECT_EQ(dict[0].first, "w");
    EXPECT_EQ(std::get<std::int64_t>(dict[0].second), 3);
    EXPECT_EQ(std::get<std::string>(dict[1].second), "x");
    EXPECT_EQ(std::get<double>(dict[2].second), 0.5);
}

TEST_F(PlayerProfileCommandsTest, NewMatchDescriptionAndPersonaDefaults)
{
    const MatchDescription d;
    EXPECT_EQ(d.playerRole, GameRole::Thief);
    EXPECT_TRUE(d.partyID.empty());
    EXPECT_EQ(d.selectedMap, nullptr);
    EXPECT_EQ(d.GetGameDuration(), 120.0f);
    // This description has no map, so asking for its scene gives an empty name and logs an error
    // instead of going through the null map.
    Matchmaking::matchDescription = std::make_shared<MatchDescription>();
    EXPECT_EQ(Matchmaking::matchScene(), "");
    EXPECT_TRUE(console.ContainsError("no map selected"));
    // The current description is static, so it is released before the persona checks and does not
    // outlast the test.
    Matchmaking::matchDescription.reset();

    MatchPersona persona = MatchPersona::GetLocalPersona(GameRole::Sniper);
    EXPECT_EQ(persona.role, GameRole::Sniper);
    EXPECT_EQ(persona.level, 1);
    EXPECT_EQ(persona.index, -1);
    EXPECT_EQ(persona.maxAdrenaline, MatchPersona::DEFAULT_ADRENALINE_MAX);
    persona.name = "Ada";
    persona.publicID = "p1";
    EXPECT_EQ(persona.ToString(), "[p1:0 [Ada]]");
    Engine::GameObject* o = Engine::GameObject::Create("Sniper");
    // Puts the persona's name in brackets behind "Sniper", so the object can be told apart by
    // player.
    persona.SetDevName(*o);
    EXPECT_EQ(o->name(), "Sniper[Ada]");
}

}  // namespace
