/*
 * Turns named cues into sounds for scene objects and interface panels. A cue first passes a name
 * filter, then plays at once or from a coroutine after a delay, and chance, controller and foley
 * are checked only at that point. Scene effects also share counts per layer, while interface
 * effects share the last cue's name and time to drop lesser sounds close behind it. Both keep a
 * cookie for looping sounds alone and stop the kept one when disabled.
 */
#include "effects/SpotEffects.h"

#include <algorithm>

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "effects/MusicOnCue.h"
#include "platform/audio/Audio.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Selectables.h"

namespace
{
constexpr int kUiPriority = 128;

int PlayPriority(SpotEffectPriority p)
{
    return 127 + static_cast<int>(p);
}

// A kept cookie is one of a looping sound that is still playing.
int KeepIfLooping(const AudioController& audio, int cookie)
{
    if (cookie == -1)
    {
        return -1;
    }
    const Audio::Source* source = audio.GetSource(cookie);
    // A one-shot's cookie is dropped, so disabling the effect lets it play out; only a loop needs
    // stopping.
    return source != nullptr && source->loop ? cookie : -1;
}

template <class E, std::size_t N>
bool ReadNamed(std::string_view value, const std::pair<std::string_view, E> (&names)[N], E& out)
{
    for (const auto& [name, e] : names)
    {
        if (value == name)
        {
            out = e;
            return true;
        }
    }
    return false;
}

bool ReadFoley(std::string_view value, std::shared_ptr<const FoleyAsset>& out)
{
    // The old sound is replaced even when reading fails, which leaves `out` null.
    out = FoleySound::FromClipNames(value);
    return out != nullptr;
}
}  // namespace

// ---- scene spot effect ------------------------------------------------------------------

std::array<SpotEffectLayerInfo, 4>& SpotEffectOnCue::layers()
{
    // Indexed by the value of SpotEffectLayer, so the order must match it: None 0, Birds 3, Radio
    // 1, Truck 1. The 0 for None has no effect, because PlayNow skips the check for that layer.
    static std::array<SpotEffectLayerInfo, 4> shared = {
        SpotEffectLayerInfo(0), SpotEffectLayerInfo(3), SpotEffectLayerInfo(1),
        SpotEffectLayerInfo(1)};
    return shared;
}

bool SpotEffectOnCue::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "cueName")
    {
        cueName = std::string(value);
        return true;
    }
    if (key == "foley")
    {
        return ReadFoley(value, foley);
    }
    const std::pair<std::string_view, float*> numbers[] = {
        {"delay", &delay}, {"delayVariation", &delayVariation}, {"chance", &chance}};
    for (const auto& [name, field] : numbers)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadFinite(value, *field);
        }
    }
    const std::pair<std::string_view, bool*> flags[] = {
        {"attached", &attached}, {"dub", &dub}, {"static", &isStatic}};
    for (const auto& [name, field] : flags)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadFlag(value, *field);
        }
    }
    if (key == "priority")
    {
        static constexpr std::pair<std::string_view, SpotEffectPriority> kNames[] = {
            {"High", SpotEffectPriority::High},
            {"Normal", SpotEffectPriority::Normal},
            {"Low", SpotEffectPriority::Low}};
        return ReadNamed(value, kNames, priority);
    }
    if (key == "layer")
    {
        static constexpr std::pair<std::string_view, SpotEffectLayer> kNames[] = {
            {"None", SpotEffectLayer::None},
            {"Birds", SpotEffectLayer::Birds},
            {"Radio", SpotEffectLayer::Radio},
            {"Truck", SpotEffectLayer::Truck}};
        return ReadNamed(value, kNames, layer);
    }
    return false;
}

void SpotEffectOnCue::CueWithName(std::string_view name)
{
    // An effect with an empty cueName answers whatever comes, but not the reverse: Cue() sends an
    // empty name, which an effect with a cueName ignores.
    if (!cueName.empty() && cueName != name)
    {
        return;
    }
    const float d = delay + delayVariation;
    if (d <= 0)
    {
        PlayNow();
    }
    else
    {
        StartRoutine(PlayAfter(Engine::Handle<SpotEffectOnCue>(this), d));
    }
}

// Static and given a handle instead of `this`, because the component may be gone once the wait is
// over; the handle is asked only then.
Engine::Routine SpotEffectOnCue::PlayAfter(Engine::Handle<SpotEffectOnCue> self, float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
    if (SpotEffectOnCue* effect = self.get())
    {
        effect->PlayNow();
    }
}

void SpotEffectOnCue::PlayNow()
{
    if (Engine::Random::value() > chance)
    {
        return;
    }
    AudioController* audio = AudioController::FindOrLoad();
    if (audio == nullptr || !foley)
    {
        return;
    }
    if (layer != SpotEffectLayer::None)
    {
        // The layer tests true while count is below max: with Birds at 3 of 3 the cue ends here,
        // before count is touched.
        SpotEffectLayerInfo& info = layers()[static_cast<std::size_t>(layer)];
        if (!info)
        {
            return;
        }
        info.Increment();
    }
    const int prio = PlayPriority(priority);
    int played = -1;
    // dub wins over the placement flags and plays at the origin on its own bus. Otherwise the
    // sound is placed at the current position, and only an attached, non-static effect hands over
    // its transform to be followed.
    if (dub)
    {
        played = audio->PlayAt(audio->dubBus, foley.get(), glm::vec3(0.0f), prio, 1.0f);
    }
    else if (!attached || isStatic)
    {
        played = audio->PlayAt(audio->foleyBus, foley.get(), transform()->position(), prio, 1.0f);
    }
    else
    {
        played = audio->PlayOn(audio->foleyBus, foley.get(), transform(), prio, 1.0f);
    }
    cookie = KeepIfLooping(*audio, played);
}

void SpotEffectOnCue::OnDisable()
{
    // This check and the reset to -1 below make one kept loop give back its layer place once. An
    // extra decrement at 0 would wrap the 8-bit count to 255 and shut the layer.
    if (cookie == -1)
    {
        return;
    }
    if (AudioController* audio = AudioController::Find())
    {
        audio->Stop(cookie);
    }
    if (layer != SpotEffectLayer::None)
    {
        layers()[static_cast<std::size_t>(layer)].Decrement();
    }
    cookie = -1;
}

void SpotEffect::OnEnable()
{
    startMask |= kSpotEnabledBit;
    TryCue();
}

void SpotEffect::Start()
{
    startMask |= kSpotStartedBit;
    TryCue();
}

void SpotEffect::OnDisable()
{
    SpotEffectOnCue::OnDisable();
}

void SpotEffect::TryCue()
{
    // The first time, OnEnable gives mask 1 and nothing happens, then Start makes it 3 and cues.
    // The bits stay set, so later enablings cue straight from OnEnable.
    if (startMask == (kSpotEnabledBit | kSpotStartedBit))
    {
        Cue();
    }
}

// ---- interface spot effect --------------------------------------------------------------

int UISpotEffectOnCue::Rank(std::string_view name)
{
    const auto it = std::find(kPrios.begin(), kPrios.end(), name);
    return it == kPrios.end() ? -1 : static_cast<int>(it - kPrios.begin());
}

bool UISpotEffectOnCue::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "cueName")
    {
        cueName = std::string(value);
        return true;
    }
    if (key == "foley")
    {
        return ReadFoley(value, foley);
    }
    if (key == "delay" || key == "chance")
    {
        return Engine::PropertyText::ReadFinite(value, key == "delay" ? delay : chance);
    }
    return false;
}

void UISpotEffectOnCue::Awake()
{
    audio_ = AudioController::FindOrLoad();
}

void UISpotEffectOnCue::CueWithName(std::string_view name)
{
    if (cueName == "onChange")
    {
        // Of a toggle group only the toggle being switched on sounds.
        const auto* toggle = GetComponent<UI::Toggle>();
        // An object with no toggle, or a toggle outside a group, is not held back.
        if (toggle != nullptr && toggle->group() != nullptr && !toggle->isOn())
        {
            return;
        }
    }
    if (!cueName.empty() && cueName != name)
    {
        return;
    }
    if (!cueName.empty())
    {
        const double now = Audio::Mixer::dspTime();
        // A smaller rank is more important. After onClick (1) at 10.0 s, onChange (3) at 10.2 s is
        // dropped, while onError (0) or another onClick goes through. Name and time are noted at
        // the cue, before delay and chance. Effects without a cueName skip both the check and the
        // note.
        if (now - lastTime < kDropWindow && Rank(lastName) < Rank(name))
        {
            return;
        }
        lastName = std::string(name);
        lastTime = now;
    }
    if (delay != 0)
    {
        StartRoutine(PlayAfter(Engine::Handle<UISpotEffectOnCue>(this), delay));
    }
    else
    {
        PlayNow();
    }
}

Engine::Routine UISpotEffectOnCue::PlayAfter(Engine::Handle<UISpotEffectOnCue> self, float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
    if (UISpotEffectOnCue* effect = self.get())
    {
        effect->PlayNow();
    }
}

void UISpotEffectOnCue::PlayNow()
{
    AudioController* audio = audio_.get();
    if (Engine::Random::value() > chance || audio == nullptr || !foley)
    {
        return;
    }
    cookie = KeepIfLooping(*audio, audio->PlayDub(foley.get(), kUiPriority));
}

void UISpotEffectOnCue::Stop()
{
    if (cookie == -1)
    {
        return;
    }
    if (AudioController* audio = audio_.get())
    {
        audio->Stop(cookie);
    }
    cookie = -1;
}

void UISpotEffectOnCue::OnDisable()
{
    Stop();
}

void UISpotEffect::OnEnable()
{
    startMask |= kSpotEnabledBit;
    TryCue();
}

void UISpotEffect::Start()
{
    startMask |= kSpotStartedBit;
    TryCue();
}

void UISpotEffect::OnDisable()
{
    UISpotEffectOnCue::OnDisable();
}

void UISpotEffect::TryCue()
{
    if (startMask == (kSpotEnabledBit | kSpotStartedBit))
    {
        Cue();
    }
}

// ---- proxy ------------------------------------------------------------------------------

bool UISpotEffectProxy::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "effects")
    {
        return false;
    }
    paths_ = std::string(value);
    return true;
}

void UISpotEffectProxy::Awake()
{
    // A filled list is left alone, so handles set beforehand are not added a second time from the
    // paths.
    if (!spotEffects.empty())
    {
        return;
    }
    for (std::string_view path : Engine::Invariant::Split(paths_, ';'))
    {
        const Engine::Transform* t = transform()->Find(std::string(path));
        // A path that leads nowhere, or to an object without the component, still adds an empty
        // handle, which CueWithNameByProxy passes over.
        spotEffects.emplace_back(t != nullptr ? t->gameObject()->GetComponent<UISpotEffectOnCue>()
                                              : nullptr);
    }
}

void UISpotEffectProxy::RemapReferences(const Engine::CloneMap& map)
{
    for (auto& effect : spotEffects)
    {
        // A copied proxy starts with the source's handles; the map turns them into those of the
        // copy.
        effect = map.Remap(effect);
    }
}

void UISpotEffectProxy::CueByProxy()
{
    CueWithNameByProxy({});
}

void UISpotEffectProxy::CueWithNameByProxy(std::string_view cueName)
{
    for (const auto& handle : spotEffects)
    {
        if (UISpotEffectOnCue* effect = handle.get())
        {
            effect->CueWithName(cueName);
        }
    }
}

namespace Effects
{
void RegisterSpotEffectTypes()
{
    using Engine::ComponentTypes;
    // Scene data names components by these strings, so they must stay as they are even if a class
    // is renamed.
    ComponentTypes::Register<SpotEffectOnCue>("SpotEffectOnCue");
    ComponentTypes::Register<SpotEffect>("SpotEffect");
    ComponentTypes::Register<UISpotEffectOnCue>("UISpotEffectOnCue");
    ComponentTypes::Register<UISpotEffect>("UISpotEffect");
    ComponentTypes::Register<UISpotEffectProxy>("UISpotEffectProxy");
    ComponentTypes::Register<MusicOnCue>("MusicOnCue");
}
}  // namespace Effects
