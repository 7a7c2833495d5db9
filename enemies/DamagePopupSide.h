#pragma once
// The damage labels an enemy's health change shows. The effects own the labels and install
// this side; without it nothing is shown.

#include "data/ZombieDefs.h"
#include "game/DamageDescriptor.h"

class DamagePopupSide
{
public:
    virtual ~DamagePopupSide() = default;
    // A zombie's label, with the score its kind gives for the damage.
    virtual void ShowPopup(const HealthChangeDescriptor& hpDesc,
                           const Constants::ZombieDef& def) = 0;
    // A label with a given score: the loot zombie's cash per shot with `loot` set, otherwise
    // the damage in the style its shot earns.
    virtual void ShowScorePopup(const HealthChangeDescriptor& hpDesc, int score, bool loot) = 0;

    static DamagePopupSide* Source() { return source_; }
    static void SetSource(DamagePopupSide* source) { source_ = source; }

protected:
    DamagePopupSide() = default;

private:
    static inline DamagePopupSide* source_ = nullptr;
};
