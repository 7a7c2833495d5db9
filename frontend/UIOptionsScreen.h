#pragma once
// The menu screen of the Options state: the music, sound and vibration switches (one object of
// each on/off pair shows), one row per perk class with the player's total, the player's rifle
// with its name and icon, the van's statistics popup, the client version and the player's
// public id. It redraws itself on
// every show and whenever the profile changes while it is enabled.

#include <string>
#include <string_view>

#include "frontend/UIElement.h"
#include "services/ServerConnection.h"

class PlayerProfile;
class ActivePerkItem;

class UIOptionsScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    Engine::Handle<Engine::GameObject> musicOnButton;
    Engine::Handle<Engine::GameObject> musicOffButton;
    Engine::Handle<Engine::GameObject> sfxOnButton;
    Engine::Handle<Engine::GameObject> sfxOffButton;
    Engine::Handle<Engine::GameObject> vibrationOnButton;
    Engine::Handle<Engine::GameObject> vibrationOffButton;
    Engine::Handle<UI::Text> version;
    Engine::Handle<UI::Text> playerID;
    Engine::Handle<UI::Image> rifleIcon;
    Engine::Handle<UI::Text> rifleName;
    Engine::Handle<Engine::GameObject> perksContainer;
    // The row every perk row is copied from.
    Engine::Handle<ActivePerkItem> perkRow;

    UIOptionsScreen() = default;
    UIOptionsScreen(const UIOptionsScreen& other);

    void Show(bool instant) override;
    void UpdateView();
    void OnSetMusic(bool on);
    void OnSetSFX(bool on);
    void OnSetVibration(bool on);
    // The rifle popup configured with the player's rifle and shown.
    void OnRiflePressed();
    // The van popup configured and shown.
    void OnVanPressed();

    // Scene keys: musicOnButton, musicOffButton, sfxOnButton, sfxOffButton, vibrationOnButton,
    // vibrationOffButton, version, playerID, rifleIcon, rifleName, rifleButton, vanButton,
    // perksContainer, perkRow (child paths), besides the screen's. A switch object's button turns its setting to the other state.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void BindSwitch(const Engine::Handle<Engine::GameObject>& object, void (UIOptionsScreen::*set)(bool),
                    bool value);

    void ShowRifle(const PlayerProfile& profile);
    void ShowPerks();

    Kv4::ListenerList<PlayerProfile&>::Handle profileListener_ = 0;
    std::string paths_[14];
};
