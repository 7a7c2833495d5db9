#pragma once
// The chapter map's entries and the popups around the choice of a chapter: the entry of one
// chapter (number, name, energy cost, stars, lock and cooldown), the chapter's details with
// its play and reset-cooldown buttons, the announcement of a newly unlocked chapter and the
// offer to resume a saved run at start-up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/ScrollLists.h"
#include "frontend/UIElement.h"
#include "platform/tween/Tweens.h"

namespace Constants
{
class ChapterDef;
}

namespace FE
{
// What the chapter details and the unlock announcement say of a chapter.
struct ChapterSummary
{
    int stages = 0;
    int waves = 0;
    int enemies = 0;
    std::int64_t low = 0;   // the wave entries' zombie scores
    std::int64_t high = 0;  // their headshot scores

    static ChapterSummary Of(const Constants::ChapterDef& def);
    // "{0}. {1}" with the id and name; a special mission's name alone.
    static std::string Title(const Constants::ChapterDef& def);
};
}  // namespace FE

class ChapterInfoPopup;

class ChapterScrollItem final : public FE::HideableScrollItem
{
public:
    std::int32_t chapterId = 0;
    std::shared_ptr<Constants::ChapterDef> chapterDef;
    bool cachedWaitingForTimer = false;
    float updateTimer = 0;


    // Fills the entry from the profile.
    void Configure();
    // Marks the entry as the chapter to play next.
    void ShowAsCurrent();
    // The van drives up the map line, then the unlock shows.
    void ShowUnlockFx();

    // Scene keys: chapterId; child paths specialChapterIcon, chapterNumber, chapterName,
    // energyCost, button, mapLine, markerNormal, markerSpecial, markerPlayed, markerLocked,
    // lockedFader, stars, starsRequirementGroup, starsRequirementText, cooldownGroup,
    // cooldownTimerText, vanIcon, currentLevel, vfxUnlockHidableHider,
    // vfxUnlockTopHidableHider; lockedObjects and unlockedObjects (';'-separated paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    // Entries always stay active: nothing is collected to switch off.
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine StartWhenLoaded();
    void RefreshLock();
    void RefreshCooldown();
    Tween::Handle seq;
    std::string paths_[20];
    Engine::Handle<Engine::GameObject> parts_[20];
    std::vector<Engine::Handle<Engine::GameObject>> lockedObjects_;
    std::vector<Engine::Handle<Engine::GameObject>> unlockedObjects_;
    std::string lockedPaths_;
    std::string unlockedPaths_;
};

class ChapterInfoPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    static constexpr std::string_view kResetAdPlacement = "RV_ResetChapterCooldown";
    static constexpr std::string_view kResetErrorContext = "ResetCooldownAdError";

    std::shared_ptr<Constants::ChapterDef> chapterDef;


    void Configure(std::shared_ptr<Constants::ChapterDef> def);
    void OnPlayClick();
    void OnResetCooldownClick();

    // Scene keys (child paths): chapterName, layoutLabel, enemiesLabel, cashLabel, energyLabel,
    // disabledEnergyLabel, playButton, diabledPlayButton, resetCooldownButton,
    // resetCooldownIcon.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void RefreshButtons();
    void ShowResetError();
    void SendResetCooldown();
    std::string paths_[10];
    Engine::Handle<Engine::GameObject> parts_[10];
};

class ChapterUnlockedPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    std::shared_ptr<Constants::ChapterDef> chapterDef;

    // The chapter's summary; `onClose` runs whenever the popup hides.
    void Configure(std::shared_ptr<Constants::ChapterDef> def, std::function<void()> onClose);
    void Hide(bool instant) override;

    // Scene keys (child paths): chapterName, layoutLabel, enemiesLabel, cashLabel, rifleIcon,
    // closeButton.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::function<void()> onClose_;
    std::string paths_[6];
    Engine::Handle<Engine::GameObject> parts_[6];
};

class ResumeSessionPopup final : public Ostrel::UIComponent::UIPopup
{
public:

    // Fills the popup from the saved run; a save that cannot be shown cancels at once (false:
    // nothing to show).
    bool Configure(std::function<void()> onConfirm, std::function<void()> onCancel);
    void OnConfirmPressed();
    void OnCancelPressed();
    // Closed any other way (the back key, another popup), the offer counts as declined.
    void OnHidden() override;

    // Scene keys (child paths): chapterNameLabel, currentWaveLabel, currentStageLabel,
    // confirmButton, cancelButton.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Cancel();
    std::function<void()> _onConfirm;
    std::function<void()> _onCancel;
    bool _fallback = true;
    std::string paths_[5];
    Engine::Handle<Engine::GameObject> parts_[5];
};

// Registers the component types of the chapter map and its popups.
void RegisterChapterComponentTypes();
