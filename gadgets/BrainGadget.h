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

    // The scaled model: a child path, the decoy's own object when unset.
    Engine::Handle<Engine::GameObject> brainRoot;

    BrainGadget() = default;
    BrainGadget(const BrainGadget& other) : Component(other), brainRootPath_(other.brainRootPath_)
    {
    }

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    void PlayIntro();
    void PlayPulse();
    void PlayExit();
    void DoExit();

    float lifeTime() const { return _lifeTime; }
    bool isPlaying() const { return _isPlaying; }
    bool isExiting() const { return _isExiting; }
    float modelScale() const;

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

    static inline std::vector<BrainData> _brainPositions;

    std::string brainRootPath_;
    float _lifeTime = 0;
    bool _isPlaying = false;
    bool _isExiting = false;
    bool _registered = false;
    Look _look = Look::None;
    float _lookTime = 0;
};
