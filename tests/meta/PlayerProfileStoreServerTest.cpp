// The store against the stand-in server and the billing stand-in: buying a store item with
// "buy sku" and its cool-down, a real-money purchase from begin to the granted goods, forged and
// reused receipts, and the purchase queue across a kill and a restart.

#include <gtest/gtest.h>

#include <string>

#include "commerce/IAP.h"
#include "data/Constants.h"
#include "data/GameData.h"
#include "data/Skus.h"
#include "frontend/SkuGrid.h"
#include "frontend/UIStoreScreen.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/billing/Billing.h"
#include "platform/engine/GameObject.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/RichText.h"
#include "server/DatasetService.h"
#include "server/EconomyTables.h"
#include "server/StoreCommands.h"
#include "services/Dataset.h"
#include "support/ConsoleRecorder.h"

namespace
{
using HoldoutServer::RecordEdit;
// Given both to the server's store commands and to the billing side, so that receipts made by
// billing pass the server's check. A forged receipt can be signed with another key.
constexpr const char* kKey = "test-receipt-key";

// Runs purchases through the whole chain: the profile, the purchase client, the billing side and
// the server's store commands. StartStore builds a client and may be called again after
// StopClient, which acts as a restart: the records, the preferences and the billing state stay,
// while the profile and the purchase client are new. The helpers either go through the profile, as
// a player would, or send the begin and finish commands directly, so that a test can choose the
// receipt.
class PlayerProfileStoreServerTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        // The server's clock includes jumpMs_, which lets a test pass a cool-down without running
        // an hour of frames.
        FollowFramesOnServerClock();
        auto context = std::make_shared<HoldoutServer::EconomyRules::Context>();
        context->tables = HoldoutServer::EconomyTables::Load();
        context->core = core_.get();
        HoldoutServer::StoreCommands::Install(*records_, context, kKey);
        Billing::Settings billing;
        billing.receiptKey = kKey;
        // These are the two products that the tests pay real money for.
        billing.Set("product.gold_pack_small", "1.99 | USD | $1.99 | Pouch | 100 gold");
        billing.Set("product.remove_ads.noads", "2.99 | USD | $2.99 | No ads | no adverts");
        Billing::Configure(billing);
        // A simulated kill sets a flag and leaves the test process running. BuyIAP watches the
        // flag, because a killed purchase may not call back.
        Billing::SetKillHandler([this] { killed_ = true; });
    }
    void TearDown() override
    {
        // Billing's settings and handler are static and the handler holds this fixture, so both
        // are put back before the fixture goes away.
        Billing::SetKillHandler({});
        Billing::Configure(Billing::Settings::LoadDefault());
        ProfileServerFixture::TearDown();
    }

    // The profile with the purchase client beside the game data, its prices fetched.
    PlayerProfile& StartStore()
    {
        // StartClient must come first because it creates services_ and sets user_, which the
        // purchase client needs. Each start gives iap_ a new object; the one from before
        // StopClient must not be used.
        PlayerProfile& p = StartClient();
        services_->AddComponent<GameData>();
        iap_ = services_->AddComponent<Kv4::IAP>();
        iap_->SetUserData(user_);
        std::vector<Constants::StoreSkuPtr> catalogue;
        // The catalogue holds just the items paid with real money. Items priced in gold or given
        // for an advert go through "buy sku" instead.
        for (const auto& sku : Constants::Currencies::FindSKUs(Constants::PaymentModel::IAP))
        {
            catalogue.push_back(sku->sku());
        }
        iap_->Init(catalogue);
        EXPECT_TRUE(RunUntil([this] { return iap_->Ready(); }));
        return p;
    }

    static Constants::CurrencySKUPtr Sku(std::string_view id)
    {
        return Constants::Currencies::FindSKU(id);
    }

    // The three ends of a purchase differ here: success has done set and no error, a cancellation
    // also sets cancelled, and a failure carries an error. After a kill, done may still be false.
    struct Bought
    {
        bool done = false;
        bool cancelled = false;
        std::optional<std::string> error;
    };
    Bought BuyIAP(PlayerProfile& p, std::string_view sku)
    {
        Bought out;
        p.BuyIAP(Sku(sku), nullptr,
                 [&](const auto&, bool cancelled, const std::optional<std::string>& error)
                 {
                     out.done = true;
                     out.cancelled = cancelled;
                     out.error = error;
                 });
        // Ends on a kill as well as on the callback, since waiting for the callback alone would
        // run into the time limit.
        EXPECT_TRUE(RunUntil([&] { return out.done || killed_; }));
        return out;
    }
    std::string BuySku(PlayerProfile& p, std::string_view sku)
    {
        // An empty string means success, so an optional is needed to tell that answer from no
        // answer at all.
        std::optional<std::string> result;
        p.BuySKU(Sku(sku), [&](const std::string& e) { result = e; });
        EXPECT_TRUE(RunUntil([&] { return result.has_value(); }));
        return result.value_or("no answer");
    }
    // A finish sent by hand with a receipt of the test's making; the command's error text.
    std::string Finish(const std::string& evid, const std::string& sku, const std::string& receipt)
    {
        std::optional<std::string> error;
        // Sent straight to the server, past the purchase client and its queue, so that the receipt
        // alone decides the outcome. The price and currency are those of the small gold pack.
        user_->Execute(
            "kv4 iap finish",
            [&](Kv4::Json& json)
            {
                json.Name("evid").Value(evid);
                json.Name("sku").Value(sku);
                json.Name("receipt").Value(receipt);
                json.Name("price").Value(1.99);
                json.Name("currency").Value("USD");
                json.Name("subscription").Value(0);
                json.Name("payload").Value("");
            },
            [&](const std::string& e, const auto&, const auto&) { error = e; });
        EXPECT_TRUE(RunUntil([&] { return error.has_value(); }));
        return error.value_or("no answer");
    }
    std::string Begin(const std::string& sku)
    {
        // Opens a purchase on the server without any payment. The returned evid names it in the
        // later finish and in the receipt's payload; a reply without one gives an empty string.
        std::string evid;
        bool done = false;
        user_->Execute(
            "kv4 iap begin", [&](Kv4::Json& json) { json.Name("sku").Value(sku); },
            [&](const std::string&, const Kv4::Dataset::ResultMap& reply, const auto&)
            {
                done = true;
                if (const auto it = reply.find("evid"); it != reply.end())
                {
                    evid = std::string(it->second.Text());
                }
            });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return evid;
    }
    std::string PayloadFor(PlayerProfile& p, const std::string& evid) const
    {
        // The payload ties a receipt to one player and one purchase. For player 1234567 and evid
        // e1 it reads "1234567:abc:e1"; the forged cases replace the first or the last part.
        return p.publicID() + ":abc:" + evid;
    }

    // Owned by the services object and valid from StartStore until StopClient.
    Kv4::IAP* iap_ = nullptr;
    bool killed_ = false;
};

// ---- buy sku -------------------------------------------------------------------------------

TEST_F(PlayerProfileStoreServerTest, FreeCashItemPaysOnceThenCoolsDown)
{
    PlayerProfile& p = StartStore();
    const std::int64_t cash = p.cash;
    const Constants::CurrencySKU& item = *Sku("cash_free_ad");
    EXPECT_FALSE(p.IsSkuCoolingDown(item));

    EXPECT_EQ(BuySku(p, "cash_free_ad"), "");
    EXPECT_EQ(p.cash, cash + item.amount());
    EXPECT_TRUE(p.IsSkuCoolingDown(item));
    const auto left = p.GetSkuCoolDownTimeLeft(item);
    // The cool-down is one hour. Some server time may pass before the reading, so the test accepts
    // anything above 59 minutes and up to 60.
    EXPECT_GT(left, std::chrono::minutes(59));
    EXPECT_LE(left, std::chrono::minutes(60));

    EXPECT_EQ(BuySku(p, "cash_free_ad"), HoldoutServer::StoreCommands::kErrCoolingDown);
    EXPECT_EQ(p.cash, cash + item.amount());

    // Moves the server's clock 3,601,000 ms ahead, one second past the hour of 3600 seconds, so
    // the item can be claimed again.
    jumpMs_ = 3601 * 1000;
    EXPECT_EQ(BuySku(p, "cash_free_ad"), "");
    EXPECT_EQ(p.cash, cash + 2 * item.amount());
}

TEST_F(PlayerProfileStoreServerTest, GoldCashPackTakesItsPriceOrIsRefused)
{
    PlayerProfile& p = StartStore();
    // The pack costs 50 gold, so 60 pays for it once and leaves 10, which is too little for a
    // second. The short run that follows lets the client receive the 60 before it buys.
    ASSERT_TRUE(records_->EditRecord(p.publicID(), [](RecordEdit& r)
                                     { r.Set("profile", "gold", Json::Value(60)); }));
    RunFor(1);
    const std::int64_t cash = p.cash;
    EXPECT_EQ(BuySku(p, "cash_pack_small"), "");
    EXPECT_EQ(p.gold, 10);
    EXPECT_EQ(p.cash, cash + 5000);
    EXPECT_FALSE(p.CanAffordSku(*Sku("cash_pack_small")));
    EXPECT_EQ(BuySku(p, "cash_pack_small"), HoldoutServer::StoreCommands::kErrCannotAfford);
    EXPECT_EQ(p.gold, 10);
    // Real-money items are not sold for a currency.
    EXPECT_EQ(BuySku(p, "gold_pack_small"), HoldoutServer::StoreCommands::kErrUnknownSku);
}

TEST_F(PlayerProfileStoreServerTest, NoGadgetIsForSale)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    const std::int64_t cash = p.cash;
    const Constants::CommodityPtr turret = Constants::FetchCommodity("gadget_turret");
    // The gadget must exist in the tables, so that the refusal means it is not sold and not that
    // its id is unknown.
    ASSERT_TRUE(turret);
    std::optional<std::string> error;
    p.UnlockGadget(*turret, true, [&](const std::string& e) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, HoldoutServer::StoreCommands::kErrNotForSale);
    EXPECT_EQ(p.gold, gold);
    EXPECT_EQ(p.cash, cash);
}

// ---- real-money purchases -------------------------------------------------------------------

TEST_F(PlayerProfileStoreServerTest, GoldPackArrivesOnceAndTheQueueEmpties)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    const Bought bought = BuyIAP(p, "gold_pack_small");
    EXPECT_FALSE(bought.cancelled);
    EXPECT_FALSE(bought.error.has_value()) << *bought.error;
    EXPECT_EQ(p.gold, gold + 100);
    ASSERT_EQ(p.IAPHistoryEntries.size(), 1u);
    EXPECT_EQ(p.IAPHistoryEntries.begin()->second.sku, "gold_pack_small");
    // The queue of open purchases is kept in this preference. It must be empty once the goods are
    // granted, or the next start would take the purchase up again.
    EXPECT_EQ(Prefs::GetString("iap:evids"), "");
    EXPECT_FALSE(p.PurchasingIAP);

    // The same receipt sent again grants nothing more.
    ASSERT_EQ(Billing::Receipts().size(), 1u);
    // One payment was made, so the first receipt is that purchase's own. Repeating the finish with
    // the same evid is answered as a success, yet the gold stays at one grant.
    const auto receipt = iap_->DecomposeReceipt(Billing::Receipts()[0]);
    EXPECT_EQ(Finish(receipt->EVID(), "gold_pack_small", receipt->RawData()), "");
    RunFor(1);
    EXPECT_EQ(p.gold, gold + 100);
}

TEST_F(PlayerProfileStoreServerTest, ForgedReceiptsGrantNothingAndAreLogged)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    struct Case
    {
        const char* what;
        std::string key;
        std::string product;
        bool otherPlayer;
        bool otherPurchase;
    };
    // Each case spoils one thing and keeps the rest valid: the key, the player in the payload, the
    // purchase in the payload, or the product. A refusal can therefore be put down to that one
    // check.
    const Case cases[] = {
        {"wrong key", "not-the-key", "gold_pack_small", false, false},
        {"another player's", kKey, "gold_pack_small", true, false},
        {"another purchase's", kKey, "gold_pack_small", false, true},
        {"another product", kKey, "gold_pack_large", false, false},
    };
    int order = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string evid = Begin("gold_pack_small");
        ASSERT_FALSE(evid.empty());
        // The evid sent with the finish is the real one in each case; what is false is inside the
        // receipt.
        const std::string payload = c.otherPlayer     ? "1234567:abc:" + evid
                                    : c.otherPurchase ? PayloadFor(p, "0123456789abcdef")
                                                      : PayloadFor(p, evid);
        // Each receipt gets its own order number, so that no case is affected by an order seen in
        // an earlier one.
        const std::string receipt = Billing::MakeReceipt(
            c.key, {"GPA.forged-" + std::to_string(++order), c.product, payload, 1, false});
        // A new recorder for each case means that a warning logged for an earlier case cannot
        // satisfy this one.
        TestSupport::ConsoleRecorder console;
        EXPECT_EQ(Finish(evid, "gold_pack_small", receipt),
                  HoldoutServer::StoreCommands::kErrBadReceipt);
        EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "purchase refused"));
    }
    // Gives a wrongly granted pack time to reach the client before the gold is compared.
    RunFor(1);
    EXPECT_EQ(p.gold, gold);
    EXPECT_TRUE(p.IAPHistoryEntries.empty());
}

TEST_F(PlayerProfileStoreServerTest, ReceiptUsedByAnotherPurchaseGrantsOnce)
{
    PlayerProfile& p = StartStore();
    BuyIAP(p, "gold_pack_small");
    // Read after the first purchase, so it already includes the 100 gold that was paid for.
    const std::int32_t gold = p.gold;
    // The store's receipt, named for a new purchase of the same player: the order was paid.
    const std::string evid = Begin("gold_pack_small");
    const auto first = iap_->DecomposeReceipt(Billing::Receipts()[0]);
    // The key, product, player and evid are all right for the new purchase, so the receipt is not
    // refused as bad. Only the order number is old, and that is what stops a second grant while
    // the command still answers with success.
    const std::string receipt = Billing::MakeReceipt(
        kKey, {first->TransactionID(), "gold_pack_small", PayloadFor(p, evid), 2, false});
    EXPECT_EQ(Finish(evid, "gold_pack_small", receipt), "");
    RunFor(1);
    EXPECT_EQ(p.gold, gold);
    EXPECT_EQ(p.IAPHistoryEntries.size(), 1u);
}

TEST_F(PlayerProfileStoreServerTest, CancelledPurchaseIsMarkedThenPurgedAtTheNextStart)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    Billing::SetNextOutcome(Billing::Outcome::Cancel);
    const Bought bought = BuyIAP(p, "gold_pack_small");
    EXPECT_TRUE(bought.cancelled);
    EXPECT_FALSE(bought.error.has_value());
    // One purchase is open, so the whole preference is its evid and can be used to build the other
    // keys. A cancelled purchase stays in the queue with an error mark until the next start clears
    // both.
    const std::string evid = Prefs::GetString("iap:evids");
    ASSERT_FALSE(evid.empty());
    EXPECT_EQ(Prefs::GetString("iap:error:" + evid), "Error: user cancelled");
    EXPECT_EQ(p.gold, gold);

    StopClient();
    PlayerProfile& again = StartStore();
    RunFor(1);
    EXPECT_EQ(Prefs::GetString("iap:evids"), "");
    EXPECT_FALSE(Prefs::HasKey("iap:error:" + evid));
    EXPECT_EQ(again.gold, gold);
}

TEST_F(PlayerProfileStoreServerTest, RefusedPaymentReportsTheStoreError)
{
    PlayerProfile& p = StartStore();
    Billing::SetNextOutcome(Billing::Outcome::Refuse);
    const Bought bought = BuyIAP(p, "gold_pack_small");
    // A refused payment is an error and not a cancellation, the reverse of what the cancelled
    // purchase reports.
    EXPECT_FALSE(bought.cancelled);
    EXPECT_TRUE(bought.error.has_value());
}

TEST_F(PlayerProfileStoreServerTest, KilledAfterTheReceiptTheNextStartFinishesOnce)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    // This kill comes after the device has saved the receipt but before the server has granted
    // anything. The saved evid and receipt are what the next start finishes from.
    Billing::SetNextOutcome(Billing::Outcome::Kill);
    BuyIAP(p, "gold_pack_small");
    ASSERT_TRUE(killed_);
    const std::string evid = Prefs::GetString("iap:evids");
    ASSERT_FALSE(evid.empty());
    EXPECT_FALSE(Prefs::GetString("iap:receipt:" + evid).empty());

    // The process died here: nothing more of this run reaches the server.
    std::int64_t granted = -1;
    // Reads the gold from the server's record, since the client's field would show just what had
    // reached the client. The edit sets nothing, so the record keeps its values.
    ASSERT_TRUE(records_->EditRecord(p.publicID(), [&](RecordEdit& r)
                                     { granted = r.Get("profile", "gold")->GetInt64().value_or(-1); }));
    EXPECT_EQ(granted, gold);
    StopClient();
    PlayerProfile& again = StartStore();
    // The queue empties when the finish has been dealt with; the further run would let a second
    // grant show itself. With nothing left to finish, no retry may be waiting either.
    EXPECT_TRUE(RunUntil([] { return Prefs::GetString("iap:evids").empty(); }));
    RunFor(1);
    EXPECT_EQ(again.gold, gold + 100);
    EXPECT_EQ(again.IAPHistoryEntries.size(), 1u);
    EXPECT_FALSE(iap_->retryArmed());
}

TEST_F(PlayerProfileStoreServerTest, AReceiptCutOffBeforeTheDeviceHadItIsDeliveredAgainAndGrantedOnce)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    // Here the cut comes earlier than in the kill test: the payment is made, but no receipt is
    // saved on the device. The billing side's unconsumed purchase is the one remaining trace of
    // it.
    Billing::SetNextOutcome(Billing::Outcome::CutOff);
    const Bought bought = BuyIAP(p, "gold_pack_small");
    ASSERT_TRUE(killed_);
    EXPECT_FALSE(bought.done);
    const std::string evid = Prefs::GetString("iap:evids");
    ASSERT_FALSE(evid.empty());
    EXPECT_EQ(Prefs::GetString("iap:receipt:" + evid), "") << "the receipt never reached the game";
    ASSERT_EQ(Billing::Unconsumed().size(), 1u);

    StopClient();
    // Restarts the billing side too, so the purchase has to come back from what it stored and not
    // from memory.
    Billing::Restart();
    ASSERT_EQ(Billing::Unconsumed().size(), 1u) << "kept in the data folder";
    PlayerProfile& again = StartStore();
    // Both conditions are awaited because the grant and the consumption need not land in the same
    // frame.
    EXPECT_TRUE(RunUntil([&] { return again.gold == gold + 100 && Billing::Unconsumed().empty(); }));
    RunFor(2);
    EXPECT_EQ(again.gold, gold + 100);
    EXPECT_EQ(again.IAPHistoryEntries.size(), 1u);
    EXPECT_EQ(Prefs::GetString("iap:evids"), "");

    // Consumed: a later start delivers nothing more.
    StopClient();
    Billing::Restart();
    EXPECT_TRUE(Billing::Unconsumed().empty());
    PlayerProfile& third = StartStore();
    RunFor(2);
    EXPECT_EQ(third.gold, gold + 100);
}

TEST_F(PlayerProfileStoreServerTest, PendingPurchaseWaitsUntilTheStoreDelivers)
{
    PlayerProfile& p = StartStore();
    const std::int32_t gold = p.gold;
    Billing::SetNextOutcome(Billing::Outcome::Pending);
    bool done = false;
    p.BuyIAP(Sku("gold_pack_small"), nullptr, [&](auto&&...) { done = true; });
    // A pending payment gives no callback, neither success nor failure, and the profile goes on
    // counting as purchasing. The callback comes after the store delivers.
    RunFor(3);
    EXPECT_FALSE(done);
    EXPECT_TRUE(p.PurchasingIAP);
    EXPECT_EQ(Billing::DeliverPending(), 1);
    EXPECT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(p.gold, gold + 100);
}

// ---- store grids ----------------------------------------------------------------------------

std::vector<std::string> Ids(const std::vector<Constants::CurrencySKUPtr>& skus)
{
    std::vector<std::string> out;
    for (const auto& s : skus)
    {
        out.push_back(s->productID());
    }
    return out;
}

TEST_F(PlayerProfileStoreServerTest, GridsListOnlyWhatThePlayerMayBuyNow)
{
    using Constants::ProductType;
    PlayerProfile& p = StartStore();
    EXPECT_EQ(Ids(SkuGrid::Qualifying(ProductType::Gold, false, p)),
              (std::vector<std::string>{"gold_pack_small", "gold_pack_medium", "gold_pack_large"}));
    // The flag separates the free item from the cash packs that cost gold: true lists cash_free_ad
    // alone, while false lists the packs.
    EXPECT_EQ(Ids(SkuGrid::Qualifying(ProductType::Cash, true, p)),
              (std::vector<std::string>{"cash_free_ad"}));
    EXPECT_EQ(Ids(SkuGrid::Qualifying(ProductType::RemoveAds, false, p)),
              (std::vector<std::string>{"remove_ads"}));
    // A one-time item, once bought, and the ad-free status it gives.
    BuyIAP(p, "remove_ads");
    EXPECT_TRUE(p.HasDisabledAds());
    EXPECT_TRUE(SkuGrid::Qualifying(ProductType::RemoveAds, false, p).empty());
}

TEST_F(PlayerProfileStoreServerTest, GridFillsItsCellsAndCellsShowTheCoolDown)
{
    PlayerProfile& p = StartStore();
    Engine::GameObject* grid = Engine::GameObject::Create("Grid");
    Engine::GameObject* cell = Engine::GameObject::Create("Cell");
    // The item is not handed its overlay or timer label; it has to find them among the objects
    // placed under the cell.
    cell->transform()->SetParent(grid->transform());
    SkuGridItem* item = cell->AddComponent<SkuGridItem>();
    Engine::GameObject* overlay = Engine::GameObject::Create("CoolDown");
    overlay->transform()->SetParent(cell->transform());
    Engine::GameObject* timer = Engine::GameObject::Create("Timer");
    timer->transform()->SetParent(overlay->transform());
    UI::Text* timerLabel = timer->AddComponent<UI::Text>();
    SkuGrid* skus = grid->AddComponent<SkuGrid>();

    int presses = 0;
    // The grid has a single cell and there are more cash packs than that, so it logs an error and
    // shows the first pack.
    skus->Configure(Constants::ProductType::Cash, false, [&](SkuGridItem&) { ++presses; });
    EXPECT_TRUE(console_.ContainsError("Not enough sku slots for category"));
    ASSERT_TRUE(item->relatedSku);
    EXPECT_EQ(item->relatedSku->productID(), "cash_pack_small");

    skus->Configure(Constants::ProductType::Cash, true, [&](SkuGridItem&) { ++presses; });
    ASSERT_EQ(item->relatedSku->productID(), "cash_free_ad");
    // The overlay is brought up to date by Refresh, so it is called again after the purchase below
    // to show the new cool-down.
    item->Refresh(&p);
    EXPECT_FALSE(overlay->activeSelf());
    item->Press();
    EXPECT_EQ(presses, 1);

    EXPECT_EQ(BuySku(p, "cash_free_ad"), "");
    item->Refresh(&p);
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_FALSE(timerLabel->text().empty());
    // A press during the cool-down is ignored, so the count stays at 1.
    item->Press();
    EXPECT_EQ(presses, 1);
}

// A store cell as the menu scene builds it: a background per way of paying, the labels.
SkuGridItem* MakeCell(Engine::GameObject* parent, bool noAdStyle)
{
    Engine::GameObject* cell = Engine::GameObject::Create("Cell");
    cell->transform()->SetParent(parent->transform());
    for (const char* part : {"BgIAP", "BgNoAds", "BgGold", "BgReward", "Name", "Amount", "Price"})
    {
        Engine::GameObject* o = Engine::GameObject::Create(part);
        o->transform()->SetParent(cell->transform());
        // The parts whose names begin with B are backgrounds and get no text; Name, Amount and
        // Price are the labels.
        if (part[0] != 'B')
        {
            o->AddComponent<UI::Text>();
        }
    }
    SkuGridItem* item = cell->AddComponent<SkuGridItem>();
    for (const char* style : {"IAP", "NoAds", "Gold", "Reward"})
    {
        // Each way of paying is linked to its background by name: for IAP the property styleIAP
        // gets "BgIAP|store_cell".
        EXPECT_TRUE(item->SetSceneProperty(std::string("style") + style,
                                           std::string("Bg") + style + "|store_cell"));
    }
    EXPECT_TRUE(item->SetSceneProperty("isNoAdStyle", noAdStyle ? "true" : "false"));
    return item;
}

// Lists the cell's active children in order, each after a space, with the text added for Amount
// alone. A hidden part is left out, so one string comparison checks both what is shown and what is
// not.
std::string Shown(const Engine::GameObject& cell)
{
    std::string out;
    for (std::size_t i = 0; i < cell.transform()->childCount(); ++i)
    {
        const Engine::GameObject* child = cell.transform()->GetChild(i)->gameObject();
        if (child->activeSelf())
        {
            const UI::Text* text = child->GetComponent<UI::Text>();
            out += " " + child->name() +
                   (text != nullptr && child->name() == "Amount" ? "=" + text->text() : "");
        }
    }
    return out;
}

TEST_F(PlayerProfileStoreServerTest, CellsLookAsTheirItemIsPaidAndHideAnAmountOfOne)
{
    // The profile is not needed here, but the start fetches the store's prices, which the cells
    // show for real-money items.
    StartStore();
    struct Case
    {
        const char* sku;
        bool noAdStyle;
        std::string shown;
    };
    const Case cases[] = {
        {"gold_pack_small", false, " BgIAP Name Amount=100 Price"},
        {"cash_pack_small", false, " BgGold Name Amount=5000 Price"},
        {"cash_free_ad", false, " BgReward Name Amount=500 Price"},
        // The remove-adverts cell shows its own style whatever the payment, and no amount of 1.
        {"remove_ads", true, " BgNoAds Name Price"},
    };
    Engine::GameObject* grid = Engine::GameObject::Create("Grid");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sku);
        SkuGridItem* item = MakeCell(grid, c.noAdStyle);
        item->Configure(Sku(c.sku), nullptr);
        EXPECT_EQ(Shown(*item->gameObject()), c.shown);
        if (Sku(c.sku)->paymentModel() == Constants::PaymentModel::IAP)
        {
            EXPECT_EQ(GameFlow::ChildNamed(*item, "Price")->GetComponent<UI::Text>()->text(),
                      Sku(c.sku)->price())
                << "the store's own price text";
        }
    }
}

TEST_F(PlayerProfileStoreServerTest, AOneTimeItemLeavesTheOpenStoreWhenItsPurchaseArrives)
{
    PlayerProfile& p = StartStore();
    Engine::GameObject* root = Engine::GameObject::Create("Store");
    // After the loop, parent is the innermost object, RemoveAds, and the path to it is
    // Store/Scroll/Content/RemoveAds. The cell and the grid are placed there, where the screen
    // looks for them.
    Engine::GameObject* parent = root;
    for (const char* part : {"Scroll", "Content", "RemoveAds"})
    {
        Engine::GameObject* o = Engine::GameObject::Create(part);
        o->transform()->SetParent(parent->transform());
        parent = o;
    }
    SkuGridItem* cell = MakeCell(parent, true);
    parent->AddComponent<SkuGrid>();
    UIStoreScreen* screen = root->AddComponent<UIStoreScreen>();
    screen->ConfigureGrids();
    ASSERT_TRUE(cell->gameObject()->activeSelf());
    ASSERT_TRUE(cell->relatedSku);
    EXPECT_EQ(cell->relatedSku->productID(), "remove_ads");

    const Bought bought = BuyIAP(p, "remove_ads");
    EXPECT_FALSE(bought.error.has_value());
    // The grids are not configured again by the test, so the open screen has to react to the
    // purchase itself. The item can be bought once, so it no longer qualifies and its cell is
    // hidden.
    RunFor(1);
    EXPECT_FALSE(cell->gameObject()->activeSelf());
}

}  // namespace
