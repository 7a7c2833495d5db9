#pragma once
// Connects the sniper's reload, voice and zoom sounds to the audio manager's dub bus.

class SniperSoundPlayer
{
public:
    SniperSoundPlayer() = delete;
    // Safe to call more than once.
    static void Connect();
};
