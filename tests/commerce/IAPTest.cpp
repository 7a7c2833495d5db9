// The purchase client on its own: reading the store's receipts, the queue in the preferences,
// the catalogue's prices from the billing stand-in, and the subscription records with the
// store's renewals and lapses.

#include <gtest/gtest.h>

#include "commerce/IAP.h"
#include "platform/billing/Billing.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "services/Dataset.h"
#include "support/DeviceSandbox.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::IAP;

class IAPTest : public TestSupport::FreshWorld
{
protected:
    // Billing is configured before the component is created, so the client starts out with these
    // products. The sandbox is a member and is therefore set up before this body runs.
    IAPTest()
    {
        Billing::Settings billing;
        billing.receiptKey = "k";
        billing.Set("product.gold_pack_small", "1.99 | USD | $1.99 | Pouch | 100 gold");
        // The last field is the length of one period in seconds, 30 * 86400 = 2592000; the renewal
        // test moves the clock by it. P1M and P3D are the subscription period and the free trial
        // as ISO 8601 durations.
        billing.Set("subscription.vip", "4.99 | EUR | 4,99 € | VIP | club | P1M | P3D | 2592000");
        Billing::Configure(billing);
        iap_ = Engine::GameObject::Create("Kv4Services")->AddComponent<IAP>();
        gold_ = std::make_shared<Constants::StoreSku>("gold_pack_small", "", 100, "", "Gold", "",
                                                      0.0f, "USD");
        vip_ = std::make_shared<Constants::StoreSku>("vip", "", 1, "", "VIP", "", 0.0f, "USD");
        vip_->SetSubscription("", "");
    }
    // The billing settings outlive the fixture, so the defaults are put back; otherwise the next
    // test would start with these products and this key.
    ~IAPTest() override { Billing::Configure(Billing::Settings::LoadDefault()); }

    TestSupport::DeviceSandbox sandbox_{"iap"};
    IAP* iap_ = nullptr;
    Constants::StoreSkuPtr gold_;
    Constants::StoreSkuPtr vip_;
};

TEST_F(IAPTest, PricesArriveFromTheStoreOnALaterFrame)
{
    iap_->Init({gold_, vip_});
    // Init numbers the entries from 1 in the order given, at once, without waiting for the store.
    EXPECT_EQ(gold_->index, 1);
    EXPECT_EQ(vip_->index, 2);
    EXPECT_FALSE(iap_->Ready());
    ASSERT_TRUE(Engine::World::RunUntil([this] { return iap_->Ready(); }, 10));
    EXPECT_EQ(gold_->price, "$1.99");
    EXPECT_FLOAT_EQ(gold_->priceAmount, 1.99f);
    // The amount in minor units follows from the price: 1.99 USD is 199 cents.
    EXPECT_EQ(gold_->PriceAmountMinorCurrency, 199);
    EXPECT_EQ(vip_->subscriptionPeriod, "P1M");
    EXPECT_EQ(vip_->subscriptionFreeTrialPeriod, "P3D");
    EXPECT_TRUE(iap_->IsFreeTrialAvailable("vip"));
    EXPECT_FALSE(iap_->IsFreeTrialAvailable("gold_pack_small"));
}

TEST_F(IAPTest, UnreadableProductDataStillCountsAsReady)
{
    iap_->Init({gold_});
    // The JSON breaks off in the middle of the list. Ready() turns true even so, which keeps a
    // caller from waiting for ever, but it does not promise prices: the entry's price is still
    // empty.
    iap_->OnUpdatedSKUs("{\"skus\": 12");
    EXPECT_TRUE(iap_->Ready());
    EXPECT_TRUE(console.ContainsError("IAB: OnUpdatedSKUs: exception when parsing SKUs"));
    EXPECT_EQ(gold_->price, "");
}

TEST_F(IAPTest, ReceiptsAreReadAsTheStoreWritesThem)
{
    // ValidateReceipt looks the product up in the catalogue, so the entry must be handed over
    // first; without it the rows marked valid would fail as "unknown" does.
    iap_->Init({gold_});
    struct Case
    {
        std::string text;
        bool error;
        bool cancelled;
        std::string errorText;
        std::string evid;
        bool autoRenewing;
        bool valid;
    };
    // A receipt is an error if it starts with "error:" or carries DEVSIGNATURE, even when it names
    // a known product. The purchase id is the last part of the payload: "u:tok:ev1" gives "ev1",
    // "u:ev2" gives "ev2", and "noparts" gives none. Auto-renewal is read from the text "TRUE" as
    // well as from a JSON boolean. The last two rows each lack one thing a valid receipt needs,
    // first the id, then a known product.
    const Case cases[] = {
        {"error:user cancelled", true, true, "user cancelled", "", false, false},
        {"error:declined", true, false, "declined", "", false, false},
        {"{\"productId\":\"gold_pack_small\",\"DEVSIGNATURE\":1}", true, false, "DEVSIGNATURE", "",
         false, false},
        {R"({"productId":"gold_pack_small","orderId":"o1","developerPayload":"u:tok:ev1","autoRenewing":"TRUE"})",
         false, false, "", "ev1", true, true},
        {R"({"productId":"gold_pack_small","orderId":"o1","developerPayload":"u:ev2","autoRenewing":false})",
         false, false, "", "ev2", false, true},
        {R"({"productId":"gold_pack_small","orderId":"o1","developerPayload":"noparts"})", false,
         false, "", "", false, false},
        {R"({"productId":"unknown","orderId":"o1","developerPayload":"u:t:e"})", false, false, "",
         "e", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto r = iap_->DecomposeReceipt(c.text);
        EXPECT_EQ(r->Error(), c.error);
        EXPECT_EQ(r->Cancelled(), c.cancelled);
        EXPECT_EQ(r->ErrorText(), c.errorText);
        EXPECT_EQ(r->EVID(), c.evid);
        EXPECT_EQ(r->AutoRenewing(), c.autoRenewing);
        EXPECT_EQ(iap_->ValidateReceipt(r.get()), c.valid);
        // The text is kept unchanged, for failed receipts too.
        EXPECT_EQ(r->RawData(), c.text);
    }
}

TEST_F(IAPTest, QueueKeepsItsOrderAndRemovesWhole)
{
    // The last two arguments are the receipt and the error text. Here "a" has neither yet, and "b"
    // already has its receipt.
    iap_->SaveToPrefs("a", gold_.get(), "", "");
    iap_->SaveToPrefs("b", gold_.get(), "receipt-b", "");
    // Saving an id again updates its keys but keeps its place, so the list stays "a:b" and does
    // not become "b:a" or "a:b:a".
    iap_->SaveToPrefs("a", gold_.get(), "", "Error: x");
    EXPECT_EQ(Prefs::GetString("iap:evids"), "a:b");
    EXPECT_EQ(Prefs::GetString("iap:error:a"), "Error: x");

    // The error text is what marks a purchase as failed: "a" goes with its keys, while "b", which
    // has a receipt and no error, stays queued.
    IAP::RemoveFailedPurchasesPrefs();
    EXPECT_EQ(Prefs::GetString("iap:evids"), "b");
    EXPECT_FALSE(Prefs::HasKey("iap:sku:a"));

    // An id not in the list still loses its keys, and the list stays.
    Prefs::SetString("iap:sku:zz", "x");
    IAP::RemoveFromPrefs("zz");
    EXPECT_FALSE(Prefs::HasKey("iap:sku:zz"));
    EXPECT_EQ(Prefs::GetString("iap:evids"), "b");

    // Removing the last id removes the list's key as well, so an empty queue is an absent key and
    // not an empty string.
    IAP::RemoveFromPrefs("b");
    EXPECT_FALSE(Prefs::HasKey("iap:evids"));
    EXPECT_FALSE(Prefs::HasKey("iap:receipt:b"));
}

TEST_F(IAPTest, SavingWithoutAnEntryIsRefused)
{
    // A null entry is turned away before anything is written, so the list never gains an id
    // without a product.
    iap_->SaveToPrefs("a", nullptr, "", "");
    EXPECT_TRUE(console.ContainsError("IAB: Attempt to save null SKU to prefs"));
    EXPECT_FALSE(Prefs::HasKey("iap:evids"));
}

TEST_F(IAPTest, ReceiptOutsideAPurchaseIsQueuedAndArmsTheRetry)
{
    iap_->Init({gold_});
    // Signed with the key the fixture gave to billing. The payload "u:t:ev9" ends in "ev9", and
    // that is the id the receipt is queued under.
    const std::string receipt = Billing::MakeReceipt(
        "k", {"o9", "gold_pack_small", "u:t:ev9", 5, false});
    iap_->OnPurchaseComplete(receipt);
    EXPECT_EQ(Prefs::GetString("iap:evids"), "ev9");
    EXPECT_EQ(Prefs::GetString("iap:receipt:ev9"), receipt);
    EXPECT_TRUE(iap_->retryArmed());
}

TEST_F(IAPTest, RestoreAnswersAtOnceAndKeepsTheCallback)
{
    std::vector<std::int32_t> codes;
    // The callback gets 0 inside the call itself and is kept, so the store's later result reaches
    // the same function: 0 first, then 3.
    IAP::Restore([&](std::int32_t code) { codes.push_back(code); });
    IAP::OnPurchasesRestored(3);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 3}));
    // The kept callback refers to the local codes. Replacing it with an empty one stops a later
    // restore from calling into a vector that no longer exists.
    IAP::Restore({});
}

// ---- subscriptions ---------------------------------------------------------------------------

TEST(IAPSubscriptionsTest, SectionsBecomeRecordsExceptTheEditorsOwn)
{
    Kv4::Dataset* data = Engine::GameObject::Create("d")->AddComponent<Kv4::Dataset>();
    Kv4::IAPSubscriptions subs;
    Kv4::DataSection* google = data->CreateSection("subscription_1");
    google->Set("store", std::string("google"));
    google->Set("productId", std::string("vip"));
    google->Set("orderId", std::string("o1"));
    google->Set("expired", std::int64_t{1});
    Kv4::DataSection* editor = data->CreateSection("subscription_2");
    editor->Set("store", std::string("editor"));
    editor->Set("productId", std::string("vip"));
    // The section is already filled in, yet Added makes no record; the Modified that follows does.
    subs.OnUserProfileChanged(Kv4::SectionChange::Added, google);
    EXPECT_EQ(subs.size(), 0u);
    subs.OnUserProfileChanged(Kv4::SectionChange::Modified, google);
    subs.OnUserProfileChanged(Kv4::SectionChange::Modified, editor);
    EXPECT_EQ(subs.size(), 1u);
    // HasStoreProduct also counts expired records, while the two active queries below pass over
    // them.
    EXPECT_TRUE(subs.HasStoreProduct("vip", Kv4::IAPSubscriptions::AppStore::Google));
    // Only an expired record: nothing active.
    EXPECT_EQ(subs.QueryActiveProduct("vip"), nullptr);
    EXPECT_FALSE(subs.IsProductActive("vip"));
    // Both sections name the product "vip", but deleting the editor's one leaves the google record
    // alone: deletion does not go by product id.
    subs.OnUserProfileChanged(Kv4::SectionChange::Deleted, editor);
    EXPECT_EQ(subs.size(), 1u);
    subs.OnUserProfileChanged(Kv4::SectionChange::Deleted, google);
    EXPECT_EQ(subs.size(), 0u);
    // This test does not use the fixture, so it clears the world it put its object in.
    Engine::World::Reset();
}

TEST_F(IAPTest, StoreSubscriptionRenewsThenLapses)
{
    iap_->Init({gold_, vip_});
    ASSERT_TRUE(Engine::World::RunUntil([this] { return iap_->Ready(); }, 10));
    Device::Plugin::Call(Device::Plugin::kCurrentActivity, "purchaseSubscription",
                         {std::string("vip"), std::string("u:t:e1")});
    ASSERT_EQ(Billing::Subscriptions().size(), 1u);
    const std::int64_t end = Billing::Subscriptions()[0].expiresMs;

    // One second past the end of the period; the frame after it lets the store act on the new
    // time.
    Billing::AdvanceClock(2592000 + 1);
    Engine::World::RunFrames(1);
    ASSERT_EQ(Billing::Subscriptions().size(), 1u);
    // The renewal counts from the old end and not from the moment it is noticed, so the extra
    // second is not added: 2592000 s is 2592000000 ms.
    EXPECT_EQ(Billing::Subscriptions()[0].expiresMs, end + 2592000000LL);

    // Once cancelled, the subscription is not renewed when the clock passes its next end, and it
    // drops off the store's list.
    Billing::CancelSubscription("vip");
    Billing::AdvanceClock(2592000 + 1);
    Engine::World::RunFrames(1);
    EXPECT_TRUE(Billing::Subscriptions().empty());
}

}  // namespace
