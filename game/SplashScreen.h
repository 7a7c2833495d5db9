#pragma once
// The two-logo splash of the menu scene, shown once per process run: each logo fades in, stays
// and fades out over an opaque background, then the splash object goes away.

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class CanvasGroup;
}

class SplashScreen final : public Engine::Component
{
public:
    static constexpr float kFadeIn = 0.3f;
    static constexpr float kHold = 2.0f;
    static constexpr float kFadeOut = 0.2f;

    Engine::Handle<UI::CanvasGroup> screenOne;
    Engine::Handle<UI::CanvasGroup> screenTwo;
    Engine::Handle<UI::CanvasGroup> background;
    Tween::Handle _sequence;
    static inline bool played = false;

    // End of the logo sequence: the splash object goes away for the rest of the run.
    void SplashComplete();

    // "screenOne", "screenTwo", "background": child object names.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    // The logos' fades die with the splash, not one by one with their groups.
    void OnDestroy() override;

private:
    std::string names_[3];
};
