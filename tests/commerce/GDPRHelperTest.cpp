// The consent keeper against the stand-in server: the device's values are the reference, and
// one "gdpr" goes out per change the server has not seen.

#include <string>

#include <gtest/gtest.h>

#include "commerce/GDPRHelper.h"
#include "meta/ProfileServerFixture.h"
#include "server/InProcessHost.h"
#include "services/Keychain.h"
#include "support/TapConnection.h"

namespace
{
using Kv4::GDPRHelper;
using Kv4::Keychain;

class GDPRHelperTest : public TestSupport::ProfileServerFixture
{
protected:
    void TearDown() override
    {
        GDPRHelper::LatestTermsVersion = 0;
        GDPRHelper::LatestFacebookTermsVersion = 0;
        ProfileServerFixture::TearDown();
    }

    // The profile synced, then the keeper placed beside it.
    void StartWithKeeper()
    {
        auto host = std::make_shared<HoldoutServer::InProcessConnection>(*core_, "127.0.0.1");
        tap_ = std::make_shared<TestSupport::TapConnection>(host);
        host_ = host;
        StartClient(tap_);
        helper_ = Engine::GameObject::Create("Consent")->AddComponent<GDPRHelper>();
        RunFor(1);
        ASSERT_EQ(helper_->UserData(), user_);
    }
    std::size_t GdprSent() const { return tap_->Frames("gdpr").size(); }
    std::int64_t ServerCell(const char* key)
    {
        const auto v = records_->ReadCell(user_->uniqueId, "profile", key);
        return v ? v->GetInt64().value_or(-1) : -1;
    }

    std::shared_ptr<HoldoutServer::InProcessConnection> host_;
    std::shared_ptr<TestSupport::TapConnection> tap_;
    GDPRHelper* helper_ = nullptr;
};

TEST_F(GDPRHelperTest, AcceptingTheTermsSendsOneGdprAndTheServerNeverAsksAgain)
{
    StartWithKeeper();
    // A new record holds no consent and neither does the device: nothing differs.
    EXPECT_EQ(GdprSent(), 0u);
    EXPECT_FALSE(GDPRHelper::TermsAccepted());
    GDPRHelper::SetTermsAccepted();
    EXPECT_TRUE(GDPRHelper::TermsAccepted());
    RunFor(3);
    EXPECT_EQ(GdprSent(), 1u);
    EXPECT_EQ(ServerCell("termsVersion"), 1);
    EXPECT_EQ(ServerCell("optOut"), 0);
    // More profile updates, now matching the device, send nothing more.
    user_->Sync();
    RunFor(3);
    EXPECT_EQ(GdprSent(), 1u);
    // Accepted once, accepting again does nothing.
    GDPRHelper::SetTermsAccepted();
    RunFor(1);
    EXPECT_EQ(GdprSent(), 1u);
}

TEST_F(GDPRHelperTest, OptingOutTwiceWritesAndSyncsOnce)
{
    StartWithKeeper();
    GDPRHelper::OptOut(true);
    GDPRHelper::OptOut(true);
    RunFor(3);
    EXPECT_TRUE(GDPRHelper::OptedOut());
    EXPECT_EQ(Keychain::Get("GDPR.optOut", ""), "1");
    EXPECT_EQ(GdprSent(), 1u);
    EXPECT_EQ(ServerCell("optOut"), 1);
}

TEST_F(GDPRHelperTest, ProfileUpdatesArrivingBeforeTheAnswerDoNotSendItAgain)
{
    StartWithKeeper();
    GDPRHelper::OptOut(true);
    // The server changes the profile on its own (pushed at once) while "gdpr" is on its way:
    // the pushed section still holds the old consent.
    for (int i = 0; i < 3; ++i)
    {
        records_->EditRecord(user_->uniqueId, [i](HoldoutServer::RecordEdit& r)
                             { r.Set("profile", "faqViews", Json::Value(i + 1)); });
        Engine::World::Step();
    }
    RunFor(3);
    EXPECT_EQ(ServerCell("optOut"), 1);
    EXPECT_EQ(GdprSent(), 1u);
}

TEST_F(GDPRHelperTest, TheDevicesValuesWinOverTheServersAndAreSentBack)
{
    Keychain::Set("GDPR.termsVersion", "1");
    StartClient();
    // The server's record says 0: the keeper's first look at the profile puts it right.
    records_->EditRecord(user_->uniqueId,
                         [](HoldoutServer::RecordEdit& r)
                         { r.Set("profile", "termsVersion", Json::Value(0)); });
    helper_ = Engine::GameObject::Create("Consent")->AddComponent<GDPRHelper>();
    helper_->SetUserData(user_);
    RunFor(3);
    EXPECT_EQ(GDPRHelper::AcceptedTermsVersion(), 1);
    EXPECT_EQ(records_->ReadCell(user_->uniqueId, "profile", "termsVersion")->GetInt64(), 1);
    // A server that later says otherwise is put right again; the device keeps its value.
    records_->EditRecord(user_->uniqueId,
                         [](HoldoutServer::RecordEdit& r)
                         { r.Set("profile", "termsVersion", Json::Value(7)); });
    RunFor(3);
    EXPECT_EQ(GDPRHelper::AcceptedTermsVersion(), 1);
    EXPECT_EQ(records_->ReadCell(user_->uniqueId, "profile", "termsVersion")->GetInt64(), 1);
}

TEST_F(GDPRHelperTest, WithoutAConnectionTheSettersStillWriteTheStoreAndSendNothing)
{
    helper_ = Engine::GameObject::Create("Consent")->AddComponent<GDPRHelper>();
    GDPRHelper::SetTermsAccepted();
    GDPRHelper::OptOut(true);
    EXPECT_EQ(Keychain::Get("GDPR.termsVersion", ""), "1");
    EXPECT_TRUE(GDPRHelper::OptedOut());
    // A store already holding a later version counts as accepted and is left alone.
    Keychain::Set("GDPR.termsVersion", "3");
    GDPRHelper::SetTermsAccepted();
    EXPECT_EQ(GDPRHelper::AcceptedTermsVersion(), 3);
    // Text that is not a decimal integer counts as never accepted.
    Keychain::Set("GDPR.FBVersion", "2x");
    EXPECT_EQ(GDPRHelper::FacebookAcceptedVersion(), 0);
    GDPRHelper::ResetUser();
    EXPECT_FALSE(GDPRHelper::TermsAccepted());
    EXPECT_FALSE(GDPRHelper::OptedOut());
}

TEST_F(GDPRHelperTest, TheServerRefusesConsentValuesOutOfRange)
{
    StartClient();
    std::string answer;
    user_->Execute(
        "gdpr",
        [](Kv4::Json& json)
        { json.Name("optOut").Value(2).Name("fbVer").Value(0).Name("termsVer").Value(-1); },
        [&](const std::string& error, const auto&, const auto&) { answer = error; });
    ASSERT_TRUE(RunUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, "ERR_BAD_CONSENT");
}

}  // namespace
