// The prize client's sample scene and its own popups against the stand-in prize service: the
// country input, a fetched campaign claimed with the claim popup, the history rows, and the
// portrait views.

#include "commerce/LumettaPopups.h"
#include "commerce/PrizeFixture.h"
#include "commerce/ZindleScreens.h"
#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "platform/ui/ComponentNames.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
using QuorvaneLumettaSDK::CampaignHistoryEntry;
using QuorvaneLumettaSDK::LumettaClaimPopup;
using QuorvaneLumettaSDK::SampleDirector;

class LumettaSampleTest : public TestSupport::PrizeFixture
{
protected:
    // Loads the scene, waits up to 5 for the asynchronous load, then runs one more frame before
    // looking up the director. It fills in the user field, so both tests press their buttons with
    // a player named.
    SampleDirector& Load()
    {
        UI::RegisterComponentTypes();
        RegisterPrizeComponentTypes();
        const auto op = Engine::SceneManager::LoadSceneAsync("lumetta_sample");
        EXPECT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        Engine::World::Step();
        SampleDirector* director =
            Engine::GameObject::Find("SampleCanvas")->GetComponent<SampleDirector>();
        director->userID->SetText("sample_7");
        return *director;
    }
    // Takes the parents into account: a view whose own flag is on still counts as hidden while a
    // parent is off.
    static bool Shown(const Engine::Handle<Engine::GameObject>& o)
    {
        return o->activeInHierarchy();
    }
    // A missing member and one that is not a string both give "<absent>", so a wrong request body
    // fails the comparison with readable text instead of dereferencing null.
    static std::string Text(const Json::Value& body, const char* name)
    {
        const Json::Value* v = body.Find(name);
        return v != nullptr && v->GetString() != nullptr ? *v->GetString() : "<absent>";
    }
};

TEST_F(LumettaSampleTest, ACampaignIsFetchedClaimedAndListed)
{
    SampleDirector& sample = Load();
    EXPECT_EQ(sample.status(), "No Active Campaign");
    EXPECT_FALSE(Shown(sample.claimCampaignPrizeButton));

    // The field rewrites what is typed into it: "usa" becomes "US", and that form must also reach
    // the service, as the body check below shows.
    sample.overrideCountryCode->SetText("usa");
    EXPECT_EQ(sample.overrideCountryCode->text(), "US");

    // Nothing claimed yet: the history stays hidden and shows the service's word.
    sample.seeCampaignHistoryButton->GetComponent<UI::Button>()->onClick.Invoke();
    ASSERT_TRUE(Settle([&] { return sample.status() == "NO_HISTORY"; }));
    EXPECT_FALSE(Shown(sample.campaignHistoryRoot));

    sample.getCampaignButton->GetComponent<UI::Button>()->onClick.Invoke();
    // The status changes inside the press itself, before any answer can arrive, so this is checked
    // without waiting.
    EXPECT_EQ(sample.status(), "Getting Campaign...");
    ASSERT_TRUE(Settle([&] { return sample.status() == "Dockside Prize Drop"; }));
    EXPECT_TRUE(Shown(sample.claimCampaignPrizeButton));
    // Requests are kept in order of arrival: index 0 is the history request above, index 1 the
    // campaign fetch.
    EXPECT_EQ(Text(Body(1), "country"), "US");
    // The promo popup opens once its picture is in.
    ASSERT_TRUE(Settle([&] { return Shown(sample.promoPopup->landscapeView); }));
    EXPECT_FALSE(Shown(sample.promoPopup->portraitView));
    EXPECT_EQ(sample.promoPopup->landscapeFirst->text(), "Dockside Prize Drop");

    sample.claimCampaignPrizeButton->GetComponent<UI::Button>()->onClick.Invoke();
    LumettaClaimPopup& claim = *sample.claimPopup;
    ASSERT_TRUE(Settle([&] { return Shown(claim.landscapeView); }));
    ASSERT_TRUE(claim._campaignReward);
    // A copy, because the code is still needed after the popup is hidden: it is compared with the
    // popup text, the clipboard and finally the history row.
    const std::string code = claim._campaignReward->redemptionCode;
    EXPECT_EQ(claim.landscapeSecond->text(), code);
    claim.OnRedeemCampaign();
    EXPECT_EQ(Device::ClipboardText(), code);
    claim.Hide();
    // Hiding the claim popup after the prize is won puts the status back at once, with no further
    // fetch to wait for.
    EXPECT_EQ(sample.status(), "No Active Campaign");

    sample.seeCampaignHistoryButton->GetComponent<UI::Button>()->onClick.Invoke();
    ASSERT_TRUE(Settle([&] { return sample.status() == "SUCCESS"; })) << sample.status();
    EXPECT_TRUE(Shown(sample.campaignHistoryRoot));
    std::vector<CampaignHistoryEntry*> rows;
    sample.historyEntryContainer->GetComponentsInChildren<CampaignHistoryEntry>(rows);
    ASSERT_EQ(rows.size(), 1u);  // the template stays hidden
    EXPECT_EQ(rows[0]->redeemCode->text(), code);
    // Only the length is checked, since the time itself differs from run to run.
    EXPECT_EQ(rows[0]->claimTimestamp->text().size(), 19u);
}

TEST_F(LumettaSampleTest, PortraitShowsOnlyThePortraitViews)
{
    SampleDirector& sample = Load();
    // The orientation is set before the fetch, because the fetch is what leads to the promo popup
    // opening and the popup must choose its view by then.
    QuorvaneLumettaSDK::LumettaConnect::instance()->SetOrientation(
        QuorvaneLumettaSDK::LumettaConnect::LumettaPresentationOrientation::Portrait);
    sample.getCampaignButton->GetComponent<UI::Button>()->onClick.Invoke();
    ASSERT_TRUE(Settle([&] { return Shown(sample.promoPopup->portraitView); }));
    EXPECT_FALSE(Shown(sample.promoPopup->landscapeView));
    EXPECT_EQ(sample.promoPopup->portraitSecond->text(),
              "Keep the van safe for a day and win a real prize.");
}

}  // namespace
