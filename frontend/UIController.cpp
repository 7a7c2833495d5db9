/*
 * Runs the menu's popups, modal dialogs, shades and navigation bars from one shared controller.
 * Scene texts are stored first, resolved to elements in Awake, and initialised by the start
 * routine, which then waits for the core, preloads screens and at last allows interaction. One
 * popup is active at a time, while the general and the system modal each queue further requests by
 * context. The three modals share one shade, so it may go only when none of them needs it.
 */
#include "frontend/UIController.h"

#include <array>

#include "effects/ParticleTrigger.h"
#include "foundation/Debug.h"
#include "frontend/ChapterScreens.h"
#include "frontend/SceneRefs.h"
#include "frontend/UINavButton.h"
#include "platform/engine/Time.h"

namespace Ostrel::UIComponent
{
namespace
{
// The index of each key is its slot in paths_, which Awake reads by number, so the order here and
// there must stay the same.
constexpr std::array<std::string_view, 9> kRefKeys = {
    "nav",          "popupShade",         "modalShade",          "generalModal",
    "communicatingModal", "systemModal", "blockInteractionCanvas", "screenStory",
    "perksAvailableEffect"};

// Skips references that are not set, so a scene may leave elements out.
template <class T>
void InitElement(const Engine::Handle<T>& element)
{
    if (T* e = element.get())
    {
        e->Init();
    }
}

// A list that already has entries, as in a copy, is kept. Paths that resolve to nothing are left
// out, so the result can be shorter than the text.
template <class T>
void ResolveList(const Engine::Component& owner, const std::string& paths,
                 std::vector<Engine::Handle<T>>& out)
{
    if (!out.empty())
    {
        return;
    }
    for (std::string_view path : GameFlow::SplitList(paths))
    {
        Engine::Handle<T> ref;
        FE::ResolveRef(owner, std::string(path), ref);
        if (ref)
        {
            out.push_back(ref);
        }
    }
}

// "Play=Screens/Play;Options=Screens/Options": a state name and the screen's child path.
std::vector<UIController::NavMap> ParseNavMap(const UIController& owner, const std::string& text)
{
    std::vector<UIController::NavMap> out;
    for (std::string_view item : GameFlow::SplitList(text))
    {
        const std::size_t eq = item.find('=');
        UIController::NavMap entry;
        // For "Play=Screens/Play" the sign is at 4: "Play" is parsed as the state and the rest
        // from 5 on is the path.
        const auto state = eq != std::string_view::npos
                               ? UIController::ParseNavState(item.substr(0, eq))
                               : std::nullopt;
        if (state)
        {
            entry.state = *state;
            FE::ResolveRef(owner, std::string(item.substr(eq + 1)), entry.screen);
        }
        // Catches every kind of bad entry at once, since a missing sign, an unknown state and a
        // path that finds nothing all leave the screen unset. The other entries are still used.
        if (!entry.screen)
        {
            Kv4::Debug::LogErrorf("UIController: bad navMap entry '{0}'", item);
            continue;
        }
        out.push_back(entry);
    }
    return out;
}

// A missing modal counts as hidden, so it cannot keep the shared shade up.
bool Hiding(const UIElement* e)
{
    return e == nullptr || e->isHiding();
}
}  // namespace

// Takes the references and scene texts but not the active popup or the waiting modal requests,
// which belong to the running source.
UIController::UIController(const UIController& other)
    : Engine::Component(other),
      nav(other.nav),
      popupShade(other.popupShade),
      popups(other.popups),
      modalShade(other.modalShade),
      generalModal(other.generalModal),
      communicatingModal(other.communicatingModal),
      systemModal(other.systemModal),
      navMap(other.navMap),
      navButtons(other.navButtons),
      blockInteractionCanvas(other.blockInteractionCanvas),
      screenStory(other.screenStory),
      perksAvailableEffect(other.perksAvailableEffect),
      popupPaths_(other.popupPaths_),
      navMapText_(other.navMapText_),
      navButtonPaths_(other.navButtonPaths_)
{
    for (std::size_t i = 0; i < kRefKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UIController::Awake()
{
    // The first controller to wake becomes the shared one. A later one still resolves its own
    // elements but leaves the instance and the menu source alone.
    if (!instance_)
    {
        instance_ = this;
        FE::CoreMenu::SetSource(this);
    }
    FE::ResolveRef(*this, paths_[0], nav);
    FE::ResolveRef(*this, paths_[1], popupShade);
    FE::ResolveRef(*this, paths_[2], modalShade);
    FE::ResolveRef(*this, paths_[3], generalModal);
    FE::ResolveRef(*this, paths_[4], communicatingModal);
    FE::ResolveRef(*this, paths_[5], systemModal);
    FE::ResolveRef(*this, paths_[6], blockInteractionCanvas);
    FE::ResolveRef(*this, paths_[7], screenStory);
    FE::ResolveRef(*this, paths_[8], perksAvailableEffect);
    ResolveList(*this, popupPaths_, popups);
    ResolveList(*this, navButtonPaths_, navButtons);
    // A map taken over from a copied controller is kept and not parsed again.
    if (navMap.empty())
    {
        navMap = ParseNavMap(*this, navMapText_);
    }
    // The menu asks for more frames than a level; the device's own sleep setting stays.
    Engine::Time::SetTargetFrameRate(TARGET_FRAME_RATE);
    _startingUp = true;
}

void UIController::Start()
{
    StartRoutine(StartRoutineBody());
}

// Every element is initialised before the first wait, so they are set up even while the core is
// still loading.
Engine::Routine UIController::StartRoutineBody()
{
    InitElement(popupShade);
    for (const auto& popup : popups)
    {
        InitElement(popup);
    }
    InitElement(modalShade);
    InitElement(generalModal);
    InitElement(communicatingModal);
    InitElement(systemModal);
    InitElement(nav);
    for (const NavMap& entry : navMap)
    {
        InitElement(entry.screen);
    }
    elementsInited_ = true;
    co_await Engine::WaitUntil{[]
                               {
                                   const FE::Core* core = FE::Core::instance();
                                   return core != nullptr && core->ready;
                               }};
    // Screens preload one after another in map order. The routine is suspended in the middle of
    // this loop, so navMap must not gain or lose entries until it is done.
    for (const NavMap& entry : navMap)
    {
        if (UIScreen* screen = entry.screen.get(); screen != nullptr && screen->needsToPreload())
        {
            co_await screen->Preload();
        }
    }
    // Decided only after the core is ready and the preloads are through, so ShouldShow can rely on
    // both.
    for (const auto& button : navButtons)
    {
        if (UINavButton* b = button.get())
        {
            b->gameObject()->SetActive(b->ShouldShow());
        }
    }
    // Comes last, so the user cannot act on screens that are still preloading.
    AllowInteractionToggle(true);
}

// Only the shared controller clears the instance, and the menu source only if it is still this
// one, so destroying a spare controller changes nothing for the others.
void UIController::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = nullptr;
        if (FE::CoreMenu::Source() == this)
        {
            FE::CoreMenu::SetSource(nullptr);
        }
    }
}

// Exchanges the copied handles, including those inside the lists and the nav map, for what the
// clone map gives.
void UIController::RemapReferences(const Engine::CloneMap& map)
{
    nav = map.Remap(nav);
    popupShade = map.Remap(popupShade);
    for (auto& popup : popups)
    {
        popup = map.Remap(popup);
    }
    modalShade = map.Remap(modalShade);
    generalModal = map.Remap(generalModal);
    communicatingModal = map.Remap(communicatingModal);
    systemModal = map.Remap(systemModal);
    for (NavMap& entry : navMap)
    {
        entry.screen = map.Remap(entry.screen);
    }
    for (auto& button : navButtons)
    {
        button = map.Remap(button);
    }
    blockInteractionCanvas = map.Remap(blockInteractionCanvas);
    screenStory = map.Remap(screenStory);
    perksAvailableEffect = map.Remap(perksAvailableEffect);
    activeScreen = map.Remap(activeScreen);
    previousScreen = map.Remap(previousScreen);
}

// ---- popups ----------------------------------------------------------------------------------

void UIController::ShowPopup(UIPopup& popup)
{
    if (UIPopup* active = _activePopup.get())
    {
        active->Hide(false);
    }
    // Does nothing while the shade is already up, so going from one popup to the next keeps it in
    // place.
    ShowPopupShade();
    popup.Show(false);
    _activePopup = &popup;
}

// Also works with no active popup: then only the shade is asked to hide.
void UIController::HidePopup()
{
    if (UIPopup* active = _activePopup.get())
    {
        active->Hide(false);
    }
    _activePopup = nullptr;
    HidePopupShade();
}

// Filled in before it is shown. If there is no such popup the request is dropped and onClose is
// not called from here.
void UIController::ShowChapterUnlockedPopup(std::shared_ptr<Constants::ChapterDef> chapterDef,
                                            std::function<void()> onClose)
{
    if (ChapterUnlockedPopup* popup = FindPopup<ChapterUnlockedPopup>())
    {
        popup->Configure(std::move(chapterDef), std::move(onClose));
        ShowPopup(*popup);
    }
}

void UIController::ShowPerkAvailableEffect()
{
    if (ParticleTrigger* effect = perksAvailableEffect.get())
    {
        effect->Play();
    }
}

void UIController::ShowPopupShade()
{
    if (UIShade* shade = popupShade.get(); shade != nullptr && shade->isHiding())
    {
        shade->Show(false);
    }
}

void UIController::HidePopupShade()
{
    if (UIShade* shade = popupShade.get(); shade != nullptr && shade->isShowing())
    {
        shade->Hide(false);
    }
}

// ---- modals ----------------------------------------------------------------------------------

void UIController::Show(UIModal* modal, ModalQueue& queue, const std::string& context,
                        const UIModal::Params& params)
{
    if (modal == nullptr)
    {
        return;
    }
    // A dialog in use is not interrupted; the request waits until Hide ends the current one.
    if (modal->isShowing())
    {
        queue.Add(context, params);
        return;
    }
    ShowModalShade();
    modal->Configure(context, params);
    modal->Show(false);
}

// Only the context on display can close the dialog; another one merely leaves the queue. With A
// shown and B waiting, hiding B drops its request, while hiding A turns the open dialog into B,
// and only hiding B after that closes it.
void UIController::Hide(UIModal* modal, ModalQueue& queue, const std::string& context)
{
    if (modal == nullptr || !modal->isShowing() || modal->context() != context)
    {
        queue.Remove(context);
        return;
    }
    if (auto next = queue.TakeFirst())
    {
        // The next request takes the dialog over in place: no hide and show animation.
        modal->Configure(next->first, next->second);
        return;
    }
    modal->Hide(false);
    // Must follow the modal's own Hide, because the shade stays as long as one modal is not
    // hiding.
    HideModalShade();
}

void UIController::ShowModal(const std::string& context, const UIModal::Params& params)
{
    Show(generalModal.get(), _generalModalQueue, context, params);
}

void UIController::HideModal(const std::string& context)
{
    Hide(generalModal.get(), _generalModalQueue, context);
}

// Has its own dialog and queue, so a context used here does not mix with the same one in
// ShowModal.
void UIController::ShowSystemModal(const std::string& context, const UIModal::Params& params)
{
    Show(systemModal.get(), _systemModalQueue, context, params);
}

void UIController::HideSystemModal(const std::string& context)
{
    Hide(systemModal.get(), _systemModalQueue, context);
}

// Changes the open dialog in place whatever context it shows, and is ignored when the dialog is
// not showing. Nothing is queued.
void UIController::ConfigureSystemModal(const std::string& context, const UIModal::Params& params)
{
    if (UIModal* modal = systemModal.get(); modal != nullptr && modal->isShowing())
    {
        modal->Configure(context, params);
    }
}

// Has no queue and keeps no count: a second call while it is up is ignored, and a single hide ends
// it however many calls asked for it.
void UIController::ShowCommunicatingModal()
{
    UIModal* busy = communicatingModal.get();
    if (busy == nullptr || !busy->isHiding())
    {
        return;
    }
    ShowModalShade();
    busy->Show(false);
}

void UIController::HideCommunicatingModal()
{
    if (UIModal* busy = communicatingModal.get())
    {
        busy->Hide(false);
    }
    HideModalShade();
}

void UIController::ShowModalShade()
{
    if (UIShade* shade = modalShade.get(); shade != nullptr && shade->isHiding())
    {
        shade->Show(true);
    }
}

void UIController::HideModalShade()
{
    UIShade* shade = modalShade.get();
    if (shade == nullptr || !shade->isShowing())
    {
        return;
    }
    // If the busy dialog hides while the general modal is still up, the shade stays, and it goes
    // when that modal hides in turn.
    if (Hiding(systemModal.get()) && Hiding(communicatingModal.get()) &&
        Hiding(generalModal.get()))
    {
        shade->Hide(false);
    }
}

// ---- navigation bars -------------------------------------------------------------------------

void UIController::ShowNAV(bool instant)
{
    // Acts only on hidden bars, so a repeated call does not start the show again.
    if (UINav* bars = nav.get(); bars != nullptr && bars->isHiding())
    {
        bars->Show(instant);
    }
}

void UIController::HideNAV(bool instant)
{
    if (UINav* bars = nav.get(); bars != nullptr && bars->isShowing())
    {
        bars->Hide(instant);
    }
}

// False as well when the bars or their energy indicator are missing.
bool UIController::NavEnergyButtonShowing() const
{
    const UINav* bars = nav.get();
    const FE::EnergyIndicator* energy = bars != nullptr ? bars->energyIndicator.get() : nullptr;
    return energy != nullptr && energy->EnergyButtonShowing();
}

// Left to the active screen to handle; without one the error is dropped here.
void UIController::OnNetworkError()
{
    if (UIScreen* screen = activeScreen.get())
    {
        screen->OnNetworkError();
    }
}

// Texts are only stored, so they must be set before Awake resolves them. True means the key is
// known, not that its paths exist: a bad navMap entry shows up later as a logged error.
bool UIController::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (GameFlow::SetChildName(kRefKeys, paths_, key, value))
    {
        return true;
    }
    if (key == "popups")
    {
        popupPaths_ = std::string(value);
        return true;
    }
    if (key == "navMap")
    {
        navMapText_ = std::string(value);
        return true;
    }
    if (key == "navButtons")
    {
        navButtonPaths_ = std::string(value);
        return true;
    }
    return false;
}

}  // namespace Ostrel::UIComponent
