/*
 * Runs ThiefAffliction's knock-down without a real zombie. Knockable passes itself to StepKnockout
 * as the handler, and signals come back to it through SignalGrid by id, so one log holds both
 * signals and callbacks in their order of arrival. The tests set Down and a one-second timer, then
 * step fixed frames and vary two conditions: whether the body may recover and whether it has a
 * controller. The fixture loads the thief constants first, since the expected times come from
 * them.
 */
#include "enemies/ThiefAffliction.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "data/ZombieDefs.h"
#include "foundation/SignalGrid.h"
#include "support/FreshWorld.h"

namespace
{
using Affliction = ThiefAffliction::Affliction;

// A zombie reduced to its knock-down: it steps the timer as the zombie's frame does and logs
// each step with the frame time at which it came.
class Knockable final : public Signals, public IAfflictionHandler
{
public:
    // The grid gets this object's address, so the destructor has to take it out again before the
    // object goes.
    explicit Knockable(std::int16_t id) : id_(id) { SignalGrid::Add(this); }
    ~Knockable() override { SignalGrid::Remove(this); }
    std::int16_t netID() const override { return id_; }
    void OnSignal(const IRoutable& s) override
    {
        // The any_cast throws unless the payload holds exactly an Affliction, so a signal with
        // another payload type fails the test.
        affliction.OnSignal(std::any_cast<Affliction>(s.payload()));
        log.push_back("signal " + std::to_string(int(affliction.Resolved)));
    }
    void OnRecover() override { Note("recover"); }
    void OnStandUp() override { Note("stand up"); }
    void OnFinishStandingUp() override { Note("finish"); }
    void Step(float dt, bool canRecover)
    {
        // The clock moves before the step, so a callback is stamped with the end of its frame.
        now += dt;
        affliction.StepKnockout(dt, *this, canRecover, hasController, id_);
    }
    void Note(const std::string& what)
    {
        log.push_back(what + " current=" + std::to_string(int(affliction.Current())));
        times.push_back(now);
    }

    ThiefAffliction affliction{[](const IRoutable& s) { SignalGrid::Route<Knockable>(s); }};
    std::vector<std::string> log;
    std::vector<float> times;
    float now = 0;
    bool hasController = true;

private:
    std::int16_t id_;
};

class ThiefAfflictionTest : public TestSupport::FreshWorld
{
protected:
    ThiefAfflictionTest() { Constants::Thief::Load(); }
};

TEST_F(ThiefAfflictionTest, DownRecoverStandUpAndBackAtTheirTimes)
{
    const float knockout = Constants::Thief::defaultKnockoutTime();
    ASSERT_GT(knockout, 0.0f);
    Knockable other(3);
    Knockable zombie(4);
    zombie.affliction.SetCurrent(Affliction::Down);
    zombie.affliction.knockoutTimer = 1.0f;

    const float dt = 1.0f / 30.0f;
    // The body comes to rest after 1.5 s: down lasts until then, not just its first second.
    for (int frame = 0; frame < 300; ++frame)
    {
        zombie.Step(dt, zombie.now >= 1.5f);
    }
    ASSERT_EQ(zombie.times.size(), 3u);
    // Each signal is logged before its callback, and by then Current() already gives the new
    // state. The numbers are the enum values: 2, 3, then 0 for None.
    EXPECT_EQ(zombie.log,
              (std::vector<std::string>{"signal 2", "recover current=2", "signal 3",
                                        "stand up current=3", "signal 0", "finish current=0"}));
    // The rest condition is read before Step adds dt, so the first frame that sees 1.5 s is
    // stamped one dt later, about 1.533 s. The tolerance allows one frame of float rounding.
    EXPECT_NEAR(zombie.times[0], 1.5f + dt, dt * 1.01f);
    EXPECT_NEAR(zombie.times[1] - zombie.times[0], knockout, dt * 1.01f);
    EXPECT_LE(zombie.times[2] - zombie.times[1], 0.2f + dt * 1.01f);
    EXPECT_EQ(zombie.affliction.Current(), Affliction::None);
    EXPECT_TRUE(other.log.empty());  // the signals went to the zombie's own id only
}

TEST_F(ThiefAfflictionTest, WithoutRestItStaysDown)
{
    Knockable zombie(5);
    zombie.affliction.SetCurrent(Affliction::Down);
    zombie.affliction.knockoutTimer = 1.0f;
    for (int frame = 0; frame < 300; ++frame)
    {
        zombie.Step(1.0f / 30.0f, false);
    }
    EXPECT_EQ(zombie.affliction.Current(), Affliction::Down);
    EXPECT_TRUE(zombie.log.empty());
}

TEST_F(ThiefAfflictionTest, WithoutAControllerTheTimerRunsButNoStepIsTaken)
{
    Knockable zombie(7);
    zombie.hasController = false;
    zombie.affliction.SetCurrent(Affliction::Down);
    zombie.affliction.knockoutTimer = 1.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        zombie.Step(1.0f / 30.0f, true);
    }
    // The timer starts at 1 s and 60 frames take 2 s off it, which leaves about -1 s.
    EXPECT_LT(zombie.affliction.AfflictionTime(), -0.9f);
    EXPECT_TRUE(zombie.log.empty());
    zombie.hasController = true;
    // The timer is long overdue, so a single step with a controller is enough to recover.
    zombie.Step(1.0f / 30.0f, true);
    EXPECT_EQ(zombie.affliction.Current(), Affliction::Recover);
}

TEST_F(ThiefAfflictionTest, BigHeadedIsOnlyRecorded)
{
    Knockable zombie(6);
    zombie.affliction.Signal(Affliction::BigHeaded, 6);
    EXPECT_EQ(zombie.affliction.Resolved, Affliction::BigHeaded);
    EXPECT_EQ(zombie.affliction.Current(), Affliction::None);
}
}  // namespace
