#pragma once
// The brain decoy: placed on the ground for its gadget's duration, it keeps a lure point in a
// process-wide list that zombies ask, by position, for the nearest decoy whose range covers
// them; meanwhile it grows in, pulses, and at the end shrinks away and returns to its pool.
// What a lured zombie does is the zombie's business.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ThiefSides.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"

namespace Audio
{
class Clip;
}
namespace Particles
{
class ParticleSystem;
}

class BrainGadget final : public Engine::Component,
                          public ISpawnable,
                          public GameStateManager::IPlayUpdateable
{
public:
    struct BrainData
    {
        glm::vec3 pos{0.0f};
        float range = 0;
        std::int32_t id = 0;
    };
    struct BrainPos
    {
        bool hasBrain = false;
        glm::vec3 pos{0.0f};
        float distance = 0;
    };

    static constexpr float pulseTime = 1.0f;
    static constexpr float showTime = 0.3f;
    // The exit shrinks the model over kShrinkTime from kShrinkStart and ends at kExitTime.
    static constexpr float kShrinkStart = 0.01f;
    static constexpr float kShrinkTime = 0.2f;
    static constexpr float kExitTime = 2.0f;

    // The nearest lure point whose range covers the position (strictly); the earlier placed of
    // two at the same distance.
    static BrainPos GetBrainInRange(glm::vec3 zombiePos);
    static const std::vector<BrainData>& brainPositions() { return _brainPositions; }
    // Makes the lure list the zombies' source of decoys.
    static void Install();

    static constexpr int kSoundPriority = 128;
    // The tween library's own ease, which the pulse runs on.
    static constexpr Tween::Ease kPulseEase = Tween::Ease::OutQuad;

    // The scaled model: a child path, the decoy's own object when unset.
    Engine::Handle<Engine::GameObject> brainRoot;
    // Each optional.
    Engine::Handle<Particles::ParticleSystem> vfxIntro, vfxMain, vfxPulse, vfxExit;
    const Audio::Clip* sfxShow = nullptr;
    const Audio::Clip* sfxPulse = nullptr;
    const Audio::Clip* sfxExit = nullptr;
    // One pulse's height and width over its 0..1 run: a beat up and back to the rest size.
    Tween::Curve pulseY{{{0, 1, 0, 0}, {0.3f, 1.15f, 0, 0}, {1, 1, 0, 0}}};
    Tween::Curve pulseXZ{{{0, 1, 0, 0}, {0.3f, 0.92f, 0, 0}, {1, 1, 0, 0}}};
    Tween::Ease brainShowEase = Tween::Ease::OutBack;

    BrainGadget() = default;
    BrainGadget(const BrainGadget& other);

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    void PlayIntro();
    void PlayPulse();
    void PlayExit();
    void DoExit();
    // Sets the model to the pulse's shape at `f` (0..1), only while playing.
    void UpdateScale(float f);

    float lifeTime() const { return _lifeTime; }
    bool isPlaying() const { return _isPlaying; }
    bool isExiting() const { return _isExiting; }
    float modelScale() const;
    glm::vec3 modelScale3() const;

    // Scene properties: "brainRoot", "vfxIntro", "vfxMain", "vfxPulse", "vfxExit" (child paths),
    // "sfxShow", "sfxPulse", "sfxExit" (clip names).

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // The decoy's looks run on the frame loop, paused or not.
    void Update() override;

private:
    enum class Look : std::uint8_t
    {
        None,
        Intro,
        Pulse,
        Exit,
    };
    void SetScale(float s);
    void SetScale(glm::vec3 s);
    static void PlaySound(const Audio::Clip* clip);

    static inline std::vector<BrainData> _brainPositions;

    std::string brainRootPath_, vfxIntroPath_, vfxMainPath_, vfxPulsePath_, vfxExitPath_;
    float _lifeTime = 0;
    bool _isPlaying = false;
    bool _isExiting = false;
    bool _registered = false;
    Look _look = Look::None;
    float _lookTime = 0;
};
