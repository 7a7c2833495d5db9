#pragma once
// The one shake amplitude that every listening interface element and camera moves by; the
// HUD and the stage effects raise it and let it fall back to 0. Each element carrying the
// component follows the amplitude smoothly and wobbles about its rest position.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"

class SharedShake final : public Engine::Component
{
public:
    static inline float amplitude = 0;
    // Only components whose tag equals it take part.
    static inline std::string filterTag;

    std::string shakeTag;
    float multiplier = 1;

    SharedShake() = default;
    SharedShake(const SharedShake& other) = default;

    // Stops at once, the shared amplitude included, back at the rest position.
    void Cancel();
    // Keeps the present position as the rest position (a block in mid-shake keeps the
    // displaced one) and cancels; ResumeShaking lets it follow again.
    void BlockShaking();
    void ResumeShaking() { blocked_ = false; }

    bool shaking() const { return shaking_; }
    float smoothedAmplitude() const { return amp_; }
    glm::vec3 originalPos() const { return originalPos_; }

    // "shakeTag", "multiplier".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;
    void Update() override;

private:
    void StopShaking();

    glm::vec3 originalPos_{0.0f};
    float amp_ = 0;
    float saltX_ = 0;
    float saltY_ = 0;
    bool shaking_ = false;
    bool blocked_ = false;
};
