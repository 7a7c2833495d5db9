#pragma once
// The simple timed panels of a run: the protect banner while the van arrives, the epilogue
// panels that stay up for their time and hide themselves (wave, stage and chapter clear, game
// over), and the wave-clear list of the chapter's waves with the cleared one crossed out.

#include <functional>
#include <string>
#include <vector>

#include "foundation/TweenDef.h"
#include "hud/InRunScreens.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class Image;
class ScrollRect;
class RectTransform;
}  // namespace UI
class ScrollSnapper;

namespace FE
{
// The protect banner: one set of texts for the van modes, another for the chase mode.
class Intro final : public InRunWidget, public InRunBanner
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> defaultText;
    std::vector<Engine::Handle<Engine::GameObject>> scavengerText;

    void SetActive(bool show) override;
    void Configure();

    // Scene keys: defaultText, scavengerText (';' lists of child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};

// A panel that shows for `waitTime` seconds of game time and then hides itself.
class Epilogue : public InRunWidget, public InRunEpilogue
{
public:
    Engine::Handle<UI::CanvasGroup> canvasGroup;
    float waitTime = 3;
    // The panel's own fade-in after Configure has cleared its alpha; none at 0.
    float fadeInTime = 0;

    Engine::RoutineHandle Show() override;
    virtual void Configure();
    virtual Engine::Routine DoShow();

    // Scene keys: canvasGroup (a child path, "." for the own object), waitTime, fadeInTime.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDisable() override { fade_.Kill(); }

private:
    Tween::Handle fade_;
};

// Switches its content between the van-turret mode and the others.
class ScoreEpilogue final : public Epilogue
{
public:
    Engine::Handle<Engine::GameObject> normalDisplay;
    Engine::Handle<Engine::GameObject> machineGunDisplay;

    void Configure() override;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};

// Fills a wave progress bar by one wave.
class WaveEpilogue final : public Epilogue
{
public:
    Engine::Handle<UI::Image> progress;
    TweenDef progressTweenDef;

    void Configure() override;
    // Scene keys: progress (a child path), progressSeconds, progressDelay, besides the
    // epilogue's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override { fill_.Kill(); }

private:
    Tween::Handle fill_;
};

// The chapter's waves as a list, the last on top, with the cleared one crossed out; the ready
// button and the tap area go on.
class WaveClearScreen final : public InRunWidget, public InRunResults
{
public:
    Engine::Handle<UI::Text> waveTitle;
    Engine::Handle<Engine::GameObject> waveMarkerPrefab;
    Engine::Handle<Engine::GameObject> waveMarkerContainer;
    Engine::Handle<Engine::GameObject> readyButton;
    Engine::Handle<Engine::GameObject> tapAnywhere;
    Engine::Handle<UI::CanvasGroup> scrollFader;
    Engine::Handle<UI::ScrollRect> scrollRect;
    Engine::Handle<ScrollSnapper> scrollSnapper;

    void Show(std::function<void()> callback) override;
    void OnContinue();

    // Scene keys: the fields above (child paths); readyButton and tapAnywhere also carry the
    // button that goes on.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override { seq_.Kill(); }

private:
    Engine::Routine Scroll();

    std::function<void()> _callback;
    Tween::Handle seq_;
};
}  // namespace FE
