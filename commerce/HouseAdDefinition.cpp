/*
 * Builds house adverts from sections of the user dataset, decides whether one may run, and reports
 * its events back through the same dataset. The constructor copies conditions, actions and
 * attributes into fields once, while dates, limits and counters are looked up at the time of the
 * call, so these follow the dataset and the copied fields do not. Bundle and SKU derive the
 * product from the actions, active combines the flag, dates, counts, timer and schedule, and both
 * Validate methods build on those results. Once the profile hooks are installed, section changes
 * create, replace and erase the profile's definitions.
 */
#include "commerce/HouseAdDefinition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "data/BuildVersion.h"
#include "data/StoreSku.h"
#include "data/TextBible.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/ScheduleDef.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Invariant.h"

using Kv4::DataSection;
using Kv4::ParseNode;

namespace
{
// Takes what follows the last slash, so "iap_popup/pack/gems" gives "gems"; a path without a slash
// comes back whole.
std::string LastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes what precedes the first slash. Without one, find gives npos and substr then returns the
// whole path.
std::string FirstPart(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

// The size test must come first, because this form of std::equal reads as many characters from b
// as a has. The lambda takes unsigned char since std::tolower is undefined for negative values.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y)
                      { return std::tolower(x) == std::tolower(y); });
}

// One attribute's value as text, whole number and float.
struct AttrValue
{
    std::string text;
    std::int64_t whole = 0;
    float number = 0;
};

// Fills the three forms from whichever type the node has. Text is not parsed as a number, so "20"
// sent as text leaves whole and number at 0, while the integer 20 gives text "20" and number 20.
// Other node types give no value, and the constructor then skips the attribute.
std::optional<AttrValue> ReadAttrValue(const ParseNode& node)
{
    AttrValue v;
    if (node.IsText())
    {
        v.text = std::string(node.Text());
    }
    else if (node.IsInt())
    {
        v.whole = node.Int();
        v.number = static_cast<float>(v.whole);
        v.text = std::to_string(v.whole);
    }
    else if (node.IsFloat())
    {
        v.number = static_cast<float>(node.Float());
        // Converting a float outside the int64 range is undefined, so NaN, infinity and magnitudes
        // from 9.2e18 up, just short of 2^63, become 0. The fraction is dropped: 2.7 gives 2.
        v.whole = std::isfinite(v.number) && std::fabs(v.number) < 9.2e18f
                      ? static_cast<std::int64_t>(v.number)
                      : 0;
        v.text = Engine::Invariant::ShortestText(v.number);
    }
    else
    {
        return std::nullopt;
    }
    return v;
}

// Saturates instead of wrapping, so a maxConversions of 5000000000 becomes 2147483647 and not some
// smaller or negative limit.
std::int32_t ClampToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

const std::string& HouseAdDefinition::PUBLISHER_PRODUCT_PREFIX()
{
    return BuildVersion::publisherProductPrefix();
}

const std::string& HouseAdDefinition::MAKER_PRODUCT_PREFIX()
{
    return BuildVersion::makerProductPrefix();
}

HouseAdDefinition::HouseAdDefinition(std::int32_t adId, const DataSection& section)
    : id(adId), dataset_(section.dataset), sectionName_(section.name)
{
    section.Get("cond", conditions);
    section.Get("actions", actions);
    section.Get("imageurl", imageUrl);
    const Kv4::DataValue* attrs = section.Get("attrs");
    const auto* list = attrs != nullptr
                           ? std::get_if<std::shared_ptr<Kv4::DataValue::NodeList>>(&attrs->value)
                           : nullptr;
    // Writes one attribute into its field. Unknown names, including the empty one, change nothing,
    // and a repeated name overwrites the earlier value.
    const auto Apply = [this](const std::string& name, const AttrValue& v)
    {
        if (name == "location")
        {
            // The only location there is; another name leaves it at the main screen.
            location = Location::MainScreen;
        }
        else if (name == "role")
        {
            role = SameIgnoringCase(v.text, "sniper")  ? GameRole::Sniper
                   : SameIgnoringCase(v.text, "thief") ? GameRole::Thief
                                                       : GameRole::None;
        }
        else if (name == "version")
        {
            version = v.text;
        }
        else if (name == "dpsDisplay")
        {
            dpsDisplay = v.text;
        }
        else if (name == "displayTime")
        {
            displayTime = v.number;
        }
        else if (name == "auxImage")
        {
            auxImageUrl = v.text;
        }
        else if (name == "priorityTime")
        {
            // The attribute is in seconds and the field in milliseconds: 90 becomes 90000.
            priorityTime = v.whole * 1000;
        }
        else if (name == "titleAlignment")
        {
            titleAlignment = v.text;
        }
        else if (name == "text")
        {
            text = v.text;
        }
        else if (name == "maxConversions")
        {
            maxConversions = ClampToInt32(v.whole);
        }
        else if (name == "savings")
        {
            // The attribute is a percentage and the field a fraction: 25 becomes 0.25.
            savings = v.number / 100.0f;
        }
    };
    if (list != nullptr && *list)
    {
        ParseNode::IterateObjectArray(
            (*list)->List(),
            [&Apply](int, ParseNode::List members)
            {
                // The members may come in either order, so both are collected first and applied
                // after the loop.
                std::string name;
                std::optional<AttrValue> value;
                ParseNode::IterateNameValues(members,
                                             [&](std::string_view key, const ParseNode& node)
                                             {
                                                 if (key == "id" && node.IsText())
                                                 {
                                                     name = std::string(node.Text());
                                                 }
                                                 else if (key == "value")
                                                 {
                                                     value = ReadAttrValue(node);
                                                 }
                                             });
                if (value)
                {
                    Apply(name, *value);
                }
            });
    }
    // Without its own text the advert takes its bundle's, joined as volume/key, the form
    // localisedText splits. This has to follow the reading of the actions, because Bundle looks
    // the product up in them.
    if (text.empty())
    {
        if (const Constants::ProductBundlePtr bundle = Bundle())
        {
            text = bundle->nameVolume() + "/" + bundle->textKey();
        }
    }
}

// ---- the sections ----------------------------------------------------------------------------

const DataSection* HouseAdDefinition::Section() const
{
    // Looked up afresh at each call, so a replaced or removed section is noticed. Callers must
    // expect null when the dataset or the section is gone.
    const Kv4::Dataset* data = dataset_.get();
    return data != nullptr ? data->GetSection(sectionName_) : nullptr;
}

std::optional<std::string> HouseAdDefinition::GetStr(std::string_view key) const
{
    const DataSection* s = Section();
    std::optional<std::string> out;
    if (s != nullptr)
    {
        s->Get(key, out, std::nullopt);
    }
    return out;
}

// A missing dataset, section or key gives 0, which active reads as "no bound" for the dates and
// "no limit" for timesToShow.
std::int64_t HouseAdDefinition::GetLong(std::string_view key) const
{
    const DataSection* s = Section();
    std::int64_t out = 0;
    if (s != nullptr)
    {
        s->Get(key, out, 0);
    }
    return out;
}

// The counters section holds one map per key, such as "seen", indexed by advert. The entry is the
// plain id for most counters but the full "ha2_<id>" name for lastInstantiated. Anything missing
// counts as 0, which for firstShown means not shown yet.
std::int64_t HouseAdDefinition::Counter(std::string_view key, const std::string& entry) const
{
    Kv4::Dataset* data = dataset_.get();
    DataSection* counters = data != nullptr ? data->GetSection(CountersSection) : nullptr;
    if (counters == nullptr)
    {
        return 0;
    }
    std::map<std::string, std::int64_t> map;
    counters->Get(key, map);
    const auto it = map.find(entry);
    return it != map.end() ? it->second : 0;
}

// ---- queries -------------------------------------------------------------------------------

std::int64_t HouseAdDefinition::remainingPriorityTime() const
{
    const std::int64_t shown = firstShown();
    if (shown == 0)
    {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Goes negative once the priority period is over: shown at 1000000 with a priority of 60000,
    // the result at 1090000 is -30000.
    return shown + priorityTime - Kv4::TimeHelper::now();
}

std::string HouseAdDefinition::localisedText() const
{
    const std::size_t slash = text.find('/');
    const TextBible* texts = TextBible::instance();
    if (slash == std::string::npos || texts == nullptr)
    {
        return {};
    }
    // Text "shop/offer/x" looks up key "offer" in volume "shop"; anything from a second slash on
    // is ignored. Without a slash or a loaded TextBible the result is empty.
    const std::string key = text.substr(slash + 1);
    return texts->GetText(text.substr(0, slash), key.substr(0, key.find('/')));
}

bool HouseAdDefinition::active() const
{
    const std::int64_t now = Kv4::TimeHelper::now();
    if (disabled)
    {
        return false;
    }
    if (const std::int64_t from = activeFrom(); from != 0 && from > now)
    {
        return false;
    }
    // An end equal to now passes this test but still fails below, where the timer has 0 left and
    // counts as expired.
    if (const std::int64_t to = activeTo(); to != 0 && to < now)
    {
        return false;
    }
    // With a limit of 3, the third recorded view ends the advert; 0 or a negative limit means
    // unlimited.
    if (const std::int64_t limit = timesToShow(); limit > 0 && timesSeen() >= limit)
    {
        return false;
    }
    if (conversions() >= maxConversions || IsTimerExpired())
    {
        return false;
    }
    const std::string schedule = GetStr("schedule").value_or("");
    if (schedule.empty())
    {
        return true;
    }
    // A schedule that cannot be parsed keeps the advert off, whereas an empty one puts no
    // restriction on it.
    const std::optional<Kv4::ScheduleDef> def = Kv4::ScheduleDef::CreateFromString(schedule, false);
    return def && def->active();
}

Constants::ProductBundlePtr HouseAdDefinition::Bundle() const
{
    // A "screen" action settles the answer: if none of the three ids names a bundle the result is
    // null, and a reward action is not consulted.
    if (const auto screen = actions.find("screen"); screen != actions.end())
    {
        const std::string p = LastPart(screen->second);
        // The bare name is tried before the prefixed ones, so it wins if more than one exists.
        for (const std::string& id : {p, PUBLISHER_PRODUCT_PREFIX() + p, MAKER_PRODUCT_PREFIX() + p})
        {
            if (Constants::ProductBundlePtr bundle = Constants::FetchBundle(id))
            {
                return bundle;
            }
        }
        return nullptr;
    }
    if (const auto reward = actions.find(std::string(AD_REWARD_ACTION)); reward != actions.end())
    {
        return Constants::FetchBundle(reward->second);
    }
    return nullptr;
}

Constants::CurrencySKUPtr HouseAdDefinition::SKU() const
{
    const auto screen = actions.find("screen");
    // A currency product is recognised just for screens of the form "iap_popup/<product>"; other
    // screens sell none, even if their last part matches.
    if (screen == actions.end() || FirstPart(screen->second) != "iap_popup")
    {
        return nullptr;
    }
    const std::string p = LastPart(screen->second);
    for (const Constants::CurrencySKUPtr& sku : Constants::Currencies::SKUs)
    {
        const std::string product = sku->productID();
        if (product == MAKER_PRODUCT_PREFIX() + p || product == PUBLISHER_PRODUCT_PREFIX() + p)
        {
            return sku;
        }
    }
    return nullptr;
}

// ---- timer ---------------------------------------------------------------------------------

bool HouseAdDefinition::IsTimeLimited() const
{
    return activeTo() > 0 || conditions.contains("hours_lt");
}

// An "hours_lt" condition takes precedence over the end date. With neither the result is 0, so
// IsTimerExpired asks IsTimeLimited first to keep an untimed advert from counting as expired.
std::chrono::milliseconds HouseAdDefinition::TimerRemaining() const
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    if (const auto hours = conditions.find("hours_lt"); hours != conditions.end())
    {
        double h = 0;
        if (!Engine::Invariant::TryParseDouble(hours->second, h) || !std::isfinite(h))
        {
            // An unreadable period becomes 0 hours, which makes the offer expired and the advert
            // inactive.
            Kv4::Debug::LogError("Could not parse time period");
            h = 0;
        }
        // The clamp keeps the cast to an integer, and the later conversion to milliseconds, within
        // the int64 range.
        const auto period = static_cast<std::int64_t>(std::clamp(h * 3600.0, -1e12, 1e12));
        // The clock runs from the later of first showing and last instantiation, so a new
        // instantiation restarts it. If neither happened the whole period remains. With "1.5" the
        // period is 5400 seconds; 1800 seconds later 3600 are left, returned as 3600000 ms.
        const std::int64_t last = std::max(firstShown(), lastInstantiated());
        const std::int64_t elapsed =
            last == 0 ? 0 : static_cast<std::int64_t>(Kv4::TimeHelper::secondsSince(last));
        return std::chrono::duration_cast<milliseconds>(
            seconds(std::max<std::int64_t>(0, period - elapsed)));
    }
    const std::int64_t to = activeTo();
    const std::int64_t now = Kv4::TimeHelper::now();
    return milliseconds(to > now ? to - now : 0);
}

bool HouseAdDefinition::IsTimerExpired() const
{
    return IsTimeLimited() && TimerRemaining().count() == 0;
}

// ---- validation ----------------------------------------------------------------------------

bool HouseAdDefinition::ValidateForStore() const
{
    // Reward adverts belong to ValidateForAdReward, which demands this same action, so no advert
    // passes both.
    if (actions.contains(std::string(AD_REWARD_ACTION)))
    {
        return false;
    }
    // A malformed text is logged but does not reject the advert.
    if (text.empty() || text.find('/') == std::string::npos)
    {
        Kv4::Debug::LogErrorf("House ad {0} invalid localized string: '{1}'", id, text);
    }
    if ((imageUrl.empty() && auxImageUrl.empty()) || !active())
    {
        return false;
    }
    const Constants::CurrencySKUPtr sku = SKU();
    // An advert that sells no currency product passes; one that does needs store data with a price
    // to show.
    return sku == nullptr || (sku->sku() && !sku->sku()->price.empty());
}

bool HouseAdDefinition::ValidateForAdReward() const
{
    return actions.contains(std::string(AD_REWARD_ACTION)) && active() && Bundle() != nullptr;
}

// ---- reports -------------------------------------------------------------------------------

void HouseAdDefinition::Report(std::string_view command, bool withPrice) const
{
    Kv4::Dataset* data = dataset_.get();
    if (id <= 0 || data == nullptr)
    {
        return;
    }
    const Constants::StoreSkuPtr store = withPrice && SKU() ? SKU()->sku() : nullptr;
    const std::int32_t adId = id;
    data->Execute(
        command,
        [adId, store](Kv4::Json& json)
        {
            json.Name("hadId").Value(adId);
            if (store)
            {
                json.Name("priceAmount").Value(store->priceAmount);
                json.Name("currencyCode").Value(store->currencyCode);
            }
        },
        nullptr);
}

void HouseAdDefinition::MarkAsSeen() const
{
    Report("house ad seen", true);
}

void HouseAdDefinition::MarkAsOpened() const
{
    Report("house ad opened", false);
}

void HouseAdDefinition::UpdateFirstShown() const
{
    // The counter comes from the dataset, so repeated calls report again until the section shows a
    // nonzero time.
    if (firstShown() == 0)
    {
        Report("house ad first shown", false);
    }
}

void HouseAdDefinition::OnConverted()
{
    // Report ignores such ids, so the conversion is noted locally by the flag that active tests
    // first.
    if (id <= 0)
    {
        disabled = true;
        return;
    }
    Report("house ad converted", true);
}

// ---- the profile's adverts -----------------------------------------------------------------

void HouseAdLink::OnHouseAdsSectionChange(PlayerProfile& profile, Kv4::SectionChange change,
                                          DataSection& section)
{
    if (section.type != HouseAdDefinition::SectionType)
    {
        return;
    }
    std::int32_t id = 0;
    if (!Engine::Invariant::TryParseInt32(section.id, id) || id == 0)
    {
        return;
    }
    if (change == Kv4::SectionChange::Modified)
    {
        // Covers new and changed sections alike. The definition is replaced, not edited, so the
        // copied fields are current, holders of the old pointer keep the old one, and disabled
        // starts out false again.
        profile.HouseAds[id] = std::make_shared<HouseAdDefinition>(id, section);
    }
    else if (change == Kv4::SectionChange::Deleted)
    {
        profile.HouseAds.erase(id);
    }
}

void HouseAdLink::InstallProfileHooks()
{
    PlayerProfile::hooks.houseAdChange = &OnHouseAdsSectionChange;
    PlayerProfile::hooks.houseAdConverted =
        [](const HouseAdDefinition& ad, const Constants::StoreReceiptPtr&)
    {
        // The profile's own definition, which a conversion may disable.
        if (PlayerProfile* profile = PlayerProfile::instance())
        {
            if (const auto it = profile->HouseAds.find(ad.id); it != profile->HouseAds.end())
            {
                it->second->OnConverted();
                return;
            }
        }
        // The advert passed in is const, so a copy does the reporting when the profile has no
        // entry for it. A disabled flag set here is lost with the copy.
        HouseAdDefinition(ad).OnConverted();
    };
}
