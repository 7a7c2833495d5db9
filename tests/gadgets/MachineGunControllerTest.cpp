// The machine gun's own fire: when it starts and stops around sightings of a zombie, its pause,
// and how far it scatters the aim.

#include <gtest/gtest.h>

#include <memory>

#include <glm/glm.hpp>

#include "data/GadgetData.h"
#include "gadgets/MachineGunController.h"
#include "support/FreshWorld.h"

namespace
{
class MachineGunControllerTest : public TestSupport::FreshWorld
{
protected:
    static MachineGunController Gun(float scatter)
    {
        auto data = std::make_shared<MachineGunGadgetData>();
        data->scatter = scatter;
        return MachineGunController(data, {});
    }
};

TEST_F(MachineGunControllerTest, FiringStopsAfterZombieFreeTimeCountedOverTheWholeBurst)
{
    MachineGunController gun = Gun(0);
    gun.UpdateFiring(0.1f, false);
    EXPECT_FALSE(gun.Firing());
    gun.UpdateFiring(0.1f, true);
    EXPECT_TRUE(gun.Firing());

    // 0.3 s without a zombie, a sighting that does not reset the timer, then 0.3 s more.
    gun.UpdateFiring(0.3f, false);
    EXPECT_TRUE(gun.Firing());
    gun.UpdateFiring(0.1f, true);
    EXPECT_TRUE(gun.Firing());
    gun.UpdateFiring(0.25f, false);
    EXPECT_TRUE(gun.Firing());
    gun.UpdateFiring(0.05f, false);
    EXPECT_FALSE(gun.Firing());

    // A new burst starts its timer afresh.
    gun.UpdateFiring(0.1f, true);
    gun.UpdateFiring(0.5f, false);
    EXPECT_TRUE(gun.Firing());
}

TEST_F(MachineGunControllerTest, APausedGunNeitherStartsNorStopsAndCleanupStopsIt)
{
    MachineGunController gun = Gun(0);
    gun.Pause(true);
    gun.UpdateFiring(0.1f, true);
    EXPECT_FALSE(gun.Firing());
    gun.Pause(false);
    gun.UpdateFiring(0.1f, true);
    EXPECT_TRUE(gun.Firing());
    gun.Pause(true);
    gun.UpdateFiring(5.0f, false);
    EXPECT_TRUE(gun.Firing());
    gun.Cleanup();
    EXPECT_FALSE(gun.Firing());
}

TEST_F(MachineGunControllerTest, ScatterMovesTheDirectionByExactlyTheScatterInEveryDirection)
{
    const glm::vec3 forward{0, 0, 1};
    for (float scatter : {0.0f, 0.05f, 0.3f})
    {
        const MachineGunController gun = Gun(scatter);
        glm::vec3 lo{1}, hi{-1};
        for (int i = 0; i < 400; ++i)
        {
            const glm::vec3 offset = gun.Scatter(forward) - forward;
            ASSERT_NEAR(glm::length(offset), scatter, 1e-5f) << "scatter " << scatter;
            const glm::vec3 unit = scatter > 0 ? offset / scatter : glm::vec3{0};
            lo = glm::min(lo, unit);
            hi = glm::max(hi, unit);
        }
        if (scatter > 0)
        {
            // The offsets reach well out on every axis, both ways.
            EXPECT_LT(glm::max(lo.x, glm::max(lo.y, lo.z)), -0.8f);
            EXPECT_GT(glm::min(hi.x, glm::min(hi.y, hi.z)), 0.8f);
        }
    }
}

}  // namespace
