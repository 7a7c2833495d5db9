#include "hud/WheelOfFortune.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "data/GameDataManager.h"
#include "data/PriceFormat.h"
#include "data/ToolDefs.h"
#include "foundation/Debug.h"
#include "hud/ToolChoice.h"
#include "platform/engine/PropertyText.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
using Segment = InRunProfile::Segment;

constexpr std::string_view kWedgeKeys[] = {"goldLabel",  "cashLabel",    "toolLabel", "goldAmount",
                                           "cashAmount", "toolIcon",     "wedgeMesh", "rotStart",
                                           "rotEnd",     "locatorStart", "locatorEnd"};
constexpr std::string_view kWheelKeys[] = {"wedgePrefab", "wedgeHolder"};
constexpr std::string_view kLinkKeys[] = {"display"};
constexpr std::string_view kScreenKeys[] = {"wheel",
                                            "errorGroup",
                                            "spinButtonsGroup",
                                            "respinButtonsGroup",
                                            "continueButtonsGroup",
                                            "toolReward",
                                            "cashReward",
                                            "goldReward",
                                            "cashRewardAmount",
                                            "goldRewardAmount",
                                            "spinButton",
                                            "continueButton",
                                            "respinGoldButton",
                                            "respinAdButton",
                                            "errorContinueButton"};
constexpr std::string_view kStyleKeys[] = {"styleCash", "styleGold", "styleTool"};

// The landing point stays within the middle 90 % of the winning wedge.
constexpr float kLandingShare = 0.45f;
constexpr float kWindBackMin = 60;
constexpr float kWindBackMax = 90;
constexpr float kCollectWait = 1;

const char* TypeName(Segment::Type type)
{
    switch (type)
    {
        case Segment::Type::Gold:
            return "Gold";
        case Segment::Type::Tool:
            return "Tool";
        case Segment::Type::Cash:
            break;
    }
    return "Cash";
}

// Centre angles and widths of wedges by their weights, in list order.
void LayOut(const std::vector<Segment>& segments, std::vector<float>& widths,
            std::vector<float>& angles)
{
    double total = 0;
    for (const Segment& s : segments)
    {
        total += std::max(0, s.weight);
    }
    widths.clear();
    angles.clear();
    double before = 0;
    for (const Segment& s : segments)
    {
        // Weights that add up to nothing share the circle equally.
        const double w = total > 0 ? std::max(0, s.weight) / total : 1.0 / segments.size();
        widths.push_back(static_cast<float>(w));
        angles.push_back(static_cast<float>(360.0 * before + 180.0 * w));
        before += w;
    }
}

// A prize's amount is the server's: the sum stops at the limits instead of overflowing.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void SetRoll(Engine::GameObject* object, float degrees)
{
    if (object != nullptr)
    {
        object->transform()->SetLocalEulerAngles({0.0f, 0.0f, degrees});
    }
}

bool ReadStyle(std::string_view text, SpinWheelWedge::Style& style)
{
    const std::vector<std::string_view> parts = GameFlow::SplitList(text);
    if (parts.size() != 4)
    {
        return false;
    }
    Ostrel::UIComponent::Color32* targets[] = {&style.colorTop, &style.colorBottom,
                                               &style.overColorTop, &style.overColorBottom};
    for (std::size_t i = 0; i < 4; ++i)
    {
        glm::vec4 v;
        if (!Engine::PropertyText::ReadVector4(parts[i], v))
        {
            return false;
        }
        *targets[i] =
            Ostrel::UIComponent::Color32(glm::clamp(v, glm::vec4(0.0f), glm::vec4(255.0f)));
    }
    return true;
}

int Sign(float v)
{
    return v >= 0 ? 1 : -1;
}
}  // namespace

// ---- wedge model -----------------------------------------------------------------------------

SpinWedge::SpinWedge(SpinWheelWedge* view, Segment s, float w)
    : wedge(view), segment(std::move(s)), width(w), targetWidth(w)
{
}

void SpinWedge::Initialize()
{
    if (SpinWheelWedge* view = wedge.get())
    {
        view->Initialize(*this);
    }
}

void SpinWedge::LerpWidth(float v)
{
    if (SpinWheelWedge* view = wedge.get())
    {
        view->UpdateWidth(width + (targetWidth - width) * v);
    }
}

// ---- wedge view ------------------------------------------------------------------------------

bool SpinWheelWedge::SetSceneProperty(std::string_view key, std::string_view value)
{
    for (std::size_t i = 0; i < std::size(kStyleKeys); ++i)
    {
        if (key == kStyleKeys[i])
        {
            return ReadStyle(value, styles[i]);
        }
    }
    return KeepPath(kWedgeKeys, key, value);
}

void SpinWheelWedge::Awake()
{
    Find("goldLabel", goldLabel);
    Find("cashLabel", cashLabel);
    Find("toolLabel", toolLabel);
    Find("goldAmount", goldAmount);
    Find("cashAmount", cashAmount);
    Find("toolIcon", toolIcon);
    Find("wedgeMesh", wedgeMesh);
    Find("rotStart", rotStart);
    Find("rotEnd", rotEnd);
    Find("locatorStart", locatorStart);
    Find("locatorEnd", locatorEnd);
}

void SpinWheelWedge::Initialize(const SpinWedge& config)
{
    segment_ = config.segment;
    _style = styles[static_cast<std::size_t>(segment_.type)];
    _glowing = false;
    SetRoll(gameObject(), config.angle);
    UpdateWidth(config.width);
    Colour();
    InRunKit::SetActive(goldLabel, segment_.type == Segment::Type::Gold);
    InRunKit::SetActive(cashLabel, segment_.type == Segment::Type::Cash);
    InRunKit::SetActive(toolLabel, segment_.type == Segment::Type::Tool);
    switch (segment_.type)
    {
        case Segment::Type::Gold:
            InRunKit::SetText(goldAmount, std::to_string(segment_.amount));
            break;
        case Segment::Type::Cash:
            InRunKit::SetText(cashAmount, std::to_string(segment_.amount));
            break;
        case Segment::Type::Tool:
            if (UI::Image* icon = toolIcon.get())
            {
                const Constants::ToolDefPtr tool = Constants::FindToolById(segment_.toolId, 0);
                icon->SetSprite(tool ? UI::Sprite::Find(tool->iconName) : nullptr);
            }
            break;
    }
}

void SpinWheelWedge::UpdateWidth(float w)
{
    _width = w;
    if (auto* mesh = wedgeMesh.get())
    {
        SetRoll(mesh->gameObject(), 180.0f * w);
        mesh->UpdateWidth(360.0f * w);
    }
    SetRoll(rotStart.get(), 180.0f * w - 1.0f);
    SetRoll(rotEnd.get(), 1.0f - 180.0f * w);
}

bool SpinWheelWedge::UnderPointer() const
{
    const glm::vec3 screenUp(0, 1, 0);
    const glm::vec3 screenRight(1, 0, 0);
    const Engine::GameObject* start = locatorStart ? locatorStart.get() : rotStart.get();
    const Engine::GameObject* end = locatorEnd ? locatorEnd.get() : rotEnd.get();
    if (start == nullptr || end == nullptr)
    {
        return false;
    }
    const float u = glm::dot(screenUp, transform()->up());
    const int s1 = Sign(glm::dot(screenRight, start->transform()->up()));
    const int s2 = Sign(glm::dot(screenRight, end->transform()->up()));
    if (360.0f * _width >= 180.0f)
    {
        return s1 == s2 || s1 == -1;
    }
    return u >= 0 && s1 != s2;
}

void SpinWheelWedge::SetGlowing(bool glowing)
{
    if (glowing == _glowing)
    {
        return;
    }
    _glowing = glowing;
    Colour();
}

void SpinWheelWedge::Colour()
{
    if (auto* mesh = wedgeMesh.get())
    {
        mesh->UpdateColors(_glowing ? _style.overColorTop : _style.colorTop,
                           _glowing ? _style.overColorBottom : _style.colorBottom);
    }
}

// ---- wheel view ------------------------------------------------------------------------------

bool SpinWheel::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadNonNegative;
    if (key == "spinTime")
    {
        return ReadNonNegative(value, spinTime);
    }
    if (key == "reposTime")
    {
        return ReadNonNegative(value, reposTime);
    }
    return KeepPath(kWheelKeys, key, value);
}

void SpinWheel::Awake()
{
    Find("wedgePrefab", wedgePrefab);
    Find("wedgeHolder", wedgeHolder);
}

void SpinWheel::SetHolderAngle(float degrees)
{
    _angle = degrees;
    SetRoll(wedgeHolder.get(), degrees);
}

void SpinWheel::BuildWedges(const std::vector<Segment>& segments)
{
    _animSeq.Kill();
    wedges.clear();
    InRunKit::DeactivateChildren(wedgeHolder.get());
    std::vector<float> widths, angles;
    LayOut(segments, widths, angles);
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        Engine::GameObject* row = InRunKit::GetRow(i, wedgePrefab.get(), wedgeHolder.get());
        SpinWheelWedge* view = row != nullptr ? row->GetComponent<SpinWheelWedge>() : nullptr;
        if (row != nullptr)
        {
            row->SetName("wedge_" + std::to_string(i) + "_" + TypeName(segments[i].type));
            row->transform()->SetLocalScale(glm::vec3(1.0f));
        }
        SpinWedge& wedge = wedges.emplace_back(view, segments[i], widths[i]);
        wedge.angle = wedge.targetAngle = angles[i];
        wedge.Initialize();
    }
}

void SpinWheel::Spin(int winningIndex, std::function<void()> onSpinDone)
{
    if (winningIndex < 0 || static_cast<std::size_t>(winningIndex) >= wedges.size())
    {
        return;
    }
    _winningIndex = winningIndex;
    _onSpinDone = std::move(onSpinDone);
    _animSeq.Kill();
    const SpinWedge& won = wedges[static_cast<std::size_t>(winningIndex)];
    const int turns = InRunKit::RandomRange(spinsMin, spinsMax);
    const float windBack = _angle + InRunKit::RandomRange(kWindBackMin, kWindBackMax);
    const float spread = kLandingShare * 360.0f * won.width;
    const float landing = InRunKit::RandomRange(-spread, spread);
    const float spinTarget = -360.0f * turns - won.angle + landing;
    const float rest = -won.angle;

    const Engine::Handle<SpinWheel> self(this);
    const auto turn = [self](float degrees)
    {
        if (SpinWheel* wheel = self.get())
        {
            wheel->SetHolderAngle(degrees);
        }
    };
    Tween::Sequence& seq = Tween::NewSequence();
    seq.Append(Tween::Value(_angle, windBack, preSpinTime, turn).SetEase(Tween::Ease::OutQuad));
    seq.Append(Tween::Value(windBack, spinTarget, spinTime, turn).SetEase(Tween::Ease::OutCubic));
    // The short way back onto the centre line: the landing offset is under half a wedge.
    seq.Append(Tween::Value(spinTarget, spinTarget - landing, backSpinTime, turn)
                   .SetEase(Tween::Ease::InOutQuad));
    seq.AppendCallback(
        [self, rest]
        {
            if (SpinWheel* wheel = self.get())
            {
                wheel->SetHolderAngle(rest);
                wheel->SpinComplete();
            }
        });
    _animSeq = seq;
}

void SpinWheel::SpinComplete()
{
    Engine::GameObject* winner = nullptr;
    if (SpinWheelWedge* view = wedges[static_cast<std::size_t>(_winningIndex)].wedge.get())
    {
        winner = view->gameObject();
    }
    Tween::Sequence& seq = Tween::NewSequence();
    if (winner != nullptr)
    {
        seq.Append(Tween::DoScale(*winner->transform(), wedgeScale, wedgeScaleTime)
                       .SetEase(Tween::Ease::OutBack));
    }
    seq.AppendInterval(kCollectWait);
    const Engine::Handle<SpinWheel> self(this);
    seq.AppendCallback(
        [self]
        {
            if (SpinWheel* wheel = self.get())
            {
                wheel->CollectionContinue();
            }
        });
    _animSeq = seq;
    if (auto done = _onSpinDone)
    {
        done();
    }
}

void SpinWheel::CollectionContinue()
{
    if (SpinWheelWedge* view = wedges[static_cast<std::size_t>(_winningIndex)].wedge.get())
    {
        view->transform()->SetLocalScale(glm::vec3(1.0f));
        view->gameObject()->SetActive(false);
    }
    RepositionWedges();
}

void SpinWheel::RepositionWedges()
{
    std::vector<Segment> remaining;
    std::vector<SpinWedge*> kept;
    for (std::size_t i = 0; i < wedges.size(); ++i)
    {
        if (static_cast<int>(i) != _winningIndex)
        {
            remaining.push_back(wedges[i].segment);
            kept.push_back(&wedges[i]);
        }
    }
    std::vector<float> widths, angles;
    LayOut(remaining, widths, angles);
    Tween::Sequence& seq = Tween::NewSequence();
    const Engine::Handle<SpinWheel> self(this);
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        SpinWedge& wedge = *kept[i];
        wedge.targetWidth = widths[i];
        wedge.targetAngle = angles[i];
        SpinWheelWedge* view = wedge.wedge.get();
        if (view == nullptr)
        {
            continue;
        }
        seq.Insert(0.0f,
                   Tween::DoLocalRotate(*view->transform(), {0.0f, 0.0f, angles[i]}, reposTime)
                       .SetEase(Tween::Ease::InOutQuad));
        const std::size_t index = static_cast<std::size_t>(&wedge - wedges.data());
        seq.Insert(0.0f, Tween::Value(0.0f, 1.0f, reposTime,
                                      [self, index](float v)
                                      {
                                          if (SpinWheel* wheel = self.get();
                                              wheel != nullptr && index < wheel->wedges.size())
                                          {
                                              wheel->wedges[index].LerpWidth(v);
                                          }
                                      }));
    }
    _animSeq = seq;
}

void SpinWheel::LateUpdate()
{
    for (const SpinWedge& wedge : wedges)
    {
        SpinWheelWedge* view = wedge.wedge.get();
        if (view != nullptr && view->gameObject()->activeInHierarchy())
        {
            view->SetGlowing(view->UnderPointer());
        }
    }
}

// ---- the link --------------------------------------------------------------------------------

bool WheelOfFortune::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kLinkKeys, key, value);
}

void WheelOfFortune::Awake()
{
    Find("display", display);
}

void WheelOfFortune::Setup(const std::vector<Segment>& segments, int selectedIndex)
{
    _selectedIndex = selectedIndex;
    if (SpinWheel* view = display.get())
    {
        view->BuildWedges(segments);
    }
}

void WheelOfFortune::Spin(std::function<void()> onDone)
{
    if (SpinWheel* view = display.get())
    {
        view->Spin(_selectedIndex, std::move(onDone));
    }
}

void WheelOfFortune::Reset()
{
    if (SpinWheel* view = display.get())
    {
        view->Reset();
    }
}

// ---- the screen ------------------------------------------------------------------------------

bool EndlessWheelOfFortuneScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kScreenKeys, key, value);
}

void EndlessWheelOfFortuneScreen::Awake()
{
    Find("wheel", wheel);
    Find("errorGroup", errorGroup);
    Find("spinButtonsGroup", spinButtonsGroup);
    Find("respinButtonsGroup", respinButtonsGroup);
    Find("continueButtonsGroup", continueButtonsGroup);
    Find("toolReward", toolReward);
    Find("cashReward", cashReward);
    Find("goldReward", goldReward);
    Find("cashRewardAmount", cashRewardAmount);
    Find("goldRewardAmount", goldRewardAmount);
    const Engine::Handle<EndlessWheelOfFortuneScreen> self(this);
    using Press = void (EndlessWheelOfFortuneScreen::*)();
    const std::pair<std::string_view, Press> buttons[] = {
        {"spinButton", &EndlessWheelOfFortuneScreen::OnSpinButtonPressed},
        {"continueButton", &EndlessWheelOfFortuneScreen::OnContinueButtonPressed},
        {"respinGoldButton", &EndlessWheelOfFortuneScreen::OnRespinGoldButtonPressed},
        {"respinAdButton", &EndlessWheelOfFortuneScreen::OnRespinWatchAdButtonPressed},
        {"errorContinueButton", &EndlessWheelOfFortuneScreen::OnErrorContinuePress},
    };
    for (const auto& [key, press] : buttons)
    {
        Engine::Handle<Engine::GameObject> button;
        Find(key, button);
        InRunKit::Bind(button.get(),
                       [self, press = press]
                       {
                           if (EndlessWheelOfFortuneScreen* screen = self.get())
                           {
                               (screen->*press)();
                           }
                       });
    }
}

void EndlessWheelOfFortuneScreen::Show(const std::any& wheelDef, int selected,
                                       std::function<void(const std::string& outcome)> isDone)
{
    _onDone = std::move(isDone);
    won_.reset();
    if (WheelOfFortune* link = wheel.get())
    {
        link->Reset();
    }
    const InRunProfile* profile = InRunProfile::Source();
    _wheelDef = profile != nullptr ? profile->WheelSegments(wheelDef) : std::vector<Segment>{};
    SetupForSpin(selected);
}

void EndlessWheelOfFortuneScreen::SetupForSpin(int selected)
{
    _selectedID = selected;
    gameObject()->SetActive(true);
    InRunKit::SetActive(spinButtonsGroup, true);
    InRunKit::SetActive(respinButtonsGroup, false);
    InRunKit::SetActive(continueButtonsGroup, false);
    InRunKit::SetActive(errorGroup, false);
    if (EndlessUpgradeButton* card = toolReward.get())
    {
        card->gameObject()->SetActive(false);
    }
    InRunKit::SetActive(cashReward, false);
    InRunKit::SetActive(goldReward, false);
    const auto found = std::find_if(_wheelDef.begin(), _wheelDef.end(),
                                    [selected](const Segment& s) { return s.id == selected; });
    if (_wheelDef.empty() || found == _wheelDef.end())
    {
        // A selection the wheel does not hold cannot be spun to: the run goes on without it.
        if (!_wheelDef.empty())
        {
            Kv4::Debug::LogWarningf("The wheel names no segment {0}", selected);
        }
        InRunKit::SetActive(spinButtonsGroup, false);
        InRunKit::SetActive(errorGroup, true);
        return;
    }
    if (WheelOfFortune* link = wheel.get())
    {
        link->Setup(_wheelDef, static_cast<int>(found - _wheelDef.begin()));
    }
}

void EndlessWheelOfFortuneScreen::OnSpinButtonPressed()
{
    InRunKit::SetActive(spinButtonsGroup, false);
    const Engine::Handle<EndlessWheelOfFortuneScreen> self(this);
    const auto finished = [self]
    {
        if (EndlessWheelOfFortuneScreen* screen = self.get())
        {
            screen->OnSpinFinished();
        }
    };
    WheelOfFortune* link = wheel.get();
    SpinWheel* view = link != nullptr ? link->display.get() : nullptr;
    if (view == nullptr)
    {
        finished();  // nothing to watch spinning: the prize shows at once
        return;
    }
    link->Spin(finished);
}

void EndlessWheelOfFortuneScreen::OnSpinFinished()
{
    const auto found = std::find_if(_wheelDef.begin(), _wheelDef.end(),
                                    [this](const Segment& s) { return s.id == _selectedID; });
    if (found == _wheelDef.end())
    {
        return;
    }
    won_ = *found;
    GameDataManager::ChapterData* run =
        GameDataManager::HasInstance() ? &GameDataManager::instance()->chapterData() : nullptr;
    const auto show = [](const Engine::Handle<Engine::GameObject>& obj,
                         const Engine::Handle<UI::Text>& label, std::int32_t amount,
                         Constants::PaymentModel model)
    {
        InRunKit::SetActive(obj, true);
        if (UI::Text* text = label.get())
        {
            text->SetText(Constants::FormatCurrency(amount, model, text->color()));
        }
    };
    switch (won_->type)
    {
        case Segment::Type::Tool:
            if (EndlessUpgradeButton* card = toolReward.get())
            {
                card->gameObject()->SetActive(true);
                card->SetTool(Constants::FindToolById(won_->toolId, 0), -1, nullptr);
            }
            break;
        case Segment::Type::Cash:
            show(cashReward, cashRewardAmount, won_->amount, Constants::PaymentModel::Cash);
            if (run != nullptr)
            {
                run->earnedCash = SaturatingAdd(run->earnedCash, won_->amount);
            }
            break;
        case Segment::Type::Gold:
            show(goldReward, goldRewardAmount, won_->amount, Constants::PaymentModel::Gold);
            if (run != nullptr)
            {
                run->earnedGold = SaturatingAdd(run->earnedGold, won_->amount);
            }
            break;
    }
    const bool respin = CanRespin();
    InRunKit::SetActive(respinButtonsGroup, respin);
    InRunKit::SetActive(continueButtonsGroup, !respin);
}

bool EndlessWheelOfFortuneScreen::CanRespin() const
{
    const InRunProfile* profile = InRunProfile::Source();
    return InRunKit::RewardedAvailable(kRespinPlacement) && _wheelDef.size() > 1 &&
           profile != nullptr && profile->canRespinWheel();
}

void EndlessWheelOfFortuneScreen::OnContinueButtonPressed()
{
    const Segment* won = Won();
    Finish(won != nullptr && won->type == Segment::Type::Tool ? won->toolId : "done");
}

void EndlessWheelOfFortuneScreen::OnErrorContinuePress()
{
    Finish("done");
}

void EndlessWheelOfFortuneScreen::Finish(const std::string& outcome)
{
    Close();
    if (auto done = std::move(_onDone))
    {
        done(outcome);
    }
}

void EndlessWheelOfFortuneScreen::OnRespinGoldButtonPressed()
{
    InRunKit::SetActive(respinButtonsGroup, false);
    InRunProfile* profile = InRunProfile::Source();
    if (profile == nullptr)
    {
        OnRespinResponse(-1);
        return;
    }
    const Engine::Handle<EndlessWheelOfFortuneScreen> self(this);
    profile->RequestWheelRespin("gold",
                                [self](std::int32_t selected)
                                {
                                    if (EndlessWheelOfFortuneScreen* screen = self.get())
                                    {
                                        screen->OnRespinResponse(selected);
                                    }
                                });
}

void EndlessWheelOfFortuneScreen::OnRespinWatchAdButtonPressed()
{
    InRunKit::SetActive(respinButtonsGroup, false);
    const Engine::Handle<EndlessWheelOfFortuneScreen> self(this);
    const bool playing =
        InRunKit::RewardedAvailable(kRespinPlacement) &&
        InRunKit::PlayRewarded(std::string(kRespinPlacement),
                               [self](bool)
                               {
                                   // A failed advert is a respin all the same.
                                   InRunProfile* profile = InRunProfile::Source();
                                   if (self.get() == nullptr || profile == nullptr)
                                   {
                                       return;
                                   }
                                   profile->RequestWheelRespin(
                                       "ad",
                                       [self](std::int32_t selected)
                                       {
                                           if (EndlessWheelOfFortuneScreen* s = self.get())
                                           {
                                               s->OnRespinResponse(selected);
                                           }
                                       });
                               });
    if (!playing)
    {
        // The advert went between the offer and the press: the prize stands.
        InRunKit::SetActive(continueButtonsGroup, true);
    }
}

void EndlessWheelOfFortuneScreen::OnRespinResponse(int selected)
{
    const std::int32_t previous = _selectedID;
    std::erase_if(_wheelDef, [previous](const Segment& s) { return s.id == previous; });
    if (selected == -1)
    {
        Kv4::Debug::LogError("Respin failed");
        // The prize already won stands: the player goes on with it.
        InRunKit::SetActive(continueButtonsGroup, true);
        return;
    }
    SetupForSpin(selected);
}
}  // namespace FE
