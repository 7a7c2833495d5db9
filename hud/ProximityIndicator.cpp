/*
 * Turns a distance written from outside into a warning: below the threshold the arrow's colour
 * swings between its base and bright colours, and the moment of entering sets off one flash of
 * each particle system and the cue. Once the distance is no longer below it, the last colour fades
 * to the base colour over _offSpeed seconds. Update runs both phases on shared state, _colorLoc
 * for the swing and _inRange for whether the flash has gone off, so distance must be set before
 * Update reads it.
 */
#include "hud/ProximityIndicator.h"

#include <algorithm>

#include "effects/AudioController.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/particles/ParticleSystem.h"

namespace FE
{
namespace
{
constexpr std::string_view kParts[] = {"arrowImage", "flashBack", "flashMid", "flashFront"};
constexpr int kCuePriority = 128;
}  // namespace

// Copies the authored values and the part paths but no handles or running state, so the copy finds
// its own arrow and flashes in Awake and starts with its pulse at rest.
ProximityIndicator::ProximityIndicator(const ProximityIndicator& other)
    : Engine::Component(other),
      arrowBaseColor(other.arrowBaseColor),
      arrowBrightColor(other.arrowBrightColor),
      alertCue(other.alertCue),
      ease(other.ease),
      slowSpeed(other.slowSpeed),
      fastSpeed(other.fastSpeed),
      proximityThreshold(other.proximityThreshold),
      paths_(other.paths_)
{
}

bool ProximityIndicator::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "arrowBaseColor" || key == "arrowBrightColor")
    {
        return ReadVector4(value, key == "arrowBaseColor" ? arrowBaseColor : arrowBrightColor);
    }
    if (key == "proximityThreshold")
    {
        return ReadNonNegative(value, proximityThreshold);
    }
    if (key == "alertCue")
    {
        alertCue = std::string(value);
        return true;
    }
    return paths_.Keep(kParts, key, value);
}

void ProximityIndicator::Awake()
{
    paths_.Find(*this, "arrowImage", arrowImage);
    paths_.Find(*this, "flashBack", flashBack);
    paths_.Find(*this, "flashMid", flashMid);
    paths_.Find(*this, "flashFront", flashFront);
}

void ProximityIndicator::OnEnable()
{
    for (const auto* flash : {&flashBack, &flashMid, &flashFront})
    {
        if (Particles::ParticleSystem* p = flash->get())
        {
            p->Stop();
            p->Clear();
        }
    }
    _inRange = false;
}

void ProximityIndicator::DoFlash()
{
    for (const auto* flash : {&flashBack, &flashMid, &flashFront})
    {
        if (Particles::ParticleSystem* p = flash->get())
        {
            p->Stop();
            p->Clear();
            p->Emit(1);
        }
    }
    if (!alertCue.empty())
    {
        if (AudioController* audio = AudioController::Find())
        {
            audio->PlayDubClip(Audio::Clip::Load(alertCue), kCuePriority);
        }
    }
}

void ProximityIndicator::SetArrow(float t)
{
    if (UI::Image* arrow = arrowImage.get())
    {
        arrow->SetColor(glm::mix(arrowBaseColor, arrowBrightColor, t));
    }
}

void ProximityIndicator::Update()
{
    _proximity = 0;
    if (distance < proximityThreshold && proximityThreshold > 0)
    {
        const float p = (proximityThreshold - distance) / proximityThreshold;
        _proximity = p;
        if (p > 0)
        {
            // A step per frame, not per second: the pulse quickens with the frame rate too.
            const float step = glm::mix(slowSpeed, fastSpeed, p);
            if (!_inRange)
            {
                _inRange = true;
                DoFlash();
            }
            // The colour bounces between 0 and 1, turning round at whichever end it is clamped to.
            // With a step of 0.5 it runs 0.5, 1, 0.5, 0 and rises again.
            if (_dirUp)
            {
                _colorLoc = std::min(_colorLoc + step, 1.0f);
                _dirUp = _colorLoc < 1.0f;
            }
            else
            {
                _colorLoc = std::max(_colorLoc - step, 0.0f);
                _dirUp = _colorLoc <= 0.0f;
            }
            SetArrow(ease.Evaluate(_colorLoc));
            // Refilled on every frame in range, so the fade starts at full length from the colour
            // of the last such frame.
            _offCounter = _offSpeed;
            _colorOffLoc = _colorLoc;
            return;
        }
    }
    if (_colorLoc > 0)
    {
        _offCounter -= Engine::Time::deltaTime();
        if (_offCounter > 0)
        {
            // With 0.8 as the last colour and 0.1 of 0.2 seconds left, the arrow stands at 0.4.
            SetArrow(glm::mix(0.0f, _colorOffLoc, _offCounter / _offSpeed));
        }
        else
        {
            SetArrow(0);
            _colorLoc = 0;
            _offCounter = 0;
            // Cleared at the end of the fade, so a threat that returns during the fade resumes the
            // pulse without a second flash or cue.
            _inRange = false;
        }
    }
}

}  // namespace FE
