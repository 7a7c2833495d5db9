/*
 * Drives the look and sound of the van: damage and heal reactions, upgrade parts, drive-in effects
 * and doors. Scene properties come first: object paths are queued as text, and Awake turns them
 * into pointers, so they must be set before it runs. Start then applies the saved upgrade levels
 * and the base tint. Both TakeDamage overloads feed ShowDamage, which compares the new health
 * fraction with the last one, moves the pivot, stores the base colour and starts one tween
 * sequence whose callbacks write to the materials. Each new reaction replaces the running one.
 */
#include "enemies/GetawayVanAnimation.h"

#include <cmath>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "data/GameDataManager.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "foundation/Debug.h"
#include "game/LevelUtilities.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"

namespace
{
constexpr std::string_view kPathKeys[] = {
    "vanPivot", "defaultHitLocator", "vanHitShell",    "vanStart",  "vanEnd",
    "leftDoor", "rightDoor",         "wheelInSkidVFX", "vanExaust", "vanPartsRenderers"};

// The lengths pin down exactly one character between prefix and suffix: 14 + 1 + 5 = 20 and 16 + 1
// + 5 = 22. That character is not checked here; PartSetIndex sorts out anything but 1 to 4 later.
bool IsPathKey(std::string_view key)
{
    for (std::string_view k : kPathKeys)
    {
        if (k == key)
        {
            return true;
        }
    }
    // vanHealthBoost1Parts .. vanHealthBoost4Parts, vanDamageReflect1Parts .. 4
    return (key.size() == 20 && key.starts_with("vanHealthBoost") && key.ends_with("Parts")) ||
           (key.size() == 22 && key.starts_with("vanDamageReflect") && key.ends_with("Parts"));
}

bool ReadColour(std::string_view text, glm::vec4& out)
{
    return Engine::PropertyText::ReadVector4(text, out);
}

// The part-set index of "vanHealthBoostNParts" / "vanDamageReflectNParts".
int PartSetIndex(std::string_view key, std::size_t digitAt)
{
    // Keys count from 1 and the arrays from 0, so '3' gives 2. Any other character gives -1, which
    // the caller must test before indexing.
    const char digit = key[digitAt];
    return digit >= '1' && digit <= '4' ? digit - '1' : -1;
}
}  // namespace

// ---- random draws ----------------------------------------------------------------------

float GetawayVanAnimation::VanShakeSettings::shakeX() const
{
    // Every call draws anew, so two reads of the same setting give different values. ShowDamage
    // therefore reads each one once per reaction.
    return Engine::Random::Range(xMin, xMax);
}
float GetawayVanAnimation::VanShakeSettings::shakeY() const
{
    return Engine::Random::Range(yMin, yMax);
}
float GetawayVanAnimation::VanShakeSettings::shakeZ() const
{
    return Engine::Random::Range(zMin, zMax);
}
int GetawayVanAnimation::VanShakeSettings::vibrato() const
{
    return Engine::Random::Range(vibratoMin, vibratoMax);
}
float GetawayVanAnimation::VanShakeSettings::randomness() const
{
    return Engine::Random::Range(randomMin, randomMax);
}
float GetawayVanAnimation::VanPunchSettings::punchX() const
{
    return Engine::Random::Range(xMin, xMax);
}
float GetawayVanAnimation::VanPunchSettings::punchY() const
{
    return Engine::Random::Range(yMin, yMax);
}
float GetawayVanAnimation::VanPunchSettings::punchZ() const
{
    return Engine::Random::Range(zMin, zMax);
}
int GetawayVanAnimation::VanPunchSettings::vibrato() const
{
    return Engine::Random::Range(vibratoMin, vibratoMax);
}
float GetawayVanAnimation::VanPunchSettings::elasticity() const
{
    return Engine::Random::Range(elasticityMin, elasticityMax);
}

// ---- scene properties ------------------------------------------------------------------

bool GetawayVanAnimation::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    // True here only means that the key is known. The path itself is looked up in ResolvePaths,
    // which logs the ones that lead nowhere.
    if (IsPathKey(key) || key == "damagePieces")
    {
        paths_.push_back({std::string(key), std::string(value)});
        return true;
    }
    if (key == "hitPrefab" || key == "healPrefab")
    {
        // The cast only fits the template into the field's type; ShowDamage uses it as the source
        // of copies. A failed load stores null as well as returning false, and ShowDamage then
        // spawns nothing.
        const Engine::GameObject* templ = Engine::Resources::Load(value);
        (key == "hitPrefab" ? hitPrefab : healPrefab) = const_cast<Engine::GameObject*>(templ);
        return templ != nullptr;
    }
    if (key == "doorOpenSound" || key == "doorCloseSound")
    {
        auto sound = FoleySound::FromClipNames(value);
        (key == "doorOpenSound" ? doorOpenSound : doorCloseSound) = sound;
        return sound != nullptr;
    }
    // Maps each key to the member it fills, so a new number needs just one more row. The return
    // value is that of the parser, so a known key with unreadable text also reports false.
    const std::pair<std::string_view, float*> floats[] = {
        {"doorOpenPause", &doorOpenPause},     {"durationMin", &durationMin},
        {"durationMax", &durationMax},         {"flashDuration", &flashDuration},
        {"brakeStrength", &brakeStrength},     {"brakeDuration", &brakeDuration},
        {"brakeElasticity", &brakeElasticity}, {"doorOpenTime", &doorOpenTime},
        {"doorCloseTime", &doorCloseTime},     {"hitScaleMin", &hitScaleMin},
        {"hitScaleMax", &hitScaleMax}};
    for (const auto& [name, field] : floats)
    {
        if (key == name)
        {
            return ReadFinite(value, *field);
        }
    }
    const std::pair<std::string_view, glm::vec4*> colours[] = {{"vanTint", &vanTint},
                                                               {"vanTintEnd", &vanTintEnd},
                                                               {"flashHitColor", &flashHitColor},
                                                               {"flashHealColor", &flashHealColor},
                                                               {"offBar", &offBar},
                                                               {"onBar", &onBar}};
    for (const auto& [name, field] : colours)
    {
        if (key == name)
        {
            return ReadColour(value, *field);
        }
    }
    if (key == "leftDoorOpen")
    {
        return ReadVector3(value, leftDoorOpen);
    }
    if (key == "rightDoorOpen")
    {
        return ReadVector3(value, rightDoorOpen);
    }
    return false;
}

void GetawayVanAnimation::Awake()
{
    ResolvePaths();
}

void GetawayVanAnimation::ResolvePaths()
{
    // Paths are relative to this object's transform, and one value may list several separated by
    // ';'. A missing one is logged and skipped while the rest still count, so "a;b" with no "a"
    // resolves to b alone.
    for (const PendingPath& p : paths_)
    {
        std::vector<Engine::Transform*> found;
        for (std::string_view path : Engine::Invariant::Split(p.value, ';'))
        {
            Engine::Transform* t = transform()->Find(path);
            if (t == nullptr)
            {
                Kv4::Debug::LogErrorf("GetawayVanAnimation {0}: {1} has nothing at '{2}'", name(),
                                      p.key, path);
                continue;
            }
            found.push_back(t);
        }
        // With nothing found the member keeps its present value instead of being overwritten.
        if (found.empty())
        {
            continue;
        }
        const std::string_view key = p.key;
        // Keys that name a single object take the first hit and ignore further ones; the renderer,
        // damage piece and part-set keys use the whole list.
        Engine::Transform* first = found.front();
        if (key == "vanPivot")
            vanPivot = first;
        else if (key == "defaultHitLocator")
            defaultHitLocator = first;
        else if (key == "vanStart")
            vanStart = first;
        else if (key == "vanEnd")
            vanEnd = first;
        else if (key == "leftDoor")
            leftDoor = first;
        else if (key == "rightDoor")
            rightDoor = first;
        else if (key == "vanHitShell")
            vanHitShell = first->gameObject()->GetComponent<Physics::Collider>();
        else if (key == "wheelInSkidVFX")
            wheelInSkidVFX = first->gameObject()->GetComponent<Particles::ParticleSystem>();
        else if (key == "vanExaust")
            vanExaust = first->gameObject()->GetComponent<Particles::ParticleSystem>();
        else if (key == "vanPartsRenderers")
        {
            for (Engine::Transform* t : found)
            {
                if (auto* r = t->gameObject()->GetComponent<Render::Renderer>())
                {
                    vanPartsRenderers.emplace_back(r);
                }
            }
        }
        else if (key == "damagePieces")
        {
            // Reuses the component if the object already has one, so pieces are added to those it
            // holds. This happens in Awake because Start calls Init on the finished list.
            auto* paced = gameObject()->GetComponent<GameFlow::PacedEvents>();
            if (paced == nullptr)
            {
                paced = gameObject()->AddComponent<GameFlow::PacedEvents>();
            }
            for (Engine::Transform* t : found)
            {
                GameFlow::PacedEvents::PacedObject piece;
                piece.elementToShow = t->gameObject();
                paced->pacedObjects.push_back(piece);
            }
            pacedEvents = paced;
        }
        else
        {
            // Only the part-set keys are left at this point. 14 and 16 are the prefix lengths and
            // so the position of the digit: "vanDamageReflect2Parts" has '2' at 16 and fills set
            // 1. An index of -1 drops the entry.
            const bool health = key.starts_with("vanHealthBoost");
            const int index = PartSetIndex(key, health ? 14 : 16);
            if (index >= 0)
            {
                PartSet& set = (health ? vanHealthBoostParts : vanDamageReflectParts)[index];
                for (Engine::Transform* t : found)
                {
                    set.emplace_back(t->gameObject());
                }
            }
        }
    }
    paths_.clear();
}

// ---- lifecycle -------------------------------------------------------------------------

void GetawayVanAnimation::Start()
{
    // Covers a van without a "damagePieces" property whose object carries the component itself.
    if (pacedEvents == nullptr)
    {
        pacedEvents = gameObject()->GetComponent<GameFlow::PacedEvents>();
    }
    // The levels live in the chapter data, not in this component, so a freshly loaded van shows
    // the upgrades already bought. Both calls write the same level back, which changes nothing.
    const GameDataManager::ChapterData& chapter = GameDataManager::instance()->chapterData();
    ShowDamageReflectUpdgrade(chapter.vanDamageReflectLevel);
    ShowHealthBoostUpgrade(chapter.vanHealthBoostLevel);
    for (const auto& r : vanPartsRenderers)
    {
        if (!r)
        {
            continue;
        }
        // A renderer without materials gets one first, so that there is something to carry the
        // tint and the hit values.
        if (r->sharedMaterials().empty())
        {
            r->SetSharedMaterial(std::make_shared<Render::Material>("Van", "Van"));
        }
        if (Render::Material* m = r->material())
        {
            m->SetColor(VAN_SHADER_TINT, vanTint);
        }
    }
    if (pacedEvents)
    {
        pacedEvents->Init();
    }
    _currentColor = vanTint;
    // 1 stands for full health. A first report of 1 is thus no change and shows nothing, while a
    // lower first value counts as damage.
    _lastPos = 1;
}

// Stops the running reaction, whose callbacks write to this component's renderers, and drops the
// handle with it.
void GetawayVanAnimation::OnDisable()
{
    _animSeq.Kill();
    _animSeq = {};
}

// ---- health ----------------------------------------------------------------------------

void GetawayVanAnimation::TakeDamage(float amount, glm::vec3 location)
{
    const glm::vec3 locator =
        defaultHitLocator ? defaultHitLocator->position() : transform()->position();
    glm::vec3 hitPoint = locator;
    const glm::vec3 towards = locator - location;
    const float distance = glm::length(towards);
    // Also guards the division below: an origin on top of the locator gives no direction to cast
    // along.
    if (vanHitShell && distance > 1e-5f)
    {
        Physics::RaycastHit hit;
        if (vanHitShell->Raycast(location, towards / distance, hit, kHitRayLength))
        {
            hitPoint = hit.point;
        }
    }
    const glm::vec3 away = location - locator;
    // Points from the van back to the attacker, so the effect faces outwards. The limit is the
    // squared form of the 1e-5 above; normalising a zero vector would give NaN, hence the fallback
    // to up.
    const glm::vec3 direction = glm::dot(away, away) > 1e-10f ? glm::normalize(away) : Engine::kUp;
    ShowDamage(amount, hitPoint, direction);
}

void GetawayVanAnimation::TakeDamage(float amount)
{
    const glm::vec3 locator =
        defaultHitLocator ? defaultHitLocator->position() : transform()->position();
    ShowDamage(amount, locator, Engine::kUp);
}

// Direction must not be zero, as it is normalised below; both callers see to that. The amount
// should lie in 0 to 1, since the blends here do not clamp it.
void GetawayVanAnimation::ShowDamage(float amount, glm::vec3 location, glm::vec3 direction)
{
    // An unchanged fraction shows nothing, so repeated reports of the same health do not restart
    // the effects.
    if (std::abs(amount - _lastPos) < 1e-5f)
    {
        return;
    }
    // Must be worked out before _lastPos is overwritten. Going from 1 to 0.8 is damage, from 0.8
    // to 0.9 healing; the flag picks the prefab here and the flash colour in UpdateFlash.
    _isDamaging = !(amount > _lastPos);
    _lastPos = amount;

    if (const Engine::GameObject* templ = (_isDamaging ? hitPrefab : healPrefab).get())
    {
        // The rotation turns the template's up axis onto the hit direction.
        Engine::Instantiate(templ, location, glm::rotation(Engine::kUp, glm::normalize(direction)));
    }
    if (pacedEvents)
    {
        pacedEvents->PlayEvent(amount);
    }
    UpdateProgressBar(amount);
    // Health sets the resting place between the two markers: at 0.75 the pivot stands a quarter of
    // the way to vanEnd. The pose is absolute, so offsets from earlier shakes do not add up.
    if (vanPivot && vanStart && vanEnd)
    {
        vanPivot->SetPositionAndRotation(
            glm::mix(vanStart->position(), vanEnd->position(), 1 - amount), vanStart->rotation());
    }
    // The resting tint for this health, from which UpdateFlash blends; it has to be set before the
    // sequence starts.
    _currentColor = glm::mix(vanTint, vanTintEnd, 1 - amount);
    ForActiveRenderers(
        [location](Render::Renderer& r)
        {
            if (Render::Material* m = r.material())
            {
                m->values().SetVector(Render::Shader::PropertyToID(VAN_SHADER_HIT_POSITION),
                                      glm::vec4(location, 0.0f));
            }
        });

    // Two sequences would fight over the pivot and the materials, so the old one goes before a new
    // one is built.
    _animSeq.Kill();
    _animSeq = {};
    // Without a pivot the whole sequence is left out, flash and hit effect included.
    if (!vanPivot)
    {
        return;
    }
    // One drawn length serves both shake and punch so that they end together. All four tweens
    // start at 0 and run side by side; the flash and hit values keep their own flashDuration.
    const float d = Engine::Random::Range(durationMin, durationMax);
    Tween::Sequence& seq = Tween::NewSequence();
    seq.Insert(
        0, Tween::DoShakeRotation(
               *vanPivot, d,
               glm::vec3(shakeSettings.shakeX(), shakeSettings.shakeY(), shakeSettings.shakeZ()),
               shakeSettings.vibrato(), shakeSettings.randomness(), shakeSettings.fade));
    seq.Insert(0, Tween::DoPunchPosition(*vanPivot,
                                         glm::vec3(punchSettings.punchX(), punchSettings.punchY(),
                                                   punchSettings.punchZ()),
                                         d, punchSettings.vibrato(), punchSettings.elasticity()));
    seq.Insert(0, Tween::Value(0, 1, flashDuration, [this](float v) { UpdateFlash(v); }));
    seq.Insert(0, Tween::Value(0, 1, flashDuration, [this](float v) { UpdateHit(v); }));
    seq.SetTarget(gameObject());
    // Clears the handle at the natural end, so that a later Kill does not reach for a finished
    // sequence.
    seq.OnComplete([this] { _animSeq = {}; });
    _animSeq = seq;
}

void GetawayVanAnimation::UpdateFlash(float pos)
{
    // The curve gives the weight: 0 shows the resting tint, 1 the full flash colour. To settle
    // back on the resting tint, the curve has to end at 0.
    const glm::vec4 colour = glm::mix(_currentColor, _isDamaging ? flashHitColor : flashHealColor,
                                      flashCurve.Evaluate(pos));
    ForActiveRenderers(
        [colour](Render::Renderer& r)
        {
            if (Render::Material* m = r.material())
            {
                m->SetColor(VAN_SHADER_TINT, colour);
            }
        });
}

void GetawayVanAnimation::UpdateHit(float pos)
{
    const float scale = glm::mix(hitScaleMin, hitScaleMax, hitScaleCurve.Evaluate(pos));
    const float alpha = hitAlphaCurve.Evaluate(pos);
    ForActiveRenderers(
        [scale, alpha](Render::Renderer& r)
        {
            if (Render::Material* m = r.material())
            {
                m->SetFloat(VAN_SHADER_HIT_SCALE, scale);
                m->SetFloat(VAN_SHADER_EFFECT_ALPHA, alpha);
            }
        });
}

void GetawayVanAnimation::UpdateProgressBar(float amount)
{
    // These are global shader values, so the health bar needs no reference to this object. The
    // colour runs against health: 1 gives offBar, 0 gives onBar, and 0.25 lies three quarters of
    // the way to onBar.
    Render::Shader::SetGlobalFloat(kHealthDamageGlobal, amount);
    Render::Shader::SetGlobalColor(kHealthColorGlobal, glm::mix(offBar, onBar, 1 - amount));
}

void GetawayVanAnimation::ForActiveRenderers(const std::function<void(Render::Renderer&)>& apply)
{
    for (const auto& r : vanPartsRenderers)
    {
        // Hidden upgrade parts are passed over, so a part switched on later takes up the current
        // look only at the next write.
        if (r && r->gameObject()->activeInHierarchy())
        {
            apply(*r);
        }
    }
}

// ---- driving ---------------------------------------------------------------------------

void GetawayVanAnimation::StartRun(float driveInTime)
{
    if (wheelInSkidVFX)
    {
        wheelInSkidVFX->Stop();
    }
    if (vanExaust)
    {
        vanExaust->Play();
    }
    // A restarted run drops the skid still pending from the previous one.
    runSeq_.Kill();
    Tween::Sequence& seq = Tween::NewSequence();
    // Starts the skid just before the drive ends: 1.49 s into a drive of 1.5 s. The lower bound
    // keeps very short drives from asking for a negative time.
    seq.InsertCallback(std::max(0.0f, driveInTime - 0.01f),
                       [this]
                       {
                           if (wheelInSkidVFX)
                           {
                               wheelInSkidVFX->Play();
                           }
                       });
    seq.SetTarget(gameObject());
    seq.OnComplete([this] { runSeq_ = {}; });
    runSeq_ = seq;
}

// The callback runs once the braking nod is over. Without a pivot an equal pause stands in for it,
// so whoever waits for the arrival is still called.
void GetawayVanAnimation::ShowArrivalAnimation(std::function<void()> callback)
{
    Tween::Sequence& seq = Tween::NewSequence();
    if (vanPivot)
    {
        seq.Append(Tween::DoPunchRotation(*vanPivot, glm::vec3(-brakeStrength, 0, 0), brakeDuration,
                                          10, brakeElasticity));
    }
    else
    {
        seq.AppendInterval(brakeDuration);
    }
    seq.AppendCallback(std::move(callback));
    seq.SetTarget(gameObject());
}

// ---- upgrades --------------------------------------------------------------------------

void GetawayVanAnimation::ShowPartSet(std::array<PartSet, kUpgradeLevels>& sets, int level)
{
    // Everything is hidden before one set is shown, so a part listed in several sets ends up
    // visible if the chosen one has it. Sets replace each other rather than add up.
    for (PartSet& set : sets)
    {
        for (const auto& part : set)
        {
            if (part)
            {
                part->SetActive(false);
            }
        }
    }
    // The level is an index from 0: level 0 shows the set of the "...1Parts" key. A level out of
    // range, such as -1, leaves all of them hidden.
    if (level >= 0 && level < kUpgradeLevels)
    {
        for (const auto& part : sets[static_cast<std::size_t>(level)])
        {
            if (part)
            {
                part->SetActive(true);
            }
        }
    }
}

void GetawayVanAnimation::ShowHealthBoostUpgrade(int level)
{
    // Stored so that Start can bring the same parts back in the next scene.
    GameDataManager::instance()->chapterData().vanHealthBoostLevel = level;
    ShowPartSet(vanHealthBoostParts, level);
}

void GetawayVanAnimation::ShowDamageReflectUpdgrade(int level)
{
    GameDataManager::instance()->chapterData().vanDamageReflectLevel = level;
    ShowPartSet(vanDamageReflectParts, level);
}

// ---- doors -----------------------------------------------------------------------------

Tween::Tween* GetawayVanAnimation::DoorTurn(DoorType door, bool open)
{
    // Null for a door that is neither left nor right, or one whose hinge was not resolved; callers
    // must allow for it.
    Engine::Transform* hinge = door == DoorType::Left    ? leftDoor.get()
                               : door == DoorType::Right ? rightDoor.get()
                                                         : nullptr;
    if (hinge == nullptr)
    {
        return nullptr;
    }
    // Closed is a local rotation of zero, so the hinges have to be modelled with the door shut at
    // that angle.
    const glm::vec3 angles = !open                    ? glm::vec3(0.0f)
                             : door == DoorType::Left ? leftDoorOpen
                                                      : rightDoorOpen;
    return &Tween::DoLocalRotate(*hinge, angles, open ? doorOpenTime : doorCloseTime,
                                 Tween::RotateMode::Fast);
}

void GetawayVanAnimation::PlayDoorSound(const FoleyAsset* sound)
{
    if (AudioController* audio = AudioController::Find(); audio != nullptr && sound != nullptr)
    {
        audio->PlayFoleyAt(sound, transform()->position(), 128, 1, false);
    }
}

void GetawayVanAnimation::PlayDoorOpen()
{
    PlayDoorSound(doorOpenSound.get());
}

void GetawayVanAnimation::PlayDoorClose()
{
    PlayDoorSound(doorCloseSound.get());
}

void GetawayVanAnimation::OpenDoor(DoorType door)
{
    // The returned tween is ignored because it is not needed in a sequence here; the sound plays
    // along with the turn, even when there is no hinge.
    DoorTurn(door, true);
    PlayDoorOpen();
}

void GetawayVanAnimation::CloseDoor(DoorType door)
{
    DoorTurn(door, false);
    PlayDoorClose();
}

// Takes doorOpenTime + doorOpenPause + doorCloseTime in all. Without a hinge just the pause and
// the two sounds remain.
void GetawayVanAnimation::OpenAndCloseDoor(DoorType door)
{
    Tween::Sequence& seq = Tween::NewSequence();
    seq.AppendCallback([this] { PlayDoorOpen(); });
    if (Tween::Tween* opening = DoorTurn(door, true))
    {
        seq.Append(*opening);
    }
    seq.AppendInterval(doorOpenPause);
    if (Tween::Tween* closing = DoorTurn(door, false))
    {
        seq.Append(*closing);
    }
    // Comes after the closing turn, so the sound falls on the moment the door shuts, whereas
    // CloseDoor plays it as the turn begins.
    seq.AppendCallback([this] { PlayDoorClose(); });
    seq.SetTarget(gameObject());
}
