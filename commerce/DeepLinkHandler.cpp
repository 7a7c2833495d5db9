/*
 * Reads attribution payloads as JSON objects, looks for an action in them and acts on it, keeping
 * a promo code in the device preferences. Conversion data first passes a launch counter and then
 * takes the same path as a deep-link event. The promo functions are static and share only the
 * preferences with the handler, so the profile can read and clear the code without a handler
 * object.
 */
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
constexpr std::string_view kFirstLaunchKey = "afdeeplink:firstlaunch";
// Conversion data is handled on this many launches at most.
constexpr int kCountedLaunches = 3;

// Outside data: a link's texts are limited before anything is read from them.
constexpr ::Json::ParseLimits kLimits{16 * 1024, 8};

// Gives nothing for text that does not parse, exceeds the limits or holds something other than an
// object, so callers can look up members without checking the type again.
std::optional<::Json::Value> ReadObject(std::string_view data)
{
    std::optional<::Json::Value> json = ::Json::Parse(data, kLimits);
    return json && json->IsObject() ? json : std::nullopt;
}

std::string Member(const ::Json::Value& object, std::string_view name)
{
    const ::Json::Value* v = object.Find(name);
    return v != nullptr && v->GetString() != nullptr ? *v->GetString() : std::string();
}

// Takes the text from just after the first marker up to the next '&' or the end of the link. In
// "a?x=1&c=spring&y=2" the marker "&c=" gives "spring". Escapes such as %20 are not decoded.
std::string ValueAfter(std::string_view link, std::string_view marker)
{
    const std::size_t at = link.find(marker);
    if (at == std::string_view::npos)
    {
        return {};
    }
    const std::size_t from = at + marker.size();
    const std::size_t to = link.find('&', from);
    return std::string(link.substr(from, to == std::string_view::npos ? link.npos : to - from));
}
}  // namespace

DeepLinkHandler::DeepLinkData DeepLinkHandler::DeepLinkLongData::ExtractDeepLinkData() const
{
    DeepLinkData d;
    d.c = d.campaign = ValueAfter(link, "&c=");
    d.af_ostrel_action = ValueAfter(link, "af_ostrel_action=");
    d.af_ostrel_param1 = ValueAfter(link, "af_ostrel_param1=");
    d.af_ostrel_param2 = ValueAfter(link, "af_ostrel_param2=");
    return d;
}

void DeepLinkHandler::OnConversionData(std::string_view data)
{
    const int handled = Prefs::GetInt(kFirstLaunchKey, 0);
    if (handled >= kCountedLaunches)
    {
        return;
    }
    const std::optional<::Json::Value> json = ReadObject(data);
    const std::string status = json ? Member(*json, "af_status") : std::string();
    // Only the exact status "Organic" adds one; any other status, or data without a readable one,
    // goes straight to 3. Organic data moves the count from 0 to 1, 2 and 3, and the next call
    // returns early.
    const int count = status != "Organic" ? kCountedLaunches : handled + 1;
    Debug::Infof("DeepLinkHandler: conversion data, attempt {0}: {1}", handled + 1, data);
    // Saved before the event is handled, so the attempt counts even when the data holds no action.
    Prefs::SetInt(kFirstLaunchKey, count);
    Prefs::Save();
    OnDeepLinkEvent(data);
}

void DeepLinkHandler::OnDeepLinkEvent(std::string_view data)
{
    Debug::Infof("DeepLinkHandler: deep link {0}", data);
    const std::optional<::Json::Value> json = ReadObject(data);
    if (!json)
    {
        Debug::LogErrorf("DeepLinkHandler: a deep link that is not a JSON object: {0}", data);
        return;
    }
    DeepLinkData link{Member(*json, "c"), Member(*json, "campaign"),
                      Member(*json, "af_ostrel_action"), Member(*json, "af_ostrel_param1"),
                      Member(*json, "af_ostrel_param2")};
    // The link text is searched only when the separate fields hold no action. It then replaces all
    // the fields, so the two readings are never mixed.
    if (link.af_ostrel_action.empty())
    {
        link = DeepLinkLongData{Member(*json, "link")}.ExtractDeepLinkData();
        if (link.af_ostrel_action.empty())
        {
            return;
        }
    }
    Handle(link);
}

void DeepLinkHandler::Handle(const DeepLinkData& link)
{
    std::string action = link.af_ostrel_action;
    std::transform(action.begin(), action.end(), action.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (action == "promo")
    {
        if (link.af_ostrel_param1.empty())
        {
            Debug::LogError("DeepLinkHandler: promo event not registered: the code is missing");
        }
        else
        {
            Kv4::Json json;
            json.BeginObject()
                .Name("code")
                .Value(link.af_ostrel_param1)
                .Name("extraData")
                .Value(link.af_ostrel_param2)
                .EndObject();
            // One key holds one promo, so a later link replaces a code that is still stored.
            Prefs::SetString(kPromoKey, json.ToString());
            Prefs::Save();
            Debug::Infof("DeepLinkHandler: stored promo code {0} ({1})", link.af_ostrel_param1,
                         link.af_ostrel_param2);
        }
    }
    else if (action == "followers" && link.af_ostrel_param1.empty())
    {
        Debug::LogError("DeepLinkHandler: followers event: the friend id is missing or bad");
    }
    // Raised for unknown and rejected actions too, and only after a promo is stored, so a listener
    // can already read it with GetPromoData.
    if (OnEventReceived)
    {
        OnEventReceived(action);
    }
}

std::optional<DeepLinkHandler::PromoData> DeepLinkHandler::GetPromoData()
{
    const std::string text = Prefs::GetString(kPromoKey);
    if (text.empty())
    {
        return std::nullopt;
    }
    const std::optional<::Json::Value> json = ReadObject(text);
    const ::Json::Value* code = json ? json->Find("code") : nullptr;
    // The code is required, while a missing extraData just becomes empty text.
    if (code == nullptr || code->GetString() == nullptr)
    {
        Debug::LogErrorf("DeepLinkHandler: stored promo link is malformed: {0}", text);
        return std::nullopt;
    }
    return PromoData{*code->GetString(), Member(*json, "extraData")};
}

void DeepLinkHandler::ResetPromoData()
{
    Prefs::DeleteKey(kPromoKey);
    Prefs::Save();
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
