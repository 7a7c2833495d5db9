/*
 * Checks how cover points register themselves, are looked up, filter their paths, read scene
 * values and block actors. Tests create points through the fixture's Point helper and then query
 * static lists and lookups on CoverPoint, which reflect the points currently enabled. That state
 * is shared by the whole process, so each test depends on starting with no points left from the
 * one before. Visitor and Agent stand in for the actors that arrive at a point or are blocked by
 * it.
 */
#include <gtest/gtest.h>

#include "game/Effector.h"
#include "game/GamePlayer.h"
#include "game/LevelMarkers.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using GameFlow::CoverPoint;
using GameFlow::CoverType;

class CoverPointTest : public TestSupport::FreshWorld
{
protected:
    static CoverPoint* Point(const char* name, CoverType type, glm::vec3 at)
    {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        auto* p = go->AddComponent<CoverPoint>();
        // The type is set after the component has been added, so the lists by kind must reflect a
        // type assigned later than that.
        p->type = type;
        return p;
    }
};

TEST_F(CoverPointTest, RegistriesFollowEnablingByKindInEnablingOrder)
{
    CoverPoint* normal = Point("Normal", CoverType::Normal, {0, 0, 0});
    CoverPoint* bigNormal = Point("BigNormal", CoverType::BigNormal, {5, 0, 0});
    CoverPoint* bigStart = Point("BigStart", CoverType::BigStart, {10, 0, 0});
    CoverPoint* exit = Point("Exit", CoverType::FinalDestination, {20, 0, 0});
    CoverPoint* pickup = Point("Pickup", CoverType::Pickup, {30, 0, 0});
    using List = std::vector<CoverPoint*>;
    EXPECT_EQ(CoverPoint::All(), (List{normal, bigNormal, bigStart, exit, pickup}));
    // The kinds overlap: a BigNormal point is in both the big and the normal list, while a Pickup
    // point appears in the full list alone.
    EXPECT_EQ(CoverPoint::Big(), (List{bigNormal, bigStart}));
    EXPECT_EQ(CoverPoint::Normal(), (List{normal, bigNormal}));
    EXPECT_EQ(CoverPoint::Exits(), (List{exit}));

    bigNormal->gameObject()->SetActive(false);
    EXPECT_EQ(CoverPoint::Big(), (List{bigStart}));
    EXPECT_EQ(CoverPoint::Normal(), (List{normal}));
    bigNormal->gameObject()->SetActive(true);
    EXPECT_EQ(CoverPoint::Normal(), (List{normal, bigNormal}));
    // Destroy takes effect at the next Step, so the registries are checked after it. The full list
    // then holds four points, with the re-enabled BigNormal among them.
    Engine::Destroy(exit->gameObject());
    Engine::World::Step();
    EXPECT_TRUE(CoverPoint::Exits().empty());
    EXPECT_EQ(CoverPoint::All().size(), 4u);
}

TEST_F(CoverPointTest, ClosestRandomAndByIdLookups)
{
    // With no point enabled, both lookups return null instead of failing.
    EXPECT_EQ(CoverPoint::FindClosest({0, 0, 0}, false), nullptr);
    EXPECT_EQ(CoverPoint::GetRandom(), nullptr);
    CoverPoint* a = Point("A", CoverType::Normal, {-2, 0, 0});
    CoverPoint* b = Point("B", CoverType::Normal, {2, 0, 0});
    CoverPoint* big = Point("Big", CoverType::BigStart, {0, 0, 9});
    a->coverID = 7;
    b->coverID = 7;
    EXPECT_EQ(CoverPoint::FindClosest({0, 0, 0}, false), a);  // a tie goes to the first listed
    EXPECT_EQ(CoverPoint::FindClosest({1, 0, 0}, false), b);
    // B is only 1 away, but asking for big points skips it and returns the one about 9 away.
    EXPECT_EQ(CoverPoint::FindClosest({1, 0, 0}, true), big);
    EXPECT_EQ(CoverPoint::Find(7), a);
    EXPECT_EQ(CoverPoint::Find(8), nullptr);
    bool sawA = false, sawB = false;
    // With even draws between two points, the chance that 200 of them miss one is about 2 to the
    // power of -199, so the final check doesn't fail by bad luck.
    for (int i = 0; i < 200; ++i)
    {
        CoverPoint* r = CoverPoint::GetRandom();
        ASSERT_TRUE(r == a || r == b);  // never the big start point
        sawA = sawA || r == a;
        sawB = sawB || r == b;
    }
    EXPECT_TRUE(sawA && sawB);
}

TEST_F(CoverPointTest, BigPathsAreBigNormalAndFinalPoints)
{
    CoverPoint* from = Point("From", CoverType::Start, {0, 0, 0});
    CoverPoint* n = Point("N", CoverType::Normal, {0, 0, 1});
    CoverPoint* bn = Point("BN", CoverType::BigNormal, {0, 0, 2});
    CoverPoint* bs = Point("BS", CoverType::BigStart, {0, 0, 3});
    CoverPoint* exit = Point("Exit", CoverType::FinalDestination, {0, 0, 4});
    for (CoverPoint* p : {n, bn, bs, exit})
    {
        from->destinations.emplace_back(p);
    }
    EXPECT_EQ(from->GetDestinations(false).size(), 4u);
    // A big path may lead to a BigNormal point or an exit, but not to a BigStart, and keeps the
    // order of the destinations. Being allowed here differs from IsBig, which is false for an
    // exit; likewise IsNormal is false for a BigNormal point although Normal() lists it.
    EXPECT_EQ(from->GetDestinations(true), (std::vector<CoverPoint*>{bn, exit}));
    EXPECT_TRUE(from->IsStart() && bs->IsStart() && bs->IsBig() && !exit->IsBig());
    EXPECT_TRUE(n->IsNormal() && !bn->IsNormal() && exit->IsExit());
}

TEST_F(CoverPointTest, SceneValuesAreReadOrRefused)
{
    CoverPoint* p = Point("P", CoverType::Normal, {0, 0, 0});
    EXPECT_TRUE(p->SetSceneProperty("coverID", "12"));
    EXPECT_EQ(p->coverID, 12);
    EXPECT_TRUE(p->SetSceneProperty("tauntDistance", "3.5"));
    EXPECT_EQ(p->tauntDistance, 3.5f);
    // Refusal is reported by a false return: here for a negative distance, below for an unknown
    // side name and for text that isn't a number.
    EXPECT_FALSE(p->SetSceneProperty("tauntDistance", "-1"));
    EXPECT_TRUE(p->SetSceneProperty("exitSide", "Right"));
    EXPECT_EQ(p->exitSide, GameFlow::CoverExitSide::Right);
    EXPECT_FALSE(p->SetSceneProperty("exitSide", "Up"));
    EXPECT_FALSE(p->SetSceneProperty("coverID", "x"));
}

TEST_F(CoverPointTest, MarkersTauntSpotsAndSwitchesOfAPoint)
{
    CoverPoint* p = Point("P", CoverType::Normal, {10, 0, 0});
    p->transform()->SetRotation(Engine::Euler(0.0f, 90.0f, 0.0f));  // its right is world -Z
    p->localCoverMarkerPosition = {0, 0, 1};
    p->localBacktrackingMarkerPosition = {0, 0, -1};
    // Marker positions are local and turn with the point. The yaw of 90 degrees takes local +Z to
    // world +X, so the cover marker lands at 10 + 1 = 11 and the backtracking marker at 10 - 1 =
    // 9. Passing true gives the cover marker even while backtracking is enabled.
    EXPECT_LT(glm::distance(p->GetCoverMarkerLocation(false), glm::vec3(11, 0, 0)), 1e-5f);
    p->backtrackingMarkerEnabled = true;
    EXPECT_LT(glm::distance(p->GetCoverMarkerLocation(false), glm::vec3(9, 0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(p->GetCoverMarkerLocation(true), glm::vec3(11, 0, 0)), 1e-5f);

    // No floor: the way from the point to the point moved to its exit side.
    p->exitSide = GameFlow::CoverExitSide::Right;
    // The exit side lies 2 units from the point and the second argument is the fraction of the way
    // there: 0.5 to the right gives z = -1, and 1.0 to the left gives z = 2.
    EXPECT_LT(glm::distance(p->GetTauntPosition(1u, 0.5f), glm::vec3(10, 0, -1)), 1e-5f);
    p->exitSide = GameFlow::CoverExitSide::Left;
    EXPECT_LT(glm::distance(p->GetTauntPosition(1u, 1.0f), glm::vec3(10, 0, 2)), 1e-5f);

    for (const auto& [desc, height] : {std::pair{"none", GameFlow::CoverHeight::None},
                                       std::pair{"medium", GameFlow::CoverHeight::Medium},
                                       std::pair{"low", GameFlow::CoverHeight::Medium},
                                       std::pair{"high", GameFlow::CoverHeight::High}})
    {
        p->OnCoverChange(desc);
        EXPECT_EQ(p->height, height) << desc;
    }

    p->coverID = 4;
    CoverPoint::CheckDisable(4);
    EXPECT_TRUE(p->gameObject()->activeSelf());
    // A matching ID alone doesn't disable the point; it also has to have no escapes remaining.
    p->escapesRemaining = 0;
    CoverPoint::CheckDisable(4);
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_TRUE(CoverPoint::All().empty());
}

// A zombie's side as a point sees it.
struct Visitor final : GameFlow::CoverVisitor
{
    void SetPickup(bool pickup) override { pickups.push_back(pickup); }
    std::vector<bool> pickups;
};
class Agent final : public GameAgent
{
};

TEST_F(CoverPointTest, APickupPointSetsItsVisitorPickingUpAndBlockingTellsBotsFromPeople)
{
    for (const auto& [type, picks] :
         {std::pair{CoverType::Pickup, 1u}, std::pair{CoverType::Normal, 0u}})
    {
        Visitor zombie;
        Point("Point", type, {0, 0, 0})->Arrived(zombie);
        EXPECT_EQ(zombie.pickups.size(), picks);
    }

    CoverPoint* p = Point("Gate", CoverType::Normal, {0, 0, 0});
    Agent* bot = GameObject::Create("Bot")->AddComponent<Agent>();
    bot->gamePlayer = std::make_shared<GamePlayer>(MatchPersona{}, 2001, GamePlayerWho::AI);
    bot->gamePlayer->persona.BecomeRobotic();
    // This agent has no gamePlayer at all, so Blocked must cope with null and count such an agent
    // as a person.
    Agent* person = GameObject::Create("Person")->AddComponent<Agent>();
    struct Case
    {
        CoverPoint::BlockingFlags flags;
        bool botBlocked, personBlocked;
    };
    for (const Case c : {Case{CoverPoint::NONE, false, false}, Case{CoverPoint::BOTS, true, false},
                         Case{CoverPoint::HUMAN, false, true}, Case{CoverPoint::ALL, true, true}})
    {
        SCOPED_TRACE(static_cast<int>(c.flags));
        p->blocked = c.flags;
        EXPECT_EQ(p->Blocked(*bot), c.botBlocked);
        EXPECT_EQ(p->Blocked(*person), c.personBlocked);
    }
}
}  // namespace
