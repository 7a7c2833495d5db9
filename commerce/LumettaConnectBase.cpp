/*
 * Runs the prize service's three requests through one slot: each public request builds a JSON
 * body, Begin joins the address and takes the slot, and the Exchange routine posts the body, frees
 * the slot and hands the reply to a finish callback. That callback reads the text with ReadReply,
 * stores the record in the client and then calls the caller back. The environment picks the
 * endpoint and the key when a request is made. Awake has to run first, since it fills the game
 * name, keys, service and device facts the requests are built from. Redeeming a code needs no
 * request and leaves the slot alone.
 */
#include "commerce/LumettaConnectBase.h"

#include <algorithm>
#include <cctype>

#include "foundation/Debug.h"
#include "platform/device/Device.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/json/Json.h"
#include "platform/net/HttpGet.h"
#include "platform/prizes/PrizeSettings.h"

namespace QuorvaneLumettaSDK
{
namespace
{
// 256 shifted left by 10 is 262144 bytes. The download and the parser share this limit, so a body
// the download accepts is not refused by the parser for its size.
constexpr std::size_t kMaxReplyBytes = 256u << 10;

// The request body as logged: the service's key stays out of the log.
std::string LoggedBody(std::string body)
{
    std::optional<Json::Value> json = Json::Parse(body);
    // A body that is not JSON or has no "key" member is returned unchanged; there is nothing to
    // mask in it.
    if (!json || json->Find("key") == nullptr)
    {
        return body;
    }
    json->Set("key", Json::Value("***"));
    return Json::Serialize(*json);
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 could become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Reply
{
    std::string message;
    // Points into root below, so it may be used only while this Reply is alive. The finish
    // callbacks copy what they need into records before their Reply ends.
    const Json::Value* data = nullptr;  // null for no data
    std::optional<Json::Value> root;
};

// Splits a reply into its message and its data and does not fail: a text that is no JSON object
// gives an empty message and null data, and the callers decide what that means.
Reply ReadReply(const std::string& body)
{
    Reply r;
    r.root = Json::Parse(body, Json::ParseLimits{kMaxReplyBytes, 16});
    if (!r.root || !r.root->IsObject())
    {
        return r;
    }
    if (const Json::Value* m = r.root->Find("message"); m != nullptr && m->GetString() != nullptr)
    {
        r.message = *m->GetString();
    }
    const Json::Value* data = r.root->Find("data");
    // An empty container counts as no data. A reply of {"message":"SUCCESS","data":{}} therefore
    // gives the message SUCCESS with a null data pointer, and so does an empty array or a plain
    // number.
    if (data != nullptr && (data->IsObject() || data->IsArray()) && data->size() > 0)
    {
        r.data = data;
    }
    return r;
}
}  // namespace

// Copies only the two scene settings beside the base part. The picture cache is a unique_ptr and
// cannot be copied, and a running request or stored records belong to the client that asked, so
// those members start at their defaults; Awake fills the rest.
LumettaConnectBase::LumettaConnectBase(const LumettaConnectBase& other)
    : LumettaConnect(other),
      _lumettaEnvironment(other._lumettaEnvironment),
      _presentationOrientation(other._presentationOrientation)
{
}

void LumettaConnectBase::Awake()
{
    // A second client destroys its own object before it reads any settings. Its OnDestroy then
    // finds another holder in baseInstance_ and leaves that slot as it is.
    if (LumettaConnectBase* other = baseInstance_.get(); other != nullptr && other != this)
    {
        Engine::Destroy(gameObject());
        return;
    }
    LumettaConnect::Awake();
    // The base class has a slot of its own. Losing that one ends the setup as well, so
    // baseInstance_ is set only when both are won.
    if (!claimedInstance_)
    {
        return;
    }
    baseInstance_ = this;
    const Prizes::Settings settings = Prizes::Settings::LoadDefault();
    _gameName = settings.gameName;
    _campaignKeyTest = settings.campaignKeyTest;
    _redemptionKeyTest = settings.redemptionKeyTest;
    _campaignKeyProduction = settings.campaignKeyProduction;
    _redemptionKeyProduction = settings.redemptionKeyProduction;
    // An override replaces the service as a whole, both endpoints and the certificate fields
    // together; nothing is merged from the settings.
    service_ = serviceOverride.value_or(
        Service{settings.productionEndpoint, settings.stagingEndpoint, {}, {}});
    // A plain box where the scene gives none.
    auto box = std::make_shared<Image::Rgba>();
    // Two by two pixels at four bytes each make the 16 bytes. The single fill value gives a grey
    // that is partly transparent, as alpha gets 0xC0 too.
    box->width = box->height = 2;
    box->pixels.assign(16, 0xC0);
    _defaultPrizeBox = std::move(box);
    _textureCache = std::make_unique<LumettaTextureCache>(*this);
    // The advertising id arrives when the system has one; an empty one is no answer.
    const Device::Facts& facts = Device::GetFacts();
    if (!facts.advertisingId.empty())
    {
        _advertisingID = facts.advertisingId;
    }
    _deviceModel = facts.deviceModel;
    // Two platform names have fixed words in the request and the others are just lowered:
    // "IPhonePlayer" becomes "ios", while "WindowsPlayer" would become "windowsplayer".
    _devicePlatform = facts.platformName == "Android"        ? "android"
                      : facts.platformName == "IPhonePlayer" ? "ios"
                                                             : Lower(facts.platformName);
    Engine::DontDestroyOnLoad(gameObject());
}

void LumettaConnectBase::OnDestroy()
{
    if (baseInstance_.get() == this)
    {
        baseInstance_ = nullptr;
    }
    LumettaConnect::OnDestroy();
}

std::string LumettaConnectBase::Endpoint() const
{
    return _lumettaEnvironment == LumettaEnvironment::Production ? service_.productionEndpoint
                                                                 : service_.stagingEndpoint;
}

// Goes with campaign requests only. Claims and history use RedemptionKey, so each environment
// needs both of its keys set.
const std::string& LumettaConnectBase::CampaignKey() const
{
    return _lumettaEnvironment == LumettaEnvironment::Production ? _campaignKeyProduction
                                                                 : _campaignKeyTest;
}

const std::string& LumettaConnectBase::RedemptionKey() const
{
    return _lumettaEnvironment == LumettaEnvironment::Production ? _redemptionKeyProduction
                                                                 : _redemptionKeyTest;
}

// Returns false without calling finish when a request is running or the routine did not start. The
// caller then has to report that itself, as the three requests do with BusyTryAgain.
bool LumettaConnectBase::Begin(Kind kind, std::string route, std::string body, Finish finish)
{
    if (running_)
    {
        return false;
    }
    // The parts are joined as they stand: for a game name of "demo" the route "prize" gives the
    // endpoint followed by /prize_distribution/demo/prize. The endpoint must bring its scheme and
    // no closing slash.
    const std::string url = Endpoint() + "/prize_distribution/" + _gameName + "/" + route;
    running_ = true;
    if (!StartRoutine(Exchange(kind, url, std::move(body), std::move(finish))).running())
    {
        // The slot is given back when no routine runs, as otherwise no Exchange would ever clear
        // it and later requests would all be refused.
        running_ = false;
        return false;
    }
    return true;
}

// The strings and the callback are taken by value because the coroutine goes on after Begin has
// returned; references to the caller's texts would dangle after the first wait.
Engine::Routine LumettaConnectBase::Exchange(Kind kind, std::string url, std::string body,
                                             Finish finish)
{
    Net::HttpGetOptions options;
    options.caFile = service_.caFile;
    options.caPem = service_.caPem;
    options.maxBodyBytes = kMaxReplyBytes;
    auto post = std::make_unique<Net::HttpGet>(
        url, Net::HttpGet::Headers{{"Content-Type", "application/json"}}, body, options);
    co_await Engine::WaitUntil{[&post] { return post->done(); }};
    // Freed before finish is called, so a callback may start the next request straight away
    // instead of being told to try again.
    running_ = false;
    // Status 399 still passes and 400 fails. A failed exchange hands the raw body on, and the
    // callbacks give that text to the caller as the message.
    const bool failed = post->networkError() || post->status() >= 400;
    if (failed)
    {
        const char* what = kind == Kind::Campaign ? "Failed to get campaign"
                           : kind == Kind::Claim  ? "Failed to claim campaign"
                                                  : "Failed to get campaign history";
        const std::string error =
            post->networkError() ? std::string("NetworkError")
                                 : "HTTP: " + std::to_string(post->status()) + " " + post->body();
        Kv4::Debug::LogErrorf("LumettaConnect: {0}. Error -> {1}  JSON -> {2}", what, error,
                              LoggedBody(body));
    }
    finish(failed, post->status(), post->body());
}

void LumettaConnectBase::RequestCampaign(const std::string& userID,
                                         OnRequestCampaignCompleted onCompleted,
                                         const std::string& countryCodeOverride)
{
    // The override is remembered: after a call with "DE", a later call with an empty one still
    // sends "DE". The country goes out in the Test environment only.
    if (!countryCodeOverride.empty())
    {
        _testCountryCode = countryCodeOverride;
    }
    _currentCampaign = nullptr;
    _currentReward = nullptr;
    Json::Value body = Json::Value::MakeObject();
    body.Set("user_id", Json::Value(userID));
    body.Set("model", Json::Value(_deviceModel));
    body.Set("platform", Json::Value(_devicePlatform));
    body.Set("key", Json::Value(CampaignKey()));
    body.Set("advertising_id", Json::Value(_advertisingID.value_or("")));
    body.Set("sdk_version", Json::Value(VERSION));
    if (_lumettaEnvironment == LumettaEnvironment::Test)
    {
        body.Set("country", Json::Value(_testCountryCode));
    }
    // The callback holds a handle instead of this, since the component may be destroyed before the
    // answer is there; the caller is then told of an error.
    const Engine::Handle<LumettaConnectBase> self(this);
    auto finish = [self, onCompleted](bool failed, long, const std::string& text)
    {
        LumettaConnectBase* client = self.get();
        if (failed || client == nullptr)
        {
            if (onCompleted)
            {
                onCompleted(nullptr, LumettaConnectError::GetCampaignError, text);
            }
            return;
        }
        const Reply reply = ReadReply(text);
        // A campaign is a single object, so an array leaves _currentCampaign null. The caller
        // still gets NoError in that case and has to check the pointer as well as the error.
        if (reply.data != nullptr && reply.data->IsObject())
        {
            client->_currentCampaign = std::make_shared<LumettaCampaign>(*reply.data);
        }
        if (onCompleted)
        {
            onCompleted(client->_currentCampaign, LumettaConnectError::NoError, reply.message);
        }
    };
    // Begin stands first in the condition, so the request starts even without a callback. The
    // lambda holds its own copy of onCompleted, which leaves this one usable for the busy answer.
    if (!Begin(Kind::Campaign, "prize_campaign", Json::Serialize(body), std::move(finish)) &&
        onCompleted)
    {
        onCompleted(nullptr, LumettaConnectError::BusyTryAgain, {});
    }
}

void LumettaConnectBase::ClaimCampaignPrize(const std::string& userID, const CampaignPtr& campaign,
                                            OnClaimCampaignCompleted onCompleted)
{
    _currentCampaign = nullptr;
    Json::Value body = Json::Value::MakeObject();
    body.Set("user_id", Json::Value(userID));
    // A null campaign is sent as an empty id; the request still goes out and the service decides.
    body.Set("campaign_id", Json::Value(campaign ? campaign->id : std::string()));
    body.Set("key", Json::Value(RedemptionKey()));
    body.Set("sdk_version", Json::Value(VERSION));
    const Engine::Handle<LumettaConnectBase> self(this);
    auto finish = [self, onCompleted](bool failed, long, const std::string& text)
    {
        LumettaConnectBase* client = self.get();
        if (failed || client == nullptr)
        {
            if (onCompleted)
            {
                onCompleted(nullptr, LumettaConnectError::ClaimCampaignError, text);
            }
            return;
        }
        const Reply reply = ReadReply(text);
        if (reply.data != nullptr && reply.data->IsObject())
        {
            client->_currentCampaign = nullptr;
            client->_currentReward = std::make_shared<LumettaCampaignReward>(*reply.data);
        }
        if (onCompleted)
        {
            // Here the message decides, unlike for a campaign: anything but the exact text
            // "SUCCESS" is an error, even when a reward was read and is passed along with it.
            onCompleted(client->_currentReward,
                        reply.message == "SUCCESS" ? LumettaConnectError::NoError
                                                   : LumettaConnectError::ClaimCampaignError,
                        reply.message);
        }
    };
    if (!Begin(Kind::Claim, "prize", Json::Serialize(body), std::move(finish)) && onCompleted)
    {
        onCompleted(nullptr, LumettaConnectError::BusyTryAgain, {});
    }
}

void LumettaConnectBase::RequestCampaignHistory(const std::string& userID,
                                                OnRequestCampaignHistoryCompleted onCompleted)
{
    _rewardHistory = nullptr;
    Json::Value body = Json::Value::MakeObject();
    body.Set("user_id", Json::Value(userID));
    body.Set("key", Json::Value(RedemptionKey()));
    body.Set("sdk_version", Json::Value(VERSION));
    const Engine::Handle<LumettaConnectBase> self(this);
    auto finish = [self, onCompleted](bool failed, long, const std::string& text)
    {
        LumettaConnectBase* client = self.get();
        if (failed || client == nullptr)
        {
            if (onCompleted)
            {
                onCompleted(nullptr, LumettaConnectError::GetHistoryError, text);
            }
            return;
        }
        const Reply reply = ReadReply(text);
        if (reply.data != nullptr)
        {
            auto list = std::make_shared<std::vector<HistoryPtr>>();
            list->reserve(reply.data->size());
            const auto add = [&list](const Json::Value& v)
            { list->push_back(std::make_shared<LumettaCampaignHistory>(v)); };
            // The service's list may be an array or an object. For {"a":{...},"b":{...}} the two
            // member values become two records and the names "a" and "b" are dropped.
            if (reply.data->IsArray())
            {
                std::for_each(reply.data->items().begin(), reply.data->items().end(), add);
            }
            else
            {
                for (const Json::Member& m : reply.data->members())
                {
                    add(m.value);
                }
            }
            // The list is published only once it is filled. Since ReadReply drops empty data, a
            // stored history has at least one record, and no past prizes show as a null list.
            client->_rewardHistory = std::move(list);
        }
        if (onCompleted)
        {
            onCompleted(client->_rewardHistory,
                        reply.message == "SUCCESS" ? LumettaConnectError::NoError
                                                   : LumettaConnectError::GetHistoryError,
                        reply.message);
        }
    };
    if (!Begin(Kind::History, "prize_history", Json::Serialize(body), std::move(finish)) &&
        onCompleted)
    {
        onCompleted(nullptr, LumettaConnectError::BusyTryAgain, {});
    }
}

void LumettaConnectBase::RedeemPrizeCode(const LumettaCampaignReward& reward)
{
    InternalRedeemPrizeCode(reward.redemptionURL, reward.redemptionCode);
}

void LumettaConnectBase::RedeemPrizeCode(const LumettaCampaignHistory& historicalReward)
{
    InternalRedeemPrizeCode(historicalReward.redemptionURL, historicalReward.redemptionCode);
}

void LumettaConnectBase::InternalRedeemPrizeCode(const std::string& url, const std::string& code)
{
    // The code is copied before the address is looked at, so the player has it even when the
    // address is empty or not opened.
    Device::SetClipboardText(code);
    // The address comes from outside: only a web page may be opened.
    if (url.starts_with("https://") || url.starts_with("http://"))
    {
        Device::OpenURL(url);
    }
    else if (!url.empty())
    {
        Kv4::Debug::LogWarningf("LumettaConnect: not opening the redemption address {0}", url);
    }
}

bool LumettaConnectBase::SetSceneProperty(std::string_view key, std::string_view value)
{
    // A known key with an unknown value, such as environment set to "Staging", is not taken here:
    // it goes on to the base class and the setting keeps its value.
    if (key == "environment" && (value == "Test" || value == "Production"))
    {
        _lumettaEnvironment =
            value == "Test" ? LumettaEnvironment::Test : LumettaEnvironment::Production;
        return true;
    }
    if (key == "orientation" && (value == "Landscape" || value == "Portrait"))
    {
        _presentationOrientation = value == "Landscape" ? LumettaPresentationOrientation::Landscape
                                                        : LumettaPresentationOrientation::Portrait;
        return true;
    }
    return LumettaConnect::SetSceneProperty(key, value);
}

void RegisterLumettaComponentTypes()
{
    Engine::ComponentTypes::Register<LumettaConnectBase>("LumettaConnectBase");
}

}  // namespace QuorvaneLumettaSDK
