// The profile's promo codes and deep links, and the small commands that tell the server about
// the player's answers to the review request, the upgrade popup and the help pages.

#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/device/Device.h"
#include "platform/prefs/Prefs.h"

namespace
{
constexpr std::string_view kDeepLinkStatus = "deeplinkstatus";

// For commands whose outcome nobody waits for; even a failure goes unlogged.
void Ignored(const std::string&, const PlayerProfile::ResultMap&,
             const std::vector<Kv4::Dataset::DataChange>&)
{
}

// Builds a reply handler that logs a failure and then runs the follow-up either way. CheckDeepLink
// depends on that, because its busy flag is cleared in the follow-up and would stay set if an
// error skipped it.
Kv4::Dataset::ResultCallback Logged(std::string command, std::function<void()> then = nullptr)
{
    return [command = std::move(command), then = std::move(then)](
               const std::string& error, const PlayerProfile::ResultMap&, const auto&)
    {
        if (!error.empty())
        {
            Kv4::Debug::LogErrorf("{0} failed: {1}", command, error);
        }
        if (then)
        {
            then();
        }
    };
}
}  // namespace

// ---- promo codes and deep links ----------------------------------------------------------

void PlayerProfile::CheckDeepLink()
{
    const std::optional<std::string> link =
        hooks.promoLinkCode ? hooks.promoLinkCode() : std::nullopt;
    // An unclaimed gift keeps the link stored for a later update.
    if (!link || _redeemingPromoCode || !PromoCodeMessages.empty())
    {
        return;
    }
    // Set before the command goes out, because Send can answer before it returns. The flag stays
    // up through both the redeem and the queue refresh, so a repeated call cannot redeem the same
    // link twice.
    _redeemingPromoCode = true;
    RedeemPromoCode(*link,
                    [this](const std::string& redeemError)
                    {
                        // The queue is refreshed even after a failed redeem. The status is decided
                        // only afterwards, since PromoCodeMessages is what shows whether a gift
                        // arrived. The error is captured by value because the reference ends with
                        // the reply.
                        RefreshTransactionQueue(
                            [this, redeemError]
                            {
                                _redeemingPromoCode = false;
                                std::string status = redeemError;
                                // An accepted code that brought no message is recorded as
                                // CODE-INVALID. A redeem error takes precedence over this test and
                                // is stored unchanged.
                                if (status.empty() && PromoCodeMessages.empty())
                                {
                                    status = "CODE-INVALID";
                                }
                                SetDeepLinkStatus(status.empty() ? "CODE-OK" : status);
                            });
                    });
}

void PlayerProfile::RedeemPromoCode(const std::string& code,
                                    std::function<void(const std::string&)> callback)
{
    Send(
        "promocodes redeem", [code](Kv4::Json& json) { json.Name("code").Value(code); },
        [this, promo = code, callback = std::move(callback)](const std::string& sendError,
                                                             const ResultMap& recv, const auto&)
        {
            std::string error = sendError;
            if (error.empty())
            {
                // The server's own code is read only when the send succeeded. CODE-OK becomes an
                // empty string, so callers can treat empty as success, and a reply without a code
                // becomes ERR_NO_CODE.
                const std::string code = GetErrorCode(recv, false);
                error = code == "CODE-OK" ? std::string() : (code.empty() ? "ERR_NO_CODE" : code);
            }
            MetaAnalytics::ReportRedeemPromoCode(promo, error);
            if (callback)
            {
                // A caller that passes a callback takes over the error handling; the log line is
                // written only when there is none.
                callback(error);
            }
            else if (!error.empty())
            {
                Kv4::Debug::LogErrorf("promocodes redeem failed: {0}", error);
            }
        });
}

void PlayerProfile::RefreshTransactionQueue(std::function<void()> callback)
{
    Send("refresh queue", [](Kv4::Json&) {}, Logged("refresh queue", std::move(callback)));
}

void PlayerProfile::SetDeepLinkStatus(const std::string& status)
{
    // The link is reset before the status is stored, and this happens for failures as well, so a
    // rejected code is also handed to the reset hook.
    if (hooks.resetPromoLink)
    {
        hooks.resetPromoLink();
    }
    Prefs::SetString(kDeepLinkStatus, status);
}

std::string PlayerProfile::GetDeepLinkStatus()
{
    return Prefs::GetString(kDeepLinkStatus);
}

// ---- review request and help pages -------------------------------------------------------

void PlayerProfile::OnAcknowledgedReviewRequest(bool agreed)
{
    for (const auto& [id, message] : _reviewMessages)
    {
        // The id is copied into the lambda because the messages are cleared right after the loop,
        // which would leave a reference dangling if the parameters were filled later.
        Send(
            "delete message", [id = id](Kv4::Json& json) { json.Name("messageId").Value(id); },
            Logged("delete message"));
    }
    // Cleared without waiting for the replies, so a failed delete is logged but does not bring the
    // message back locally.
    _reviewMessages.clear();
    Send(
        "requested review",
        [agreed](Kv4::Json& json) { json.Name("agreed").Value(std::int32_t{agreed ? 1 : 0}); },
        Logged("requested review"));
    if (agreed)
    {
        LaunchReview(false);
    }
}

void PlayerProfile::LaunchReview(bool)
{
    Device::OpenURL(Constants::MetaText::GetText("general_text", "CLIENT_UPGRADE_URL_ANDROID"));
}

void PlayerProfile::DevClearUserReview(std::function<void()> callback)
{
    Send("dev clear review", [](Kv4::Json&) {},
         [callback = std::move(callback)](const std::string&, const ResultMap&, const auto&)
         {
             // Runs on failure too and passes no error, so the caller learns only that the command
             // has finished.
             if (callback)
             {
                 callback();
             }
         });
}

void PlayerProfile::OnOpenFAQ()
{
    Send("on open faq", [](Kv4::Json&) {}, &Ignored);
}

void PlayerProfile::SetUpgradePopupSeen()
{
    // The flag is lowered locally at once, so calling this again sends nothing until something
    // raises it again.
    if (showUpgradePopup)
    {
        Send("saw upgrade popup", [](Kv4::Json&) {}, &Ignored);
        showUpgradePopup = false;
    }
}
