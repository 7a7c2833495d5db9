// The advertising service against the mediation stand-in and the stand-in server: the
// targeting section, placements by segment, the rewarded video's wait for its reward with the
// audio ducked meanwhile, the energy refill it pays for, interstitials brought to the main loop,
// and offerwall credits that the server pays once, as the provider reported them.

#include <gtest/gtest.h>

#include <vector>

#include "commerce/AdBoostWidgets.h"
#include "commerce/AdsService.h"
#include "commerce/AdsServiceEditor.h"
#include "data/AdSettings.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "frontend/EnergyIndicator.h"
#include "hud/GameUI.h"
#include "hud/InRunParts.h"
#include "meta/ProfileServerFixture.h"
#include "platform/ads/AdsPlatform.h"
#include "platform/engine/GameObject.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectables.h"
#include "server/EconomyCommands.h"
#include "server/EconomyRules.h"
#include "server/ProfileCommands.h"

namespace
{
using Ads::AdState;
using Ads::AdType;

struct StateLog
{
    std::vector<AdState> states;
    std::vector<std::string> ids;
    void operator()(AdState s, const std::string& id)
    {
        states.push_back(s);
        ids.push_back(id);
    }
};

class AdsServiceTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        // Comes after the base set-up, because it dereferences the fixture's records_ and core_.
        HoldoutServer::EconomyCommands::Install(*records_, *core_);
        FollowFramesOnServerClock();
    }
    void TearDown() override
    {
        // The offerwall test's postback captures the fixture's this pointer, so it must not stay
        // installed once the fixture is gone.
        AdsPlatform::SetCreditPostback({});
        AdsPlatform::Configure(AdsPlatform::Settings{});
        ProfileServerFixture::TearDown();
        // Left for last, so whatever the base tear-down still runs finds the service in place; the
        // next test then begins with none.
        Ads::Service::activeService = nullptr;
    }

    // The profile signed in and the service started on the given provider.
    Ads::AdsService& Start(AdsPlatform::Settings provider)
    {
        // Overwrites any key the caller set, so that the provider's signatures and the server's
        // check with kCallbackKey agree.
        provider.callbackKey = kCallbackKey;
        AdsPlatform::Configure(std::move(provider));
        // Set again on each Start, since the energy test stops its client and starts another
        // within one test.
        profile_ = &StartClient();
        Ads::AdsService::CreateService();
        // The cast tells whether CreateService installed this very kind of service. The check is
        // an EXPECT because a gtest ASSERT cannot stand in a function that returns a value.
        auto* service = dynamic_cast<Ads::AdsService*>(Ads::Service::activeService);
        EXPECT_NE(service, nullptr);
        // Holds the test back until the client has a positive time, so nothing that reckons with
        // the clock starts from zero.
        EXPECT_TRUE(RunUntil([] { return Kv4::TimeHelper::now() > 0; }));
        return *service;
    }
    // Fixes the end time once and runs frames until unscaled time reaches it, so the game's time
    // scale does not stretch or shorten the wait. It stops on the first frame at or past the end,
    // so checks need some margin around timed events.
    void RunSeconds(float seconds)
    {
        const float end = Engine::Time::unscaledTime() + seconds;
        RunUntil([end] { return Engine::Time::unscaledTime() >= end; });
    }
    // Changes the signed-in player's record on the server, then runs half a second so that the
    // client can take in the update before the test reads it. A failed ASSERT here leaves only
    // this helper, without the wait; the calling test goes on.
    void EditRecord(const std::function<void(HoldoutServer::RecordEdit&)>& edit)
    {
        ASSERT_TRUE(records_->EditRecord(user_->uniqueId, edit));
        RunSeconds(0.5f);
    }
    // Reads the gold with an edit that changes nothing and only copies the value out, so the
    // figure is the server's and not the client's copy. It stays 0 if the edit does not run.
    std::int64_t ServerGold()
    {
        std::int64_t gold = 0;
        records_->EditRecord(user_->uniqueId, [&gold](HoldoutServer::RecordEdit& r)
                             { gold = HoldoutServer::EconomyRules::GetInt(r, "profile", "gold"); });
        return gold;
    }

    // One key for both sides: the provider signs its credit notices with it and
    // RecordOfferwallCredit checks them against it.
    static constexpr const char* kCallbackKey = "5e0b1c8a93f24d7e86a1c05b7d3e9f12";
    PlayerProfile* profile_ = nullptr;
};

// Fills the section by hand and calls Read directly, so no client or service is started.
TEST_F(AdsServiceTest, TargetingSectionIsReadAsTheServerSendsIt)
{
    struct Case
    {
        std::int64_t spenderType;
        std::int64_t intersOff;
        std::int64_t active;
        std::int32_t spender;
        bool interstitialsOff;
        bool adsActive;
    };
    // The spender type is held within 0 to 2: 7 is read as 2, -1 as 0, and 1 stays 1.
    // Interstitials are off only for the value 1 here, so the 2 in the first row leaves them on.
    const Case cases[] = {
        {7, 2, 1, 2, false, true},
        {-1, 1, 1, 0, true, true},
        {1, 0, 0, 1, false, false},
    };
    Kv4::DataSection section("monetizedAds", nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spenderType);
        section.Set("spenderType", c.spenderType);
        section.Set("intersOff", c.intersOff);
        section.Set("active", c.active);
        // A new object for each case, so no field can pass by keeping the value of the row before.
        Ads::Targeting t;
        ASSERT_TRUE(t.Read(Kv4::SectionChange::Modified, &section));
        EXPECT_EQ(t.spenderType, c.spender);
        EXPECT_EQ(t.interstitialsOff, c.interstitialsOff);
        EXPECT_EQ(t.adsActive, c.adsActive);
        // A deletion is refused even though the section has the right name and still holds its
        // values.
        EXPECT_FALSE(t.Read(Kv4::SectionChange::Deleted, &section));
    }
    Kv4::DataSection other("profile", nullptr);
    Ads::Targeting t;
    EXPECT_FALSE(t.Read(Kv4::SectionChange::Modified, &other));
}

// The edits build on each other, so their order matters: playerType is still 1 when spenderType
// becomes 1. The same game id resolves to different provider names along the way, as
// RV_ResetEnergy goes from Rewarded_Energy_NoSpend to Rewarded_Energy_Low.
TEST_F(AdsServiceTest, PlacementsFollowTheSegmentsAndASpenderGetsNoInterstitial)
{
    Ads::AdsService& ads = Start({});
    EXPECT_TRUE(ads.IsEnabled());
    EXPECT_EQ(ads.GetCurrentPlacementForID(AdType::RewardedVideo, "RV_ResetEnergy"),
              "Rewarded_Energy_NoSpend");
    // A new player's after-wave interstitial is empty in the tables: none shows.
    EXPECT_FALSE(ads.IsAdPlacementAvailable(AdType::Interstitial, "IS_AfterWave"));
    EXPECT_TRUE(ads.IsAdPlacementAvailable(AdType::RewardedVideo, "RV_ResetEnergy"));
    // An id without a placement counts as capped, so a caller that asks only about the cap does
    // not offer it.
    EXPECT_TRUE(ads.IsAdPlacementCapped(AdType::RewardedVideo, "RV_NoSuchThing"));
    EXPECT_TRUE(ads.AreInterstitialsEnabled());

    // Gives the after-wave interstitial a name first, so that its empty result further down comes
    // from the spender rule and not from the new player's empty entry.
    EditRecord([](HoldoutServer::RecordEdit& r)
               { HoldoutServer::EconomyRules::SetInt(r, "monetizedAds", "playerType", 1); });
    EXPECT_EQ(ads.GetCurrentPlacementForID(AdType::Interstitial, "IS_AfterWave"),
              "Interstitial_AfterWave_Mid");
    EditRecord([](HoldoutServer::RecordEdit& r)
               { HoldoutServer::EconomyRules::SetInt(r, "monetizedAds", "spenderType", 1); });
    // The expectations below hold only while this constant is on, so the test stops here if it is
    // switched off.
    ASSERT_TRUE(Constants::AdsConstants::disableInterstitialsForSpenders());
    EXPECT_FALSE(ads.AreInterstitialsEnabled());
    EXPECT_FALSE(ads.AreBannersEnabled());
    // Spending blanks the interstitial's placement but leaves the rewarded video one, since only
    // interstitials and banners are withheld.
    EXPECT_EQ(ads.GetCurrentPlacementForID(AdType::Interstitial, "IS_AfterWave"), "");
    EXPECT_EQ(ads.GetCurrentPlacementForID(AdType::RewardedVideo, "RV_ResetEnergy"),
              "Rewarded_Energy_Low");

    // A placement that resolves to nothing fails at once through its callback.
    StateLog log;
    ads.OnInterstitialStateChanged().Add(std::ref(log));
    // No frame runs between this call and the checks, so the failure has to arrive inside the
    // call. It carries the game's id, as there is no provider name to give.
    ads.ShowInterstitial("IS_AfterWave");
    EXPECT_EQ(log.states, std::vector<AdState>{AdState::Failed});
    EXPECT_EQ(log.ids, std::vector<std::string>{"IS_AfterWave"});
}

TEST_F(AdsServiceTest, EnergyVideoCountsOnlyWhenItsRewardComesWithinFiveSeconds)
{
    struct Case
    {
        float rewardDelay;
        AdState end;
        bool refilled;
    };
    // The limit lies between the two delays: a reward after 3 seconds ends in Closed and a refill,
    // one after 6 in Failed with the energy left at 2.
    const Case cases[] = {{3.0f, AdState::Closed, true}, {6.0f, AdState::Failed, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rewardDelay);
        AdsPlatform::Settings provider;
        provider.displaySeconds = 2;
        provider.rewardDelaySeconds = c.rewardDelay;
        Ads::AdsService& ads = Start(provider);
        PlayerProfile& profile = *profile_;
        // With each volume at 1, the fade targets return to a known 1.0 once the advert is over.
        profile.masterVolume = profile.musicVolume = profile.sfxVolume = 1;
        AudioController* audio = AudioController::FindOrLoad();
        ASSERT_NE(audio, nullptr);
        // Energy starts at 2, below the maximum, so a refill can be told from no change.
        EditRecord([](HoldoutServer::RecordEdit& r)
                   { HoldoutServer::EconomyRules::SetInt(r, "profile", "energy", 2); });
        ASSERT_EQ(profile.energy, 2);

        StateLog log;
        ads.OnRewardedVideoStateChanged().Add(std::ref(log));
        auto* energy = Engine::GameObject::Create("energy")->AddComponent<FE::EnergyIndicator>();
        // Goes through the indicator's button and not the service, so the refill that follows a
        // counted video is covered too.
        energy->OnResetEnergyByAdButtonPressed();
        EXPECT_EQ(log.states, std::vector<AdState>{AdState::Open});
        EXPECT_EQ(audio->musFadeTarget, 0.0f);
        EXPECT_EQ(audio->sfxFadeTarget, 0.0f);

        // Outlasts both cases: 2 seconds of video and a 6 second delay make 8 at most, which
        // leaves 4 for the service and the server to finish.
        RunSeconds(12);
        EXPECT_EQ(log.states, (std::vector<AdState>{AdState::Open, c.end}));
        EXPECT_EQ(log.ids.back(), "RV_ResetEnergy");
        EXPECT_EQ(audio->musFadeTarget, 1.0f);
        EXPECT_EQ(audio->sfxFadeTarget, 1.0f);
        EXPECT_EQ(profile.energy, c.refilled ? Constants::GameGlobals::maxEnergy : 2);
        // Client and service are both dropped, so the next case's Start makes new ones. The old
        // service was given a reference to log, which ends with this pass of the loop.
        StopClient();
        Ads::Service::activeService = nullptr;
    }
}

TEST_F(AdsServiceTest, InterstitialEventsReachTheInRunScreensOnTheMainLoop)
{
    AdsPlatform::Settings provider;
    // Half a second of loading lets the check straight after LoadInterstitial find nothing ready,
    // and the one a second later find the advert.
    provider.loadSeconds = 0.5f;
    provider.displaySeconds = 1;
    Ads::AdsService& ads = Start(provider);
    // This player type has an after-wave interstitial, Interstitial_AfterWave_Adv; a new player's
    // entry is empty and could not be shown.
    EditRecord([](HoldoutServer::RecordEdit& r)
               { HoldoutServer::EconomyRules::SetInt(r, "monetizedAds", "playerType", 2); });
    // The in-run screens reach the service as the level's UI does.
    FE::InRunAdverts* inRun = FE::InRunAdverts::Source();
    ASSERT_NE(inRun, nullptr);
    std::vector<std::pair<FE::InRunAdverts::AdState, std::string>> seen;
    inRun->SetInterstitialStateCallback([&seen](FE::InRunAdverts::AdState s, const std::string& id)
                                        { seen.emplace_back(s, id); });
    inRun->LoadInterstitial();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(inRun->IsInterstitialAvailable("IS_AfterWave"));
    RunSeconds(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, FE::InRunAdverts::AdState::InterstitialReady);
    ASSERT_TRUE(inRun->AreInterstitialsEnabled());
    ASSERT_TRUE(inRun->IsInterstitialAvailable("IS_AfterWave"));
    inRun->ShowInterstitial("IS_AfterWave");
    // The provider sees the resolved name, while the callbacks below still carry the game's own
    // id, IS_AfterWave.
    EXPECT_EQ(AdsPlatform::Showing(), "Interstitial_AfterWave_Adv");
    // Twice the display time, so both Open and Closed have joined the ready state: three entries
    // in all.
    RunSeconds(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1],
              std::make_pair(FE::InRunAdverts::AdState::Open, std::string("IS_AfterWave")));
    EXPECT_EQ(seen[2],
              std::make_pair(FE::InRunAdverts::AdState::Closed, std::string("IS_AfterWave")));
    // Ready again at once once loaded, without asking the provider; a cleared callback hears
    // nothing.
    inRun->LoadInterstitial();
    RunSeconds(1);
    // Emptied so that the next size counts a single call. No frame runs between that load and the
    // check, so its one entry is an immediate answer.
    seen.clear();
    inRun->LoadInterstitial();
    EXPECT_EQ(seen.size(), 1u);
    // Clearing the callback must also take the handler off the service's event. The handler holds
    // a reference to the local seen, which ends with this test.
    inRun->SetInterstitialStateCallback({});
    EXPECT_TRUE(ads.OnInterstitialStateChanged().empty());
}

TEST_F(AdsServiceTest, OfferwallCreditsArePaidOnceAsTheProviderReportedThem)
{
    AdsPlatform::Settings provider;
    // Two separate credits, so the 50 expected below also shows that they are added up.
    provider.offerwallCredits = {30, 20};
    Ads::AdsService& ads = Start(provider);
    // Plays the provider's direct call to the server: each notice is recorded there with its own
    // signature, apart from the sum the client keeps for itself.
    AdsPlatform::SetCreditPostback(
        [this](const AdsPlatform::CreditNotice& n)
        {
            HoldoutServer::ProfileCommands::RecordOfferwallCredit(
                *records_, kCallbackKey, {n.userId, n.transactionId, n.amount, n.signature});
        });
    ads.ResetOfferwallReward();
    ads.ShowOfferwall(Ads::PlacementID::OW_Default);
    RunSeconds(3);
    // The client keeps its sum under this key. Writing the key directly, as done further down,
    // plays a client that names a figure of its own.
    EXPECT_EQ(Prefs::GetInt("owreward"), 50);
    EXPECT_EQ(ads.GetOfferwallReward(), 50);

    const std::int64_t before = ServerGold();
    // Claims and waits for an answer, whatever it says: a claim that pays nothing is answered as
    // well, so the server's gold has to show the result. The wait also keeps answered alive until
    // the callback has used it.
    const auto claim = [this]
    {
        bool answered = false;
        profile_->ClaimOfferwallReward(std::string(Ads::PlacementID::OW_Default),
                                       [&answered](auto) { answered = true; });
        EXPECT_TRUE(RunUntil([&answered] { return answered; }));
    };
    claim();
    EXPECT_EQ(ServerGold(), before + 50);
    EXPECT_EQ(ads.GetOfferwallReward(), 0);

    // A client that names more, or claims again, gets nothing the provider did not credit.
    Prefs::SetInt("owreward", 80);
    // The 30 and the 20 were used up by the first claim, so naming 80 adds nothing.
    claim();
    EXPECT_EQ(ServerGold(), before + 50);

    // A notice the provider did not sign keeps nothing; one sent again counts once.
    HoldoutServer::ProfileCommands::OfferwallCredit forged{user_->uniqueId, "tx-forged", 500, "00"};
    // The user exists and the transaction id is new, so the signature is what this notice fails
    // on.
    EXPECT_FALSE(
        HoldoutServer::ProfileCommands::RecordOfferwallCredit(*records_, kCallbackKey, forged));
    // Signed over the same user, transaction and amount that the notice carries, as the check
    // needs them to agree.
    HoldoutServer::ProfileCommands::OfferwallCredit real{
        user_->uniqueId, "tx-real", 10,
        AdsPlatform::SignCredit(kCallbackKey, user_->uniqueId, "tx-real", 10)};
    EXPECT_TRUE(
        HoldoutServer::ProfileCommands::RecordOfferwallCredit(*records_, kCallbackKey, real));
    // The signature still fits; the repeated transaction id is what gets it refused.
    EXPECT_FALSE(
        HoldoutServer::ProfileCommands::RecordOfferwallCredit(*records_, kCallbackKey, real));
    // Only the 10 of tx-real is open now, so the total becomes 50 + 10 = 60. The forged 500, or a
    // second count of the 10, would show in that sum.
    Prefs::SetInt("owreward", 10);
    claim();
    EXPECT_EQ(ServerGold(), before + 60);
}

// The in-run modal as the level's UI shows it: it records what it was asked to show.
class RecordingElement : public Engine::Component, public virtual FE::InRunElement
{
public:
    // Show and Hide flip this at once, with no fade between, so isHiding is simply its opposite.
    bool showing = false;
    void Init() override { showing = false; }
    void Show(bool) override { showing = true; }
    void Hide(bool) override { showing = false; }
    bool isShowing() const override { return showing; }
    bool isHiding() const override { return !showing; }
};

// Keeps a copy of the latest context and parameters, each Configure replacing the one before. The
// test reads the texts from it and calls the stored answer actions itself, in place of a player's
// press.
class RecordingModal final : public RecordingElement, public FE::InRunModal
{
public:
    std::string context_;
    FE::ModalParams last;
    void Configure(const std::string& context, const FE::ModalParams& params) override
    {
        context_ = context;
        last = params;
    }
    const std::string& context() const override { return context_; }
};

TEST_F(AdsServiceTest, SimulatedServiceAsksWhetherTheVideoCountsAndANoEndsWithFailed)
{
    Start({});
    Engine::GameObject* root = Engine::GameObject::Create("GameUI");
    const auto child = [root](const char* name)
    {
        Engine::GameObject* c = Engine::GameObject::Create(name);
        c->transform()->SetParent(root->transform());
        return c;
    };
    child("Shade")->AddComponent<RecordingElement>();
    auto* modal = child("Modal")->AddComponent<RecordingModal>();
    child("Busy")->AddComponent<RecordingElement>();
    // Kept inactive while the component is added and its properties are set, so the UI does not
    // become active with its elements still unnamed.
    root->SetActive(false);
    auto* ui = root->AddComponent<FE::GameUI>();
    ui->SetSceneProperty("modalShade", "Shade");
    ui->SetSceneProperty("generalModal", "Modal");
    ui->SetSceneProperty("communicatingModal", "Busy");
    root->SetActive(true);
    ui->SetupStart();

    // Drops the service made by Start, so the cast below can succeed only on one that this
    // CreateService installed.
    Ads::Service::activeService = nullptr;
    Ads::AdsServiceEditor::CreateService();
    auto* editor = dynamic_cast<Ads::AdsServiceEditor*>(Ads::Service::activeService);
    ASSERT_NE(editor, nullptr);
    // With one second of display, the check at 0.1 seconds finds the advert still showing and the
    // one at 1.6 seconds finds the question.
    editor->debugDisplayTimeDelay = 1;
    EXPECT_TRUE(editor->IsAdPlacementAvailable(AdType::RewardedVideo, "RV_ContinueWave"));
    EXPECT_EQ(editor->GetCurrentPlacementForID(AdType::Interstitial, "IS_NoSuchThing"),
              "editor_dummy");
    for (const bool yes : {false, true})
    {
        SCOPED_TRACE(yes);
        StateLog log;
        // The id is kept to remove the handler at the end of the pass. The log ends there too, and
        // the second pass would otherwise still call the first pass's handler.
        const int id = editor->OnRewardedVideoStateChanged().Add(std::ref(log));
        editor->ShowRewardedVideo("RV_ContinueWave");
        RunSeconds(0.1f);
        EXPECT_EQ(log.states, std::vector<AdState>{AdState::Open});
        EXPECT_EQ(modal->context_, "debug show ad");
        EXPECT_EQ(modal->last.message, std::optional<std::string>("Showing Debug Ad"));
        RunSeconds(1.5f);
        // An ASSERT, because the action called next must belong to this question and not to the
        // earlier display dialog.
        ASSERT_EQ(modal->context_, "debug show rewarded ad");
        EXPECT_EQ(modal->last.message, std::optional<std::string>("Successful completion?"));
        // The advert's time is up, yet no end state is reported until the question is answered.
        EXPECT_EQ(log.states, std::vector<AdState>{AdState::Open});
        (yes ? modal->last.onPositveAction : modal->last.onNegativeAction)();
        RunSeconds(0.1f);
        EXPECT_EQ(log.states,
                  (std::vector<AdState>{AdState::Open, yes ? AdState::Closed : AdState::Failed}));
        EXPECT_FALSE(modal->showing);
        editor->OnRewardedVideoStateChanged().Remove(id);
    }
}

// The boost button as the Play screen holds it: its groups, five reward marks and a countdown.
struct BoostButtonParts
{
    Ads::AdBoostButton* button = nullptr;
    Engine::GameObject* active = nullptr;
    Engine::GameObject* inactive = nullptr;
    Engine::GameObject* unavailable = nullptr;
    std::vector<Engine::GameObject*> marks;

    // Builds the children first, since the properties set at the end name them by path, and
    // activates the root only when all of them are set.
    BoostButtonParts()
    {
        Engine::GameObject* root = Engine::GameObject::Create("AdBoost");
        root->SetActive(false);
        root->AddComponent<UI::Image>();
        root->AddComponent<UI::Button>();
        const auto child = [](Engine::GameObject* parent, const char* name)
        {
            Engine::GameObject* c = Engine::GameObject::Create(name);
            c->transform()->SetParent(parent->transform());
            return c;
        };
        active = child(root, "Active");
        inactive = child(root, "Inactive");
        unavailable = child(root, "Unavailable");
        child(inactive, "Time")->AddComponent<UI::Text>();
        std::string rewards;
        // Joins the mark paths with semicolons, Active/Boost0;Active/Boost1 and so on up to
        // Boost4, in the same order as marks, so an index means the same mark in both.
        for (int i = 0; i < 5; ++i)
        {
            const std::string name = "Boost" + std::to_string(i);
            Engine::GameObject* mark = child(active, name.c_str());
            mark->AddComponent<UI::Image>();
            marks.push_back(mark);
            rewards += (i > 0 ? ";Active/" : "Active/") + name;
        }
        button = root->AddComponent<Ads::AdBoostButton>();
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"button", "."},
                                                              {"active", "Active"},
                                                              {"inactive", "Inactive"},
                                                              {"unavailable", "Unavailable"},
                                                              {"timer", "Inactive/Time"},
                                                              {"rewards", rewards}})
        {
            EXPECT_TRUE(button->SetSceneProperty(key, value)) << key;
        }
        root->SetActive(true);
    }
    // Asks the UI button itself, so the answer is whether a press would be taken and not merely
    // which group is showing.
    bool Pressable() const
    {
        return button->gameObject()->GetComponent<UI::Button>()->IsInteractable();
    }
};

TEST_F(AdsServiceTest, BoostButtonClaimsABoostAfterTheVideo)
{
    AdsPlatform::Settings provider;
    provider.displaySeconds = 1;
    Start(provider);
    BoostButtonParts parts;
    // A few frames let the newly activated button bring its groups and marks up to date before
    // they are read.
    RunSeconds(0.1f);
    ASSERT_EQ(profile_->GetMaxAdBoosts(), 3);
    ASSERT_EQ(profile_->GetComputedAdBoostCount(), 3);
    EXPECT_TRUE(parts.active->activeSelf());
    EXPECT_FALSE(parts.inactive->activeSelf());
    EXPECT_TRUE(parts.Pressable());
    // Three marks for a stock of three; the fourth is hidden and the walk stops there.
    EXPECT_TRUE(parts.marks[2]->activeSelf());
    EXPECT_FALSE(parts.marks[3]->activeSelf());

    const std::int64_t cash = profile_->cash;
    parts.button->OnClick();
    EXPECT_TRUE(parts.button->processing());
    // Covers the one-second video and leaves a second for the claim to be answered.
    RunSeconds(2);
    EXPECT_FALSE(parts.button->processing());
    // A claim after a video pays adReward; the choice without an advert, in the next test, pays
    // reward.
    EXPECT_EQ(profile_->cash, cash + profile_->GetCurrentAdBoostDef()->adReward);
    EXPECT_EQ(profile_->GetComputedAdBoostCount(), 2);
    parts.button->RefreshView();
    // With two of three boosts left, the third mark at index 2 takes the unavailable colour and
    // the second at index 1 keeps the available one.
    EXPECT_EQ(parts.marks[2]->GetComponent<UI::Image>()->color(),
              parts.button->rewardUnavailableColor);
    EXPECT_EQ(parts.marks[1]->GetComponent<UI::Image>()->color(),
              parts.button->rewardAvailableColor);

    // With the stock spent the countdown shows; without a video nothing does.
    EditRecord(
        [this](HoldoutServer::RecordEdit& r)
        {
            HoldoutServer::EconomyRules::SetInt(r, "profile", "adBoosts", 0);
            // Stamped with the server's present time, so the wait for the next boost has only just
            // begun when the view is refreshed.
            HoldoutServer::EconomyRules::SetInt(r, "profile", "lastAdBoostTs", core_->NowMs());
        });
    parts.button->RefreshView();
    EXPECT_TRUE(parts.inactive->activeSelf());
    EXPECT_FALSE(parts.active->activeSelf());
    EXPECT_FALSE(parts.Pressable());
    AdsPlatform::Settings none;
    none.rewardedAvailable = false;
    // Changes the provider under the running service, so the next refresh meets the same profile
    // and stock with no video on offer.
    AdsPlatform::Configure(none);
    parts.button->RefreshView();
    EXPECT_FALSE(parts.inactive->activeSelf());
    EXPECT_FALSE(parts.active->activeSelf());
    EXPECT_FALSE(parts.unavailable->activeSelf());
}

TEST_F(AdsServiceTest, PickupsAppearForTheStockAndAChoiceWithoutAnAdvertClaimsTheSmallReward)
{
    Start({});
    Engine::GameObject* root = Engine::GameObject::Create("Pickups");
    root->SetActive(false);
    Engine::GameObject* pickup = Engine::GameObject::Create("Template");
    pickup->transform()->SetParent(root->transform());
    // Inactive in its own right, so activating the root later does not bring the template itself
    // to life.
    pickup->SetActive(false);
    pickup->AddComponent<Ads::AdBoostInstanceButton>();
    std::string pivots;
    for (int i = 0; i < 5; ++i)
    {
        const std::string name = "Pivot" + std::to_string(i);
        Engine::GameObject::Create(name)->transform()->SetParent(root->transform());
        pivots += (i > 0 ? ";" : "") + name;
    }
    auto* manager = root->AddComponent<Ads::AdBoostInstanceManager>();
    ASSERT_TRUE(manager->SetSceneProperty("pickup", "Template"));
    ASSERT_TRUE(manager->SetSceneProperty("pivots", pivots));
    root->SetActive(true);
    RunSeconds(4);
    std::vector<int> placed;
    // Counts the children pivot by pivot, which shows that the three pickups went to the first
    // three pivots, one each, and not merely that there are three.
    for (const auto& pivot : manager->pivots)
    {
        placed.push_back(static_cast<int>(pivot->transform()->childCount()));
    }
    EXPECT_EQ(placed, (std::vector<int>{1, 1, 1, 0, 0}));

    Engine::GameObject* popupObject = Engine::GameObject::Create("Choice");
    auto* choice = popupObject->AddComponent<Ads::AdBoostInstancePopup>();
    std::vector<bool> completed;
    // Each call is kept, so the comparison with a single true also fails if the callback comes
    // twice.
    choice->Configure(nullptr, [&completed](bool ok) { completed.push_back(ok); });
    const std::int64_t cash = profile_->cash;
    // The choice without an advert: no video has to run, so half a second is enough for the claim
    // to be answered.
    choice->Process(false, false);
    RunSeconds(0.5f);
    EXPECT_EQ(completed, std::vector<bool>{true});
    EXPECT_EQ(profile_->cash, cash + profile_->GetCurrentAdBoostDef()->reward);
}

}  // namespace
