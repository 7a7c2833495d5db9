#pragma once
// Connects the shooters' shot and gadget sounds to the audio manager's dub bus.

class ShotSounds
{
public:
    ShotSounds() = delete;
    // Safe to call more than once.
    static void Connect();
};
