/*
 * Runs the options panel of the pause, with its sensitivity sliders, buttons and list of the run's
 * tools. Awake finds the parts and connects the listeners, while OnEnable loads the stored values
 * and refreshes the list each time the panel is enabled. Slider values reach the profile through
 * OnCommit, which the continue and how-to-play buttons run before the pause is ended through
 * SniperHUD. The list keeps its rows between refreshes and matches them to tools by id, so
 * reopening the panel reuses rows and copies the template only for new tools.
 */
#include "hud/HUDOptions.h"

#include <algorithm>

#include "frontend/TutorialManager.h"
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/ToolDefs.h"
#include "game/GameStateManager.h"
#include "hud/HudHooks.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectables.h"

namespace FE
{
namespace
{
using HudParts::SetActive;

// These names are repeated as literals in the Find calls of each Awake or FindParts, so a renamed
// key has to change in both places.
constexpr std::string_view kEntryKeys[] = {"title", "effectLabel", "headerBackground", "icon"};
constexpr std::string_view kListKeys[] = {"toolEntryPrefab", "toolsEntriesGroup",
                                          "toolsScrollRect"};
constexpr std::string_view kPanelKeys[] = {
    "lookSensitivity", "tapSensitivity",  "toolsList",          "quitButton",
    "continueButton",  "howToPlayButton", "autoZoomToggle",     "debugWinWaveButton",
    "debugWinStageButton",
};

// Switches the whole object that carries the component. An empty handle is skipped, so a scene may
// leave the part out.
template <class T>
void ShowPart(const Engine::Handle<T>& part, bool show)
{
    if (part)
    {
        SetActive(part->gameObject(), show);
    }
}

// Runs `action` on the panel while it exists.
template <class F>
auto OnPanel(Engine::Handle<HUDOptions> self, F action)
{
    return [self, action]
    {
        if (HUDOptions* panel = self.get())
        {
            (panel->*action)();
        }
    };
}
}  // namespace

// ---- one entry -----------------------------------------------------------------------------

ToolPauseListEntry::ToolPauseListEntry(const ToolPauseListEntry& other)
    : Engine::Component(other), levelGradients(other.levelGradients), paths_(other.paths_)
{
}

bool ToolPauseListEntry::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "levelGradients")
    {
        // Parsed into a local list first, so a malformed entry returns false and leaves the
        // earlier gradients untouched.
        std::vector<UI::Gradient> gradients;
        for (std::string_view entry : GameFlow::SplitList(value))
        {
            UI::Gradient g;
            if (!HudParts::ReadGradient(entry, g))
            {
                return false;
            }
            gradients.push_back(g);
        }
        levelGradients = std::move(gradients);
        return true;
    }
    return paths_.Keep(kEntryKeys, key, value);
}

void ToolPauseListEntry::Awake()
{
    paths_.Find(*this, "title", title);
    paths_.Find(*this, "effectLabel", effectLabel);
    paths_.Find(*this, "headerBackground", headerBackground);
    paths_.Find(*this, "icon", icon);
}

// Keeps the tool, which Refresh later uses to find this row by id. A null tool is stored as well,
// but the labels and the icon keep what they showed before.
void ToolPauseListEntry::SetTool(std::shared_ptr<const Constants::ToolDef> tool)
{
    _tool = std::move(tool);
    if (!_tool)
    {
        return;
    }
    if (UI::Text* label = title.get())
    {
        label->SetText(_tool->name());
    }
    // The empty test must come before the clamp: with no gradients, last would be -1, and
    // std::clamp is undefined when its upper bound lies below its lower one.
    if (UI::GradientEffect* header = headerBackground.get(); header && !levelGradients.empty())
    {
        const auto last = static_cast<int>(levelGradients.size()) - 1;
        // Levels beyond the list use its last gradient. With three gradients last is 2, so level 1
        // takes index 1, level 5 takes index 2 and a negative level takes index 0.
        header->SetGradient(levelGradients[static_cast<std::size_t>(std::clamp(_tool->level, 0, last))]);
    }
    if (UI::Text* label = effectLabel.get())
    {
        label->SetText(_tool->GetEffectAmountText());
    }
    if (UI::Image* image = icon.get())
    {
        image->SetSprite(UI::Sprite::Find(_tool->iconName));
    }
}

// ---- the list ------------------------------------------------------------------------------

bool ToolsUIList::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kListKeys, key, value);
}

void ToolsUIList::Awake()
{
    FindParts();
}

void ToolsUIList::FindParts()
{
    paths_.Find(*this, "toolEntryPrefab", toolEntryPrefab);
    paths_.Find(*this, "toolsEntriesGroup", toolsEntriesGroup);
    paths_.Find(*this, "toolsScrollRect", toolsScrollRect);
    // The template is itself an object in the scene, so it is hidden here and only its copies
    // serve as rows.
    SetActive(toolEntryPrefab.get(), false);
}

// Hides the existing rows, then shows one for each tool the run holds. Rows of tools no longer
// held stay hidden in entries and are used again if the tool returns.
void ToolsUIList::Refresh()
{
    if (!toolEntryPrefab)
    {
        FindParts();  // the panel refreshes its list before the list has woken
    }
    if (UI::ScrollRect* scroll = toolsScrollRect.get())
    {
        scroll->SetVerticalNormalizedPosition(0);
    }
    for (const auto& entry : entries)
    {
        ShowPart(entry, false);
    }
    // Without a template the existing rows are still updated, but tools that have no row yet are
    // left out.
    const Engine::GameObject* prefab = toolEntryPrefab.get();
    for (const auto& tool : GameDataManager::instance()->tools())
    {
        if (!tool)
        {
            continue;
        }
        // Matches on the id alone, so a tool whose level has risen keeps its row and SetTool
        // redraws it. If two tools in the run share an id, they share a row and the later one is
        // shown. Rows that were destroyed or hold no tool are passed over.
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const Engine::Handle<ToolPauseListEntry>& e)
                                  { return e && e->tool() && e->tool()->id == tool->id; });
        ToolPauseListEntry* entry = found != entries.end() ? found->get() : nullptr;
        if (entry == nullptr && prefab != nullptr)
        {
            // Without a group object, the rows are placed directly below the list itself.
            Engine::Transform* parent =
                toolsEntriesGroup ? toolsEntriesGroup->transform() : transform();
            Engine::GameObject* copy = Engine::Instantiate(prefab, parent, false);
            entry = copy != nullptr ? copy->GetComponent<ToolPauseListEntry>() : nullptr;
            if (entry != nullptr)
            {
                entries.emplace_back(entry);
            }
        }
        if (entry != nullptr)
        {
            // Needed for both kinds of row: a reused one was hidden at the start of the refresh,
            // and a new one is a copy of the hidden template.
            SetActive(entry->gameObject(), true);
            entry->SetTool(tool);
        }
    }
}

// ---- the panel -----------------------------------------------------------------------------

HUDOptions::HUDOptions(const HUDOptions& other) : Engine::Component(other), paths_(other.paths_) {}

bool HUDOptions::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kPanelKeys, key, value);
}

// Connects the listeners once. The stored values are left to OnEnable, which has to read them
// again each time the panel opens.
void HUDOptions::Awake()
{
    paths_.Find(*this, "lookSensitivity", lookSensitivity);
    paths_.Find(*this, "tapSensitivity", tapSensitivity);
    paths_.Find(*this, "toolsList", toolsList);
    paths_.Find(*this, "quitButton", quitButton);
    paths_.Find(*this, "continueButton", continueButton);
    paths_.Find(*this, "howToPlayButton", howToPlayButton);
    paths_.Find(*this, "autoZoomToggle", autoZoomToggle);
    paths_.Find(*this, "debugWinWaveButton", debugWinWaveButton);
    paths_.Find(*this, "debugWinStageButton", debugWinStageButton);
    // The listeners hold this handle instead of a plain pointer, so a press that comes after the
    // panel is destroyed finds nothing and does nothing.
    const Engine::Handle<HUDOptions> self(this);
    if (UI::Button* b = continueButton.get())
    {
        b->onClick.AddListener(OnPanel(self, &HUDOptions::OnContinuePressed));
    }
    if (UI::Button* b = howToPlayButton.get())
    {
        b->onClick.AddListener(OnPanel(self, &HUDOptions::OnShowHowToPlay));
    }
    if (UI::Button* b = debugWinWaveButton.get())
    {
        b->onClick.AddListener(OnPanel(self, &HUDOptions::OnDebugWaveWinPressed));
    }
    if (UI::Button* b = debugWinStageButton.get())
    {
        b->onClick.AddListener(OnPanel(self, &HUDOptions::OnDebugStageWinPressed));
    }
    if (UI::Button* b = quitButton.get())
    {
        // Needs nothing from the panel, so it captures nothing and looks the HUD up at the moment
        // of the press.
        b->onClick.AddListener(
            []
            {
                if (SniperHUD* hud = SniperHUD::instance())
                {
                    hud->OnQuit();
                }
            });
    }
    if (UI::Toggle* toggle = autoZoomToggle.get())
    {
        // Written out because this event passes the new value, while the callable made by OnPanel
        // takes no argument.
        toggle->onValueChanged.AddListener(
            [self](bool on)
            {
                if (HUDOptions* panel = self.get())
                {
                    panel->OnAutoZoomChanged(on);
                }
            });
    }
}

void HUDOptions::OnEnable()
{
    const HudProfile* profile = HudProfile::Source();
    if (UI::Slider* slider = lookSensitivity.get())
    {
        // Set without notifying, so that loading the stored value is not taken for a change by the
        // player. Without a profile the slider rests at 0.5.
        slider->SetValueWithoutNotify(profile != nullptr ? profile->lookSensitivity() : 0.5f);
    }
    if (UI::Slider* slider = tapSensitivity.get())
    {
        slider->SetValueWithoutNotify(profile != nullptr ? profile->tapSensitivity() : 0.5f);
    }
    if (UI::Button* quit = quitButton.get())
    {
        const auto chapter = GameDataManager::GetCurrentChapterDef();
        // Quitting is blocked only in a tutorial chapter. With no current chapter the button stays
        // usable.
        quit->interactable = !(chapter && chapter->IsTutorial());
    }
    const HudSniper* sniper = HudSniper::Source();
    // The tap slider is shown only while auto zoom is not allowed, the same rule that
    // OnAutoZoomChanged applies when the toggle moves. With no sniper it is shown.
    ShowPart(tapSensitivity, sniper == nullptr || !sniper->shouldAllowAutoZoom());
    if (ToolsUIList* list = toolsList.get())
    {
        list->Refresh();
    }
    // Hidden again on each enable, though their listeners stay connected from Awake.
    ShowPart(debugWinWaveButton, false);
    ShowPart(debugWinStageButton, false);
}

void HUDOptions::Update()
{
    // A panel left showing outside a pause leaves the back key to the HUD.
    SniperHUD* hud = SniperHUD::instance();
    const bool paused = GameStateManager::HasInstance() && GameStateManager::instance()->isPaused;
    // TakeBackKey stands last because the earlier tests must be able to stop the call: asking for
    // the key may use it up.
    if (hud != nullptr && paused && hud->TakeBackKey())
    {
        Resume();
    }
}

// Writes both sliders to the profile. A slider missing from the scene leaves its stored value as
// it was, and without a profile nothing is kept.
void HUDOptions::OnCommit()
{
    HudProfile* profile = HudProfile::Source();
    if (profile == nullptr)
    {
        return;
    }
    if (const UI::Slider* slider = lookSensitivity.get())
    {
        profile->SetLookSensitivity(slider->value());
    }
    if (const UI::Slider* slider = tapSensitivity.get())
    {
        profile->SetTapSensitivity(slider->value());
    }
}

void HUDOptions::Resume()
{
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->OnHUDPause(false);
    }
}

// Commits first, so the profile already holds the new values when the HUD ends the pause.
void HUDOptions::OnContinuePressed()
{
    OnCommit();
    Resume();
}

// Leaves the pause before asking for the tutorial. Without a tutorial manager the button acts just
// like continue.
void HUDOptions::OnShowHowToPlay()
{
    OnCommit();
    Resume();
    if (Tutorial::TutorialManager* tutorial = Tutorial::TutorialManager::instance())
    {
        tutorial->ForceShowTutorial(Tutorial::TutorialGate::BasicsGameUI);
    }
}

void HUDOptions::OnAutoZoomChanged(bool toggle)
{
    ShowPart(tapSensitivity, !toggle);
}

}  // namespace FE
