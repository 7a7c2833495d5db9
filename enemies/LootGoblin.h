#pragma once
// The loot zombie: a bonus target that cannot be hurt. Every shot that lands pays cash into
// the run; it runs between random waypoints with its own bot, shouts as it runs, and is gone
// after its number of hits or its lifetime of play.

#include <cstdint>
#include <memory>
#include <optional>

#include "enemies/Thief.h"

class LootGoblin : public Thief
{
public:
    static constexpr int CASH_PER_SHOT_INDEX = 0;
    static constexpr int MAX_HITS_INDEX = 1;
    static constexpr int LIFETIME_INDEX = 2;

    LootGoblin() = default;
    LootGoblin(const LootGoblin& other) = default;

    std::int32_t _hits = 0;
    float _lifetime = 0;
    float SHOUT_TIME = 3.0f;

    // Read from the kind on every use. A kind that lacks one (logged) pays nothing and leaves
    // at its first hit or its first frame of play, so that it never holds up the wave.
    std::int32_t CashPerShot() const;
    std::int32_t MaxHits() const;
    std::int32_t Lifetime() const;

    void Configure(const InstantiationData& data) override;
    void AdjustDamage(DamageDescriptor& damage) override;
    void ResolveDamage(const HealthChangeDescriptor& hpDesc) override;
    bool canDamageVan() const override { return false; }
    std::shared_ptr<const Constants::ThiefMask> FindMask() const override { return nullptr; }
    // The kill event's effects: the burst, its sound and a quick removal of the body.
    void ShowKillEffects();

protected:
    void Start() override;
    void Update() override;
    void OnPawnDestroy() override;

private:
    std::optional<std::int32_t> Param(int index) const;
    int killedToken_ = -1;
};
