#pragma once
// Companions that zombie and level templates may carry: two lists of objects switched on and
// off from an animation or scene event (`ThiefOnOff`), and two markers without behaviour.

#include "game/Effector.h"
#include "game/SniperOnOff.h"
#include "platform/anim/Animator.h"

class ThiefOnOff final : public GameFlow::OnOffLists, public Anim::AnimationEventReceiver
{
public:
    void ThiefSetOn() { TurnOn(); }
    void ThiefSetOff() { TurnOff(); }
    // The clip events "ThiefSetOn" and "ThiefSetOff".
    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;
};

class ThiefEffect final : public Engine::Component
{
};

class ThiefAttention final : public GameAgent
{
};
