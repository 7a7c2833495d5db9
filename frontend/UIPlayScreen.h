#pragma once
// The menu screen of the Play state: the chapter map, one entry per chapter, with the player's
// star total over the stars that the regular chapters hold. Each show marks the chapter the
// player should look at: the first one the last run unlocked (with the entries' unlock
// effects), or else the last unlocked chapter.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frontend/UIElement.h"
#include "services/ServerConnection.h"

class PlayerProfile;
class ChapterScrollItem;

class UIPlayScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    Engine::Handle<UI::Text> starsCount;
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
    void SnapToChapter(std::int32_t chapterId);
    // The last chapter of the first unbroken run of unlocked, active regular chapters; -1
    // when none is unlocked.
    static std::int32_t GetLastUnlockedChapter();
    // Three stars for each active chapter that is neither a debug nor the tutorial chapter.
    static std::int32_t TotalStars();

    // Scene key: starsCount (a child path), besides the screen's.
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
};
