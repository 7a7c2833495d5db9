// Sign-in and the account switch against the stand-in server: the profile is rebuilt from
// another record of the same player, and the server hands out no token for a record that is
// not the signed-in player's.

#include <string>

#include <gtest/gtest.h>

#include "commerce/GooglePlayServicesHelper.h"
#include "meta/ProfileServerFixture.h"
#include "platform/prefs/Prefs.h"
#include "server/CommerceCommands.h"
#include "services/Keychain.h"

namespace
{
using Kv4::GooglePlayServicesHelper;

constexpr const char* kOther = "5550001";
constexpr const char* kOtherToken = "0123456789abcdef0123456789abcdef";

// StartPlayer has to run before Switch, since it fills profile_, helper_ and own_. The sign-in
// test skips it and makes its own helper, so those members stay null there.
class AccountSwitchTest : public TestSupport::ProfileServerFixture
{
protected:
    // The player's own record (made by the client), a second record, and the helper.
    void StartPlayer(const std::string& ownOwner, const std::string& otherOwner)
    {
        // The client starts first because that gives user_ the uniqueId copied below, and SetOwner
        // then needs that id to find the record.
        profile_ = &StartClient();
        own_ = user_->uniqueId;
        HoldoutServer::PlayerRow other;
        other.uid = kOther;
        other.token = kOtherToken;
        ASSERT_TRUE(store_->PutPlayer(other));
        SetOwner(own_, ownOwner);
        SetOwner(kOther, otherOwner);
        // The nick marks the second record, so a test can tell from profile_->nick which record
        // the profile was built from.
        ASSERT_TRUE(records_->EditRecord(kOther, [](HoldoutServer::RecordEdit& r)
                                         { r.Set("profile", "nick", Json::Value("OtherSelf")); }));
        helper_ = Engine::GameObject::Create("SignIn")->AddComponent<GooglePlayServicesHelper>();
        helper_->SetUserData(user_);
        GooglePlayServicesHelper::InstallProfileHooks();
        RunFor(1);
    }
    void SetOwner(const std::string& uid, const std::string& owner)
    {
        // An empty owner writes nothing, which leaves the record without the field: the refusal
        // cases use this for a record nobody verified.
        if (!owner.empty())
        {
            ASSERT_TRUE(records_->EditRecord(
                uid, [&](HoldoutServer::RecordEdit& r)
                { r.Set("account", "owner", Json::Value(owner)); }));
        }
    }

    // Runs the profile's switch to its end.
    std::optional<bool> Switch(const std::string& uid)
    {
        // Stays empty until the callback runs. A switch that never answers therefore returns
        // nullopt, which equals neither true nor false and fails both kinds of test.
        std::optional<bool> result;
        profile_->SwitchAccount(uid, [&](bool ok) { result = ok; });
        RunUntil([&] { return result.has_value(); });
        // Runs on after the answer, so a change that comes late still shows in the checks that
        // follow.
        RunFor(1);
        return result;
    }

    PlayerProfile* profile_ = nullptr;
    GooglePlayServicesHelper* helper_ = nullptr;
    // A copy, because a successful switch changes user_->uniqueId.
    std::string own_;
};

TEST_F(AccountSwitchTest, SwitchingToAnotherRecordOfTheSamePlayerRebuildsTheProfile)
{
    StartPlayer("player-1", "player-1");
    // Without this check, a nick that was already there would pass for a rebuilt profile.
    EXPECT_NE(profile_->nick.value_or(""), "OtherSelf");
    EXPECT_EQ(Switch(kOther), true);
    EXPECT_EQ(user_->uniqueId, kOther);
    // The test never hands this token to the client; Switch passes the uid alone.
    EXPECT_EQ(user_->token, kOtherToken);
    EXPECT_EQ(profile_->nick.value_or(""), "OtherSelf");
    EXPECT_TRUE(PlayerProfile::initialized);
    // The next start comes back to the record switched to.
    EXPECT_EQ(Kv4::Dataset::userUniqueId, kOther);
}

// The name becomes part of the test's name, so it must be unique and hold only characters valid
// there.
struct RefusedCase
{
    const char* name;
    std::string ownOwner, otherOwner, target;
};

class AccountSwitchRefusedTest : public AccountSwitchTest,
                                 public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(AccountSwitchRefusedTest, ARecordThatIsNotTheSignedInPlayersIsRefusedAndNothingChanges)
{
    const RefusedCase& c = GetParam();
    StartPlayer(c.ownOwner, c.otherOwner);
    const std::string nick = profile_->nick.value_or("");
    EXPECT_EQ(Switch(c.target), false);
    EXPECT_EQ(user_->uniqueId, own_);
    EXPECT_EQ(profile_->nick.value_or(""), nick);
}

// With both owners empty the two would compare equal, "" and "", yet the switch must still be
// refused. In the last case the owners match and only the target, 9999999, has no record.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AccountSwitchRefusedTest,
    ::testing::Values(RefusedCase{"AnotherPlayersRecord", "player-1", "player-2", kOther},
                      RefusedCase{"ARecordNobodyVerified", "player-1", "", kOther},
                      RefusedCase{"ACallerNobodyVerified", "", "", kOther},
                      RefusedCase{"ARecordThatDoesNotExist", "player-1", "player-1", "9999999"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(AccountSwitchTest, AGivenTokenSkipsTheTokenRequestAndAWrongOneFailsTheSync)
{
    // The owners differ, as in the refused AnotherPlayersRecord case, so a success here has to
    // come from the token given.
    StartPlayer("player-1", "player-2");
    std::optional<bool> result;
    helper_->SwitchProfile(kOther, "ffffffffffffffffffffffffffffffff",
                           [&](bool ok) { result = ok; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // Without the reset the next RunUntil would end at once on the old answer.
    result.reset();
    // With its own token the record is the caller's, whoever verified it.
    helper_->SwitchProfile(kOther, kOtherToken, [&](bool ok) { result = ok; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(user_->uniqueId, kOther);
}

TEST_F(AccountSwitchTest, SignInAlwaysFailsAndForgetsTheWishUntilTheNextStart)
{
    const std::string key = GooglePlayServicesHelper::AutoSignInKey();
    // Set before the component exists, because its start reads the wish during the Step below.
    Prefs::SetInt(key, 1);
    auto* helper = Engine::GameObject::Create("SignIn")->AddComponent<GooglePlayServicesHelper>();
    Engine::World::Step();  // its start signs in
    EXPECT_FALSE(Prefs::HasKey(key));
    std::optional<bool> result;
    helper->SignIn(false, [&](bool ok) { result = ok; });
    // No Step comes between, so SignIn must call back before it returns.
    EXPECT_EQ(result, false);
    EXPECT_FALSE(helper->Authenticated);

    // Signed out for good, a later start does not try.
    helper->SignOut(true);
    // The default of 1 tells a stored 0 from a missing key, which would read as 1.
    EXPECT_EQ(Prefs::GetInt(key, 1), 0);
    Engine::GameObject::Create("SignIn2")->AddComponent<GooglePlayServicesHelper>();
    Engine::World::Step();
    // A failed try removes the key, as seen above, and this would then read 1; still reading 0
    // shows that no try was made.
    EXPECT_EQ(Prefs::GetInt(key, 1), 0);
}

}  // namespace
