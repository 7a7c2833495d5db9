#pragma once
// Brings the game's data up: the text volumes again with the server's cell overrides, every
// definition table, then the player profile, then the purchasable store items handed to the
// store module. It lives on one persistent object that also carries the profile and the store
// module; the front end asks for a load at boot and again whenever the server's tuning changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/StoreSku.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "services/ServerConnection.h"

namespace Kv4
{
class Dataset;
}

// The player profile on the game data's object, as the start-up sees it. The profile
// component implements it; the game data switches that component on after the tables load.
class GameDataProfile
{
public:
    virtual ~GameDataProfile() = default;
    // The profile has finished its own start-up.
    virtual bool profileInitialized() const = 0;

protected:
    GameDataProfile() = default;
    GameDataProfile(const GameDataProfile&) = default;
    GameDataProfile& operator=(const GameDataProfile&) = default;
};

// The store module on the game data's object (the purchase client implements it).
class GameDataStore : public Constants::IStoreCatalogue
{
public:
    // The billing service has delivered its product data.
    virtual bool Ready() const = 0;
    // The user record the module keeps its subscription records in; set before `Init`.
    virtual void SetUserData(Kv4::Dataset* userData) = 0;
    // Keeps the list as the catalogue and starts the billing service.
    virtual void Init(std::vector<Constants::StoreSkuPtr> catalogue) = 0;
    // Runs a purchase of the game SKU with the caller's payload; the callback gets the final
    // receipt (an error receipt when the purchase failed).
    virtual void Purchase(const std::string& sku, const std::string& payload,
                          std::function<void(Constants::StoreReceiptPtr)> callback) = 0;
    // Asks the store to restore the player's purchases; the callback gets its code (0: done).
    virtual void RestorePurchases(std::function<void(std::int32_t code)> callback) = 0;
};

class GameData final : public Engine::Component
{
public:
    // The name the device plugin's activity requires of this object.
    static constexpr std::string_view NameRequiredByKv4Activity = "Kv4Services";

    GameData() = default;
    // A copy (of a template) starts unregistered, idle and without listeners.
    GameData(const GameData& other) : Engine::Component(other) {}

    // The registered loader; null when there is none.
    static GameData* Instance() { return instance_.get(); }

    // Starts a load unless one runs, or the data is ready and `force` is not set.
    void Initialise(bool force);

    // The store module of this object; null when it has none.
    GameDataStore* InAppPurchases() const;
    // True once the last load has finished.
    bool Ready = false;
    // Raised after every finished load.
    Kv4::ListenerList<> OnInitialised;

    // A load runs (one whose routine was stopped, as when the object went inactive, does not).
    bool loading() const { return loading_ && load_.running(); }
    bool iapinit() const { return iapinit_; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine LoadRoutine();
    Engine::Routine InitialiseIAP();
    void EnableProfile() const;

    static inline Engine::Handle<GameData> instance_;
    bool loading_ = false;
    Engine::RoutineHandle load_;
    bool iapinit_ = false;
};
