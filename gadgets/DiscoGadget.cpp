/*
 * The gadget's half is a countdown: StartDisco fills it and takes the targets, PlayUpdate drains
 * it while handing out dances, and the first update that finds it empty signs off through Leave.
 * The lights' half is a chain: DiscoPartyVFX tweens one fade value and passes it to its lights,
 * and each light mixes that value into its colour on the frame loop. The halves do not call each
 * other; the gadget only tells the level HUD to show or hide the disco.
 */
#include "gadgets/DiscoGadget.h"

#include <cmath>

#include "data/AreaEffectDef.h"
#include "data/GadgetData.h"
#include "enemies/Thief.h"
#include "game/InRunServices.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/render/Lighting.h"
#include "platform/tween/Tweener.h"

namespace
{
// Subtracting the floor keeps negative input in range too: 1.25 gives 0.25 and -0.25 gives 0.75.
float Wrap01(float v)
{
    return v - std::floor(v);
}

void SetHudDisco(bool show)
{
    if (GameFlow::LevelHud* hud = GameFlow::LevelHud::Source())
    {
        show ? hud->ShowDisco() : hud->HideDisco();
    }
}
}  // namespace

// ---- the disco --------------------------------------------------------------------------

DiscoGadget& DiscoGadget::FindOrCreate()
{
    static DiscoGadget instance;
    return instance;
}

// A start while the disco runs swaps the data and sets the clock anew, but keeps the first start's
// targets and tells the HUD nothing. With 2 seconds left and a duration of 10 the clock goes to
// 10, not 12.
void DiscoGadget::StartDisco(std::shared_ptr<const DiscoGadgetData> gadgetData)
{
    _gadgetData = std::move(gadgetData);
    if (!running())
    {
        // After ResetDisco the clock is 0 but the object stays registered until its next update,
        // so a start in between must not register it twice.
        if (!_registered)
        {
            GameStateManager::RegisterPlayUpdateable(this);
            _registered = true;
        }
        std::vector<Thief*> zombies;
        Pawn::Get<Thief>(zombies);
        targets.assign(zombies.begin(), zombies.end());
        SetHudDisco(true);
    }
    // Set last, because running() above has to see the old value. Without data the clock is 0 and
    // the next update leaves.
    _remainingBoogeTime = _gadgetData ? _gadgetData->duration() : 0.0f;
}

void DiscoGadget::Leave()
{
    SetHudDisco(false);
    if (_registered)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        _registered = false;
    }
}

// The clock is tested before it is reduced, so the update that drains it still returns through the
// quiet time and the following one calls Leave. ResetDisco relies on this: it only zeroes the
// clock, and the HUD is told on the next update.
void DiscoGadget::PlayUpdate(float deltaTime)
{
    if (_remainingBoogeTime <= 0)
    {
        Leave();
        return;
    }
    _remainingBoogeTime -= deltaTime;
    // With 0.6 left and a step of 0.2 the clock reads 0.4, inside the quiet time, so no dance
    // starts.
    if (_remainingBoogeTime <= kQuietTime)
    {
        return;
    }
    const float minRotation =
        _gadgetData ? _gadgetData->minDanceRotation() : DiscoGadgetData::DEFAULT_MIN_ROTATION;
    const float maxRotation =
        _gadgetData ? _gadgetData->maxDanceRotation() : DiscoGadgetData::DEFAULT_MAX_ROTATION;
    // The whole list is tried on every update, so a target that was busy at the start can still
    // join later.
    for (const auto& handle : targets)
    {
        Thief* zombie = handle.get();
        if (zombie == nullptr || !zombie->inGame() || !zombie->canDance ||
            zombie->isBoogieing() || zombie->isEatingBrain())
        {
            continue;
        }
        AreaEffectInstance dance;
        dance.type = AreaEffectType::Boogie;
        // The dance gets what is left of the disco, not its full duration: joining with 3 seconds
        // left gives a 3 second effect.
        dance.remainingTime = _remainingBoogeTime;
        float rotation = Engine::Random::Range(minRotation, maxRotation);
        // An even chance turns the other way: a range of 30 to 60 also yields -30 to -60.
        if (Engine::Random::value() <= 0.5f)
        {
            rotation = -rotation;
        }
        zombie->StartBoogie(rotation);
        zombie->effects.push_back(dance);
    }
}

// ---- one light --------------------------------------------------------------------------

bool DiscoPartyLightVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "projector")
    {
        projectorPath_ = std::string(value);
        return true;
    }
    if (key == "colors")
    {
        std::vector<UI::Gradient::ColorKey> keys;
        std::vector<glm::vec4> colors;
        std::size_t start = 0;
        while (start <= value.size())
        {
            // With no further ';' find returns npos, which the minimum cuts to the end of the
            // text; start then becomes size + 1 and ends the loop. A trailing ';' leaves start
            // equal to size, so one more, empty entry is read.
            const std::size_t end = std::min(value.find(';', start), value.size());
            glm::vec4 c{1.0f};
            // One unreadable entry refuses the whole property and leaves colorLoop as it was.
            if (!Engine::PropertyText::ReadVector4(value.substr(start, end - start), c))
            {
                return false;
            }
            colors.push_back(c);
            start = end + 1;
        }
        for (std::size_t i = 0; i < colors.size(); ++i)
        {
            // Three colours land at 0, 0.5 and 1; a single one goes to 0, which avoids dividing by
            // zero.
            const float t = colors.size() > 1 ? static_cast<float>(i) / (colors.size() - 1) : 0.0f;
            keys.push_back({colors[i], t});
        }
        colorLoop = UI::Gradient();
        colorLoop.SetKeys(std::move(keys), {});
        return true;
    }
    const std::pair<std::string_view, float*> numbers[] = {
        {"colorSpeed", &colorSpeed},           {"scaleSpeed", &scaleSpeed},
        {"scaleBase", &scaleBase},             {"scaleMultiplier", &scaleMultiplier},
        {"rotationSpeed", &rotationSpeed},
    };
    for (const auto& [name, field] : numbers)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadFinite(value, *field);
        }
    }
    return false;
}

void DiscoPartyLightVFX::Awake()
{
    // A projector assigned beforehand wins over the path.
    if (!projector)
    {
        const Engine::Transform* t =
            projectorPath_.empty() ? transform() : transform()->Find(projectorPath_);
        projector = t != nullptr ? t->gameObject()->GetComponent<Render::Projector>() : nullptr;
    }
}

void DiscoPartyLightVFX::RemapReferences(const Engine::CloneMap& map)
{
    // The copied handle names the source's projector; the map exchanges it for the clone's, so
    // that a cloned light does not drive the original's disc.
    projector = map.Remap(projector);
}

// A fade of 1 also stops Update, so a fully faded light neither turns nor advances its colour; a
// lower value sets it going again.
void DiscoPartyLightVFX::SetFade(float v)
{
    fadePos = v;
    isPlaying = v < 1.0f;
}

void DiscoPartyLightVFX::Update()
{
    if (!isPlaying)
    {
        return;
    }
    Engine::Transform* t = transform();
    t->SetLocalEulerAngles(t->localEulerAngles() + glm::vec3(0.0f, rotationSpeed, 0.0f));
    Render::Projector* p = projector.get();
    if (p == nullptr)
    {
        return;
    }
    colorPos = Wrap01(colorPos + colorSpeed);
    const glm::vec4 c = colorLoop.Evaluate(colorPos);
    const glm::vec4 black{0.0f, 0.0f, 0.0f, c.a};
    // Moves the colour towards black but keeps its alpha: a red of 0.8 at fade 0.25 becomes 0.6.
    p->material->SetColor(c + (black - c) * fadePos);
    scalePos = Wrap01(scalePos + scaleSpeed);
    // With base 10, multiplier 3 and a curve value of 0.5 the size is 11.5.
    p->orthographicSize = scaleBase + scalePulse.Evaluate(scalePos) * scaleMultiplier;
}

// ---- the light set ----------------------------------------------------------------------

bool DiscoPartyVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, float*> numbers[] = {
        {"showDuration", &lightsShow.duration},
        {"showDelay", &lightsShow.delay},
        {"hideDuration", &lightsHide.duration},
        {"hideDelay", &lightsHide.delay},
    };
    for (const auto& [name, field] : numbers)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    return false;
}

void DiscoPartyVFX::Awake()
{
    if (lights.empty())
    {
        std::vector<DiscoPartyLightVFX*> found;
        gameObject()->GetComponentsInChildren<DiscoPartyLightVFX>(found, true);
        lights.assign(found.begin(), found.end());
    }
    SetLightsActive(false);
    SetLightsFade(1.0f);
}

void DiscoPartyVFX::SetLightsActive(bool v)
{
    for (const auto& handle : lights)
    {
        if (DiscoPartyLightVFX* light = handle.get())
        {
            light->gameObject()->SetActive(v);
        }
    }
}

void DiscoPartyVFX::SetLightsFade(float v)
{
    for (const auto& handle : lights)
    {
        if (DiscoPartyLightVFX* light = handle.get())
        {
            light->SetFade(v);
        }
    }
}

void DiscoPartyVFX::Show()
{
    // Faded out before they become active, so that the lights do not start at the level an earlier
    // show left; they stand still until the tween lowers the value.
    SetLightsFade(1.0f);
    SetLightsActive(true);
    Fade(1.0f, 0.0f, lightsShow, false);
}

// The lights stay active until the fade completes, since they need their Update to darken.
void DiscoPartyVFX::Hide()
{
    Fade(0.0f, 1.0f, lightsHide, true);
}

void DiscoPartyVFX::Fade(float from, float to, const TweenDef& def, bool offAtEnd)
{
    // One fade at a time: an earlier one still running would write its own values to the same
    // lights.
    lightFader.Kill();
    // The callbacks hold a handle instead of the bare pointer, so a tween that outlives the
    // component finds null and does nothing.
    const Engine::Handle<DiscoPartyVFX> self(this);
    Tween::Tweener<float>& fade = Tween::Value(from, to, def.duration,
                                               [self](float v)
                                               {
                                                   if (DiscoPartyVFX* fx = self.get())
                                                   {
                                                       fx->SetLightsFade(v);
                                                   }
                                               });
    TweenDefExtension::ApplyDef(fade, def);
    fade.SetTarget(this);
    fade.OnComplete(
        [self, offAtEnd]
        {
            DiscoPartyVFX* fx = self.get();
            if (fx == nullptr)
            {
                return;
            }
            fx->lightFader = Tween::Handle();
            if (offAtEnd)
            {
                fx->SetLightsActive(false);
            }
        });
    lightFader = fade;
}
