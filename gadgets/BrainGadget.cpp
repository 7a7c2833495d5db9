/*
 * Keeps a list of lures that zombies can query by position, and animates the brain model that
 * stands for each one. Configure adds the lure and starts the intro, which leads into pulses that
 * repeat until the lifetime is over; the exit then shrinks the model and despawns the object. Two
 * clocks run side by side: PlayUpdate counts the lifetime down, while Update advances the current
 * look. OnDisable takes the lure off the shared list, so an object can be configured again
 * afterwards.
 */
#include "gadgets/BrainGadget.h"

#include <algorithm>
#include <limits>

#include "data/GadgetData.h"
#include "effects/AudioController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
// The zombies' view of the lure list.
class LureList final : public BrainDecoys
{
public:
    // Turns the flagged result into an optional, dropping the distance.
    std::optional<glm::vec3> GetBrainInRange(glm::vec3 point) const override
    {
        const BrainGadget::BrainPos brain = BrainGadget::GetBrainInRange(point);
        return brain.hasBrain ? std::optional<glm::vec3>(brain.pos) : std::nullopt;
    }
};

void Play(const Engine::Handle<Particles::ParticleSystem>& fx)
{
    if (Particles::ParticleSystem* p = fx.get())
    {
        p->Play();
    }
}
}  // namespace

// Copies settings and paths only. Part handles, registration and animation state are left out, so
// a copy finds its own parts in Awake and registers itself in OnEnable.
BrainGadget::BrainGadget(const BrainGadget& other)
    : Component(other),
      sfxShow(other.sfxShow),
      sfxPulse(other.sfxPulse),
      sfxExit(other.sfxExit),
      pulseY(other.pulseY),
      pulseXZ(other.pulseXZ),
      brainShowEase(other.brainShowEase),
      brainRootPath_(other.brainRootPath_),
      vfxIntroPath_(other.vfxIntroPath_),
      vfxMainPath_(other.vfxMainPath_),
      vfxPulsePath_(other.vfxPulsePath_),
      vfxExitPath_(other.vfxExitPath_)
{
}

BrainGadget::BrainPos BrainGadget::GetBrainInRange(glm::vec3 zombiePos)
{
    BrainPos answer;
    float best = std::numeric_limits<float>::infinity();
    for (const BrainData& brain : _brainPositions)
    {
        const float d = glm::distance(zombiePos, brain.pos);
        // The nearest brain wins among those whose own range covers the point. With one at
        // distance 3 and range 2, and another at distance 5 and range 6, the second is chosen. A
        // point exactly at the range is outside, and of two equal distances the earlier entry
        // stays.
        if (d < brain.range && d < best)
        {
            best = d;
            answer = BrainPos{true, brain.pos, d};
        }
    }
    return answer;
}

void BrainGadget::Install()
{
    // Static because the source is handed over by address and has to outlive this call.
    static const LureList lures;
    BrainDecoys::SetSource(&lures);
}

bool BrainGadget::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, std::string*> paths[] = {
        {"brainRoot", &brainRootPath_}, {"vfxIntro", &vfxIntroPath_}, {"vfxMain", &vfxMainPath_},
        {"vfxPulse", &vfxPulsePath_},   {"vfxExit", &vfxExitPath_},
    };
    for (const auto& [name, path] : paths)
    {
        if (key == name)
        {
            *path = std::string(value);
            return true;
        }
    }
    const std::pair<std::string_view, const Audio::Clip**> sounds[] = {
        {"sfxShow", &sfxShow}, {"sfxPulse", &sfxPulse}, {"sfxExit", &sfxExit}};
    for (const auto& [name, clip] : sounds)
    {
        if (key == name)
        {
            *clip = Audio::Clip::Load(value);
            // A clip that fails to load is stored as null and reported as false; PlaySound passes
            // over null clips.
            return *clip != nullptr;
        }
    }
    return false;
}

void BrainGadget::Awake()
{
    const Engine::Transform* t =
        brainRootPath_.empty() ? transform() : transform()->Find(brainRootPath_);
    // A root that cannot be found falls back to this object, so scaling always has a model to act
    // on after Awake. Effects have no such fallback: their handles stay empty and Play skips them.
    brainRoot = t != nullptr ? t->gameObject() : gameObject();
    const std::pair<const std::string*, Engine::Handle<Particles::ParticleSystem>*> fx[] = {
        {&vfxIntroPath_, &vfxIntro},
        {&vfxMainPath_, &vfxMain},
        {&vfxPulsePath_, &vfxPulse},
        {&vfxExitPath_, &vfxExit},
    };
    for (const auto& [path, handle] : fx)
    {
        const Engine::Transform* part = path->empty() ? nullptr : transform()->Find(*path);
        *handle = part != nullptr ? part->gameObject()->GetComponent<Particles::ParticleSystem>()
                                  : nullptr;
    }
}

void BrainGadget::OnEnable()
{
    // The flag pairs each registration with one removal in OnDisable, even if either is called
    // twice.
    if (!_registered)
    {
        GameStateManager::RegisterPlayUpdateable(this);
        _registered = true;
    }
    SetScale(0.0f);
}

void BrainGadget::OnDisable()
{
    if (_registered)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        _registered = false;
    }
    const std::int32_t id = gameObject()->GetInstanceID();
    // Entries are matched by instance id, which removes every one this object has added. Until
    // then the lure keeps attracting, also during the exit animation.
    std::erase_if(_brainPositions, [id](const BrainData& b) { return b.id == id; });
    _look = Look::None;
}

void BrainGadget::Configure(const InstantiationData& data)
{
    std::shared_ptr<const BrainGadgetData> def;
    if (const auto* g = data.GetAs<std::shared_ptr<const GadgetData>>(
            InstantiationDataType::GadgetData, true))
    {
        // Null when the data holds another kind of gadget. The lifetime is then 0, so the first
        // PlayUpdate starts the exit, and the default range applies.
        def = std::dynamic_pointer_cast<const BrainGadgetData>(*g);
    }
    _lifeTime = def ? def->duration() : 0.0f;
    // The position is recorded once; the lure does not follow the object if it moves later.
    _brainPositions.push_back(BrainData{transform()->position(),
                                        def ? def->Range() : BrainGadgetData::DEFAULT_RANGE,
                                        gameObject()->GetInstanceID()});
    _isExiting = false;
    PlayIntro();
}

void BrainGadget::PlayUpdate(float deltaTime)
{
    _lifeTime -= deltaTime;
    // _isExiting keeps later calls from restarting the exit while the lifetime goes further below
    // zero.
    if (_lifeTime <= 0 && !_isExiting)
    {
        PlayExit();
    }
}

void BrainGadget::PlayIntro()
{
    SetScale(0.0f);
    Play(vfxIntro);
    Play(vfxMain);
    _isPlaying = true;
    _look = Look::Intro;
    _lookTime = 0;
    PlaySound(sfxShow);
}

// Update calls this after the intro and again at the end of each pulse, so it repeats with effect
// and sound until PlayExit clears _isPlaying.
void BrainGadget::PlayPulse()
{
    if (!_isPlaying)
    {
        _look = Look::None;
        return;
    }
    _look = Look::Pulse;
    _lookTime = 0;
    Play(vfxPulse);
    PlaySound(sfxPulse);
}

void BrainGadget::UpdateScale(float f)
{
    if (_isPlaying)
    {
        SetScale(glm::vec3(pulseXZ.Evaluate(f), pulseY.Evaluate(f), pulseXZ.Evaluate(f)));
    }
}

void BrainGadget::PlayExit()
{
    _isPlaying = false;
    _isExiting = true;
    if (Particles::ParticleSystem* main = vfxMain.get())
    {
        main->Stop();
    }
    if (Particles::ParticleSystem* pulse = vfxPulse.get())
    {
        pulse->Stop();
        // Stop alone ends emission, so Clear is needed to remove the pulse particles already in
        // the air.
        pulse->Clear();
    }
    Play(vfxExit);
    // The exit can interrupt the intro or a pulse at any scale, and the shrink starts from full
    // size.
    SetScale(1.0f);
    _look = Look::Exit;
    _lookTime = 0;
    PlaySound(sfxExit);
}

void BrainGadget::PlaySound(const Audio::Clip* clip)
{
    AudioController* audio = clip != nullptr ? AudioController::FindOrLoad() : nullptr;
    if (audio != nullptr)
    {
        audio->PlayDubClip(clip, kSoundPriority);
    }
}

void BrainGadget::DoExit()
{
    SetScale(0.0f);
    // With the look set to None before despawning, a further Update returns at once instead of
    // despawning again.
    _look = Look::None;
    PrefabSpawner::Despawn(gameObject());
}

void BrainGadget::Update()
{
    if (_look == Look::None)
    {
        return;
    }
    _lookTime += Engine::Time::deltaTime();
    switch (_look)
    {
        case Look::Intro:
            // A long frame can carry _lookTime past the end, so the fraction is capped at 1 before
            // easing. The test below uses the uncapped time.
            SetScale(Tween::Evaluate(brainShowEase, std::min(_lookTime / showTime, 1.0f)));
            if (_lookTime >= showTime)
            {
                PlayPulse();
            }
            break;
        case Look::Pulse:
            UpdateScale(Tween::Evaluate(kPulseEase, std::min(_lookTime / pulseTime, 1.0f)));
            if (_lookTime >= pulseTime)
            {
                PlayPulse();
            }
            break;
        case Look::Exit:
            // The clamp holds the scale at 1 until kShrinkStart, then brings it to 0 over
            // kShrinkTime; halfway through the shrink it is 0.5.
            SetScale(1.0f - std::clamp((_lookTime - kShrinkStart) / kShrinkTime, 0.0f, 1.0f));
            if (_lookTime >= kExitTime)
            {
                DoExit();
            }
            break;
        case Look::None:
            break;
    }
}

void BrainGadget::SetScale(float s)
{
    SetScale(glm::vec3(s));
}

void BrainGadget::SetScale(glm::vec3 s)
{
    if (Engine::GameObject* model = brainRoot.get())
    {
        model->transform()->SetLocalScale(s);
    }
}

// Gives only x, which during a pulse equals z but can differ from y. Use modelScale3 for the full
// shape.
float BrainGadget::modelScale() const
{
    return modelScale3().x;
}

glm::vec3 BrainGadget::modelScale3() const
{
    const Engine::GameObject* model = brainRoot.get();
    return model != nullptr ? model->transform()->localScale() : glm::vec3(0.0f);
}
