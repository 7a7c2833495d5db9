/*
 * Hands the front end's core three factories, for the text service, the game data and the
 * advertising, and then waits to be called back. Nothing is created in the constructor itself; the
 * core runs a factory when it needs the object. The game data factory also subscribes to the end
 * of loading, which is how loads() grows. Both that factory and the subscription hold a pointer to
 * this object, so the destructor has to withdraw them.
 */
#include "app/GameDataLoad.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "commerce/AdsService.h"
#include "commerce/IAP.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameData.h"
#include "data/Skus.h"
#include "data/Sniper.h"
#include "data/TextBible.h"
#include "frontend/Core.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"

namespace
{
// Every built-in text volume (its translations are picked by the device's language).
constexpr std::array<std::string_view, 15> kVolumes = {"general_text",
                                                      "core_game_text",
                                                      "endless_text",
                                                      "masks_name_text",
                                                      "masks_description_text",
                                                      "bundle_name_text",
                                                      "bundle_description_text",
                                                      "cash_gold_sku_name_text",
                                                      "cash_gold_sku_description_text",
                                                      "gadget_name_text",
                                                      "gadget_description_text",
                                                      "inbox_text",
                                                      "server_messages_text",
                                                      "zindle_text",
                                                      "error_codes_text"};
}  // namespace

GameDataLoad::GameDataLoad()
{
    FE::Core::Templates templates;
    templates.textService = []
    {
        Engine::GameObject* object = Engine::GameObject::Create("TextBible");
        // The object has to survive scene changes, since the texts are needed in the scenes that
        // follow the one that created it.
        Engine::DontDestroyOnLoad(object);
        object->AddComponent<TextBible>(std::vector<std::string>(kVolumes.begin(), kVolumes.end()),
                                        std::vector<std::string>{"en-GB", "de-DE"});
    };
    templates.gameData = [this]
    {
        Engine::GameObject* object = Engine::GameObject::Create("GameData");
        Engine::DontDestroyOnLoad(object);
        // Switched on by the game data once the tables are loaded.
        object->AddComponent<PlayerProfile>()->SetEnabled(false);
        GameData* data = object->AddComponent<GameData>();
        object->AddComponent<Kv4::IAP>();
        // The handle is kept so that the destructor can remove exactly this listener.
        listener_ = data->OnInitialised.Add([this] { ++loads_; });
    };
    templates.advertising = []
    {
        Ads::AdsService::CreateService();
        // The service is looked up again after its creation because there may be none active; an
        // interstitial is fetched ahead only where they are enabled.
        if (Ads::IAdsService* ads = Ads::Service::activeService;
            ads != nullptr && ads->AreInterstitialsEnabled())
        {
            ads->LoadInterstitial();
        }
    };
    FE::Core::SetTemplates(std::move(templates));
}

GameDataLoad::~GameDataLoad()
{
    // The factories go first, so that the core cannot call one that points to a destroyed object.
    // The game data outlives scenes and may outlive this object too, hence the removal of the
    // listener; if it is already gone, there is nothing to remove.
    FE::Core::SetTemplates({});
    if (GameData* data = GameData::Instance())
    {
        data->OnInitialised.Remove(listener_);
    }
}

std::string GameDataLoad::Summary() const
{
    std::string packs;
    for (const auto& sku : Constants::Currencies::FindSKUs(Constants::ProductType::Cash))
    {
        // Only cash packs that are in the store and priced in gold are named, joined as "500 cash
        // for 10 gold, 1200 cash for 20 gold". The store item count below covers the whole table,
        // so it can be larger than this list.
        if (sku->inStore() && sku->paymentModel() == Constants::PaymentModel::Gold)
        {
            packs += Engine::Format("{0}{1} cash for {2} gold", packs.empty() ? "" : ", ",
                                    sku->amount(), sku->cost());
        }
    }
    const TextBible* bible = TextBible::instance();
    return Engine::Format("{0} text volumes, {1} chapters, {2} rifles, {3} store items; {4}",
                          bible != nullptr ? bible->chapters.size() : 0,
                          Constants::ChapterDefs.size(), Constants::Sniper::basicRifles.size(),
                          Constants::Currencies::SKUs.size(),
                          packs.empty() ? std::string("no cash packs") : packs);
}
