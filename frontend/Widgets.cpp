/*
 * Runs the busy spinner, the menu sky's fade and the radial meter, and registers the interface
 * component types by name. The spinner touches its parts only when its count leaves or returns to
 * zero. The sky's fades all go through one tween handle, so a new fade replaces the running one.
 * The meter finds its parts in Awake from names stored earlier, and SetFill then drives whichever
 * parts were found.
 */
#include "frontend/Widgets.h"

#include "effects/SpotEffectWithFade.h"
#include "foundation/Debug.h"
#include "frontend/UIMesh.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/render/Lighting.h"
#include "platform/tween/Tweener.h"

namespace FE
{
void Spinner::Show()
{
    // Tests the count before the increment. Show, Show, Hide, Hide gives 1, 2, 1, 0, and only the
    // first and last calls change what is seen.
    if (_showCounter++ != 0)
    {
        return;
    }
    if (UI::Image* background = _background.get())
    {
        background->SetEnabled(true);
    }
    if (SpotEffectWithFade* spot = _spot.get())
    {
        spot->CueInWithName(_spotShowCue);
    }
    ChooseVariation();
}

void Spinner::Hide()
{
    --_showCounter;
    if (_showCounter == 0)
    {
        if (UI::Image* background = _background.get())
        {
            background->SetEnabled(false);
        }
        if (SpotEffectWithFade* spot = _spot.get())
        {
            spot->CueInWithName(_spotHideCue);
        }
        for (const auto& variation : _variations)
        {
            if (variation)
            {
                variation->SetActive(false);
            }
        }
    }
    else if (_showCounter < 0)
    {
        Kv4::Debug::LogError("Spinner ref counter is negative");
        // Back to zero, so that the next Show counts as the first again and not as a repeat.
        _showCounter = 0;
    }
}

void Spinner::ChooseVariation()
{
    if (_variations.empty())
    {
        return;
    }
    const int chosen = Engine::Random::Range(0, static_cast<int>(_variations.size()));
    for (std::size_t i = 0; i < _variations.size(); ++i)
    {
        // An empty handle is passed over; if it was the one drawn, no variation shows.
        if (Engine::GameObject* variation = _variations[i].get())
        {
            variation->SetActive(static_cast<int>(i) == chosen);
        }
    }
}

void Spinner::RemapReferences(const Engine::CloneMap& map)
{
    for (auto& variation : _variations)
    {
        variation = map.Remap(variation);
    }
    _background = map.Remap(_background);
    _spot = map.Remap(_spot);
}

void MenuBackgroundVFX::Awake()
{
    if (const auto* skybox = GetComponent<Render::Skybox>())
    {
        _skyboxMaterial = skybox->material;
    }
    // Black is set first to give the fade in its starting colour. Without a Skybox on this object
    // there is no material, and both calls leave the sky alone.
    ResetBackground();
    ShowBackground();
}

void MenuBackgroundVFX::ResetBackground()
{
    // A fade still running would overwrite the black on its next step.
    _seq.Kill();
    if (_skyboxMaterial)
    {
        _skyboxMaterial->SetColor(glm::vec4(0, 0, 0, 1));
    }
}

void MenuBackgroundVFX::ShowBackground()
{
    FadeTo(glm::vec4(1));
}

void MenuBackgroundVFX::ClearBackground()
{
    FadeTo(glm::vec4(0, 0, 0, 1));
}

void MenuBackgroundVFX::FadeTo(glm::vec4 color)
{
    // Two tweens must not write the same colour. The new one reads the material's current colour,
    // so a fade asked for midway goes on from there without a jump.
    _seq.Kill();
    if (_skyboxMaterial)
    {
        // The material is shared with the sky component; the tween holds it alive.
        Render::MaterialPtr material = _skyboxMaterial;
        _seq = Tween::To<glm::vec4>([material] { return material->color(); },
                                    [material](const glm::vec4& c) { material->SetColor(c); },
                                    color, fadeTime)
                   .SetTarget(this);
    }
}
}  // namespace FE

void UICircleMeter::SetFill(float v)
{
    // The threshold hides the cap and lead image, not the fill: 0.0005 still reaches the meter.
    // The value is not clamped here; 0.25 turns the lead to -90 degrees, and 1.5 would turn it to
    // -540.
    _showing = v > 0.001f;
    if (UI::Image* cap = meterCap.get())
    {
        cap->SetEnabled(_showing);
    }
    if (UI::Image* leadImage = meterLeadImage.get())
    {
        leadImage->SetEnabled(_showing);
    }
    if (UI::Image* fill = meter.get())
    {
        fill->SetFillAmount(v);
    }
    if (UI::RectTransform* lead = meterLead.get())
    {
        lead->transform()->SetEulerAngles(glm::vec3(0, 0, -360 * v));
    }
}

namespace
{
// The order is fixed: Awake reads partNames_ by these positions, 0 for the cap to 3 for the meter.
constexpr std::array<std::string_view, 4> kMeterParts{"meterCap", "meterLead", "meterLeadImage",
                                                      "meter"};
}  // namespace

bool UICircleMeter::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kMeterParts, partNames_, key, value);
}

// The names are looked up once, here, so a name set later does not change the handles.
void UICircleMeter::Awake()
{
    GameFlow::FindChildComponent(*this, partNames_[0], meterCap);
    GameFlow::FindChildComponent(*this, partNames_[1], meterLead);
    GameFlow::FindChildComponent(*this, partNames_[2], meterLeadImage);
    GameFlow::FindChildComponent(*this, partNames_[3], meter);
    if (!meter)
    {
        meter = GetComponent<UI::Image>();
    }
}

void UICircleMeter::RemapReferences(const Engine::CloneMap& map)
{
    meterCap = map.Remap(meterCap);
    meterLead = map.Remap(meterLead);
    meterLeadImage = map.Remap(meterLeadImage);
    meter = map.Remap(meter);
}

void FE::RegisterInterfaceComponentTypes()
{
    Engine::ComponentTypes::Register<UICircleMeter>("UICircleMeter");
    Engine::ComponentTypes::Register<Ostrel::UIComponent::UIMeshObject>("UIMeshObject");
    Engine::ComponentTypes::Register<Ostrel::UIComponent::UIWedgeMesh>("UIWedgeMesh");
}
