/*
 * Feeds the zombies of the current wave into the level as its timer reaches them, and tells when
 * they are all dead. Update moves the timer on and asks the wave which zombies are due; each
 * spawned object then goes through SetupSpawnedZombie, which raises the spawned count and ties its
 * death to the kill count. AreAllZombiesDead starts from those two counts. The constructor also
 * makes this horde the source of Constants::RunHorde, and the destructor withdraws it.
 */
#include "enemies/ZombieHordeSpawner.h"

#include "effects/AudioController.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/LaunchThief.h"
#include "enemies/Thief.h"
#include "enemies/ThiefBase.h"
#include "foundation/Debug.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace
{
constexpr float kMiniZombieScale = 0.5f;
}

ZombieHordeSpawner::ZombieHordeSpawner(std::shared_ptr<const Constants::StageDef> stageDef)
    : horde_(stageDef ? stageDef->hordeDef.get() : nullptr),
      self_(std::make_shared<ZombieHordeSpawner*>(this))
{
    LARGE_HORDE = 6;
    if (!stageDef || !stageDef->hordeDef)
    {
        Kv4::Debug::LogError("Horde spawner: the stage has no zombie horde; no zombie comes");
    }
    else if (horde_.waves().empty())
    {
        Kv4::Debug::LogErrorf("Horde spawner: horde {0} has no waves; no zombie comes",
                              horde_.Id());
    }
    Constants::RunHorde::SetSource(&horde_);
}

ZombieHordeSpawner::~ZombieHordeSpawner()
{
    // Another spawner may have set its own horde by now, and clearing without this test would take
    // that one away.
    if (Constants::RunHorde::Source() == &horde_)
    {
        Constants::RunHorde::SetSource(nullptr);
    }
}

void ZombieHordeSpawner::InstallFactory()
{
    GameFlow::EnemyServices::hordeSpawnerFactory = [](std::shared_ptr<Constants::StageDef> stage)
    { return std::make_unique<ZombieHordeSpawner>(std::move(stage)); };
}

void ZombieHordeSpawner::SpawnInitialZombies()
{
    ZombieWave* wave = horde_.CurrentWave();
    if (wave == nullptr)
    {
        return;
    }
    for (const Zombie& zombie : wave->GetZombies(0.0f))
    {
        if (zombie.ShouldSpawn())
        {
            Spawn(zombie);
        }
    }
}

void ZombieHordeSpawner::Update(float dt)
{
    ZombieWave* wave = horde_.CurrentWave();
    // The timer stands still while the wave has nothing left to send.
    if (wave == nullptr || !wave->AnyZombiesRemaining())
    {
        return;
    }
    _timer += dt;
    int count = 0;
    glm::vec3 sum(0.0f);
    for (const Zombie& zombie : wave->GetZombies(_timer))
    {
        if (!zombie.ShouldSpawn())
        {
            continue;
        }
        if (Engine::GameObject* object = Spawn(zombie))
        {
            ++count;
            sum += object->transform()->position();
        }
    }
    if (count > 0)
    {
        // One sound serves the whole batch, from the middle of it: zombies at x 2 and x 6 sound
        // from x 4. The count is above 0 here, so the division holds.
        PlaySpawnSound(count, sum / static_cast<float>(count));
    }
}

void ZombieHordeSpawner::ResetWave()
{
    CurrentKillCount = 0;
    CurrentSpawned = 0;
}

void ZombieHordeSpawner::NextWave()
{
    horde_.NextWave();
    const ZombieWave* wave = horde_.CurrentWave();
    // A wave without entries has no first time; the timer runs on, as ResetTime treats it.
    const std::optional<float> first = wave != nullptr ? wave->FirstZombieTime() : std::nullopt;
    // The timer restarts only when the new wave's first zombie would already be overdue. At 30
    // seconds, a first time of 5 sets it to 0 and the zombie is due 5 seconds later; a first time
    // of 40 lets it run on for 10 more.
    if (first && *first < _timer)
    {
        _timer = 0.0f;
    }
}

void ZombieHordeSpawner::ResetTime(float delay)
{
    const ZombieWave* wave = horde_.CurrentWave();
    const std::optional<float> first = wave != nullptr ? wave->FirstZombieTime() : std::nullopt;
    // A negative delay leaves a pause before the first zombie: a first time of 12 and a delay of
    // -3 set the timer to 9.
    _timer = first.value_or(0.0f) + delay;
}

bool ZombieHordeSpawner::AreAllZombiesDead() const
{
    // Less than, not unequal: a zombie spawned before ResetWave still adds a kill when it dies
    // later, so kills can exceed spawns.
    if (CurrentKillCount < CurrentSpawned)
    {
        return false;
    }
    const ZombieWave* wave = horde_.CurrentWave();
    if (wave != nullptr && wave->AnyZombiesRemaining())
    {
        return false;
    }
    if (GiantBossZombie::IsActive())
    {
        return false;
    }
    return Thief::NumAliveThieves() == 0;
}

Engine::GameObject* ZombieHordeSpawner::SpawnOneZombie(const Constants::ZombieDef& zombieDef)
{
    Engine::GameObject* object = _zombieSpawner.SpawnRandom(zombieDef);
    if (object != nullptr)
    {
        SetupSpawnedZombie(object);
    }
    return object;
}

void ZombieHordeSpawner::SpawnMiniZombies(glm::vec3 position, int numMiniZombies,
                                          const Constants::ZombieDef& zombieDef)
{
    for (int i = 0; i < numMiniZombies; ++i)
    {
        // Goes through the normal spawn, so each one adds to the spawned count. Its random place
        // and own size are then overwritten.
        Engine::GameObject* object = SpawnOneZombie(zombieDef);
        if (object == nullptr)
        {
            continue;
        }
        object->transform()->SetPosition(position);
        object->transform()->SetLocalScale(glm::vec3(kMiniZombieScale));
        // A pooled object may still have the component from an earlier launch; it is armed again
        // instead of getting a second one.
        if (LaunchThief* launch = object->GetComponent<LaunchThief>())
        {
            launch->Rearm();
        }
        else
        {
            object->AddComponent<LaunchThief>();
        }
    }
}

ZombieHordeSpawner::SpawnSound ZombieHordeSpawner::SpawnSoundFor(int count) const
{
    // With the limit of 6 set in the constructor, two to five zombies give SmallHorde and six or
    // more LargeHorde.
    if (count >= LARGE_HORDE)
    {
        return SpawnSound::LargeHorde;
    }
    return count < 2 ? SpawnSound::Single : SpawnSound::SmallHorde;
}

Engine::GameObject* ZombieHordeSpawner::Spawn(const Zombie& zombie)
{
    Engine::GameObject* object = _zombieSpawner.Spawn(zombie);
    if (object != nullptr)
    {
        SetupSpawnedZombie(object);
    }
    return object;
}

void ZombieHordeSpawner::SetupSpawnedZombie(Engine::GameObject* object)
{
    ++CurrentSpawned;
    ThiefBase* enemy = object->GetComponent<ThiefBase>();
    if (enemy == nullptr)
    {
        return;
    }
    // Counted once per spawn: the handler leaves the event on its first call, so a death
    // raised by several hits, or a pooled object spawned again, never counts twice.
    auto token = std::make_shared<int>(0);
    *token = enemy->AddOnKilled(
        [weakSelf = std::weak_ptr<ZombieHordeSpawner*>(self_),
         body = Engine::Handle<ThiefBase>(enemy), token]()
        {
            if (ThiefBase* dying = body.get())
            {
                // The id is known only once AddOnKilled has returned, so the handler reads it
                // through a shared int that is filled in afterwards.
                dying->RemoveOnKilled(*token);
            }
            // The lock fails once the spawner is gone, so a zombie that dies after it changes no
            // count.
            if (const auto self = weakSelf.lock())
            {
                (*self)->OnKilled();
            }
        });
}

void ZombieHordeSpawner::OnKilled()
{
    ++CurrentKillCount;
}

void ZombieHordeSpawner::PlaySpawnSound(int count, glm::vec3 pos)
{
    const GameAssets* assets = GameController::assets();
    AudioController* audio = AudioController::Find();
    if (assets == nullptr || audio == nullptr)
    {
        return;
    }
    const GameAssets::Sound* sound = &assets->singleZombieSpawn;
    switch (SpawnSoundFor(count))
    {
        case SpawnSound::LargeHorde:
            sound = &assets->largeHordeSpawn;
            break;
        case SpawnSound::SmallHorde:
            sound = &assets->smallHordeSpawn;
            break;
        case SpawnSound::Single:
            break;
    }
    if (const Audio::Clip* clip = sound->get())
    {
        audio->PlayAt(audio->foleyBus, clip, pos, 0.0f, 0.0f, 1.0f, 1.0f, false,
                      SPAWN_SOUND_PRIORITY);
    }
}
