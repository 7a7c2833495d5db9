#pragma once
// The pause panel over the HUD while a wave is paused: the look and tap sensitivity sliders,
// the tools collected in the run, continue, quit and how to play. The HUD switches its object
// on for a pause and off for a resume.

#include <string>
#include <string_view>
#include <vector>

#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Gradient.h"

namespace Constants
{
class ToolDef;
}
namespace Engine
{
class GameObject;
}
namespace UI
{
class Button;
class GradientEffect;
class Image;
class ScrollRect;
class Slider;
class Text;
class Toggle;
}  // namespace UI

namespace FE
{
// One tool of the run in the panel's list.
class ToolPauseListEntry final : public Engine::Component
{
public:
    ToolPauseListEntry() = default;
    ToolPauseListEntry(const ToolPauseListEntry& other);

    // Child paths "title", "effectLabel", "headerBackground", "icon"; "levelGradients": one
    // gradient per tool level (";" between them, each "r,g,b,a" or "from/to").
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Text> title;
    Engine::Handle<UI::Text> effectLabel;
    Engine::Handle<UI::GradientEffect> headerBackground;
    Engine::Handle<UI::Image> icon;
    std::vector<UI::Gradient> levelGradients;

    void SetTool(std::shared_ptr<const Constants::ToolDef> tool);
    const std::shared_ptr<const Constants::ToolDef>& tool() const { return _tool; }

protected:
    void Awake() override;

private:
    std::shared_ptr<const Constants::ToolDef> _tool;
    HudParts::PartPaths paths_;
};

// The run's tools, one entry each, made from the entry template on first need and reused.
class ToolsUIList final : public Engine::Component
{
public:
    // Child paths "toolEntryPrefab" (an inactive template), "toolsEntriesGroup",
    // "toolsScrollRect".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Engine::GameObject> toolEntryPrefab;
    Engine::Handle<Engine::GameObject> toolsEntriesGroup;
    Engine::Handle<UI::ScrollRect> toolsScrollRect;
    std::vector<Engine::Handle<ToolPauseListEntry>> entries;

    void Refresh();

protected:
    void Awake() override;

private:
    void FindParts();

    HudParts::PartPaths paths_;
};

class HUDOptions final : public Engine::Component
{
public:
    HUDOptions() = default;
    HUDOptions(const HUDOptions& other);

    // Child paths "lookSensitivity", "tapSensitivity" (sliders), "toolsList", "quitButton",
    // "continueButton", "howToPlayButton", "autoZoomToggle", "debugWinWaveButton",
    // "debugWinStageButton".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Slider> lookSensitivity;
    Engine::Handle<UI::Slider> tapSensitivity;
    Engine::Handle<ToolsUIList> toolsList;
    Engine::Handle<UI::Button> quitButton;
    Engine::Handle<UI::Button> continueButton;
    Engine::Handle<UI::Button> howToPlayButton;
    Engine::Handle<UI::Toggle> autoZoomToggle;
    Engine::Handle<UI::Button> debugWinWaveButton;
    Engine::Handle<UI::Button> debugWinStageButton;

    void OnContinuePressed();
    void OnShowHowToPlay();
    void OnAutoZoomChanged(bool toggle);
    // Stores both sliders in the player's settings.
    void OnCommit();
    // Development buttons; they do nothing.
    void OnDebugWaveWinPressed() {}
    void OnDebugStageWinPressed() {}

protected:
    void Awake() override;
    void OnEnable() override;
    // The back key resumes without storing the sliders.
    void Update() override;

private:
    static void Resume();

    HudParts::PartPaths paths_;
};

}  // namespace FE
