#pragma once
// The persistent loading bar (with an optional black cover) shown while a level or the menu
// loads, and the navigation bar's player level indicator. Loading is not measured: the bar
// fills over a time it learns from earlier loads of the same kind, 80 % of the way from the
// old time to the one the last load took.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/GameFlowServices.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace UI
{
class RichText;
}

class LoadingBar final : public Engine::Component, public GameFlow::LevelLoadingBar
{
public:
    enum class Mode : std::int32_t
    {
        NO_MODE = 0,
        FAKE_LOADING_INITIAL = 1,
        FAKE_LOADING_LEVEL = 2,
        FAKE_LOADING_META = 3,
    };
    static constexpr float LERP_RATE = 0.8f;
    static constexpr float FAKE_INITIAL_LOAD_TIME = 14.0f;

    Engine::Handle<Engine::GameObject> blackScreen;
    Engine::Handle<Engine::GameObject> loadingBar;
    // The fill's horizontal maximum anchor is the progress.
    Engine::Handle<UI::RectTransform> fill;

    Mode currentMode = Mode::NO_MODE;
    // Seconds by mode; -1 until the mode was first shown.
    std::array<float, 4> loadingTimes{-1, -1, -1, -1};
    float accumulatedLoadTime = 0;
    float totalTime = 0;

    // The first loading bar of the process; null before one woke.
    static LoadingBar* instance() { return instance_.get(); }

    // Each acts on the instance and does nothing without one. A second Show while a mode runs
    // is ignored, and so is a Hide of a mode that is not running.
    static void Show(Mode mode);
    static void Hide(Mode mode);
    static void Abort();
    static void ShowBlackScreen();
    static void HideBlackScreen();

    float progress() const;
    void HideLevelLoading() override { Hide(Mode::FAKE_LOADING_LEVEL); }

    // Scene properties: the children "blackScreen", "loadingBar" and "fill" by path.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void SetFill(float f);
    static inline Engine::Handle<LoadingBar> instance_;
    bool _suicide = false;
    std::array<std::string, 3> partNames_;
};

// The player's level and the share of the current level's XP already earned.
class LevelIndicator final : public Engine::Component
{
public:
    Engine::Handle<UI::RichText> levelText;
    // Drawn by its fill amount.
    Engine::Handle<UI::Image> progressBar;

    // The navigation bars call it each frame while the indicator is active. At the highest
    // level (nothing more to earn) the bar shows full.
    void UpdateLevel();

protected:
    void RemapReferences(const Engine::CloneMap& map) override;
};
