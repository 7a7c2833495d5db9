/*
 * Runs a small prize campaign over HTTP: it offers the campaign, hands out one redemption code per
 * user and campaign, lists a user's codes and serves the pictures. Handle picks the route, and the
 * POST routes pass through ReadRequest, which checks the body, user id and key before claims_ is
 * touched. ClaimPrize and the in-process Award both go through ClaimLocked, so either way in finds
 * the same claim. claims_ is shared between requests and guarded by mutex_; nothing here writes it
 * to disk. PrizeHost puts the service behind a TLS server on the loopback address.
 */
#include "server/PrizeService.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

#include "platform/crypto/Md5.h"
#include "platform/crypto/SelfSignedCert.h"
#include "platform/image/Image.h"
#include "platform/json/Json.h"

namespace HoldoutServer
{
namespace
{
constexpr std::size_t kMaxBodyBytes = 8192;
constexpr std::size_t kMaxIdBytes = 128;
constexpr std::size_t kMaxClaimsPerUser = 64;

// Builds the envelope shared by the JSON answers, a message and a data member. Refused requests
// carry a 4xx status, while outcomes such as NO_CAMPAIGN or TOO_MANY_CLAIMS are sent with 200, so
// a client has to read the message.
Net::HttpResponse Reply(int status, const std::string& message, Json::Value data = {})
{
    Json::Value body = Json::Value::MakeObject();
    body.Set("message", Json::Value(message));
    body.Set("data", std::move(data));
    return Net::HttpResponse{status, "application/json", Json::Serialize(body)};
}

// A missing member and one that is not a string both come back as empty text, so callers need only
// test for empty.
std::string Text(const Json::Value& body, std::string_view name)
{
    const Json::Value* v = body.Find(name);
    return v != nullptr && v->GetString() != nullptr ? *v->GetString() : std::string();
}

// A square picture of one colour with a lighter frame, as PNG bytes.
std::string MakePicture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Image::Rgba image;
    image.width = image.height = 64;
    image.pixels.resize(64 * 64 * 4);
    for (std::uint32_t y = 0; y < 64; ++y)
    {
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            // The frame is 4 pixels wide: columns and rows 0 to 3 and 60 to 63 are white, which
            // leaves 56 by 56 pixels of the given colour.
            const bool frame = x < 4 || y < 4 || x >= 60 || y >= 60;
            // Four bytes per pixel, row after row: x = 5, y = 1 starts at byte (64 + 5) * 4 = 276.
            std::uint8_t* p = &image.pixels[(y * 64 + x) * 4];
            p[0] = frame ? 255 : r;
            p[1] = frame ? 255 : g;
            p[2] = frame ? 255 : b;
            p[3] = 255;
        }
    }
    const auto png = Image::EncodePng(image);
    // A failed encoding becomes an empty string, which Picture later answers with 404.
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// gmtime_r fills the local tm, where gmtime would share one static buffer between threads. The
// text takes 20 characters for a four-digit year, well within the buffer.
std::string UtcNowText()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}
}  // namespace

// The pictures are drawn once, here. Picture reads the map without taking mutex_, so it must not
// change once requests are being served.
PrizeService::PrizeService(Prizes::Settings settings) : settings_(std::move(settings))
{
    pictures_["box.png"] = MakePicture(200, 120, 30);
    pictures_["promo.png"] = MakePicture(30, 110, 200);
    pictures_["prize.png"] = MakePicture(40, 170, 80);
}

Net::HttpResponse PrizeService::Handle(const Net::HttpRequest& request)
{
    // The closing slash makes the game name match in full: a path for "abc" does not pass for a
    // game named "ab".
    const std::string game = std::string(kRoutePrefix) + settings_.gameName + "/";
    if (!request.target.starts_with(game))
    {
        return Reply(404, "NOT_FOUND");
    }
    const std::string route = request.target.substr(game.size());
    const std::string* host = request.Header("Host");
    // Picture addresses are given back on the address the client used.
    const std::string base =
        "https://" + (host != nullptr ? *host : std::string("localhost")) + game;
    // Must come before the POST check, which would turn picture requests away. The 9 is the length
    // of "pictures/", so "pictures/box.png" asks for "box.png".
    if (request.method == "GET" && route.starts_with("pictures/"))
    {
        return Picture(route.substr(9));
    }
    if (request.method != "POST")
    {
        return Reply(405, "METHOD_NOT_ALLOWED");
    }
    // Refuses an oversized body before any parsing; exactly 8192 bytes still pass.
    if (request.body.size() > kMaxBodyBytes)
    {
        return Reply(413, "TOO_LARGE");
    }
    if (route == "prize_campaign")
    {
        return Campaign(base, request.body);
    }
    if (route == "prize")
    {
        return ClaimPrize(base, request.body);
    }
    if (route == "prize_history")
    {
        return History(base, request.body);
    }
    return Reply(404, "NOT_FOUND");
}

namespace
{
// The request's JSON object and its user id, or the refusal to send.
std::optional<Json::Value> ReadRequest(const std::string& text, const std::string& testKey,
                                       const std::string& liveKey, Net::HttpResponse& refusal)
{
    std::optional<Json::Value> body = Json::Parse(text, Json::ParseLimits{kMaxBodyBytes, 8});
    if (!body || !body->IsObject())
    {
        refusal = Reply(400, "BAD_REQUEST");
        return std::nullopt;
    }
    const std::string user = Text(*body, "user_id");
    if (user.empty() || user.size() > kMaxIdBytes)
    {
        refusal = Reply(400, "BAD_USER_ID");
        return std::nullopt;
    }
    const std::string key = Text(*body, "key");
    // The empty test comes first because a key left out of the request reads as empty, and would
    // otherwise equal a configured key that is empty. Either the test or the live key is accepted.
    if (key.empty() || (key != testKey && key != liveKey))
    {
        refusal = Reply(403, "INVALID_KEY");
        return std::nullopt;
    }
    return body;
}
}  // namespace

// Checks against the campaign keys, whereas claiming and history use the redemption keys. A user
// who already holds a claim for the current campaign gets NO_CAMPAIGN, the same answer as when
// none is configured; claims for other campaign ids do not count.
Net::HttpResponse PrizeService::Campaign(const std::string& base, const std::string& text)
{
    Net::HttpResponse refusal;
    const std::optional<Json::Value> body =
        ReadRequest(text, settings_.campaignKeyTest, settings_.campaignKeyProduction, refusal);
    if (!body)
    {
        return refusal;
    }
    const std::string user = Text(*body, "user_id");
    std::lock_guard lock(mutex_);
    const auto it = claims_.find(user);
    const bool claimed =
        it != claims_.end() &&
        std::any_of(it->second.begin(), it->second.end(),
                    [this](const Claim& c) { return c.campaignId == settings_.campaignId; });
    if (settings_.campaignId.empty() || claimed)
    {
        return Reply(200, "NO_CAMPAIGN", Json::Value::MakeObject());
    }
    Json::Value data = Json::Value::MakeObject();
    data.Set("campaign_id", Json::Value(settings_.campaignId));
    data.Set("terms_and_conditions", Json::Value(settings_.termsAndConditions));
    data.Set("campaign_name", Json::Value(settings_.campaignName));
    data.Set("campaign_description", Json::Value(settings_.campaignDescription));
    data.Set("start_date", Json::Value(settings_.campaignStart));
    data.Set("end_date", Json::Value(settings_.campaignEnd));
    data.Set("campaign_promo_image", Json::Value(base + "pictures/promo.png"));
    data.Set("campaign_image", Json::Value(base + "pictures/box.png"));
    return Reply(200, "SUCCESS", std::move(data));
}

Net::HttpResponse PrizeService::ClaimPrize(const std::string& base, const std::string& text)
{
    Net::HttpResponse refusal;
    const std::optional<Json::Value> body =
        ReadRequest(text, settings_.redemptionKeyTest, settings_.redemptionKeyProduction, refusal);
    if (!body)
    {
        return refusal;
    }
    const std::string user = Text(*body, "user_id");
    // The second test matters when no campaign is configured: a request without campaign_id would
    // then compare equal, empty to empty.
    if (Text(*body, "campaign_id") != settings_.campaignId || settings_.campaignId.empty())
    {
        return Reply(200, "NO_SUCH_CAMPAIGN", Json::Value::MakeObject());
    }
    // Must be held until the code has been read below, because ClaimLocked returns a pointer into
    // the user's vector, which a later claim may reallocate.
    std::lock_guard lock(mutex_);
    const Claim* it = ClaimLocked(user);
    if (it == nullptr)
    {
        return Reply(200, "TOO_MANY_CLAIMS", Json::Value::MakeObject());
    }
    // A claim sent again gives the same prize: a lost answer costs the player nothing.
    Json::Value data = Json::Value::MakeObject();
    data.Set("prize_name", Json::Value(settings_.prizeName));
    data.Set("prize_description", Json::Value(settings_.prizeDescription));
    data.Set("winning_message", Json::Value(settings_.winningMessage));
    data.Set("redemption_code", Json::Value(it->code));
    data.Set("redemption_url", Json::Value(settings_.redemptionUrl));
    data.Set("prize_image", Json::Value(base + "pictures/prize.png"));
    return Reply(200, "SUCCESS", std::move(data));
}

// Finds or creates the user's claim for the current campaign. The caller must hold mutex_ and keep
// it while using the pointer, as no lock is taken here. Null means that the user's list is full or
// no code could be made; both callers treat the two alike.
const PrizeService::Claim* PrizeService::ClaimLocked(const std::string& user)
{
    std::vector<Claim>& claims = claims_[user];
    const auto it =
        std::find_if(claims.begin(), claims.end(),
                     [this](const Claim& c) { return c.campaignId == settings_.campaignId; });
    // Looked up before the limit is tested, so a user with 64 stored claims still gets an existing
    // code back and is refused only a new one.
    if (it != claims.end())
    {
        return &*it;
    }
    const std::string code = Crypto::RandomHex(5);
    if (claims.size() >= kMaxClaimsPerUser || code.empty())
    {
        return nullptr;
    }
    claims.push_back(Claim{settings_.campaignId, code, UtcNowText()});
    return &claims.back();
}

// The way in for code in the same process, without JSON or keys. It repeats the campaign and id
// length checks that the HTTP path makes, then shares ClaimLocked, so a user who has claimed over
// HTTP gets the same code here.
std::optional<PrizeAward> PrizeService::Award(const std::string& user,
                                              const std::string& campaignId)
{
    if (campaignId.empty() || campaignId != settings_.campaignId || user.size() > kMaxIdBytes)
    {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const Claim* claim = ClaimLocked(user);
    if (claim == nullptr)
    {
        return std::nullopt;
    }
    const std::string game = std::string(kRoutePrefix) + settings_.gameName + "/";
    // There is no Host header to build on, so publicBase_ stands in for the scheme and host. It
    // needs the form that PrizeHost::url() returns, without a closing slash.
    return PrizeAward{settings_.prizeName, claim->code, settings_.redemptionUrl,
                      publicBase_ + game + "pictures/prize.png", settings_.winningMessage};
}

void PrizeService::SetPublicBase(std::string base)
{
    // Award reads publicBase_ under the same mutex.
    std::lock_guard lock(mutex_);
    publicBase_ = std::move(base);
}

Net::HttpResponse PrizeService::History(const std::string& base, const std::string& text)
{
    Net::HttpResponse refusal;
    const std::optional<Json::Value> body =
        ReadRequest(text, settings_.redemptionKeyTest, settings_.redemptionKeyProduction, refusal);
    if (!body)
    {
        return refusal;
    }
    std::lock_guard lock(mutex_);
    Json::Value data = Json::Value::MakeArray();
    // Uses find rather than the index operator, so asking for the history of an unknown user adds
    // no entry to claims_.
    if (const auto it = claims_.find(Text(*body, "user_id")); it != claims_.end())
    {
        // Entries come out oldest first, since ClaimLocked appends. The code and timestamp are the
        // claim's own; the other fields are taken from settings_.
        for (const Claim& c : it->second)
        {
            Json::Value entry = Json::Value::MakeObject();
            entry.Set("code", Json::Value(c.code));
            entry.Set("claim_timestamp", Json::Value(c.timestamp));
            entry.Set("campaign_name", Json::Value(settings_.campaignName));
            entry.Set("prize_name", Json::Value(settings_.prizeName));
            entry.Set("prize_description", Json::Value(settings_.prizeDescription));
            entry.Set("winning_message", Json::Value(settings_.winningMessage));
            entry.Set("redemption_url", Json::Value(settings_.redemptionUrl));
            entry.Set("prize_image", Json::Value(base + "pictures/prize.png"));
            data.Append(std::move(entry));
        }
    }
    // Has to be worked out before data is moved into the reply.
    const std::string message = data.size() > 0 ? "SUCCESS" : "NO_HISTORY";
    return Reply(200, message, std::move(data));
}

// Names are looked up in the map and never reach the file system, so anything but the three names
// set in the constructor gives 404.
Net::HttpResponse PrizeService::Picture(const std::string& name) const
{
    const auto it = pictures_.find(name);
    if (it == pictures_.end() || it->second.empty())
    {
        return Net::HttpResponse{404, "text/plain", "no such picture\n"};
    }
    return Net::HttpResponse{200, "image/png", it->second};
}

// ---- the loopback host ----------------------------------------------------------------------

PrizeHost::PrizeHost(PrizeService& service, std::uint16_t port) : service_(service), port_(port) {}

PrizeHost::~PrizeHost()
{
    Stop();
}

// Calling it while the server runs changes nothing and returns true. After a failure server_ is
// still empty, so a later call tries again.
bool PrizeHost::Start()
{
    if (server_)
    {
        return true;
    }
    // The certificate and key are made once and kept, so a Stop followed by Start presents the
    // same certificate, and clients that were given it can go on using it.
    if (caPem_.empty())
    {
        const std::optional<Crypto::PemPair> pair =
            Crypto::MakeLoopbackCertificate("holdout prizes");
        if (!pair)
        {
            return false;
        }
        caPem_ = pair->certificate;
        keyPem_ = pair->privateKey;
    }
    Net::WebSocketServerOptions options;
    options.port = port_;
    options.certPem = caPem_;
    options.keyPem = keyPem_;
    Net::WebSocketServer::Handlers handlers;
    // Returns false to every upgrade request, as this host is meant for plain HTTP requests only.
    handlers.onUpgrade = [](const std::string&) { return false; };
    handlers.onHttp = [this](const Net::HttpRequest& request) { return service_.Handle(request); };
    auto server = std::make_unique<Net::WebSocketServer>(options, std::move(handlers));
    if (!server->Start())
    {
        return false;
    }
    // Takes over the port the server reports, so url() names the one in use and a restart asks for
    // the same one again.
    port_ = server->port();
    server_ = std::move(server);
    return true;
}

// May be called repeatedly, and the destructor relies on that. The server is stopped before it is
// released, because its handler holds `this`.
void PrizeHost::Stop()
{
    if (server_)
    {
        server_->Stop();
        server_.reset();
    }
}

// Before the first successful Start this holds the port given to the constructor, so ask for it
// afterwards.
std::string PrizeHost::url() const
{
    return "https://127.0.0.1:" + std::to_string(port_);
}

}  // namespace HoldoutServer
