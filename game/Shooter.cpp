// The shooter's rifle, modified values and fire timing, its afflictions and lasers, and its
// side of the gadget wheel. The shot itself and what it reads of the level are in
// ShooterShot.cpp.

#include "game/Shooter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "data/GadgetData.h"
#include "data/Sniper.h"
#include "foundation/Debug.h"
#include "foundation/SignalGrid.h"
#include "game/EnemyServices.h"
#include "game/GamePlayer.h"
#include "game/RifleSeries.h"
#include "game/RunModifiers.h"
#include "game/SceneChildren.h"
#include "game/SniperServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Renderer.h"

namespace
{
// Indexed by the value of ShooterEvent, so the order must follow the enum: Dazzled is 4 and finds
// the fifth name.
constexpr std::array<std::string_view, 7> kEventNames{
    "HitBySixteen", "Stunned", "HitByEight", "ForcedLaser", "Dazzled", "Jammed", "XRay"};

// Scene parts named by child path.
constexpr std::array<std::string_view, 4> kPartKeys{"traceLocator", "sniperLaser", "thiefLaser",
                                                    "observedTransform"};

std::string EventName(ShooterEvent e)
{
    const auto i = static_cast<std::size_t>(e);
    // A value past the table is printed as its number, so an event of 7 reads "7".
    return i < kEventNames.size() ? std::string(kEventNames[i]) : std::to_string(i);
}

// Switches the renderer and its object together, because either one being off would hide the line.
// An unset handle is ignored.
void SetLaserOn(const Engine::Handle<Render::LineRenderer>& laser, bool on)
{
    if (Render::LineRenderer* r = laser.get())
    {
        r->SetEnabled(on);
        if (Engine::GameObject* go = r->gameObject())
        {
            go->SetActive(on);
        }
    }
}
}  // namespace

std::string Shooter::ShooterSignal::ToString() const
{
    return EventName(shooterEvent) + " for " + Engine::Invariant::ShortestText(duration) +
           " seconds, extra: " + Engine::Invariant::ShortestText(custom);
}

// Copies only the scene setup. Rifle, wheel, timers and conditions start at their defaults, and
// the copy joins the signal grid and the shooter list in its own Awake. The copied handles still
// name the source's parts until RemapReferences runs.
Shooter::Shooter(const Shooter& other)
    : GameAgent(other),
      traceOffset(other.traceOffset),
      traceLocator(other.traceLocator),
      sniperLaser(other.sniperLaser),
      thiefLaser(other.thiefLaser),
      observedTransform(other.observedTransform),
      partNames_(other.partNames_)
{
}

Shooter::~Shooter()
{
    SignalGrid::Remove<Shooter>(this);
    // Repeats the removal in OnDestroy so that a shooter deleted without it leaves no dangling
    // pointer in the list; erasing an absent entry does nothing.
    std::erase(shooters, this);
}

bool Shooter::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "traceOffset")
    {
        return Engine::PropertyText::ReadVector3(value, traceOffset);
    }
    // Only the child's path is stored here; Awake looks the child up. False tells the caller that
    // the key is not one of this class's.
    return GameFlow::SetChildName(kPartKeys, partNames_, key, value);
}

void Shooter::RemapReferences(const Engine::CloneMap& map)
{
    GameAgent::RemapReferences(map);
    traceLocator = map.Remap(traceLocator);
    sniperLaser = map.Remap(sniperLaser);
    thiefLaser = map.Remap(thiefLaser);
    observedTransform = map.Remap(observedTransform);
}

void Shooter::Awake()
{
    // A handle that is already set wins over the child path, here and for the three parts below.
    if (!traceLocator)
    {
        traceLocator = GameFlow::ChildNamed(*this, partNames_[0]);
    }
    GameFlow::FindChildComponent(*this, partNames_[1], sniperLaser);
    GameFlow::FindChildComponent(*this, partNames_[2], thiefLaser);
    if (!observedTransform)
    {
        observedTransform = GameFlow::ChildNamed(*this, partNames_[3]);
    }
    // Both lasers start dark, matching _oldActiveLaser's initial None; UpdateLaser acts only on a
    // change from that state.
    SetLaserOn(sniperLaser, false);
    SetLaserOn(thiefLaser, false);
    _data.Initialise(5);
    // The slot numbers must exist before the shooter is registered below: canFire(), shotCount()
    // and the other accessors read through them, and all four are 0 until now.
    _slotFireTimer = _data.Add(0.0f);
    _slotShotCount = _data.Add(std::int32_t{0});
    _slotReloading = _data.Add(std::int32_t{0});
    _slotDamageMultiplier = _data.Add(1.0f);
    SignalGrid::Add<Shooter>(this);
    shooters.push_back(this);
    // Taken once, so the perks in the getters below follow this chapter's setting for the
    // shooter's lifetime, while the run's scales are read anew at each call.
    chapter = GameDataManager::GetCurrentChapterDef();
}

void Shooter::OnDestroy()
{
    SignalGrid::Remove<Shooter>(this);
    std::erase(shooters, this);
    // The record is bound once per shooter: a stage's next sniper takes it over.
    if (gamePlayer && gameObject() != nullptr &&
        gamePlayer->pawnID == static_cast<int>(gameObject()->GetInstanceID()))
    {
        // Released only while it still names this object, so a successor that has already bound
        // the record keeps it.
        gamePlayer->pawnID = 0;
    }
}

// ---- rifle -------------------------------------------------------------------------------

void Shooter::InitialiseRifle(RiflePtr selectedRifle)
{
    if (!selectedRifle)
    {
        Kv4::Debug::LogError("InitialiseRifle: no rifle to equip");
        return;
    }
    _rifle = std::move(selectedRifle);
}

bool Shooter::EquipRifle(std::string_view rifleId, int level)
{
    const RiflePtr found = Constants::FindSniperRifle(rifleId, level);
    if (!found)
    {
        Kv4::Debug::LogErrorf("No rifle '{0}' at level {1}: nothing equipped", std::string(rifleId),
                              level);
        return false;
    }
    // Equips a clone, so later switches such as SetUseLaser or SetMachineGun change this shooter's
    // rifle and not the one that was found.
    InitialiseRifle(found->Clone());
    return true;
}

// ---- modified values ---------------------------------------------------------------------

namespace
{
// Uses the chapter captured in Awake, unlike RunModifiers::Perk, which asks for the current one.
// Without a chapter the player's own perk total applies.
float ChapterPerk(const std::shared_ptr<Constants::ChapterDef>& chapter, std::string_view cls)
{
    return RunModifiers::PerkTotal(cls, chapter && chapter->maxOutPerks);
}
}  // namespace

float Shooter::GetReloadTime() const
{
    const auto run = RunModifiers::Current();
    const float t = _rifle ? _rifle->reloadTime() : 0.0f;
    // The run's scale and the perk are added before they are applied: 2 s with 0.2 and 0.1 gives 2
    // - 2 * 0.3 = 1.4 s. The floor of 0.05 s holds when the reductions reach 1 or more, and also
    // without a rifle.
    return std::max(t - t * (run.scales.rifleReloadTimeReductionScale +
                             ChapterPerk(chapter, "perk_rifle_reload_time_decrease")),
                    0.05f);
}

std::int32_t Shooter::GetAmmoClip() const
{
    const auto run = RunModifiers::Current();
    // The perk total loses its fraction before it is added: a clip of 5 with a run increase of 2
    // and a perk of 1.9 gives 5 + 2 + 1 = 8.
    return (_rifle ? _rifle->ammoClip() : 0) + run.scales.rifleClipIncrease +
           static_cast<std::int32_t>(ChapterPerk(chapter, "perk_rifle_ammo_increase"));
}

float Shooter::GetNextShotTime() const
{
    const auto run = RunModifiers::Current();
    // The bonuses are summed, not compounded: a rate of 2 with 0.25 from the run and 0.25 from the
    // perk becomes 3 shots a second, an interval of about 0.33 s.
    const float r =
        (_rifle ? _rifle->GetModifiedFireRate() : 0.0f) *
        (1.0f + run.scales.fireRateScale + ChapterPerk(chapter, "perk_rifle_fire_rate_increase"));
    // A rate of zero, as without a rifle, answers no wait instead of dividing by zero.
    return r <= 0 ? 0.0f : 1.0f / r;
}

float Shooter::GetRecoil() const
{
    return std::min(_rifle ? _rifle->GetRecoil() : 0.0f, 255.0f);
}

// Adds to the stored count and answers the new total.
std::int32_t Shooter::UpdateShotCount(std::int32_t shotsFired)
{
    SetShotCount(shotCount() + shotsFired);
    return shotCount();
}

void Shooter::PlayUpdate(float deltaTime)
{
    // The laser has its own countdown, separate from the afflictions updated next.
    UpdateLaser(deltaTime);
    UpdateAfflictions(deltaTime);
    if (_gadgetWheel)
    {
        _gadgetWheel->Update(*this, deltaTime);
    }
    // The timer is not stopped at zero: 0.01 s left minus a 0.016 s step leaves -0.006, which
    // canFire() accepts because it tests for zero or less.
    SetFireTimer(GetRemainingShotTime() - deltaTime);
}

void Shooter::PlayEnd()
{
    // Clears only the wait for the next shot; afflictions, shot count and loaded gadget stay as
    // they are.
    SetFireTimer(0);
}

// ---- aim queries -------------------------------------------------------------------------

float Shooter::GetAimDot(glm::vec3 p) const
{
    // Measures from the gadget launch point, not from shootingPosition(); without an observed
    // transform the world origin stands in.
    const Engine::Transform* observed = LaunchPosition();
    const glm::vec3 from = observed != nullptr ? observed->position() : glm::vec3(0.0f);
    const glm::vec3 d = p - from;
    const float len = glm::length(d);
    // The cosine of the angle to the point, given a unit LookDir(): 1 straight ahead, 0 at right
    // angles, -1 behind. A point exactly at the launch position has no direction and scores 0.
    return len > 0 ? glm::dot(d / len, LookDir()) : 0.0f;
}

bool Shooter::IsLookingAt(const Engine::Transform* p, float dotAccuracy) const
{
    if (p == nullptr)
    {
        return false;
    }
    // An accuracy of zero or less accepts every position, even one behind. Otherwise it is the
    // smallest cosine allowed: 0.9 admits about 26 degrees off the line of sight.
    return dotAccuracy <= 0 || GetAimDot(p->position()) >= dotAccuracy;
}

Physics::Collider* Shooter::FindClosestCollider(const Render::Ray& ray,
                                                GameFlow::EnemyTarget* enemy)
{
    if (enemy == nullptr)
    {
        return nullptr;
    }
    std::vector<Physics::Collider*> parts;
    // A returned collider stands for the whole enemy and ends the search; otherwise the choice is
    // made among the parts listed in the vector.
    if (Physics::Collider* transformed = enemy->GetAimColliders(parts))
    {
        return transformed;
    }
    const float rayLength = glm::length(ray.direction);
    // Normalised so the scores below are true cosines; a zero direction is left alone to avoid
    // dividing by zero, and every part then scores 0.
    const glm::vec3 along = rayLength > 0 ? ray.direction / rayLength : ray.direction;
    Physics::Collider* best = nullptr;
    float bestDot = -1.0f;
    for (Physics::Collider* part : parts)
    {
        if (part == nullptr || !part->enabled())
        {
            continue;
        }
        const glm::vec3 d = part->transform()->position() - ray.origin;
        const float len = glm::length(d);
        // Compares angle, not distance: a far part at 0.98 beats a near one at 0.95. On a tie the
        // earlier part stays.
        const float dot = len > 0 ? glm::dot(d / len, along) : 0.0f;
        // Also a part straight behind the origin counts when it is the only one enabled.
        if (best == nullptr || dot > bestDot)
        {
            best = part;
            bestDot = dot;
        }
    }
    return best;
}

Shooter* Shooter::FindWithPlayerID(int playerId)
{
    for (Shooter* s : shooters)
    {
        // Shooters with no player record bound are passed over; the first match in creation order
        // wins.
        if (s->gamePlayer && s->gamePlayer->playerID == playerId)
        {
            return s;
        }
    }
    return nullptr;
}

Shooter* Shooter::FindWithPawnID(int pawnID)
{
    for (Shooter* s : shooters)
    {
        if (s->gamePlayer && s->gamePlayer->pawnID == pawnID)
        {
            return s;
        }
    }
    return nullptr;
}

// [SECTION] afflictions ----------------------------------------------------------------------

void Shooter::OnSignal(const IRoutable& signal)
{
    // The pointer form of any_cast answers null for another payload type instead of throwing, so
    // foreign signals are ignored.
    if (const auto* s = std::any_cast<ShooterSignal>(&signal.payload()))
    {
        OnSignal(*s);
    }
}

bool Shooter::HasCondition(ShooterConditionFlags flag) const
{
    // True when at least one of the given bits is set, so a combined flag asks for either and None
    // is never set.
    return (static_cast<std::uint8_t>(_flags) & static_cast<std::uint8_t>(flag)) != 0;
}

void Shooter::SetCondition(ShooterConditionFlags flag, bool state)
{
    const auto bits = static_cast<std::uint8_t>(flag);
    const auto now = static_cast<std::uint8_t>(_flags);
    // Leaves the other conditions alone: clearing Stunned (2) from 18 leaves Dazzled (16).
    _flags = static_cast<ShooterConditionFlags>(state ? (now | bits) : (now & ~bits));
}

// Every affliction enters here, whether from the grid or from the named methods below. A new
// duration replaces the time left rather than adding to it, so a 2 s stun during a 5 s one ends
// after 2 s. State is stored before the hook runs, so overrides see the new condition.
void Shooter::OnSignal(const ShooterSignal& signal)
{
    const float d = signal.duration;
    switch (signal.shooterEvent)
    {
        case ShooterEvent::HitBySixteen:
        case ShooterEvent::HitByEight:
        {
            const bool eight = signal.shooterEvent == ShooterEvent::HitByEight;
            // Both kinds share this one timer and exclude each other, so both flags are cleared
            // before the new one is set.
            _sixteenTime = d;
            SetCondition(ShooterConditionFlags::Sixteen, false);
            SetCondition(ShooterConditionFlags::Eight, false);
            SetCondition(eight ? ShooterConditionFlags::Eight : ShooterConditionFlags::Sixteen,
                         true);
            OnHitBySixteen(eight);
            break;
        }
        case ShooterEvent::Stunned:
            _stunnedTime = d;
            SetCondition(ShooterConditionFlags::Stunned, true);
            OnStunned();
            break;
        case ShooterEvent::ForcedLaser:
            // No condition flag is raised for the forced laser; activeLaser() goes by the time
            // left alone.
            _laserTime = d;
            _laserAim = signal.custom;
            break;
        case ShooterEvent::Dazzled:
            _dazzleTime = d;
            SetCondition(ShooterConditionFlags::Dazzled, true);
            OnDazzled(signal.custom, d);
            break;
        case ShooterEvent::Jammed:
            _jammedTime = d;
            SetCondition(ShooterConditionFlags::Jammed, true);
            OnJammed(d);
            break;
        case ShooterEvent::XRay:
            // XRay has no countdown. The duration serves as a switch, and the condition lasts
            // until a signal with zero or less.
            SetCondition(ShooterConditionFlags::XRay, d > 0);
            break;
        default:
            break;
    }
}

void Shooter::HitBySixteen(float duration, bool eightBit)
{
    // Calls the handler directly, as the methods below do, so only this shooter is affected and
    // nothing travels over the signal grid.
    OnSignal(ShooterSignal{eightBit ? ShooterEvent::HitByEight : ShooterEvent::HitBySixteen,
                           duration, 0});
}

void Shooter::Stunned(float duration)
{
    OnSignal(ShooterSignal{ShooterEvent::Stunned, duration, 0});
}

void Shooter::Dazzled(float duration, float intensity)
{
    OnSignal(ShooterSignal{ShooterEvent::Dazzled, duration, intensity});
}

void Shooter::Jammed(float duration)
{
    OnSignal(ShooterSignal{ShooterEvent::Jammed, duration, 0});
}

void Shooter::XRay(bool active)
{
    OnSignal(ShooterSignal{ShooterEvent::XRay, active ? 1.0f : 0.0f, 0});
}

void Shooter::ActivateThiefLaser(float duration, float aimPenalty)
{
    OnSignal(ShooterSignal{ShooterEvent::ForcedLaser, duration, aimPenalty});
}

bool Shooter::anyAffliction() const
{
    // The forced laser and XRay are not counted as afflictions.
    return inSixteen() || isStunned() || inEight() || isDazzled() || isJammed();
}

float Shooter::afflictionTimeRemaining() const
{
    // The longest of the timers, not their sum: a 3 s stun with a 5 s jam gives 5. Expired timers
    // are not reset, so the result can be slightly below zero.
    return std::max({_sixteenTime, _stunnedTime, _dazzleTime, _jammedTime});
}

// Counts down only the conditions that are set, so one signalled with zero duration still lasts
// until the next update. Each flag is cleared before its end hook, which lets the hook start the
// same affliction again without it being wiped afterwards.
void Shooter::UpdateAfflictions(float deltaTime)
{
    // One block for both kinds, since they share the timer and it must drop once per update.
    if (inSixteen() || inEight())
    {
        _sixteenTime -= deltaTime;
        if (_sixteenTime <= 0)
        {
            SetCondition(ShooterConditionFlags::Sixteen, false);
            SetCondition(ShooterConditionFlags::Eight, false);
            OnSixteenEnd();
        }
    }
    if (isStunned())
    {
        _stunnedTime -= deltaTime;
        if (_stunnedTime <= 0)
        {
            SetCondition(ShooterConditionFlags::Stunned, false);
            OnStunnedEnd();
        }
    }
    if (isDazzled())
    {
        _dazzleTime -= deltaTime;
        if (_dazzleTime <= 0)
        {
            SetCondition(ShooterConditionFlags::Dazzled, false);
            OnDazzledEnd();
        }
    }
    if (isJammed())
    {
        _jammedTime -= deltaTime;
        if (_jammedTime <= 0)
        {
            SetCondition(ShooterConditionFlags::Jammed, false);
            OnJammedEnd();
        }
    }
}

// [SECTION] lasers ---------------------------------------------------------------------------

Shooter::LaserType Shooter::activeLaser() const
{
    // A forced laser takes precedence over the rifle's own, which returns by itself once the time
    // runs out.
    if (_laserTime > 0)
    {
        return LaserType::Thief;
    }
    return _rifle && _rifle->useLaser() ? LaserType::Sniper : LaserType::None;
}

bool Shooter::ShouldRenderLaser() const
{
    // The beam is shown for other participants only, and never for a shooter without a player
    // record.
    return gamePlayer && !gamePlayer->isYou();
}

void Shooter::UpdateLaser(float deltaTime)
{
    if (_laserTime > 0)
    {
        // Counted down before the active laser is chosen, so an expired forced laser gives way in
        // this same update.
        _laserTime -= deltaTime;
    }
    const LaserType active = activeLaser();
    // Objects are switched only when the kind changes; the beam itself is redrawn on each update
    // below.
    if (active != _oldActiveLaser)
    {
        EnableAppropriateLaser();
        _oldActiveLaser = active;
    }
    if (ShouldRenderLaser() && active != LaserType::None)
    {
        RenderLaser();
    }
}

void Shooter::EnableAppropriateLaser()
{
    if (!ShouldRenderLaser())
    {
        return;
    }
    const LaserType active = activeLaser();
    // Both are set each time, so turning one on turns the other off, and None darkens both.
    SetLaserOn(sniperLaser, active == LaserType::Sniper);
    SetLaserOn(thiefLaser, active == LaserType::Thief);
}

// [SECTION] gadget agent ---------------------------------------------------------------------

void Shooter::SetGadgetActive(const GadgetActivationData& data)
{
    if (_gadgetWheel == nullptr || _gadgetWheel->Slot(data.index) == nullptr)
    {
        Kv4::Debug::LogError("Invalid gadget index in SetGadgetActive, gadget is null");
    }
}

void Shooter::LoadGadget(int index)
{
    // Ignored during teardown. While an index is loaded, canReload() answers false.
    if (gameObject() != nullptr && !isDestroying())
    {
        loadedGadgetIndex = index;
    }
}

void Shooter::UnloadGadget(int index)
{
    // A late unload for an earlier slot must not drop a gadget loaded since.
    if (loadedGadgetIndex == index)
    {
        loadedGadgetIndex = -1;
    }
}

GadgetDataPtr Shooter::LoadedGadget() const
{
    const GadgetSlot* slot = _gadgetWheel ? _gadgetWheel->Slot(loadedGadgetIndex) : nullptr;
    return slot != nullptr ? slot->constData : nullptr;
}

// A button still bound to a replaced slot would show a cooldown that never runs down.
void Shooter::BindHudButton(int slotIndex)
{
    if (SniperServices* hud = SniperServices::Source())
    {
        hud->SetupGadget(slotIndex);
    }
}

int Shooter::AddGadget(int slotIndex, const std::string& gadgetID, int level)
{
    // Each failure in this method answers -1 before the wheel is touched, so the gadgets already
    // held survive.
    if (gameObject() == nullptr || isDestroying() || !_gadgetWheel)
    {
        return -1;
    }
    auto& slots = _gadgetWheel->slots;
    // Limits the search for an owned product and for a free slot to the main slots, or to fewer on
    // a smaller wheel. An explicit slotIndex may lie beyond them.
    const int mainSlots = std::min<int>(kNumMainGadgets, static_cast<int>(slots.size()));
    for (int i = 0; i < mainSlots; ++i)
    {
        const auto& held = slots[static_cast<std::size_t>(i)];
        if (held && held->constData && held->productID() == gadgetID)
        {
            // An upgrade gains at least one level: held at 3 and asked for 1 gives 4, asked for 6
            // gives 6. The requested slotIndex plays no part here.
            auto def =
                Constants::FindGadget(gadgetID, std::max(level, held->constData->level() + 1));
            if (!def)
            {
                return -1;
            }
            // The upgrade is a new slot object, so the HUD button has to be bound again after the
            // swap.
            auto replacement = std::make_shared<GadgetSlot>(std::move(def), _gadgetWheel.get());
            replacement->SlotIndex = i;
            slots[static_cast<std::size_t>(i)] = std::move(replacement);
            BindHudButton(i);
            return i;
        }
    }
    // With slots 0 and 1 taken, the search settles on 2; the loop stops as soon as slotIndex is no
    // longer -1.
    if (slotIndex == -1)
    {
        for (int i = 0; i < mainSlots && slotIndex == -1; ++i)
        {
            if (!slots[static_cast<std::size_t>(i)])
            {
                slotIndex = i;
            }
        }
        if (slotIndex == -1)
        {
            return -1;
        }
    }
    // Checks explicit indices, which reach this point unsearched. An occupied slot passes and its
    // gadget is replaced.
    if (slotIndex < 0 || slotIndex >= static_cast<int>(slots.size()))
    {
        Kv4::Debug::LogErrorf("AddGadget: no slot {0} on the wheel", slotIndex);
        return -1;
    }
    auto def = Constants::FindGadget(gadgetID, level);
    if (!def)
    {
        return -1;
    }
    auto slot = std::make_shared<GadgetSlot>(std::move(def), _gadgetWheel.get());
    slot->SlotIndex = slotIndex;
    // Indexed and warmed up before it goes on the wheel, so the wheel never holds a half-prepared
    // slot.
    slot->WarmUp();
    slots[static_cast<std::size_t>(slotIndex)] = std::move(slot);
    BindHudButton(slotIndex);
    return slotIndex;
}

void Shooter::ReactToGadgetTag(const GadgetSlot& slot, bool active)
{
    const std::string tag = slot.tag();
    if (tag == "fancyscope" && _rifle)
    {
        // Changes only the rifle's setting; the beam follows at the next UpdateLaser.
        _rifle->SetUseLaser(active);
    }
    else if (tag == "thermal")
    {
        // XRay has no timer, so the view lasts until the gadget's deactivation passes false here.
        XRay(active);
    }
}

void Shooter::ActivateGadget(std::int32_t index, GadgetActivationFlags flags)
{
    const GadgetActivationData request(index, true, flags);
    // A null slot means the activation did not begin, and all the effects in this block are
    // skipped.
    if (GadgetSlot* slot = GadgetAgentAux::BeginActivateGadget(*this, request))
    {
        // Held: the reactions below may replace the wheel's slot.
        const auto held = _gadgetWheel->slots[static_cast<std::size_t>(index)];
        if (held->constData)
        {
            held->constData->OnActivated();
        }
        ReactToGadgetTag(*held, true);
        if (held->tag() == "drone" && held->constData)
        {
            // The offset is along world axes, not turned with the shooter: from (10, 0, 5) the
            // drone starts at (12, 0, 7). Player id 0 is passed when no record is bound.
            held->constData->LaunchObject(gamePlayer ? gamePlayer->playerID : 0, glm::vec3(0.0f),
                                          transform()->position() + DRONE_OFFSET,
                                          glm::quat(1, 0, 0, 0));
        }
        PlayGadgetSound(held->tag());
        if (loadedGadgetIndex == index)
        {
            UnloadGadget(index);
        }
        GadgetAgentAux::EndActivateGadget(this, slot, request);
    }
    // Runs even when no slot was activated, so an override must not take the call as proof of
    // success.
    OnGadgetActivated(index);
}

// Mirrors activation: the data's own handler runs first, then the tag reaction undoes the laser or
// XRay. The hook at the end is called whether or not a slot was deactivated.
void Shooter::DeactivateGadget(std::int32_t index)
{
    const GadgetActivationData request(index, false, GadgetActivationFlags::None);
    if (GadgetSlot* slot = GadgetAgentAux::BeginDeactivateGadget(*this, request))
    {
        if (slot->constData)
        {
            slot->constData->OnDeactivated();
        }
        ReactToGadgetTag(*slot, false);
        GadgetAgentAux::EndDeactivateGadget(this, slot, request);
    }
    OnGadgetDeactivated(index);
}

bool Shooter::LaunchObject(glm::vec3 targetPosition, glm::vec3 launchPosition,
                           glm::quat launchRotation)
{
    // Acts on the loaded slot with the Force flag, unlike ActivateGadget, which passes on its
    // caller's flags.
    const GadgetActivationData request(loadedGadgetIndex, true, GadgetActivationFlags::Force);
    GadgetSlot* slot = GadgetAgentAux::BeginActivateGadget(*this, request);
    // Also false when the slot holds no gadget data; in neither case is a use recorded.
    if (slot == nullptr || !slot->constData)
    {
        return false;
    }
    slot->constData->LaunchObject(gamePlayer ? gamePlayer->playerID : 0, targetPosition,
                                  launchPosition, launchRotation);
    // A launch is a use of the gadget: the participant's record and the missions that ask for
    // a gadget count it.
    if (gamePlayer)
    {
        gamePlayer->RegisterGadgetUse(slot->constData->productID());
    }
    return true;
}

void Shooter::ActivateMachineGun(std::shared_ptr<const MachineGunGadgetData> gunData)
{
    // Without a rifle the request is dropped, as the gun data is kept on the rifle and not on the
    // shooter.
    if (_rifle)
    {
        _rifle->SetMachineGun(std::move(gunData), {});
    }
}
