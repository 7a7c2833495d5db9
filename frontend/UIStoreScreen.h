#pragma once
// The menu screen of the Store state: the grids of gold packs, cash packs, the remove-adverts
// offer and cash for watching an advert, a confirmation popup for the pressed cell and a
// callout that celebrates a purchase. Real-money items are bought through the profile's
// in-app purchase, advert items after a rewarded advert, everything else with "buy sku"; the
// balances change only with the server's section changes.
//
// The scene gives the parts by child name: Scroll (a scroll view with its content), below its
// content the grids Gold, RemoveAds, Cash and FreeCash, the Restore button, and Callout (a
// canvas group with Title, Amount and Icon). ConfirmPurchasePopup: Panel/Name, Panel/Amount,
// Panel/Price, Panel/Icon, Panel/Confirm, Panel/Cancel and a UISpotEffectOnCue on its object.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/Commodity.h"
#include "frontend/SkuGrid.h"
#include "frontend/UIElement.h"
#include "platform/engine/Routine.h"

namespace UI
{
class Image;
class ScrollRect;
}
class UISpotEffectOnCue;

class ConfirmPurchasePopup final : public Ostrel::UIComponent::UIPopup
{
public:
    using Action = std::function<void(SkuGridItem&)>;

    Engine::Handle<UI::Text> nameLabel, amountLabel, priceLabel;
    Engine::Handle<UI::Image> icon;
    Engine::Handle<UISpotEffectOnCue> clickSound;
    Engine::Handle<SkuGridItem> cell;

    void SetDialog(SkuGridItem& sku, Action onConfirm, Action onCancel);
    void OnConfirmPressed() { Press(onConfirm_); }
    void OnCancelPressed() { Press(onCancel_); }

private:
    void FindParts();
    void Press(const Action& action);
    bool partsFound_ = false;
    Action onConfirm_, onCancel_;
};

class UIStoreScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    // Seconds the purchase callout holds, and its fades.
    float calloutTime = 1.5f;
    float calloutFadeIn = 0.25f;
    float calloutFadeOut = 0.25f;

    Engine::Handle<SkuGrid> goldGrid, cashGrid, removeAdsGrid, freeCashGrid;
    Engine::Handle<UI::ScrollRect> scrollView;
    Engine::Handle<Engine::GameObject> restoreButton;

    // The live store screen; null without one.
    static UIStoreScreen* instance() { return instance_.get(); }

    void Show(bool instant) override;
    void ScrollToGrid(Constants::ProductType type, bool instant);
    void ConfigureGrids();
    void OnItemPressed(SkuGridItem& cell);
    void OnPurchaseConfirmPressed(SkuGridItem& cell);
    void OnPurchaseCancelPressed(SkuGridItem& cell);
    void OnRestorePurchasesPressed();
    bool calloutShowing() const { return callout_.running(); }

    // Scene keys: calloutTime, calloutFadeIn, calloutFadeOut (seconds), besides the screen's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void FindParts();
    void BuySku(SkuGridItem& cell);
    void ShowCallout(SkuGridItem& cell, std::function<void()> onComplete);
    Engine::Routine RunCallout(std::function<void()> onComplete);
    static void ShowError(const std::string& message);

    static inline Engine::Handle<UIStoreScreen> instance_;
    bool partsFound_ = false;
    std::optional<Constants::ProductType> pendingScroll_;
    std::uint64_t historyListener_ = 0;
    Engine::RoutineHandle callout_;
    Engine::Handle<UI::CanvasGroup> calloutGroup_;
    Engine::Handle<UI::Text> calloutTitle_, calloutAmount_;
    Engine::Handle<UI::Image> calloutIcon_;
};
