#pragma once
// Small pieces the menus and in-run screens share: the reference-counted busy spinner of the
// loading splash, the radial meter of the heads-up display and the menu background's fade.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Material.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

class SpotEffectWithFade;

namespace FE
{
// Visible exactly while more shows than hides have come; nested shows need as many hides.
class Spinner final : public Engine::Component
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> _variations;
    Engine::Handle<UI::Image> _background;
    Engine::Handle<SpotEffectWithFade> _spot;
    std::string _spotShowCue;
    std::string _spotHideCue;

    void Show();
    // One more hide than shows logs an error and leaves the spinner hidden.
    void Hide();
    bool isShowing() const { return _showCounter > 0; }
    // Shows one variation drawn at random and hides the others.
    void ChooseVariation();
    std::int32_t showCounter() const { return _showCounter; }

protected:
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::int32_t _showCounter = 0;
};

// Fades the menu camera's sky in from black when it is made, and out when asked.
class MenuBackgroundVFX final : public Engine::Component
{
public:
    float fadeTime = 2;
    float delayMin = 2;
    float delayMax = 3;

    void ResetBackground();
    void ShowBackground();
    // Scene data calls it; no code does.
    void ClearBackground();
    const Render::MaterialPtr& skyboxMaterial() const { return _skyboxMaterial; }

protected:
    void Awake() override;
    void OnDestroy() override { _seq.Kill(); }

private:
    void FadeTo(glm::vec4 color);
    Render::MaterialPtr _skyboxMaterial;
    Tween::Handle _seq;
};
}  // namespace FE

// A radial meter: a filled image with a cap and a lead that turns with the fill.
class UICircleMeter final : public Engine::Component
{
public:
    Engine::Handle<UI::Image> meterCap;
    Engine::Handle<UI::RectTransform> meterLead;
    Engine::Handle<UI::Image> meterLeadImage;
    Engine::Handle<UI::Image> meter;

    // The cap and the lead show only above 0.001; the lead turns by -360 x v degrees.
    void SetFill(float v);
    bool showing() const { return _showing; }

    // Scene properties: the children "meterCap", "meterLead", "meterLeadImage" and "meter" by
    // path; without "meter" the image on the meter's own object.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    bool _showing = false;
    std::array<std::string, 4> partNames_;
};

namespace FE
{
// Registers the interface pieces the HUD shares with the menus ("UICircleMeter",
// "UIMeshObject", "UIWedgeMesh").
void RegisterInterfaceComponentTypes();
}  // namespace FE
