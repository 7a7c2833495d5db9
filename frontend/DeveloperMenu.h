#pragma once
// The developer menu of development builds: a menu screen listing the rifle series, the
// languages and the developer chapters with a row of development switches, the frame-rate
// overlay, and the table of development keys that the game's cheat step reads. With the
// release setting (developerSwitches off) the keys answer false and the menu's objects remove
// themselves from the scene.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/UIElement.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Graphic.h"

namespace Constants
{
class ChapterDef;
}
namespace UI
{
class Image;
class Text;
class Toggle;
}  // namespace UI

// Development key bindings (engine key codes) and their queries.
class DebugKey
{
public:
    DebugKey() = delete;

    static constexpr int ToggleSlowMotion = 283;        // F2
    static constexpr int ToggleFastForward = 284;       // F3
    static constexpr int GameToggleTimeFactor = 116;    // T
    static constexpr int TogglePause = 112;             // P
    static constexpr int KillVan = 48;                  // 0
    static constexpr int DamageVan = 100;               // D
    static constexpr int GrantXP = 120;                 // X
    static constexpr int TriggerRageMode = 114;         // R
    static constexpr int SniperToggleHeatVision = 104;  // H
    static constexpr int SniperToggle16Bit = 105;       // I
    static constexpr int SniperToggle8Bit = 106;        // J
    static constexpr int SniperKillThieves = 107;       // K
    static constexpr int SniperKillAThief = 108;        // L
    static constexpr int SniperImmobiliseTeam = 98;     // B
    static constexpr int SniperToggleHUD = 117;         // U
    static constexpr int SniperGadget1 = 49;            // 1
    static constexpr int SniperGadget2 = 50;            // 2
    static constexpr int SniperGadget3 = 51;            // 3
    static constexpr int LeftShift = 304;
    static constexpr int RightShift = 303;
    static constexpr int LeftControl = 306;
    static constexpr int RightControl = 305;

    // Whether development keys exist: the development setting is on.
    static bool enabled();
    // The key went down this frame with shift and ctrl held exactly as asked; false whatever
    // the key where development keys do not exist.
    static bool GetKeyDown(int code, bool shift = false, bool ctrl = false);
    static bool GetKeyUp(int code);
    static bool GetKey(int code);
    // Gives the game's cheat step the keys where they exist, and takes them away elsewhere.
    static void Install();
};

// Removes its object where development builds' objects do not belong (the release setting).
class DevelopmentOnly final : public Engine::Component
{
protected:
    void Awake() override;
};

// A selectable row: a rifle series.
class DebugSelectableEntry final : public Engine::Component
{
public:
    Engine::Handle<UI::Image> background;
    Engine::Handle<UI::Text> label;
    UI::Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    UI::Color selectedColor{1.0f, 0.8f, 0.2f, 1.0f};

    void Configure(const std::string& labelText);
    void Configure(int labelNumber) { Configure(std::to_string(labelNumber)); }
    void SetSelected(bool selected);
    bool selected() const { return selected_; }
    std::string selectedText() const;
    int selectedNumber() const;

    // Scene keys: background, label (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    bool selected_ = false;
    std::string paths_[2];
};

// A language row: its toggle overrides the text service's language.
class DebugLanguageSelect final : public Engine::Component
{
public:
    Engine::Handle<UI::Text> label;
    Engine::Handle<UI::Toggle> toggle;

    void Configure(const std::string& language);
    void OnToggle(bool on);
    void Select();
    const std::string& language() const { return _language; }

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string _language;
    std::string paths_[2];
};

// A developer chapter's launcher.
class DebugMapItem final : public Engine::Component
{
public:
    Engine::Handle<UI::Text> chapterLabel;
    Engine::Handle<UI::Text> chapterName;
    std::shared_ptr<Constants::ChapterDef> chapterDef;

    void Configure(std::shared_ptr<Constants::ChapterDef> chapter);
    void OnPressed();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string paths_[2];
};

// The menu screen of the Debug state.
class DebugRifleSelector final : public Ostrel::UIComponent::UIScreen
{
public:
    Engine::Handle<DebugSelectableEntry> rifleNameEntry;
    Engine::Handle<DebugLanguageSelect> languageSelectEntry;
    Engine::Handle<Engine::GameObject> rifleNamesContent;
    Engine::Handle<Engine::GameObject> languagesContent;
    Engine::Handle<Engine::GameObject> debugMapsContainer;
    Engine::Handle<DebugMapItem> debugMapItemTemplate;
    Engine::Handle<UI::Toggle> textBibleTestToggle;
    Engine::Handle<UI::Toggle> unlockAllChaptersToggle;
    Engine::Handle<UI::Toggle> threeDeeRifleToggle;
    Engine::Handle<UI::Toggle> zombieRunToggle;
    Engine::Handle<DebugSelectableEntry> _selectedName;
    Engine::Handle<DebugSelectableEntry> _selectedLevel;

    void Show(bool instant) override;
    void OnSelectName(DebugSelectableEntry& entry);
    void OnSelectLevel(DebugSelectableEntry& entry);
    void OnResetUser();
    void OnToggleUnlockAllChapters(bool on);
    void OnToggle3DRifle(bool on);
    void OnToggleRunningZombies(bool on);
    void OnCashPressed() {}
    void OnGoldPressed() {}
    void OnResetEnergyPressed() {}
    void OnPerksPressed() {}
    void OnConvertPerksPressed() {}
    void OnMaxOutPerksPressed() {}
    void OnClearReview() {}

    // The rows shown: rifle series, languages and chapter launchers, in list order.
    std::vector<DebugSelectableEntry*> ShownRifleRows() const;
    std::vector<DebugLanguageSelect*> ShownLanguageRows() const;
    std::vector<DebugMapItem*> ShownChapterRows() const;

    // Scene keys: the references above as child paths, besides the screen's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::vector<std::pair<std::string, std::string>> paths_;
};

// The frame-rate and connection overlay.
class DebugUI final : public Engine::Component
{
public:
    enum class Rating
    {
        Good,  // at least the target frame rate: green
        Fair,  // yellow
        Poor,  // below half the target: red
    };

    Engine::Handle<Engine::GameObject> detailsBar;
    Engine::Handle<UI::Text> buildVersion;
    Engine::Handle<UI::Text> fpsText;
    float frequency = 0.5f;

    static Rating Rate(int averageFps, int targetFps);
    static UI::Color ColourOf(Rating rating);
    void ToggleDetailsLabel();
    // The label as of the last report.
    void Report();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Engine::Routine Reporting();
    void ResetCounts();

    float _accum = 0;
    int _frames = 0;
    float _minFps = std::numeric_limits<float>::max();
    float _maxFps = -std::numeric_limits<float>::max();
    std::string paths_[3];
};

void RegisterDeveloperMenuComponentTypes();
