/*
 * Plays a scene sound in answer to a named cue. A matching cue leads to Play, at once or through a
 * timed routine, and Play rolls the chance, claims a place in the sound's layer and picks the bus
 * and position. Only a looping sound keeps its cookie, which OnDisable uses to stop it and give
 * the layer place back. The layer counts are shared by all instances.
 */
#include "effects/SpotEffectOnCue.h"

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"

namespace
{
// None maps to null, meaning no limit; the other layers sit one lower in the array, so Truck, 3,
// uses entry 2.
SpotEffectOnCue::LayerCount* LayerOf(SpotEffectLayer layer)
{
    const auto i = static_cast<std::size_t>(layer);
    return i >= 1 && i <= SpotEffectOnCue::layers().size() ? &SpotEffectOnCue::layers()[i - 1]
                                                           : nullptr;
}

bool ReadPriority(std::string_view text, SpotEffectPriority& out)
{
    // The position in this list becomes the enum value, so the order matters.
    constexpr std::string_view kNames[] = {"High", "Normal", "Low"};
    for (int i = 0; i < 3; ++i)
    {
        if (text == kNames[i])
        {
            out = static_cast<SpotEffectPriority>(i);
            return true;
        }
    }
    return false;
}

bool ReadLayer(std::string_view text, SpotEffectLayer& out)
{
    constexpr std::string_view kNames[] = {"None", "Birds", "Radio", "Truck"};
    for (int i = 0; i < 4; ++i)
    {
        if (text == kNames[i])
        {
            out = static_cast<SpotEffectLayer>(i);
            return true;
        }
    }
    return false;
}
}  // namespace

std::array<SpotEffectOnCue::LayerCount, 3>& SpotEffectOnCue::layers()
{
    // Up to three Birds at a time, but one Radio and one Truck.
    static std::array<LayerCount, 3> counts{{{0, 3}, {0, 1}, {0, 1}}};
    return counts;
}

void SpotEffectOnCue::CueWithName(std::string_view name)
{
    // An effect with a name also ignores Cue(), which passes an empty one.
    if (!cueName.empty() && cueName != name)
    {
        return;
    }
    const float d = delay + delayVariation;
    if (d <= 0)
    {
        Play();
    }
    else
    {
        StartRoutine(PlayAfter(d));
    }
}

Engine::Routine SpotEffectOnCue::PlayAfter(float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
    Play();
}

void SpotEffectOnCue::Play()
{
    // The roll comes when the sound is due, after any delay, and a failed roll claims no layer
    // place.
    if (Engine::Random::value() > chance)
    {
        return;
    }
    AudioController* audio = AudioController::FindOrLoad();
    if (audio == nullptr || foley == nullptr)
    {
        return;
    }
    if (LayerCount* l = LayerOf(layer))
    {
        // A full layer drops the cue; it is not queued for later.
        if (l->count >= l->max)
        {
            return;
        }
        ++l->count;
    }
    // Text "High", "Normal" and "Low" give 127, 128 and 129.
    const int prio = 127 + static_cast<int>(priority);
    if (dub)
    {
        cookie = audio->PlayAt(audio->dubBus, foley.get(), glm::vec3(0.0f), prio, 1.0f);
    }
    else if (!attached)
    {
        cookie = audio->PlayAt(audio->foleyBus, foley.get(), transform()->position(), prio, 1.0f);
    }
    else
    {
        // An attached sound is given the transform itself, where the branch above passes only the
        // position at this moment.
        cookie = audio->PlayOn(audio->foleyBus, foley.get(), transform(), prio, 1.0f);
    }
    const Audio::Source* source = cookie != -1 ? audio->GetSource(cookie) : nullptr;
    // One-shot sounds forget their cookie, so disabling the object does not cut them off.
    if (source == nullptr || !source->loop)
    {
        cookie = -1;
    }
}

void SpotEffectOnCue::OnDisable()
{
    if (cookie == -1)
    {
        return;
    }
    // Find suffices here, as a missing controller has nothing playing; the layer place is given
    // back either way.
    if (AudioController* audio = AudioController::Find())
    {
        audio->Stop(cookie);
    }
    if (LayerCount* l = LayerOf(layer); l != nullptr && l->count > 0)
    {
        --l->count;
    }
    cookie = -1;
}

bool SpotEffectOnCue::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "cueName")
    {
        cueName = std::string(value);
        return true;
    }
    if (key == "clips")
    {
        foley = FoleySound::FromClipNames(value);
        return foley != nullptr;
    }
    if (key == "delay")
    {
        return ReadNonNegative(value, delay);
    }
    if (key == "delayVariation")
    {
        return ReadNonNegative(value, delayVariation);
    }
    if (key == "chance")
    {
        return ReadNonNegative(value, chance);
    }
    if (key == "priority")
    {
        return ReadPriority(value, priority);
    }
    if (key == "layer")
    {
        return ReadLayer(value, layer);
    }
    if (key == "attached")
    {
        return ReadFlag(value, attached);
    }
    if (key == "dub")
    {
        return ReadFlag(value, dub);
    }
    return false;
}
