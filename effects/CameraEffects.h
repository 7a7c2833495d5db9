#pragma once
// Picture effects of a level's cameras and interface: the night-vision and pixellation passes
// on a camera's finished picture, the lens-smash overlay of images shown for a few seconds
// each, and the grab effect that copies the scene after its opaque geometry and draws a mesh
// at each registered transform over it.

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Camera.h"
#include "platform/render/Lighting.h"
#include "platform/render/Material.h"

namespace Engine
{
class Transform;
}

// The picture size a pass last worked at, for reading back what it did.
struct PassSize
{
    int width = 0;
    int height = 0;
};

class NightVision final : public Render::ImagePass
{
public:
    float noiseFactor = 0.005f;
    float timeScale = 0.5f;
    Render::MaterialPtr visionMaterial =
        std::make_shared<Render::Material>("NightVision", "Effects/NightVision");
    Render::MaterialPtr mat;

    // Off until the game camera switches it on.
    NightVision() { SetEnabled(false); }
    NightVision(const NightVision& other) = default;

    // The level's night-vision luminance into the material, when a level exists.
    void ApplyLuminance();
    void OnRenderImage(const Render::RenderTexture& source,
                       Render::RenderTexture& destination) override;
    PassSize lastPass() const { return last_; }

    // "noiseFactor", "timeScale".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    PassSize last_;
};

class Pixellate final : public Render::ImagePass
{
public:
    // The pass works at 1 / (24 - scaleFactor) of the picture; the game camera sets 8 or 16.
    static constexpr int kDivisorBase = 24;
    static constexpr int kDefaultScaleFactor = 8;

    // Off until the game camera switches it on.
    Pixellate() { SetEnabled(false); }
    Pixellate(const Pixellate& other) = default;

    int scaleFactor() const;
    void OnRenderImage(const Render::RenderTexture& source,
                       Render::RenderTexture& destination) override;
    PassSize lastPass() const { return last_; }

private:
    PassSize last_;
};

class LensSmashEffect final : public Engine::Component
{
public:
    static constexpr float SMASH_TIME = 3.0f;

    std::vector<Engine::Handle<Engine::GameObject>> smash_pool;

    LensSmashEffect() = default;
    LensSmashEffect(const LensSmashEffect& other) = default;

    // Shows the first hidden image from a random one on, for SMASH_TIME; nothing when all show.
    void Smash();
    void ClearSmash();
    void StartSmash(std::size_t i);
    void EndSmash(std::size_t i);
    const std::vector<float>& smashTimers() const { return _smashTimers; }

protected:
    void Awake() override;
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::vector<float> _smashTimers;
};

class GrabEffects final : public Engine::Component
{
public:
    static constexpr Render::CameraEvent RenderEvent = Render::CameraEvent::AfterForwardOpaque;

    static GrabEffects* Instance() { return instance_.get(); }

    Engine::Handle<Render::Camera> _target;
    std::string defusorMesh = "Defusor";

    void AddDefusor(Engine::Transform* t);
    void RemoveDefusor(Engine::Transform* t);
    const std::shared_ptr<Render::CommandBuffer>& buffer() const { return _buffer; }

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    static inline Engine::Handle<GrabEffects> instance_;
    std::shared_ptr<Render::CommandBuffer> _buffer;
    std::set<Engine::Transform*> _defusors;
};

namespace Effects
{
// Registers the camera effect and shake components by name for scenes.
void RegisterCameraEffectTypes();
}  // namespace Effects
