#pragma once
// A scene component that cues music: its tag and cue each time it is enabled (when it cues on
// awake), or when a scene event calls it.

#include <string_view>

#include "effects/Music.h"
#include "platform/engine/Component.h"

class MusicOnCue final : public Engine::Component
{
public:
    MusicTag musicTag = MusicTag::None;
    MusicCue cue = MusicCue::Intro;
    bool cueOnAwake = false;

    void CueMusic() const;
    // "Intro" or "intro" plays the tag's intro, any other name its outro.
    void CueMusicString(std::string_view name) const;

    // "musicTag" (a tag's name), "cue" (Intro, Outro), "cueOnAwake".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
};
