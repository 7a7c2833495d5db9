/*
 * Lists come from scene-authored templates: each time the screen is shown, the old rows are
 * hidden, rows are taken by index and filled, and the current choice is marked. Scene properties
 * arrive first as child paths, and Awake turns those paths into handles, so nothing here may use a
 * handle before Awake has run. Widget listeners capture handles to their owners rather than raw
 * pointers, and the choices they carry go to the player profile, the text service or the game
 * core. The overlay is separate: Update gathers frame rates, and a routine periodically prints and
 * clears them.
 */
#include "frontend/DeveloperMenu.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/BuildVersion.h"
#include "data/ChapterDef.h"
#include "data/Skus.h"
#include "data/TextBible.h"
#include "frontend/Core.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "frontend/UIHelper.h"
#include "game/GameStateManager.h"
#include "game/RifleSeries.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"

using Ostrel::UIComponent::UIController;
using Ostrel::UIComponent::UIHelper;

// ---- keys ----

bool DebugKey::enabled()
{
    return BuildVersion::developerSwitches();
}

bool DebugKey::GetKeyDown(int code, bool shift, bool ctrl)
{
    // The switch is tested first, so with it off the input system is not even asked.
    if (!enabled() || !Input::System::GetKeyDown(code))
    {
        return false;
    }
    const bool shiftHeld = Input::System::GetKey(LeftShift) || Input::System::GetKey(RightShift);
    const bool ctrlHeld = Input::System::GetKey(LeftControl) || Input::System::GetKey(RightControl);
    // Modifiers must match exactly in both directions: with Shift held, a binding that asked for
    // no modifiers does not fire. This lets one key carry separate plain, Shift and Ctrl actions.
    // Either the left or the right key counts.
    return shiftHeld == shift && ctrlHeld == ctrl;
}

bool DebugKey::GetKeyUp(int code)
{
    return enabled() && Input::System::GetKeyUp(code);
}

bool DebugKey::GetKey(int code)
{
    return enabled() && Input::System::GetKey(code);
}

void DebugKey::Install()
{
    // With the switch off the hook becomes an empty std::function, not one that answers false, so
    // whoever calls it has to test it first. The switch is read once here for the choice, and
    // again by GetKeyDown on each call.
    GameStateManager::developmentKeyDown =
        enabled() ? std::function<bool(int, bool, bool)>([](int code, bool shift, bool ctrl)
                                                         { return GetKeyDown(code, shift, ctrl); })
                  : nullptr;
}

void DevelopmentOnly::Awake()
{
    if (!DebugKey::enabled())
    {
        // Deactivated before being destroyed, so the object is already inactive even if the engine
        // carries out the destruction later.
        gameObject()->SetActive(false);
        Engine::Destroy(gameObject());
    }
}

// ---- rows ----

namespace
{
// The position of a key in each of these tables is the index of its path in the component's
// paths_, and Awake reads paths_ by number. Reordering a table without changing the matching Awake
// would bind widgets to the wrong handles.
constexpr std::string_view kEntryKeys[] = {"background", "label"};
constexpr std::string_view kLanguageKeys[] = {"label", "toggle"};
constexpr std::string_view kMapItemKeys[] = {"chapterLabel", "chapterName"};
constexpr std::string_view kOverlayKeys[] = {"detailsBar", "buildVersion", "fpsText"};

// Collects the direct children that carry a Row and are switched on, in child order. It reads the
// child's own active flag, so rows still count while a parent is hidden. The pointers are borrowed
// from the scene and should not be kept.
template <class Row>
std::vector<Row*> ShownRows(const Engine::Handle<Engine::GameObject>& content)
{
    std::vector<Row*> rows;
    if (!content)
    {
        return rows;
    }
    Engine::Transform* t = content->transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        Engine::GameObject* child = t->GetChild(i)->gameObject();
        if (Row* row = child->GetComponent<Row>(); row != nullptr && child->activeSelf())
        {
            rows.push_back(row);
        }
    }
    return rows;
}

// Hides a list before it is refilled. Children without a Row component, such as decoration inside
// the same container, are left alone. Rows are kept rather than destroyed, so TakeRow can bring
// them back.
template <class Row>
void DeactivateRows(const Engine::Handle<Engine::GameObject>& content)
{
    if (!content)
    {
        return;
    }
    Engine::Transform* t = content->transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        if (t->GetChild(i)->gameObject()->GetComponent<Row>() != nullptr)
        {
            t->GetChild(i)->gameObject()->SetActive(false);
        }
    }
}

// Gives the row for a list position, or null when the template or the container is not set.
// Callers fill the row afterwards, since a reused one still holds its earlier contents.
template <class Row>
Row* TakeRow(std::size_t index, const Engine::Handle<Row>& templ,
             const Engine::Handle<Engine::GameObject>& content)
{
    if (!templ || !content)
    {
        return nullptr;
    }
    Row* row = UIHelper::GetItem<Row>(index, *templ, *content->transform());
    if (row != nullptr)
    {
        // Needed because DeactivateRows has switched off the rows of the previous listing. Rows
        // beyond the new count are not taken and so stay hidden.
        row->gameObject()->SetActive(true);
    }
    return row;
}

void SetLabel(const Engine::Handle<UI::Text>& label, const std::string& text)
{
    if (UI::Text* l = label.get())
    {
        l->SetText(text);
    }
}
}  // namespace

void DebugSelectableEntry::Awake()
{
    FE::ResolveRef(*this, paths_[0], background);
    FE::ResolveRef(*this, paths_[1], label);
}

// Redirects the handles through the clone map, so a row copied from the template drives its own
// image and text and not those of the template.
void DebugSelectableEntry::RemapReferences(const Engine::CloneMap& map)
{
    background = map.Remap(background);
    label = map.Remap(label);
}

bool DebugSelectableEntry::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kEntryKeys, paths_, key, value);
}

void DebugSelectableEntry::Configure(const std::string& labelText)
{
    // A reused row may still be highlighted from the last time the screen was shown, so the mark
    // is cleared before the caller decides on a new selection.
    SetSelected(false);
    SetLabel(label, labelText);
}

void DebugSelectableEntry::SetSelected(bool selected)
{
    selected_ = selected;
    if (UI::Image* image = background.get())
    {
        image->SetColor(selected ? selectedColor : normalColor);
    }
}

// The label is the only place the row's value is stored: what is displayed is what gets written to
// the profile. Without a label the result is empty.
std::string DebugSelectableEntry::selectedText() const
{
    return label ? label->text() : std::string();
}

int DebugSelectableEntry::selectedNumber() const
{
    const std::string text = selectedText();
    int value = 0;
    // The error result is ignored on purpose of the zero default: "12" gives 12, "7x" gives 7
    // because parsing stops at the first non-digit, and text with no leading number or with one
    // too large for an int leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void DebugLanguageSelect::Awake()
{
    FE::ResolveRef(*this, paths_[0], label);
    FE::ResolveRef(*this, paths_[1], toggle);
    if (UI::Toggle* t = toggle.get())
    {
        // The listener holds a handle, not this, so a toggle event arriving after the row is gone
        // finds null and does nothing.
        const Engine::Handle<DebugLanguageSelect> self(this);
        t->onValueChanged.AddListener(
            [self](bool on)
            {
                if (DebugLanguageSelect* row = self.get())
                {
                    row->OnToggle(on);
                }
            });
    }
}

void DebugLanguageSelect::RemapReferences(const Engine::CloneMap& map)
{
    label = map.Remap(label);
    toggle = map.Remap(toggle);
}

bool DebugLanguageSelect::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kLanguageKeys, paths_, key, value);
}

void DebugLanguageSelect::Configure(const std::string& language)
{
    _language = language;
    SetLabel(label, language);
    if (UI::Toggle* t = toggle.get())
    {
        // Switched off silently, so preparing a row does not run OnToggle. It also leaves the
        // toggle off, so that a later Select is a real change from off to on.
        t->SetIsOnWithoutNotify(false);
    }
}

void DebugLanguageSelect::OnToggle(bool on)
{
    // Switching a row off changes nothing: the override stays until another row is switched on.
    // When one row goes off as another goes on, only the latter acts.
    if (!on)
    {
        return;
    }
    if (TextBible* text = TextBible::instance())
    {
        text->SetOverrideLanguage(_language);
    }
    // Comes after the override, so the currencies are loaded with the new language already in
    // place. It runs even when there is no text service.
    Constants::Currencies::Load();
}

// Uses the notifying setter, unlike Configure, so selecting a row from code takes the same path
// through OnToggle as a tap does.
void DebugLanguageSelect::Select()
{
    if (UI::Toggle* t = toggle.get())
    {
        t->SetIsOn(true);
    }
}

void DebugMapItem::Awake()
{
    FE::ResolveRef(*this, paths_[0], chapterLabel);
    FE::ResolveRef(*this, paths_[1], chapterName);
    if (auto* button = GetComponent<UI::Button>())
    {
        const Engine::Handle<DebugMapItem> self(this);
        button->onClick.AddListener(
            [self]
            {
                if (DebugMapItem* item = self.get())
                {
                    item->OnPressed();
                }
            });
    }
}

void DebugMapItem::RemapReferences(const Engine::CloneMap& map)
{
    chapterLabel = map.Remap(chapterLabel);
    chapterName = map.Remap(chapterName);
}

bool DebugMapItem::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kMapItemKeys, paths_, key, value);
}

void DebugMapItem::Configure(std::shared_ptr<Constants::ChapterDef> chapter)
{
    // The argument has been moved from, so everything below tests and reads the member. A null
    // chapter leaves the labels as they were and makes OnPressed do nothing.
    chapterDef = std::move(chapter);
    if (!chapterDef)
    {
        return;
    }
    SetLabel(chapterLabel, FE::TextHelper::FormatEndlessText("CHAPTER_END_TITLE", chapterDef->id));
    SetLabel(chapterName, chapterDef->name);
}

// Starts the row's chapter. All three requirements are checked before anything is changed, so a
// press either goes through completely or has no effect.
void DebugMapItem::OnPressed()
{
    FE::Core* core = FE::Core::instance();
    UIController* menu = UIController::instance();
    if (core == nullptr || menu == nullptr || !chapterDef)
    {
        return;
    }
    // The chapter is chosen before the start is requested, because the request itself does not
    // name one. The modal also goes up first, so that a callback that comes back at once has
    // something to hide.
    core->OnSelectChapter(chapterDef->id);
    menu->ShowCommunicatingModal();
    core->RequestStartGame(
        [](bool)
        {
            // The controller is looked up again because it may have gone by the time the answer
            // arrives. The outcome is ignored: the modal comes down on success and on failure
            // alike.
            if (UIController* m = UIController::instance())
            {
                m->HideCommunicatingModal();
            }
        });
}

// ---- the screen ----

void DebugRifleSelector::Awake()
{
    UIScreen::Awake();
    // Resolves the paths in the order the scene gave them. Each key selects the handle of matching
    // type, since the handle types differ and cannot share one table.
    for (const auto& [key, path] : paths_)
    {
        if (key == "rifleNameEntry")
        {
            FE::ResolveRef(*this, path, rifleNameEntry);
        }
        else if (key == "languageSelectEntry")
        {
            FE::ResolveRef(*this, path, languageSelectEntry);
        }
        else if (key == "debugMapItemTemplate")
        {
            FE::ResolveRef(*this, path, debugMapItemTemplate);
        }
        else if (key == "rifleNamesContent" || key == "languagesContent" ||
                 key == "debugMapsContainer")
        {
            FE::ResolveRef(*this, path,
                           key == "rifleNamesContent"  ? rifleNamesContent
                           : key == "languagesContent" ? languagesContent
                                                       : debugMapsContainer);
        }
        else
        {
            // The last branch needs no test of its own: SetSceneProperty stores only the keys in
            // its list, and the other nine are handled by name, which leaves zombieRunToggle. A
            // key added there must be added here too, or its path would be resolved into that
            // toggle.
            Engine::Handle<UI::Toggle>& toggle =
                key == "textBibleTestToggle"       ? textBibleTestToggle
                : key == "unlockAllChaptersToggle" ? unlockAllChaptersToggle
                : key == "threeDeeRifleToggle"     ? threeDeeRifleToggle
                                                   : zombieRunToggle;
            FE::ResolveRef(*this, path, toggle);
        }
    }
    paths_.clear();
    const Engine::Handle<DebugRifleSelector> self(this);
    // Connects a toggle to a member function through a handle to the screen. A toggle absent from
    // the scene is skipped, so the screen works with only some of its switches present.
    const auto bind =
        [self](const Engine::Handle<UI::Toggle>& toggle, void (DebugRifleSelector::*handler)(bool))
    {
        if (UI::Toggle* t = toggle.get())
        {
            t->onValueChanged.AddListener(
                [self, handler](bool on)
                {
                    if (DebugRifleSelector* screen = self.get())
                    {
                        (screen->*handler)(on);
                    }
                });
        }
    };
    bind(unlockAllChaptersToggle, &DebugRifleSelector::OnToggleUnlockAllChapters);
    bind(threeDeeRifleToggle, &DebugRifleSelector::OnToggle3DRifle);
    bind(zombieRunToggle, &DebugRifleSelector::OnToggleRunningZombies);
}

bool DebugRifleSelector::SetSceneProperty(std::string_view key, std::string_view value)
{
    static constexpr std::string_view kKeys[] = {"rifleNameEntry",      "languageSelectEntry",
                                                 "rifleNamesContent",   "languagesContent",
                                                 "debugMapsContainer",  "debugMapItemTemplate",
                                                 "textBibleTestToggle", "unlockAllChaptersToggle",
                                                 "threeDeeRifleToggle", "zombieRunToggle"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys))
    {
        // The path is only recorded here and is resolved in Awake. Keys outside the list go on to
        // the base screen, whose answer is returned.
        paths_.emplace_back(std::string(key), std::string(value));
        return true;
    }
    return UIScreen::SetSceneProperty(key, value);
}

// Rebuilds all three lists from the current data on each showing. With no profile the lists still
// appear, but no rifle is marked and the profile's switches read off.
void DebugRifleSelector::Show(bool instant)
{
    UIScreen::Show(instant);
    const PlayerProfile* profile = PlayerProfile::instance();

    DeactivateRows<DebugSelectableEntry>(rifleNamesContent);
    std::size_t i = 0;
    for (const auto& series : Constants::SniperRifles::rifleSeries.Values())
    {
        DebugSelectableEntry* row = TakeRow(i++, rifleNameEntry, rifleNamesContent);
        if (row == nullptr)
        {
            break;
        }
        // Configure has to come before OnSelectName: it clears the highlight and writes the label,
        // and OnSelectName then reads that label back as the rifle id.
        row->Configure(series->ProductID);
        if (profile != nullptr && series->ProductID == profile->rifleID)
        {
            OnSelectName(*row);
        }
    }

    DeactivateRows<DebugLanguageSelect>(languagesContent);
    // Each list has its own container, so its row positions start from 0 again.
    i = 0;
    if (const TextBible* text = TextBible::instance())
    {
        const std::string device = TextBible::GetUserLanguageCode();
        for (const std::string& culture : text->_supportedCultures)
        {
            DebugLanguageSelect* row = TakeRow(i++, languageSelectEntry, languagesContent);
            if (row == nullptr)
            {
                break;
            }
            // Only the first two characters are kept, so a culture such as "en-US" becomes "en",
            // the form that is then compared with the user's language code.
            row->Configure(culture.substr(0, 2));
            if (row->language() == device)
            {
                row->Select();
            }
        }
    }

    DeactivateRows<DebugMapItem>(debugMapsContainer);
    i = 0;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        // The position advances only for chapters that pass, so skipped ones leave no gaps. If
        // chapters 0, 3 and 7 qualify, they take rows 0, 1 and 2.
        if (chapter && (chapter->debug || chapter->IsTutorial()))
        {
            if (DebugMapItem* item = TakeRow(i++, debugMapItemTemplate, debugMapsContainer))
            {
                item->Configure(chapter);
            }
        }
    }

    // Shows stored state without notifying, so opening the screen does not run the handlers and
    // write the same values back into the profile.
    const auto set = [](const Engine::Handle<UI::Toggle>& toggle, bool on)
    {
        if (UI::Toggle* t = toggle.get())
        {
            t->SetIsOnWithoutNotify(on);
        }
    };
    const TextBible* text = TextBible::instance();
    set(textBibleTestToggle, text != nullptr && text->testMode);
    set(unlockAllChaptersToggle, profile != nullptr && profile->unlockedAllChapters);
    set(threeDeeRifleToggle, profile != nullptr && profile->show3DRifle);
    set(zombieRunToggle, profile != nullptr && profile->zombiesRunAtVan);
}

std::vector<DebugSelectableEntry*> DebugRifleSelector::ShownRifleRows() const
{
    return ShownRows<DebugSelectableEntry>(rifleNamesContent);
}

std::vector<DebugLanguageSelect*> DebugRifleSelector::ShownLanguageRows() const
{
    return ShownRows<DebugLanguageSelect>(languagesContent);
}

std::vector<DebugMapItem*> DebugRifleSelector::ShownChapterRows() const
{
    return ShownRows<DebugMapItem>(debugMapsContainer);
}

// Keeps at most one name row highlighted and stores its text as the profile's rifle. Show calls
// this for the row that matches the profile.
void DebugRifleSelector::OnSelectName(DebugSelectableEntry& entry)
{
    // The old row is cleared before the new one is marked. In the opposite order, choosing the row
    // that is already selected would end with it unmarked. The handle yields null if the old row
    // no longer exists.
    if (DebugSelectableEntry* previous = _selectedName.get())
    {
        previous->SetSelected(false);
    }
    entry.SetSelected(true);
    _selectedName = &entry;
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->rifleID = entry.selectedText();
    }
}

void DebugRifleSelector::OnSelectLevel(DebugSelectableEntry& entry)
{
    if (DebugSelectableEntry* previous = _selectedLevel.get())
    {
        previous->SetSelected(false);
    }
    entry.SetSelected(true);
    _selectedLevel = &entry;
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        // The level is parsed from the label, so a row whose text does not begin with a number
        // sets level 0.
        profile->rifleLevel = entry.selectedNumber();
    }
}

void DebugRifleSelector::OnResetUser()
{
    UIController* menu = UIController::instance();
    if (menu == nullptr)
    {
        return;
    }
    FE::ModalParams params;
    params.title = "RESET!";
    params.message = "Are you sure you want to reset?";
    // Runs only when the player confirms, possibly much later, so it captures nothing and looks up
    // the controller and the profile afresh.
    params.onPositveAction = []
    {
        UIController* m = UIController::instance();
        if (m == nullptr)
        {
            return;
        }
        // The confirmation closes before the waiting modal opens. The name must be the same string
        // that ShowModal gets below, as it is what identifies the modal.
        m->HideModal("user reset");
        m->ShowCommunicatingModal();
        if (PlayerProfile* profile = PlayerProfile::instance())
        {
            profile->DevResetUser(
                [](const std::string&)
                {
                    if (UIController* again = UIController::instance())
                    {
                        again->HideCommunicatingModal();
                    }
                });
        }
    };
    params.onNegativeAction = []
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal("user reset");
        }
    };
    menu->ShowModal("user reset", params);
}

void DebugRifleSelector::OnToggleUnlockAllChapters(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        // Goes through a profile method, whereas the two switches below assign their fields
        // directly.
        profile->SetUnlockAllChapters(on);
    }
}

void DebugRifleSelector::OnToggle3DRifle(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->show3DRifle = on;
    }
}

void DebugRifleSelector::OnToggleRunningZombies(bool on)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->zombiesRunAtVan = on;
    }
}

// ---- the frame-rate overlay ----

DebugUI::Rating DebugUI::Rate(int averageFps, int targetFps)
{
    // With a target of 60, an average of 60 is Good, 30 to 59 is Fair and 29 is Poor. The half is
    // an integer division, so a target of 25 puts the limit at 12. A target of zero or less rates
    // every non-negative average Good.
    if (averageFps >= targetFps)
    {
        return Rating::Good;
    }
    return averageFps < targetFps / 2 ? Rating::Poor : Rating::Fair;
}

UI::Color DebugUI::ColourOf(Rating rating)
{
    switch (rating)
    {
        case Rating::Good:
            return {0.0f, 1.0f, 0.0f, 1.0f};
        case Rating::Fair:
            return {1.0f, 0.92f, 0.016f, 1.0f};
        // Poor leaves the switch to share the final return, which also gives a value outside the
        // enum a colour.
        case Rating::Poor:
            break;
    }
    return {1.0f, 0.0f, 0.0f, 1.0f};
}

bool DebugUI::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "frequency")
    {
        float f = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), f);
        // The whole text must be a number above zero: "0.5s" fails because parsing stops at the s,
        // and the negated comparison turns away NaN as well as zero and negatives. A refused value
        // leaves frequency unchanged.
        if (ec != std::errc() || end != value.data() + value.size() || !(f > 0))
        {
            return false;
        }
        frequency = f;
        return true;
    }
    return GameFlow::SetChildName(kOverlayKeys, paths_, key, value);
}

void DebugUI::Awake()
{
    FE::ResolveRef(*this, paths_[0], detailsBar);
    FE::ResolveRef(*this, paths_[1], buildVersion);
    FE::ResolveRef(*this, paths_[2], fpsText);
}

void DebugUI::Start()
{
    SetLabel(buildVersion, BuildVersion::gameVersion());
}

// Enabling brings the details bar back even if ToggleDetailsLabel had hidden it, then starts the
// report loop.
void DebugUI::OnEnable()
{
    if (detailsBar)
    {
        detailsBar->SetActive(true);
    }
    StartRoutine(Reporting());
}

void DebugUI::OnDisable()
{
    // Ends the endless report loop. Without this, disabling and enabling again could leave two
    // loops running, each clearing the counts the other relies on.
    StopAllRoutines();
}

void DebugUI::ToggleDetailsLabel()
{
    if (detailsBar)
    {
        detailsBar->SetActive(!detailsBar->activeSelf());
    }
}

void DebugUI::Update()
{
    const float dt = Engine::Time::deltaTime();
    // A frame with no elapsed time, as when time is stopped, has no rate, and counting it would
    // divide by zero.
    if (dt <= 0)
    {
        return;
    }
    // The time scale is divided by the frame time, so that slow or fast motion does not distort
    // the figure when the frame time is itself scaled.
    const float fps = Engine::Time::timeScale() / dt;
    _minFps = std::min(_minFps, fps);
    _maxFps = std::max(_maxFps, fps);
    _accum += fps;
    ++_frames;
}

void DebugUI::ResetCounts()
{
    _accum = 0;
    _frames = 0;
    // The extremes start at the opposite ends of the float range, so the first frame counted
    // replaces both.
    _minFps = std::numeric_limits<float>::max();
    _maxFps = -std::numeric_limits<float>::max();
}

// Prints average, lowest and highest rate since the last report, then starts a new count. Frames
// at 60, 30 and 60 give "050~030<060". The average is the mean of the rates, not frames over time,
// which would be 45 here.
void DebugUI::Report()
{
    // A frame time read back as a rate comes out a hair under the whole number it stands for
    // (1 / (1/30 in float) is 29.99998): floored bare, 30 fps would read 29.
    constexpr float kReadBack = 1e-3f;
    const auto whole = [](float v)
    {
        // Returns 0 for values that are not finite or reach a million. This turns the untouched
        // extremes of a count with no frames into 000, and keeps the numbers short enough for the
        // text buffer.
        return std::isfinite(v) && std::abs(v) < 1e6f ? static_cast<int>(std::floor(v + kReadBack))
                                                      : 0;
    };
    const int average = _frames > 0 ? whole(_accum / static_cast<float>(_frames)) : 0;
    const Kv4::Meta* hub = Kv4::Meta::Instance();
    // Counts as online only if the service, its messenger and the connection are all there. The
    // label shows O for online and X otherwise.
    const bool online = hub != nullptr && hub->Messenger && hub->Messenger->connected();
    char text[64];
    std::snprintf(text, sizeof text, "%03d~%03d<%03d Msngr:%s", average, whole(_minFps),
                  whole(_maxFps), online ? "O" : "X");
    if (UI::Text* label = fpsText.get())
    {
        label->SetText(text);
        label->SetColor(ColourOf(Rate(average, Engine::Time::targetFrameRate())));
    }
    ResetCounts();
}

Engine::Routine DebugUI::Reporting()
{
    for (;;)
    {
        Report();
        // Despite its name, frequency is the number of seconds between reports: 0.5 means two a
        // second. It is read again each round, so a change takes effect from the next wait.
        co_await Engine::WaitForSeconds{frequency};
    }
}

// Ties each component class to the name it is registered under. DebugKey is absent because it has
// only static members and is never placed on an object.
void RegisterDeveloperMenuComponentTypes()
{
    Engine::ComponentTypes::Register<DevelopmentOnly>("DevelopmentOnly");
    Engine::ComponentTypes::Register<DebugSelectableEntry>("DebugSelectableEntry");
    Engine::ComponentTypes::Register<DebugLanguageSelect>("DebugLanguageSelect");
    Engine::ComponentTypes::Register<DebugMapItem>("DebugMapItem");
    Engine::ComponentTypes::Register<DebugRifleSelector>("DebugRifleSelector");
    Engine::ComponentTypes::Register<DebugUI>("DebugUI");
}
