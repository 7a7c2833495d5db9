/*
 * Turns hits into cash and ends the zombie by hit count or by time. Configure starts both counters
 * at zero; ResolveDamage then counts hits and Update counts seconds of play, and whichever reaches
 * its limit first calls KillSilent. Start subscribes ShowKillEffects to the kill event and
 * OnPawnDestroy takes it off again.
 */
#include "enemies/LootGoblin.h"

#include <cmath>
#include <string>

#include "data/ZombieDefs.h"
#include "enemies/DamagePopupSide.h"
#include "enemies/DestroyThiefCorpse.h"
#include "enemies/ThiefLevel.h"
#include "foundation/Debug.h"
#include "game/ChapterRun.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Time.h"

namespace
{
constexpr int kSoundPriority = 128;
constexpr float kCorpseRemovalTime = 0.1f;

// The sound is passed as a member pointer, so callers need no assets of their own; without assets
// nothing plays.
void PlayAt(const GameAssets::Sound GameAssets::*sound, glm::vec3 at)
{
    if (const GameAssets* assets = GameController::assets())
    {
        ThiefLevel::PlayOneShot((assets->*sound).get(), at, kSoundPriority, 1.0f);
    }
}
void PlayOn(const GameAssets::Sound GameAssets::*sound, Engine::Transform& target)
{
    if (const GameAssets* assets = GameController::assets())
    {
        ThiefLevel::PlayOneShotOn((assets->*sound).get(), target, kSoundPriority, 1.0f);
    }
}
}  // namespace

// Each failed read logs again, so callers get both a fallback and a message. The log counts from
// 1: index 2 is reported as custom 3.
std::optional<std::int32_t> LootGoblin::Param(int index) const
{
    std::int32_t value = 0;
    if (_zombieDef && _zombieDef->HasCustomParam(index) &&
        Engine::Invariant::TryParseInt32(_zombieDef->customParams[static_cast<std::size_t>(index)],
                                         value, Engine::Invariant::Style::Lenient))
    {
        return value;
    }
    Kv4::Debug::LogErrorf("Loot zombie kind {0}: custom {1} is not a whole number",
                          _zombieDef ? _zombieDef->id : std::string("(none)"), index + 1);
    return std::nullopt;
}

std::int32_t LootGoblin::CashPerShot() const
{
    return Param(CASH_PER_SHOT_INDEX).value_or(0);
}

std::int32_t LootGoblin::MaxHits() const
{
    return Param(MAX_HITS_INDEX).value_or(1);
}

std::int32_t LootGoblin::Lifetime() const
{
    return Param(LIFETIME_INDEX).value_or(0);
}

void LootGoblin::Configure(const InstantiationData& data)
{
    Thief::Configure(data);
    _hits = 0;
    _lifetime = 0;
    PlayOn(&GameAssets::lootGoblinAppearFoley, *transform());
}

void LootGoblin::Start()
{
    Thief::Start();
    // A token of -1 means not subscribed; the test keeps a second Start from adding the effects
    // twice.
    if (killedToken_ < 0)
    {
        killedToken_ = AddOnKilled([this] { ShowKillEffects(); });
    }
}

void LootGoblin::OnPawnDestroy()
{
    if (killedToken_ >= 0)
    {
        // The callback holds this object's pointer, so it must be removed before the object goes.
        RemoveOnKilled(killedToken_);
        killedToken_ = -1;
    }
    Thief::OnPawnDestroy();
}

void LootGoblin::AdjustDamage(DamageDescriptor& damage)
{
    // The base runs first, so that whatever amount and rage it works out are overwritten here.
    Thief::AdjustDamage(damage);
    damage.amount = 0;
    damage.rage = false;
}

void LootGoblin::ResolveDamage(const HealthChangeDescriptor& hpDesc)
{
    // Ticks of damage over time neither pay nor count as hits.
    if (hpDesc.damageDescriptor.IsDOT() || !inGame())
    {
        return;
    }
    const std::int32_t cash = CashPerShot();
    if (DamagePopupSide* popups = DamagePopupSide::Source())
    {
        popups->ShowScorePopup(hpDesc, cash, true);
    }
    DisplayDamageEffect(hpDesc);
    if (ChapterRun* run = ChapterRun::Source())
    {
        run->AddEarnings(cash, 0);
    }
    PlayAt(&GameAssets::lootGoblinHitFoley, position());
    // Counted after paying and before the test: with a limit of 3, the third hit still pays and
    // then ends the zombie.
    ++_hits;
    if (_hits >= MaxHits())
    {
        KillSilent();
    }
}

void LootGoblin::Update()
{
    Thief::Update();
    if (!ThiefLevel::IsPlaying() || ThiefLevel::IsPaused())
    {
        return;
    }
    // Play time stands still while the game is paused or not playing.
    const float before = _lifetime;
    _lifetime += Engine::Time::deltaTime();
    if (!IsAlive())
    {
        return;
    }
    // A shout falls due when the time crosses a multiple of SHOUT_TIME: from 2.99 to 3.01 the
    // quotient's floor goes from 0 to 1. The test for a positive value comes first to keep zero
    // out of the division.
    if (SHOUT_TIME > 0 && std::floor(_lifetime / SHOUT_TIME) > std::floor(before / SHOUT_TIME))
    {
        PlayOn(&GameAssets::lootGoblinRunFoley, *transform());
    }
    if (_lifetime >= static_cast<float>(Lifetime()))
    {
        KillSilent();
    }
}

void LootGoblin::ShowKillEffects()
{
    const glm::vec3 here = position();
    if (const GameAssets* assets = GameController::assets())
    {
        if (const Engine::GameObject* fx = assets->lootGoblinDeathFx.get())
        {
            PrefabSpawner::InstantiatePooled(fx, here, glm::quat(1, 0, 0, 0),
                                             assets->lootGoblinDeathFxDuration);
        }
    }
    PlayAt(&GameAssets::lootGoblinDeathFoley, here);
    DestroyThiefCorpse* removal = GetComponent<DestroyThiefCorpse>();
    if (removal == nullptr)
    {
        removal = gameObject()->AddComponent<DestroyThiefCorpse>();
    }
    removal->destroyTime = kCorpseRemovalTime;
    // A removal component that is already there is used again, so its timer must restart for this
    // kill.
    removal->timer = 0;
}
