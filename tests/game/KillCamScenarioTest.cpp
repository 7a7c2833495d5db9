// A built-in level in play with the real sniper and game states: a zombie killed by the
// sniper's head shot becomes the sniper's last kill, its experience is credited once to the
// wave and once to the run, the head-shot remark follows the kill, and winning the wave
// replays that kill through the kill camera.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "enemies/RunEnemiesLink.h"
#include "game/ChapterRun.h"
#include "game/GameDataChapterRun.h"
#include "game/InRunServices.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"
#include "support/LevelInPlay.h"

namespace
{
using Engine::World;
using TestSupport::LevelInPlay;

// The sniper's voice lines, with the game time of each.
class Voice final : public SniperAudio
{
public:
    struct Line
    {
        float time;
        std::string clip;
    };
    std::vector<Line> lines;

    int PlayDub(const Audio::Clip& clip, int) override
    {
        lines.push_back({Engine::Time::time(), clip.name()});
        return static_cast<int>(lines.size());
    }
    void Stop(int) override {}
    void PlayZoomClip(const Audio::Clip&, float, float, int) override {}
};

class KillCamScenario : public TestSupport::FreshWorld
{
protected:
    KillCamScenario()
    {
        SniperAudio::SetSource(&voice);
        GameDataChapterRun::Install();
    }
    ~KillCamScenario() override
    {
        ChapterRun::SetSource(nullptr);
        SniperAudio::SetSource(nullptr);
        GameFlow::RunEnemies::SetSource(nullptr);
    }

    // The sniper's bullet in the head, as its shot delivers it.
    static void ShootInTheHead(Thief& zombie)
    {
        SniperPlayer* sniper = SniperPlayer::instance();
        DamageDescriptor d;
        d.type = DamageType::Bullet;
        d.amount = zombie.health;
        d.headshot = true;
        d.shooter = static_cast<Engine::Component*>(sniper);
        d.hitPoint = zombie.GetHitRoot()->position();
        d.effectDirection = sniper->LookDir();
        zombie.OnTakeDamage(d);
    }

    LevelInPlay level;
    Voice voice;
};

TEST_F(KillCamScenario, TheLastKillOfAWonWaveIsReplayedAndAHeadShotDrawsTheRemark)
{
    ASSERT_TRUE(LevelInPlay::Enter("Suburbs"));
    RunEnemiesLink::Install();
    // Installed after the entry into play: the stage's tentacle horde starts as it would have.
    GameFlow::RunEnemies::Source()->TrySpawnTentacles();
    SniperPlayer* sniper = SniperPlayer::instance();
    Thief* first = LevelInPlay::SpawnWalker(LevelInPlay::Ahead(18.0f, -4.0f));
    Thief* last = LevelInPlay::SpawnWalker(LevelInPlay::Ahead(20.0f, 4.0f));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    World::RunFrames(5);

    ShootInTheHead(*first);
    World::RunFrames(10);
    ShootInTheHead(*last);
    const float killedAt = Engine::Time::time();
    EXPECT_EQ(sniper->lastKill.get(), static_cast<Pawn*>(last));
    EXPECT_TRUE(sniper->lastKillHpDesc.damageDescriptor.headshot);
    EXPECT_EQ(sniper->killStreakCount, 2);
    GameDataManager& data = *GameDataManager::instance();
    const int xp = Constants::FindZombieDef("walker")->xp;
    ASSERT_GT(xp, 0);
    EXPECT_EQ(data.waveData().XPEarned, 2 * xp);
    EXPECT_EQ(data.chapterData().earnedXP, 2 * xp);
    EXPECT_EQ(data.waveData().headKills, 2);

    // One remark per head-shot kill two thirds of a second later, while the voice is free.
    World::RunFrames(30);
    ASSERT_EQ(voice.lines.size(), 1u);
    EXPECT_EQ(voice.lines[0].clip, "voice_hit");
    EXPECT_NEAR(voice.lines[0].time - (killedAt - 10.0f / 30.0f), 0.667f, 1.5f / 30.0f);

    // The wave is won with every zombie dead: play ends through the kill camera.
    level.ReleaseWave();
    EXPECT_TRUE(
        World::RunUntil([&] { return sniper->lastKillHpDesc.damageDescriptor.killcam; }, 30 * 5));
    EXPECT_EQ(sniper->lastKill.get(), static_cast<Pawn*>(last));
}
}  // namespace
