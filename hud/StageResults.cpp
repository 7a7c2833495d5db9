/*
 * Shows the finished stage's figures and plays the drive to the next stage, then waits twice: for
 * the player's tap and for the next map. Show starts the Showing routine, which fills the texts,
 * lets LayOutProgress build the line and its animation, and hands over to TapWait. The two sides
 * meet in members: OnTapAnywhere and StageReady only set flags, which the routine polls, and
 * _sequence is what a first tap completes and what disabling the screen kills.
 */
#include "hud/StageResults.h"

#include <string>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/MapInfo.h"
#include "foundation/ResourceManager.h"
#include "frontend/TextHelper.h"
#include "game/EnemyServices.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
constexpr std::string_view kKeys[] = {
    "tapToContinue", "readyButton", "stageIcon",   "vanHealthBar", "statHeadshots", "statKills",
    "statVanHealth", "stageTitle",  "progressBar", "pipPrefab",    "vanPrefab"};

// Sets the position along the line and resets the height to 0. A null row, or one without a rect,
// is passed over, so callers need not check what GetRow gave them.
void PlaceAt(Engine::GameObject* row, float x)
{
    if (auto* rect = row != nullptr ? row->GetComponent<UI::RectTransform>() : nullptr)
    {
        rect->anchoredPosition = {x, 0.0f};
    }
}

// The line's width: its own size when its anchors meet (so known before its first layout, in
// the frame it is shown), else as last laid out.
float Width(const UI::RectTransform& rect)
{
    return rect.anchorMin.x == rect.anchorMax.x ? rect.sizeDelta.x : rect.rect().size.x;
}
}  // namespace

// Both pointers are read again in each frame, so what they point to must outlive the routine. Taps
// made before the prompt appears are discarded by clearing the flag at the start.
Engine::Routine TapWait(Engine::Handle<Engine::GameObject> prompt, Tween::Handle* sequence,
                        bool* didTap)
{
    HudParts::SetActive(prompt.get(), true);
    *didTap = false;
    while (true)
    {
        if (*didTap)
        {
            *didTap = false;
            // When the animation has already run out by itself, or none is active, the very first
            // tap ends the wait.
            if (!sequence->IsActive())
            {
                break;
            }
            // The first tap only skips the animation.
            sequence->Complete();
        }
        co_await Engine::NextFrame{};
    }
    HudParts::SetActive(prompt.get(), false);
}

bool EndOfStageScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kKeys, key, value);
}

void EndOfStageScreen::Awake()
{
    Find("tapToContinue", tapToContinue);
    Find("readyButton", readyButton);
    Find("stageIcon", stageIcon);
    Find("vanHealthBar", vanHealthBar);
    Find("statHeadshots", statHeadshots);
    Find("statKills", statKills);
    Find("statVanHealth", statVanHealth);
    Find("stageTitle", stageTitle);
    Find("progressBar", progressBar);
    Find("pipPrefab", pipPrefab);
    Find("vanPrefab", vanPrefab);
    // The button keeps a handle instead of a bare pointer, so a press after the screen is gone
    // does nothing.
    const Engine::Handle<EndOfStageScreen> self(this);
    InRunKit::Bind(tapToContinue.get(),
                   [self]
                   {
                       if (EndOfStageScreen* screen = self.get())
                       {
                           screen->OnTapAnywhere();
                       }
                   });
}

// Returns at once; the callback is called by the routine after both waits are over.
void EndOfStageScreen::Show(std::function<void()> callback)
{
    _callback = std::move(callback);
    gameObject()->SetActive(true);
    StartRoutine(Showing());
}

void EndOfStageScreen::LayOutProgress()
{
    UI::RectTransform* bar = progressBar.get();
    if (bar == nullptr)
    {
        return;
    }
    InRunKit::DeactivateChildren(bar->gameObject());
    const GameDataManager* data = GameDataManager::instance();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    const auto previous = data->GetPreviousStageDef();
    const auto current = data->GetCurrentStageDef();
    // A chapter of one stage has no line to draw, and its step would divide by zero.
    if (!chapter || chapter->stages.size() <= 1 || !previous || !current)
    {
        return;
    }
    const std::size_t n = chapter->stages.size();
    const float step = Width(*bar) / static_cast<float>(n - 1);
    const int p = previous->index();
    const int c = current->index();
    Engine::GameObject* van = nullptr;
    Engine::Handle<Engine::GameObject> nextPip;
    // Rows are counted apart from stages because the van takes a row of its own. With p = 1 the
    // pips of stages 0, 1 and 2 use rows 0, 1 and 3, and the van row 2.
    std::size_t row = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        Engine::GameObject* pip = InRunKit::GetRow(row++, pipPrefab.get(), bar->gameObject());
        // Stages after the finished one get an empty map name. The next stage's map is therefore
        // not given to its pip until the callback below does so.
        const std::string map =
            static_cast<int>(i) > p ? std::string() : chapter->stages[i]->sceneName;
        if (InRunStagePip* view = pip != nullptr ? pip->GetComponent<InRunStagePip>() : nullptr)
        {
            view->Configure(map);
        }
        PlaceAt(pip, step * static_cast<float>(i));
        if (static_cast<int>(i) == p)
        {
            van = InRunKit::GetRow(row++, vanPrefab.get(), bar->gameObject());
            PlaceAt(van, step * static_cast<float>(i));
        }
        if (static_cast<int>(i) == c)
        {
            nextPip = pip;
        }
    }
    // Indexes count from 0, so the index of the next stage equals the finished stage's number
    // counted from 1: after the first stage c is 1.
    InRunKit::SetText(stageTitle, TextHelper::GetEndlessText("STAGE_END_STAGE_CLEAR_TOP") + " " +
                                      std::to_string(c));
    Tween::Sequence& seq = Tween::NewSequence();
    if (van != nullptr)
    {
        // Moved behind its siblings in the child order so that the van lies over the pips it
        // passes.
        van->transform()->SetAsLastSibling();
        const Engine::Handle<Engine::GameObject> marker(van);
        // The drive runs from 0.4 to 1.9 seconds, so the large icon at 0.6 appears while the van
        // is still on its way.
        seq.Insert(kVanDriveAt,
                   Tween::Value(step * static_cast<float>(p), step * static_cast<float>(c),
                                kVanDriveSeconds, [marker](float x) { PlaceAt(marker.get(), x); }));
    }
    const std::string nextMap = current->sceneName;
    seq.InsertCallback(
        kLargeIconAt,
        [nextPip, nextMap]
        {
            Engine::GameObject* pip = nextPip.get();
            if (auto* view = pip != nullptr ? pip->GetComponent<InRunStagePip>() : nullptr)
            {
                view->ShowLargeIcon(nextMap);
            }
        });
    _sequence = seq;
}

// The order matters: the texts and the line must stand before TapWait, which works on the
// _sequence that LayOutProgress sets.
Engine::Routine EndOfStageScreen::Showing()
{
    // Cleared for every showing, so that the readiness of an earlier stage does not let this one
    // through.
    _stageReady = false;
    InRunKit::SetActive(tapToContinue, false);
    const GameDataManager* data = GameDataManager::instance();
    const auto previous = data->GetPreviousStageDef();
    const auto map = previous ? Constants::GetMapInfo(previous->sceneName, false) : nullptr;
    if (map && !map->LoadingImage.empty() && ResourceManager::instance() != nullptr)
    {
        // The picture arrives later, so the request holds a handle to the image and checks it on
        // arrival.
        const Engine::Handle<UI::Image> icon = stageIcon;
        ResourceManager::instance()->FetchAssetAsync<UI::Sprite>(
            map->LoadingImage,
            [icon](UI::Sprite* picture)
            {
                if (UI::Image* image = icon.get(); image != nullptr && picture != nullptr)
                {
                    image->SetSprite(picture);
                }
            },
            true);
    }
    const auto& run = GameDataManager::instance()->chapterData();
    InRunKit::SetText(statHeadshots, std::to_string(run.totalHeadKills));
    InRunKit::SetText(
        statKills, std::to_string(run.totalHeadKills + run.totalBodyKills + run.totalGadgetKills));
    const GameFlow::VanOps* van = GameFlow::VanOps::instance();
    // A live van is asked first; the values stored with the run serve only when there is none.
    const int health = van != nullptr ? static_cast<int>(van->currentHealth()) : run.vanHealth;
    const int maxHealth = van != nullptr ? static_cast<int>(van->maxHealth()) : run.vanMaxHealth;
    InRunKit::SetText(statVanHealth,
                      TextHelper::FormatEndlessText("STAGE_END_VAN_HEALTH", health, maxHealth));
    if (UI::Image* bar = vanHealthBar.get())
    {
        // 150 of 200 fills the bar to 0.75. A maximum of 0 gives an empty bar instead of a
        // division by zero.
        bar->SetFillAmount(maxHealth > 0 ? static_cast<float>(health) / maxHealth : 0.0f);
    }
    LayOutProgress();
    co_await TapWait(tapToContinue, &_sequence, &_didTap);
    // If the map came in while the player was still reading, the flag is already set and this wait
    // is over at once.
    co_await Engine::WaitUntil{[this] { return _stageReady; }};
    // The callback is taken out of the member before the call, so it may itself call Show and
    // store a new one.
    if (auto done = std::move(_callback))
    {
        done();
    }
}
}  // namespace FE
