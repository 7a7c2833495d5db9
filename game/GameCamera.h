#pragma once
// The level's camera rig: the main camera, the overlay camera that draws extra layers over
// it, the first camera that collects the scene, and the screen effects switched by a flag set
// (night vision for the thermal view, two pixel looks). One per level; the sniper borrows it.

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Camera.h"
#include "platform/render/Lighting.h"

namespace GameFlow
{
// The screen fader's side that the rig drives; the fader itself lives with the effects.
class FaderFieldOfView
{
public:
    virtual ~FaderFieldOfView() = default;
    // The fader's own camera and its receiver camera take the field of view.
    virtual void SetFoV(float fov) = 0;
};

class GameCamera final : public Engine::Component
{
public:
    enum Effect : std::uint32_t
    {
        NightVision = 1,
        SixteenBit = 2,
        EightBit = 4,
    };

    Engine::Handle<Render::Camera> initialCollector;
    Engine::Handle<Render::Camera> overlayCamera;
    Engine::Handle<Render::ImagePass> nightVision;
    // Carries the integer setting "scaleFactor".
    Engine::Handle<Render::ImagePass> pixellate;
    Engine::Handle<Render::Camera> mainCamera;
    FaderFieldOfView* screenFader = nullptr;
    std::uint32_t enabledMask = 0;

    void SetFieldOfView(float fov);
    float GetFieldOfView() const;
    void SetNearClip(float value);
    void AddOverlayLayer(int layer) { SetLayer(overlayCamera.get(), layer, true); }
    void RemoveOverlayLayer(int layer) { SetLayer(overlayCamera.get(), layer, false); }
    void AddCollectorLayer(int layer) { SetLayer(initialCollector.get(), layer, true); }
    void RemoveCollectorLayer(int layer) { SetLayer(initialCollector.get(), layer, false); }

    void SetMask(Effect flag, bool enable);
    void EnableNightVision(bool enable) { SetMask(NightVision, enable); }
    void EnableSixteenBitVision(bool enable) { SetMask(SixteenBit, enable); }
    void EnableEightBitVision(bool enable) { SetMask(EightBit, enable); }
    bool UsingNightVision() const;
    void UpdateEffects();

    // Scene properties name the parts by child path: initialCollector, overlayCamera,
    // nightVision, pixellate, mainCamera ("." is this object).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    static void SetLayer(Render::Camera* camera, int layer, bool on);
    std::string names_[5];
};

}  // namespace GameFlow
