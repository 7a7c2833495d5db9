// The profile's promo codes and deep links: the outcome of the last redemption, kept on the
// device.

#include "meta/PlayerProfile.h"
#include "platform/prefs/Prefs.h"

namespace
{
constexpr std::string_view kDeepLinkStatus = "deeplinkstatus";
}

void PlayerProfile::SetDeepLinkStatus(const std::string& status)
{
    Prefs::SetString(kDeepLinkStatus, status);
}

std::string PlayerProfile::GetDeepLinkStatus()
{
    return Prefs::GetString(kDeepLinkStatus);
}
