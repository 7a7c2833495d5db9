#pragma once
// The navigation bar's energy counter: the player's energy over the maximum with its fill, the
// countdown to the next unit while energy is below the maximum, and, while a run costs more
// than the player has, the refill button (for gold, after a rewarded video, or free for an
// ad-free player). Its countdown asks the server to refresh the energy once it runs out.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace FE
{
class EnergyIndicator final : public Engine::Component
{
public:
    static constexpr float AD_CHECK_INTERVAL_SECS = 2.0f;
    static constexpr std::string_view kAdPlacement = "RV_ResetEnergy";
    static constexpr std::string_view kAskBuyGoldContext = "AskBuyGoldEnergy";

    float canShowAdTimer = 0;
    bool hasAdAvailable = false;

    // Once a frame, from the navigation bar.
    void UpdateEnergy();
    // Whether a refill button showed at the last update.
    bool EnergyButtonShowing() const { return _buttonShowing; }
    // The object shown exactly while a refill button shows, when the scene gave none (it sits
    // on another screen than the counter).
    void SetButtonShim(Engine::GameObject* shim);
    // The cached advert availability, asked again at most every 2 s unless forced.
    bool CanShowAd(bool forceCheck);

    void OnResetEnergyButtonPressed();
    void OnResetEnergyByAdButtonPressed();
    void OnResetEnergyByAdFreeButtonPressed();

    // Scene keys (child paths): energyText, energyFillBar, resetEnergyButton,
    // resetEnergyCostText, resetEnergyByAdButton, resetEnergyByAdFreeButton, energyTimerGroup,
    // energyRefillTimerText, buttonShimOnUIPlay.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Refill(const char* currency);

    bool _buttonShowing = false;
    bool _refillingEnergy = false;
    bool _refreshingEnergy = false;
    std::int32_t shownEnergy_ = -1;
    std::int32_t shownMax_ = -1;
    std::int32_t shownCost_ = -1;
    long long shownSeconds_ = -1;
    std::string paths_[9];
    Engine::Handle<Engine::GameObject> parts_[9];
};
}  // namespace FE
