/*
 * Runs the store: it fills the product grids, asks for confirmation, buys the product and
 * announces the result. A pressed cell goes to the confirmation popup, whose buttons hand that
 * same cell back; the cell's SKU then decides the affordability check and the payment route.
 * Purchases are asynchronous, so a busy display covers the wait and the callbacks hold handles to
 * the screen and the cell. Success ends in a callout that turns menu interaction off until its
 * routine finishes, and failure ends in a modal notice. Child parts are looked up once, so
 * FindParts has to run before the handles are used.
 */
#include "frontend/UIStoreScreen.h"

#include "data/GameData.h"
#include "effects/SpotEffects.h"
#include "foundation/Debug.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UITweens.h"

namespace
{
using Constants::PaymentModel;
using Constants::ProductType;
using Ostrel::UIComponent::UIController;

constexpr float kScrollSeconds = 1.0f;
constexpr std::string_view kRewardedPlacement = "RV_CashStoreItem";

template <class T>
void Find(const Engine::Component& c, const char* path, Engine::Handle<T>& out)
{
    FE::ResolveRef(c, path, out);
}

// The label shows only for amounts above 1, so a single item carries no count; the text is written
// even while it is hidden. An amount of 5 gives 5 as plain digits, or ITEM_MULT_FMT filled with 5
// when multiplied is set.
void SetAmount(const Engine::Handle<UI::Text>& label, std::int32_t amount, bool multiplied)
{
    if (UI::Text* l = label.get())
    {
        l->gameObject()->SetActive(amount > 1);
        l->SetText(multiplied ? FE::TextHelper::FormatGeneralText("ITEM_MULT_FMT", amount)
                              : std::to_string(amount));
    }
}

void CopyIcon(const SkuGridItem& cell, const Engine::Handle<UI::Image>& target)
{
    const UI::Image* from = cell.icon.get();
    // Unless both images exist nothing is copied, and the target keeps the sprite it had.
    if (UI::Image* to = target.get(); to != nullptr && from != nullptr)
    {
        to->SetSprite(from->sprite());
    }
}

// A modal whose one button closes it.
void ShowNotice(const std::string& context, const std::string& title, const std::string& message,
                bool unblock)
{
    UIController* menu = UIController::instance();
    if (menu == nullptr)
    {
        return;
    }
    Ostrel::UIComponent::UIModal::Params params;
    params.title = title;
    params.message = message;
    // The context is captured by value because the button can be pressed after this function has
    // returned. The same string names the modal when it is shown and hidden, so the button closes
    // its own notice.
    params.onPositveAction = [context, unblock]
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal(context);
            // Purchase errors ask for this, so closing their notice also lets the player use the
            // menu again. The other notices leave the interaction setting alone.
            if (unblock)
            {
                m->AllowInteractionToggle(true);
            }
        }
    };
    menu->ShowModal(context, params);
}

// No advertising service runs in this build, so no rewarded advert is ever ready.
bool RewardedAdAvailable(std::string_view placement)
{
    (void)placement;
    return false;
}
}  // namespace

// ---- ConfirmPurchasePopup ------------------------------------------------------------------

// The parts are looked up when first needed: a scene adds the children's components after
// the parent's.
void ConfirmPurchasePopup::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    // Set before the lookups so that they and the click bindings run once; a second pass would
    // bind the buttons again.
    partsFound_ = true;
    Find(*this, "Panel/Name", nameLabel);
    Find(*this, "Panel/Amount", amountLabel);
    Find(*this, "Panel/Price", priceLabel);
    Find(*this, "Panel/Icon", icon);
    Find(*this, ".", clickSound);
    const Engine::Handle<ConfirmPurchasePopup> self(this);
    Engine::Handle<Engine::GameObject> confirm, cancel;
    Find(*this, "Panel/Confirm", confirm);
    Find(*this, "Panel/Cancel", cancel);
    FE::BindClick(confirm,
                  [self]
                  {
                      if (ConfirmPurchasePopup* p = self.get())
                      {
                          p->OnConfirmPressed();
                      }
                  });
    FE::BindClick(cancel,
                  [self]
                  {
                      if (ConfirmPurchasePopup* p = self.get())
                      {
                          p->OnCancelPressed();
                      }
                  });
}

// Fills the popup for one cell and stores what its buttons will do. It looks up the parts itself,
// so it can be called before the popup has ever been shown. The cell is kept as a handle and the
// callbacks replace those of the previous dialog.
void ConfirmPurchasePopup::SetDialog(SkuGridItem& sku, Action onConfirm, Action onCancel)
{
    FindParts();
    cell = &sku;
    onConfirm_ = std::move(onConfirm);
    onCancel_ = std::move(onCancel);
    const Constants::CurrencySKUPtr& item = sku.relatedSku;
    // A cell without a product leaves the labels and the icon as they were.
    if (!item)
    {
        return;
    }
    CopyIcon(sku, icon);
    // An advert removal is introduced by its description, and other products by their name.
    FE::SetLabel(nameLabel, item->productType() == ProductType::RemoveAds ? item->description()
                                                                          : item->name());
    SetAmount(amountLabel, item->amount(), true);
    if (UI::Text* price = priceLabel.get())
    {
        SkuGridItem::ShowPrice(*price, *item);
    }
}

// The click sounds first, whatever follows. The action runs only while the cell still exists,
// because it receives the cell by reference, and an empty action is skipped.
void ConfirmPurchasePopup::Press(const Action& action)
{
    if (UISpotEffectOnCue* sound = clickSound.get())
    {
        sound->CueWithName("onClick");
    }
    if (SkuGridItem* c = cell.get(); c != nullptr && action)
    {
        action(*c);
    }
}

// ---- UIStoreScreen -------------------------------------------------------------------------

bool UIStoreScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "calloutTime")
    {
        // The reader's result is returned as it is, so the caller learns whether the value was
        // accepted.
        return Engine::PropertyText::ReadNonNegative(value, calloutTime);
    }
    if (key == "calloutFadeIn")
    {
        return Engine::PropertyText::ReadNonNegative(value, calloutFadeIn);
    }
    if (key == "calloutFadeOut")
    {
        return Engine::PropertyText::ReadNonNegative(value, calloutFadeOut);
    }
    return UIScreen::SetSceneProperty(key, value);
}

void UIStoreScreen::Awake()
{
    UIScreen::Awake();
    // The first screen to wake becomes the shared instance, and a later one does not displace it
    // while it is set.
    if (!instance_)
    {
        instance_ = this;
    }
}

void UIStoreScreen::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    partsFound_ = true;
    Find(*this, "Scroll", scrollView);
    // A scroll view that already has its content keeps its own settings. Otherwise the content is
    // found by path and the view is limited to vertical, clamped scrolling.
    if (UI::ScrollRect* scroll = scrollView.get(); scroll != nullptr && !scroll->content)
    {
        Find(*this, "Scroll/Content", scroll->content);
        scroll->horizontal = false;
        scroll->movementType = UI::ScrollRect::MovementType::Clamped;
    }
    Find(*this, "Scroll/Content/Gold", goldGrid);
    Find(*this, "Scroll/Content/Cash", cashGrid);
    Find(*this, "Scroll/Content/RemoveAds", removeAdsGrid);
    Find(*this, "Scroll/Content/FreeCash", freeCashGrid);
    Find(*this, "Scroll/Content/Restore", restoreButton);
    Find(*this, "Callout", calloutGroup_);
    Find(*this, "Callout/Title", calloutTitle_);
    Find(*this, "Callout/Amount", calloutAmount_);
    Find(*this, "Callout/Icon", calloutIcon_);
    const Engine::Handle<UIStoreScreen> self(this);
    FE::BindClick(restoreButton,
                  [self]
                  {
                      if (UIStoreScreen* s = self.get())
                      {
                          s->OnRestorePurchasesPressed();
                      }
                  });
}

void UIStoreScreen::OnEnable()
{
    UIScreen::OnEnable();
    const Engine::Handle<UIStoreScreen> self(this);
    // A change in the purchase history can alter what the grids should offer, so they are
    // configured again while the screen is enabled.
    historyListener_ = PlayerProfile::onIAPHistoryChanged.Add(
        [self]
        {
            if (UIStoreScreen* s = self.get())
            {
                s->ConfigureGrids();
            }
        });
}

void UIStoreScreen::OnDisable()
{
    PlayerProfile::onIAPHistoryChanged.Remove(historyListener_);
    historyListener_ = 0;
    UIScreen::OnDisable();
}

void UIStoreScreen::Show(bool instant)
{
    FindParts();
    UIScreen::Show(instant);
    FE::SetShown(restoreButton, false);
    // A shortcut into the store asks for its grid before the screen shows.
    ScrollToGrid(pendingScroll_.value_or(ProductType::RemoveAds), true);
    // Cleared after the scroll rather than before it, because ScrollToGrid stores the type again
    // if the screen does not yet count as showing. Clearing first could leave a request behind for
    // the next show.
    pendingScroll_.reset();
    ConfigureGrids();
    // A callout cut short by leaving the screen could still be visible, so each show starts with
    // it transparent and inactive.
    if (UI::CanvasGroup* group = calloutGroup_.get())
    {
        group->alpha = 0;
        group->gameObject()->SetActive(false);
    }
}

void UIStoreScreen::ScrollToGrid(ProductType type, bool instant)
{
    // The request is remembered for the next Show, but the code goes on and moves the scroll view
    // now if it has been found.
    if (!isShowing())
    {
        pendingScroll_ = type;
    }
    UI::ScrollRect* scroll = scrollView.get();
    if (scroll == nullptr)
    {
        return;
    }
    // Normalized positions run from 1 at the top to 0 at the bottom. Gold and advert removal both
    // use the top, cash uses 0.27, and any other type goes to the bottom.
    const float position = type == ProductType::Gold || type == ProductType::RemoveAds ? 1.0f
                           : type == ProductType::Cash                                 ? 0.27f
                                                                                       : 0.0f;
    // A running scroll tween and any leftover momentum are stopped first, since either would pull
    // the view away from the new position.
    Tween::Tweens::KillTarget(scroll);
    scroll->StopMovement();
    if (instant)
    {
        scroll->SetVerticalNormalizedPosition(position);
    }
    else
    {
        UI::DoVerticalNormalizedPos(*scroll, position, kScrollSeconds);
    }
}

void UIStoreScreen::ConfigureGrids()
{
    // The history listener can call this before the first Show, so the parts can't be assumed to
    // be found.
    FindParts();
    const Engine::Handle<UIStoreScreen> self(this);
    const SkuGridItem::PurchaseHandler handler = [self](SkuGridItem& cell)
    {
        if (UIStoreScreen* s = self.get())
        {
            s->OnItemPressed(cell);
        }
    };
    // Cash appears twice, and viaAd is what tells the free cash grid from the one that sells cash.
    // The struct refers to the member handles instead of copying them, which is fine for a table
    // that lives only during this call.
    const struct
    {
        const Engine::Handle<SkuGrid>& grid;
        ProductType type;
        bool viaAd;
    } grids[] = {{goldGrid, ProductType::Gold, false},
                 {cashGrid, ProductType::Cash, false},
                 {removeAdsGrid, ProductType::RemoveAds, false},
                 {freeCashGrid, ProductType::Cash, true}};
    for (const auto& g : grids)
    {
        if (SkuGrid* grid = g.grid.get())
        {
            grid->Configure(g.type, g.viaAd, handler);
        }
    }
}

void UIStoreScreen::OnItemPressed(SkuGridItem& cell)
{
    UIController* menu = UIController::instance();
    ConfirmPurchasePopup* popup =
        menu != nullptr ? menu->FindPopup<ConfirmPurchasePopup>() : nullptr;
    // Without the popup nothing is bought, so a press never skips the confirmation.
    if (popup == nullptr)
    {
        return;
    }
    const Engine::Handle<UIStoreScreen> self(this);
    // The dialog is filled before it is shown, so it does not appear with the previous product.
    popup->SetDialog(
        cell,
        [self](SkuGridItem& c)
        {
            if (UIStoreScreen* s = self.get())
            {
                s->OnPurchaseConfirmPressed(c);
            }
        },
        [self](SkuGridItem& c)
        {
            if (UIStoreScreen* s = self.get())
            {
                s->OnPurchaseCancelPressed(c);
            }
        });
    menu->ShowPopup(*popup);
}

void UIStoreScreen::OnPurchaseConfirmPressed(SkuGridItem& cell)
{
    PlayerProfile* profile = PlayerProfile::instance();
    const Constants::CurrencySKUPtr sku = cell.relatedSku;
    if (profile == nullptr || !sku)
    {
        return;
    }
    // Checked before the payment model is looked at, so it applies to every route. The popup stays
    // open behind the notice.
    if (!profile->CanAffordSku(*sku))
    {
        ShowNotice("cannot afford", FE::TextHelper::GetGeneralText("ERROR_TITLE"), "Cannot afford",
                   false);
        return;
    }
    if (sku->paymentModel() == PaymentModel::IAP)
    {
        FE::ShowBusy(true);
        const Engine::Handle<UIStoreScreen> self(this);
        const Engine::Handle<SkuGridItem> item(&cell);
        // The outcomes are tested in order: a cancelled purchase shows the general purchase error
        // even if an error text came with it, then a non-empty error is shown, and what remains
        // counts as success. Errors appear even if the screen has gone, while the callout needs
        // both the screen and the cell.
        profile->BuyIAP(sku, nullptr,
                        [self, item](const Constants::CurrencySKUPtr&, bool cancelled,
                                     const std::optional<std::string>& error)
                        {
                            FE::ShowBusy(false);
                            if (UIController* menu = UIController::instance())
                            {
                                menu->HidePopup();
                            }
                            UIStoreScreen* s = self.get();
                            if (cancelled)
                            {
                                ShowError(FE::TextHelper::GetErrorText("ERR_IAP_ERROR"));
                            }
                            else if (error && !error->empty())
                            {
                                ShowError(*error);
                            }
                            else if (s != nullptr && item)
                            {
                                s->ShowCallout(*item.get(), nullptr);
                            }
                        });
        return;
    }
    if (sku->paymentModel() == PaymentModel::WatchAd)
    {
        if (!RewardedAdAvailable(kRewardedPlacement))
        {
            ShowError("ad not available");
        }
        return;
    }
    // Payment models other than the two above are bought through the profile's own SKU purchase.
    BuySku(cell);
}

void UIStoreScreen::BuySku(SkuGridItem& cell)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    FE::ShowBusy(true);
    const Engine::Handle<UIStoreScreen> self(this);
    const Engine::Handle<SkuGridItem> item(&cell);
    profile->BuySKU(cell.relatedSku,
                    [self, item](const std::string& error)
                    {
                        FE::ShowBusy(false);
                        // An empty string means success here. The confirmation popup is then
                        // closed by ShowCallout.
                        if (!error.empty())
                        {
                            ShowError(error);
                        }
                        else if (UIStoreScreen* s = self.get(); s != nullptr && item)
                        {
                            s->ShowCallout(*item.get(), nullptr);
                        }
                    });
}

void UIStoreScreen::OnPurchaseCancelPressed(SkuGridItem&)
{
    if (UIController* menu = UIController::instance())
    {
        menu->HidePopup();
    }
}

void UIStoreScreen::ShowError(const std::string& message)
{
    ShowNotice("purchase error", FE::TextHelper::GetGeneralText("ERROR_TITLE"), message, true);
}

// Announces a purchase. Interaction goes off here and comes back at the end of RunCallout, so the
// routine has to reach its end. A cell without a product gives an empty title and an amount of 0,
// which hides the amount label.
void UIStoreScreen::ShowCallout(SkuGridItem& cell, std::function<void()> onComplete)
{
    UIController* menu = UIController::instance();
    if (menu != nullptr)
    {
        menu->AllowInteractionToggle(false);
        menu->HidePopup();
    }
    const Constants::CurrencySKUPtr& sku = cell.relatedSku;
    CopyIcon(cell, calloutIcon_);
    FE::SetLabel(calloutTitle_, sku ? sku->name() : std::string());
    SetAmount(calloutAmount_, sku ? sku->amount() : 0, false);
    Kv4::Debug::Infof("store: callout: {0}", sku ? sku->name() : std::string());
    // Only one callout runs at a time, since two routines would both write the group's alpha. A
    // stopped routine does not call its onComplete or restore interaction; the new one restores it
    // when it finishes.
    StopRoutine(callout_);
    callout_ = StartRoutine(RunCallout(std::move(onComplete)));
}

Engine::Routine UIStoreScreen::RunCallout(std::function<void()> onComplete)
{
    UI::CanvasGroup* group = calloutGroup_.get();
    if (group != nullptr)
    {
        group->alpha = 0;
        group->gameObject()->SetActive(true);
        // The fade follows frame time. With a fade of 0.5 s and frames of 0.125 s the alpha goes
        // 0, 0.25, 0.5, 0.75 and is then set to 1. A fade of zero skips the loop, so the division
        // by it never happens.
        for (float t = 0; t < calloutFadeIn; t += Engine::Time::deltaTime())
        {
            group->alpha = t / calloutFadeIn;
            co_await Engine::NextFrame{};
        }
        group->alpha = 1;
    }
    // The hold time passes even without a callout group, so onComplete still runs after a pause
    // and not at once.
    co_await Engine::WaitForSeconds{calloutTime};
    for (float t = 0; group != nullptr && t < calloutFadeOut; t += Engine::Time::deltaTime())
    {
        group->alpha = 1 - t / calloutFadeOut;
        co_await Engine::NextFrame{};
    }
    if (group != nullptr)
    {
        group->alpha = 0;
        group->gameObject()->SetActive(false);
    }
    // Runs before interaction returns, so whatever it starts begins while the menu is still
    // blocked.
    if (onComplete)
    {
        onComplete();
    }
    if (UIController* menu = UIController::instance())
    {
        menu->AllowInteractionToggle(true);
    }
}

void UIStoreScreen::OnRestorePurchasesPressed()
{
    GameData* data = GameData::Instance();
    GameDataStore* store = data != nullptr ? data->InAppPurchases() : nullptr;
    if (store == nullptr)
    {
        return;
    }
    FE::ShowBusy(true);
    store->RestorePurchases(
        [](std::int32_t code)
        {
            // The busy display is removed before the menu is checked, so it goes away whatever the
            // result. Code 0 means success, and any other code leads to the failure notice.
            FE::ShowBusy(false);
            UIController* menu = UIController::instance();
            if (menu == nullptr)
            {
                return;
            }
            if (code == 0)
            {
                menu->ShowPurchasesRestoredPopup();
                return;
            }
            ShowNotice("RestorePurchasesFailed",
                       FE::TextHelper::GetGeneralText("RESTORE_FAIL_TITLE"),
                       FE::TextHelper::GetGeneralText("RESTORE_FAIL_MSG"), false);
        });
}
