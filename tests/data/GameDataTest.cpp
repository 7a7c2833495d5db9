#include "data/GameData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Skus.h"
#include "data/TextBible.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "services/Meta.h"

namespace
{
// A profile component whose start-up the test finishes by hand.
class TestProfile final : public Engine::Component, public GameDataProfile
{
public:
    bool initialised = false;
    bool profileInitialized() const override { return initialised; }
};

// A store module that records what the game data hands it.
class RecordingStore final : public Engine::Component, public GameDataStore
{
public:
    bool ready = false;
    Kv4::Dataset* userData = nullptr;
    int inits = 0;
    std::vector<Constants::StoreSkuPtr> catalogue;
    std::vector<Constants::StoreSkuPtr> entries;  // what the billing service delivered

    bool Ready() const override { return ready; }
    void SetUserData(Kv4::Dataset* data) override { userData = data; }
    void Init(std::vector<Constants::StoreSkuPtr> list) override
    {
        ++inits;
        catalogue = std::move(list);
    }
    void Purchase(const std::string&, const std::string&,
                  std::function<void(Constants::StoreReceiptPtr)>) override
    {
    }
    void RestorePurchases(std::function<void(std::int32_t)>) override {}
    Constants::StoreSkuPtr FindSKU(std::string_view sku, bool searchStore) const override
    {
        for (const auto& e : entries)
        {
            if ((searchStore ? e->storeSku : e->sku) == sku)
            {
                return e;
            }
        }
        return nullptr;
    }
};

constexpr const char* kSkuHeader =
    "sku,postfix,amount,cost,payment_model,product_type,text_key,icon_name,related_bundle_id,"
    "available,in_store,cooldown_secs,one time purchase,show_at_player_level,ad_placement,"
    "disabled\n";

class GameDataTest : public TestSupport::TableFixture
{
protected:
    GameDataTest() { Engine::World::Reset(); }
    ~GameDataTest() override
    {
        Engine::World::Reset();
        Constants::Currencies::Clear();
    }

    void SetUp() override
    {
        TableFixture::SetUp();
        Constants::Currencies::Clear();
        Constants::loaded = false;
        std::filesystem::create_directories(root_ / "text");
        std::ofstream(root_ / "text" / "general_text.csv", std::ios::binary)
            << "key,text\nFREE,Free\n";
        WriteTable("game_globals", "setting,key,value\nmax_energy,max_energy,30\n");
        WriteTable("skus", std::string(kSkuHeader) +
                               "g2,,500,499,IAP,Gold,G2,i,,1,1,0,0,0,,0\n"
                               "c1,,10,5,Gold,Cash,C1,i,,1,1,0,0,0,,0\n"
                               "g1,,100,199,IAP,Gold,G1,i,,1,1,0,0,0,,0\n");
        Engine::GameObject::Create("TextBible")
            ->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                      std::vector<std::string>{});
    }

    // The services hub with a "user data" record and a tuning record of `sections`.
    Kv4::Meta* MakeHub(const std::string& sections)
    {
        Engine::GameObject* services = Engine::GameObject::Create("services");
        Engine::GameObject* user = Engine::GameObject::Create("user data");
        user->transform()->SetParent(services->transform());
        user_ = user->AddComponent<Kv4::Dataset>();
        hub_ = services->AddComponent<Kv4::Meta>();
        Tune(sections);
        return hub_;
    }
    void Tune(const std::string& sections)
    {
        tuning_ = std::make_unique<Kv4::Dataset>();
        tuning_->SyncReply(TestSupport::Payload(sections).List(), nullptr, nullptr);
        hub_->tuningData = tuning_.get();
    }

    // The game data object as the front end makes it: profile (off) and store module.
    GameData* MakeGameData(bool withStore = true)
    {
        Engine::GameObject* object = Engine::GameObject::Create("GameData");
        profile_ = object->AddComponent<TestProfile>();
        profile_->SetEnabled(false);
        if (withStore)
        {
            store_ = object->AddComponent<RecordingStore>();
        }
        GameData* data = object->AddComponent<GameData>();
        data->OnInitialised.Add([this] { ++raised_; });
        return data;
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            Engine::World::Step();
        }
    }

    Kv4::Meta* hub_ = nullptr;
    Kv4::Dataset* user_ = nullptr;
    std::unique_ptr<Kv4::Dataset> tuning_;
    TestProfile* profile_ = nullptr;
    RecordingStore* store_ = nullptr;
    int raised_ = 0;
};

TEST_F(GameDataTest, LoadWaitsForTheTextServiceAndTheHubThenReadsEverythingWithTuning)
{
    GameData* data = MakeGameData();
    EXPECT_EQ(GameData::Instance(), data);
    EXPECT_EQ(data->gameObject()->name(), "Kv4Services");

    // The text service starts with the next frame; until then the load waits.
    data->Initialise(false);
    EXPECT_TRUE(data->loading());
    EXPECT_FALSE(data->Ready);
    EXPECT_FALSE(Constants::loaded);
    Steps(1);
    // Texts and tables are read, but without a hub the profile stays off and the load open.
    EXPECT_TRUE(Constants::loaded);
    EXPECT_FALSE(data->Ready);
    EXPECT_FALSE(profile_->enabled());
    EXPECT_EQ(raised_, 0);

    MakeHub(
        R"({"tun_t":{"file":"general_text","index":"key","rows":["FREE",["text","Gratis!"]]},)"
        R"("tun_g":{"file":"game_globals","index":"setting","rows":["max_energy",["value","45"]]}})");
    Steps(1);
    EXPECT_TRUE(data->Ready);
    EXPECT_FALSE(data->loading());
    EXPECT_TRUE(profile_->enabled());
    EXPECT_EQ(raised_, 1);
    // What was read before the hub existed had no tuning; this load was already past it.
    EXPECT_EQ(TextBible::Text("general_text", "FREE"), "Free");
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 30);

    // The forced reload, as after a tuning change, reads the server's cells.
    data->Initialise(true);
    EXPECT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 2);
    EXPECT_EQ(TextBible::Text("general_text", "FREE"), "Gratis!");
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 45);
}

TEST_F(GameDataTest, ForcedInitialiseAfterATuningChangeReloadsAndRaisesAgain)
{
    MakeHub(
        R"({"tun_g":{"file":"game_globals","index":"setting","rows":["max_energy",["value","40"]]}})");
    GameData* data = MakeGameData();
    Steps(1);
    data->Initialise(false);
    ASSERT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 40);

    // Ready and not forced: nothing is read.
    Tune(
        R"({"tun_g":{"file":"game_globals","index":"setting","rows":["max_energy",["value","50"]]}})");
    data->Initialise(false);
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(Constants::GameGlobals::maxEnergy, 40);

    // A forced load takes the data out of ready until it has finished: here it waits for a
    // text service.
    Engine::Destroy(TextBible::instance()->gameObject());
    Steps(1);
    data->Initialise(true);
    EXPECT_FALSE(data->Ready);
    EXPECT_TRUE(data->loading());
    Steps(2);
    EXPECT_EQ(raised_, 1);
    Engine::GameObject::Create("TextBible")
        ->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                  std::vector<std::string>{});
    Steps(2);
    EXPECT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 2);

    // Each listener of the raise sees the new values and the data ready.
    bool sawNewData = false;
    data->OnInitialised.Add(
        [&] { sawNewData = data->Ready && Constants::GameGlobals::maxEnergy == 50; });
    data->Initialise(true);
    EXPECT_EQ(raised_, 3);
    EXPECT_TRUE(sawNewData);
}

TEST_F(GameDataTest, InitialiseDuringALoadStartsNoSecondOne)
{
    MakeHub("{}");
    GameData* data = MakeGameData();
    data->Initialise(true);  // waits for the text service
    data->Initialise(true);
    data->Initialise(false);
    Steps(3);
    EXPECT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 1);
}

TEST_F(GameDataTest, ALoadCutShortByDeactivationDoesNotBlockTheNextOne)
{
    MakeHub("{}");
    GameData* data = MakeGameData();
    data->Initialise(false);  // waits for the text service
    EXPECT_TRUE(data->loading());
    data->gameObject()->SetActive(false);
    EXPECT_FALSE(data->loading());
    data->gameObject()->SetActive(true);
    Steps(1);
    data->Initialise(false);
    EXPECT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 1);
}

TEST_F(GameDataTest, SecondInstanceIsRefusedAndTheFirstIsPlacedUnderTheHub)
{
    MakeHub("{}");
    GameData* first = MakeGameData();
    Engine::GameObject* other = Engine::GameObject::Create("other");
    other->AddComponent<GameData>();
    EXPECT_TRUE(console_.ContainsError("Too many GameData instances exist"));
    EXPECT_EQ(GameData::Instance(), first);
    Steps(1);
    EXPECT_EQ(first->transform()->parent(), hub_->transform());

    // Destroying the refused one leaves the registered one; destroying that one clears it.
    Engine::Destroy(other);
    Steps(1);
    EXPECT_EQ(GameData::Instance(), first);
    Engine::Destroy(first->gameObject());
    Steps(1);
    EXPECT_EQ(GameData::Instance(), nullptr);
}

TEST_F(GameDataTest, StoreItemsAreRegisteredOnceAfterTheProfileAndPricesRefreshedOnReload)
{
    MakeHub("{}");
    GameData* data = MakeGameData();
    Steps(1);
    data->Initialise(false);
    ASSERT_TRUE(data->Ready);
    EXPECT_TRUE(data->iapinit());
    // The registration waits for the profile, while the data already counts as ready.
    Steps(2);
    EXPECT_EQ(store_->inits, 0);

    profile_->initialised = true;
    Steps(1);
    ASSERT_EQ(store_->inits, 1);
    EXPECT_EQ(store_->userData, user_);
    // The store-paid SKUs' shared records, in table order.
    ASSERT_EQ(store_->catalogue.size(), 2u);
    EXPECT_EQ(store_->catalogue[0], Constants::Currencies::FindSKU("g2")->sku());
    EXPECT_EQ(store_->catalogue[1], Constants::Currencies::FindSKU("g1")->sku());

    store_->entries.push_back(std::make_shared<Constants::StoreSku>(
        "g1", "", 100, "1,99 €", "Store title", "Store text", 1.99f, "EUR"));
    Steps(2);
    EXPECT_EQ(Constants::Currencies::FindSKU("g1")->price(), "");  // not ready yet
    store_->ready = true;
    Steps(1);
    EXPECT_EQ(Constants::Currencies::FindSKU("g1")->price(), "1,99 €");

    // A reload gives the SKUs new store records; the store is not initialised again but its
    // prices are copied into them.
    data->Initialise(true);
    Steps(1);
    EXPECT_EQ(store_->inits, 1);
    EXPECT_EQ(Constants::Currencies::FindSKU("g1")->price(), "1,99 €");
    EXPECT_EQ(Constants::Currencies::FindSKU("g1")->name(), "Store title");
}

TEST_F(GameDataTest, WithoutAStoreModuleTheRegistrationEndsLoggedAndTheDataStaysReady)
{
    MakeHub("{}");
    GameData* data = MakeGameData(false);
    EXPECT_EQ(data->InAppPurchases(), nullptr);
    Steps(1);
    data->Initialise(false);
    profile_->initialised = true;
    Steps(1);
    EXPECT_TRUE(console_.ContainsError("IAP module is not initialised"));
    EXPECT_TRUE(data->Ready);
    EXPECT_EQ(raised_, 1);
}

}  // namespace
