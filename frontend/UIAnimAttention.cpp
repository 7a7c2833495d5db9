/*
 * Builds the runs of three eye-catching interface animations on top of UIAnimBase. Each
 * DoAnimation calls BeginRun, which replaces the old sequence and draws a duration, then inserts
 * its parts at initialDelay, then calls EndRun, which hooks up the end of the run. Curve-driven
 * looks are a single 0 to 1 tween that hands its progress to an Update method, while punches,
 * shakes and the sheen's move are ready-made transform tweens. After a run the base asks
 * CompleteRun, and false there ends a loop.
 */
#include "frontend/UIAnimAttention.h"

#include <array>

#include "foundation/Debug.h"
#include "frontend/SceneRefs.h"
#include "platform/engine/PropertyText.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweener.h"

namespace Ostrel::UIAnim
{
namespace
{
void SetScaleXY(Engine::Transform& t, glm::vec2 s)
{
    t.SetLocalScale(glm::vec3(s, 0));
}

// A value tween 0 to 1 over the run calling `update` on the component while it lives.
template <class A>
void InsertValue(A& anim, Tween::Sequence& seq, float duration, void (A::*update)(float))
{
    // The tween may outlive the component, so the callback holds a handle and looks it up on each
    // tick; a captured raw pointer could dangle.
    const Engine::Handle<A> self(&anim);
    auto& tween = Tween::Value(0, 1, duration,
                               [self, update](float p)
                               {
                                   if (A* a = self.get())
                                   {
                                       (a->*update)(p);
                                   }
                               });
    // The ease bends the progress itself, so `update` receives eased values. An overshooting ease
    // such as OutBack can push p past 1, and the curves are then read outside 0 to 1.
    anim.ApplyEase(tween);
    seq.Insert(anim.initialDelay, tween);
}

// The scale part the bounce and the flash share: a curve by `UpdateScale`, or the scale shake
// (by the punch ranges for the punch type).
template <class A>
void InsertScalePart(A& anim, Tween::Sequence& seq, float duration, UI::RectTransform* transform)
{
    // Constrain and Seperate both go through UpdateScale, which picks its curves by scaleType on
    // each tick. Punch and Shake leave the switch and are built below.
    switch (anim.scaleType)
    {
        case ScaleType::Constrain:
        case ScaleType::Seperate:
            InsertValue(anim, seq, duration, &A::UpdateScale);
            return;
        case ScaleType::Punch:
        case ScaleType::Shake:
            break;
    }
    // The curve path needs no such test, as UpdateScale looks the transform up itself. The shake
    // tween takes a reference, so without a rect transform the scale part is left out and the rest
    // of the run still plays.
    if (transform == nullptr)
    {
        return;
    }
    const bool punch = anim.scaleType == ScaleType::Punch;
    // The ranges are drawn while the run is being built, so the strength can differ from one loop
    // to the next but stays fixed within a run.
    const glm::vec3 strength =
        punch ? glm::vec3(anim.scalePunchSettings.punchX(), anim.scalePunchSettings.punchY(), 0)
              : anim.scaleShakeSettings.shakeVectorXY();
    const int vibrato =
        punch ? anim.scalePunchSettings.vibrato() : anim.scaleShakeSettings.vibrato();
    const float randomness =
        punch ? anim.scalePunchSettings.elasticity() : anim.scaleShakeSettings.randomness();
    // A punch passes true for the last argument whatever the settings say; a shake follows its own
    // fade flag.
    auto& shake = Tween::DoShakeScale(*transform->transform(), duration, strength, vibrato,
                                      randomness, punch || anim.scaleShakeSettings.fade);
    anim.ApplyEase(shake);
    seq.Insert(anim.initialDelay, shake);
}

bool ReadScaleType(std::string_view text, ScaleType& out)
{
    // The index of a name is cast to ScaleType, so the list must keep the order of the enum's
    // values: "Punch" sits at 2 and becomes value 2. The match is exact, including the spelling
    // "Seperate", and an unknown name leaves `out` as it was.
    static constexpr std::array<std::string_view, 4> kNames = {"Constrain", "Seperate", "Punch",
                                                                "Shake"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
    {
        if (kNames[i] == text)
        {
            out = static_cast<ScaleType>(i);
            return true;
        }
    }
    return false;
}

bool ReadGradientEnd(std::string_view key, std::string_view value, UI::Gradient& gradient)
{
    if (key != "colorFrom" && key != "colorTo")
    {
        return false;
    }
    glm::vec4 c;
    if (!Engine::PropertyText::ReadVector4(value, c))
    {
        return false;
    }
    // Both ends are sampled before one is replaced, so colorFrom and colorTo can arrive in either
    // order without undoing each other. The gradient is rebuilt from these two colours alone, so a
    // shape between them is not kept.
    UI::Color from = gradient.Evaluate(0);
    UI::Color to = gradient.Evaluate(1);
    (key == "colorFrom" ? from : to) = c;
    gradient = UI::Gradient(from, to);
    return true;
}
}  // namespace

// ---- bounce and wobble -----------------------------------------------------------------------

void UIAnimBounceWobble::Awake()
{
    _transform = GetComponent<UI::RectTransform>();
    // Taken once here and not per run: UpdateBounce adds its offset to this fixed point, so
    // repeated or interrupted bounces do not drift. A bounce on an object moved after Awake brings
    // it back near this point.
    _start_position = transform()->localPosition();
}

void UIAnimBounceWobble::OnEnable()
{
    // A Called animation waits for an explicit call even when playOnStart is set.
    if (animType != AnimType::Called && playOnStart)
    {
        DoAnimation();
    }
}

void UIAnimBounceWobble::DoAnimation()
{
    const float d = BeginRun();
    // BeginRun has just stored a new sequence, so the pointer is not null. Before that call it
    // could be null or still name the previous run.
    Tween::Sequence& seq = *sequence();
    UI::RectTransform* rect = _transform.get();
    if (useScale)
    {
        InsertScalePart(*this, seq, d, rect);
    }
    if (useWobble)
    {
        switch (wobbleType)
        {
            case WobbleType::Curve:
                InsertValue(*this, seq, d, &UIAnimBounceWobble::UpdateRotation);
                break;
            case WobbleType::Bounce:
                InsertValue(*this, seq, d, &UIAnimBounceWobble::UpdateBounce);
                break;
            case WobbleType::Punch:
                // Punch and shake are tied to the transform when the run is built, unlike the
                // curve types, which look it up on each tick.
                if (rect != nullptr)
                {
                    auto& punch = Tween::DoPunchRotation(*rect->transform(),
                                                         glm::vec3(0, 0, punchSettings.punchZ()),
                                                         d, punchSettings.vibrato(), 1);
                    ApplyEase(punch);
                    seq.Insert(initialDelay, punch);
                }
                break;
            case WobbleType::Shake:
                if (rect != nullptr)
                {
                    // This shakes the position, with shakeSettings; a shake of the size comes from
                    // the scale part and has its own scaleShakeSettings.
                    auto& shake = Tween::DoShakePosition(
                        *rect->transform(), d, shakeSettings.shakeVectorXY(),
                        shakeSettings.vibrato(), shakeSettings.randomness(), shakeSettings.fade);
                    ApplyEase(shake);
                    seq.Insert(initialDelay, shake);
                }
                break;
        }
    }
    // Hooks the end of the sequence. Without it the complete event would not fire and a loop would
    // end after one run.
    EndRun(d);
}

void UIAnimBounceWobble::UpdateScale(float p)
{
    if (UI::RectTransform* rect = _transform.get())
    {
        // The scale is absolute, not a factor on the object's own, so a scale set in the layout is
        // replaced. The default curves give 1 at p = 0, 2 at p = 0.5 and 1 at p = 1.
        SetScaleXY(*rect->transform(), scaleType == ScaleType::Constrain
                                           ? glm::vec2(xyCurve.Evaluate(p))
                                           : glm::vec2(xCurve.Evaluate(p), yCurve.Evaluate(p)));
    }
}

void UIAnimBounceWobble::UpdateRotation(float p)
{
    if (UI::RectTransform* rect = _transform.get())
    {
        // The angles are read back first so that x and y keep their values. With the defaults, p =
        // 1 gives a curve value of 1 times the multiplier 5, so z becomes 5.
        glm::vec3 euler = rect->transform()->localEulerAngles();
        euler.z = wobbleCurve.Evaluate(p) * wobbleMultiplier;
        rect->transform()->SetLocalEulerAngles(euler);
    }
}

void UIAnimBounceWobble::UpdateBounce(float p)
{
    if (UI::RectTransform* rect = _transform.get())
    {
        // With the default curves and a multiplier of 5, x and y are each offset by 5 at p = 0, 10
        // at p = 0.5 and 5 at p = 1.
        rect->transform()->SetLocalPosition(
            _start_position + glm::vec3(bouncePosX.Evaluate(p) * bounceMultiplier,
                                        bouncePosY.Evaluate(p) * bounceMultiplier, 0));
    }
}

bool UIAnimBounceWobble::CompleteRun()
{
    UI::RectTransform* rect = _transform.get();
    if (rect == nullptr)
    {
        return false;
    }
    if (useWobble && wobbleType == WobbleType::Punch)
    {
        glm::vec3 euler = rect->transform()->localEulerAngles();
        // Clears any tilt the punch left behind, so the next loop starts level.
        euler.z = 0;
        rect->transform()->SetLocalEulerAngles(euler);
    }
    return true;
}

bool UIAnimBounceWobble::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFinite;
    using Engine::PropertyText::ReadFlag;
    if (key == "useScale")
    {
        return ReadFlag(value, useScale);
    }
    if (key == "useWobble")
    {
        return ReadFlag(value, useWobble);
    }
    if (key == "scaleType")
    {
        return ReadScaleType(value, scaleType);
    }
    if (key == "wobbleType")
    {
        // Kept in the order of WobbleType's values, because the index is cast: "Shake" becomes
        // value 3.
        static constexpr std::array<std::string_view, 4> kNames = {"Curve", "Bounce", "Punch",
                                                                    "Shake"};
        for (std::size_t i = 0; i < kNames.size(); ++i)
        {
            if (kNames[i] == value)
            {
                wobbleType = static_cast<WobbleType>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "wobbleMultiplier")
    {
        return ReadFinite(value, wobbleMultiplier);
    }
    if (key == "bounceMultiplier")
    {
        return ReadFinite(value, bounceMultiplier);
    }
    return UIAnimBase::SetSceneProperty(key, value);
}

// ---- flash -----------------------------------------------------------------------------------

UIAnimFlash::UIAnimFlash(const UIAnimFlash& other)
    : UIAnimBase(other),
      sample_color(other.sample_color),
      scaleType(other.scaleType),
      useScale(other.useScale),
      xCurve(other.xCurve),
      yCurve(other.yCurve),
      xyCurve(other.xyCurve),
      scaleMultiplier(other.scaleMultiplier),
      scaleShakeSettings(other.scaleShakeSettings),
      scalePunchSettings(other.scalePunchSettings),
      isCanvasGroup(other.isCanvasGroup),
      isTextElement(other.isTextElement),
      colorGradient(other.colorGradient.Clone()),
      faderCurve(other.faderCurve)
{
}

bool UIAnimFlash::FindTarget()
{
    // All three are cleared first because ApplyStartLook goes by which handle is set, not by the
    // flags. A handle left over from earlier flags could take the look meant for the current
    // target.
    _fader = nullptr;
    _text = nullptr;
    _image = nullptr;
    // isCanvasGroup wins when both flags are set. HasTarget and DoAnimation test the flags in the
    // same order and have to stay in step with this.
    if (isCanvasGroup)
    {
        _fader = GetComponent<UI::CanvasGroup>();
    }
    else if (isTextElement)
    {
        _text = GetComponent<UI::Text>();
    }
    else
    {
        _image = GetComponent<UI::Image>();
    }
    return HasTarget();
}

bool UIAnimFlash::HasTarget() const
{
    return isCanvasGroup ? static_cast<bool>(_fader)
                         : (isTextElement ? static_cast<bool>(_text) : static_cast<bool>(_image));
}

// Puts the target in its first colour or alpha before a tween ticks, so the old look does not stay
// visible through initialDelay.
void UIAnimFlash::ApplyStartLook(bool logAlpha)
{
    if (UI::CanvasGroup* fader = _fader.get())
    {
        fader->alpha = faderCurve.Evaluate(0);
        if (logAlpha)
        {
            Kv4::Debug::Logf(". ------   {0}", fader->alpha);
        }
    }
    else if (UI::Text* text = _text.get())
    {
        text->SetColor(colorGradient.Evaluate(0));
    }
    else if (UI::Image* image = _image.get())
    {
        image->SetColor(colorGradient.Evaluate(0));
    }
}

void UIAnimFlash::ForceSetup()
{
    // Runs on Awake and again on each enable, so flags or components changed in between are picked
    // up.
    _transform = GetComponent<UI::RectTransform>();
    FindTarget();
    ApplyStartLook(false);
}

void UIAnimFlash::OnEnable()
{
    ForceSetup();
    if (animType != AnimType::Called && playOnStart)
    {
        DoAnimation();
    }
}

void UIAnimFlash::DoAnimation()
{
    // A missing target is searched for once more, as it may have been added since the last setup.
    // If there is still none, the return comes before BeginRun, so no event fires and a sequence
    // already held is not killed.
    if (!HasTarget())
    {
        if (!FindTarget())
        {
            return;
        }
        // A target found this late missed the start look in ForceSetup, so a Once run applies it
        // now, with the alpha logged for a canvas group.
        if (animType == AnimType::Once)
        {
            ApplyStartLook(true);
        }
    }
    const float d = BeginRun();
    Tween::Sequence& seq = *sequence();
    if (isCanvasGroup)
    {
        InsertValue(*this, seq, d, &UIAnimFlash::UpdateFader);
    }
    else if (isTextElement)
    {
        InsertValue(*this, seq, d, &UIAnimFlash::UpdateTextColor);
    }
    else
    {
        InsertValue(*this, seq, d, &UIAnimFlash::UpdateColor);
    }
    if (useScale)
    {
        InsertScalePart(*this, seq, d, _transform.get());
    }
    EndRun(d);
}

void UIAnimFlash::UpdateScale(float p)
{
    if (UI::RectTransform* rect = _transform.get())
    {
        const glm::vec2 s = scaleType == ScaleType::Constrain
                                ? glm::vec2(xyCurve.Evaluate(p))
                                : glm::vec2(xCurve.Evaluate(p), yCurve.Evaluate(p));
        // scaleMultiplier acts on the curve scales; punch and shake do not pass through here. With
        // the default curves and multiplier the scale grows from 0 at p = 0 to 1 at p = 1.
        SetScaleXY(*rect->transform(), s * scaleMultiplier);
    }
}

void UIAnimFlash::UpdateColor(float p)
{
    if (UI::Image* image = _image.get())
    {
        image->SetColor(colorGradient.Evaluate(p));
    }
}

void UIAnimFlash::UpdateTextColor(float p)
{
    if (UI::Text* text = _text.get())
    {
        text->SetColor(colorGradient.Evaluate(p));
    }
}

void UIAnimFlash::UpdateFader(float p)
{
    if (UI::CanvasGroup* fader = _fader.get())
    {
        fader->alpha = faderCurve.Evaluate(p);
    }
}

bool UIAnimFlash::CompleteRun()
{
    // The transform counts even with useScale off, so a looping flash on an object without one
    // ends after its first run.
    return _transform && HasTarget();
}

bool UIAnimFlash::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFlag;
    if (key == "isCanvasGroup")
    {
        return ReadFlag(value, isCanvasGroup);
    }
    if (key == "isTextElement")
    {
        return ReadFlag(value, isTextElement);
    }
    if (key == "useScale")
    {
        return ReadFlag(value, useScale);
    }
    if (key == "scaleType")
    {
        return ReadScaleType(value, scaleType);
    }
    if (ReadGradientEnd(key, value, colorGradient))
    {
        return true;
    }
    if (key == "faderFrom" || key == "faderTo")
    {
        // The fader curve stays a smooth step, between the two values given.
        float v = 0;
        if (!Engine::PropertyText::ReadFinite(value, v))
        {
            return false;
        }
        // The end not named by the key is read back from the present curve. From the default 0 to
        // 1, faderFrom = 0.3 gives 0.3 to 1, and faderTo = 0.8 after it gives 0.3 to 0.8; the
        // reverse order ends the same.
        const float from = key == "faderFrom" ? v : faderCurve.Evaluate(0);
        const float to = key == "faderTo" ? v : faderCurve.Evaluate(1);
        faderCurve = Tween::Curve::EaseInOut(0, from, 1, to);
        return true;
    }
    return UIAnimBase::SetSceneProperty(key, value);
}

// ---- sheen -----------------------------------------------------------------------------------

UIAnimSheen::UIAnimSheen(const UIAnimSheen& other)
    : UIAnimBase(other),
      sheen(other.sheen),
      locatorStart(other.locatorStart),
      locatorEnd(other.locatorEnd),
      colorGradient(other.colorGradient.Clone())
{
    // The child names go along so that the copy's Awake can resolve them. _sheenTransform is left
    // empty, as Reset derives it from the sheen.
    for (std::size_t i = 0; i < 3; ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UIAnimSheen::RemapReferences(const Engine::CloneMap& map)
{
    // The copied handles still name the source's objects, and the map swaps them for their
    // counterparts in the clone. _sheenTransform needs no entry because it is looked up again in
    // Reset.
    sheen = map.Remap(sheen);
    locatorStart = map.Remap(locatorStart);
    locatorEnd = map.Remap(locatorEnd);
}

void UIAnimSheen::Awake()
{
    FE::ResolveRef(*this, paths_[0], sheen);
    FE::ResolveRef(*this, paths_[1], locatorStart);
    FE::ResolveRef(*this, paths_[2], locatorEnd);
    // Has to follow the three lookups, since Reset takes the transform from the resolved sheen and
    // the position from the start locator.
    Reset();
}

void UIAnimSheen::PlaceAtStart()
{
    UI::RectTransform* t = _sheenTransform.get();
    if (t != nullptr && locatorStart)
    {
        // Local positions are copied as they are, so the sheen and both locators need to share the
        // same parent space. A missing locator skips the move but not the colour below.
        t->transform()->SetLocalPosition(locatorStart->transform()->localPosition());
    }
    if (UI::Image* image = sheen.get())
    {
        image->SetColor(colorGradient.Evaluate(0));
    }
}

void UIAnimSheen::Reset()
{
    UI::Image* image = sheen.get();
    _sheenTransform = image != nullptr ? image->GetComponent<UI::RectTransform>() : nullptr;
    PlaceAtStart();
}

void UIAnimSheen::OnEnable()
{
    // playOnStart is not consulted here; Called is what holds the sweep back.
    if (animType != AnimType::Called)
    {
        DoAnimation();
    }
}

void UIAnimSheen::DoAnimation()
{
    // Each loop has to go back to the start locator, because the previous sweep left the sheen at
    // the end one.
    PlaceAtStart();
    const float d = BeginRun();
    Tween::Sequence& seq = *sequence();
    if (UI::RectTransform* t = _sheenTransform.get(); t != nullptr && locatorEnd)
    {
        // The end position is read once per run, so moving the locator takes effect from the next
        // sweep.
        auto& move = Tween::DoLocalMove(*t->transform(), locatorEnd->transform()->localPosition(), d);
        ApplyEase(move);
        seq.Insert(initialDelay, move);
    }
    InsertValue(*this, seq, d, &UIAnimSheen::UpdateColor);
    EndRun(d);
}

void UIAnimSheen::UpdateColor(float p)
{
    if (UI::Image* image = sheen.get())
    {
        image->SetColor(colorGradient.Evaluate(p));
    }
}

bool UIAnimSheen::CompleteRun()
{
    // A loop goes on only while both the image and its transform are there; the locators are not
    // required.
    return sheen && _sheenTransform;
}

bool UIAnimSheen::SetSceneProperty(std::string_view key, std::string_view value)
{
    // The order matches the indices that Awake resolves from paths_: 0 for the sheen, 1 for the
    // start and 2 for the end.
    static constexpr std::array<std::string_view, 3> kKeys = {"sheen", "locatorStart",
                                                              "locatorEnd"};
    if (GameFlow::SetChildName(kKeys, paths_, key, value))
    {
        return true;
    }
    if (ReadGradientEnd(key, value, colorGradient))
    {
        return true;
    }
    return UIAnimBase::SetSceneProperty(key, value);
}

}  // namespace Ostrel::UIAnim
