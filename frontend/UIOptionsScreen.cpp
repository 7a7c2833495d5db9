/*
 * Shows the player's settings, perks, rifle, version and ID, and writes switch presses to the
 * profile. UpdateView redraws all of it from PlayerProfile, whether the cause is Show, a profile
 * change or a switch, so the screen holds no setting of its own. The child paths must be in paths_
 * before Awake, which resolves them and binds the buttons. The profile listener lives from
 * OnEnable to OnDisable, and the redraw in Show picks up changes made while it was not registered.
 */
#include "frontend/UIOptionsScreen.h"

#include <array>
#include <set>

#include "data/BuildVersion.h"
#include "frontend/Core.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/SmallPopups.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "frontend/UIHelper.h"
#include "frontend/UIPerksScreen.h"
#include "frontend/WNXButton.h"
#include "game/RifleInfoPopup.h"
#include "game/RifleSeries.h"
#include "meta/PlayerProfile.h"
#include "platform/ui/Graphic.h"

namespace
{
// Awake reads paths_ by these positions: 0 to 5 are the switch objects, 6 to 9 the labels and the
// icon, 10 and 11 the rifle and van buttons, 12 and 13 the perk list. A key added or moved here
// needs the indices there changed too.
constexpr std::array<std::string_view, 14> kRefKeys = {
    "musicOnButton",     "musicOffButton", "sfxOnButton",    "sfxOffButton",
    "vibrationOnButton", "vibrationOffButton", "version",    "playerID",
    "rifleIcon",         "rifleName",      "rifleButton",    "vanButton",
    "perksContainer",    "perkRow"};

// The two objects are the opposite looks of one switch, so with both present exactly one is
// active. Either may be missing.
void ShowPair(const Engine::Handle<Engine::GameObject>& on,
              const Engine::Handle<Engine::GameObject>& off, bool enabled)
{
    if (Engine::GameObject* o = on.get())
    {
        o->SetActive(enabled);
    }
    if (Engine::GameObject* o = off.get())
    {
        o->SetActive(!enabled);
    }
}
}  // namespace

// The profile listener number stays behind, as it stands for the source's registration; the copy
// gets its own in OnEnable. The rifle and van buttons have no handle to copy and are found through
// paths_ in Awake.
UIOptionsScreen::UIOptionsScreen(const UIOptionsScreen& other)
    : UIScreen(other),
      musicOnButton(other.musicOnButton),
      musicOffButton(other.musicOffButton),
      sfxOnButton(other.sfxOnButton),
      sfxOffButton(other.sfxOffButton),
      vibrationOnButton(other.vibrationOnButton),
      vibrationOffButton(other.vibrationOffButton),
      version(other.version),
      playerID(other.playerID),
      rifleIcon(other.rifleIcon),
      rifleName(other.rifleName),
      perksContainer(other.perksContainer),
      perkRow(other.perkRow)
{
    for (std::size_t i = 0; i < kRefKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UIOptionsScreen::Awake()
{
    UIScreen::Awake();
    // In the order of the first six keys, so that one index serves both the path and the handle.
    Engine::Handle<Engine::GameObject>* objects[] = {&musicOnButton,     &musicOffButton,
                                                     &sfxOnButton,       &sfxOffButton,
                                                     &vibrationOnButton, &vibrationOffButton};
    for (std::size_t i = 0; i < std::size(objects); ++i)
    {
        FE::ResolveRef(*this, paths_[i], *objects[i]);
    }
    FE::ResolveRef(*this, paths_[6], version);
    FE::ResolveRef(*this, paths_[7], playerID);
    FE::ResolveRef(*this, paths_[8], rifleIcon);
    FE::ResolveRef(*this, paths_[9], rifleName);
    FE::ResolveRef(*this, paths_[12], perksContainer);
    FE::ResolveRef(*this, paths_[13], perkRow);
    const Engine::Handle<UIOptionsScreen> self(this);
    for (auto [path, press] : {std::pair{&paths_[10], &UIOptionsScreen::OnRiflePressed},
                               std::pair{&paths_[11], &UIOptionsScreen::OnVanPressed}})
    {
        // A local is enough because the button is needed only for the binding; the click reaches
        // the screen through self.
        Engine::Handle<Engine::GameObject> button;
        FE::ResolveRef(*this, *path, button);
        FE::BindClick(button,
                      [self, press]
                      {
                          if (UIOptionsScreen* screen = self.get())
                          {
                              (screen->*press)();
                          }
                      });
    }
    // The on object is the one visible while the setting is on, so pressing it must switch the
    // setting off. That is why each on button binds false and each off button true.
    BindSwitch(musicOnButton, &UIOptionsScreen::OnSetMusic, false);
    BindSwitch(musicOffButton, &UIOptionsScreen::OnSetMusic, true);
    BindSwitch(sfxOnButton, &UIOptionsScreen::OnSetSFX, false);
    BindSwitch(sfxOffButton, &UIOptionsScreen::OnSetSFX, true);
    BindSwitch(vibrationOnButton, &UIOptionsScreen::OnSetVibration, false);
    BindSwitch(vibrationOffButton, &UIOptionsScreen::OnSetVibration, true);
}

void UIOptionsScreen::BindSwitch(const Engine::Handle<Engine::GameObject>& object,
                                 void (UIOptionsScreen::*set)(bool), bool value)
{
    // A missing object, or one without a button component, leaves just that switch unbound; the
    // others still work.
    FE::WNXButton* button = object ? object->GetComponent<FE::WNXButton>() : nullptr;
    if (button == nullptr)
    {
        return;
    }
    const Engine::Handle<UIOptionsScreen> self(this);
    button->onClick.AddListener(
        [self, set, value]
        {
            if (UIOptionsScreen* screen = self.get())
            {
                (screen->*set)(value);
            }
        });
}

void UIOptionsScreen::OnEnable()
{
    const Engine::Handle<UIOptionsScreen> self(this);
    // The profile handed to the callback is ignored, as UpdateView fetches the instance itself.
    profileListener_ = PlayerProfile::profileChangeCallback.Add(
        [self](PlayerProfile&)
        {
            if (UIOptionsScreen* screen = self.get())
            {
                screen->UpdateView();
            }
        });
}

void UIOptionsScreen::OnDisable()
{
    PlayerProfile::profileChangeCallback.Remove(profileListener_);
    profileListener_ = 0;
}

void UIOptionsScreen::RemapReferences(const Engine::CloneMap& map)
{
    UIScreen::RemapReferences(map);
    for (auto* object : {&musicOnButton, &musicOffButton, &sfxOnButton, &sfxOffButton,
                         &vibrationOnButton, &vibrationOffButton})
    {
        *object = map.Remap(*object);
    }
    version = map.Remap(version);
    playerID = map.Remap(playerID);
    rifleIcon = map.Remap(rifleIcon);
    rifleName = map.Remap(rifleName);
    perksContainer = map.Remap(perksContainer);
    perkRow = map.Remap(perkRow);
}

void UIOptionsScreen::Show(bool instant)
{
    UIScreen::Show(instant);
    UpdateView();
}

void UIOptionsScreen::UpdateView()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // Without a profile the switches, rows and labels keep what they last showed.
    if (profile == nullptr)
    {
        return;
    }
    ShowPair(musicOnButton, musicOffButton, profile->GetMusicEnabled());
    ShowPair(sfxOnButton, sfxOffButton, profile->GetSoundEnabled());
    ShowPair(vibrationOnButton, vibrationOffButton, profile->vibrationEnabled);
    ShowPerks();
    ShowRifle(*profile);
    if (UI::Text* label = version.get())
    {
        FE::TextHelper::FormatEndlessText(*label, "OPTIONS_VERSION", BuildVersion::gameVersion());
    }
    if (UI::Text* label = playerID.get())
    {
        FE::TextHelper::FormatEndlessText(*label, "OPTIONS_PLAYER_ID", profile->publicID());
    }
}

// One row per perk class, configured by the first perk of that class; a row keeps the place of
// its perk in the walk over every perk.
void UIOptionsScreen::ShowPerks()
{
    Engine::GameObject* container = perksContainer.get();
    const ActivePerkItem* templateRow = perkRow.get();
    if (container == nullptr || templateRow == nullptr)
    {
        return;
    }
    Engine::Transform& rows = *container->transform();
    // Every row is hidden first and the ones in use are switched on again below, so a row left
    // from an earlier call does not linger.
    for (std::size_t i = 0; i < rows.childCount(); ++i)
    {
        rows.GetChild(i)->gameObject()->SetActive(false);
    }
    std::set<std::string> shown;
    std::size_t i = 0;
    for (const auto& def : Constants::PerkDefs.Values())
    {
        // The insert succeeds only for the first perk of a class. For perks of classes A, A, B,
        // rows are requested at 0 and 2. The null test comes first, so an empty entry is never
        // read, yet it still advances i.
        if (def && shown.insert(def->perkClass).second)
        {
            if (ActivePerkItem* row =
                    Ostrel::UIComponent::UIHelper::GetItem(i, *templateRow, rows))
            {
                row->gameObject()->SetActive(true);
                row->Configure(*def);
            }
        }
        ++i;
    }
}

void UIOptionsScreen::ShowRifle(const PlayerProfile& profile)
{
    // When no rifle matches the ID and level, the name is blanked and the icon stays hidden.
    const RiflePtr rifle = Constants::FindSniperRifle(profile.rifleID, profile.rifleLevel);
    FE::SetLabel(rifleName, rifle ? rifle->name() : std::string());
    UI::Image* icon = rifleIcon.get();
    FE::Core* core = FE::Core::instance();
    if (icon == nullptr)
    {
        return;
    }
    // Hidden before the request, so that the previous rifle's picture does not show during the
    // load and an answer given within LoadSprite itself is not hidden again. It stays hidden when
    // there is no rifle, no core or no sprite.
    icon->SetEnabled(false);
    if (!rifle || core == nullptr)
    {
        return;
    }
    // The callback captures the image's handle by value and not the screen, and looks the image up
    // only when the sprite arrives.
    const Engine::Handle<UI::Image> target = rifleIcon;
    core->LoadSprite(rifle->icon(),
                     [target](const std::string&, UI::Sprite* sprite)
                     {
                         if (UI::Image* image = target.get(); image != nullptr && sprite != nullptr)
                         {
                             image->SetSprite(sprite);
                             image->SetEnabled(true);
                         }
                     });
}

void UIOptionsScreen::OnRiflePressed()
{
    FE::ShowPlayerRifleInfo();
}

void UIOptionsScreen::OnVanPressed()
{
    FE::ShowVanInfo();
}

// The switches redraw at once: the device section answers before the server has the change.
void UIOptionsScreen::OnSetMusic(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        // The setter must come first, because UpdateView reads the value back from the profile to
        // choose which button to show. With no profile, a press changes nothing.
        profile->SetMusicEnabled(on);
        UpdateView();
    }
}

void UIOptionsScreen::OnSetSFX(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->SetSfxEnabled(on);
        UpdateView();
    }
}

void UIOptionsScreen::OnSetVibration(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->SetVibrationEnabled(on);
        UpdateView();
    }
}

bool UIOptionsScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    // The screen's own child keys are tried first, and a key not taken there goes on to UIScreen.
    // Since Awake is where paths_ is read, a path set after it does not move the handles.
    return GameFlow::SetChildName(kRefKeys, paths_, key, value) ||
           UIScreen::SetSceneProperty(key, value);
}
