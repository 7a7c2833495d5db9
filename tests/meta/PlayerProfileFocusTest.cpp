// The running profile follows the platform's focus events.

#include <gtest/gtest.h>

#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/input/Input.h"

namespace
{
using PlayerProfileFocusTest = TestSupport::ProfileServerFixture;

// A campaign due in the future must leave exactly one pending alarm once focus is lost, and none
// once focus returns.
TEST_F(PlayerProfileFocusTest, LosingFocusSchedulesTheCampaignAndRegainingCancelsIt)
{
    PlayerProfile& p = StartClient();
    p.zindleCampaignID = "z1";
    // 600000 ms makes the campaign due ten minutes from now, well beyond the few frames the test
    // runs.
    p.zindleCompletionTime = Kv4::TimeHelper::MillisecondsSinceEpochToUTCTime(
        static_cast<double>(Kv4::TimeHelper::now() + 600000));
    Input::System::AddFocusEvent(false);
    Engine::World::RunFrames(2);
    EXPECT_EQ(Device::Plugin::PendingAlarms().size(), 1u);
    Input::System::AddFocusEvent(true);
    Engine::World::RunFrames(2);
    EXPECT_TRUE(Device::Plugin::PendingAlarms().empty());
}
}  // namespace
