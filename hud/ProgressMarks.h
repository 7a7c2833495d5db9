#pragma once
// Marks of the result screens: a stage's pip on the end-of-stage screen (its map's picture,
// small or large), the van on that track, and a wave's marker on the wave-clear screen (its
// number, whether it offers tools or the wheel, crossed out once completed).

#include <string>
#include <string_view>

#include "foundation/TweenDef.h"
#include "hud/HudParts.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class CanvasGroup;
class Image;
class Sprite;
class Text;
}  // namespace UI

namespace FE
{
class StageProgressPip final : public Engine::Component, public InRunStagePip
{
public:
    static constexpr float kGrowSeconds = 0.6f;

    // Child paths "largeIcon", "smallIcon", "pipIcon", "animRoot".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Image> largeIcon, smallIcon, pipIcon;
    Engine::Handle<Engine::GameObject> animRoot;

    // A stage of that scene: its map's picture on the small icon; no name shows the pip only.
    void Configure(const std::string& stageLevelName) override;
    // The stage being played: its picture on the large icon, grown in.
    void ShowLargeIcon(const std::string& stageLevelName) override;

protected:
    void Awake() override;
    void OnDestroy() override { grow_.Kill(); }

private:
    void LoadPicture(std::string_view stageLevelName, const Engine::Handle<UI::Image>& into);

    HudParts::PartPaths paths_;
    Tween::Handle grow_;
};

// The van on the stage track; a place in the layout only.
class StageProgressVan final : public Engine::Component
{
};

class WaveMarker final : public Engine::Component, public InRunWaveMarker
{
public:
    static constexpr std::string_view kWaveKey = "CONTINUE_WAVE_NUMBER";

    WaveMarker() = default;
    WaveMarker(const WaveMarker& other);

    // Child paths "waveLabel", "hasTools", "hasWheel", "completed", "dimmer", "crossOut";
    // "crossSeconds"; "onCompletedCue" (a clip name).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Text> waveLabel;
    Engine::Handle<Engine::GameObject> hasTools, hasWheel, completed;
    Engine::Handle<UI::CanvasGroup> dimmer;
    Engine::Handle<UI::Image> crossOut;
    TweenDef crossTween{0.4f};
    std::string onCompletedCue;

    // Wave `waveIndex` (from 0) of the stage's horde, with the offers its row names.
    void Configure(int waveIndex) override;
    // The same with the wave's offers given: tools, the wheel.
    void Configure(bool showUpgrades, bool showWheel, int waveIndex);
    void ShowCompleted() override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    HudParts::PartPaths paths_;
    Tween::Handle _seq;
};

}  // namespace FE
