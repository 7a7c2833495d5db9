/*
 * Keeps a set of looping sounds and moves the volume of each towards a target at every update.
 * Cueing in or out only flips a flag on the cue, starting its sound if none is held; Update does
 * the fading and stops a sound that reaches 0. The two meet in the cookie, which stands for the
 * playing sound and is -1 when there is none. Enabling finds the audio controller and clears the
 * cookies; disabling stops what is held and makes the next enabling prepare again.
 */
#include "effects/SpotEffectWithFade.h"

#include <algorithm>

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"

namespace
{
constexpr std::uint8_t kEnabledBit = 1;
constexpr std::uint8_t kStartedBit = 2;

bool ReadCue(std::string_view item, SpotEffectWithFade::CueData& cue)
{
    using Engine::PropertyText::ReadNonNegative;
    const auto parts = Engine::Invariant::Split(item, ':');
    // Exactly six parts are needed, so a name or clip text with a ':' of its own is refused. In
    // "idle:hum:0.2:1:0.5:2" the volumes are 0.2 and 1, the fades 0.5 in and 2 out.
    if (parts.size() != 6 || !ReadNonNegative(parts[2], cue.minVolume) ||
        !ReadNonNegative(parts[3], cue.maxVolume) || !ReadNonNegative(parts[4], cue.fadeInTime) ||
        !ReadNonNegative(parts[5], cue.fadeOutTime))
    {
        return false;
    }
    cue.name = std::string(parts[0]);
    auto sound = FoleySound::FromClipNames(parts[1]);
    if (sound == nullptr)
    {
        return false;
    }
    sound->loop = true;
    cue.foley = std::move(sound);
    return true;
}
}  // namespace

bool SpotEffectWithFade::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "cues")
    {
        // Read into a local list first, so one bad item leaves the present cues as they were.
        std::vector<CueData> read;
        for (std::string_view item : Engine::Invariant::Split(value, ';'))
        {
            CueData cue;
            if (!ReadCue(item, cue))
            {
                return false;
            }
            read.push_back(std::move(cue));
        }
        cues = std::move(read);
        return true;
    }
    if (key == "priority")
    {
        constexpr std::string_view kNames[] = {"High", "Normal", "Low"};
        for (int i = 0; i < 3; ++i)
        {
            if (value == kNames[i])
            {
                priority = static_cast<SpotEffectPriority>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "dub")
    {
        return Engine::PropertyText::ReadFlag(value, dub);
    }
    if (key == "autoPlay")
    {
        return Engine::PropertyText::ReadFlag(value, autoPlay);
    }
    return false;
}

void SpotEffectWithFade::Init()
{
    audio_ = AudioController::FindOrLoad();
    for (CueData& cue : cues)
    {
        cue.cookie = -1;
    }
    inited_ = true;
}

void SpotEffectWithFade::OnEnable()
{
    if (!inited_)
    {
        Init();
    }
    startMask_ |= kEnabledBit;
    TryAutoPlay();
}

void SpotEffectWithFade::Start()
{
    startMask_ |= kStartedBit;
    TryAutoPlay();
}

void SpotEffectWithFade::TryAutoPlay()
{
    // The bits stay set on disabling: the first autoplay waits for both (1 | 2 = 3), later
    // enablings play at once. The empty name picks the cues that have no name.
    if (startMask_ == (kEnabledBit | kStartedBit) && autoPlay)
    {
        CueInWithName({});
    }
}

void SpotEffectWithFade::FadeIn(CueData& cue)
{
    if (!inited_)
    {
        Init();
    }
    // A cue that still holds a sound keeps it and only turns its fade round; playing again would
    // overwrite the cookie and leave the first loop with nothing to stop it.
    if (cue.cookie == -1 && audio_ && cue.foley != nullptr)
    {
        cue.cookie = dub ? audio_->PlayAt(audio_->dubBus, cue.foley.get(), glm::vec3(0.0f),
                                          playPriority(), cue.minVolume)
                         : audio_->PlayOn(audio_->foleyBus, cue.foley.get(), transform(),
                                          playPriority(), cue.minVolume);
    }
    cue.mulVolume = cue.foley != nullptr ? cue.foley->GetVolume() : 1.0f;
    cue.fadeIn = true;
}

float SpotEffectWithFade::CueInWithName(std::string_view name)
{
    float time = 0;
    for (CueData& cue : cues)
    {
        if (cue.name == name)
        {
            FadeIn(cue);
            time = cue.fadeInTime;
        }
        else
        {
            cue.fadeIn = false;
        }
    }
    return time;
}

float SpotEffectWithFade::CueOutWithName(std::string_view name)
{
    if (name == "*")
    {
        float longest = 0;
        for (CueData& cue : cues)
        {
            // Only the target changes here, so a cue whose minVolume is above 0 goes on sounding
            // near that level.
            cue.fadeIn = false;
            longest = std::max(longest, cue.fadeOutTime);
        }
        return longest;
    }
    for (CueData& cue : cues)
    {
        if (cue.name == name)
        {
            cue.fadeIn = false;
            return cue.fadeOutTime;
        }
    }
    return 0;
}

void SpotEffectWithFade::Update()
{
    if (!audio_)
    {
        return;
    }
    for (CueData& cue : cues)
    {
        if (cue.cookie == -1)
        {
            continue;
        }
        // The controller no longer has this sound; dropping the cookie lets the next cue-in start
        // it anew.
        if (audio_->GetSource(cue.cookie) == nullptr)
        {
            cue.cookie = -1;
            continue;
        }
        const float target = (cue.fadeIn ? cue.maxVolume : cue.minVolume) * cue.mulVolume;
        const float time = cue.fadeIn ? cue.fadeInTime : cue.fadeOutTime;
        // Each step covers a share of the gap still left, so the change slows near the target.
        // With v 0.2, target 1, a fade time of 0.5 and a frame of 0.1, t is 0.2 and next is 0.36.
        // A fade time of 0 jumps straight to the target and avoids the division.
        const float t = time > 0 ? std::clamp(Engine::Time::deltaTime() / time, 0.0f, 1.0f) : 1.0f;
        const float v = audio_->GetVolume(cue.cookie);
        const float next = v + (target - v) * t;
        if (next <= 0)
        {
            audio_->Stop(cue.cookie);
            cue.cookie = -1;
            continue;
        }
        audio_->SetVolume(cue.cookie, next);
    }
}

void SpotEffectWithFade::OnDisable()
{
    for (CueData& cue : cues)
    {
        if (cue.cookie != -1 && audio_)
        {
            audio_->Stop(cue.cookie);
        }
        cue.cookie = -1;
    }
    inited_ = false;
}
