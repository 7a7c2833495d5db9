#pragma once
// Turns the install-attribution service's conversion data and deep-link events into actions of
// the game. A link carries an action and up to two parameters: a "promo" link's code is stored
// on the device until the profile has redeemed it with the server; a "followers" link carries
// a friend id. The analytics reporter owns the one handler the attribution service calls.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kv4
{
class DeepLinkHandler
{
public:
    struct ConversionData
    {
        std::string af_status;
    };
    struct DeepLinkData
    {
        std::string c;
        std::string campaign;
        std::string af_ostrel_action;
        std::string af_ostrel_param1;
        std::string af_ostrel_param2;
    };
    struct DeepLinkLongData
    {
        std::string link;
        // The values of "&c=", "af_ostrel_action=", "af_ostrel_param1=" and
        // "af_ostrel_param2=" in the link, taken as they stand.
        DeepLinkData ExtractDeepLinkData() const;
    };
    struct PromoData
    {
        std::string code;
        std::string extraData;
    };
    using OnEvent = std::function<void(const std::string& action)>;

    // Raised with the lower-cased action of every handled link.
    OnEvent OnEventReceived;

    // Conversion data (a JSON object) counts only on the first launches: an attributed install
    // once, an organic one up to three times. Each counted one is handled as a deep link.
    void OnConversionData(std::string_view data);
    // One deep-link event (a JSON object with the link's values, or with the whole "link").
    void OnDeepLinkEvent(std::string_view data);

    // The stored promo link, or nothing.
    static std::optional<PromoData> GetPromoData();
    static void ResetPromoData();
    // Gives the player profile the stored promo link to redeem.
    static void InstallProfileHooks();

private:
    void Handle(const DeepLinkData& link);
};
}  // namespace Kv4
