#pragma once
// Owns the van's occupants of a level: the crew members it releases at arrival and takes back
// at a chapter's end, and the chase mode's prey. It answers the game flow (all escaped, any
// dead, heal, shockwave), the zombies' targeting and the stars of a chase run. The newest
// manager of the loaded levels is the one in use.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ScavengerBase.h"
#include "enemies/VanServices.h"
#include "game/EnemyServices.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class ScavengerManager final : public Engine::Component, public VanCrew, public GameFlow::CrewRoster
{
public:
    static constexpr int NUM_SCAVS = 3;
    static constexpr std::array<float, 3> delays = {0.0f, 0.4f, 0.7f};

    static ScavengerManager* instance() { return instance_.get(); }

    std::vector<ScavengerDefinition> scavengerDefinitions;
    std::vector<Engine::Handle<ScavengerBase>> scavengers;

    // VanCrew
    void SpawnScavengers(glm::vec3 vanPos, bool runIn) override;
    void SpawnPrey() override;
    bool AnyScavengers() const override { return !scavengers.empty(); }

    bool AllEscaped() const { return scavengers.empty(); }
    bool AnyDead() const;
    bool AllRunning() const;
    ScavengerBase* GetScavenger(int index) const;
    ScavengerBase* ClosestScavenger(glm::vec3 position) override;
    // Health over maximum health of the members; 0 when the maxima add up to 0.
    float GetScavengersNormalisedHp() const;
    void HealHunted();
    void SpawnDefensivenShockwave();
    void Remove(ScavengerBase& member);

    // Whether prey have left the van in this level: until then a chase wave has nobody to
    // escape, so it is not won by an empty list.
    bool preyReleased() const { return preyReleased_; }
    // The prey's health for a chase run's stars: the members still out and those that
    // climbed in since the last release, each as it was when it got in. Nothing before the
    // first release.
    std::optional<float> PreyNormalisedHp() const;

    // Scene property definitions=<definition>;<definition>;... (see ScavengerDefinition).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Routine SpawnMember(ScavengerDefinition def, glm::vec3 position, glm::quat rotation,
                                glm::vec3 target, float delay, ScavengerAnimationOptions options);
    void Add(ScavengerBase* member);

    static inline Engine::Handle<ScavengerManager> instance_;
    bool preyReleased_ = false;
    // Health and maximum of the prey that climbed in since the last release.
    int escapedHealth_ = 0;
    int escapedMaxHealth_ = 0;
};
