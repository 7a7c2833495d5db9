#include "app/GameDataLoad.h"

#include <array>
#include <string_view>
#include <vector>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/Skus.h"
#include "data/Sniper.h"
#include "data/TextBible.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "services/Dataset.h"
#include "services/Meta.h"

namespace
{
// Every built-in text volume (its translations are picked by the device's language).
constexpr std::array<std::string_view, 9> kVolumes = {"general_text",
                                                      "core_game_text",
                                                      "endless_text",
                                                      "masks_name_text",
                                                      "masks_description_text",
                                                      "bundle_name_text",
                                                      "bundle_description_text",
                                                      "cash_gold_sku_name_text",
                                                      "cash_gold_sku_description_text"};
}  // namespace

GameDataLoad::GameDataLoad()
{
    if (TextBible::instance() == nullptr)
    {
        Engine::GameObject* object = Engine::GameObject::Create("TextBible");
        Engine::DontDestroyOnLoad(object);
        object->AddComponent<TextBible>(std::vector<std::string>(kVolumes.begin(), kVolumes.end()),
                                        std::vector<std::string>{"en-GB", "de-DE"});
    }
}

bool GameDataLoad::Step(Kv4::Meta& hub)
{
    const Kv4::Dataset* tuning = hub.tuningData.get();
    // Before the record's first sync its signature is a default that would read the tables
    // once without the server's cells and again as soon as they arrive.
    if (!hub.Started || tuning == nullptr || !tuning->ready || !hub.SyncDirtyTuning(true))
    {
        return false;
    }
    Load();
    return true;
}

void GameDataLoad::Load()
{
    if (TextBible* bible = TextBible::instance())
    {
        bible->Load(true);
    }
    Constants::Load();
    ++loads_;
}

std::string GameDataLoad::Summary() const
{
    std::string packs;
    for (const auto& sku : Constants::Currencies::FindSKUs(Constants::ProductType::Cash))
    {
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
