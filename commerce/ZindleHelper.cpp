/*
 * Fetches the prize offer and the player's past prizes in one routine and keeps them for the
 * screens. Start or a later Sync runs DoSync, which waits for the profile, asks for the campaign,
 * then for the history, and ends in Finish. Each request reports its end through a shared flag
 * that the routine polls, so an answer arriving late writes to memory that still exists. The box
 * and promo pictures load on their own and may arrive after `onSync` was raised.
 */
#include "commerce/ZindleHelper.h"

#include "data/GameGlobals.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "services/Dataset.h"

namespace
{
using QuorvaneLumettaSDK::LumettaConnect;
}  // namespace

UI::Sprite* MakePrizeSprite(const QuorvaneLumettaSDK::Picture& picture, std::string name)
{
    if (!picture || !picture->valid())
    {
        return nullptr;
    }
    return UI::Sprite::Create(
        std::move(name),
        glm::vec2(static_cast<float>(picture->width), static_cast<float>(picture->height)), 100.0f,
        picture);
}

// A profile with public id "p7" and a reset count of 2 gives "p7_2". A missing dataset counts as
// 0, and without a profile the result is "_0", so DoSync calls this only once the profile is
// initialized.
std::string ZindleHelper::UserID()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const Kv4::Dataset* user = profile != nullptr ? profile->userData() : nullptr;
    return (profile != nullptr ? profile->publicID() : std::string()) + "_" +
           std::to_string(user != nullptr ? user->resetCount : 0);
}

void ZindleHelper::Awake()
{
    instance_ = this;
}

void ZindleHelper::Start()
{
    Sync(nullptr);
}

void ZindleHelper::OnDestroy()
{
    // A newer helper may have taken over the instance in its Awake before this one is destroyed;
    // only the current holder may clear it.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

Engine::RoutineHandle ZindleHelper::Sync(std::function<void()> onComplete)
{
    return StartRoutine(DoSync(std::move(onComplete)));
}

// The requests are made outside the routine: its frame holds no callback (GCC 12 destroys
// temporaries of a coroutine body wrongly).
void ZindleHelper::RequestOffer(const std::string& userID, std::shared_ptr<bool> waiting)
{
    // Without a client the flag is lowered at once; otherwise DoSync would wait on it for ever.
    LumettaConnect* client = LumettaConnect::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    if (client == nullptr)
    {
        *waiting = false;
        return;
    }
    const Engine::Handle<ZindleHelper> self(this);
    client->RequestCampaign(
        userID,
        [self, userID, waiting](QuorvaneLumettaSDK::CampaignPtr campaign,
                                LumettaConnect::LumettaConnectError, const std::string&)
        {
            *waiting = false;
            ZindleHelper* helper = self.get();
            if (helper == nullptr)
            {
                return;
            }
            // A failed request delivers a null campaign, which replaces the earlier one, so the
            // getters in the header turn to empty values. The sprites of an earlier campaign stay,
            // since they are replaced only when a new picture arrives.
            helper->_activeCampaign = campaign;
            if (!campaign)
            {
                return;
            }
            campaign->LoadBoxTexture(
                userID,
                [self](const std::string&, const QuorvaneLumettaSDK::Picture& p)
                {
                    if (ZindleHelper* h = self.get(); h && p)
                    {
                        h->boxImage = MakePrizeSprite(p, "ZindleBox");
                    }
                });
            campaign->LoadPromoTexture(
                userID,
                [self](const std::string&, const QuorvaneLumettaSDK::Picture& p)
                {
                    if (ZindleHelper* h = self.get(); h && p)
                    {
                        h->promoImage = MakePrizeSprite(p, "ZindlePromo");
                    }
                });
        },
        profile != nullptr ? profile->fakeRegionCode.value_or("") : std::string());
}

void ZindleHelper::RequestHistory(const std::string& userID, std::shared_ptr<bool> waiting)
{
    LumettaConnect* client = LumettaConnect::instance();
    if (client == nullptr)
    {
        *waiting = false;
        return;
    }
    const Engine::Handle<ZindleHelper> self(this);
    client->RequestCampaignHistory(
        userID,
        [self, waiting](QuorvaneLumettaSDK::HistoryList list, LumettaConnect::LumettaConnectError,
                        const std::string&)
        {
            *waiting = false;
            if (ZindleHelper* helper = self.get())
            {
                // The list is stored as it came, null included; historyCount treats null as zero
                // entries.
                helper->_history = list;
            }
        });
}

void ZindleHelper::Finish(const std::function<void()>& onComplete)
{
    // Set before the callbacks, so that code run by `onComplete` or `onSync` already sees the
    // helper as ready. It stays true through later syncs.
    ready = true;
    if (onComplete)
    {
        onComplete();
    }
    onSync.Raise();
}

Engine::Routine ZindleHelper::DoSync(std::function<void()> onComplete)
{
    while (!PlayerProfile::initialized)
    {
        co_await Engine::NextFrame{};
    }
    LumettaConnect* client = LumettaConnect::instance();
    // Leaving here skips Finish: `ready` keeps its value, and neither `onComplete` nor `onSync` is
    // called.
    if (!Constants::GameGlobals::zindleEnabled || client == nullptr)
    {
        co_return;
    }
    client->SetEnvironment(LumettaConnect::LumettaEnvironment::Production);
    const std::string userID = UserID();
    // Shared: an answer may come after this routine has been stopped with its scene.
    const std::shared_ptr<bool> waiting = std::make_shared<bool>(true);
    // Only trivially destroyed captures in a routine's awaits (GCC 12).
    const bool* pending = waiting.get();
    // The two requests run one after the other and share the flag, which is raised again before
    // the second. It must be raised before the call, since RequestHistory may lower it before
    // returning.
    RequestOffer(userID, waiting);
    co_await Engine::WaitUntil{[pending] { return !*pending; }};
    *waiting = true;
    RequestHistory(userID, waiting);
    co_await Engine::WaitUntil{[pending] { return !*pending; }};
    Finish(onComplete);
}

void RegisterZindleComponentTypes()
{
    Engine::ComponentTypes::Register<ZindleHelper>("ZindleHelper");
}
