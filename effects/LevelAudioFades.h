#pragma once
// The audio manager's sound-effect and music fades as the level loading drives them.

#include "game/GameFlowServices.h"

class LevelAudioFades final : public GameFlow::LevelAudio
{
public:
    void SetSfxFade(float target, float seconds) override;
    void SetMusicFade(float target, float seconds) override;

    // Connects the one instance to the game flow.
    static void Connect();
};
