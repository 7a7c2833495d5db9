#pragma once
// The profile against the stand-in server on the virtual clock: the server's records with the
// starting record installed, and the services object as the game assembles it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "data/Constants.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Time.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/StartingRecord.h"
#include "services/Dataset.h"
#include "services/MessengerFixture.h"
#include "services/Meta.h"

namespace TestSupport
{
class ProfileServerFixture : public MessengerFixture
{
protected:
    static void SetUpTestSuite()
    {
        if (!Constants::loaded)
        {
            Constants::Load();
        }
    }

    void SetUp() override
    {
        MessengerFixture::SetUp();
        PlayerProfile::hooks = {};
        store_ = std::make_unique<HoldoutServer::RecordStore>(dir_ / "server" / "records.db");
        records_ = std::make_unique<HoldoutServer::DatasetService>(*core_, *store_);
        HoldoutServer::StartingRecord::Install(*records_, *core_);
    }
    void TearDown() override
    {
        Engine::World::Reset();
        PlayerProfile::hooks = {};
        records_.reset();
        store_.reset();
        MessengerFixture::TearDown();
    }

    // The profile enabled at once (the tables are loaded), run until it is initialised;
    // `connection` null uses the in-process host.
    PlayerProfile& StartClient(std::shared_ptr<Kv4::ServerConnection> connection = {})
    {
        Kv4::ServerMessenger& messenger = StartMessenger(std::move(connection));
        services_->AddComponent<Kv4::Meta>();
        Engine::GameObject* userObject = Engine::GameObject::Create("user data");
        userObject->transform()->SetParent(services_->transform());
        Kv4::Dataset::Settings settings;
        settings.messenger = &messenger;
        user_ = userObject->AddComponent<Kv4::Dataset>(settings);
        PlayerProfile* profile = services_->AddComponent<PlayerProfile>();
        EXPECT_TRUE(RunUntil([] { return PlayerProfile::initialized; }));
        return *profile;
    }
    // The server's clock follows the frames, and jumps when a test moves `jumpMs_`.
    void FollowFramesOnServerClock()
    {
        core_->SetClock(
            [this]
            {
                return kEpoch + jumpMs_ +
                       static_cast<std::int64_t>(Engine::Time::realtimeSinceStartupAsDouble() *
                                                 1000.0);
            });
    }
    void StopClient()
    {
        Engine::World::Reset();
        connection_.reset();
        EXPECT_FALSE(PlayerProfile::initialized);
        EXPECT_EQ(PlayerProfile::instance(), nullptr);
    }

    std::unique_ptr<HoldoutServer::RecordStore> store_;
    std::unique_ptr<HoldoutServer::DatasetService> records_;
    Kv4::Dataset* user_ = nullptr;
    std::int64_t jumpMs_ = 0;
};

}  // namespace TestSupport
