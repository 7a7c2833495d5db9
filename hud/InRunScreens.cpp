/*
 * Gives the in-run screens their common ground: a base class that stores child paths as keys
 * arrive and turns them into objects on demand, and free helpers that set parts through handles
 * which may give nothing. The list helpers work as a pair: DeactivateChildren frees the rows, then
 * GetRow, called with rising indices, reuses the inactive ones before it copies the template. The
 * run getters read the current horde or van and fall back to plain values when there is none. A
 * rewarded advert is followed by one listener, which removes itself before it reports the outcome.
 */
#include "hud/InRunScreens.h"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

#include "data/PriceFormat.h"
#include "game/EnemyServices.h"
#include "game/GameStateFlow.h"
#include "hud/ChapterResults.h"
#include "hud/ContinueOffer.h"
#include "hud/Epilogues.h"
#include "hud/GameUI.h"
#include "hud/StageResults.h"
#include "hud/ToolChoice.h"
#include "hud/ToolUpgradeOffer.h"
#include "hud/WheelOfFortune.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
// A key outside `keys` gives false and changes nothing. An accepted key is appended even when it
// is already there, so duplicates are settled on reading, in PathOf.
bool InRunWidget::KeepPath(std::span<const std::string_view> keys, std::string_view key,
                           std::string_view value)
{
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
    {
        return false;
    }
    paths_.emplace_back(std::string(key), std::string(value));
    return true;
}

// The pointer leads into paths_, so it holds only until the next KeepPath, which may move the
// strings.
const std::string* InRunWidget::PathOf(std::string_view key) const
{
    // A key given twice takes its last path.
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it)
    {
        if (it->first == key)
        {
            return &it->second;
        }
    }
    return nullptr;
}

// Null makes Find leave its handle as it was, so a part the scene does not name stays unset.
Engine::GameObject* InRunWidget::PartObject(std::string_view key) const
{
    const std::string* path = PathOf(key);
    if (path == nullptr)
    {
        return nullptr;
    }
    return *path == "." ? gameObject() : GameFlow::ChildNamed(*this, *path);
}
}  // namespace FE

namespace FE::InRunKit
{
void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active)
{
    HudParts::SetActive(object.get(), active);
}

void SetText(const Engine::Handle<UI::Text>& label, const std::string& text)
{
    if (UI::Text* t = label.get())
    {
        t->SetText(text);
    }
}

void SetInteractable(const Engine::Handle<UI::Button>& button, bool on)
{
    if (UI::Button* b = button.get())
    {
        b->SetInteractable(on);
    }
}

void SetAlpha(const Engine::Handle<UI::CanvasGroup>& group, float alpha)
{
    if (UI::CanvasGroup* g = group.get())
    {
        g->alpha = alpha;
    }
}

void Bind(Engine::GameObject* object, std::function<void()> action)
{
    if (UI::Button* button = object != nullptr ? object->GetComponent<UI::Button>() : nullptr)
    {
        // Rows are reused by GetRow, so without this a row bound on an earlier showing would also
        // run its old action on a click.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(std::move(action));
    }
}

void DeactivateChildren(Engine::GameObject* container)
{
    if (container == nullptr)
    {
        return;
    }
    Engine::Transform* t = container->transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        // Only the active flag changes. The rows remain children, so the walk by index is not
        // disturbed and GetRow can take them again.
        t->GetChild(i)->gameObject()->SetActive(false);
    }
}

// The search starts at `index` because the rows before it were already dealt out. With three
// children just deactivated, indices 0, 1 and 2 take them in place, and index 3 finds no child
// left and copies the template. Null comes back without a container, or when a copy is needed and
// there is no template.
Engine::GameObject* GetRow(std::size_t index, Engine::GameObject* row,
                           Engine::GameObject* container)
{
    if (container == nullptr)
    {
        return nullptr;
    }
    Engine::Transform* t = container->transform();
    for (std::size_t i = index; i < t->childCount(); ++i)
    {
        Engine::GameObject* child = t->GetChild(i)->gameObject();
        if (!child->activeSelf())
        {
            // The free child may lie further along, behind active ones; moving it keeps the order
            // on screen equal to the order of the indices.
            child->transform()->SetSiblingIndex(index);
            child->SetActive(true);
            return child;
        }
    }
    if (row == nullptr)
    {
        return nullptr;
    }
    Engine::GameObject* copy = Engine::Instantiate(row);
    copy->transform()->SetParent(t, false);
    // Set after the parent, since the index counts among the container's children.
    copy->transform()->SetSiblingIndex(index);
    copy->SetActive(true);
    return copy;
}

namespace
{
// One generator serves both RandomRange overloads, so a draw by either moves the other along. The
// seed is fixed, so each start of the program repeats the same sequence for the same calls.
std::mt19937& Draws()
{
    static std::mt19937 draws(0x5eed47u);
    return draws;
}
}  // namespace

// The standard distribution includes both its ends, hence hi - 1: RandomRange(0, 6) gives 0 to 5.
// An empty or reversed range must be caught first, as the distribution requires ordered bounds; it
// returns lo without using up a draw.
int RandomRange(int lo, int hi)
{
    return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi - 1)(Draws());
}

// No 1 is taken from hi here: the real distribution is defined from lo up to, but not including,
// hi. Equal or reversed bounds return lo without a draw.
float RandomRange(float lo, float hi)
{
    return hi <= lo ? lo : std::uniform_real_distribution<float>(lo, hi)(Draws());
}

std::int32_t ChapterId()
{
    return GameFlow::StateFlow::ChapterId();
}

// 0 stands both for the first wave and for no horde, so a caller cannot tell the two apart by this
// value.
std::int32_t WaveIndex()
{
    const GameFlow::HordeInfo* horde = GameFlow::StateFlow::CurrentHorde();
    return horde != nullptr ? horde->CurrentWaveIndex() : 0;
}

std::int32_t WaveCount()
{
    const GameFlow::HordeInfo* horde = GameFlow::StateFlow::CurrentHorde();
    return horde != nullptr ? static_cast<std::int32_t>(horde->Waves().size()) : 0;
}

std::string HordeId()
{
    const GameFlow::HordeInfo* horde = GameFlow::StateFlow::CurrentHorde();
    return horde != nullptr ? horde->Id() : std::string();
}

bool VanHealthFull()
{
    const GameFlow::VanOps* van = GameFlow::VanOps::instance();
    // Health above the maximum counts as full too.
    return van == nullptr || van->currentHealth() >= van->maxHealth();
}

bool RewardedAvailable(std::string_view placement)
{
    const InRunAdverts* ads = InRunAdverts::Source();
    return ads != nullptr && ads->IsRewardedVideoAvailable(placement);
}

// True means only that the advert was asked for; whether it was watched comes through `done`. On
// false `done` is never called, so the caller has to go on by itself.
bool PlayRewarded(const std::string& placement, std::function<void(bool watched)> done)
{
    InRunAdverts* ads = InRunAdverts::Source();
    if (ads == nullptr)
    {
        return false;
    }
    if (GameUI* ui = GameUI::instance())
    {
        ui->ShowCommunicatingModal();
    }
    // The listener needs its own id to remove itself, but the id is known only once the listener
    // has been added. The shared integer is captured first and filled in by the assignment below.
    const auto id = std::make_shared<int>(0);
    *id = ads->AddRewardedVideoStateCallback(
        [id, done = std::move(done)](InRunAdverts::AdState state, const std::string&)
        {
            // The UI and the advert service are looked up again when a state arrives, since either
            // may have changed since the call.
            if (GameUI* ui = GameUI::instance())
            {
                ui->HideCommunicatingModal();
            }
            // Other states leave the listener in place, waiting for the one that ends the advert.
            if (state != InRunAdverts::AdState::Closed && state != InRunAdverts::AdState::Failed)
            {
                return;
            }
            // Keeps the action alive past the removal of the listener that holds it.
            const auto finish = done;
            if (InRunAdverts* service = InRunAdverts::Source())
            {
                service->RemoveRewardedVideoStateCallback(*id);
            }
            if (finish)
            {
                finish(state == InRunAdverts::AdState::Closed);
            }
        });
    // Comes after the listener is added and its id stored, so even a state reported from inside
    // this call would find both ready.
    ads->PlayRewardedVideo(placement);
    return true;
}

void SetPrice(const Engine::Handle<UI::Text>& label, std::int64_t price, bool affordable)
{
    // Splits a colour packed as red, green, blue, alpha from the top byte down. 0xFF0000FF gives
    // red 1, green 0, blue 0 and alpha 1.
    const auto hex = [](std::uint32_t rgba)
    {
        return Constants::Colour(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                                 ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
    };
    // The amount is narrowed to 32 bits, so a price must not exceed 2,147,483,647. The colour is
    // handed to the formatter and the label's own colour is not set.
    SetText(label, Constants::FormatCurrencyNoIcon(static_cast<std::int32_t>(price),
                                                   Constants::PaymentModel::Cash,
                                                   hex(affordable ? kAffordable : kUnaffordable)));
}
}  // namespace FE::InRunKit

namespace FE
{
// The names are written by hand, not derived from the classes, so renaming a class leaves its
// registered name as it is.
void RegisterInRunScreenTypes()
{
    Engine::ComponentTypes::Register<Intro>("Intro");
    Engine::ComponentTypes::Register<Epilogue>("Epilogue");
    Engine::ComponentTypes::Register<ScoreEpilogue>("ScoreEpilogue");
    Engine::ComponentTypes::Register<WaveEpilogue>("WaveEpilogue");
    Engine::ComponentTypes::Register<WaveClearScreen>("WaveClearScreen");
    Engine::ComponentTypes::Register<EndlessWheelOfFortuneScreen>("EndlessWheelOfFortuneScreen");
    Engine::ComponentTypes::Register<WheelOfFortune>("WheelOfFortune");
    Engine::ComponentTypes::Register<SpinWheel>("SpinWheel");
    Engine::ComponentTypes::Register<SpinWheelWedge>("SpinWheelWedge");
    Engine::ComponentTypes::Register<EndlessEndOfWaveScreen>("EndlessEndOfWaveScreen");
    Engine::ComponentTypes::Register<EndlessUpgradeButton>("EndlessUpgradeButton");
    Engine::ComponentTypes::Register<ToolButtonSpinner>("ToolButtonSpinner");
    Engine::ComponentTypes::Register<EndlessEndOfWaveUpgradeScreen>(
        "EndlessEndOfWaveUpgradeScreen");
    Engine::ComponentTypes::Register<EndlessRestartScreen>("EndlessRestartScreen");
    Engine::ComponentTypes::Register<EndOfStageScreen>("EndOfStageScreen");
    Engine::ComponentTypes::Register<EndOfChapterScreen>("EndOfChapterScreen");
}
}  // namespace FE
