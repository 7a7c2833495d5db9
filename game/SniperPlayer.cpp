#include "game/SniperPlayer.h"

#include "foundation/Debug.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"

void SniperPlayer::RegisterTemplate()
{
    static const bool registered = []
    {
        Engine::Resources::RegisterTemplate(std::string(kTemplateName),
                                            [](Engine::GameObject& templ)
                                            { templ.AddComponent<SniperPlayer>(); });
        return true;
    }();
    (void)registered;
}

void SniperPlayer::Awake()
{
    instance_ = this;
}

void SniperPlayer::OnDestroy()
{
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
}

void SniperPlayer::Configure(const InstantiationData& data)
{
    GameAgent::Configure(data);
    const int* playerID = data.GetAs<int>(InstantiationDataType::PlayerID, true);
    if (playerID == nullptr)
    {
        return;
    }
    if (GameController* level = GameController::instance())
    {
        gamePlayer = level->AddSniper(*this, *playerID);
    }
    else
    {
        gamePlayer = GamePlayer::FindPlayerWithPlayerID(*playerID);
    }
}

void SniperPlayer::TakeGameCamera()
{
    GameController* level = GameController::instance();
    if (level == nullptr)
    {
        return;
    }
    Engine::GameObject* mount = cameraMount ? cameraMount.get() : gameObject();
    holdsCamera_ = level->TakeGameCamera(*mount) != nullptr;
}

void SniperPlayer::ReleaseGameCamera()
{
    if (holdsCamera_)
    {
        holdsCamera_ = false;
        if (GameController* level = GameController::instance())
        {
            level->ReleaseGameCamera();
        }
    }
}
