/*
 * Brings the game data up in a fixed order: tuned texts, then constants, then the hub, after which
 * the profile component is enabled and listeners are told. Store setup is started on the way but
 * runs as its own routine, so Ready and OnInitialised do not wait for it. A forced Initialise
 * repeats the load, while the store part then only copies prices.
 */
#include "data/GameData.h"

#include "data/Constants.h"
#include "data/Skus.h"
#include "data/TextBible.h"
#include "foundation/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "services/Meta.h"

void GameData::Awake()
{
    gameObject()->SetName(std::string(NameRequiredByKv4Activity));
    if (instance_)
    {
        // The first one keeps serving.
        Kv4::Debug::LogError("Too many GameData instances exist", this);
        return;
    }
    instance_ = this;
}

void GameData::Start()
{
    // Under the hub's object both survive scene loads together.
    if (Kv4::Meta* hub = Kv4::Meta::Instance(); hub != nullptr && hub->gameObject() != gameObject())
    {
        transform()->SetParent(hub->transform(), false);
    }
}

void GameData::OnDestroy()
{
    // A duplicate turned away in Awake was never registered, so its destruction must leave the
    // first instance in place.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

GameDataStore* GameData::InAppPurchases() const
{
    return gameObject()->GetComponent<GameDataStore>();
}

void GameData::Initialise(bool force)
{
    // Force overrides only Ready: while a load is running, even a forced call is dropped, not
    // queued.
    if (loading() || (Ready && !force))
    {
        return;
    }
    load_ = StartRoutine(LoadRoutine());
}

Engine::Routine GameData::LoadRoutine()
{
    loading_ = true;
    Ready = false;
    // The text service loads every volume without tuning when it starts; the reload below
    // must come after that, or its own start would undo the server's texts.
    co_await Engine::WaitUntil{[]
                               {
                                   const TextBible* bible = TextBible::instance();
                                   return bible != nullptr && bible->started;
                               }};
    TextBible::instance()->Load(true);
    Constants::Load();
    co_await Engine::WaitUntil{[] { return Constants::loaded; }};
    co_await Engine::WaitUntil{[] { return Kv4::Meta::Instance() != nullptr; }};
    EnableProfile();
    StartRoutine(InitialiseIAP());
    // Both flags change before the event is raised, so a listener that calls Initialise(true) is
    // not refused as still loading.
    loading_ = false;
    Ready = true;
    OnInitialised.Raise();
}

void GameData::EnableProfile() const
{
    if (auto* profile =
            dynamic_cast<Engine::Component*>(gameObject()->GetComponent<GameDataProfile>()))
    {
        profile->SetEnabled(true);
    }
}

Engine::Routine GameData::InitialiseIAP()
{
    // If the store is not ready yet, a reload copies nothing here; the first run, still waiting
    // below, copies the prices once it is.
    if (iapinit_)
    {
        // A reload: the catalogue is registered once per process; only the prices are copied
        // into the re-read SKUs.
        if (const GameDataStore* store = InAppPurchases(); store != nullptr && store->Ready())
        {
            Constants::Currencies::UpdateIAPs(*store);
        }
        co_return;
    }
    // Set before the first wait, so a reload arriving while this run is suspended takes the branch
    // above and does not register the catalogue twice.
    iapinit_ = true;
    co_await Engine::WaitUntil{[this]
                               {
                                   const GameDataProfile* profile =
                                       gameObject()->GetComponent<GameDataProfile>();
                                   return profile != nullptr && profile->profileInitialized();
                               }};
    std::vector<Constants::StoreSkuPtr> catalogue;
    for (const Constants::CurrencySKUPtr& sku :
         Constants::Currencies::FindSKUs(Constants::PaymentModel::IAP))
    {
        catalogue.push_back(sku->sku());
    }
    GameDataStore* store = InAppPurchases();
    if (store == nullptr)
    {
        Kv4::Debug::LogError("IAP module is not initialised", this);
        co_return;
    }
    Kv4::Meta* hub = Kv4::Meta::Instance();
    store->SetUserData(hub != nullptr ? hub->FindDataSet("user data") : nullptr);
    store->Init(std::move(catalogue));
    co_await Engine::WaitUntil{[this]
                               {
                                   // The store is looked up on each check because it may disappear
                                   // during the wait; a missing one ends the wait and the price
                                   // copy is skipped.
                                   const GameDataStore* s = InAppPurchases();
                                   return s == nullptr || s->Ready();
                               }};
    if (const GameDataStore* ready = InAppPurchases())
    {
        Constants::Currencies::UpdateIAPs(*ready);
    }
}
