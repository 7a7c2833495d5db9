#pragma once
// A sound placed in a scene that plays when its cue arrives: a trap's beep, a sign that rattles
// when a zombie brushes past. It plays by chance, after a delay, at one of three priorities,
// and some kinds of sound (birds, a radio, a truck) are limited to a few at a time across the
// whole process.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "effects/FoleyAsset.h"
#include "effects/SpotEffectWithFade.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

enum class SpotEffectLayer : std::int32_t
{
    None = 0,
    Birds = 1,
    Radio = 2,
    Truck = 3,
};

class SpotEffectOnCue : public Engine::Component
{
public:
    struct LayerCount
    {
        int count = 0;
        int max = 0;
    };
    // Birds, Radio and Truck, shared by every spot effect of the process and never reset.
    static std::array<LayerCount, 3>& layers();

    // Empty answers every cue.
    std::string cueName;
    std::shared_ptr<const FoleyAsset> foley;
    float delay = 0;
    float delayVariation = 0;
    float chance = 1;
    SpotEffectPriority priority = SpotEffectPriority::Normal;
    SpotEffectLayer layer = SpotEffectLayer::None;
    bool attached = false;
    bool dub = false;
    int cookie = -1;

    void CueWithName(std::string_view name);
    void Cue() { CueWithName({}); }

    // Scene properties: cueName, clips (as FoleySound takes them), delay, delayVariation,
    // chance, priority (High, Normal, Low), layer (None, Birds, Radio, Truck), attached, dub.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnDisable() override;

private:
    void Play();
    Engine::Routine PlayAfter(float seconds);
};
