/*
 * Runs two marks of a run's progress: a stage pip that shows one of three icons and loads the
 * stage's picture, and a wave marker that numbers a wave, flags what it offers and crosses it out
 * when done. Both keep child paths from the scene and resolve them in Awake, so configuring comes
 * after that. Configure sets a state at once, while ShowLargeIcon and ShowCompleted animate
 * towards one. Each keeps its running tween so that a repeated call can stop the earlier one
 * first.
 */
#include "hud/ProgressMarks.h"

#include "data/MapInfo.h"
#include "data/RunHooks.h"
#include "data/TextBible.h"
#include "effects/AudioController.h"
#include "foundation/ResourceManager.h"
#include "game/EnemyServices.h"
#include "game/GameStateFlow.h"
#include "frontend/TextHelper.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
using HudParts::EnablePart;
using HudParts::SetActive;

// The same strings appear in the Awake methods, so a new part needs its key in both places.
constexpr std::string_view kPipKeys[] = {"largeIcon", "smallIcon", "pipIcon", "animRoot"};
constexpr std::string_view kMarkerKeys[] = {"waveLabel", "hasTools", "hasWheel",
                                            "completed", "dimmer",   "crossOut"};
constexpr int kCuePriority = 128;
constexpr float kDimmerShare = 0.6f;
}  // namespace

// ---- stage pip -----------------------------------------------------------------------------

bool StageProgressPip::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kPipKeys, key, value);
}

void StageProgressPip::Awake()
{
    paths_.Find(*this, "largeIcon", largeIcon);
    paths_.Find(*this, "smallIcon", smallIcon);
    paths_.Find(*this, "pipIcon", pipIcon);
    paths_.Find(*this, "animRoot", animRoot);
}

// Without map info, a picture name or a resource manager nothing is requested. Otherwise the
// sprite is set later, from the callback, and not by the time this returns.
void StageProgressPip::LoadPicture(std::string_view stageLevelName,
                                   const Engine::Handle<UI::Image>& into)
{
    const auto map = Constants::GetMapInfo(stageLevelName, false);
    if (!map || map->LoadingImage.empty() || ResourceManager::instance() == nullptr)
    {
        return;  // the icon keeps its sprite
    }
    ResourceManager::instance()->FetchAssetAsync<UI::Sprite>(
        map->LoadingImage,
        [into](UI::Sprite* picture)
        {
            // The handle is resolved only now, because the image may have gone while the picture
            // was loading. A failed load gives null and leaves the sprite alone.
            if (UI::Image* image = into.get(); image != nullptr && picture != nullptr)
            {
                image->SetSprite(picture);
            }
        },
        true);
}

// All three icons go off first, so a pip used before never shows two. An empty name means the
// plain pip; otherwise the small icon is on at once and shows its present sprite until the picture
// arrives.
void StageProgressPip::Configure(const std::string& stageLevelName)
{
    EnablePart(largeIcon, false);
    EnablePart(smallIcon, false);
    EnablePart(pipIcon, false);
    if (stageLevelName.empty())
    {
        EnablePart(pipIcon, true);
        return;
    }
    EnablePart(smallIcon, true);
    LoadPicture(stageLevelName, smallIcon);
}

void StageProgressPip::ShowLargeIcon(const std::string& stageLevelName)
{
    EnablePart(largeIcon, true);
    EnablePart(smallIcon, false);
    EnablePart(pipIcon, false);
    LoadPicture(stageLevelName, largeIcon);
    if (Engine::GameObject* root = animRoot.get())
    {
        // An earlier growth would go on writing the same scale, so it is stopped before the scale
        // returns to zero.
        grow_.Kill();
        root->transform()->SetLocalScale(glm::vec3(0.0f));
        grow_ = Tween::DoScale(*root->transform(), 1.0f, kGrowSeconds);
    }
}

// ---- wave marker ---------------------------------------------------------------------------

WaveMarker::WaveMarker(const WaveMarker& other)
    : Engine::Component(other),
      crossTween(other.crossTween),
      onCompletedCue(other.onCompletedCue),
      paths_(other.paths_)
{
}

// crossSeconds sets the length that ShowCompleted uses for both of its tweens. Any text is taken
// as the cue, and an empty one means no sound.
bool WaveMarker::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "crossSeconds")
    {
        return Engine::PropertyText::ReadNonNegative(value, crossTween.duration);
    }
    if (key == "onCompletedCue")
    {
        onCompletedCue = std::string(value);
        return true;
    }
    return paths_.Keep(kMarkerKeys, key, value);
}

// The copy constructor passes on only the settings and the paths, so a copied marker finds its own
// parts here instead of holding those of the marker it came from.
void WaveMarker::Awake()
{
    paths_.Find(*this, "waveLabel", waveLabel);
    paths_.Find(*this, "hasTools", hasTools);
    paths_.Find(*this, "hasWheel", hasWheel);
    paths_.Find(*this, "completed", completed);
    paths_.Find(*this, "dimmer", dimmer);
    paths_.Find(*this, "crossOut", crossOut);
}

void WaveMarker::OnDestroy()
{
    // The sequence writes to the cross and the dimmer, and must not run on once the marker is
    // gone.
    _seq.Kill();
}

// Looks up what the wave offers and passes it to the overload below. Without a horde, with an
// index out of range or with an empty entry, both icons are hidden but the number is still shown.
void WaveMarker::Configure(int waveIndex)
{
    const GameFlow::HordeInfo* horde = GameFlow::StateFlow::CurrentHorde();
    const Constants::ZombieWaveDef* wave = nullptr;
    if (horde != nullptr && waveIndex >= 0 &&
        static_cast<std::size_t>(waveIndex) < horde->Waves().size())
    {
        wave = horde->Waves()[static_cast<std::size_t>(waveIndex)].get();
    }
    Configure(wave != nullptr && wave->showUpgrades, wave != nullptr && wave->showWheel,
              waveIndex);
}

void WaveMarker::Configure(bool showUpgrades, bool showWheel, int waveIndex)
{
    if (UI::Text* label = waveLabel.get())
    {
        if (TextBible::instance() != nullptr)
        {
            // Indices start at 0 and labels at 1, so index 0 reads as wave 1. Without the text
            // table the bare number is used.
            FE::TextHelper::FormatEndlessText(*label, kWaveKey, waveIndex + 1);
        }
        else
        {
            label->SetText(std::to_string(waveIndex + 1));
        }
    }
    SetActive(hasTools.get(), showUpgrades);
    SetActive(hasWheel.get(), showWheel);
    const Constants::RunHorde* horde = Constants::RunHorde::Source();
    // Strictly before the current wave: at current index 3, markers 0 to 2 are completed and 3 is
    // not. Without a source none are.
    SetActive(completed.get(), horde != nullptr && waveIndex < horde->CurrentWaveIndex());
}

// Fill and dimmer are set to zero before the completed part is switched on, so it does not appear
// already crossed out.
void WaveMarker::ShowCompleted()
{
    UI::CanvasGroup* dim = dimmer.get();
    UI::Image* cross = crossOut.get();
    if (dim != nullptr)
    {
        dim->alpha = 0;
    }
    if (cross != nullptr)
    {
        cross->SetFillAmount(0);
    }
    SetActive(completed.get(), true);
    // A sequence still running from an earlier call would write the same fill and alpha as the new
    // one.
    _seq.Kill();
    Tween::Sequence& seq = Tween::NewSequence();
    if (cross != nullptr)
    {
        seq.Join(crossTween.ApplySettings(UI::DoFillAmount(*cross, 1, crossTween.duration)));
    }
    if (dim != nullptr)
    {
        // Joined, so it starts together with the cross but ends sooner: a cross of 0.5 seconds
        // gives a dimming of 0.3.
        seq.Join(UI::DoFade(*dim, 1, kDimmerShare * crossTween.duration));
    }
    seq.SetTarget(this);
    // Kept so that the next call or OnDestroy can stop it.
    _seq = seq;
    if (!onCompletedCue.empty())
    {
        if (AudioController* audio = AudioController::Find())
        {
            audio->PlayDubClip(Audio::Clip::Load(onCompletedCue), kCuePriority);
        }
    }
}

}  // namespace FE
