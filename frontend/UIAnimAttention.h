/*
 * Declares three components that share the run cycle of UIAnimBase and differ in what DoAnimation
 * inserts and what CompleteRun requires. The public fields are settings, a part of which
 * SetSceneProperty can fill from scene text. The Update methods are tween callbacks taking the
 * eased progress, and they read the fields on each tick. The private handles are looked up from
 * the object during setup.
 */
#pragma once
// The animations that draw the eye to an interface object: a scale bump with a wobble, bounce,
// rotation punch or shake; a flash of colour (image or label) or alpha (canvas group) with an
// optional scale part; and a highlight swept across between two locators.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "frontend/UIAnimBase.h"
#include "frontend/UIStyles.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"

namespace Ostrel::UIAnim
{
class UIAnimBounceWobble final : public UIAnimBase
{
public:
    bool useScale = true;
    // Constrain reads xyCurve for both axes, Seperate reads xCurve and yCurve, and Punch and Shake
    // ignore the curves and use the two settings below.
    ScaleType scaleType = ScaleType::Constrain;
    Tween::Curve xCurve = Bump();
    Tween::Curve yCurve = Bump();
    Tween::Curve xyCurve = Bump();
    ShakeSettings scaleShakeSettings;
    PunchSettings scalePunchSettings;
    bool useWobble = true;
    WobbleType wobbleType = WobbleType::Curve;
    Tween::Curve wobbleCurve = SmoothStep();
    float wobbleMultiplier = 5;
    Tween::Curve bouncePosX = Bump();
    Tween::Curve bouncePosY = Bump();
    float bounceMultiplier = 5;
    ShakeSettings shakeSettings;
    // The wobble punch draws just its z strength and vibrato from here; the x, y and elasticity
    // ranges have no effect on it.
    PunchSettings punchSettings;

    void DoAnimation() override;
    void UpdateScale(float p);
    void UpdateRotation(float p);
    void UpdateBounce(float p);

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    bool CompleteRun() override;

private:
    Engine::Handle<UI::RectTransform> _transform;
    // Rest position that bounce offsets are added to, set in Awake.
    glm::vec3 _start_position{0.0f};
};

class UIAnimFlash final : public UIAnimBase
{
public:
    UIAnimFlash() = default;
    // Leaves the target handles empty, so a copy finds the components of its own object in
    // ForceSetup.
    UIAnimFlash(const UIAnimFlash& other);

    UI::Color sample_color{1.0f};
    ScaleType scaleType = ScaleType::Constrain;
    bool useScale = true;
    Tween::Curve xCurve = SmoothStep();
    Tween::Curve yCurve = SmoothStep();
    Tween::Curve xyCurve = SmoothStep();
    float scaleMultiplier = 1;
    ShakeSettings scaleShakeSettings;
    PunchSettings scalePunchSettings;
    // Takes precedence over isTextElement; with both false the target is an image.
    bool isCanvasGroup = false;
    bool isTextElement = false;
    UI::Gradient colorGradient;
    Tween::Curve faderCurve = SmoothStep();

    // Finds the target again and applies the look at position 0.
    void ForceSetup();
    void DoAnimation() override;
    void UpdateScale(float p);
    void UpdateColor(float p);
    void UpdateTextColor(float p);
    void UpdateFader(float p);

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override { ForceSetup(); }
    void OnEnable() override;
    bool CompleteRun() override;

private:
    bool FindTarget();
    bool HasTarget() const;
    void ApplyStartLook(bool logAlpha);

    Engine::Handle<UI::RectTransform> _transform;
    // At most one of these three is set after FindTarget, chosen by the flags above.
    Engine::Handle<UI::CanvasGroup> _fader;
    Engine::Handle<UI::Image> _image;
    Engine::Handle<UI::Text> _text;
};

class UIAnimSheen final : public UIAnimBase, public UIStyles::StyledSheen
{
public:
    Engine::Handle<UI::Image> sheen;
    Engine::Handle<Engine::GameObject> locatorStart;
    Engine::Handle<Engine::GameObject> locatorEnd;
    UI::Gradient colorGradient;

    UIAnimSheen() = default;
    UIAnimSheen(const UIAnimSheen& other);

    void DoAnimation() override;
    void Reset() override;
    void UpdateColor(float p);
    // Shows from the next colour tick, even in the middle of a sweep, as UpdateColor reads the
    // member each time.
    void SetColorGradient(const UI::Gradient& gradient) override { colorGradient = gradient; }

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    bool CompleteRun() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void PlaceAtStart();

    Engine::Handle<UI::RectTransform> _sheenTransform;
    // Child names for sheen, locatorStart and locatorEnd, in that order.
    std::string paths_[3];
};

}  // namespace Ostrel::UIAnim
