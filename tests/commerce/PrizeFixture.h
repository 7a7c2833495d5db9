/*
 * Points prize clients at a local HTTPS server by putting its address and certificate into
 * Client::serviceOverride. Requests come in through the server's onHttp callback, are stored under
 * mutex_ and passed to handler_; a test reads them back through Requests, Body and CountTarget.
 * StopService followed by StartService keeps both the port and the requests recorded so far.
 */
#pragma once
// The prize client against a recording HTTPS service on a loopback port, whose certificate the
// client is told to trust: every request is kept, and each is answered by the case's handler
// (the stand-in prize service unless a case sets another).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commerce/LumettaConnectBase.h"
#include "platform/crypto/SelfSignedCert.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/json/Json.h"
#include "platform/net/WebSocketServer.h"
#include "platform/prizes/PrizeSettings.h"
#include "server/PrizeService.h"
#include "support/DeviceSandbox.h"
#include "support/FreshWorld.h"
#include "support/SettleOnWallClock.h"

namespace TestSupport
{
class PrizeFixture : public FreshWorld
{
protected:
    using Client = QuorvaneLumettaSDK::LumettaConnectBase;
    using Error = QuorvaneLumettaSDK::LumettaConnect::LumettaConnectError;

    PrizeFixture() : service_(Prizes::Settings::LoadDefault())
    {
        // Static, so one certificate is made per process and shared by the tests. If making it
        // fails, both texts stay empty.
        static const auto cert = Crypto::MakeLoopbackCertificate("prize test");
        pem_ = cert ? cert->certificate : std::string();
        key_ = cert ? cert->privateKey : std::string();
        handler_ = [this](const Net::HttpRequest& r) { return service_.Handle(r); };
        StartService();
    }
    // The server goes first, because its callback uses this object's members. Clearing the
    // override then keeps a later test from calling a port that is closed.
    ~PrizeFixture() override
    {
        StopService();
        Client::serviceOverride.reset();
    }

    void StartService()
    {
        Net::WebSocketServerOptions o;
        // Zero on the first start lets the system pick a free port; the port found is stored
        // below, so a restart asks for the same one.
        o.port = port_;
        o.certPem = pem_;
        o.keyPem = key_;
        Net::WebSocketServer::Handlers h;
        h.onHttp = [this](const Net::HttpRequest& r)
        {
            // The lock is held while handler_ runs, so requests are answered one at a time. A
            // handler must not call Requests, Body or CountTarget, which take the same
            // non-recursive mutex.
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
            return handler_(r);
        };
        server_ = std::make_unique<Net::WebSocketServer>(o, std::move(h));
        ASSERT_TRUE(server_->Start());
        port_ = server_->port();
        const std::string url = "https://127.0.0.1:" + std::to_string(port_);
        Client::serviceOverride = Client::Service{url, url, {}, pem_};
    }
    void StopService() { server_.reset(); }

    Client& MakeClient()
    {
        Engine::GameObject* object = Engine::GameObject::Create("PrizeClient");
        return *object->AddComponent<Client>();
    }

    static bool Settle(const std::function<bool()>& done)
    {
        return TestSupport::SettleOnWallClock(done);
    }

    std::vector<Net::HttpRequest> Requests()
    {
        // Returns a copy, so callers can walk the list while more requests arrive.
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // An index past the end and a body that is not JSON both give a default value rather than a
    // failure.
    Json::Value Body(std::size_t i)
    {
        const auto all = Requests();
        return i < all.size() ? Json::Parse(all[i].body).value_or(Json::Value()) : Json::Value();
    }
    std::size_t CountTarget(const std::string& fragment)
    {
        std::size_t n = 0;
        for (const auto& r : Requests())
        {
            n += r.target.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    DeviceSandbox sandbox_{"prizes"};
    HoldoutServer::PrizeService service_;
    std::function<Net::HttpResponse(const Net::HttpRequest&)> handler_;

private:
    std::string pem_;
    std::string key_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<Net::HttpRequest> requests_;
    std::unique_ptr<Net::WebSocketServer> server_;
};
}  // namespace TestSupport
