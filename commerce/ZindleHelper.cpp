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
    return UI::Sprite::Create(std::move(name),
                              glm::vec2(static_cast<float>(picture->width),
                                        static_cast<float>(picture->height)),
                              100.0f, picture);
}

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
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

Engine::RoutineHandle ZindleHelper::Sync(std::function<void()> onComplete)
{
    return StartRoutine(DoSync(std::move(onComplete)));
}

Engine::Routine ZindleHelper::DoSync(std::function<void()> onComplete)
{
    while (!PlayerProfile::initialized)
    {
        co_await Engine::NextFrame{};
    }
    LumettaConnect* client = LumettaConnect::instance();
    if (!Constants::GameGlobals::zindleEnabled || client == nullptr)
    {
        co_return;
    }
    client->SetEnvironment(LumettaConnect::LumettaEnvironment::Production);
    const std::string userID = UserID();
    const PlayerProfile* profile = PlayerProfile::instance();
    const Engine::Handle<ZindleHelper> self(this);
    // Shared: an answer may come after this routine has been stopped with its scene.
    auto waiting = std::make_shared<bool>(true);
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
            helper->_activeCampaign = campaign;
            if (!campaign)
            {
                return;
            }
            campaign->LoadBoxTexture(userID,
                                     [self](const std::string&, const QuorvaneLumettaSDK::Picture& p)
                                     {
                                         if (ZindleHelper* h = self.get(); h && p)
                                         {
                                             h->boxImage = MakePrizeSprite(p, "ZindleBox");
                                         }
                                     });
            campaign->LoadPromoTexture(userID,
                                       [self](const std::string&,
                                              const QuorvaneLumettaSDK::Picture& p)
                                       {
                                           if (ZindleHelper* h = self.get(); h && p)
                                           {
                                               h->promoImage = MakePrizeSprite(p, "ZindlePromo");
                                           }
                                       });
        },
        profile != nullptr ? profile->fakeRegionCode.value_or("") : std::string());
    co_await Engine::WaitUntil{[waiting] { return !*waiting; }};

    *waiting = true;
    client = LumettaConnect::instance();
    if (client != nullptr)
    {
        client->RequestCampaignHistory(
            userID, [self, waiting](QuorvaneLumettaSDK::HistoryList list,
                                     LumettaConnect::LumettaConnectError, const std::string&)
            {
                *waiting = false;
                if (ZindleHelper* helper = self.get())
                {
                    helper->_history = list;
                }
            });
        co_await Engine::WaitUntil{[waiting] { return !*waiting; }};
    }
    ready = true;
    if (onComplete)
    {
        onComplete();
    }
    onSync.Raise();
}

void RegisterZindleComponentTypes()
{
    Engine::ComponentTypes::Register<ZindleHelper>("ZindleHelper");
}
