/*
 * Polls the sniper and the run's counters and turns their changes into the rage meter's look,
 * sounds and music. Awake finds the parts from the stored paths and Start takes the first
 * snapshot. From then on Update compares the live values with wasRage, lastKills and lastCount and
 * reacts to differences. UpdateView redraws from the live values rather than the snapshot, so it
 * needs no arguments. The lastTweenSeq handle holds the head ping, so that a new ping can finish
 * the one before it.
 */
#include "hud/HUDRage.h"

#include <algorithm>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "game/RunFlowServices.h"
#include "hud/HudHooks.h"
#include "hud/HudParts.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"

namespace FE
{
namespace
{
constexpr std::string_view kPartKeys[] = {"heads", "bar", "active"};
constexpr int kSoundPriority = 128;
constexpr int kPitchedPriority = 100;
constexpr float kPitchedMaxDistance = 100.0f;
constexpr float kRageMusicFadeSeconds = 0.5f;
constexpr float kRageMusicTransitionSeconds = 1.0f;
constexpr float kPingScale = 3.0f;

bool SniperPresent()
{
    const HudSniper* sniper = HudSniper::Source();
    return sniper != nullptr && sniper->present();
}

bool InRage()
{
    // The presence test comes first because it also guards the dereference: Source() may be null.
    return SniperPresent() && HudSniper::Source()->isInRage();
}

int Requirement()
{
    return Constants::GameGlobals::rageHeadshotsRequirement;
}

const GameDataManager::ChapterData& Run()
{
    return GameDataManager::instance()->chapterData();
}

int Kills()
{
    return Run().totalHeadKills + Run().totalBodyKills;
}

void PlaySound(const std::string& name)
{
    GameFlow::RunEffects* effects = GameFlow::RunEffects::Source();
    // An empty name means that the step has no sound, so a scene can leave out sounds it doesn't
    // want.
    if (effects != nullptr && !name.empty())
    {
        effects->PlayDub(name, kSoundPriority);
    }
}
}  // namespace

// Copies the settings and the child paths but not the part handles, the tween or the counters.
// Those keep their defaults, and the copy's own Awake and Start fill them in. A new setting must
// be added to this list or copies will lose it.
HUDRage::HUDRage(const HUDRage& other)
    : Engine::Component(other),
      headOnColor(other.headOnColor),
      headOffColor(other.headOffColor),
      headshotTween(other.headshotTween),
      rageUpPitch(other.rageUpPitch),
      pitchUp(other.pitchUp),
      sfxRageUpPitched(other.sfxRageUpPitched),
      sfxRageUp(other.sfxRageUp),
      sfxRageReset(other.sfxRageReset),
      sfxRageActive(other.sfxRageActive),
      sfxRageCompleted(other.sfxRageCompleted),
      sfxRageHit(other.sfxRageHit),
      paths_(other.paths_)
{
}

bool HUDRage::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (paths_.Keep(kPartKeys, key, value))
    {
        return true;
    }
    if (key == "headOnColor" || key == "headOffColor")
    {
        return Engine::PropertyText::ReadVector4(value,
                                                 key == "headOnColor" ? headOnColor : headOffColor);
    }
    if (key == "headshotSeconds")
    {
        return Engine::PropertyText::ReadNonNegative(value, headshotTween.duration);
    }
    if (key == "rageUpPitch")
    {
        return Engine::PropertyText::ReadFlag(value, rageUpPitch);
    }
    if (key == "pitchUp")
    {
        return Engine::PropertyText::ReadFinite(value, pitchUp);
    }
    // Maps property keys to fields, so another sound needs a row here and nothing in the loop
    // below.
    const std::pair<std::string_view, std::string*> sounds[] = {
        {"sfxRageUpPitched", &sfxRageUpPitched}, {"sfxRageUp", &sfxRageUp},
        {"sfxRageReset", &sfxRageReset},         {"sfxRageActive", &sfxRageActive},
        {"sfxRageCompleted", &sfxRageCompleted}, {"sfxRageHit", &sfxRageHit},
    };
    for (const auto& [name, field] : sounds)
    {
        if (key == name)
        {
            *field = std::string(value);
            return true;
        }
    }
    return false;
}

void HUDRage::Awake()
{
    paths_.FindList(*this, "heads", heads);
    paths_.Find(*this, "bar", bar);
    paths_.Find(*this, "active", active);
}

void HUDRage::Start()
{
    // Taking the snapshot before the first Update keeps rage or a streak that already exists from
    // being announced as new.
    wasRage = InRage();
    lastCount = Run().rageHeadshotStreak;
    lastKills = Kills();
    for (std::size_t i = 0; i < heads.size(); ++i)
    {
        if (heads[i])
        {
            // Hides surplus heads: with five heads and a requirement of three, indices 0 to 2 stay
            // and 3 and 4 go.
            HudParts::SetActive(heads[i]->gameObject(), Requirement() >= static_cast<int>(i) + 1);
        }
    }
    UpdateView();
}

void HUDRage::OnDestroy()
{
    lastTweenSeq.Kill();
}

void HUDRage::UpdateView()
{
    const bool present = SniperPresent();
    const bool rage = InRage();
    const int streak = Run().rageHeadshotStreak;
    const int requirement = Requirement();
    HudParts::SetActive(active.get(), present && rage);
    if (UI::Image* fill = bar.get())
    {
        // Rage fills the bar whatever the streak says. Outside rage a streak of 2 with a
        // requirement of 5 gives 0.4, and a longer streak than required is clamped to 1. The cast
        // avoids integer division, and a requirement of zero gives an empty bar.
        const float f = !present ? 0.0f
                        : rage   ? 1.0f
                        : requirement > 0
                            ? std::clamp(static_cast<float>(streak) / requirement, 0.0f, 1.0f)
                            : 0.0f;
        fill->SetFillAmount(f);
    }
    for (std::size_t i = 0; i < heads.size(); ++i)
    {
        if (UI::Image* head = heads[i].get())
        {
            const int n = static_cast<int>(i) + 1;
            // Rage lights the whole row; otherwise the first `streak` heads are lit. Without a
            // sniper they all take the off colour.
            head->SetColor(present && (rage || n <= streak) ? headOnColor : headOffColor);
        }
    }
    // The ping marks the newest lit head, so it needs a streak from 1 to the number of heads. This
    // test also keeps the index streak - 1 within the vector.
    if (!present || rage || streak < 1 || static_cast<std::size_t>(streak) > heads.size())
    {
        return;
    }
    if (UI::Image* pinged = heads[static_cast<std::size_t>(streak - 1)].get())
    {
        // Finishing the earlier ping puts its head back at scale 1, so quick headshots can't leave
        // a head enlarged.
        lastTweenSeq.Complete();
        Engine::Transform& t = *pinged->transform();
        Tween::Sequence& ping = Tween::NewSequence();
        ping.Append(
            headshotTween.ApplySettings(Tween::DoScale(t, kPingScale, headshotTween.duration)));
        ping.Append(headshotTween.ApplySettings(Tween::DoScale(t, 1.0f, headshotTween.duration)));
        ping.SetTarget(pinged);
        lastTweenSeq = ping;
    }
}

void HUDRage::Update()
{
    if (!SniperPresent())
    {
        return;
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // This runs before the change tests, so a chapter without rage mode gets no streak sounds,
    // rage sounds or rage music from here.
    if (!chapter || !chapter->allowRageMode)
    {
        for (const auto& head : heads)
        {
            if (head)
            {
                HudParts::SetActive(head->gameObject(), false);
            }
        }
        return;
    }
    const bool rage = InRage();
    // A change of rage takes the whole frame. The return leaves lastCount alone, so a streak that
    // changed at the same moment is still noticed on the next Update.
    if (rage != wasRage)
    {
        UpdateView();
        wasRage = rage;
        GameFlow::RunEffects* effects = GameFlow::RunEffects::Source();
        PlaySound(rage ? sfxRageActive : sfxRageCompleted);
        if (effects != nullptr)
        {
            if (rage)
            {
                effects->PlayMusicFastTransition(kRageMusicTransitionSeconds,
                                                 GameFlow::MusicTag::Rage);
            }
            else
            {
                effects->StopMusic(kRageMusicFadeSeconds);
            }
        }
        return;
    }
    // Compares totals, so several kills between two updates give one hit sound.
    if (rage && Kills() != lastKills)
    {
        PlaySound(sfxRageHit);
        lastKills = Kills();
    }
    const int streak = Run().rageHeadshotStreak;
    if (streak != lastCount)
    {
        UpdateView();
        lastCount = streak;
        // The heads and bar follow the streak in rage too, but its sounds are kept for the
        // build-up.
        if (!rage)
        {
            PlayStreakSound(streak);
        }
    }
}

float HUDRage::RageUpPitch(int streak) const
{
    const int requirement = Requirement();
    // With pitchUp 0.5 and a requirement of 4, a streak of 2 gives 1.25 and a streak of 4 gives
    // 1.5. The result isn't clamped, so longer streaks go higher.
    return 1.0f + (requirement > 0 ? static_cast<float>(streak) / requirement : 0.0f) * pitchUp;
}

void HUDRage::PlayStreakSound(int streak) const
{
    // A streak that fell to zero was broken, so it gets the reset sound instead of a rising one.
    if (streak <= 0)
    {
        PlaySound(sfxRageReset);
        return;
    }
    if (!rageUpPitch)
    {
        PlaySound(sfxRageUp);
        return;
    }
    // The pitched variant goes through the audio controller because it needs its own pitch, which
    // PlaySound doesn't take. If the clip or controller is absent the step is silent; sfxRageUp
    // isn't used in its place.
    const Audio::Clip* clip =
        sfxRageUpPitched.empty() ? nullptr : Audio::Clip::Load(sfxRageUpPitched);
    AudioController* audio = AudioController::Find();
    if (clip != nullptr && audio != nullptr)
    {
        audio->PlayAt(audio->dubBus, clip, glm::vec3(0.0f), 0, kPitchedMaxDistance, 1,
                      RageUpPitch(streak), false, kPitchedPriority);
    }
}

}  // namespace FE
