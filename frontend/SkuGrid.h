#pragma once
// The store's grids of items: a grid fills its cells with the items of one product type that
// the player may buy now, and each cell shows its item and, while the item cools down, the time
// left before it can be bought again.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Skus.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace UI
{
class Image;
class Text;
}
class PlayerProfile;

class SkuGridItem final : public Engine::Component
{
public:
    using PurchaseHandler = std::function<void(SkuGridItem&)>;

    // How a cell looks for one way of paying: its background, the button's sprite and an
    // optional extra icon.
    struct GridItemStyle
    {
        Engine::Handle<Engine::GameObject> background;
        std::string sprite;
        Engine::Handle<Engine::GameObject> extraIcon;
        void SetDisplay(bool shown) const;
    };

    Constants::CurrencySKUPtr relatedSku;
    // Set in the scene on the cell that shows the remove-adverts offer.
    bool isNoAdStyle = false;
    GridItemStyle styleIAP, styleNoAds, styleGold, styleReward;
    // The item's icon once its sprite has loaded (empty before).
    Engine::Handle<UI::Image> icon, iconShadow, buttonBackground;

    void Configure(Constants::CurrencySKUPtr sku, PurchaseHandler handler);
    // The cell's press: nothing while its item cools down.
    void Press();
    // The cool-down overlay and its timer, from the profile's clock.
    void Refresh(const PlayerProfile* profile);
    const GridItemStyle& chosenStyle() const;
    // The price as a cell or the confirmation shows it: the store's text for real money,
    // else the cost with its currency's icon in the label's colour.
    static void ShowPrice(UI::Text& label, const Constants::CurrencySKU& sku);

    // Scene keys: isNoAdStyle; styleIAP, styleNoAds, styleGold, styleReward as
    // "background path|sprite name|extra icon path" (the last part optional).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    // In the order of the scene keys.
    std::array<GridItemStyle*, 4> allStyles()
    {
        return {&styleIAP, &styleNoAds, &styleGold, &styleReward};
    }
    void FindParts();
    bool partsFound_ = false;
    PurchaseHandler handler_;
    Engine::Handle<UI::Text> name_, amount_, price_, timer_;
    Engine::Handle<Engine::GameObject> coolDown_;
    std::string stylePaths_[4][2];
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
