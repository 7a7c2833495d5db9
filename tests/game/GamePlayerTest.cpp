/*
 * Tests the participant records: assembling the list, recording hits and kills, numbering zombies,
 * looking records up and counting gadget use. The fixture supplies a fixed local persona through a
 * static hook. The recording double registers itself as the services source, so a test places the
 * shooter by setting a position and then reads back what was tracked. Tests that need the local
 * player assemble the list first, because the lookup searches that list. The list, the hook and
 * the sources are static and must be taken down again after use.
 */
#include "game/GamePlayer.h"

#include <gtest/gtest.h>

#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "game/GameDataChapterRun.h"
#include "support/ActorFixtures.h"

namespace
{
using TestSupport::RecordingRun;

// The sniper's shooter and the mission trackers, as the participants see them.
class RecordingServices final : public ParticipantServices
{
public:
    // The source is set for exactly this object's lifetime. Declared as a local, it is gone again
    // before the fixture is torn down.
    RecordingServices() { SetSource(this); }
    ~RecordingServices() override { SetSource(nullptr); }
    // The source holds this object's address. A copy's destructor would clear it while the
    // original was still in use.
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    // Empty until a test places the shooter. Until then a hit is recorded with distance 0 and
    // nothing is tracked.
    std::optional<glm::vec3> sniperAt;
    std::vector<std::pair<ParticipantStat, float>> floats;
    std::vector<std::string> gadgets;

    std::optional<glm::vec3> ShootingPosition(int playerID) const override
    {
        return playerID == GamePlayer::kLocalPlayerID ? sniperAt : std::nullopt;
    }
    void TrackFloat(ParticipantStat stat, float value) override
    {
        floats.emplace_back(stat, value);
    }
    void TrackGadget(ParticipantStat, std::string_view id) override { gadgets.emplace_back(id); }
};

class GamePlayerTest : public TestSupport::FreshWorld
{
protected:
    GamePlayerTest()
    {
        MatchPersona::localPlayer = [](MatchPersona& p)
        {
            p.name = "ace";
            p.publicID = "p-77";
        };
    }
    ~GamePlayerTest() override
    {
        // Both are static and outlive the fixture; left-over records would change the sizes and
        // lookups the next test checks.
        MatchPersona::localPlayer = nullptr;
        GamePlayer::players.clear();
    }

    Constants::ZombieDef zombieDef;
};

TEST_F(GamePlayerTest, AssemblingLeavesExactlyTheLocalSniper)
{
    // The list first gets the sniper, a zombie and an extra human with id 5, so the second
    // assembly has something to discard before one record is left.
    GamePlayer::AssemblePlayerList();
    GamePlayer::AddZombiePlayer();
    GamePlayer::players.push_back(
        std::make_shared<GamePlayer>(MatchPersona{}, 5, GamePlayerWho::Human));
    ASSERT_TRUE(GamePlayer::AssemblePlayerList());
    ASSERT_EQ(GamePlayer::players.size(), 1u);
    const GamePlayer& me = *GamePlayer::players[0];
    EXPECT_EQ(me.playerID, 1);
    EXPECT_TRUE(me.isYou());
    EXPECT_TRUE(me.isSniper());
    EXPECT_EQ(me.persona.name, "ace");
    EXPECT_EQ(me.persona.index, -1);
    EXPECT_EQ(GamePlayer::FindPlayerWithPublicID("p-77"), GamePlayer::players[0]);
    EXPECT_EQ(me.ToString(), "[ace]");
    // Zombie numbering starts again with the new list.
    EXPECT_EQ(GamePlayer::AddZombiePlayer()->playerID, 2001);
}

TEST_F(GamePlayerTest, DistancesAreWholeMetresFromTheSniperRoundedUp)
{
    RecordingServices services;
    GamePlayer::AssemblePlayerList();
    GamePlayer& me = *GamePlayer::FindLocalPlayer();
    me.RecordHit({0, 0, 0});  // no shooter yet
    services.sniperAt = glm::vec3(0, 0, 0);
    // 12.2 m is rounded up to 13, while the kills at 3 m and 4 m are already whole and stay as
    // they are.
    me.RecordHit({12.2f, 0, 0});
    me.RecordKill({0, 0, 3});
    me.RecordHeadshotKill({0, 4, 0}, zombieDef);
    EXPECT_EQ(me.hitDistances, (std::vector<int>{0, 13}));
    EXPECT_EQ(me.killDistances, std::vector<int>{3});
    EXPECT_EQ(me.headshotDistances, std::vector<int>{4});
    // One kill and one headshot kill leave each counter at 1, so a headshot kill is not also
    // counted among the kills.
    EXPECT_EQ(me.kills(), 1);
    EXPECT_EQ(me.headShots(), 1);
    // Four records but three tracked values: the hit made before the shooter had a position is
    // missing.
    ASSERT_EQ(services.floats.size(), 3u);
    EXPECT_EQ(services.floats[0], std::make_pair(ParticipantStat::ShotHitAtDistance, 13.0f));
    EXPECT_EQ(services.floats[1], std::make_pair(ParticipantStat::ThiefKillAtDistance, 3.0f));
    EXPECT_EQ(services.floats[2], std::make_pair(ParticipantStat::HeadshotAtDistance, 4.0f));

    // Records other than the local player's track nothing.
    GamePlayer::Ptr zombie = GamePlayer::AddZombiePlayer();
    zombie->RecordHit({1, 0, 0});
    EXPECT_EQ(zombie->hitDistances, std::vector<int>{0});
    EXPECT_EQ(services.floats.size(), 3u);
}

TEST_F(GamePlayerTest, EveryKillReachesTheChapterRun)
{
    RecordingRun run;
    GamePlayer::AssemblePlayerList();
    GamePlayer& me = *GamePlayer::FindLocalPlayer();
    me.RecordHeadshotKill({0, 0, 0}, zombieDef);
    me.RecordBodyshotKill(zombieDef);
    me.RecordGadgetKill(zombieDef);
    me.RecordGadgetKill(zombieDef);
    EXPECT_EQ(run.reports, (std::vector<std::string>{"head", "body", "gadget", "gadget"}));
    EXPECT_EQ(me.gadgetKills.Value(), 2);
}

// The game data's run state as the source: no chapter without a run state, then the run's own
// chapter, and the local player's kills counted in the run's records.
TEST_F(GamePlayerTest, TheGameDataRunStateIsTheChapterRun)
{
    GameDataChapterRun::Install();
    EXPECT_EQ(ChapterRun::CurrentChapter(), nullptr);
    EXPECT_FALSE(ChapterRun::Source()->HasRunState());
    // This call brings the run state into being, so the checks for its absence have to come before
    // it. Asking the source does not create one.
    GameDataManager& state = *GameDataManager::instance();
    EXPECT_TRUE(ChapterRun::Source()->HasRunState());
    const auto chapter = RecordingRun::Chapter(3, 1.5f);
    state.chapterData().def = chapter;
    EXPECT_EQ(ChapterRun::CurrentChapter(), chapter);

    GamePlayer::AssemblePlayerList();
    GamePlayer& me = *GamePlayer::FindLocalPlayer();
    me.RecordHeadshotKill({0, 0, 0}, zombieDef);
    me.RecordGadgetKill(zombieDef);
    EXPECT_EQ(state.chapterData().totalHeadKills, 1);
    EXPECT_EQ(state.chapterData().totalGadgetKills, 1);
    ChapterRun::SetSource(nullptr);
}

TEST_F(GamePlayerTest, ZombieParticipantsStayForTheRunAfterTheyDie)
{
    GamePlayer::AssemblePlayerList();
    GamePlayer::Ptr first = GamePlayer::AddZombiePlayer();
    GamePlayer::Ptr second = GamePlayer::AddZombiePlayer();
    EXPECT_EQ(first->playerID, 2001);
    EXPECT_EQ(second->playerID, 2002);
    EXPECT_TRUE(first->isAI());
    EXPECT_TRUE(first->isThief());
    EXPECT_TRUE(first->persona.isZombie);
    EXPECT_EQ(first->persona.publicID, "2001");
    first->pawnID = 4242;

    first->MarkDead(31.5f, true);
    // The later call still moves the play time from 31.5 to 40, but the headshot from the first
    // call stays.
    first->MarkDead(40.0f, false);  // the end state is set once
    EXPECT_EQ(first->endState, GamePlayerEndState::Headshot);
    EXPECT_FLOAT_EQ(first->playTime, 40.0f);
    EXPECT_EQ(GamePlayer::players.size(), 3u);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2001), first);
    EXPECT_EQ(GamePlayer::FindPlayerWithPawnID(4242), first);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(2002), second);
    EXPECT_EQ(GamePlayer::FindPlayerWithPlayerID(3000), nullptr);
}

TEST_F(GamePlayerTest, CountersAndQueries)
{
    RecordingServices services;
    std::map<std::string, int> tally;
    // The new total is returned: a missing key counts from 0, so 0 + 3 gives 3 and then 3 + 2
    // gives 5.
    EXPECT_EQ(GamePlayer::IncrementDictionary(tally, "boogie", 3), 3);
    EXPECT_EQ(GamePlayer::IncrementDictionary(tally, "boogie", 2), 5);

    GamePlayer::AssemblePlayerList();
    GamePlayer& me = *GamePlayer::FindLocalPlayer();
    me.RegisterGadgetUse("g_mine");
    me.RegisterGadgetUse("g_mine");
    me.RegisterGadgetUse("g_turret");
    EXPECT_EQ(me.totalGadgetsUsed(), 3);
    EXPECT_EQ(me.uniqueGadgetsUsed(), 2);
    EXPECT_EQ(services.gadgets, (std::vector<std::string>{"g_mine", "g_mine", "g_turret"}));

    GamePlayer zombie(MatchPersona{}, 2001, GamePlayerWho::AI);
    zombie.persona.index = 3;
    zombie.persona.role = GameRole::Thief;
    // The expected value is 35: the persona index 3 in the low four bits, with 2 shifted above
    // them.
    EXPECT_EQ(zombie.GetNetID(), 3 | (2 << 4));
    EXPECT_FALSE(zombie.hasPawn());
    EXPECT_TRUE(GamePlayer(MatchPersona{}, -4, GamePlayerWho::AI).isImaginary());

    GamePlayer::players.clear();
    GamePlayer::AddZombiePlayer();
    GamePlayer::AddZombiePlayer();
    // Without a local player the index falls back to 0, which is also a valid position. The null
    // pointer from the other lookup is what tells the two cases apart.
    EXPECT_EQ(GamePlayer::FindLocalPlayerIndex(), 0);
    EXPECT_EQ(GamePlayer::FindLocalPlayer(), nullptr);
}

}  // namespace
