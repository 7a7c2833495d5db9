#pragma once
// The stand-in of the publisher's prize service: the campaign, claim and history routes under
// "/prize_distribution/<game>/" with their JSON bodies, and the campaign's pictures. It offers
// the one campaign of its settings to every player, checks the keys, gives each player one
// prize per campaign and remembers the prizes it gave. Its handler is thread-safe; it is served
// over HTTPS by the WebSocket host of `holdout serve` or, for the embedded default, by a
// PrizeHost of its own on a loopback port.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/WebSocketServer.h"
#include "platform/prizes/PrizeSettings.h"
#include "server/ServerCore.h"

namespace HoldoutServer
{
class PrizeService
{
public:
    static constexpr std::string_view kRoutePrefix = "/prize_distribution/";

    explicit PrizeService(Prizes::Settings settings);

    // Any thread.
    Net::HttpResponse Handle(const Net::HttpRequest& request);
    // The game server's claim of a campaign's prize for a user, as the claim route gives it (the
    // same prize again for a claim made before); none for a campaign the service does not run.
    std::optional<PrizeAward> Award(const std::string& user, const std::string& campaignId);
    // "https://host:port" where clients reach the service, for the pictures of awards.
    void SetPublicBase(std::string base);
    static bool IsPrizeRoute(const std::string& target) { return target.starts_with(kRoutePrefix); }

private:
    struct Claim
    {
        std::string campaignId;
        std::string code;
        std::string timestamp;
    };

    Net::HttpResponse Campaign(const std::string& base, const std::string& body);
    Net::HttpResponse ClaimPrize(const std::string& base, const std::string& body);
    Net::HttpResponse History(const std::string& base, const std::string& body);
    Net::HttpResponse Picture(const std::string& name) const;
    // Under the lock: the user's claim of the campaign, made now when there is none.
    const Claim* ClaimLocked(const std::string& user);

    Prizes::Settings settings_;
    std::mutex mutex_;
    std::map<std::string, std::vector<Claim>> claims_;  // by user id
    std::map<std::string, std::string> pictures_;       // PNG bytes by name
    std::string publicBase_ = "https://localhost";
};

// The prize service alone over HTTPS on a loopback port, with a certificate made for it: the
// client trusts `caPem()` and checks the address against it.
class PrizeHost
{
public:
    // Port 0 picks a free one; a restart keeps the port it first had.
    explicit PrizeHost(PrizeService& service, std::uint16_t port = 0);
    ~PrizeHost();
    PrizeHost(const PrizeHost&) = delete;
    PrizeHost& operator=(const PrizeHost&) = delete;

    // False (logged) when no certificate could be made or the port not bound.
    bool Start();
    void Stop();
    bool running() const { return server_ != nullptr; }
    // "https://127.0.0.1:<port>".
    std::string url() const;
    const std::string& caPem() const { return caPem_; }

private:
    PrizeService& service_;
    std::uint16_t port_;
    std::string caPem_;
    std::string keyPem_;
    std::unique_ptr<Net::WebSocketServer> server_;
};

}  // namespace HoldoutServer
