/*
 * Fills a grid of store cells with the products a player qualifies for and keeps each cell's
 * cool-down display current. SkuGrid::Configure collects the cells below it, gives each qualifying
 * product to one of them together with the purchase handler, and switches the rest off. A cell
 * looks up its scene parts once, on the first Configure or Refresh, so its style paths must have
 * been set by then. Sprites arrive later through callbacks, which hold handles because the images
 * may be gone by that time. Update re-reads the cool-down from the player's profile, and Press
 * consults the same state before it calls the handler.
 */
#include "frontend/SkuGrid.h"

#include <algorithm>

#include "data/PriceFormat.h"
#include "foundation/Debug.h"
#include "frontend/Core.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
using Constants::PaymentModel;

// With T as GameObject the child itself is the result, otherwise its component of type T. A
// missing child writes null over `out`, so callers that want to keep a reference set earlier must
// test it first, as FindParts does for the icons.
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

// Sets the text even when hiding the label, so no earlier text is left on it. A cell without such
// a label passes null and is skipped.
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

// The index of a key here also picks the style in allStyles() and the row in stylePaths_, so all
// three must keep the same order.
constexpr std::string_view kStyleKeys[] = {"styleIAP", "styleNoAds", "styleGold", "styleReward"};

// Shows the named sprite on the images once it has loaded; they stay hidden until then.
void ShowSpriteWhenLoaded(const std::string& name,
                          std::vector<Engine::Handle<UI::Image>> images)
{
    // Hiding comes before the early return below: a reused cell must not go on showing the
    // previous item's picture when the new one has no icon name or is still loading.
    for (const auto& image : images)
    {
        if (UI::Image* i = image.get())
        {
            i->gameObject()->SetActive(false);
        }
    }
    FE::Core* core = FE::Core::instance();
    if (core == nullptr || name.empty())
    {
        return;
    }
    core->LoadSprite(name,
                     [images = std::move(images)](const std::string&, UI::Sprite* sprite)
                     {
                         for (const auto& image : images)
                         {
                             // A failed load, seen here as a null sprite, leaves the image hidden.
                             if (UI::Image* i = image.get(); i != nullptr && sprite != nullptr)
                             {
                                 i->SetSprite(sprite);
                                 i->gameObject()->SetActive(true);
                             }
                         }
                     });
}
}  // namespace

void SkuGridItem::GridItemStyle::SetDisplay(bool shown) const
{
    if (Engine::GameObject* b = background.get())
    {
        b->SetActive(shown);
    }
    if (Engine::GameObject* e = extraIcon.get())
    {
        e->SetActive(shown);
    }
}

bool SkuGridItem::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "isNoAdStyle")
    {
        // "true" and "1" switch the style on. "false" and "0" are accepted as off; another text
        // also leaves it off but returns false to report the value as not understood.
        isNoAdStyle = value == "true" || value == "1";
        return isNoAdStyle || value == "false" || value == "0";
    }
    const auto styles = allStyles();
    for (std::size_t i = 0; i < std::size(kStyleKeys); ++i)
    {
        if (key != kStyleKeys[i])
        {
            continue;
        }
        // "background path|sprite name|extra icon path", the last part optional.
        std::string parts[3];
        std::size_t part = 0;
        // Each '|' moves on to the next part. "Bg|gold" ends with part at 1 and an empty third
        // part; a third '|' would make part 3, beyond the array, and is refused before anything is
        // stored.
        for (const char c : value)
        {
            if (c != '|')
            {
                parts[part] += c;
            }
            else if (++part == std::size(parts))
            {
                return false;
            }
        }
        // Without a single '|' there is no sprite name, and the value is refused.
        if (part == 0)
        {
            return false;
        }
        // Only the two object paths are kept here, for FindParts to resolve; the sprite name needs
        // no lookup and goes straight into the style.
        stylePaths_[i][0] = parts[0];
        styles[i]->sprite = parts[1];
        stylePaths_[i][1] = parts[2];
        return true;
    }
    return false;
}

void SkuGridItem::Awake()
{
    if (UI::Button* button = gameObject()->GetComponent<UI::Button>())
    {
        // The listener holds a handle rather than `this`, so a click after the cell is gone finds
        // null and does nothing.
        const Engine::Handle<SkuGridItem> self(this);
        button->onClick.AddListener(
            [self]
            {
                if (SkuGridItem* cell = self.get())
                {
                    cell->Press();
                }
            });
    }
}

void SkuGridItem::RemapReferences(const Engine::CloneMap& map)
{
    for (GridItemStyle* style : allStyles())
    {
        style->background = map.Remap(style->background);
        style->extraIcon = map.Remap(style->extraIcon);
    }
    icon = map.Remap(icon);
    iconShadow = map.Remap(iconShadow);
    buttonBackground = map.Remap(buttonBackground);
}

const SkuGridItem::GridItemStyle& SkuGridItem::chosenStyle() const
{
    // The no-advert flag wins over the way of paying: an item priced in gold still gets styleNoAds
    // in such a cell. A cell without an item falls back to styleIAP.
    if (isNoAdStyle || !relatedSku)
    {
        return isNoAdStyle ? styleNoAds : styleIAP;
    }
    switch (relatedSku->paymentModel())
    {
        case PaymentModel::Gold:
            return styleGold;
        case PaymentModel::WatchAd:
            return styleReward;
        default:
            return styleIAP;
    }
}

void SkuGridItem::ShowPrice(UI::Text& label, const Constants::CurrencySKU& sku)
{
    label.SetText(sku.paymentModel() == PaymentModel::IAP
                      ? sku.price()
                      : Constants::FormatCurrency(sku.cost(), sku.paymentModel(), label.color()));
}

void SkuGridItem::FindParts()
{
    // Both Configure and Refresh call this, since Update may reach a cell before it has been
    // configured.
    if (partsFound_)
    {
        return;
    }
    // Set whatever the lookups find, so a part the cell lacks is not searched for again on every
    // frame.
    partsFound_ = true;
    const auto styles = allStyles();
    for (std::size_t i = 0; i < styles.size(); ++i)
    {
        FE::ResolveRef(*this, stylePaths_[i][0], styles[i]->background);
        FE::ResolveRef(*this, stylePaths_[i][1], styles[i]->extraIcon);
    }
    FindChild(*this, "Name", name_);
    FindChild(*this, "Amount", amount_);
    FindChild(*this, "Price", price_);
    FindChild(*this, "CoolDown", coolDown_);
    FindChild(*this, "CoolDown/Timer", timer_);
    // A reference that is already set wins; the child of that name is only the fallback.
    if (!icon)
    {
        FindChild(*this, "Icon", icon);
    }
    if (!iconShadow)
    {
        FindChild(*this, "IconShadow", iconShadow);
    }
    if (!buttonBackground)
    {
        buttonBackground = gameObject()->GetComponent<UI::Image>();
    }
}

void SkuGridItem::Configure(Constants::CurrencySKUPtr sku, PurchaseHandler handler)
{
    FindParts();
    handler_ = std::move(handler);
    relatedSku = std::move(sku);
    // Without an item the labels and styles stay as they were, but the handler and relatedSku have
    // already been replaced.
    if (!relatedSku)
    {
        return;
    }
    // The amount is shown from 2 upwards; a single piece goes without a number.
    Show(amount_.get(), relatedSku->amount() > 1, std::to_string(relatedSku->amount()));
    Show(name_.get(), true, relatedSku->name());
    // All styles go off before the chosen one goes on. In the other order, an object shared by two
    // styles could end up hidden.
    for (const GridItemStyle* style : allStyles())
    {
        style->SetDisplay(false);
    }
    const GridItemStyle& style = chosenStyle();
    style.SetDisplay(true);
    FE::Core* core = FE::Core::instance();
    if (core != nullptr && !style.sprite.empty())
    {
        // Copied to a local so that the callback captures the handle and not the cell. Until the
        // sprite arrives, or if it is null, the button keeps its present one.
        const Engine::Handle<UI::Image> background = buttonBackground;
        core->LoadSprite(style.sprite, [background](const std::string&, UI::Sprite* sprite)
                         {
                             if (UI::Image* b = background.get(); b != nullptr && sprite != nullptr)
                             {
                                 b->SetSprite(sprite);
                             }
                         });
    }
    if (UI::Text* price = price_.get())
    {
        ShowPrice(*price, *relatedSku);
    }
    ShowSpriteWhenLoaded(relatedSku->iconName(), {icon, iconShadow});
}

void SkuGridItem::Press()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // Asks the profile at the moment of the press instead of relying on the overlay. Without a
    // profile no cool-down is known and the press goes through.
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
    // No item or no profile counts as not cooling, which hides the overlay. Past the return below,
    // both are therefore known to exist.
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
    // Whole minutes beyond the full hours, rounded down: 90 minutes left gives 1 and 30 and uses
    // the text with hours, 45 minutes gives 0 and 45 and uses the one with minutes only.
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
    // Polling each frame lets the overlay vanish by itself when the cool-down ends, with no event
    // needed.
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
        // The comparison keeps an item only when "paid by advert" equals the flag, so one call
        // never mixes the two kinds.
        if (!sku || (sku->paymentModel() == PaymentModel::WatchAd) != freeOptionViaAd ||
            !sku->available() || !sku->inStore())
        {
            continue;
        }
        // A negative showAtPlayerLevel means no level condition; otherwise the level must match
        // exactly, so 5 shows the item at level 5 and not at 6. One-time items drop out once their
        // product ID is in the purchase history.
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
    // Inactive children are asked for too, because an earlier call may have switched off cells
    // that are needed now.
    gameObject()->GetComponentsInChildren(cells, true);
    const PlayerProfile* profile = PlayerProfile::instance();
    std::size_t used = 0;
    if (profile != nullptr)
    {
        for (const Constants::CurrencySKUPtr& sku : Qualifying(category, freeOptionViaAd, *profile))
        {
            // With 4 cells and 6 items, the first four are placed, the fifth is logged and the
            // loop ends, so the sixth is not reported.
            if (used == cells.size())
            {
                Kv4::Debug::LogErrorf("Not enough sku slots for category {0} to add sku {1}",
                                      static_cast<std::int32_t>(category), sku->name());
                break;
            }
            // The cell is filled before it is switched on. The handler is copied, not moved, as
            // every further cell needs it too.
            cells[used]->Configure(sku, purchaseHandler);
            cells[used]->gameObject()->SetActive(true);
            ++used;
        }
    }
    // Without a profile `used` is still 0 here, so the whole grid is switched off.
    for (std::size_t i = used; i < cells.size(); ++i)
    {
        cells[i]->gameObject()->SetActive(false);
    }
}
