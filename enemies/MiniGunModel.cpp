#include "enemies/MiniGunModel.h"

#include <glm/gtc/quaternion.hpp>

#include "foundation/Debug.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

void MiniGunModel::IntroStart()
{
    GameController* level = GameController::instance();
    Engine::Transform* mount = transform()->Find("cameraPos");
    if (level == nullptr || mount == nullptr)
    {
        Kv4::Debug::LogError("MiniGunModel: the intro needs a level and a camera mount");
        return;
    }
    if (GameFlow::GameCamera* camera = level->TakeGameCamera(*mount->gameObject()))
    {
        camera->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
}
