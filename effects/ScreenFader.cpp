/*
 * Has the receiver and overlay cameras draw into an off-screen picture, then blits it through a
 * material that applies fade level and saturation, or through a VCR look with scan line and
 * wobble. Awake builds both materials, finds the cameras and makes the picture; a new picture or
 * material needs BuildBlit to run again. Fades keep their values in members that one routine reads
 * at each step. Update animates the VCR look and rebuilds the picture after a pause. Other code
 * reaches the fader through a static handle or the level controller's link.
 */
#include "effects/ScreenFader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "foundation/Debug.h"
#include "game/GameController.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"

namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr int kDepthBits = 16;
// Frames the platform needs after a return from the background before a new picture holds.
constexpr int kResumeSettleFrames = 3;
// Must not be zero: the shifts and xors in LookJitter would then yield zero for ever.
constexpr std::uint32_t kJitterSeed = 0x9E3779B9u;

// The picture's own jitter (scan line, wobble), apart from the engine's generator, so a
// rendering effect never changes what the game draws next. Restarts with each world.
float LookJitter()
{
    static std::uint32_t state = kJitterSeed;
    // The static initialiser registers the callbacks once, on the first call; the second one puts
    // the seed back.
    static const int reset = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] {}, [] { state = kJitterSeed; });
    (void)reset;
    // A xorshift step: from a non-zero state it never reaches zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24, so the result is at
    // least 0 and always below 1.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

Engine::Handle<ScreenFader>& Current()
{
    static Engine::Handle<ScreenFader> current;
    return current;
}

// The level controller's fades on whichever level's fader is loaded.
class ScreenFaderLink final : public LevelScreenFader
{
public:
    void SetLevel(float level) override
    {
        if (ScreenFader* fader = ScreenFader::current())
        {
            fader->InstantFade(level);
        }
    }
    Engine::RoutineHandle FadeTo(float level, float seconds) override
    {
        ScreenFader* fader = ScreenFader::current();
        // Starts from the level last set, so the picture does not jump when a new fade begins.
        return fader != nullptr ? fader->Fade(fader->FadeLevel, level, 0, seconds)
                                : Engine::RoutineHandle{};
    }
    Engine::RoutineHandle FadeSaturation(float from, float to, float seconds) override
    {
        ScreenFader* fader = ScreenFader::current();
        // Both fade levels are 1, so the picture is fully visible while only its saturation moves,
        // and neither end is held.
        return fader != nullptr ? fader->Fade(1, 1, from, to, 0, 0, seconds)
                                : Engine::RoutineHandle{};
    }
};

void Attach(Render::Camera* camera, const std::shared_ptr<Render::RenderTexture>& picture)
{
    if (camera != nullptr)
    {
        camera->SetTargetTexture(picture);
    }
}
}  // namespace

ScreenFader* ScreenFader::current()
{
    return Current().get();
}

void ScreenFader::Connect()
{
    Engine::ComponentTypes::Register<ScreenFader>("ScreenFader");
}

void ScreenFader::Install()
{
    static ScreenFaderLink link;
    LevelScreenFader::SetSource(&link);
}

bool ScreenFader::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    // Each table pairs a property key with the address of the member it fills, so a new property
    // of the same kind needs just one more row and the right array size.
    const std::array<std::pair<std::string_view, std::string*>, 3> parts{{
        {"camera", &cameraPath_},
        {"receiver", &receiverPath_},
        {"overlay", &overlayPath_},
    }};
    if (std::string* path = GameFlow::FindField(parts, key))
    {
        *path = std::string(value);
        return true;
    }
    const std::array<std::pair<std::string_view, std::string*>, 4> texts{{
        {"fadeShader", &fadeShader},
        {"vcrShader", &vcrShader},
        {"vcrTearNoise", &vcrTearNoise},
        {"vcrDisplacementNoise", &vcrDisplacementNoise},
    }};
    if (std::string* text = GameFlow::FindField(texts, key))
    {
        *text = std::string(value);
        return true;
    }
    if (key == "vcrTint")
    {
        return ReadVector3(value, vcrTint);
    }
    const std::array<std::pair<std::string_view, float*>, 4> numbers{{
        {"vcrSaturation", &vcrSaturation},
        {"wobbleFrequency", &wobbleFrequency},
        {"maxWobbleIntensity", &maxWobbleIntensity},
        {"wobbleUpdatePeriod", &wobbleUpdatePeriod},
    }};
    if (float* number = GameFlow::FindField(numbers, key))
    {
        return ReadFinite(value, *number);
    }
    return false;
}

void ScreenFader::Awake()
{
    GameFlow::FindChildComponent(*this, receiverPath_, receiver);
    GameFlow::FindChildComponent(*this, overlayPath_, overlay);
    if (fadeShader.empty())
    {
        Kv4::Debug::LogError("Fade shader is null", this);
    }
    fadeMaterial_ = std::make_unique<Render::Material>("ScreenFade", fadeShader);
    idFadeLevel_ = Render::Shader::PropertyToID("_FadeLevel");
    idFadeSaturationLevel_ = Render::Shader::PropertyToID("_SaturationLevel");
    // The fade shader's own defaults: faded out, full colour.
    fadeMaterial_->values().SetFloat(idFadeLevel_, 0);
    fadeMaterial_->values().SetFloat(idFadeSaturationLevel_, 1);

    vcrMaterial_ = std::make_unique<Render::Material>("ScreenVCR", vcrShader);
    vcrMaterial_->SetFloat("_wobbleFrequency", wobbleFrequency);
    vcrMaterial_->SetFloat("_wobbleIntensity", 0);
    vcrMaterial_->SetFloat("_saturation", vcrSaturation);
    vcrMaterial_->SetColor("_Tint", glm::vec4(vcrTint, 0.0f));
    vcrMaterial_->SetFloat("_FadeLevel", 0);
    currentMaterial_ = fadeMaterial_.get();

    // The fader that woke last is the current one.
    Current() = Engine::Handle<ScreenFader>(this);
    // An empty path or "." stands for the camera on the fader's own object.
    if (cameraPath_.empty() || cameraPath_ == ".")
    {
        camera_ = GetComponent<Render::Camera>();
    }
    GameFlow::FindChildComponent(*this, cameraPath_, camera_);
    // Lets the enclosing camera rig reach this fader; OnDestroy takes the link back.
    if (GameFlow::GameCamera* rig = GetComponentInParent<GameFlow::GameCamera>(true))
    {
        rig->screenFader = this;
    }
    // With no target the picture takes the size of the screen.
    InitialiseTarget(nullptr);
}

void ScreenFader::OnEnable()
{
    // Takes over the present state, so a pause that came and went while the fader was disabled is
    // not treated as a resume in Update.
    wasPaused_ = Input::System::isPaused();
}

void ScreenFader::OnDestroy()
{
    // A newer fader may have taken the place already, in which case its handle must stay. The
    // rig's pointer below is checked for the same reason.
    if (Current().get() == this)
    {
        Current().Reset();
    }
    if (GameFlow::GameCamera* rig = GetComponentInParent<GameFlow::GameCamera>(true);
        rig != nullptr && rig->screenFader == this)
    {
        rig->screenFader = nullptr;
    }
    // The cameras must let go of the picture before it is released, or they would keep it as their
    // target.
    DetachPicture();
    renderTo_.reset();
}

Engine::RoutineHandle ScreenFader::Fade(float start, float end, float holdDuration, float fadeTime,
                                        ScreenFaderEvent onCompletion)
{
    // The present saturation is passed as both start and end, so this overload changes the fade
    // level alone.
    const float saturation =
        fadeMaterial_ ? fadeMaterial_->values().GetFloat(idFadeSaturationLevel_) : 1.0f;
    return Fade(start, end, saturation, saturation, holdDuration, 0, fadeTime,
                std::move(onCompletion));
}

Engine::RoutineHandle ScreenFader::Fade(float start, float end, float saturationStart,
                                        float saturationEnd, float holdDuration,
                                        float postFadeHoldDuration, float fadeTime,
                                        ScreenFaderEvent onCompletion)
{
    // A fade still running goes on with these values.
    startFadeLevel_ = std::clamp(start, 0.0f, 1.0f);
    endFadeLevel_ = std::clamp(end, 0.0f, 1.0f);
    startSaturationLevel_ = saturationStart;
    endSaturationLevel_ = saturationEnd;
    holdDuration_ = holdDuration;
    postFadeHoldDuration_ = postFadeHoldDuration;
    fadeTime_ = fadeTime;
    onCompletion_ = std::move(onCompletion);
    // The materials are made in Awake. Before that the values are stored, but no fade starts, the
    // completion is not called and the handle is empty.
    if (!fadeMaterial_)
    {
        return {};
    }
    // On an inactive object the holds and the fade time are skipped and the completion runs before
    // Fade returns, so a caller must be ready for it during the call.
    if (!gameObject()->activeInHierarchy())
    {
        // The level hides its camera during set-up; the picture is what the fade ends on.
        SetLevelOnMaterials(endFadeLevel_);
        fadeMaterial_->values().SetFloat(idFadeSaturationLevel_, endSaturationLevel_);
        if (onCompletion_)
        {
            onCompletion_();
        }
        return {};
    }
    return StartRoutine(FadeRoutine());
}

void ScreenFader::SetLevelOnMaterials(float level)
{
    // Keeps the level readable for FadeTo, which starts its fade there. Both materials get it as
    // well, so switching the VCR look in the middle of a fade does not change the brightness.
    FadeLevel = level;
    if (fadeMaterial_)
    {
        fadeMaterial_->values().SetFloat(idFadeLevel_, level);
    }
    if (vcrMaterial_)
    {
        vcrMaterial_->values().SetFloat(idFadeLevel_, level);
    }
}

Engine::Routine ScreenFader::FadeRoutine()
{
    // The start values go in before the hold, so the picture waits at the start level rather than
    // at the old one.
    SetLevelOnMaterials(startFadeLevel_);
    fadeMaterial_->values().SetFloat(idFadeSaturationLevel_, startSaturationLevel_);
    if (holdDuration_ > 0)
    {
        co_await Engine::WaitForSeconds{holdDuration_};
    }
    // A fade from 0 to 1 over 1 s with frames of 0.25 s sets 0, 0.25, 0.5 and 0.75. A fade time of
    // 0 or less skips the loop, which also keeps the division away from zero.
    for (float timer = 0; timer < fadeTime_; timer += Engine::Time::deltaTime())
    {
        const float f = std::clamp(timer / fadeTime_, 0.0f, 1.0f);
        SetLevelOnMaterials(std::lerp(startFadeLevel_, endFadeLevel_, f));
        fadeMaterial_->values().SetFloat(idFadeSaturationLevel_,
                                         std::lerp(startSaturationLevel_, endSaturationLevel_, f));
        co_await Engine::NextFrame{};
    }
    // The loop stops before its fraction reaches 1, so the exact end values are set here.
    SetLevelOnMaterials(endFadeLevel_);
    fadeMaterial_->values().SetFloat(idFadeSaturationLevel_, endSaturationLevel_);
    if (postFadeHoldDuration_ > 0)
    {
        co_await Engine::WaitForSeconds{postFadeHoldDuration_};
    }
    if (onCompletion_)
    {
        onCompletion_();
    }
}

void ScreenFader::InstantFade(float level)
{
    // Leaves the saturation as it is. A fade still running sets its own level again at its next
    // step.
    if (!fadeMaterial_ || !vcrMaterial_)
    {
        return;
    }
    SetLevelOnMaterials(std::clamp(level, 0.0f, 1.0f));
}

void ScreenFader::SetFoV(float fov)
{
    if (camera_)
    {
        camera_->SetFieldOfView(fov);
    }
    // The receiver draws the picture that the camera shows, so the two change together; the
    // overlay keeps its own field of view.
    if (receiver)
    {
        receiver->SetFieldOfView(fov);
    }
}

void ScreenFader::EnableCamera(bool enable)
{
    if (camera_)
    {
        camera_->SetEnabled(enable);
    }
    if (receiver)
    {
        receiver->SetEnabled(enable);
    }
}

bool ScreenFader::ApplyVCR() const
{
    // The material in use is itself the record of the look, so there is no separate flag to keep
    // in step.
    return vcrMaterial_ && currentMaterial_ == vcrMaterial_.get();
}

void ScreenFader::SetApplyVCR(bool apply)
{
    if (apply == ApplyVCR() || !fadeMaterial_)
    {
        return;
    }
    currentMaterial_ = apply ? vcrMaterial_.get() : fadeMaterial_.get();
    // The recorded blit names its material, so it has to be recorded again for the new look.
    BuildBlit();
}

void ScreenFader::SetTargetTexture(std::shared_ptr<Render::RenderTexture> target)
{
    if (target == target_)
    {
        return;
    }
    target_ = std::move(target);
    if (camera_)
    {
        camera_->SetTargetTexture(target_);
    }
}

void ScreenFader::InitialiseTarget(std::shared_ptr<Render::RenderTexture> target)
{
    const Input::ScreenFacts& screen = Input::System::screen();
    const int width = target ? target->width() : screen.width;
    const int height = target ? target->height() : screen.height;
    // A picture of the right size is kept. Otherwise DetachPicture has to run first, because it
    // recognises the cameras to release by the old picture.
    if (!renderTo_ || renderTo_->width() != width || renderTo_->height() != height)
    {
        DetachPicture();
        renderTo_ = std::make_shared<Render::RenderTexture>(width, height, kDepthBits);
        renderTo_->SetName(Engine::Format("unfaded {0}x{1}", width, height));
        Attach(receiver.get(), renderTo_);
        Attach(overlay.get(), renderTo_);
        BuildBlit();
    }
    // The cameras take their aspect from the picture they draw into.
    SetTargetTexture(std::move(target));
}

void ScreenFader::BuildBlit()
{
    // One buffer is reused for every rebuild. It is taken off the camera before it is refilled and
    // added back at the end, so the camera never holds it twice.
    if (blitBuffer_)
    {
        if (camera_)
        {
            camera_->RemoveCommandBuffer(Render::CameraEvent::AfterEverything, blitBuffer_);
        }
    }
    else
    {
        blitBuffer_ = std::make_shared<Render::CommandBuffer>();
        blitBuffer_->name = "main blit";
    }
    blitBuffer_->Clear();
    const std::string source = renderTo_ ? renderTo_->name() : std::string();
    const std::string destination = target_ ? target_->name() : std::string("screen");
    const std::string look = currentMaterial_ != nullptr ? currentMaterial_->name() : "";
    // With a 1920 by 1080 picture, no target and the fade look, this records a blit from "unfaded
    // 1920x1080" to "screen via ScreenFade".
    blitBuffer_->Blit(source, destination + " via " + look);
    if (camera_)
    {
        camera_->AddCommandBuffer(Render::CameraEvent::AfterEverything, blitBuffer_);
    }
}

void ScreenFader::DetachPicture()
{
    if (!renderTo_)
    {
        return;
    }
    for (Render::Camera* camera : {receiver.get(), overlay.get()})
    {
        // A camera that has been given another target in the meantime keeps it.
        if (camera != nullptr && camera->targetTexture() == renderTo_)
        {
            camera->SetTargetTexture(nullptr);
        }
    }
}

Engine::Routine ScreenFader::RebuildAfterResume()
{
    DetachPicture();
    co_await Engine::NextFrame{};
    // Released a frame after the cameras let go of it. The empty pointer also makes
    // InitialiseTarget build a new picture when the size has not changed.
    renderTo_.reset();
    for (int i = 0; i < kResumeSettleFrames; ++i)
    {
        co_await Engine::NextFrame{};
    }
    // Passes the same target again; without one, the size is read afresh from the screen, which
    // may have changed during the pause.
    InitialiseTarget(target_);
}

void ScreenFader::Update()
{
    const float dt = Engine::Time::deltaTime();
    // The jitter is mapped from 0..1 to -1..1, so the speed varies between 0.2 and 0.4; a draw of
    // 0.75 gives 0.35.
    scanSpeed_ = 0.3f + 0.1f * (2.0f * LookJitter() - 1.0f);
    scanTimer_ += dt * scanSpeed_;
    // Over a quarter turn the scan line value falls from 1 to 0, then starts at 1 again. At the
    // middle speed of 0.3 one sweep takes about 5.2 s.
    if (scanTimer_ > kHalfPi)
    {
        scanTimer_ = 0;
    }
    if (vcrMaterial_)
    {
        vcrMaterial_->SetFloat("_scanLine", 1.0f - std::sin(scanTimer_));
    }

    // The timer counts down, so the time since the last change is lastWobbleTime_ minus
    // wobbleTimer_. With a period of 0.25 and a last change at 1.0, a timer of 0.7 brings a new
    // intensity. The step below zero clears the wobble once; after that the negative timer skips
    // this block.
    if (wobbleTimer_ >= 0)
    {
        wobbleTimer_ -= dt;
        if (wobbleTimer_ < 0)
        {
            SetWobbleIntensity(0);
        }
        else if (lastWobbleTime_ - wobbleTimer_ > wobbleUpdatePeriod)
        {
            ChooseRandomWobbleIntensity();
            lastWobbleTime_ = wobbleTimer_;
        }
    }

    const bool paused = Input::System::isPaused();
    // Only the frame in which the pause ends starts a rebuild.
    if (wasPaused_ && !paused)
    {
        StartRoutine(RebuildAfterResume());
    }
    wasPaused_ = paused;
}

void ScreenFader::DoWobble(float duration)
{
    wobbleTimer_ = duration;
    // Equal to the timer, so the second intensity comes a full period after the first, which is
    // chosen at once.
    lastWobbleTime_ = duration;
    ChooseRandomWobbleIntensity();
}

void ScreenFader::ChooseRandomWobbleIntensity()
{
    SetWobbleIntensity(LookJitter() * maxWobbleIntensity);
}

void ScreenFader::SetWobbleIntensity(float intensity)
{
    wobbleIntensity_ = intensity;
    if (vcrMaterial_)
    {
        vcrMaterial_->SetFloat("_wobbleIntensity", intensity);
    }
}
