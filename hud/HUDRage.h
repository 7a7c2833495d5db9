#pragma once
// The rage meter of the HUD: one head per headshot that rage needs, lit as the run's headshot
// streak grows, a bar that fills with the streak, and the rage marker, with the sounds and the
// rage music of each step. It watches the run on the frame loop, also outside play.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TweenDef.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

namespace Engine
{
class GameObject;
}

namespace FE
{
class HUDRage final : public Engine::Component
{
public:
    HUDRage() = default;
    HUDRage(const HUDRage& other);

    // Child paths "heads" (";" list), "bar", "active"; colours "headOnColor", "headOffColor";
    // "headshotSeconds", "rageUpPitch" (true/false), "pitchUp"; sound names "sfxRageUp",
    // "sfxRageReset", "sfxRageActive", "sfxRageCompleted", "sfxRageHit" and the clip
    // "sfxRageUpPitched".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<Engine::Handle<UI::Image>> heads;
    UI::Color headOnColor{1.0f};
    UI::Color headOffColor{0.3f, 0.3f, 0.3f, 1.0f};
    TweenDef headshotTween{0.15f};
    Engine::Handle<UI::Image> bar;
    Engine::Handle<Engine::GameObject> active;
    bool rageUpPitch = false;
    float pitchUp = 0.5f;
    std::string sfxRageUpPitched, sfxRageUp, sfxRageReset, sfxRageActive, sfxRageCompleted,
        sfxRageHit;

    Tween::Handle lastTweenSeq;
    int lastKills = 0;
    int lastCount = 0;
    bool wasRage = false;

    // The pitch of the rising-streak clip: 1 + streak / requirement x pitchUp.
    float RageUpPitch(int streak) const;
    void UpdateView();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlayStreakSound(int streak) const;

    HudParts::PartPaths paths_;
};

}  // namespace FE
