// The audio manager takes the player's volumes from the profile: sound effects stay silent
// until the profile is initialised, whatever the device last stored, and follow the
// profile's volumes after.

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileVolumeSettings.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "support/FreshWorld.h"

namespace
{
class ProfileVolumeSettingsTest : public TestSupport::FreshWorld
{
protected:
    ProfileVolumeSettingsTest() { ProfileVolumeSettings::Install(); }
    ~ProfileVolumeSettingsTest() override
    {
        AudioController::SetVolumeSettings(nullptr);
        PlayerProfile::initialized = false;
    }

    Audio::Clip longClip{"long", 60.0, 1, 48000};
};

TEST_F(ProfileVolumeSettingsTest, EffectsAreSilentUntilTheProfileIsInitialisedThenFollowIt)
{
    Prefs::SetFloat(PreferenceVolumeSettings::kSfxKey, 0.5f);
    Prefs::SetFloat(PreferenceVolumeSettings::kMasterKey, 0.5f);
    auto* profile = Engine::GameObject::Create("services")->AddComponent<PlayerProfile>();
    PlayerProfile::initialized = false;
    AudioController* audio = AudioController::FindOrLoad();
    ASSERT_NE(audio, nullptr);
    const int cookie =
        audio->PlayAt(audio->dubBus, &longClip, glm::vec3(0.0f), 0, 0, 1, 1, true, 128);
    Engine::World::Step();
    ASSERT_NE(audio->GetSource(cookie), nullptr);
    EXPECT_FLOAT_EQ(audio->GetSource(cookie)->volume, 0.0f);

    profile->sfxVolume = 0.8f;
    profile->masterVolume = 0.5f;
    PlayerProfile::initialized = true;
    Engine::World::Step();
    EXPECT_FLOAT_EQ(audio->GetSource(cookie)->volume, 0.4f);
}

}  // namespace
