#include "frontend/SkuGrid.h"

#include <algorithm>

#include "data/PriceFormat.h"
#include "foundation/Debug.h"
#include "frontend/TextHelper.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/RichText.h"

namespace
{
using Constants::PaymentModel;

template <class T>
void FindChild(const Engine::Component& c, const char* path, Engine::Handle<T>& out)
{
    Engine::GameObject* object = GameFlow::ChildNamed(c, path);
    if constexpr (std::is_same_v<T, Engine::GameObject>)
    {
        out = object;
    }
    else
    {
        out = object != nullptr ? object->GetComponent<T>() : nullptr;
    }
}

void Show(UI::Text* label, bool shown, std::string text = {})
{
    if (label != nullptr)
    {
        label->gameObject()->SetActive(shown);
        label->SetText(std::move(text));
    }
}

bool Bought(const PlayerProfile& profile, const std::string& sku)
{
    return std::any_of(profile.IAPHistoryEntries.begin(), profile.IAPHistoryEntries.end(),
                       [&](const auto& e) { return e.second.sku == sku; });
}
}  // namespace

void SkuGridItem::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    partsFound_ = true;
    FindChild(*this, "Name", name_);
    FindChild(*this, "Amount", amount_);
    FindChild(*this, "Price", price_);
    FindChild(*this, "CoolDown", coolDown_);
    FindChild(*this, "CoolDown/Timer", timer_);
}

void SkuGridItem::Configure(Constants::CurrencySKUPtr sku, PurchaseHandler handler)
{
    FindParts();
    handler_ = std::move(handler);
    relatedSku = std::move(sku);
    if (!relatedSku)
    {
        return;
    }
    Show(amount_.get(), relatedSku->amount() > 1, std::to_string(relatedSku->amount()));
    Show(name_.get(), true, relatedSku->name());
    if (UI::Text* price = price_.get())
    {
        price->SetText(relatedSku->paymentModel() == PaymentModel::IAP
                           ? relatedSku->price()
                           : Constants::FormatCurrency(relatedSku->cost(),
                                                       relatedSku->paymentModel(), price->color()));
    }
}

void SkuGridItem::Press()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (relatedSku && profile != nullptr && profile->IsSkuCoolingDown(*relatedSku))
    {
        return;
    }
    if (handler_)
    {
        handler_(*this);
    }
}

void SkuGridItem::Refresh(const PlayerProfile* profile)
{
    FindParts();
    Engine::GameObject* overlay = coolDown_.get();
    const bool cooling = relatedSku && profile != nullptr && profile->IsSkuCoolingDown(*relatedSku);
    if (overlay != nullptr)
    {
        overlay->SetActive(cooling);
    }
    UI::Text* timer = timer_.get();
    if (!cooling || timer == nullptr)
    {
        return;
    }
    const auto left = profile->GetSkuCoolDownTimeLeft(*relatedSku);
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(left).count() % 24;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(left).count() % 60;
    if (hours <= 0)
    {
        FE::TextHelper::FormatGeneralText(*timer, "FREE_CASH_AD_NEXT_TIMER_M", minutes);
    }
    else
    {
        FE::TextHelper::FormatGeneralText(*timer, "FREE_CASH_AD_NEXT_TIMER_HM", hours, minutes);
    }
}

void SkuGridItem::Update()
{
    Refresh(PlayerProfile::instance());
}

std::vector<Constants::CurrencySKUPtr> SkuGrid::Qualifying(Constants::ProductType category,
                                                           bool freeOptionViaAd,
                                                           const PlayerProfile& profile)
{
    const std::int32_t level = profile.GetCurrentPlayerLevel();
    std::vector<Constants::CurrencySKUPtr> out;
    for (const Constants::CurrencySKUPtr& sku : Constants::Currencies::FindSKUs(category))
    {
        if (!sku || (sku->paymentModel() == PaymentModel::WatchAd) != freeOptionViaAd ||
            !sku->available() || !sku->inStore())
        {
            continue;
        }
        if ((sku->productType() == Constants::ProductType::RemoveAds && profile.HasDisabledAds()) ||
            (sku->showAtPlayerLevel() >= 0 && sku->showAtPlayerLevel() != level) ||
            (sku->oneTimePurchase() && Bought(profile, sku->productID())))
        {
            continue;
        }
        out.push_back(sku);
    }
    return out;
}

void SkuGrid::Configure(Constants::ProductType category, bool freeOptionViaAd,
                        SkuGridItem::PurchaseHandler purchaseHandler)
{
    cells.clear();
    gameObject()->GetComponentsInChildren(cells, true);
    const PlayerProfile* profile = PlayerProfile::instance();
    std::size_t used = 0;
    if (profile != nullptr)
    {
        for (const Constants::CurrencySKUPtr& sku : Qualifying(category, freeOptionViaAd, *profile))
        {
            if (used == cells.size())
            {
                Kv4::Debug::LogErrorf("Not enough sku slots for category {0} to add sku {1}",
                                      static_cast<std::int32_t>(category), sku->name());
                break;
            }
            cells[used]->Configure(sku, purchaseHandler);
            cells[used]->gameObject()->SetActive(true);
            ++used;
        }
    }
    for (std::size_t i = used; i < cells.size(); ++i)
    {
        cells[i]->gameObject()->SetActive(false);
    }
}
