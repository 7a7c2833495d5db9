#pragma once
// On the level's game camera: the game camera and the overlay camera draw into an off-screen
// picture, and the fader's own camera copies it to the screen after everything else through
// the fade look (a level from 0, black, to 1, shown, and a colour saturation) or the worn VCR
// look. Fades are stepped routines with holds before and after. Headless nothing is drawn:
// the materials keep every value the fades and the VCR look set, for tests and tools.

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "game/GameCamera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"

class ScreenFader final : public Engine::Component, public GameFlow::FaderFieldOfView
{
public:
    using ScreenFaderEvent = std::function<void()>;

    // The fader of the loaded level (the one made last), or null.
    static ScreenFader* current();
    // Registers the component type "ScreenFader".
    static void Connect();
    // Makes the level controller's fades run on the current level's fader.
    static void Install();

    // Settings from the scene.
    std::string fadeShader = "Hidden/ScreenFade";
    std::string vcrShader = "Hidden/ScreenVCR";
    Engine::Handle<Render::Camera> receiver;
    Engine::Handle<Render::Camera> overlay;
    std::string vcrTearNoise;
    std::string vcrDisplacementNoise;
    glm::vec3 vcrTint{1.0f, 1.2f, 1.0f};
    float vcrSaturation = 0.3f;
    float wobbleFrequency = 6.0f;
    float maxWobbleIntensity = 0.4f;
    float wobbleUpdatePeriod = 0.05f;

    // The present level; fades that start from where the picture is read it.
    float FadeLevel = 0.0f;

    // Start and end are clamped to 0..1; the saturation keeps the fade material's value.
    Engine::RoutineHandle Fade(float start, float end, float holdDuration, float fadeTime,
                               ScreenFaderEvent onCompletion = {});
    // The saturation is used as given, not clamped.
    Engine::RoutineHandle Fade(float start, float end, float saturationStart, float saturationEnd,
                               float holdDuration, float postFadeHoldDuration, float fadeTime,
                               ScreenFaderEvent onCompletion = {});
    // Does nothing before the materials exist.
    void InstantFade(float level);

    void SetFoV(float fov) override;
    void EnableCamera(bool enable);
    bool ApplyVCR() const;
    void SetApplyVCR(bool apply);
    const std::shared_ptr<Render::RenderTexture>& TargetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<Render::RenderTexture> target);
    const std::shared_ptr<Render::RenderTexture>& SourceTexture() const { return renderTo_; }
    void DoWobble(float duration);
    void ChooseRandomWobbleIntensity();
    void SetWobbleIntensity(float intensity);
    // Builds the off-screen picture for `target` (the screen when null) when its size changed.
    void InitialiseTarget(std::shared_ptr<Render::RenderTexture> target);

    const Render::Material* fadeMaterial() const { return fadeMaterial_.get(); }
    const Render::Material* vcrMaterial() const { return vcrMaterial_.get(); }
    const Render::Material* currentMaterial() const { return currentMaterial_; }
    const std::shared_ptr<Render::CommandBuffer>& blitBuffer() const { return blitBuffer_; }
    float wobbleIntensity() const { return wobbleIntensity_; }

    // Scene properties: camera (the fader's own; this object's when not named), receiver,
    // overlay (child paths), fadeShader,
    // vcrShader, vcrTearNoise, vcrDisplacementNoise, vcrTint, vcrSaturation, wobbleFrequency,
    // maxWobbleIntensity, wobbleUpdatePeriod.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine FadeRoutine();
    Engine::Routine RebuildAfterResume();
    void SetLevelOnMaterials(float level);
    void BuildBlit();
    void DetachPicture();

    std::string cameraPath_;
    std::string receiverPath_;
    std::string overlayPath_;

    std::unique_ptr<Render::Material> fadeMaterial_;
    std::unique_ptr<Render::Material> vcrMaterial_;
    Render::Material* currentMaterial_ = nullptr;
    int idFadeLevel_ = 0;
    int idFadeSaturationLevel_ = 0;

    float startFadeLevel_ = 0;
    float endFadeLevel_ = 0;
    float startSaturationLevel_ = 1;
    float endSaturationLevel_ = 1;
    float holdDuration_ = 0;
    float postFadeHoldDuration_ = 0;
    float fadeTime_ = 0;
    ScreenFaderEvent onCompletion_;

    std::shared_ptr<Render::RenderTexture> renderTo_;
    std::shared_ptr<Render::RenderTexture> target_;
    Engine::Handle<Render::Camera> camera_;
    std::shared_ptr<Render::CommandBuffer> blitBuffer_;

    float scanTimer_ = 0;
    float scanSpeed_ = 0;
    float wobbleIntensity_ = 0;
    float wobbleTimer_ = -1;
    float lastWobbleTime_ = 0;
    bool wasPaused_ = false;
};
