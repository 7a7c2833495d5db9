/*
 * Runs two picture passes, a pool of overlay images, a command buffer for grab drawings and a
 * positional shake. The passes derive a smaller working size from the source picture and record
 * it. The overlay pairs each image with the timer of the same index, so Awake must size the timers
 * before a smash starts. The grab effect hands its buffer to the camera once and re-records it in
 * LateUpdate, switching itself off when no transform is registered. The shake eases its own
 * strength towards the requested amplitude and puts the object back when that strength reaches
 * zero.
 */
#include "effects/CameraEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "effects/SharedShake.h"
#include "foundation/Debug.h"
#include "game/GameController.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace
{
// Equal to 0 within the float tolerance of the platform.
bool PracticallyZero(float v)
{
    // The limit is about 1.1e-44, so a fading strength counts as zero only when it is down to the
    // last few representable steps.
    return std::abs(v) < 8.0f * std::numeric_limits<float>::denorm_min();
}
}  // namespace

// ---- night vision -----------------------------------------------------------------------

bool NightVision::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "noiseFactor" || key == "timeScale")
    {
        return Engine::PropertyText::ReadFinite(value,
                                                key == "noiseFactor" ? noiseFactor : timeScale);
    }
    return ImagePass::SetSceneProperty(key, value);
}

void NightVision::Start()
{
    // The copy keeps this pass's values out of visionMaterial, which must not be null here. Until
    // the copy exists, ApplyLuminance and the time update do nothing.
    mat = std::make_shared<Render::Material>(*visionMaterial);
    mat->SetFloat("noiseFactor", noiseFactor);
    ApplyLuminance();
}

void NightVision::ApplyLuminance()
{
    if (const GameController* level = GameController::instance(); level != nullptr && mat)
    {
        mat->SetColor("lum", level->nightvisionLuminance);
    }
}

void NightVision::OnRenderImage(const Render::RenderTexture& source,
                                Render::RenderTexture& destination)
{
    (void)destination;
    if (mat)
    {
        // The sine keeps the value between -timeScale and timeScale, so from -0.5 to 0.5 with the
        // default.
        mat->SetFloat("time", std::sin(Engine::Time::time() * Engine::Time::deltaTime()) *
                                  timeScale);
    }
    // A quarter of the picture each way, without depth, copied on to the destination.
    const Render::RenderTexture work(source.width() / 4, source.height() / 4, 0);
    last_ = {work.width(), work.height()};
}

// ---- pixellation ------------------------------------------------------------------------

int Pixellate::scaleFactor() const
{
    const float set = GetSetting("scaleFactor");
    // A setting of 0 counts as unset and gives 8. The clamp to 0..23 keeps the divisor at 1 or
    // more; a factor of 8 makes it 16, and a picture 1920 wide is worked at 120.
    const int factor = set != 0 ? static_cast<int>(set) : kDefaultScaleFactor;
    return std::clamp(factor, 0, kDivisorBase - 1);
}

void Pixellate::OnRenderImage(const Render::RenderTexture& source,
                              Render::RenderTexture& destination)
{
    (void)destination;
    const int divisor = kDivisorBase - scaleFactor();
    const Render::RenderTexture work(source.width() / divisor, source.height() / divisor, 0);
    last_ = {work.width(), work.height()};
}

// ---- lens smash -------------------------------------------------------------------------

void LensSmashEffect::Awake()
{
    if (smash_pool.empty())
    {
        for (std::size_t i = 0; i < transform()->childCount(); ++i)
        {
            smash_pool.emplace_back(transform()->GetChild(i)->gameObject());
        }
    }
    for (const auto& image : smash_pool)
    {
        if (image)
        {
            image->SetActive(false);
        }
    }
    _smashTimers.assign(smash_pool.size(), 0.0f);
}

void LensSmashEffect::RemapReferences(const Engine::CloneMap& map)
{
    for (auto& image : smash_pool)
    {
        image = map.Remap(image);
    }
}

void LensSmashEffect::Smash()
{
    const std::size_t n = smash_pool.size();
    if (n == 0)
    {
        return;
    }
    const auto start = static_cast<std::size_t>(Engine::Random::Range(0, static_cast<int>(n)));
    // Tries each image once, wrapping round: with 4 images and a start of 3 the order is 3, 0, 1,
    // 2. A hidden image counts as free.
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t i = (start + k) % n;
        if (smash_pool[i] && !smash_pool[i]->activeSelf())
        {
            StartSmash(i);
            return;
        }
    }
}

void LensSmashEffect::StartSmash(std::size_t i)
{
    if (i < smash_pool.size() && smash_pool[i])
    {
        smash_pool[i]->SetActive(true);
        // Starting an image that already shows gives it the full time again.
        _smashTimers[i] = SMASH_TIME;
    }
}

void LensSmashEffect::EndSmash(std::size_t i)
{
    if (i < smash_pool.size() && smash_pool[i])
    {
        smash_pool[i]->SetActive(false);
    }
}

void LensSmashEffect::ClearSmash()
{
    for (std::size_t i = 0; i < smash_pool.size(); ++i)
    {
        EndSmash(i);
    }
}

void LensSmashEffect::Update()
{
    const float dt = Engine::Time::deltaTime();
    for (std::size_t i = 0; i < _smashTimers.size(); ++i)
    {
        // A timer at or below zero is idle, so an image is hidden once, when its time runs out.
        if (_smashTimers[i] > 0)
        {
            _smashTimers[i] -= dt;
            if (_smashTimers[i] <= 0)
            {
                EndSmash(i);
            }
        }
    }
}

// ---- grab effects -----------------------------------------------------------------------

void GrabEffects::Awake()
{
    // The first live instance stays the shared one; a later one logs the error yet still gets its
    // own buffer.
    if (!instance_)
    {
        instance_ = Engine::Handle<GrabEffects>(this);
    }
    else
    {
        Kv4::Debug::LogError("Too many GrabEffects instances", this);
    }
    _buffer = std::make_shared<Render::CommandBuffer>();
    _buffer->name = "Grab Effects";
    if (!_target)
    {
        _target = GetComponent<Render::Camera>();
    }
}

void GrabEffects::Start()
{
    if (Render::Camera* camera = _target.get())
    {
        camera->AddCommandBuffer(RenderEvent, _buffer);
    }
}

void GrabEffects::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = Engine::Handle<GrabEffects>();
    }
}

void GrabEffects::AddDefusor(Engine::Transform* t)
{
    // The set ignores a second add of the same transform. Enabling is needed because LateUpdate
    // switches the component off when the set is empty.
    _defusors.insert(t);
    SetEnabled(true);
}

void GrabEffects::RemoveDefusor(Engine::Transform* t)
{
    _defusors.erase(t);
}

void GrabEffects::LateUpdate()
{
    // Clearing comes before the empty check, so that removing the last transform also wipes its
    // drawing from the buffer the camera holds.
    _buffer->Clear();
    if (_defusors.empty())
    {
        SetEnabled(false);
        return;
    }
    _buffer->Blit("CurrentActive", "_SceneCopy");
    for (std::size_t i = 0; i < _defusors.size(); ++i)
    {
        _buffer->DrawRenderer(defusorMesh);
    }
}

// ---- shared shake -----------------------------------------------------------------------

namespace
{
// A shake's phase offset, -1, 0 or 1. Drawn apart from the game's own generator: how the HUD
// wobbles must not change the course of a seeded run.
float DrawSalt()
{
    static std::minstd_rand salts(1);
    return static_cast<float>(std::uniform_int_distribution<int>(-1, 1)(salts));
}
}  // namespace

bool SharedShake::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "shakeTag")
    {
        shakeTag = std::string(value);
        return true;
    }
    if (key == "multiplier")
    {
        return Engine::PropertyText::ReadFinite(value, multiplier);
    }
    return false;
}

void SharedShake::Start()
{
    originalPos_ = transform()->localPosition();
}

void SharedShake::StopShaking()
{
    if (shaking_)
    {
        shaking_ = false;
        transform()->SetLocalPosition(originalPos_);
    }
}

void SharedShake::Update()
{
    if (blocked_ || shakeTag != filterTag)
    {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    // Closes dt * 15 of the gap: with frames of 0.02 s the strength goes from 0 to 0.3 of the
    // amplitude, then to 0.51. The clamp stops a long frame from overshooting.
    amp_ += (amplitude - amp_) * std::clamp(dt * 15.0f, 0.0f, 1.0f);
    if (PracticallyZero(amp_))
    {
        amp_ = 0;
        StopShaking();
        return;
    }
    if (amp_ < 0)
    {
        StopShaking();
        return;
    }
    if (!shaking_)
    {
        shaking_ = true;
        // The rest position is taken afresh for each shake, so a move made between shakes is kept.
        originalPos_ = transform()->localPosition();
        saltX_ = DrawSalt();
        saltY_ = DrawSalt();
    }
    const float t = Engine::Time::time();
    const float reach = amp_ * multiplier;
    transform()->SetLocalPosition({originalPos_.x + std::sin((t + saltX_) * 80.0f) * reach,
                                   originalPos_.y + std::cos((t + saltY_) * 80.0f) * reach,
                                   transform()->localPosition().z});
}

// Puts the position back even when no shake is running, unlike StopShaking.
void SharedShake::Cancel()
{
    shaking_ = false;
    amplitude = 0;
    amp_ = 0;
    transform()->SetLocalPosition(originalPos_);
}

void SharedShake::BlockShaking()
{
    blocked_ = true;
    // Cancel writes originalPos_ back, so storing the present position first leaves the object
    // where it stands.
    originalPos_ = transform()->localPosition();
    Cancel();
}

namespace Effects
{
void RegisterCameraEffectTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<NightVision>("NightVision");
    ComponentTypes::Register<Pixellate>("Pixellate");
    ComponentTypes::Register<LensSmashEffect>("LensSmashEffect");
    ComponentTypes::Register<GrabEffects>("GrabEffects");
    ComponentTypes::Register<SharedShake>("SharedShake");
}
}  // namespace Effects
