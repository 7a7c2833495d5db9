#pragma once
// The Zindle prize feature's fetch: once the profile is ready it asks the prize service for the
// campaign on offer (with its box and promo pictures) and the player's past prizes, then raises
// `onSync`. The game server keeps the running campaign; this only knows what the service offers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commerce/LumettaConnect.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "services/ServerConnection.h"

class ZindleHelper final : public Engine::Component
{
public:
    static ZindleHelper* instance() { return instance_.get(); }
    // After every completed fetch.
    static inline Kv4::ListenerList<> onSync;

    QuorvaneLumettaSDK::CampaignPtr _activeCampaign;
    QuorvaneLumettaSDK::HistoryList _history;
    Engine::Handle<UI::Sprite> boxImage;
    Engine::Handle<UI::Sprite> promoImage;
    bool ready = false;

    ZindleHelper() = default;
    ZindleHelper(const ZindleHelper& other) : Engine::Component(other) {}

    Engine::RoutineHandle Sync(std::function<void()> onComplete);
    void ClearCachedCampaignData() { _activeCampaign = nullptr; }

    std::string campaignID() const { return _activeCampaign ? _activeCampaign->id : std::string(); }
    std::string terms() const
    {
        return _activeCampaign ? _activeCampaign->termsAndConditions : std::string();
    }
    std::string campaignName() const
    {
        return _activeCampaign ? _activeCampaign->campaignName : std::string();
    }
    std::string campaignDescription() const
    {
        return _activeCampaign ? _activeCampaign->campaignDescription : std::string();
    }
    std::int64_t campaignEnd() const { return _activeCampaign ? _activeCampaign->end : 0; }
    const QuorvaneLumettaSDK::HistoryList& history() const { return _history; }
    std::size_t historyCount() const { return _history ? _history->size() : 0; }
    bool hasHistory() const { return historyCount() > 0; }

    // "<public id>_<reset count of the user dataset>": a reset record is a new player to the
    // prize service.
    static std::string UserID();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine DoSync(std::function<void()> onComplete);
    void RequestOffer(const std::string& userID, std::shared_ptr<bool> waiting);
    void RequestHistory(const std::string& userID, std::shared_ptr<bool> waiting);
    void Finish(const std::function<void()>& onComplete);

    static inline Engine::Handle<ZindleHelper> instance_;
};

// A sprite covering the whole picture, 100 pixels per unit; null for no picture.
UI::Sprite* MakePrizeSprite(const QuorvaneLumettaSDK::Picture& picture, std::string name);

void RegisterZindleComponentTypes();
