/*
 * Raises a wave's tentacles one by one and runs the timed sequences that outlast a single call.
 * TrySpawn finds the stage's horde and starts SpawnWave, which adds up the common health, waits
 * for free points and leaves each tentacle's data for its Configure to pick up. A tentacle hurt
 * enough comes back through HideAndReturn, which either raises it again or ends in Kill. Rises and
 * kills meet in UpdateState, where a finished wave with no tentacles left becomes Clear. Tentacles
 * can vanish during a wait, so the sequences hold handles and test them again after waiting.
 */
#include "enemies/TentacleSpawner.h"

#include <algorithm>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "effects/SharedShake.h"
#include "game/ChapterRun.h"
#include "game/GameController.h"
#include "game/GameStateFlow.h"
#include "game/PrefabSpawner.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"

namespace
{
std::shared_ptr<const Constants::TentacleHordeDef> CurrentHorde()
{
    const auto stage = GameDataManager::instance()->GetCurrentStageDef();
    return stage != nullptr ? stage->tentacleHordeDef : nullptr;
}
}  // namespace

void TentacleSpawner::Initialize()
{
    // The sequences of the level before refer to tentacles that went with it.
    StopAllRoutines();
    spawnRoutine_ = {};
    // These are raw pointers to tentacles of the old level and must not outlive it.
    tentacles.clear();
    lastWaveDef = nullptr;
    globalHealth = currentGlobalHealth = 0;
    state = State::Initialized;
    tentacleTemplate = Engine::Resources::Load(kTemplateName);
}

bool TentacleSpawner::TrySpawn()
{
    Engine::RoutineHandle routine;
    return TrySpawn(routine);
}

bool TentacleSpawner::TrySpawn(Engine::RoutineHandle& routine)
{
    auto horde = CurrentHorde();
    if (horde == nullptr)
    {
        // Clear rather than Finished: no tentacle will rise or fall to bring about the change, and
        // hasFinished has to be true at once.
        state = State::Clear;
        routine = {};
        return false;
    }
    routine = Spawn(std::move(horde));
    return true;
}

Engine::RoutineHandle TentacleSpawner::Spawn(
    std::shared_ptr<const Constants::TentacleHordeDef> horde)
{
    // A continue replays the wave: the attempt before must not go on raising its tentacles.
    StopRoutine(spawnRoutine_);
    spawnRoutine_ =
        StartRoutine(SpawnWave(std::move(horde), GameFlow::StateFlow::CurrentWaveIndex()));
    return spawnRoutine_;
}

Engine::Routine TentacleSpawner::SpawnWave(std::shared_ptr<const Constants::TentacleHordeDef> horde,
                                           int waveIdx)
{
    lastWaveDef = horde->GetTentaclesWaveDef(waveIdx);
    if (lastWaveDef == nullptr || lastWaveDef->tentacles.empty())
    {
        state = State::Finished;
        // Nothing will rise or fall to look again, so the wave is clear now.
        UpdateState();
        co_return;
    }
    // The local copy keeps the wave and its list alive across the waits below, even if lastWaveDef
    // is replaced meanwhile.
    const std::shared_ptr<const Constants::TentacleWaveDef> wave = lastWaveDef;
    globalHealth = 0;
    for (const auto& tentacle : wave->tentacles)
    {
        globalHealth += tentacle->health;
    }
    currentGlobalHealth = globalHealth;
    if (TentacleHud* hud = TentacleHud::Source(); hud != nullptr && wave->globalHp)
    {
        hud->ShowGlobalHealthBar([] { return instance()->GetNormalizedGlobalHealth(); });
    }
    for (const std::shared_ptr<Constants::TentacleDef>& tentacle : wave->tentacles)
    {
        // The delay counts from the rise before, not from the start of the wave: with delays of 2
        // and 3 the second tentacle comes after 5 seconds at the earliest. A wait for a free point
        // also holds back those behind it.
        co_await Engine::WaitForSeconds{tentacle->spawnDelay};
        TentacleSpawn* point = GetValidSpawnPoint(tentacle->positionTag);
        while (point == nullptr)
        {
            co_await Engine::NextFrame{};
            point = GetValidSpawnPoint(tentacle->positionTag);
        }
        SpawnOn(tentacle, *point);
    }
    // Set only after the last rise; otherwise an empty list between two rises could pass for a
    // beaten wave.
    state = State::Finished;
    UpdateState();
}

void TentacleSpawner::SpawnOn(std::shared_ptr<const Constants::TentacleDef> def,
                              TentacleSpawn& point)
{
    if (point.occupied())
    {
        return;
    }
    // Read before `def` is moved away in the next statement. The stored types are the ones
    // Tentacle::Configure asks for, so the two have to change together.
    const std::int32_t health = def->health;
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::TentacleDef, std::move(def));
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, health);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::TentacleSpawn,
                                          Engine::Handle<TentacleSpawn>(&point));
    PrefabSpawner::Spawn(tentacleTemplate, point.transform()->position(),
                         point.transform()->rotation());
}

float TentacleSpawner::GetNormalizedGlobalHealth() const
{
    // The test avoids a division by zero before a wave has set the total. Tentacles of 100, 100
    // and 50 make 250; after 50 damage the result is 200 / 250 = 0.8.
    return globalHealth == 0
               ? 0.0f
               : static_cast<float>(currentGlobalHealth) / static_cast<float>(globalHealth);
}

TentacleSpawn* TentacleSpawner::GetValidSpawnPoint(TentacleSpawn* lastSpawn,
                                                   PositionTag positionTag)
{
    const GameController* level = GameController::instance();
    const int n = level != nullptr ? static_cast<int>(level->tentacleSpawnPoints.size()) : 0;
    // A random start followed by one full round tries each point once: with 5 points and a start
    // of 3 the order is 3, 4, 0, 1, 2. The tag has to match exactly, so Random finds only points
    // tagged Random.
    const int start = n > 0 ? Engine::Random::Range(0, n) : 0;
    for (int i = 0; i < n; ++i)
    {
        const Engine::GameObject* object =
            level->tentacleSpawnPoints[static_cast<std::size_t>((start + i) % n)].get();
        TentacleSpawn* point = object != nullptr ? object->GetComponent<TentacleSpawn>() : nullptr;
        if (point != nullptr && !point->occupied() && point != lastSpawn &&
            point->positionTag == positionTag)
        {
            return point;
        }
    }
    // Getting `lastSpawn` back means that no other point was found; a caller that passes one has
    // to compare, as HideAndReturn does.
    return lastSpawn;
}

void TentacleSpawner::UpdateState()
{
    Pawn::Get<Tentacle>(tentacles);
    if (state == State::Finished && tentacles.empty())
    {
        state = State::Clear;
    }
    if (TentacleHud* hud = TentacleHud::Source())
    {
        hud->UpdateTentacleIndicatorsState();
    }
}

// ---- the tentacles' sequences ----------------------------------------------------------------

void TentacleSpawner::StartShake(float intensity, float seconds)
{
    StartRoutine(Shake(intensity, seconds));
}

Engine::Routine TentacleSpawner::Shake(float intensity, float seconds)
{
    // A weaker shake does not lower a stronger one: 0.2 started during 0.5 leaves 0.5.
    SharedShake::amplitude = std::max(SharedShake::amplitude, intensity);
    co_await Engine::WaitForSeconds{seconds};
    SharedShake::amplitude = 0;
}

void TentacleSpawner::StartHideAndReturn(Tentacle& tentacle)
{
    StartRoutine(HideAndReturn(Engine::Handle<Tentacle>(&tentacle)));
}

void TentacleSpawner::Kill(Tentacle& tentacle)
{
    // A tentacle that stays on its point still holds it: a dead one must not keep it taken.
    if (TentacleSpawn* point = tentacle.spawn.get();
        point != nullptr && point->tentacle.get() == &tentacle)
    {
        tentacle.spawn = point->Free();
    }
    if (ChapterRun* run = ChapterRun::Source(); run != nullptr && tentacle.def != nullptr)
    {
        run->AddEarnings(tentacle.def->cash, 0);
    }
    // Comes after the earnings, which need the definition, and before UpdateState, so that the
    // refreshed list can be empty and the wave turn Clear.
    PrefabSpawner::Despawn(tentacle.gameObject());
    instance()->UpdateState();
    tentacle.processing = false;
}

Engine::Routine TentacleSpawner::HideAndReturn(Engine::Handle<Tentacle> handle)
{
    // A grab is seen through first. It ends when PlayUpdate triggers the throw or when the object
    // breaks in the grip.
    while (handle && handle->state == Tentacle::State::Grab)
    {
        co_await Engine::NextFrame{};
    }
    if (!handle)
    {
        co_return;
    }
    handle->state = Tentacle::State::Hidden;
    // The sinking is seen through: the tentacle is down once its hide animation has played.
    if (handle->animator)
    {
        while (handle && handle->animator &&
               handle->animator->GetCurrentAnimatorStateInfo(0).fullPathHash !=
                   Tentacle::kHideStateId)
        {
            co_await Engine::NextFrame{};
        }
        if (!handle || !handle->animator)
        {
            co_return;
        }
        co_await Engine::WaitForSeconds{handle->animator->GetCurrentAnimatorStateInfo(0).length};
    }
    if (!handle)
    {
        co_return;
    }
    // A tentacle that stays keeps its point occupied while it is down, so no other can rise there.
    // The others give theirs up now, and `last` remembers it so that they come back somewhere
    // else.
    const bool stay = handle->def != nullptr && handle->def->stay;
    TentacleSpawn* last = handle->spawn.get();
    if (!stay && last != nullptr)
    {
        handle->spawn = last->Free();
    }
    if (handle->health <= 0)
    {
        Kill(*handle);
        co_return;
    }
    co_await Engine::WaitForSeconds{handle->def != nullptr ? handle->def->respawnDelay : 0.0f};
    TentacleSpawn* back = nullptr;
    while (handle && back == nullptr)
    {
        if (stay)
        {
            back = last;
            break;
        }
        const PositionTag tag =
            handle->def != nullptr ? handle->def->positionTag : PositionTag::Random;
        back = instance()->GetValidSpawnPoint(last, tag);
        if (back == last && last != nullptr)
        {
            // Only the point it left is free: it waits for another.
            back = nullptr;
            co_await Engine::NextFrame{};
        }
        else if (back == nullptr)
        {
            co_await Engine::NextFrame{};
        }
    }
    if (!handle)
    {
        co_return;
    }
    // Hits taken while it was down start no sequence of their own, so the health is looked at once
    // more before it rises.
    if (handle->health <= 0)
    {
        Kill(*handle);
        co_return;
    }
    if (Anim::Animator* anim = handle->animator.get())
    {
        anim->SetBool(Tentacle::kActiveId, true);
    }
    handle->state = Tentacle::State::Idle;
    if (back != nullptr)
    {
        handle->Spawn(*back);
    }
    // Lifted last, once Spawn has refilled the threshold, so that new damage can send it down
    // again.
    handle->processing = false;
}
