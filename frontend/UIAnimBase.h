#pragma once
// The tween-driven interface animations: what every kind shares (the settings records, the
// events record, the base component with its run and loop life cycle). A run builds one
// sequence of the tween library and lets the library play it; a looping kind waits a random
// pause and runs again until it is stopped, killed or its object goes inactive.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"

namespace Ostrel::UIAnim
{
enum class WobbleType : std::int32_t
{
    Curve = 0,
    Bounce = 1,
    Punch = 2,
    Shake = 3,
};

enum class ScaleType : std::int32_t
{
    Constrain = 0,
    Seperate = 1,
    Punch = 2,
    Shake = 3,
};

enum class FadeType : std::int32_t
{
    Fade = 0,
    Show = 1,
    Curve = 2,
};

enum class MoveType : std::int32_t
{
    Center = 0,
    Locator = 1,
    Value = 2,
};

// The default of every curve: keys (0, 0) and (1, 1) with flat tangents (a smooth step).
Tween::Curve SmoothStep();
// The bump default: (0, 1), (0.5, 2), (1, 1) with flat tangents.
Tween::Curve Bump();

// An animation's event. Listeners bound in scene data and listeners added by code at run time
// are kept apart: some events are raised only when the scene bound something to them.
class UIAnimEvent
{
public:
    using Listener = std::function<void()>;

    // A listener the scene data binds.
    void AddSceneListener(Listener listener) { scene_.push_back(std::move(listener)); }
    bool HasSceneListeners() const { return !scene_.empty(); }
    // A run-time listener; the id is for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    std::size_t runtimeListenerCount() const { return runtime_.size(); }
    // Scene listeners first, then run-time ones in the order added.
    void Invoke() const;

private:
    std::vector<Listener> scene_;
    std::vector<std::pair<int, Listener>> runtime_;
    int nextId_ = 1;
};

// Ranges that each read draws from anew.
struct PunchSettings
{
    float xMin = 5, xMax = 5, yMin = 5, yMax = 5, zMin = 5, zMax = 5;
    std::int32_t vibratoMin = 1, vibratoMax = 1;
    float elasticityMin = 0, elasticityMax = 0;

    float punchX() const;
    float punchY() const;
    float punchZ() const;
    float elasticity() const;
    // From vibratoMin included to vibratoMax excluded; vibratoMin when they are equal.
    std::int32_t vibrato() const;
    glm::vec3 punchVectorXY() const { return {punchX(), punchY(), 0}; }
};

struct ShakeSettings
{
    float xMin = 5, xMax = 5, yMin = 5, yMax = 5, zMin = 5, zMax = 5;
    std::int32_t vibratoMin = 1, vibratoMax = 1;
    float randomMin = 5, randomMax = 5;
    bool fade = true;

    float shakeX() const;
    float shakeY() const;
    float randomness() const;
    std::int32_t vibrato() const;
    glm::vec3 shakeVectorXY() const { return {shakeX(), shakeY(), 0}; }
};

struct SkrimSettings
{
    float duration = 1;
    float delay = 1;
    Tween::Ease ease = Tween::Ease::Linear;
    bool useCurve = false;
    Tween::Curve curve = SmoothStep();
    FadeType fadeType = FadeType::Fade;
    Tween::Curve faderCurve = SmoothStep();
};

// The tweens that show or hide a panel.
struct StackSettings
{
    std::string stackName;  // editor labels only
    std::int32_t stackID = 0;
    float duration = 1;
    float delay = 1;
    Tween::Ease ease = Tween::Ease::Linear;
    bool useCurve = false;
    Tween::Curve curve = SmoothStep();
    bool useScale = true;
    ScaleType scaleType = ScaleType::Constrain;
    Tween::Curve xCurve = SmoothStep();
    Tween::Curve yCurve = SmoothStep();
    Tween::Curve xyCurve = SmoothStep();
    ShakeSettings scaleShakeSettings;
    PunchSettings scalePunchSettings;
    bool useMove = true;
    MoveType moveToType = MoveType::Center;
    float moveToX = 0, moveToY = 0;
    MoveType moveFromType = MoveType::Center;
    float moveFromX = 0, moveFromY = 0;
    Tween::Ease moveEase = Tween::Ease::Linear;
    bool useMoveCurve = false;
    Tween::Curve moveCurve = SmoothStep();
    bool useFader = true;
    FadeType fadeType = FadeType::Fade;
    Tween::Curve faderCurve = SmoothStep();

    // One "key=value" of a scene file (keys as the field names); false for an unknown key or
    // a value that does not fit.
    bool SetProperty(std::string_view key, std::string_view value);
};

struct UIAnimEvents
{
    UIAnimEvent OnAnimStart;
    UIAnimEvent OnAnimComplete;
    UIAnimEvent OnAnimSpecifiedMidPoint;
    float eventMidPoint = 0;
};

// What the attention animations offer their users.
class IUIAnim
{
public:
    virtual ~IUIAnim() = default;
    virtual void Play() = 0;
    virtual void PlayOnce() = 0;
    virtual void Stop() = 0;
    virtual void Kill() = 0;
    virtual void Reset() = 0;
};

class UIAnimBase : public Engine::Component, public IUIAnim
{
public:
    enum class AnimType : std::int32_t
    {
        Once = 0,
        Loop = 1,
        Called = 2,
    };

    float durationMin = 1, durationMax = 1;
    float delayMin = 1, delayMax = 1;
    float initialDelay = 0;
    bool playOnStart = false;
    AnimType animType = AnimType::Loop;
    Tween::Ease ease = Tween::Ease::Linear;
    bool useCurve = false;
    Tween::Curve curve = SmoothStep();
    UIAnimEvent OnAnimStart;
    UIAnimEvent OnAnimComplete;
    UIAnimEvent OnAnimSpecifiedMidPoint;
    float eventMidPoint = 0.5f;
    bool isStopped = false;

    UIAnimBase() = default;
    // A copy takes the settings, not the run in progress nor the listeners added at run time.
    UIAnimBase(const UIAnimBase& other);

    virtual void DoAnimation() {}
    void Reset() override {}
    void Play() override;
    void PlayOnce() override;
    void Stop() override;
    void Kill() override;
    virtual void ApplyEase(Tween::Tween& tween);

    void killTweens();
    // The sequence of the current run (or of the pause before the next), when there is one.
    Tween::Sequence* sequence() const;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnDisable() override { killTweens(); }
    void OnDestroy() override { killTweens(); }

    // A new sequence stored as the current one; its kill clears the stored reference.
    Tween::Sequence& NewSequence();
    // Steps 1 to 4 and 6 and 7 of a run around the kind's own tweens; returns the duration
    // drawn for the run.
    float BeginRun();
    void EndRun(float duration);
    // The kind's check after the complete event; false stops the loop.
    virtual bool CompleteRun() { return true; }

private:
    void RunComplete();
    Tween::Handle _animSeq;
};

// Eases `tween` by `curve` when `useCurve` is set, else by `ease`.
void EaseBy(Tween::Tween& tween, bool useCurve, const Tween::Curve& curve, Tween::Ease ease);

// Reads the shared key=value texts of the settings ("Linear", "OutQuad"... for eases).
bool ReadEase(std::string_view text, Tween::Ease& out);

}  // namespace Ostrel::UIAnim
