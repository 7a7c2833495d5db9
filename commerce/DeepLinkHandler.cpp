#include "commerce/DeepLinkHandler.h"

#include <algorithm>
#include <cctype>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/PlayerProfile.h"
#include "platform/json/Json.h"
#include "platform/prefs/Prefs.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kPromoKey = "afdeeplink:promo";
}

std::optional<DeepLinkHandler::PromoData> DeepLinkHandler::GetPromoData()
{
    const std::string text = Prefs::GetString(kPromoKey);
    if (text.empty())
    {
        return std::nullopt;
    }
    const std::optional<::Json::Value> json = ::Json::Parse(text);
    const ::Json::Value* code = json && json->IsObject() ? json->Find("code") : nullptr;
    const ::Json::Value* extra = json && json->IsObject() ? json->Find("extraData") : nullptr;
    if (code == nullptr || code->GetString() == nullptr)
    {
        Kv4::Debug::LogErrorf("DeepLinkHandler: stored promo link is malformed: {0}", text);
        return std::nullopt;
    }
    return PromoData{*code->GetString(),
                     extra != nullptr && extra->GetString() ? *extra->GetString() : ""};
}

void DeepLinkHandler::ResetPromoData()
{
    Prefs::DeleteKey(kPromoKey);
    Prefs::Save();
}

void DeepLinkHandler::OnDeepLink(std::string_view action, std::string_view param1,
                                 std::string_view param2)
{
    std::string lower(action);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "promo")
    {
        return;
    }
    if (param1.empty())
    {
        Kv4::Debug::LogError("DeepLinkHandler: promo event not registered: the code is missing");
        return;
    }
    Kv4::Json json;
    json.BeginObject().Name("code").Value(param1).Name("extraData").Value(param2).EndObject();
    Prefs::SetString(kPromoKey, json.ToString());
    Prefs::Save();
    Kv4::Debug::Infof("DeepLinkHandler: stored promo code {0} ({1})", param1, param2);
}
void DeepLinkHandler::InstallProfileHooks()
{
    PlayerProfile::hooks.promoLinkCode = []() -> std::optional<std::string>
    {
        std::optional<PromoData> link = GetPromoData();
        return link ? std::optional<std::string>(std::move(link->code)) : std::nullopt;
    };
    PlayerProfile::hooks.resetPromoLink = &ResetPromoData;
}
}  // namespace Kv4
