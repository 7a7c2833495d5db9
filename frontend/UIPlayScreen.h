#pragma once
// The menu screen of the Play state: the chapter map in a scroll view, one entry per chapter,
// with parallax layers behind it, the player's star total over the stars that the regular
// chapters hold, and buttons to the rifle's and the van's statistics. Each show scrolls to the
// chapter the player should look at: the first one the last run unlocked (with the entries'
// unlock effects), or else the last unlocked chapter.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "frontend/UIElement.h"
#include "services/ServerConnection.h"

class PlayerProfile;
class ChapterScrollItem;
namespace UI
{
class ScrollRect;
class RectTransform;
}  // namespace UI

class UIPlayScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    Engine::Handle<UI::Text> starsCount;
    // Shown under the star panel while the navigation bar's energy refill button shows.
    Engine::Handle<Engine::GameObject> starPanelLowerShim;
    Engine::Handle<UI::ScrollRect> scrollRect;
    std::vector<Engine::Handle<UI::RectTransform>> scrollLayers;
    std::vector<Engine::Handle<ChapterScrollItem>> chapterItems;
    std::unordered_map<std::int32_t, Engine::Handle<ChapterScrollItem>> chapterData;

    UIPlayScreen() = default;
    UIPlayScreen(const UIPlayScreen& other);

    void Init() override;
    void Show(bool instant) override;
    // Collects the active entries under the screen, each mapped by its chapter (the first of
    // an id keeps it).
    void InitChapterData();
    void UpdateStars();
    void ShowEnergyDisplayShim(bool show);
    void SnapToChapter(std::int32_t chapterId);
    // Puts the target at the top of the scroll view at once.
    void SnapTo(const UI::RectTransform& target);
    // Each layer slides across its extent beyond the view as the map scrolls end to end.
    void OnChanged(glm::vec2 position);
    void OnRiflePressed();
    void OnVanPressed();
    // The last chapter of the first unbroken run of unlocked, active regular chapters; -1
    // when none is unlocked.
    static std::int32_t GetLastUnlockedChapter();
    // Three stars for each active chapter that is neither a debug nor the tutorial chapter.
    static std::int32_t TotalStars();

    // Scene keys: starsCount, starPanelLowerShim, scrollRect, rifleButton, vanButton (child
    // paths), scrollLayers
    // (';'-separated child paths), besides the screen's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void OnProfileChanged();

    Kv4::ListenerList<PlayerProfile&>::Handle profileListener_ = 0;
    std::string starsPath_;
    std::string shimPath_;
    std::string scrollPath_;
    std::string layerPaths_;
    std::string riflePath_;
    std::string vanPath_;
};
