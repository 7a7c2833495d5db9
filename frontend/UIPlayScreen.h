#pragma once
// The menu screen of the Play state: the chapter map with the player's star total over the
// stars that the regular chapters hold.

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/UIElement.h"
#include "services/ServerConnection.h"

class PlayerProfile;

class UIPlayScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    Engine::Handle<UI::Text> starsCount;

    UIPlayScreen() = default;
    UIPlayScreen(const UIPlayScreen& other);

    void Show(bool instant) override;
    void UpdateStars();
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
    Kv4::ListenerList<PlayerProfile&>::Handle profileListener_ = 0;
    std::string starsPath_;
};
