#pragma once
// The menu widgets through which the player claims ad boosts: the boost button that claims
// after a rewarded video, the pickups scattered on the menu that open a choice between a
// smaller reward without an advert and the full one with an advert (or, ad-free, without),
// and the popup that shows the cash granted. All advert use goes through "RV_MainMenuCash".

#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/UIElement.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace Ads
{
class AdBoostInfoPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    Engine::Handle<UI::Text> amountLabel;

    void Configure(int amount);

    // Scene keys: amountLabel, closeButton (child paths), besides the popup's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::array<std::string, 2> paths_;
};

class AdBoostButton final : public Engine::Component
{
public:
    static constexpr float REFRESH_INTERVAL_SECS = 2.0f;

    Engine::Handle<Engine::GameObject> button;
    std::vector<Engine::Handle<UI::Image>> rewards;
    UI::Color rewardAvailableColor{1, 1, 1, 1};
    UI::Color rewardUnavailableColor{0.4f, 0.4f, 0.4f, 1};
    Engine::Handle<Engine::GameObject> active, inactive, unavailable;
    Engine::Handle<AdBoostInfoPopup> popup;
    Engine::Handle<UI::Text> timer;

    void RefreshView();
    void OnClick();
    bool processing() const { return processing_; }

    // Scene keys: button, active, inactive, unavailable, popup, timer (child paths), rewards
    // (';'-separated child paths), rewardAvailableColor, rewardUnavailableColor (r,g,b,a).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    bool processing_ = false;
    float refreshTimer_ = 0;
    std::array<std::string, 6> paths_;
    std::vector<std::string> rewardPaths_;
};

class AdBoostInstancePopup final : public Ostrel::UIComponent::UIPopup
{
public:
    Engine::Handle<Engine::GameObject> buttonNoAd, buttonAd, buttonAdFree;
    Engine::Handle<UI::Text> noAdReward, adReward, adFreeReward;
    Engine::Handle<Engine::GameObject> withAds, withoutAds;
    Engine::Handle<AdBoostInfoPopup> infoPopup;
    std::function<void(bool completed)> callback;

    void Configure(AdBoostInfoPopup* info, std::function<void(bool)> onDone);
    void Submit(bool boosted, bool showAd);
    void Process(bool boosted, bool showAd);

    // Scene keys: the buttons, texts and groups above (child paths), besides the popup's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Claim(bool boost);
    std::array<std::string, 8> paths_;
};

class AdBoostInstanceButton final : public Engine::Component
{
public:
    Engine::Handle<AdBoostInfoPopup> infoPopup;
    Engine::Handle<AdBoostInstancePopup> choicePopup;
    Engine::Handle<Engine::GameObject> root, button;

    void OnClick();

    // Scene keys: root, button (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine Appear();
    std::array<std::string, 2> paths_;
    bool bound_ = false;
};

class AdBoostInstanceManager final : public Engine::Component
{
public:
    Engine::Handle<AdBoostInfoPopup> infoPopup;
    Engine::Handle<AdBoostInstancePopup> choicePopup;
    Engine::Handle<AdBoostInstanceButton> pickupTemplate;
    std::vector<Engine::Handle<Engine::GameObject>> pivots;

    // Scene keys: pickup (the template, a child path), pivots (';'-separated child paths). The
    // popups are the menu controller's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine PlacePickups();
    std::array<std::string, 1> paths_;
    std::vector<std::string> pivotPaths_;
    // The pauses between pickups draw on their own numbers, leaving the game's sequence alone.
    std::minstd_rand rng_{0x5eed};
    std::uniform_real_distribution<float> pauses_{0.0f, 1.0f};
};

void RegisterAdBoostComponentTypes();

}  // namespace Ads
