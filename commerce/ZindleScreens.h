#pragma once
// The player's side of the Zindle prize feature: the menu's prize button with its four states
// (Start, Active with its countdown ring, Claim, Redeem), the campaign promo popup with its terms
// popup, the claim popup that shows a won prize and redeems it, and the prize history with its
// rows and its redeem popup. The menu controller shows the popups (ShowZindlePromo, ...).

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "commerce/LumettaConnect.h"
#include "frontend/UIElement.h"
#include "services/ServerConnection.h"

namespace UI
{
class Image;
class Text;
}  // namespace UI

class PlayerProfile;

// "HH<grey colon>MM" of a span (hours 0 to 23) and the ring's fill, 1 - seconds / 60.
std::string ZindleTimerText(std::chrono::milliseconds remaining);
float ZindleRingFill(std::chrono::milliseconds remaining);

class ZindleButton final : public Engine::Component
{
public:
    enum class State
    {
        None,
        Start,
        Active,
        Claim,
        Redeem,
    };
    static constexpr std::string_view HM_TIME = "{0}<color={2}>:</color>{1}";

    Engine::Handle<Engine::GameObject> stateStart, stateActive, stateClaim, stateRedeem;
    Engine::Handle<Engine::GameObject> buttonStart, buttonActive, buttonClaim, buttonRedeem;
    Engine::Handle<UI::Image> radialTimerImage;
    Engine::Handle<UI::Text> radialTimerText;
    Engine::Handle<UI::Text> activeTimeLabel;

    ZindleButton() = default;
    ZindleButton(const ZindleButton& other);

    // The first state that holds: an unredeemed prize, a running campaign, a complete one, an
    // offered one.
    static State CurrentState();
    void UpdateView();
    void OnClickStart();
    void OnClickActive();
    void OnClickClaim();
    void OnClickRedeem();
    void OnClaimed();

    // Scene keys: the fields above (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Engine::Routine WaitThenUpdate();

    Kv4::ListenerList<PlayerProfile&>::Handle profileListener_ = 0;
    Kv4::ListenerList<>::Handle syncListener_ = 0;
    std::array<std::string, 11> paths_;
};

// A popup that has a close button (closeButton) hiding the active popup.
class ZindlePopupBase : public Ostrel::UIComponent::UIPopup
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    ZindlePopupBase() = default;
    ZindlePopupBase(const ZindlePopupBase& other) : UIPopup(other) {}
    void Awake() override;
    // Runs the normal hide, then `onClose` a frame later.
    void HideThenCall(bool instant, std::function<void()> onClose);

    std::string closePath_;
};

class ZindleTOSPopup final : public ZindlePopupBase
{
public:
    Engine::Handle<UI::Text> tos;
    Engine::Handle<UI::Text> title;

    void Configure(const std::string& titleText, const std::string& text,
                   std::function<void()> onClose);
    void Hide(bool instant) override { HideThenCall(instant, std::exchange(onClose_, nullptr)); }
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::function<void()> onClose_;
    std::array<std::string, 2> paths_;
};

class ZindlePromoPopup final : public ZindlePopupBase
{
public:
    Engine::Handle<Engine::GameObject> activeObject, notActiveObject;
    Engine::Handle<UI::Image> image;
    Engine::Handle<UI::Text> campaignName, campaignDescription, campaignTime, campaignTimeActive;
    Engine::Handle<UI::Image> radialTimerImage;
    Engine::Handle<UI::Text> radialTimerText;
    Engine::Handle<Engine::GameObject> button, buttonTerms;
    Engine::Handle<ZindleTOSPopup> termsPopup;

    void Configure(bool isActive, std::function<void()> onActivate);
    void OnClickActivate();
    void OnTerms();
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Update() override;

private:
    std::string terms_;
    std::function<void()> onActivate_;
    std::array<std::string, 11> paths_;
};

class ZindleClaimPopup final : public ZindlePopupBase
{
public:
    Engine::Handle<UI::Image> image;
    Engine::Handle<UI::Text> winMessage;
    Engine::Handle<UI::Text> code;
    Engine::Handle<Engine::GameObject> buttonRedeem;

    void Configure(const std::string& cid, std::function<void()> onRedeem);
    void OnRedeemCampaign();
    const std::string& cid() const { return cid_; }
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::string cid_;
    std::string cachedImageUrl_;
    std::function<void()> onRedeem_;
    std::array<std::string, 4> paths_;
};

class ZindleHistoryEntry final : public Engine::Component
{
public:
    Engine::Handle<UI::Text> campaignName;
    Engine::Handle<Engine::GameObject> button;

    ZindleHistoryEntry() = default;
    ZindleHistoryEntry(const ZindleHistoryEntry& other);

    void Configure(QuorvaneLumettaSDK::HistoryPtr entry, std::function<void()> onClose);
    void OnClick();
    const QuorvaneLumettaSDK::HistoryPtr& entry() const { return entry_; }
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    QuorvaneLumettaSDK::HistoryPtr entry_;
    std::function<void()> onClose_;
    std::array<std::string, 2> paths_;
};

class ZindleHistoryPopup final : public ZindlePopupBase
{
public:
    Engine::Handle<ZindleHistoryEntry> rowTemplate;
    Engine::Handle<Engine::GameObject> container;

    void Configure(std::function<void()> onClose);
    void Hide(bool instant) override { HideThenCall(instant, std::exchange(onClose_, nullptr)); }
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::function<void()> onClose_;
    std::array<std::string, 2> paths_;
};

class ZindleHistoryRedeemPopup final : public ZindlePopupBase
{
public:
    Engine::Handle<UI::Image> image;
    Engine::Handle<UI::Text> code;
    Engine::Handle<Engine::GameObject> buttonRedeem;

    void Configure(QuorvaneLumettaSDK::HistoryPtr entry, std::function<void()> onClose);
    void OnCickAndGo();
    void Hide(bool instant) override { HideThenCall(instant, std::exchange(onClose_, nullptr)); }
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    QuorvaneLumettaSDK::HistoryPtr history_;
    std::function<void()> onClose_;
    std::array<std::string, 3> paths_;
};

void RegisterZindleScreenComponentTypes();
// Every component type of the prize client (its popups and sample) and of the Zindle feature.
void RegisterPrizeComponentTypes();
