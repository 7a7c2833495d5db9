/*
 * Plays a comic as one chain of routines: the screen loads a copy of the template, fades in,
 * awaits the comic's pages and fades out. Each page supplies a sequence built from its own fade
 * and those of its panels, and the comic waits for taps between pages. The screen and the comic
 * share the didTap flag, which the tapper button sets and the comic's waiting loop consumes.
 * Prepare must run before the pages are shown, because it hides what the sequences then fade in.
 */
#include "frontend/StoryScreen.h"

#include <array>
#include <filesystem>

#include "foundation/Debug.h"
#include "foundation/ResourceManager.h"
#include "frontend/SceneRefs.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/UITweens.h"

namespace
{
// "<prefix>Duration" and "<prefix>Delay" of a fade.
bool SetDef(TweenDef& def, std::string_view prefix, std::string_view key, std::string_view value)
{
    // A key shorter than the prefix just yields a shorter piece and fails the comparison. With
    // prefix "hide", the key "hideDelay" leaves "Delay".
    if (key.substr(0, prefix.size()) != prefix)
    {
        return false;
    }
    const std::string_view rest = key.substr(prefix.size());
    if (rest == "Duration")
    {
        return Engine::PropertyText::ReadNonNegative(value, def.duration);
    }
    if (rest == "Delay")
    {
        return Engine::PropertyText::ReadNonNegative(value, def.delay);
    }
    return false;
}

Tween::Tween& FadeIn(UI::CanvasGroup& group, const TweenDef& def)
{
    return TweenDefExtension::ApplyDef(UI::DoFade(group, 1.0f, def.duration), def);
}

// Only direct children are looked at, and their order in the hierarchy becomes the reading order.
// Children without the component are skipped.
template <class T>
void ChildrenWith(const Engine::GameObject& root, std::vector<Engine::Handle<T>>& out)
{
    out.clear();
    for (std::size_t i = 0; i < root.transform()->childCount(); ++i)
    {
        if (T* c = root.transform()->GetChild(i)->gameObject()->template GetComponent<T>())
        {
            out.emplace_back(c);
        }
    }
}

void SetAlpha(const Engine::Handle<UI::CanvasGroup>& group, float alpha)
{
    if (UI::CanvasGroup* g = group.get())
    {
        g->alpha = alpha;
    }
}
}  // namespace

// ---- panels and pages ------------------------------------------------------------------------

void StoryPanel::Awake()
{
    canvasGroup = GetComponent<UI::CanvasGroup>();
}

void StoryPanel::Prepare()
{
    SetAlpha(canvasGroup, 0);
}

Tween::Tween& StoryPanel::GetTween()
{
    if (UI::CanvasGroup* group = canvasGroup.get())
    {
        return FadeIn(*group, showTweenDef);
    }
    // A panel without a group still takes up its show duration, so the panels after it keep their
    // place in time.
    return Tween::Tweens::Make<Tween::Sequence>().AppendInterval(showTweenDef.duration);
}

bool StoryPanel::SetSceneProperty(std::string_view key, std::string_view value)
{
    return SetDef(showTweenDef, "show", key, value);
}

void StoryPage::Awake()
{
    canvasGroup = GetComponent<UI::CanvasGroup>();
    ChildrenWith(*gameObject(), panels);
}

// The page is left inactive as well as transparent; StoryComic::DoShow activates one page at a
// time.
void StoryPage::Prepare()
{
    SetAlpha(canvasGroup, 0);
    for (const auto& panel : panels)
    {
        if (StoryPanel* p = panel.get())
        {
            p->Prepare();
        }
    }
    gameObject()->SetActive(false);
}

// Append places each fade after the one before, so a page fade of 0.5 s and two panels of 1 s take
// 2.5 s, before any delays.
Tween::Sequence& StoryPage::GetSequence()
{
    auto& sequence = Tween::Tweens::Make<Tween::Sequence>();
    if (UI::CanvasGroup* group = canvasGroup.get())
    {
        sequence.Append(FadeIn(*group, showTweenDef));
    }
    for (const auto& panel : panels)
    {
        if (StoryPanel* p = panel.get())
        {
            sequence.Append(p->GetTween());
        }
    }
    return sequence;
}

bool StoryPage::SetSceneProperty(std::string_view key, std::string_view value)
{
    return SetDef(showTweenDef, "show", key, value);
}

// ---- the comic -------------------------------------------------------------------------------

void StoryComic::Awake()
{
    ChildrenWith(*gameObject(), pages);
}

void StoryComic::Prepare()
{
    if (StoryScreen* screen = StoryScreen::instance())
    {
        screen->DisableTapHintTween();
    }
    for (const auto& page : pages)
    {
        if (StoryPage* p = page.get())
        {
            p->Prepare();
        }
    }
}

void StoryComic::Show(std::function<void()> callback)
{
    // Stored before the routine starts, because DoShow reads it only after the last page.
    _callback = std::move(callback);
    StartRoutine(DoShow());
}

Engine::Routine StoryComic::DoShow()
{
    if (StoryScreen* screen = StoryScreen::instance())
    {
        // Taps are refused until WaitForTap opens the tapper for the first page.
        screen->SetTapper(false);
    }
    for (const auto& page : pages)
    {
        StoryPage* p = page.get();
        if (p == nullptr)
        {
            continue;
        }
        // The screen is looked up again for each page, since it may have gone during the wait for
        // the previous tap.
        if (StoryScreen* screen = StoryScreen::instance())
        {
            screen->DisableTapHintTween();
        }
        p->gameObject()->SetActive(true);
        Tween::Sequence& sequence = p->GetSequence();
        sequence.SetTarget(gameObject());
        // The hint appears when the page's sequence completes, not while panels are still fading
        // in.
        sequence.OnComplete(
            []
            {
                if (StoryScreen* screen = StoryScreen::instance())
                {
                    screen->EnableTapHintTween();
                }
            });
        // WaitForTap uses this handle to tell a tap that hurries the page from one that turns it.
        _sequence = sequence;
        co_await WaitForTap();
        // The wait spans many frames, so the handle is asked again instead of trusting p.
        if (StoryPage* still = page.get())
        {
            still->gameObject()->SetActive(false);
        }
    }
    if (_callback)
    {
        _callback();
    }
}

// Polls didTap once a frame. A tap during the fades completes them, and a tap after them ends the
// wait. Without a screen it returns at once, so the pages pass without waiting.
Engine::Routine StoryComic::WaitForTap()
{
    StoryScreen* screen = StoryScreen::instance();
    if (screen == nullptr)
    {
        co_return;
    }
    screen->SetTapper(true);
    // A handle rather than the pointer, so the loop ends if the screen is destroyed while waiting.
    const Engine::Handle<StoryScreen> tapper(screen);
    while (tapper)
    {
        if (tapper->didTap)
        {
            if (_sequence.IsPlaying())
            {
                // The first tap shows the whole page at once.
                _sequence.Complete();
                // Left set, the flag would be seen again on the next frame, when the sequence no
                // longer plays, and the same tap would also turn the page.
                tapper->ConsumeTap();
            }
            else
            {
                // SetTapper also clears didTap, so the tap that turned this page cannot count for
                // the next.
                tapper->SetTapper(true);
                co_return;
            }
        }
        co_await Engine::NextFrame{};
    }
}

// ---- the screen ------------------------------------------------------------------------------

namespace
{
// The order matches the indices of paths_ that Awake resolves: "tapper" is stored in paths_[1].
constexpr std::array<std::string_view, 4> kScreenKeys = {"canvasGroup", "tapper", "comicParent",
                                                         "tapHint"};
}  // namespace

void StoryScreen::Awake()
{
    instance_ = this;
    FE::ResolveRef(*this, paths_[0], canvasGroup);
    FE::ResolveRef(*this, paths_[1], tapper);
    FE::ResolveRef(*this, paths_[2], comicParent);
    FE::ResolveRef(*this, paths_[3], tapHint);
    if (UI::Button* button = tapper.get())
    {
        // The listener holds a handle, so a click arriving after the screen is gone does nothing.
        const Engine::Handle<StoryScreen> self(this);
        button->onClick.AddListener(
            [self]
            {
                if (StoryScreen* screen = self.get())
                {
                    screen->OnClickTapper();
                }
            });
    }
}

void StoryScreen::Start()
{
    if (UI::CanvasGroup* hint = tapHint.get())
    {
        // From here on the hint is shown and hidden by its alpha alone, and it lets presses
        // through to the tapper.
        hint->alpha = 0;
        hint->blocksRaycasts = false;
        hint->gameObject()->SetActive(true);
    }
}

void StoryScreen::OnDestroy()
{
    // A newer screen may already have taken the slot in its Awake, and its registration must
    // survive.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
    _tapHintTween.Kill();
}

Engine::RoutineHandle StoryScreen::Show(const std::string& comic)
{
    gameObject()->SetActive(true);
    // Transparent before the routine starts, so nothing shows while the comic loads.
    SetAlpha(canvasGroup, 0);
    return StartRoutine(DoShow(comic));
}

Engine::Routine StoryScreen::DoShow(std::string comic)
{
    SetTapper(false);
    Load(std::move(comic));
    // Load may finish within the call or in a later frame, and the flag covers both.
    co_await Engine::WaitUntil{[this] { return finishedLoading; }};
    StoryComic* loaded = _comic.get();
    // The load has failed by now, so the screen closes without any fade.
    if (loaded == nullptr)
    {
        gameObject()->SetActive(false);
        co_return;
    }
    loaded->Prepare();
    if (UI::CanvasGroup* group = canvasGroup.get())
    {
        co_await Tween::WaitForCompletion(FadeIn(*group, showTweenDef).SetTarget(group));
    }
    // This routine awaits the pages directly, so no callback stored by StoryComic::Show may fire
    // at their end.
    loaded->ClearCallback();
    co_await loaded->DoShow();
    if (UI::CanvasGroup* group = canvasGroup.get())
    {
        Tween::Tween& fade = UI::DoFade(*group, 0.0f, hideTweenDef.duration);
        co_await Tween::WaitForCompletion(TweenDefExtension::ApplyDef(fade, hideTweenDef));
    }
    gameObject()->SetActive(false);
}

void StoryScreen::Load(std::string comic)
{
    // Cleared before anything else, or a value left from the last comic would let DoShow pass its
    // wait too early.
    finishedLoading = false;
    // A comic's copy is not destroyed when its showing ends; it stays under the screen until the
    // next load.
    if (Engine::GameObject* previous = _comicObject.get())
    {
        Engine::Destroy(previous);
    }
    _comic = nullptr;
    _comicObject = nullptr;
    comicName_ = comic;
    ResourceManager* assets = ResourceManager::instance();
    // Counts as finished with no comic, so that DoShow closes the screen instead of waiting
    // forever.
    if (comic.empty() || assets == nullptr)
    {
        finishedLoading = true;
        return;
    }
    const Engine::Handle<StoryScreen> self(this);
    assets->FetchAssetAsync<Engine::GameObject>(
        comic,
        [self, comic](Engine::GameObject* asset)
        {
            StoryScreen* screen = self.get();
            if (screen == nullptr)
            {
                return;
            }
            if (asset != nullptr)
            {
                Engine::GameObject* parent = screen->comicParent.get();
                Engine::GameObject* copy = Engine::Instantiate(
                    asset, parent != nullptr ? parent->transform() : screen->transform());
                screen->_comicObject = copy;
                screen->_comic = copy->GetComponent<StoryComic>();
            }
            // Covers both an asset that did not arrive and a template whose root has no
            // StoryComic.
            if (!screen->_comic)
            {
                Kv4::Debug::LogError("Couldn't load comic " + comic);
            }
            // Set on failure too, since DoShow waits on this flag alone.
            screen->finishedLoading = true;
        },
        false);
}

// Either way a pending tap is dropped, so a press made before the change is not counted after it.
void StoryScreen::SetTapper(bool active)
{
    if (UI::Button* button = tapper.get())
    {
        button->SetInteractable(active);
    }
    didTap = false;
}

void StoryScreen::EnableTapHintTween()
{
    if (UI::CanvasGroup* hint = tapHint.get())
    {
        // Two fades must not drive the same alpha, so the earlier one is stopped first.
        _tapHintTween.Kill();
        _tapHintTween = FadeIn(*hint, hintTweenDef).SetTarget(hint);
    }
}

void StoryScreen::DisableTapHintTween()
{
    // The fade is killed before the alpha is reset; a running one would raise it again.
    _tapHintTween.Kill();
    SetAlpha(tapHint, 0);
}

bool StoryScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Each reader refuses keys that are not its own, so "hintDelay" passes the child paths, "show"
    // and "hide" before hintTweenDef takes it.
    return GameFlow::SetChildName(kScreenKeys, paths_, key, value) ||
           SetDef(showTweenDef, "show", key, value) || SetDef(hideTweenDef, "hide", key, value) ||
           SetDef(hintTweenDef, "hint", key, value);
}

void RegisterStoryComponentTypes()
{
    Engine::ComponentTypes::Register<StoryScreen>("StoryScreen");
    Engine::ComponentTypes::Register<StoryComic>("StoryComic");
    Engine::ComponentTypes::Register<StoryPage>("StoryPage");
    Engine::ComponentTypes::Register<StoryPanel>("StoryPanel");
    // The static initialiser scans the folder once per process, however often this function is
    // called.
    static const bool registered = []
    {
        std::error_code ec;
        // With the error code given, a missing folder yields an empty range instead of an
        // exception.
        for (const auto& entry :
             std::filesystem::directory_iterator(Engine::AssetsFolder() / "comics", ec))
        {
            if (entry.path().extension() == ".comic")
            {
                // The template's name is the file name without its extension, so "intro.comic" is
                // loaded as "intro".
                Engine::Resources::RegisterTemplateFile(
                    entry.path().stem().string(), "comics/" + entry.path().filename().string());
            }
        }
        return true;
    }();
    (void)registered;
}
