#pragma once
// How a zombie's status-effect objects learn what they cling to: each component of a spawned
// effect that listens hears the body it may emit from and how long the effect lasts.

namespace Render
{
class Renderer;
}

struct StatusEffectDetails
{
    // The zombie's skinned body; null when it has none.
    Render::Renderer* body = nullptr;
    float duration = 0;
};

class ConfigureVfxReceiver
{
public:
    virtual ~ConfigureVfxReceiver() = default;
    virtual void ConfigureVFX(const StatusEffectDetails& details) = 0;
};
