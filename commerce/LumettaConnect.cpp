// The prize service's reply records and the client's one-instance slot.

#include "commerce/LumettaConnect.h"

#include <charconv>

#include "commerce/LumettaConnectBase.h"
#include "foundation/DateTime.h"
#include "platform/engine/GameObject.h"
#include "platform/json/Json.h"

namespace QuorvaneLumettaSDK
{
namespace
{
// A tick is 100 nanoseconds, so a millisecond holds 10,000.
constexpr std::int64_t kTicksPerMs = 10000;
// 0001-01-01 to 1970-01-01 in ticks.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000;

// A missing member and one that is not a string both give an empty string, so the record
// constructors need no checks of their own.
std::string Member(const Json::Value& data, std::string_view name)
{
    const Json::Value* v = data.Find(name);
    return v != nullptr && v->GetString() != nullptr ? *v->GetString() : std::string();
}

// Succeeds only if the number fills the whole field: in "2024-5-01" the month field reads "5-",
// parsing stops at the dash and the result is false. The length test comes first so that
// from_chars never reads past the view.
bool Number(std::string_view text, std::size_t at, std::size_t digits, int& out)
{
    if (at + digits > text.size())
    {
        return false;
    }
    const char* first = text.data() + at;
    const auto [end, ec] = std::from_chars(first, first + digits, out);
    return ec == std::errc() && end == first + digits;
}

// The record's picture through the client's cache; an answer for another address is ignored.
void LoadPicture(const std::string& url, Picture defaultPicture, Picture& slot, std::string cookie,
                 OnPictureLoaded onLoaded, std::weak_ptr<void> owner)
{
    // Without a client or its cache nothing is loaded and onLoaded is not called, so a caller must
    // not wait for it.
    LumettaConnect* client = LumettaConnect::instance();
    LumettaTextureCache* cache = client != nullptr ? client->textureCache() : nullptr;
    if (cache == nullptr)
    {
        return;
    }
    // The lambda keeps a reference to the record's own picture slot, so the owner test has to come
    // before the assignment.
    cache->LoadTexture(url, std::move(defaultPicture),
                       [url, &slot, cookie = std::move(cookie), onLoaded = std::move(onLoaded),
                        owner = std::move(owner)](const std::string& loaded, const Picture& picture)
                       {
                           // The record may be gone by the time a download ends.
                           if (loaded != url || owner.expired())
                           {
                               return;
                           }
                           slot = picture;
                           if (onLoaded)
                           {
                               onLoaded(cookie, picture);
                           }
                       });
}
}  // namespace

// Accepts "YYYY-MM-DD", optionally followed by 'T' or a space and "HH:MM:SS"; other shapes and
// out-of-range fields give 0. Characters after the seconds are not looked at. For example,
// "1970-01-02" is 86,400,000 ms after the epoch, which makes 864,000,000,000 ticks on top of
// kUnixEpochTicks.
std::int64_t ParseTicks(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test stands before the indexing of text[4] and text[7], and the order matters: a
    // short string must fail before those characters are read.
    if (!Number(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !Number(text, 5, 2, month) || !Number(text, 8, 2, day) || month < 1 || month > 12 ||
        day < 1 || day > 31)
    {
        return 0;
    }
    if (text.size() > 10)
    {
        // A time must be complete once anything follows the date: "2024-05-01T12:30" has 16
        // characters, fewer than the 19 needed, and gives 0. Second 60 is let through, as in a
        // leap second.
        if ((text[10] != 'T' && text[10] != ' ') || text.size() < 19 || text[13] != ':' ||
            text[16] != ':' || !Number(text, 11, 2, hour) || !Number(text, 14, 2, minute) ||
            !Number(text, 17, 2, second) || hour > 23 || minute > 59 || second > 60)
        {
            return 0;
        }
    }
    const Kv4::DateTime when = Kv4::DateTime::FromCivil(year, month, day, hour, minute, second);
    // The sum is 64-bit; even the last four-digit year gives about 3.2e18 ticks, well inside the
    // range of about 9.2e18.
    return when.ms() * kTicksPerMs + kUnixEpochTicks;
}

// Only the addresses of the pictures are taken here; the Load methods request the pictures
// themselves. A missing or unreadable date leaves start or end at 0.
LumettaCampaign::LumettaCampaign(const Json::Value& data)
    : id(Member(data, "campaign_id")),
      termsAndConditions(Member(data, "terms_and_conditions")),
      campaignName(Member(data, "campaign_name")),
      campaignDescription(Member(data, "campaign_description")),
      start(ParseTicks(Member(data, "start_date"))),
      end(ParseTicks(Member(data, "end_date"))),
      _promoImageURL(Member(data, "campaign_promo_image")),
      _boxImageURL(Member(data, "campaign_image"))
{
}

LumettaCampaignReward::LumettaCampaignReward(const Json::Value& data)
    : name(Member(data, "prize_name")),
      description(Member(data, "prize_description")),
      winningMessage(Member(data, "winning_message")),
      redemptionCode(Member(data, "redemption_code")),
      redemptionURL(Member(data, "redemption_url")),
      _rewardImageURL(Member(data, "prize_image"))
{
}

// The keys differ from those of a reward: the code comes from "code", not "redemption_code", and
// the promo picture's address comes from "prize_image".
LumettaCampaignHistory::LumettaCampaignHistory(const Json::Value& data)
    : redemptionCode(Member(data, "code")),
      claimTimestamp(ParseTicks(Member(data, "claim_timestamp"))),
      campaignName(Member(data, "campaign_name")),
      prizeName(Member(data, "prize_name")),
      prizeDescription(Member(data, "prize_description")),
      winningMessage(Member(data, "winning_message")),
      redemptionURL(Member(data, "redemption_url")),
      _promoImageURL(Member(data, "prize_image"))
{
}

void LumettaCampaign::LoadPromoTexture(std::string cookie, OnPictureLoaded onLoaded)
{
    LoadPicture(_promoImageURL, nullptr, promoTexture, std::move(cookie), std::move(onLoaded),
                alive_);
}

// Passes the client's default prize box as the default picture, where the other Load methods pass
// none. The client may be null here; LoadPicture then returns without loading.
void LumettaCampaign::LoadBoxTexture(std::string cookie, OnPictureLoaded onLoaded)
{
    LumettaConnect* client = LumettaConnect::instance();
    LoadPicture(_boxImageURL, client != nullptr ? client->defaultPrizeBox() : nullptr, boxTexture,
                std::move(cookie), std::move(onLoaded), alive_);
}

// Removes the two pictures from the client's cache by address. Pictures already held in
// promoTexture and boxTexture stay, which is why the method can be const.
void LumettaCampaign::ClearCache() const
{
    if (LumettaConnect* client = LumettaConnect::instance(); client && client->textureCache())
    {
        client->textureCache()->DeleteFromCache(_promoImageURL);
        client->textureCache()->DeleteFromCache(_boxImageURL);
    }
}

void LumettaCampaignReward::LoadRewardTexture(std::string cookie, OnPictureLoaded onLoaded)
{
    LoadPicture(_rewardImageURL, nullptr, rewardTexture, std::move(cookie), std::move(onLoaded),
                alive_);
}

void LumettaCampaignReward::ClearCache() const
{
    if (LumettaConnect* client = LumettaConnect::instance(); client && client->textureCache())
    {
        client->textureCache()->DeleteFromCache(_rewardImageURL);
    }
}

void LumettaCampaignHistory::LoadPromoTexture(std::string cookie, OnPictureLoaded onLoaded)
{
    LoadPicture(_promoImageURL, nullptr, promoTexture, std::move(cookie), std::move(onLoaded),
                alive_);
}

// The first component to wake takes the slot. A later one destroys its own game object and returns
// early, leaving both the slot and its claimedInstance_ untouched.
void LumettaConnect::Awake()
{
    if (LumettaConnect* other = instance_.get(); other != nullptr && other != this)
    {
        Engine::Destroy(gameObject());
        return;
    }
    instance_ = this;
    claimedInstance_ = true;
}

void LumettaConnect::OnDestroy()
{
    // A duplicate turned away in Awake is destroyed too, and without this test it would clear the
    // slot that the first component still holds.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

}  // namespace QuorvaneLumettaSDK
