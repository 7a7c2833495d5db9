// holdout: the headless runner. `holdout` runs the game's frame loop; further subcommands are
// dispatched by name.
#include <string_view>

#include "app/ServeCommand.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

namespace
{
// Until the game boots: a few frames of the engine loop on the virtual clock, with the clock
// component on a persistent object, then a report of what the system has.
int RunHeadless()
{
    constexpr int kFrames = 30;
    Engine::World::Reset();
    Engine::Time::SetTargetFrameRate(30);
    Engine::GameObject* clock = Engine::GameObject::Create("@@ TimeHelper");
    clock->AddComponent<Kv4::TimeHelper>();
    Engine::DontDestroyOnLoad(clock);

    Engine::World::RunFrames(kFrames);

    Kv4::Debug::Infof("holdout: ran {0} frames headless ({1:0.###} s of game time)",
                      Engine::Time::frameCount(), Engine::Time::time());
    Kv4::Debug::Infof(
        "holdout: {0} scene object(s), {1} component(s), {2} routine(s), "
        "active scene '{3}'",
        Engine::World::objectCount(), Engine::World::componentCount(),
        Engine::World::routineCount(), Engine::SceneManager::GetActiveScene().name());
    Kv4::Debug::Infof("holdout: uptime {0} ms on the clock component; server time {1}",
                      Kv4::TimeHelper::timeSinceStartup(), Kv4::TimeHelper::now());
    Engine::World::Reset();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (command.empty())
    {
        return RunHeadless();
    }
    if (command == "serve")
    {
        return RunServeCommand(argc - 1, argv + 1);
    }
    Kv4::Debug::LogErrorf("holdout: unknown command '{0}'", command);
    return 2;
}
