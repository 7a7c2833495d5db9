#pragma once
// The damage labels enemies ask for, installed for the life of the recorder.

#include <vector>

#include "data/ZombieDefs.h"
#include "enemies/DamagePopupSide.h"

namespace TestSupport
{
class RecordingPopups final : public DamagePopupSide
{
public:
    struct Shown
    {
        int amount;
        int score;  // the kind's head-shot score for a zombie's label
        bool loot;
        bool operator==(const Shown&) const = default;
    };

    RecordingPopups() { SetSource(this); }
    ~RecordingPopups() override { SetSource(nullptr); }
    RecordingPopups(const RecordingPopups&) = delete;
    RecordingPopups& operator=(const RecordingPopups&) = delete;

    void ShowPopup(const HealthChangeDescriptor& hpDesc, const Constants::ZombieDef& def) override
    {
        shown.push_back({hpDesc.damageDescriptor.amount, def.score_headshot, false});
        events.push_back(hpDesc.damageDescriptor);
    }
    void ShowScorePopup(const HealthChangeDescriptor& hpDesc, int score, bool loot) override
    {
        shown.push_back({hpDesc.damageDescriptor.amount, score, loot});
    }

    std::vector<Shown> shown;
    // The damage event of every zombie label, in order.
    std::vector<DamageDescriptor> events;
};
}  // namespace TestSupport
