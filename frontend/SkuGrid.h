#pragma once
// The store's grids of items: a grid fills its cells with the items of one product type that
// the player may buy now, and each cell shows its item and, while the item cools down, the time
// left before it can be bought again.

#include <functional>
#include <string>
#include <vector>

#include "data/Skus.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace UI
{
class Text;
}
class PlayerProfile;

class SkuGridItem final : public Engine::Component
{
public:
    using PurchaseHandler = std::function<void(SkuGridItem&)>;

    Constants::CurrencySKUPtr relatedSku;
    // Set in the scene on the cell that shows the remove-adverts offer.
    bool isNoAdStyle = false;

    void Configure(Constants::CurrencySKUPtr sku, PurchaseHandler handler);
    // The cell's press: nothing while its item cools down.
    void Press();
    // The cool-down overlay and its timer, from the profile's clock.
    void Refresh(const PlayerProfile* profile);

protected:
    void Update() override;

private:
    void FindParts();
    bool partsFound_ = false;
    PurchaseHandler handler_;
    Engine::Handle<UI::Text> name_, amount_, price_, timer_;
    Engine::Handle<Engine::GameObject> coolDown_;
};

class SkuGrid final : public Engine::Component
{
public:
    // The items of the category's product type the player may buy now, in table order: with
    // `freeOptionViaAd` only those paid by watching an advert, otherwise only the others.
    static std::vector<Constants::CurrencySKUPtr> Qualifying(Constants::ProductType category,
                                                             bool freeOptionViaAd,
                                                             const PlayerProfile& profile);
    void Configure(Constants::ProductType category, bool freeOptionViaAd,
                   SkuGridItem::PurchaseHandler purchaseHandler);

    std::vector<SkuGridItem*> cells;
};
