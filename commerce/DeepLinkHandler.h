#pragma once
// Turns install-attribution links into actions of the game. A "promo" link's code is stored on
// the device until the profile has redeemed it with the server.

#include <optional>
#include <string>
#include <string_view>

namespace Kv4
{
class DeepLinkHandler
{
public:
    struct PromoData
    {
        std::string code;
        std::string extraData;
    };

    // The stored promo link, or nothing.
    static std::optional<PromoData> GetPromoData();
    static void ResetPromoData();
    // A link's action and its two parameters; "promo" stores its code (replacing an earlier
    // one), any other action is not acted on here.
    static void OnDeepLink(std::string_view action, std::string_view param1,
                           std::string_view param2);
    // Gives the player profile the stored promo link to redeem.
    static void InstallProfileHooks();
};
}  // namespace Kv4
