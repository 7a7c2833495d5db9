#pragma once
// The level's sniper as the in-run tools' source of the sniper: the gadget tools put gadgets
// on its wheel, the piercing and ricochet tools reach its rifle. Nothing while no sniper exists.

#include "data/RunHooks.h"

class RunSniperLink final : public Constants::RunSniper
{
public:
    std::int32_t AddGadget(std::int32_t slot, const std::string& id, std::int32_t level) override;
    void SetRailgunMode(bool on) override;
    void SetRicochetTool(std::shared_ptr<const Constants::Ricochet> tool) override;

    static void Install();
};
