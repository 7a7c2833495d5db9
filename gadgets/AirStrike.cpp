/*
 * Runs an air strike as a timed sweep and shows its blasts. Trigger records the living thieves and
 * the destructibles with their depths and starts the timer; from then on PlayUpdate, or the
 * FinishUpdate routine after play has ended, calls DoPlayUpdate, which turns the timer into a
 * front moving from strikeStart down to strikeEnd. Bombs and targets the front crosses in a frame
 * are set off through AirStrikeBomb::Trigger and StrikeTargets. Awake must come before Trigger,
 * which starts from the bounds OrderBombs computes. The static calls reach the strike through one
 * shared handle.
 */
#include "gadgets/AirStrike.h"

#include <algorithm>

#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "enemies/Destructible.h"
#include "enemies/Thief.h"
#include "game/DamageDescriptor.h"
#include "game/Effector.h"
#include "game/GameController.h"
#include "game/InRunServices.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweener.h"

namespace
{
constexpr int kBombSoundPriority = 128;
constexpr float kOrderMargin = 0.1f;

// An empty path means the component's own object. A path that leads nowhere gives an empty handle,
// which the callers test before use.
template <class T>
Engine::Handle<T> ChildComponent(const Engine::Component& self, const std::string& path)
{
    const Engine::Transform* t = path.empty() ? self.transform() : self.transform()->Find(path);
    return t != nullptr ? Engine::Handle<T>(t->gameObject()->GetComponent<T>())
                        : Engine::Handle<T>();
}

// With no current chapter the answer is false, so the strike runs with its regular timing and
// damage.
bool IsTutorialChapter()
{
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    return chapter && chapter->IsTutorial();
}
}  // namespace

// ---- ground effect ----------------------------------------------------------------------

AirstrikeGroundVFX::AirstrikeGroundVFX(const AirstrikeGroundVFX& other)
    : Engine::Component(other),
      core(other.core),
      groundFlash(other.groundFlash),
      groundFlashColorOff(other.groundFlashColorOff),
      groundFlashColorOn(other.groundFlashColorOn),
      fadeTween(other.fadeTween),
      corePath_(other.corePath_),
      flashPath_(other.flashPath_)
{
}

// The two paths are only stored here; the children they name are looked up in Awake. An unknown
// key returns false.
bool AirstrikeGroundVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "core" || key == "groundFlash")
    {
        (key == "core" ? corePath_ : flashPath_) = std::string(value);
        return true;
    }
    if (key == "colorOff" || key == "colorOn")
    {
        return Engine::PropertyText::ReadVector4(
            value, key == "colorOff" ? groundFlashColorOff : groundFlashColorOn);
    }
    if (key == "fadeDelay")
    {
        return Engine::PropertyText::ReadNonNegative(value, fadeTween.delay);
    }
    if (key == "fadeDuration")
    {
        return Engine::PropertyText::ReadNonNegative(value, fadeTween.duration);
    }
    return false;
}

// Handles set beforehand are kept. The lookups differ on an empty path: core falls back to a
// particle system on this very object, while groundFlash stays empty and Play leaves the decal
// out.
void AirstrikeGroundVFX::Awake()
{
    if (!core)
    {
        core = ChildComponent<Particles::ParticleSystem>(*this, corePath_);
    }
    if (!groundFlash && !flashPath_.empty())
    {
        groundFlash = ChildComponent<Render::Projector>(*this, flashPath_);
    }
}

// The copy constructor takes both handles over unchanged, so a clone first refers to the parts of
// its source; the map exchanges them for the clone's own.
void AirstrikeGroundVFX::RemapReferences(const Engine::CloneMap& map)
{
    core = map.Remap(core);
    groundFlash = map.Remap(groundFlash);
}

void AirstrikeGroundVFX::Play()
{
    if (Render::Projector* flash = groundFlash.get())
    {
        // The copy constructor leaves localMat out, so a clone arrives here without one and makes
        // its own. The projector must already have a material, since it is dereferenced to make
        // the copy.
        if (!localMat)
        {
            localMat = std::make_shared<Render::Material>(*flash->material);
            flash->material = localMat;
        }
        flash->gameObject()->SetActive(true);
        flash->transform()->SetEulerAngles({-90.0f, Engine::Random::Range(0.0f, 360.0f), 0.0f});
        // Sets the starting colour at once, because the fade does not touch the material until
        // fadeDelay has passed.
        localMat->SetColor(groundFlashColorOff);

        // A second blast during a fade drops the old sequence first. This has to precede the
        // assignment to _sequence below, as the old sequence's OnKill would otherwise clear the
        // new handle.
        _sequence.Kill();
        // The callbacks hold a handle instead of this, so one that fires after the component is
        // gone finds null and does nothing.
        const Engine::Handle<AirstrikeGroundVFX> self(this);
        Tween::Tweener<float>& fade = Tween::Value(0.0f, 1.0f, fadeTween.duration,
                                                   [self](float v)
                                                   {
                                                       if (AirstrikeGroundVFX* fx = self.get())
                                                       {
                                                           fx->UpdateFlash(v);
                                                       }
                                                   });
        Tween::Sequence& sequence = Tween::Tweens::Make<Tween::Sequence>();
        sequence.Insert(fadeTween.delay, fade);
        sequence.SetTarget(this);
        sequence.OnComplete(
            [self]
            {
                if (AirstrikeGroundVFX* fx = self.get())
                {
                    fx->EffectComplete();
                }
            });
        sequence.OnKill(
            [self]
            {
                if (AirstrikeGroundVFX* fx = self.get())
                {
                    fx->_sequence = Tween::Handle();
                }
            });
        _sequence = sequence;
    }
    if (Particles::ParticleSystem* ps = core.get())
    {
        ps->Play();
    }
}

void AirstrikeGroundVFX::UpdateFlash(float v)
{
    if (localMat)
    {
        // Blends each channel from off to on by the curve's value, which is not clamped. With the
        // default colours, a curve value of 0.5 gives (0.5, 0.4, 0.2, 0.5).
        const float t = fadeTween.animcurve.Evaluate(v);
        localMat->SetColor(groundFlashColorOff + (groundFlashColorOn - groundFlashColorOff) * t);
    }
}

// Called when the fade sequence completes. The decal's object stays inactive until the next Play
// activates it again.
void AirstrikeGroundVFX::EffectComplete()
{
    if (Render::Projector* flash = groundFlash.get())
    {
        flash->gameObject()->SetActive(false);
    }
}

// ---- bomb point -------------------------------------------------------------------------

bool AirStrikeBomb::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "bombOrder")
    {
        // A name outside this table returns false and leaves the earlier bombOrder in place.
        static constexpr std::pair<std::string_view, BombOrder> kOrders[] = {
            {"First", BombOrder::First}, {"Last", BombOrder::Last}, {"Other", BombOrder::Other}};
        for (const auto& [name, order] : kOrders)
        {
            if (value == name)
            {
                bombOrder = order;
                return true;
            }
        }
        return false;
    }
    if (key == "sfx")
    {
        // When no sound can be made from the names, sfx becomes null, the property is reported as
        // not set, and Trigger plays the ground effect alone.
        sfx = FoleySound::FromClipNames(value);
        return sfx != nullptr;
    }
    return false;
}

void AirStrikeBomb::Awake()
{
    if (!vfx)
    {
        vfx = GetComponentInChildren<AirstrikeGroundVFX>(true);
    }
}

void AirStrikeBomb::Trigger()
{
    if (AirstrikeGroundVFX* fx = vfx.get())
    {
        fx->Play();
    }
    if (AudioController* audio = AudioController::Find(); audio != nullptr && sfx)
    {
        audio->PlayDub(sfx.get(), kBombSoundPriority);
    }
}

// ---- the strike -------------------------------------------------------------------------

namespace WnX
{
bool AirStrike::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "bombs")
    {
        bombsPath_ = std::string(value);
        return true;
    }
    return false;
}

void AirStrike::Awake()
{
    // The strike that woke last is the one PlayUpdate and PlayEnd reach.
    instance_ = Engine::Handle<AirStrike>(this);
    // A list filled beforehand is used as it is. Otherwise the bomb points are gathered below the
    // named object, or below this one when no path is set; a path that is not found leaves the
    // list empty.
    if (bombs.empty())
    {
        const Engine::Transform* root =
            bombsPath_.empty() ? transform() : transform()->Find(bombsPath_);
        std::vector<AirStrikeBomb*> found;
        if (root != nullptr)
        {
            root->gameObject()->GetComponentsInChildren<AirStrikeBomb>(found, true);
        }
        for (AirStrikeBomb* bomb : found)
        {
            bombs.emplace_back(bomb);
        }
    }
    OrderBombs();
}

void AirStrike::OnDestroy()
{
    // Clears the shared handle only while it still refers to this strike, so one that has since
    // taken its place stays reachable.
    if (instance_.get() == this)
    {
        instance_ = Engine::Handle<AirStrike>();
    }
}

// Gives each bomb a number along the sweep, sorts the list by it and derives the bounds. A higher
// number goes off earlier, because the front moves downwards.
void AirStrike::OrderBombs()
{
    // Returns the first bomb with the mark in the list's present order; further bombs with the
    // same mark have no influence on the direction.
    const auto marked = [this](AirStrikeBomb::BombOrder order) -> AirStrikeBomb*
    {
        for (const auto& handle : bombs)
        {
            if (AirStrikeBomb* b = handle.get(); b != nullptr && b->bombOrder == order)
            {
                return b;
            }
        }
        return nullptr;
    };
    const AirStrikeBomb* first = marked(AirStrikeBomb::BombOrder::First);
    const AirStrikeBomb* last = marked(AirStrikeBomb::BombOrder::Last);
    // The run vector is not normalised: the orders are projections onto it as it stands.
    const bool directed = first != nullptr && last != nullptr;
    // Pointing from Last to First gives First the larger projection, so it blasts before Last.
    // With First at z 10 and Last at z 0, run is (0, 0, 10) and their orders are 100 and 0. If
    // either mark is absent, world z serves as the order.
    const glm::vec3 run = directed ? first->transform()->position() - last->transform()->position()
                                   : glm::vec3(0.0f);
    for (const auto& handle : bombs)
    {
        if (AirStrikeBomb* b = handle.get())
        {
            const glm::vec3 at = b->transform()->position();
            b->SetOrder(directed ? glm::dot(run, at) : at.z);
        }
    }
    // Bombs of equal order keep their place in the list, and an empty handle sorts as 0.
    std::stable_sort(bombs.begin(), bombs.end(),
                     [](const Engine::Handle<AirStrikeBomb>& a, const Engine::Handle<AirStrikeBomb>& b)
                     {
                         const float oa = a ? a->Order() : 0.0f;
                         const float ob = b ? b->Order() : 0.0f;
                         return oa < ob;
                     });
    // The margin puts both bounds just outside the bombs. The lower one matters most: a bomb goes
    // off only when the front gets strictly below its order, so a sweep ending exactly on the last
    // bomb would leave it out. Orders 0 to 100 give -0.1 and 100.1.
    minBombOrder = bombs.empty() || !bombs.front() ? -kOrderMargin
                                                   : bombs.front()->Order() - kOrderMargin;
    maxBombOrder = bombs.empty() || !bombs.back() ? kOrderMargin
                                                  : bombs.back()->Order() + kOrderMargin;
}

void AirStrike::Trigger(std::int32_t damage, std::shared_ptr<const AirStrikeGadgetData> gadget)
{
    using Constants::GameGlobals;
    gadgetData = std::move(gadget);
    isFTUE = IsTutorialChapter();
    _airstrikeDuration =
        isFTUE ? GameGlobals::ftueAirstrikeDuration : GameGlobals::regularAirstrikeDuration;
    // Both timers must be set before the tutorial routine starts, since it adds them up for its
    // waiting time.
    _timer = _airstrikeDuration;
    _initialDelayTimer = isFTUE ? GameGlobals::ftueAirstrikeDelay : 0.0f;
    // The tutorial strike deals a hundred times the damage, so 5 becomes 500.
    _damage = isFTUE ? damage * 100 : damage;
    if (isFTUE)
    {
        StartRoutine(StartFTUELaunchSequence(Engine::Handle<AirStrike>(this)));
    }

    // Starts from the bombs' bounds; collect then widens them until every recorded target lies
    // inside.
    strikeStart = maxBombOrder;
    strikeEnd = minBombOrder;
    const auto collect = [this](const auto& effectors, std::vector<PositionedTarget>& into)
    {
        into.clear();
        for (Effector* e : effectors)
        {
            const float z = e->transform()->position().z;
            into.push_back({z, Engine::Handle<Effector>(e)});
            // The extra 1 keeps the outermost target strictly inside the sweep. With strikeStart
            // at 20, a target at z 25 moves it to 26.
            if (z > strikeStart)
            {
                strikeStart = z + 1.0f;
            }
            if (z < strikeEnd)
            {
                strikeEnd = z - 1.0f;
            }
        }
    };
    const auto byDepth = [](const auto* a, const auto* b)
    { return a->transform()->position().z < b->transform()->position().z; };

    std::vector<Thief*> live;
    for (Thief* zombie : Thief::thieves())
    {
        if (zombie != nullptr && zombie->IsAlive())
        {
            live.push_back(zombie);
        }
    }
    std::stable_sort(live.begin(), live.end(), byDepth);
    collect(live, _sortedThieves);

    // Sorting works on a local vector, not on the list Destructible keeps.
    std::vector<Destructible*> props = Destructible::all();
    std::stable_sort(props.begin(), props.end(), byDepth);
    collect(props, _sortedDestructibles);
}

void AirStrike::PlayUpdate(float deltaTime)
{
    if (AirStrike* strike = instance())
    {
        strike->DoPlayUpdate(deltaTime);
    }
}

// Hands the rest of the sweep to a routine. PlayUpdate must have stopped by then, or the timer
// would run down twice per frame.
void AirStrike::PlayEnd()
{
    if (AirStrike* strike = instance(); strike != nullptr && strike->running())
    {
        strike->StartRoutine(FinishUpdate(Engine::Handle<AirStrike>(strike)));
    }
}

Engine::Routine AirStrike::FinishUpdate(Engine::Handle<AirStrike> self)
{
    // The handle is tested again after each wait, because the strike can be destroyed between
    // frames.
    while (self && self->_timer > 0)
    {
        co_await Engine::NextFrame{};
        if (AirStrike* strike = self.get())
        {
            strike->DoPlayUpdate(Engine::Time::deltaTime());
        }
    }
}

void AirStrike::DoPlayUpdate(float deltaTime)
{
    if (_timer <= 0)
    {
        return;
    }
    // The frame that uses up the delay returns too, so the sweep begins on the following frame
    // with its full duration.
    if (_initialDelayTimer > 0)
    {
        _initialDelayTimer -= deltaTime;
        return;
    }
    // Maps the remaining time to a position. With a duration of 2, strikeStart 20 and strikeEnd 0,
    // a timer of 1.5 gives 15. A duration of zero or less yields strikeEnd.
    const auto front = [this](float timer)
    {
        const float f = _airstrikeDuration > 0 ? std::clamp(timer / _airstrikeDuration, 0.0f, 1.0f)
                                               : 0.0f;
        return strikeEnd + (strikeStart - strikeEnd) * f;
    };
    const float previous = front(_timer);
    _timer -= deltaTime;
    const float next = _timer <= 0 ? strikeEnd : front(_timer);

    // A bomb's blast may despawn things; the list itself is the strike's own.
    for (const auto& handle : bombs)
    {
        AirStrikeBomb* bomb = handle.get();
        // The interval is open below and closed above, and this frame's next is the following
        // frame's previous. A bomb exactly on the border therefore goes off once, neither twice
        // nor not at all.
        if (bomb != nullptr && next < bomb->Order() && bomb->Order() <= previous)
        {
            bomb->Trigger();
        }
    }
    StrikeTargets(_sortedThieves, previous, next);
    StrikeTargets(_sortedDestructibles, previous, next);
}

void AirStrike::StrikeTargets(const std::vector<PositionedTarget>& targets, float from, float to)
{
    for (const PositionedTarget& target : targets)
    {
        Effector* e = target.effector.get();
        // Applies the same half-open interval to the depth recorded at the trigger, so a target
        // that has walked on is still hit when the front reaches its old place. Targets gone since
        // then are passed over.
        if (e == nullptr || !(to < target.distance && target.distance <= from))
        {
            continue;
        }
        DamageDescriptor damage;
        damage.type = DamageType::Explosion;
        damage.gadgetData = gadgetData;
        damage.amount = _damage;
        // The hit point is where the target stands now, unlike the recorded depth that decided the
        // hit.
        damage.hitPoint = e->transform()->position();
        damage.show = damage.show && !isFTUE;
        e->OnTakeDamage(damage);
    }
}

// Static and given a handle, so the routine can outlive the strike without touching it. The strike
// is read only before the first wait.
Engine::Routine AirStrike::StartFTUELaunchSequence(Engine::Handle<AirStrike> self)
{
    if (GameFlow::LevelHud* hud = GameFlow::LevelHud::Source())
    {
        hud->HideGadgetButtons();
    }
    const float wait = self ? self->_timer + self->_initialDelayTimer : 0.0f;
    if (SniperPlayer* sniper = SniperPlayer::instance())
    {
        sniper->userInteractionEnabled = false;
    }
    if (GameController* level = GameController::instance())
    {
        co_await level->BlendToIdlePoint();
    }
    // The wait starts after the camera blend, so the blend's time comes on top of the delay and
    // sweep added up above.
    co_await Engine::WaitForSeconds{wait};
    if (GameController* level = GameController::instance())
    {
        level->KillAllZombies();
    }
}
}  // namespace WnX
