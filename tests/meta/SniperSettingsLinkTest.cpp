// The sniper reads its control settings from the player's profile, and their stored defaults
// before there is one.

#include <gtest/gtest.h>

#include "meta/PlayerProfile.h"
#include "meta/SniperSettingsLink.h"
#include "platform/engine/GameObject.h"
#include "support/FreshWorld.h"

namespace
{
// The settings source is static, so it is installed for each test and removed after it; a later
// test then starts without one.
class SniperSettingsLinkTest : public TestSupport::FreshWorld
{
protected:
    SniperSettingsLinkTest() { SniperSettingsLink::Install(); }
    ~SniperSettingsLinkTest() override { SniperSettings::SetSource(nullptr); }
};

// Reads each setting twice with the link installed throughout, so the appearance of the profile is
// the only change.
TEST_F(SniperSettingsLinkTest, SettingsComeFromTheProfileOnceItExists)
{
    EXPECT_FLOAT_EQ(SniperSettings::TapSensitivity(), 0.5f);
    EXPECT_FLOAT_EQ(SniperSettings::LookSensitivity(), 0.5f);
    EXPECT_FALSE(SniperSettings::VibrationEnabled());
    EXPECT_FALSE(SniperSettings::BypassRecoil());

    auto* profile = Engine::GameObject::Create("services")->AddComponent<PlayerProfile>();
    // These four values all differ from the defaults checked above, so a setting that still came
    // from the default would fail.
    profile->tapSensitivity = 0.2f;
    profile->lookSensitivity = 0.9f;
    profile->vibrationEnabled = true;
    profile->bypassRecoil = true;
    EXPECT_FLOAT_EQ(SniperSettings::TapSensitivity(), 0.2f);
    EXPECT_FLOAT_EQ(SniperSettings::LookSensitivity(), 0.9f);
    EXPECT_TRUE(SniperSettings::VibrationEnabled());
    EXPECT_TRUE(SniperSettings::BypassRecoil());
}

}  // namespace
