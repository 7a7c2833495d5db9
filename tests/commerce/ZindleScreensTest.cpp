// The Zindle prize feature in the shipped menu scene, against the stand-in game server and the
// stand-in prize service over HTTPS: the prize button's walk through Start, Active, Claim and
// Redeem, the history reached from the options screen, the timer texts, and the prize service
// stopped mid-campaign.

#include <gtest/gtest.h>

#include <chrono>

#include "commerce/LumettaConnectBase.h"
#include "commerce/ZindleHelper.h"
#include "commerce/ZindleScreens.h"
#include "data/GameGlobals.h"
#include "frontend/CoreFixture.h"
#include "frontend/UIController.h"
#include "frontend/UIOptionsScreen.h"
#include "platform/device/Device.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "server/DatasetService.h"
#include "server/PrizeService.h"
#include "support/SettleOnWallClock.h"

namespace
{
using Ostrel::UIComponent::UIController;
using QuorvaneLumettaSDK::LumettaConnectBase;

// Joins two servers: the game server from CoreFixture, which holds the player's record, and the
// prize service behind prizeHost_. The tests press buttons by scene path and read texts and states
// back. Waits on the game server use RunUntil; waits on an HTTPS answer use Settle, which goes by
// the wall clock.
class ZindleScreensTest : public TestSupport::CoreFixture
{
protected:
    void SetUp() override
    {
        // The base set-up must come first, since core_ is used further down.
        CoreFixture::SetUp();
        RegisterPrizeComponentTypes();
        FE::Core::Templates templates;
        // These are factories, not objects: FE::Core is handed the functions that build the text
        // and game data holders. Both holders are marked to survive scene loads, so they outlive
        // the change to the main scene.
        templates.textService = []
        {
            Engine::GameObject* object = Engine::GameObject::Create("TextBible");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<TextBible>(
                std::vector<std::string>{"general_text", "endless_text", "zindle_text"},
                std::vector<std::string>{"en-GB"});
        };
        templates.gameData = []
        {
            Engine::GameObject* object = Engine::GameObject::Create("GameData");
            Engine::DontDestroyOnLoad(object);
            object->AddComponent<PlayerProfile>()->SetEnabled(false);
            object->AddComponent<GameData>();
        };
        FE::Core::SetTemplates(std::move(templates));
        ASSERT_TRUE(prizeHost_.Start());
        // The host's address is read only after Start has succeeded, and both the service and the
        // client override are given it before any scene can fetch.
        prizes_.SetPublicBase(prizeHost_.url());
        // When the game server awards a prize, it comes from the same PrizeService the client asks
        // for its history. That is why the code in the player's record and the code in the history
        // can be compared for equality later.
        core_->SetPrizeAwarder([this](const std::string& user, const std::string& id)
                               { return prizes_.Award(user, id); });
        LumettaConnectBase::serviceOverride =
            LumettaConnectBase::Service{prizeHost_.url(), prizeHost_.url(), {}, prizeHost_.caPem()};
        Device::ClearOpenedURLs();
    }
    // Puts back the process-wide values the tests change: LoadMenu clears firstLoad and the
    // options test clears zindleHideHistoryIfEmpty. Without this they would carry over into the
    // next test.
    void TearDown() override
    {
        UIController::firstLoad = true;
        Constants::GameGlobals::zindleHideHistoryIfEmpty = true;
        LumettaConnectBase::serviceOverride.reset();
        Device::ClearOpenedURLs();
        CoreFixture::TearDown();
        prizeHost_.Stop();
    }

    static bool Settle(const std::function<bool()>& done)
    {
        return TestSupport::SettleOnWallClock(done);
    }
    // The menu as the boot loads it, with the prize feature's first fetch done.
    void LoadMenu()
    {
        UIController::firstLoad = false;
        StartServices(false);
        Engine::SceneManager::LoadScene(std::string(FE::Core::MAIN_SCENE));
        // The profile comes from the game server and is waited for first; the helper's ready flag
        // depends on the prize service's answer. The extra frame at the end lets the screens take
        // up the result before a test looks at them.
        ASSERT_TRUE(RunUntil([] { return PlayerProfile::initialized; }));
        ASSERT_TRUE(
            Settle([] { return ZindleHelper::instance() && ZindleHelper::instance()->ready; }));
        Engine::World::Step();
    }
    // Runs the helper's fetch again and waits for its callback. The callback comes after a failed
    // fetch too, which the test with the stopped service relies on.
    void SyncAgain()
    {
        bool done = false;
        ZindleHelper::instance()->Sync([&done] { done = true; });
        ASSERT_TRUE(Settle([&done] { return done; }));
    }
    // Looks below the menu's own transform and finds hidden objects as well. An unknown path is
    // reported by name, but Shown, Text and Tap use the result directly, so they need a path that
    // exists.
    static Engine::GameObject* Find(const std::string& path)
    {
        const UIController* menu = UIController::instance();
        Engine::Transform* found = menu != nullptr ? menu->transform()->Find(path) : nullptr;
        EXPECT_NE(found, nullptr) << path;
        return found != nullptr ? found->gameObject() : nullptr;
    }
    static bool Shown(const std::string& path) { return Find(path)->activeInHierarchy(); }
    static std::string Text(const std::string& path)
    {
        return Find(path)->GetComponent<UI::Text>()->text();
    }
    static void Tap(const std::string& path)
    {
        Find(path)->GetComponent<UI::Button>()->onClick.Invoke();
    }
    // Which of the button's four state objects shows.
    static std::string ButtonState()
    {
        // States that show together are joined, for example "Start+Active", so comparing with a
        // single name also proves that the other three are hidden.
        std::string shown;
        for (const char* state : {"Start", "Active", "Claim", "Redeem"})
        {
            if (Shown(std::string(kButton) + state))
            {
                shown += shown.empty() ? state : std::string("+") + state;
            }
        }
        return shown.empty() ? "none" : shown;
    }
    // True only while the popup is the menu's active one. A popup that exists in the scene but is
    // closed, or has given way to another, gives false.
    template <class T>
    static bool PopupShows()
    {
        const UIController* menu = UIController::instance();
        const T* popup = menu->FindPopup<T>();
        return popup != nullptr && menu->activePopup() == popup;
    }
    // Writes a completion time of 1, far in the past, into the server's record, so the countdown
    // is over without waiting for it. The change counts only once the client's profile has
    // received it, and one more frame lets the screens react.
    void CompleteOnServer()
    {
        const std::string uid = PlayerProfile::instance()->publicID();
        ASSERT_TRUE(
            records_->EditRecord(uid, [](HoldoutServer::RecordEdit& r)
                                 { r.Set("profile", "zindleCompletionTs", Json::Value(1)); }));
        ASSERT_TRUE(
            RunUntil([] { return PlayerProfile::instance()->IsActiveZindleCampaignComplete(); }));
        Engine::World::Step();
    }

    // Ends in a slash so that a state name can be appended, as in
    // "Screens/Play/Panel/Zindle/Claim".
    static constexpr const char* kButton = "Screens/Play/Panel/Zindle/";
    // Declared before prizeHost_, which is built on it and is therefore destroyed first.
    HoldoutServer::PrizeService prizes_{Prizes::Settings::LoadDefault()};
    HoldoutServer::PrizeHost prizeHost_{prizes_};
};

TEST_F(ZindleScreensTest, TheButtonWalksStartActiveClaimAndRedeem)
{
    LoadMenu();
    ASSERT_EQ(ButtonState(), "Start");

    // Start: the promo popup offers the campaign; activating it starts the countdown.
    Tap(std::string(kButton) + "Start");
    // The promo popup opens within the press, from data already fetched, so no wait is needed. The
    // box picture is a separate download and may come later.
    ASSERT_TRUE(PopupShows<ZindlePromoPopup>());
    EXPECT_EQ(Text("Popups/ZindlePromo/Panel/Name"), "Dockside Prize Drop");
    EXPECT_TRUE(Shown("Popups/ZindlePromo/Panel/Offer"));
    EXPECT_TRUE(Settle([] { return bool(ZindleHelper::instance()->boxImage); }));
    Tap("Popups/ZindlePromo/Panel/Offer/Activate");
    ASSERT_TRUE(RunUntil([] { return PlayerProfile::instance()->IsZindleCampaignActive(); }));
    Engine::World::Step();
    EXPECT_TRUE(Shown("Popups/ZindlePromo/Panel/Running"));
    EXPECT_EQ(ButtonState(), "Active");
    // A day to go: the ring's text reads the hours and minutes.
    EXPECT_NE(Text(std::string(kButton) + "Active/Timer").find("<color=#999999>:</color>"),
              std::string::npos);

    // The countdown ends on the server: the running promo closes itself, the button turns.
    CompleteOnServer();
    // No wait is needed here: the frame run at the end of CompleteOnServer is enough for the popup
    // to close and the button to change.
    EXPECT_FALSE(PopupShows<ZindlePromoPopup>());
    EXPECT_EQ(ButtonState(), "Claim");

    // Claim: the claim popup shows the code the server's record holds.
    Tap(std::string(kButton) + "Claim");
    // Unlike the promo, this popup is waited for, because the code it shows must first be in the
    // player's record.
    ASSERT_TRUE(RunUntil([] { return PopupShows<ZindleClaimPopup>(); }));
    const PlayerProfile::ZindleCampaign* won =
        PlayerProfile::instance()->GetZindleCampaign("zindle_docks_01");
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(Text("Popups/ZindleClaim/Panel/Code"), won->redemptionCode);
    EXPECT_FALSE(won->redemptionCode.empty());
    // The button turns to Redeem as soon as the code is held, while the claim popup is still open.
    EXPECT_EQ(ButtonState(), "Redeem");

    // Redeem: the code goes to the clipboard and the address opens.
    const std::string code = won->redemptionCode;
    // The code was copied before this press, and the campaign is looked up again by its name
    // afterwards, so nothing depends on the won pointer once the redemption has changed the
    // profile.
    Tap("Popups/ZindleClaim/Panel/Redeem");
    ASSERT_TRUE(RunUntil([] { return !PopupShows<ZindleClaimPopup>(); }));
    EXPECT_TRUE(PlayerProfile::instance()->GetZindleCampaign("zindle_docks_01")->redeemed);
    EXPECT_EQ(Device::ClipboardText(), code);
    // Compares the whole list, so it also proves that the address was opened exactly once.
    EXPECT_EQ(Device::OpenedURLs(), std::vector<std::string>{"https://prizes.example.com/redeem"});
    EXPECT_FALSE(PlayerProfile::instance()->HaveUnredeemedZindleLoot());
    EXPECT_FALSE(PlayerProfile::instance()->inZindleCampaign()) << "the redemption ends it";

    // The fetch after the redemption: the prize is in the service's history, and the campaign
    // is offered no more.
    ASSERT_TRUE(Settle([] { return ZindleHelper::instance()->historyCount() == 1; }));
    // The history comes from the prize service and the code from the game server's record; equal
    // codes show that one single award reached both.
    EXPECT_EQ((*ZindleHelper::instance()->history())[0]->redemptionCode, code);
    Engine::World::Step();
    EXPECT_EQ(ButtonState(), "none");
}

TEST_F(ZindleScreensTest, TheOptionsScreenOpensThePrizeHistoryAndItsRedeemPopup)
{
    LoadMenu();
    // With the setting on, an empty history would hide the button. It is turned off before the
    // options screen opens, so the button can be seen in its disabled state.
    Constants::GameGlobals::zindleHideHistoryIfEmpty = false;
    UIController& menu = *UIController::instance();
    // The press only starts the change of screen, so the state is waited for before the button is
    // examined.
    menu.NavPressed(UIController::NavState::Options);
    ASSERT_TRUE(
        RunUntil([&menu] { return menu.currentState() == UIController::NavState::Options; }));
    Engine::World::Step();
    // No past prize: shown (the setting says so) but not pressable.
    const std::string button = "Screens/Options/Panel/PrizeHistory";
    EXPECT_TRUE(Shown(button));
    EXPECT_FALSE(Find(button)->GetComponent<UI::Button>()->IsInteractable());

    // A prize the service gave this player shows up with the next fetch.
    bool claimed = false;
    // Claims straight from the prize service, past the button and the game server. The service
    // then has a history entry the helper has not seen, and the fetch that follows is what brings
    // it to the screen.
    QuorvaneLumettaSDK::LumettaConnect::instance()->ClaimCampaignPrize(
        ZindleHelper::UserID(), ZindleHelper::instance()->_activeCampaign,
        [&claimed](QuorvaneLumettaSDK::RewardPtr reward,
                   QuorvaneLumettaSDK::LumettaConnect::LumettaConnectError, const std::string&)
        { claimed = reward != nullptr; });
    // The claim must have been answered before the new fetch starts, or the history could come
    // back without the prize.
    ASSERT_TRUE(Settle([&claimed] { return claimed; }));
    SyncAgain();
    Engine::World::Step();
    ASSERT_TRUE(Find(button)->GetComponent<UI::Button>()->IsInteractable());
    Tap(button);
    ASSERT_TRUE(PopupShows<ZindleHistoryPopup>());
    const std::string row = "Popups/ZindleHistory/Panel/Rows/";
    // Drops the trailing slash to reach the container itself: ".../Panel/Rows/" becomes
    // ".../Panel/Rows".
    Engine::Transform* rows = Find(row.substr(0, row.size() - 1))->transform();
    std::vector<Engine::GameObject*> active;
    for (std::size_t i = 0; i < rows->childCount(); ++i)
    {
        // Children that are switched off are not rows on show, so only active ones are counted:
        // one prize, one row.
        if (rows->GetChild(i)->gameObject()->activeSelf())
        {
            active.push_back(rows->GetChild(i)->gameObject());
        }
    }
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->GetComponent<ZindleHistoryEntry>()->campaignName->text(),
              "Dockside Prize Drop");

    // A row opens its redeem popup; its button copies the code and opens the address.
    active[0]->GetComponent<UI::Button>()->onClick.Invoke();
    ASSERT_TRUE(PopupShows<ZindleHistoryRedeemPopup>());
    const std::string code = (*ZindleHelper::instance()->history())[0]->redemptionCode;
    EXPECT_EQ(Text("Popups/ZindleHistoryRedeem/Panel/Code"), code);
    // The prize picture shows only once it is loaded, so it gets a wait, while the code text is
    // there at once.
    EXPECT_TRUE(Settle([] { return Shown("Popups/ZindleHistoryRedeem/Panel/Prize"); }));
    Tap("Popups/ZindleHistoryRedeem/Panel/Redeem");
    EXPECT_EQ(Device::ClipboardText(), code);
    EXPECT_EQ(Device::OpenedURLs(), std::vector<std::string>{"https://prizes.example.com/redeem"});
    EXPECT_TRUE(PopupShows<ZindleHistoryRedeemPopup>()) << "the popup stays open";

    // Closing it comes back to the list a frame later.
    Tap("Popups/ZindleHistoryRedeem/Panel/Close");
    ASSERT_TRUE(RunUntil([] { return PopupShows<ZindleHistoryPopup>(); }));
}

TEST_F(ZindleScreensTest, TheServiceStoppedMidCampaignLosesNothingAndTheCampaignGoesOn)
{
    LoadMenu();
    Tap(std::string(kButton) + "Start");
    Tap("Popups/ZindlePromo/Panel/Offer/Activate");
    ASSERT_TRUE(RunUntil([] { return PlayerProfile::instance()->IsZindleCampaignActive(); }));
    // Closes the promo, so the rest of the test starts from the bare menu.
    UIController::instance()->HidePopup();

    // Only the host stops. The prizes_ object lives on, so the service has its campaigns and
    // awards when the host starts again.
    prizeHost_.Stop();
    SyncAgain();
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Error,
                                  "LumettaConnect: Failed to get campaign. Error -> NetworkError"));
    // The failed fetch clears the helper's campaign, which makes the next check meaningful: the
    // button must take its state from the player's profile alone.
    EXPECT_TRUE(ZindleHelper::instance()->campaignID().empty());
    // The running campaign is the game server's: the button still counts down.
    Engine::World::Step();
    EXPECT_EQ(ButtonState(), "Active");
    EXPECT_TRUE(PlayerProfile::instance()->IsZindleCampaignActive());

    // The client override still holds the address from SetUp, so the fetch below succeeds only
    // because the host comes back at that same address.
    ASSERT_TRUE(prizeHost_.Start());
    SyncAgain();
    EXPECT_EQ(ZindleHelper::instance()->campaignID(), "zindle_docks_01");
    // From here the usual path must work as if there had been no outage: completion, claim, then a
    // code to redeem.
    CompleteOnServer();
    EXPECT_EQ(ButtonState(), "Claim");
    Tap(std::string(kButton) + "Claim");
    ASSERT_TRUE(RunUntil([] { return PopupShows<ZindleClaimPopup>(); }));
    EXPECT_EQ(ButtonState(), "Redeem");
}

TEST(ZindleTimerText, HoursAndMinutesWithAGreyColonAndARingOncePerMinute)
{
    using namespace std::chrono;
    // The text drops the seconds and wraps the hours at 24: 26 hours reads 02 and 00. The ring
    // uses only the seconds within the minute: 1:05:20 leaves 20, so 1 - 20/60, about 0.67, and 59
    // seconds leave 1/60. A whole minute gives a full ring, and a time already past counts as
    // zero, so -5 ms reads 00 and 00 with a full ring.
    const struct
    {
        milliseconds left;
        const char* text;
        float fill;
    } cases[] = {
        {hours(1) + minutes(5) + seconds(20), "01<color=#999999>:</color>05", 1.0f - 20.0f / 60},
        {hours(26), "02<color=#999999>:</color>00", 1.0f},
        {seconds(59), "00<color=#999999>:</color>00", 1.0f - 59.0f / 60},
        {milliseconds(-5), "00<color=#999999>:</color>00", 1.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ZindleTimerText(c.left), c.text);
        EXPECT_FLOAT_EQ(ZindleRingFill(c.left), c.fill);
    }
}

}  // namespace
